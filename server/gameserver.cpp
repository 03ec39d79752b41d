#include "gameserver.h"

#include "live.h"
#include "net/protocol.h"
#include "passwords.h"
#include "serverutil.h"
#include "session.h"
#include "vacations.h"

#include <QFile>
#include <QPointer>
#include <QThread>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>

namespace qv::server {

namespace proto = qv::net::protocol;

namespace {

// Bytes a client may have in flight while its password is being checked.
constexpr std::size_t kMaxPendingBytes = 64 * 1024;
// Bytes taken from a socket into its frame reader at a time; the rest waits
// in the socket (and then in the kernel, which slows a flooding sender).
constexpr std::size_t kReadChunk = 64 * 1024;
// Login failures are forgotten after this much quiet.
constexpr qint64 kForgetFailuresMs = 60LL * 60 * 1000;
// An address a member logged in from is remembered this long.
constexpr qint64 kTrustAddressMs = 30LL * 24 * 60 * 60 * 1000;

std::string trustKey(const std::string& nickKey, const std::string& address)
{
    return nickKey + "\n" + address;
}

constexpr const char* kBusyNotice =
    "Der Server ist im Moment ausgelastet und kann Ihre Anmeldung nicht rechtzeitig prüfen. "
    "Bitte versuchen Sie es in einigen Minuten erneut.";

// The kernel's cap on a listen queue; asking for more is cut to it anyway.
int systemListenBacklog()
{
    QFile f(QStringLiteral("/proc/sys/net/core/somaxconn"));
    bool ok = false;
    int n = 0;
    if (f.open(QIODevice::ReadOnly)) n = f.readAll().trimmed().toInt(&ok);
    return ok && n > 0 ? n : 4096;
}

} // namespace

// One IPv6 host usually has a whole /64, so that is what one address counts as.
std::string addressKey(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    if (v4) return QHostAddress(ip).toString().toStdString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString().toStdString() + "/64";
}

std::string failureReply(const std::string& cmd, const std::string& payload)
{
    static const std::string kText = "Die Anfrage konnte nicht bearbeitet werden.";
    const std::string first = cutUtf8(trim(splitFields(payload, 1)[0]), 15);
    static const std::map<std::string, std::string, std::less<>> kPlain = {
        {"GSH", "GSX"},           {"GSZ", "GNO"},           {"GVG", "GVX"},
        {"GAN", "ANE"},           {"OHG", "OHX"},           {"MAU", "MAX"},
        {"MAI", "MAX"},           {"MST", "MST"},           {"PWA", "PWE"},
        {"GUI", "UIX1"},          {"SNI", "SNE"},           {"PSU", "PSN"},
        {"REL", "RLE"},           {"PSG", "PSX"},           {"GFE", "GFE1"},
        {"THG", "THE"},           {"GUR", "GUE0;0;0;"},     {"MVE", "MVX"},
        {"MVS", "MVS"},           {"GBR", "GBA1;" + kText}, {"SAN", "GBA1;" + kText},
        {"BZR", "BZR1;" + kText}, {"BZP", "BZP0;" + kText}, {"OHQ", "OHA1;" + kText},
        {"GUS", "GUS1;" + kText},
    };
    if (auto it = kPlain.find(cmd); it != kPlain.end()) return it->second;
    if (cmd == "GSK") return "GSE" + wireField(cutUtf8(first, 6));
    if (cmd == "GSW") return "GWX" + wireField(cutUtf8(first, 6));
    if (cmd == "EVS") return "EOK" + wireField(cutUtf8(first, 6));
    if (cmd == "GUD") return "GUD" + wireField(cleanLine(first)) + ";;;;;;";
    if (cmd == "LAN") {
        const std::string nick = cutUtf8(trim(splitFields(payload, 2)[1]), 15);
        return "LNO" + wireField(cleanLine(nick)) + ";" + kText;
    }
    if (cmd == "LIS") {
        const auto f = splitFields(payload, 2);
        if (trim(f[0]) == "3") return "LIS1;;";
        if (trim(f[0]) == "1") return "LIS5;" + wireField(cutUtf8(trim(f[1]), 10)) + ";;0;";
    }
    return {};
}

GameServer::GameServer(Database& db, ServerClock& clock, ServerOptions options, QObject* parent)
    : QObject(parent), m_db(db), m_clock(clock), m_options(options)
{
    m_handlers = {
        {"NOP", &GameServer::cmdNop},
        {"QVL", &GameServer::cmdQvl},
        {"ADM", &GameServer::cmdAdmin},
        {"GSH", &GameServer::cmdHeaders},
        {"GSK", &GameServer::cmdMoves},
        {"GSZ", &GameServer::cmdQueuedMove},
        {"EVS", &GameServer::cmdSequence},
        {"GVW", &GameServer::cmdWatch},
        {"GVG", &GameServer::cmdWatchedHeaders},
        {"GSW", &GameServer::cmdWatchedMoves},
        {"GBR", &GameServer::cmdAbort},
        {"SAN", &GameServer::cmdChallenge},
        {"GAN", &GameServer::cmdChallengeLists},
        {"ANN", &GameServer::cmdAcceptChallenge},
        {"ABL", &GameServer::cmdDeclineChallenge},
        {"OHG", &GameServer::cmdOpenChallenges},
        {"OHQ", &GameServer::cmdOpenChallengeAnswer},
        {"MAS", &GameServer::cmdMailSend},
        {"MAU", &GameServer::cmdMailFetch},
        {"MAI", &GameServer::cmdMailFetch},
        {"MRE", &GameServer::cmdMailRead},
        {"MST", &GameServer::cmdMailStatus},
        {"PWS", &GameServer::cmdPinboardSend},
        {"PWA", &GameServer::cmdPinboardFetch},
        {"LIV", &GameServer::cmdEnterChat},
        {"SAY", &GameServer::cmdSay},
        {"CHS", &GameServer::cmdLiveSwitch},
        {"GUD", &GameServer::cmdUserDetails},
        {"SNI", &GameServer::cmdUserSearch},
        {"GUI", &GameServer::cmdUserInfo},
        {"PSU", &GameServer::cmdGameSearch},
        {"REL", &GameServer::cmdRatingList},
        {"PSG", &GameServer::cmdViewGame},
        {"LAN", &GameServer::cmdLiveChallenge},
        {"LOK", &GameServer::cmdLiveAccept},
        {"LNO", &GameServer::cmdLiveDecline},
        {"ABR", &GameServer::cmdLiveWithdraw},
        {"ZUG", &GameServer::cmdLiveMove},
        {"ZAF", &GameServer::cmdLiveResign},
        {"ZRA", &GameServer::cmdLiveDrawAccept},
        {"STP", &GameServer::cmdLiveStop},
        {"SEN", &GameServer::cmdNop},
        {"LIS", &GameServer::cmdLiveList},
        {"GBP", &GameServer::cmdGetProfile},
        {"SBP", &GameServer::cmdSetProfile},
        {"MVE", &GameServer::cmdMailChoices},
        {"MVS", &GameServer::cmdSaveMailChoices},
        {"THG", &GameServer::cmdThemes},
        {"GUR", &GameServer::cmdVacationList},
        {"GUS", &GameServer::cmdVacationChange},
        {"GFE", &GameServer::cmdFetchGame},
        // Requests of services this server does not offer still get the
        // answer that ends the client's job, so that its link is not held.
        {"BZR", &GameServer::cmdClaimThinkTime},
        {"BZP", &GameServer::cmdThinkTimeLog},
    };
    connect(&m_server, &QTcpServer::newConnection, this, &GameServer::onNewConnection);
    // Out of descriptors (or another accept failure): Qt stops accepting;
    // try again shortly, so the game port comes back once they are free.
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError e) {
        log("accept failed (" + std::to_string(int(e)) + "), retrying");
        QTimer::singleShot(100, this, [this] { m_server.resumeAccepting(); });
    });
    // Live clocks are read from m_clock, so flag fall follows a test clock too.
    m_liveClock = new QTimer(this);
    connect(m_liveClock, &QTimer::timeout, this, &GameServer::checkLiveClocks);
    m_liveClock->start(500);
    m_monotonic.start();
    m_loginTimer = new QTimer(this);
    m_loginTimer->setSingleShot(true);
    connect(m_loginTimer, &QTimer::timeout, this, &GameServer::pumpLogins);
    m_lateLoginTimer = new QTimer(this);
    connect(m_lateLoginTimer, &QTimer::timeout, this, &GameServer::turnAwayLateLogins);
    m_hashPool.setMaxThreadCount(m_options.hashThreads > 0
                                     ? m_options.hashThreads
                                     : std::max(1, QThread::idealThreadCount()));
}

