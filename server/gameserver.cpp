#include "gameserver.h"

#include "net/protocol.h"
#include "passwords.h"
#include "serverutil.h"
#include "session.h"
#include "live.h"

#include <QPointer>
#include <QThreadPool>

#include <cstdio>

namespace qv::server {

namespace proto = qv::net::protocol;

namespace {

// Bytes a client may have in flight while its password is being checked.
constexpr std::size_t kMaxPendingBytes = 64 * 1024;

} // namespace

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
        {"MAI", &GameServer::cmdMailFetchDelete},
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
        // Requests of services this server does not offer still get the
        // answer that ends the client's job, so that its link is not held.
        {"THG", &GameServer::cmdNotOffered},
        {"GUR", &GameServer::cmdNotOffered},
        {"GUS", &GameServer::cmdNotOffered},
        {"BZR", &GameServer::cmdNotOffered},
        {"GBP", &GameServer::cmdNotOffered},
        {"MVE", &GameServer::cmdNotOffered},
        {"MVS", &GameServer::cmdNotOffered},
    };
    connect(&m_server, &QTcpServer::newConnection, this, &GameServer::onNewConnection);
    // Live clocks are read from m_clock, so flag fall follows a test clock too.
    m_liveClock = new QTimer(this);
    connect(m_liveClock, &QTimer::timeout, this, &GameServer::checkLiveClocks);
    m_liveClock->start(500);
}

GameServer::~GameServer()
{
    // The sockets die with their Qt parent; nothing may call back into a
    // half-destroyed server.
    for (auto& [id, s] : m_sessions)
        if (s->socket)
            s->socket->disconnect(this);
}

bool GameServer::listen(const QHostAddress& address, quint16 port)
{
    // A burst of connects (every client reconnecting after an outage) must
    // not overflow the kernel's accept queue: dropped handshakes come back
    // only after seconds of SYN retransmission.
    m_server.setListenBacklogSize(1024);
    return m_server.listen(address, port);
}

void GameServer::log(const std::string& line) const
{
    if (m_options.verbose)
        std::fprintf(stderr, "qvserver: %s\n", line.c_str());
}

GameServer::Session* GameServer::find(std::uint64_t id)
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void GameServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (static_cast<int>(m_sessions.size()) >= m_options.maxSessions) {
            log("connection refused: too many sessions");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto s = std::make_unique<Session>();
        s->id = m_nextId++;
        s->socket = socket;
        socket->setParent(this);
        s->idle = new QTimer(socket);
        s->idle->setSingleShot(true);
        const std::uint64_t id = s->id;
        connect(s->idle, &QTimer::timeout, this, [this, id] {
            if (Session* s = find(id))
                drop(*s, "timeout");
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { onDisconnected(id); });
        s->idle->start(m_options.handshakeTimeoutMs);
        socket->write(proto::kServerGreeting.data(),
                      static_cast<qint64>(proto::kServerGreeting.size()));
        m_sessions.emplace(id, std::move(s));
    }
}

void GameServer::onReadyRead(std::uint64_t id)
{
    Session* s = find(id);
    if (!s || s->stage == Session::Stage::Closing)
        return;
    const QByteArray bytes = s->socket->readAll();
    s->reader.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (s->stage == Session::Stage::AwaitAnswer) {
        if (s->reader.pending() < proto::kClientAnswer.size())
            return;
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

void GameServer::processFrames(Session& s)
{
    const std::uint64_t id = s.id;
    std::string frame;
    for (;;) {
        Session* cur = find(id);
        if (!cur || cur->stage == Session::Stage::Closing ||
            cur->stage == Session::Stage::CheckingPassword)
            return;
        switch (cur->reader.next(frame)) {
        case FrameReader::Status::NeedMore:
            return;
        case FrameReader::Status::Broken:
            drop(*cur, "broken framing");
            return;
        case FrameReader::Status::Frame:
            if (cur->stage == Session::Stage::Ready)
                cur->idle->start(m_options.idleTimeoutMs);
            handleFrame(*cur, decodeWire(frame));
            break;
        }
    }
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
        // The transaction of the command has rolled back; the link stays.
        log("command " + cmd + " of " + s.nick + " failed: " + e.what());
    }
}

void GameServer::send(Session& s, const std::string& text)
{
    if (s.stage == Session::Stage::Closing)
        return;
    std::string bytes = encodeWire(text);
    if (bytes.size() > kMaxOutboundFrame)
        bytes.resize(kMaxOutboundFrame);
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
                    if (find(id))
                        onDisconnected(id);
                }
            },
            Qt::QueuedConnection);
    }
}