GameServer::~GameServer()
{
    // Checks still running report to a server that is gone: they are dropped.
    m_hashPool.clear();
    m_hashPool.waitForDone();
    // The sockets die with their Qt parent; nothing may call back into a
    // half-destroyed server.
    for (auto& [id, s] : m_sessions)
        if (s->socket) s->socket->disconnect(this);
}

bool GameServer::listen(const QHostAddress& address, quint16 port)
{
    // A burst of connects (every client reconnecting after an outage) must
    // not overflow the kernel's accept queue: dropped handshakes come back
    // only after seconds of SYN retransmission.
    m_server.setListenBacklogSize(systemListenBacklog());
    return m_server.listen(address, port);
}

void GameServer::log(const std::string& line) const
{
    if (m_options.verbose) std::fprintf(stderr, "qvserver: %s\n", line.c_str());
}

GameServer::Session* GameServer::find(std::uint64_t id)
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void GameServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string address = addressKey(socket->peerAddress());
        int& fromAddress = m_sessionsPerAddress[address];
        if (static_cast<int>(m_sessions.size()) >= m_options.maxSessions ||
            fromAddress >= m_options.maxSessionsPerAddress) {
            log(fromAddress >= m_options.maxSessionsPerAddress
                    ? "connection refused: too many sessions from " + address
                    : std::string("connection refused: too many sessions"));
            if (fromAddress == 0) m_sessionsPerAddress.erase(address);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++fromAddress;
        auto s = std::make_unique<Session>();
        s->id = m_nextId++;
        s->connectedMs = m_monotonic.elapsed();
        s->socket = socket;
        s->address = address;
        socket->setReadBufferSize(static_cast<qint64>(kReadChunk));
        socket->setParent(this);
        s->idle = new QTimer(socket);
        s->idle->setSingleShot(true);
        const std::uint64_t id = s->id;
        connect(s->idle, &QTimer::timeout, this, [this, id] {
            if (Session* s = find(id)) drop(*s, "timeout");
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { onPeerClosed(id); });
        s->idle->start(m_options.handshakeTimeoutMs);
        socket->write(proto::kServerGreeting.data(),
                      static_cast<qint64>(proto::kServerGreeting.size()));
        m_sessions.emplace(id, std::move(s));
    }
}

void GameServer::onReadyRead(std::uint64_t id)
{
    Session* s = find(id);
    if (!s || s->stage == Session::Stage::Closing) return;
    pullInput(*s, s->stage == Session::Stage::CheckingPassword ? kMaxPendingBytes + 1 : kReadChunk);
    if (s->stage == Session::Stage::AwaitAnswer) {
        if (s->reader.pending() < proto::kClientAnswer.size()) return;
        if (s->reader.takeRaw(proto::kClientAnswer.size()) != proto::kClientAnswer) {
            drop(*s, "wrong handshake answer");
            return;
        }
        s->stage = Session::Stage::AwaitLogin;
        s->socket->write(proto::kAccepted.data(), static_cast<qint64>(proto::kAccepted.size()));
    }
    if (s->stage == Session::Stage::CheckingPassword && s->reader.pending() > kMaxPendingBytes) {
        drop(*s, "flooding during login");
        return;
    }
    processFrames(*s);
}

void GameServer::pullInput(Session& s, std::size_t limit)
{
    while (s.reader.pending() < limit && s.socket->bytesAvailable() > 0) {
        const QByteArray bytes = s.socket->read(static_cast<qint64>(kReadChunk));
        if (bytes.isEmpty()) break;
        s.reader.append(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

void GameServer::processFrames(Session& s)
{
    const std::uint64_t id = s.id;
    std::string frame;
    // A bounded number of frames per turn: a client that pipelines thousands
    // of requests waits its turn like everybody else.
    for (int handled = 0;;) {
        Session* cur = find(id);
        if (!cur || cur->stage == Session::Stage::Closing ||
            cur->stage == Session::Stage::CheckingPassword)
            return;
        if (handled == m_options.framesPerTurn) {
            scheduleTurn(*cur);
            return;
        }
        if (cur->reader.pending() < kReadChunk) pullInput(*cur, kReadChunk);
        switch (cur->reader.next(frame)) {
        case FrameReader::Status::NeedMore:
            return;
        case FrameReader::Status::Broken:
            drop(*cur, "broken framing");
            return;
        case FrameReader::Status::Frame:
            ++handled;
            if (cur->stage == Session::Stage::Ready) cur->idle->start(m_options.idleTimeoutMs);
            handleFrame(*cur, decodeWire(frame));
            break;
        }
    }
}

void GameServer::scheduleTurn(Session& s)
{
    if (s.turnScheduled) return;
    s.turnScheduled = true;
    const std::uint64_t id = s.id;
    // A queued call runs after the events already waiting, other sockets'
    // included.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (Session* s = find(id)) {
                s->turnScheduled = false;
                processFrames(*s);
            }
        },
        Qt::QueuedConnection);
}