void GameServer::sendTo(const std::string& nick, const std::string& text)
{
    auto [b, e] = m_online.equal_range(lower(nick));
    std::vector<std::uint64_t> ids;
    for (auto it = b; it != e; ++it)
        ids.push_back(it->second);
    for (auto id : ids)
        if (Session* s = find(id))
            send(*s, text);
}

bool GameServer::isOnline(const std::string& nick) const
{
    return m_online.count(lower(nick)) > 0;
}

void GameServer::drop(Session& s, const char* why)
{
    if (s.stage == Session::Stage::Closing)
        return;
    log(std::string("closing connection ") + std::to_string(s.id) + " (" + s.nick + "): " + why);
    leaveChat(s);
    s.stage = Session::Stage::Closing;
    const std::uint64_t id = s.id;
    QTcpSocket* socket = s.socket;
    // Let what was already written reach the client (a CPW, a final notice);
    // abort() would throw it away. The disconnected signal may come at once.
    socket->disconnectFromHost();
    if (find(id) && socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected(id);
}

void GameServer::onDisconnected(std::uint64_t id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    Session& s = *it->second;
    leaveChat(s);
    bool lastSession = !s.nick.empty();
    for (auto o = m_online.begin(); o != m_online.end();) {
        if (o->second == id)
            o = m_online.erase(o);
        else
            ++o;
    }
    if (lastSession && !isOnline(s.nick))
        leaveLive(s.nick);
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
        auto st = m_db.prepare("SELECT nick, salt, hash, iterations, admin FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (!nick.empty() && st.step()) {
            canonical = st.text(0);
            stored.salt = st.text(1);
            stored.digest = st.text(2);
            stored.iterations = static_cast<int>(st.integer(3));
            admin = st.integer(4) != 0;
        }
    }
    if (canonical.empty()) {
        send(s, "CNI");
        drop(s, "unknown nick");
        return;
    }
    s.stage = Session::Stage::CheckingPassword;
    // A login storm queues the password checks; the short handshake limit
    // must not drop clients that are merely waiting their turn.
    s.idle->start(m_options.idleTimeoutMs);
    const std::uint64_t id = s.id;
    QPointer<GameServer> self(this);
    QThreadPool::globalInstance()->start([self, id, canonical, password, stored, admin] {
        const bool ok = verifyPassword(password, stored);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, canonical, ok, admin] {
                if (self)
                    self->finishLogin(id, canonical, ok, admin);
            },
            Qt::QueuedConnection);
    });
}

void GameServer::finishLogin(std::uint64_t id, std::string nick, bool ok, bool admin)
{
    Session* s = find(id);
    if (!s || s->stage != Session::Stage::CheckingPassword)
        return;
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
                 ";" + until + ";0");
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
        sendTo(f[1], "QVL" + f[2] + ";" + f[3]);
    } else if (f[0] == "MSG") {
        if (f[1] == "*") {
            for (auto& [id, other] : m_sessions)
                if (other->stage == Session::Stage::Ready)
                    send(*other, "MSG" + f[2]);
        } else {
            sendTo(f[1], "MSG" + f[2]);
        }
    }
    send(s, "ADMOK;" + f[0]);
}

} // namespace qv::server