void GameServer::handleFrame(Session& s, const std::string& raw)
{
    // Like the client, tolerate leading blanks and control characters.
    std::size_t start = 0;
    while (start < raw.size() && static_cast<unsigned char>(raw[start]) < 33)
        ++start;
    const std::string text = raw.substr(start);
    const std::string cmd = text.substr(0, 3);
    const std::string payload = text.size() > 3 ? text.substr(3) : std::string();
    m_currentCommand = cmd;

    if (s.stage == Session::Stage::AwaitLogin) {
        if (cmd != "CON") {
            drop(s, "no login");
            return;
        }
        cmdLogin(s, payload);
        return;
    }
    auto it = m_handlers.find(cmd);
    if (it == m_handlers.end()) {
        log("unknown command from " + s.nick + ": " + cutUtf8(cmd, 3));
        return;
    }
    try {
        (this->*(it->second))(s, payload);
    } catch (const std::exception& e) {
        // The transaction of the command has rolled back; the link stays,
        // and the client's job gets the answer that ends it.
        log("command " + cmd + " of " + s.nick + " failed: " + e.what());
        if (const std::string reply = failureReply(cmd, payload); !reply.empty()) send(s, reply);
    }
}

qint64 GameServer::send(Session& s, const std::string& text)
{
    if (s.stage == Session::Stage::Closing) return 0;
    std::string bytes = encodeWire(text);
    // Clients keep some replies as lines of their files: no frame may carry
    // a line break, whatever a field held.
    std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
    if (bytes.size() > kMaxOutboundFrame) bytes.resize(kMaxOutboundFrame);
    const std::string frame = frameBytes(bytes);
    s.socket->write(frame.data(), static_cast<qint64>(frame.size()));
    if (s.socket->bytesToWrite() > m_options.maxUnsentBytes) {
        // Not dropped here: send() runs inside loops over the sessions.
        log("dropping " + s.nick + ": not reading");
        s.stage = Session::Stage::Closing;
        const std::uint64_t id = s.id;
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (Session* gone = find(id)) {
                    gone->socket->abort();
                    if (find(id)) onDisconnected(id);
                }
            },
            Qt::QueuedConnection);
    }
    return static_cast<qint64>(frame.size());
}

void GameServer::sendTo(const std::string& nick, const std::string& text)
{
    auto [b, e] = m_online.equal_range(lower(nick));
    std::vector<std::uint64_t> ids;
    for (auto it = b; it != e; ++it)
        ids.push_back(it->second);
    for (auto id : ids)
        if (Session* s = find(id)) send(*s, text);
}

bool GameServer::isOnline(const std::string& nick) const
{
    return m_online.count(lower(nick)) > 0;
}

void GameServer::drop(Session& s, const char* why)
{
    if (s.stage == Session::Stage::Closing) return;
    log(std::string("closing connection ") + std::to_string(s.id) + " (" + s.nick + "): " + why);
    leaveChat(s);
    s.stage = Session::Stage::Closing;
    const std::uint64_t id = s.id;
    QTcpSocket* socket = s.socket;
    // Let what was already written reach the client (a CPW, a final notice);
    // abort() would throw it away. The disconnected signal may come at once.
    socket->disconnectFromHost();
    if (find(id) && socket->state() == QAbstractSocket::UnconnectedState) onDisconnected(id);
}

void GameServer::onPeerClosed(std::uint64_t id)
{
    // What a client sent before it closed the link still counts, though the
    // per-turn bound left some of it waiting; only the answers are lost.
    for (int left = 100000; left > 0; --left) {
        Session* s = find(id);
        if (!s || s->stage != Session::Stage::Ready) break;
        pullInput(*s, kReadChunk);
        std::string frame;
        if (s->reader.next(frame) != FrameReader::Status::Frame) break;
        handleFrame(*s, decodeWire(frame));
    }
    onDisconnected(id);
}

void GameServer::onDisconnected(std::uint64_t id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    Session& s = *it->second;
    leaveChat(s);
    if (auto a = m_sessionsPerAddress.find(s.address);
        a != m_sessionsPerAddress.end() && --a->second <= 0)
        m_sessionsPerAddress.erase(a);
    bool lastSession = !s.nick.empty();
    for (auto o = m_online.begin(); o != m_online.end();) {
        if (o->second == id)
            o = m_online.erase(o);
        else
            ++o;
    }
    if (lastSession && !isOnline(s.nick)) leaveLive(s.nick);
    s.socket->disconnect(this);
    s.socket->deleteLater();
    m_sessions.erase(it);
}

// --- Login and link control -----------------------------------------------

void GameServer::cmdLogin(Session& s, const std::string& payload)
{
    // Nick padded to 15 characters, then the password padded the same way.
    const std::string nick = trim(payload.substr(0, std::min<std::size_t>(15, payload.size())));
    std::string password = payload.size() > 15 ? payload.substr(15) : std::string();
    while (!password.empty() && password.back() == ' ')
        password.pop_back();

    PasswordHash stored;
    std::string canonical;
    bool admin = false;
    {
        auto st =
            m_db.prepare("SELECT nick, salt, hash, iterations, admin FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (!nick.empty() && st.step()) {
            canonical = st.text(0);
            stored.salt = st.text(1);
            stored.digest = st.text(2);
            stored.iterations = static_cast<int>(st.integer(3));
            admin = st.integer(4) != 0;
        }
    }
    // Logins whose client has gone no longer hold a place.
    std::erase_if(m_waitingLogins, [this](const WaitingLogin& w) {
        const Session* other = find(w.session);
        return !other || other->stage != Session::Stage::CheckingPassword;
    });
    int fromAddress = 0;
    for (const auto& w : m_waitingLogins)
        fromAddress += w.address == s.address;
    if (static_cast<int>(m_waitingLogins.size()) >= m_options.maxWaitingLogins ||
        fromAddress >= m_options.maxWaitingLoginsPerAddress) {
        drop(s, "too many logins waiting");
        return;
    }
    // Behind more checks than fit into the client's patience the login would
    // only time out: it is told at once. A member's own address passes the
    // queue, so only the others are judged by its length.
    const std::string nickKey = canonical.empty() ? std::string() : lower(canonical);
    const bool trusted = !nickKey.empty() && m_trustedAddresses.count(trustKey(nickKey, s.address));
    if (!trusted && m_hashMsAverage > 0) {
        // With a thread free and nobody waiting the check starts at once,
        // however long the last ones took.
        const int threads = std::max(1, m_hashPool.maxThreadCount());
        const double waitMs =
            m_hashMsAverage *
            double(m_waitingLogins.size() + (m_checksRunning >= threads ? 1 : 0)) / threads;
        if (double(m_monotonic.elapsed() - s.connectedMs) + waitMs > m_options.loginBudgetMs) {
            sendBusy(s);
            return;
        }
    }
    // Unknown nicks wait their turn too: they cost the address like a wrong
    // password, so that nobody can probe for nicks at full speed.
    WaitingLogin w;
    w.session = s.id;
    w.arrival = ++m_loginArrivals;
    w.connectedMs = s.connectedMs;
    w.address = s.address;
    w.nickKey = nickKey;
    w.canonical = canonical;
    w.password = std::move(password);
    w.stored = stored;
    w.admin = admin;
    w.trusted = trusted;
    s.stage = Session::Stage::CheckingPassword;
    // A login storm queues the password checks; the short handshake limit
    // must not drop clients that are merely waiting their turn.
    s.idle->start(m_options.idleTimeoutMs);
    m_waitingLogins.push_back(std::move(w));
    if (!m_lateLoginTimer->isActive()) m_lateLoginTimer->start(250);
    pumpLogins();
}

void GameServer::sendBusy(Session& s)
{
    s.stage = Session::Stage::AwaitLogin; // what is left of the login is dropped with the link
    send(s, std::string("MSG") + kBusyNotice);
    drop(s, "busy: the password check would come too late");
}

void GameServer::turnAwayLateLogins()
{
    const qint64 now = m_monotonic.elapsed();
    // Where each waiting login's check would start: the members' own
    // addresses first, the others in order of arrival (a good guess of the
    // order pumpLogins takes), each check as long as the recent ones.
    const double perCheckMs = m_hashMsAverage / double(std::max(1, m_hashPool.maxThreadCount()));
    std::size_t ahead = 0;
    for (const auto& w : m_waitingLogins)
        ahead += w.trusted ? 1 : 0;
    std::vector<std::uint64_t> late;
    std::erase_if(m_waitingLogins, [&](const WaitingLogin& w) {
        const Session* s = find(w.session);
        if (!s || s->stage != Session::Stage::CheckingPassword) return true;
        const qint64 deadline = w.connectedMs + m_options.loginBudgetMs;
        bool isLate = now >= deadline;
        if (!isLate && !w.trusted) {
            isLate = double(now) + double(ahead + 1) * perCheckMs > double(deadline);
            if (!isLate) ++ahead;
        }
        if (!isLate) return false;
        late.push_back(w.session);
        return true;
    });
    for (const std::uint64_t id : late)
        if (Session* s = find(id)) sendBusy(*s);
    if (m_waitingLogins.empty()) m_lateLoginTimer->stop();
}

void GameServer::noteLoginFailure(LoginThrottle& t, int capMs)
{
    const qint64 now = m_monotonic.elapsed();
    ++t.failures;
    t.lastFailureMs = now;
    const int over = t.failures - m_options.freeLoginFailures;
    if (over <= 0) return;
    const qint64 delay =
        std::min<qint64>(capMs, qint64(m_options.loginDelayStartMs) << std::min(over - 1, 20));
    t.nextAtMs = std::max(t.nextAtMs, now + delay);
}

void GameServer::pumpLogins()
{
    const qint64 now = m_monotonic.elapsed();
    auto forget = [now](std::map<std::string, LoginThrottle>& m) {
        std::erase_if(m, [now](const auto& e) {
            return e.second.checking == 0 && now - e.second.lastFailureMs > kForgetFailuresMs;
        });
    };
    forget(m_nickThrottle);
    forget(m_addressThrottle);
    std::erase_if(m_trustedAddresses,
                  [now](const auto& e) { return now - e.second > kTrustAddressMs; });
    std::erase_if(m_waitingLogins, [this](const WaitingLogin& w) {
        const Session* s = find(w.session);
        return !s || s->stage != Session::Stage::CheckingPassword;
    });
    const int maxRunning = std::max(1, m_hashPool.maxThreadCount());
    // Trusted first, then the fewest failures of the address, then the oldest.
    auto rank = [this](const WaitingLogin& w) {
        auto it = m_addressThrottle.find(w.address);
        return std::make_tuple(w.trusted ? 0 : 1,
                               it == m_addressThrottle.end() ? 0 : it->second.failures, w.arrival);
    };
    qint64 wakeAt = -1;
    for (;;) {
        // The eligible login whose address has failed least, the oldest first:
        // a flood from one address does not hold up the others.
        auto best = m_waitingLogins.end();
        for (auto it = m_waitingLogins.begin(); it != m_waitingLogins.end(); ++it) {
            qint64 readyAt = 0;
            if (auto a = m_addressThrottle.find(it->address); a != m_addressThrottle.end())
                readyAt = a->second.nextAtMs;
            if (!it->nickKey.empty()) {
                // The nick's delay, and its one check at a time, hold the
                // guessers back; the member's own addresses pass.
                auto n = m_nickThrottle.find(it->nickKey);
                if (n != m_nickThrottle.end() && !it->trusted) {
                    if (n->second.checking > 0) continue;
                    readyAt = std::max(readyAt, n->second.nextAtMs);
                }
                if (m_checksRunning >= maxRunning) continue;
            }
            if (readyAt > now) {
                wakeAt = wakeAt < 0 ? readyAt : std::min(wakeAt, readyAt);
                continue;
            }
            if (best == m_waitingLogins.end() || rank(*it) < rank(*best)) best = it;
        }
        if (best == m_waitingLogins.end()) break;
        WaitingLogin login = std::move(*best);
        m_waitingLogins.erase(best);
        startCheck(std::move(login));
    }
    if (wakeAt >= 0) m_loginTimer->start(static_cast<int>(std::max<qint64>(1, wakeAt - now)));
}

void GameServer::startCheck(WaitingLogin login)
{
    if (login.canonical.empty()) {
        finishCheck(login, false);
        return;
    }
    ++m_nickThrottle[login.nickKey].checking;
    ++m_checksRunning;
    QPointer<GameServer> self(this);
    m_hashPool.start([self, login = std::move(login)]() mutable {
        // The checks yield to the thread that answers the members whenever it
        // wakes, so that a login storm costs the others little latency, and
        // still get a full share of the processor otherwise (a batch thread,
        // not a lower priority, which a busy machine would starve).
        static thread_local const bool batch = [] {
            sched_param none{};
            return pthread_setschedparam(pthread_self(), SCHED_BATCH, &none) == 0;
        }();
        (void)batch;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = verifyPassword(login.password, login.stored);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        login.password.clear();
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, login = std::move(login), ok, ms] {
                if (!self) return;
                self->m_hashMsAverage =
                    self->m_hashMsAverage <= 0 ? ms : 0.9 * self->m_hashMsAverage + 0.1 * ms;
                self->finishCheck(login, ok);
            },
            Qt::QueuedConnection);
    });
}

void GameServer::finishCheck(const WaitingLogin& login, bool ok)
{
    if (!login.canonical.empty()) {
        --m_checksRunning;
        LoginThrottle& nick = m_nickThrottle[login.nickKey];
        --nick.checking;
        if (!ok) noteLoginFailure(nick, m_options.nickDelayCapMs);
    }
    if (ok) {
        m_addressThrottle.erase(login.address);
        m_trustedAddresses[trustKey(login.nickKey, login.address)] = m_monotonic.elapsed();
    } else {
        noteLoginFailure(m_addressThrottle[login.address], m_options.addressDelayCapMs);
    }
    if (login.canonical.empty()) {
        if (Session* s = find(login.session); s && s->stage == Session::Stage::CheckingPassword) {
            s->stage = Session::Stage::AwaitLogin;
            send(*s, "CNI");
            drop(*s, "unknown nick");
        }
    } else {
        finishLogin(login.session, login.canonical, ok, login.admin);
    }
    pumpLogins();
}

void GameServer::finishLogin(std::uint64_t id, std::string nick, bool ok, bool admin)
{
    Session* s = find(id);
    if (!s || s->stage != Session::Stage::CheckingPassword) return;
    if (!ok) {
        s->stage = Session::Stage::AwaitLogin;
        send(*s, "CPW");
        drop(*s, "wrong password");
        return;
    }
    s->nick = nick;
    s->admin = admin;
    s->stage = Session::Stage::Ready;
    s->idle->start(m_options.idleTimeoutMs);
    m_online.emplace(lower(nick), id);
    std::int64_t games = -1;
    std::int64_t tournaments = -1;
    std::string until;
    try {
        m_db.prepare("UPDATE accounts SET last_login = ?, visits = visits + 1 WHERE nick = ?")
            .bind(1, m_clock.now())
            .bind(2, nick)
            .run();
    } catch (const DatabaseError& e) {
        // Only the profile's counters are lost; the login stands.
        log("visit of " + nick + " not counted: " + e.what());
    }
    {
        auto st = m_db.prepare(
            "SELECT game_licences, tournament_licences, member_until FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (st.step()) {
            games = st.integer(0);
            tournaments = st.integer(1);
            until = st.text(2);
        }
    }
    // Field 1 is not read by the client; 5 is the new-version flag.
    send(*s, "COK" + std::string("1;") + std::to_string(games) + ";" + std::to_string(tournaments) +
                 ";" + until + (m_options.announceNewVersion ? ";1" : ";0"));
    log("login " + nick);
    processFrames(*s);
}

void GameServer::cmdNop(Session&, const std::string&) {}

void GameServer::cmdQvl(Session& s, const std::string& payload)
{
    // The client's answer to a KEY order; this service issues no keys.
    log("QVL answer from " + s.nick + ": " + cutUtf8(payload, 40));
}

void GameServer::cmdAdmin(Session& s, const std::string& payload)
{
    if (!s.admin) {
        log("ADM refused for " + s.nick);
        return;
    }
    const auto f = splitFields(payload, 4);
    if (f[0] == "CLK") {
        m_clock.set(parseInt(f[1]).value_or(0));
    } else if (f[0] == "ADV") {
        m_clock.advance(parseInt(f[1]).value_or(0));
    } else if (f[0] == "QVL") {
        sendTo(f[1], "QVL" + wireField(f[2]) + ";" + wireField(f[3]));
    } else if (f[0] == "MSG") {
        // The notice is the whole payload: shown as it stands, so not escaped.
        const std::string notice = "MSG" + stripControls(f[2]);
        if (f[1] == "*") {
            for (auto& [id, other] : m_sessions)
                if (other->stage == Session::Stage::Ready) send(*other, notice);
        } else {
            sendTo(f[1], notice);
        }
    }
    send(s, "ADMOK;" + wireField(f[0]));
}

} // namespace qv::server
