/*
 * Implements the link half of TfrmSok: a first-in, first-out job queue in which one task at a time
 * owns the link, and the connection to the game server. A connect runs Tu → startNextJob →
 * DoConnect → ConnectNachDFU → an optional ICMP probe → DoRealConnect, which connects directly,
 * through a Qt SOCKS5 proxy, or through a hand-run SOCKS4/4A handshake. Received bytes go through
 * receiveChunk: first the server greeting, then the client answer, then acceptance and login, and
 * after that length-prefixed frames that ZovPuffer reassembles for HandleCMD. Five timers drive
 * the rest: sync time-out and reconnect (both call nextEndpoint to try the next ServerList entry),
 * anti-idle NOP, job-queue ageing and reply time-out. trenn is the single teardown, and it also
 * empties the queue.
 */
#include "net/frmsok.h"

#include "app/settings.h"
#include "app/trace.h"
#include "net/icmpprobe.h"
#include "net/protocol.h"
#include "net/socks4.h"
#include "net/storeowner.h"
#include "net/winsockerror.h"
#include "net/wirecodec.h"
#include "store/fields.h"
#include "store/localstore.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

namespace qv::net {
namespace {

// Names are for the connection log only; UnconnectedState and ClosingState both print "wsClosed",
// and any value outside the enum prints "wsInvalidState".
QString socketStateName(int state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return QStringLiteral("wsClosed");
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("wsConnecting");
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("wsConnected");
    case QAbstractSocket::BoundState:
        return QStringLiteral("wsBound");
    case QAbstractSocket::ListeningState:
        return QStringLiteral("wsListening");
    case QAbstractSocket::ClosingState:
        return QStringLiteral("wsClosed");
    default:
        return QStringLiteral("wsInvalidState");
    }
}

// Big-endian four-byte length. For example, n = 300 (0x12C) gives the bytes 00 00 01 2C.
QByteArray lengthPrefix(quint32 n)
{
    QByteArray h(4, '\0');
    h[0] = char(n >> 24);
    h[1] = char(n >> 16);
    h[2] = char(n >> 8);
    h[3] = char(n);
    return h;
}

} // namespace

// With no factory passed in, the connection owns QtTimerFactory timers. The job-queue and reply
// timers are single one-second shots that their handlers restart, so they tick once per second
// only while needed. installHandlers runs last, after every timer exists.
TfrmSok::TfrmSok(qv::app::AppState& app, qv::store::TLocalStore& store, TimerFactory* timers,
                 QObject* parent)
    : QObject(parent), m_app(app), m_store(store), m_storeOwner(std::make_unique<StoreOwner>(store))
{
    qRegisterMetaType<qv::net::Task>();
    qRegisterMetaType<qv::net::NetText>();
    if (!timers) {
        m_ownTimers = std::make_unique<QtTimerFactory>();
        timers = m_ownTimers.get();
    }
    m_tmSynctimeout = timers->create(kSyncTimeoutMs);
    m_tmreconnect = timers->create(kReconnectMs);
    m_tmAntiIdle = timers->create(kAntiIdleMs);
    m_tmJobQueue = timers->create(1000);
    m_tmReply = timers->create(1000);
    m_tmSynctimeout->onTimeout = [this] { nextEndpoint(); };
    m_tmreconnect->onTimeout = [this] { nextEndpoint(); };
    m_tmAntiIdle->onTimeout = [this] { onAntiIdle(); };
    m_tmJobQueue->onTimeout = [this] { onJobQueueTick(); };
    m_tmReply->onTimeout = [this] { onReplyTick(); };
    installHandlers();
}

// Signals are cut before abort, so the disconnected signal that abort emits cannot reach
// onDisconnected and trenn during destruction.
TfrmSok::~TfrmSok()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void TfrmSok::setMailStore(qv::store::TMailStore* mail)
{
    m_mail = mail;
    m_storeOwner->setMail(mail);
}

void TfrmSok::setPinboard(qv::store::TPinboard* pinboard)
{
    m_pinboard = pinboard;
    m_storeOwner->setPinboard(pinboard);
}

// Handlers are only appended: routing the same handler twice makes it run twice.
void TfrmSok::route(const QString& code, Handler handler)
{
    m_handlers[code].push_back(std::move(handler));
}

void TfrmSok::setLoginCheckCredentials(const QString& nick, const QString& password)
{
    m_checkNick = nick;
    m_checkPassword = password;
}

void TfrmSok::logLine(const QString& line)
{
    connectionLog.append(line);
}

// The reply timer belongs to the job that armed it; stopping it on every task change keeps a wait
// meant for the old job from timing out the new one.
void TfrmSok::setTask(Task task)
{
    if (m_task == task) return;
    m_tmReply->stop();
    m_task = task;
    Q_EMIT taskChanged(task);
}

// The store is flushed even when no job was running, but taskEnded fires only for a real job. The
// call to startNextJob at the end is what chains queued jobs one after another.
void TfrmSok::setTaskIdle()
{
    const bool was = m_task != Task::Idle;
    m_jobStep = nullptr;
    // A job's end is a point where the store on disk should be whole.
    m_storeOwner->flush();
    setTask(Task::Idle);
    if (was) Q_EMIT taskEnded();
    startNextJob();
}

void TfrmSok::setConnState(ConnState state)
{
    if (m_connState == state) return;
    m_connState = state;
    Q_EMIT connStateChanged(state);
}

void TfrmSok::setLoggedIn(bool in)
{
    if (m_loggedIn == in) return;
    m_loggedIn = in;
    Q_EMIT loggedInChanged(in);
}

// Sets the fields directly: no signal fires, and no timer or queue is touched.
void TfrmSok::forceState(ConnState state, Task task)
{
    forceState(state, task, m_loggedIn);
}

void TfrmSok::forceState(ConnState state, Task task, bool loggedIn)
{
    m_connState = state;
    m_task = task;
    m_loggedIn = loggedIn;
}

std::vector<Task> TfrmSok::queuedJobs() const
{
    std::vector<Task> tasks;
    for (const auto& job : m_queue)
        tasks.push_back(job.task);
    return tasks;
}

// --- jobs and the link ------------------------------------------------------

void TfrmSok::Tu(Task task, std::function<void()> step)
{
    // Each job enters with a wait count of zero; startNextJob decides whether it runs at once.
    m_queue.push_back({task, std::move(step), 0});
    startNextJob();
}

void TfrmSok::startNextJob()
{
    // While a job runs, the queue timer is kept running only when jobs are waiting, so their age
    // is counted.
    if (m_task != Task::Idle || m_queue.empty()) {
        if (m_queue.empty())
            m_tmJobQueue->stop();
        else if (!m_tmJobQueue->isActive())
            m_tmJobQueue->start();
        return;
    }
    QueuedJob job = std::move(m_queue.front());
    m_queue.pop_front();
    if (m_queue.empty()) m_tmJobQueue->stop();
    setTask(job.task);
    m_jobStep = std::move(job.step);
    // For Sync, the step is a plan that runs once here as the job starts, and it is not kept as
    // the job's step.
    if (job.task == Task::Sync && m_jobStep) {
        // The synchronisation's plan, made as it starts.
        auto plan = std::move(m_jobStep);
        m_jobStep = nullptr;
        plan();
    }
    // A login check always opens a fresh link, even on an accepted one, because acceptLogin must
    // send the dialog's credentials rather than the stored ones.
    if (job.task == Task::LoginCheck) {
        closeSocket();
        DoConnect();
        return;
    }
    OwnGameCursor = 0;
    WatchGameCursor = 0;
    // An accepted link is reused; otherwise the job waits for the full connect and login.
    if (m_connState == ConnState::Accepted)
        NextStep();
    else
        DoConnect();
}

// Every queued job ages by one on each one-second tick. With kMaxLinkWaits at 61, a job is dropped
// on its 61st tick, and each dropped job gets its own "errsync" message. The timer restarts only
// while jobs remain.
void TfrmSok::onJobQueueTick()
{
    // Each queued job may wait kMaxLinkWaits seconds for the link; then it
    // is dropped, as a user would rather hear about it than wait on.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (++it->waits >= kMaxLinkWaits) {
            const Task dropped = it->task;
            it = m_queue.erase(it);
            Q_EMIT message({QStringLiteral("errsync"), {}, {}});
            Q_EMIT jobDropped(dropped);
        } else {
            ++it;
        }
    }
    if (!m_queue.empty()) m_tmJobQueue->start();
}

bool TfrmSok::waitsForReply(Task task)
{
    switch (task) {
    case Task::UserSearch:
    case Task::SendChallenge:
    case Task::GameSearch:
    case Task::ViewGame:
    case Task::Challenges:
    case Task::AbortGame:
    case Task::OpenChallenges:
    case Task::AcceptOpenChallenge:
    case Task::Vacation:
    case Task::MailFetch:
    case Task::LiveGameList:
    case Task::FollowLive:
    case Task::ClaimThinkTime:
    case Task::ThemeSearch:
    case Task::RatingList:
        return true;
    default:
        return false;
    }
}

// The reply timer is armed only for single-request jobs on an accepted link, and each arming
// restarts the count from zero.
void TfrmSok::awaitReply()
{
    if (!waitsForReply(m_task) || m_connState != ConnState::Accepted) return;
    m_replyWaited = 0;
    m_tmReply->start();
}

// Counts whole seconds against ReplyTimeout. With a limit of 30, ticks 1 to 29 re-arm the timer
// and the 30th closes the link. A limit of zero or less lets the timer lapse for good.
void TfrmSok::onReplyTick()
{
    if (!waitsForReply(m_task)) return;
    const int limit = m_app.settings.ReplyTimeout;
    if (limit <= 0) return; // waiting for ever, as the service once did
    if (++m_replyWaited < limit) {
        m_tmReply->start();
        return;
    }
    replyTimedOut();
}

// The queue is set aside before trenn, because trenn drops every queued job. The task goes idle
// first, so trenn neither reports a login check nor keeps a sync. The first restored job then
// reconnects on a new link.
void TfrmSok::replyTimedOut()
{
    const Task task = m_task;
    qv::app::WriteTrace(
        QStringLiteral("TfrmSok: no reply for job %1, the link is closed").arg(int(task)));
    logLine(QStringLiteral("keineantwort"));
    Q_EMIT statusLine(NetText::of("keineantwort"));
    // The jobs behind it keep their place: they go out on a new link.
    auto waiting = std::move(m_queue);
    m_queue.clear();
    setTask(Task::Idle);
    trenn();
    Q_EMIT jobTimedOut(task);
    m_queue = std::move(waiting);
    startNextJob();
}

// The queue is emptied before any jobDropped fires, so a receiver that calls Tu adds to a fresh
// queue rather than to the one being walked.
void TfrmSok::dropQueuedJobs()
{
    m_tmJobQueue->stop();
    auto queue = std::move(m_queue);
    m_queue.clear();
    for (const auto& job : queue)
        Q_EMIT jobDropped(job.task);
}

// Every fresh connect starts again from the first ServerList entry.
void TfrmSok::DoConnect()
{
    qv::app::TraceScope scope(QStringLiteral("TfrmSok.DoConnect"));
    ServerIndex = 0;
    DialledByUs = false;
    Q_EMIT statusLine({QStringLiteral("stStVerb"), {}, {}});
    // Dial-up does not exist on this platform: its settings are kept but a
    // connection is never dialled, as with "wahl" 0.
    ConnectNachDFU();
}

// The probe counter starts at 1; onProbeResult allows ten probes in all.
void TfrmSok::ConnectNachDFU()
{
    if (m_app.settings.NOPING) {
        DoRealConnect();
        return;
    }
    m_probeCount = 1;
    startProbe();
}

// The probe object and its connections are made once and reused by every retry. Only the host part
// of settings.Server, before any ':', is probed.
void TfrmSok::startProbe()
{
    if (!m_probe) {
        m_probe = std::make_unique<IcmpProbe>();
        connect(m_probe.get(), &IcmpProbe::replied, this, [this] { onProbeResult(true); });
        connect(m_probe.get(), &IcmpProbe::failed, this, [this](const QString& reason) {
            logLine(QStringLiteral("Ping: ") + reason);
            onProbeResult(false);
        });
        connect(m_probe.get(), &IcmpProbe::unavailable, this, [this](const QString& reason) {
            // No unprivileged ICMP here: behave as with NOPING.
            logLine(QStringLiteral("Ping not available: ") + reason);
            DoRealConnect();
        });
    }
    const QString server = m_app.settings.Server;
    m_probe->probe(server.section(QLatin1Char(':'), 0, 0).trimmed());
}

// After the tenth failure the count reaches 11 and the connect is abandoned: queued jobs are
// dropped, the running job ends, and endpointsExhausted fires.
void TfrmSok::onProbeResult(bool reached)
{
    if (reached) {
        DoRealConnect();
        return;
    }
    ++m_probeCount;
    if (m_probeCount <= 10) {
        startProbe();
        return;
    }
    // The host did not answer ten times: say so instead of stopping silently.
    Q_EMIT statusAppend({QStringLiteral("Verbindungsfehler"), {}, {}});
    Q_EMIT statusFinished();
    dropQueuedJobs();
    setTaskIdle();
    Q_EMIT endpointsExhausted();
}

// A ServerList entry is "host:offset", where the port is kBasePort plus the offset; for example,
// "h:2" gives kBasePort + 2. ExtServer replaces both with settings.Server, using its explicit port
// or the default. portOverridden wins over all of these. With no ExtServer and an index out of
// range, the host is empty.
QPair<QString, quint16> TfrmSok::currentEndpoint() const
{
    const auto& s = m_app.settings;
    const quint16 defaultPort = m_app.Port.toUShort() ? m_app.Port.toUShort() : protocol::kBasePort;
    QString host;
    quint16 port = protocol::kBasePort;
    if (ServerIndex >= 0 && ServerIndex < m_app.ServerList.size()) {
        const QString entry = m_app.ServerList.at(ServerIndex);
        host = entry.section(QLatin1Char(':'), 0, 0);
        port = quint16(protocol::kBasePort + entry.section(QLatin1Char(':'), 1).toInt());
    }
    if (s.ExtServer) {
        host = s.Server.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString p = s.Server.section(QLatin1Char(':'), 1).trimmed();
        port = p.isEmpty() ? defaultPort : p.toUShort();
    }
    if (m_app.portOverridden) port = defaultPort;
    return {host, port};
}

// The old socket may be the sender of the signal being handled, so it is cut off and deleted later
// instead of at once.
void TfrmSok::createSocket()
{
    closeSocket();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TfrmSok::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TfrmSok::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TfrmSok::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TfrmSok::onSocketError);
    connect(m_socket, &QTcpSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState st) { onStateChanged(int(st)); });
}

// m_closingSocket brackets the abort so that onDisconnected ignores the disconnected signal that
// abort emits synchronously, and does not run trenn from inside a teardown or reconnect.
void TfrmSok::closeSocket()
{
    if (m_socks4) m_socks4->deleteLater();
    m_socks4 = nullptr;
    m_tcpConnected = false;
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) return;
    m_closingSocket = true;
    m_socket->abort();
    m_closingSocket = false;
}

void TfrmSok::DoRealConnect()
{
    qv::app::TraceScope scope(QStringLiteral("TfrmSok.DoRealConnect"));
    // For a Sync job, a link that does not finish within kSyncTimeoutMs moves on to the next
    // endpoint through nextEndpoint.
    if (m_task == Task::Sync) m_tmSynctimeout->start();
    try {
        const auto [host, port] = currentEndpoint();
        const auto& s = m_app.settings;
        createSocket();
        zovpuffer.clear();
        // Closed state makes receiveChunk treat the first chunk as the server greeting.
        setConnState(ConnState::Closed);

        // With authentication on, level "4" becomes "4A". A proxy is used only when both its host
        // and a non-zero port are set; any level other than 5, 4 or 4A connects directly.
        QString level = s.socks.trimmed().toUpper();
        if (s.auth && level == QLatin1String("4")) level = QStringLiteral("4A");
        const QString proxyHost = s.server.trimmed();
        const quint16 proxyPort = s.port.trimmed().toUShort();
        const bool viaSocks = !proxyHost.isEmpty() && proxyPort != 0;

        if (viaSocks && level == QLatin1String("5")) {
            QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, proxyHost, proxyPort);
            if (s.auth) {
                proxy.setUser(s.user.trimmed());
                proxy.setPassword(s.pw.trimmed());
            }
            // The proxy resolves the name, as the server's name may be
            // known only behind it.
            proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::HostNameLookupCapability);
            m_socket->setProxy(proxy);
            m_socket->connectToHost(host, port);
        } else if (viaSocks && (level == QLatin1String("4") || level == QLatin1String("4A"))) {
            m_socket->setProxy(QNetworkProxy::NoProxy);
            m_socks4 = new Socks4Handshake(m_socket, level == QLatin1String("4A"), host, port,
                                           s.user.trimmed(), this);
            connect(m_socks4, &Socks4Handshake::established, this, &TfrmSok::onSocksEstablished);
            connect(m_socks4, &Socks4Handshake::failed, this, &TfrmSok::onSocksFailed);
            m_socket->connectToHost(proxyHost, proxyPort);
        } else {
            m_socket->setProxy(QNetworkProxy::NoProxy);
            m_socket->connectToHost(host, port);
        }
        logLine(QStringLiteral("connect %1:%2 (%3)").arg(host).arg(port).arg(ServerIndex));
    } catch (const std::exception& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        Q_EMIT statusLine(
            {QStringLiteral("Fehler"), {}, QStringLiteral(": ") + what + QStringLiteral(",drc")});
        logLine(what);
        m_tmreconnect->start();
    }
}

// Under SOCKS4 this is only the link to the proxy, so the handshake must finish before the
// server's greeting. Otherwise nothing is sent here.
void TfrmSok::onConnected()
{
    m_tcpConnected = true;
    if (m_socks4) {
        m_socks4->start();
        return;
    }
    // The server speaks first.
    qv::app::WriteTrace(QStringLiteral("TfrmSok.wsSessionConnected"));
}

// Bytes that arrived after the SOCKS reply already belong to the server, so they enter the
// greeting state as one chunk.
void TfrmSok::onSocksEstablished(const QByteArray& rest)
{
    if (m_socks4) m_socks4->deleteLater();
    m_socks4 = nullptr;
    qv::app::WriteTrace(QStringLiteral("TfrmSok.wsSessionConnected (SOCKS 4)"));
    if (!rest.isEmpty()) receiveChunk(rest);
}

void TfrmSok::onSocksFailed(const QString& text)
{
    Q_EMIT message({QStringLiteral("sockserror"), {}, QLatin1Char(' ') + text});
    logLine(QStringLiteral("sockserror ") + text);
    closeSocket();
    m_tmreconnect->start();
}

// Before the TCP link exists, any error other than a remote close ends this endpoint, and the
// reconnect timer moves on. Proxy errors also get a message box. After the link exists, the error
// is only logged and onDisconnected does the teardown.
void TfrmSok::onSocketError()
{
    if (!m_socket) return;
    const auto err = m_socket->error();
    const int code = winsockCodeOf(err);
    if (!m_tcpConnected && err != QAbstractSocket::RemoteHostClosedError) {
        // The connect itself failed: this endpoint is done.
        if (err >= QAbstractSocket::ProxyAuthenticationRequiredError &&
            err <= QAbstractSocket::ProxyProtocolError)
            Q_EMIT message(
                {QStringLiteral("sockserror"), {}, QLatin1Char(' ') + m_socket->errorString()});
        Q_EMIT statusLine({QStringLiteral("Fehler"),
                           {},
                           QStringLiteral(": ") + WinsockErrorText(code) +
                               QStringLiteral("(%1,%2,wssc)").arg(code).arg(ServerIndex)});
        logLine(m_socket->errorString());
        m_tmreconnect->start();
        return;
    }
    logLine(QStringLiteral("TfrmSok.wsError %1").arg(code));
}

void TfrmSok::onStateChanged(int state)
{
    const QString line = QStringLiteral("wsChangeState Old: ") +
                         socketStateName(m_lastSocketState) + QStringLiteral(" -> New: ") +
                         socketStateName(state);
    m_lastSocketState = state;
    logLine(line);
    qv::app::WriteTrace(line);
}

// A link that never came up is left to onSocketError. Clearing m_tcpConnected before trenn means a
// second disconnected signal ends here.
void TfrmSok::onDisconnected()
{
    if (m_closingSocket) return;
    const QString line = QStringLiteral("TfrmSok.wsSessionClosed err:%1")
                             .arg(m_socket ? winsockCodeOf(m_socket->error()) : 0);
    logLine(line);
    qv::app::WriteTrace(line);
    m_tmAntiIdle->stop();
    if (!m_tcpConnected) // a refused connect reports through onSocketError
        return;
    m_tcpConnected = false;
    trenn();
}

// While the SOCKS4 handshake runs, it takes the bytes. If it finishes within this read, the rest
// falls through to the normal reads. m_socket is checked again on each pass because handling a
// chunk can close the link.
void TfrmSok::onReadyRead()
{
    if (!m_socket) return;
    if (m_socks4 && m_socks4->isRunning()) {
        m_socks4->readAvailable();
        if (m_socks4 && m_socks4->isRunning()) return;
    }
    // Each read is one receive event: the handshake states look at whole chunks.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        // At most kReadChunk bytes per read; each read becomes one receiveChunk call.
        const QByteArray chunk = m_socket->read(kReadChunk);
        if (chunk.isEmpty()) break;
        receiveChunk(chunk);
    }
}

void TfrmSok::receiveChunk(const QByteArray& chunk)
{
    try {
        // An empty chunk is treated as a closed link.
        if (chunk.isEmpty()) {
            trenn();
            return;
        }
        if (m_connState == ConnState::Accepted) {
            // ZovPuffer calls back once for each complete payload. A cut line is reported in a
            // message box, and its payload is still handled.
            zovpuffer.append(
                chunk.constData(), std::size_t(chunk.size()),
                [this](std::string_view payload, bool cut) {
                    if (cut)
                        Q_EMIT message(
                            {QStringLiteral("Error linelength - Fehler, Datazeile zu lang !"),
                             {},
                             {}});
                    HandleCMD(decodeWire(QByteArray(payload.data(), qsizetype(payload.size()))));
                });
            // Frames never fall through into the handshake states, even
            // when a command closed the link.
            return;
        }
        // The greeting must fill the chunk exactly. A greeting split over two reads, or merged
        // with more bytes, closes the link. A chunk of the right length but other bytes gets no
        // answer and leaves the state Closed.
        if (m_connState == ConnState::Closed) {
            if (chunk.size() != qsizetype(protocol::kServerGreeting.size())) {
                trenn();
                return;
            }
            if (chunk == QByteArray::fromRawData(protocol::kServerGreeting.data(),
                                                 qsizetype(protocol::kServerGreeting.size()))) {
                setConnState(ConnState::Answered);
                sendRaw(QByteArray(protocol::kClientAnswer.data(),
                                   qsizetype(protocol::kClientAnswer.size())));
            }
        }
        // In Answered, only an exact acceptance chunk logs in. A chunk with "MSG" at bytes 4 to 6
        // becomes a server notice of the bytes from 7 on, and anything else is ignored.
        if (m_connState == ConnState::Answered) {
            if (chunk ==
                QByteArray(protocol::kAccepted.data(), qsizetype(protocol::kAccepted.size()))) {
                acceptLogin();
            } else if (chunk.size() > 7 && chunk.mid(4, 3) == "MSG") {
                Q_EMIT serverNotice(decodeWire(chunk.mid(7)));
            }
        }
    } catch (const std::exception& e) {
        Q_EMIT message(
            {QStringLiteral("Exception in DavaAvail:") + QString::fromLocal8Bit(e.what()), {}, {}});
    }
}

// The dialog's credentials replace the stored ones only for a login check. The traced line always
// shows 15 asterisks, whatever the password's length.
void TfrmSok::acceptLogin()
{
    setConnState(ConnState::Accepted);
    Q_EMIT connectedChanged(true);
    logLine(QStringLiteral("Connect OK Client wurde akzeptiert"));
    QString nick = m_app.settings.Nick;
    QString pw = m_app.settings.PW;
    if (m_task == Task::LoginCheck) {
        nick = m_checkNick;
        pw = m_checkPassword;
    }
    // The trace never holds the password, not even shifted.
    const QString masked = QStringLiteral("CON") +
                           QString::fromStdString(qv::store::PadRight(nick.toStdString(), 15)) +
                           QString(15, QLatin1Char('*'));
    sendTraced(loginFrame(nick, pw), masked);
}

// leftJustified pads but never cuts, so each field is 15 wide only for values of at most 15
// characters. For example, "ann" and "pw" give "CON" + "ann" and 12 spaces + "pw" and 13 spaces,
// 33 characters in all.
QString TfrmSok::loginFrame(const QString& nick, const QString& password)
{
    return QStringLiteral("CON") + nick.leftJustified(15, QLatin1Char(' ')) +
           password.leftJustified(15, QLatin1Char(' '));
}

// Returns false when the socket is not connected or when write takes fewer bytes than given, which
// includes its -1 on error.
bool TfrmSok::sendRaw(const QByteArray& bytes)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return false;
    return m_socket->write(bytes) == bytes.size();
}

bool TfrmSok::Sende(const QString& text)
{
    return sendTraced(text, text);
}

// The limit applies to the encoded bytes, not to the characters. Every send re-arms the anti-idle
// timer, so a NOP goes out only after kAntiIdleMs without any send. On the wire, the four-byte
// length comes before the bytes.
bool TfrmSok::sendTraced(const QString& text, const QString& traceText)
{
    const QByteArray bytes = encodeWire(text);
    if (std::size_t(bytes.size()) > protocol::kMaxSendText) {
        // Half a request would be read by the server as a different one.
        qv::app::WriteTrace(QStringLiteral("TfrmSok.Sende: refused, %1 bytes exceed %2: %3...")
                                .arg(bytes.size())
                                .arg(protocol::kMaxSendText)
                                .arg(text.left(3)));
        return false;
    }
    m_tmAntiIdle->start();
    const std::string traced = (QStringLiteral("A: TfrmSok.Sende: ") + traceText).toStdString();
    qv::app::WriteFrameTrace(QStringLiteral("*X* ") + QString::fromStdString(qv::store::StoreShift(
                                                          qv::store::hexEncode(traced))),
                             qv::app::FrameSummary(QStringLiteral("A: TfrmSok.Sende: "), text));
    return sendRaw(lengthPrefix(quint32(bytes.size())) + bytes);
}

// No NOP goes out before acceptance; each NOP sent re-arms the timer through sendTraced.
void TfrmSok::onAntiIdle()
{
    if (m_connState == ConnState::Accepted) Sende(QStringLiteral("NOP"));
}

// Marking the state Closed first means stray chunks are read as a greeting, not as frames. A login
// check ends as a failure. A Sync whose start is still timed keeps its job and retries through the
// reconnect timer; any other job ends.
void TfrmSok::trenn()
{
    qv::app::TraceScope scope(QStringLiteral("TfrmSok.trenn"));
    setConnState(ConnState::Closed);
    closeSocket();
    m_storeOwner->flush();
    zovpuffer.clear();
    m_tmAntiIdle->stop();
    logLine(QStringLiteral("chverbgetrennt"));
    // Nothing waiting for this link can be served by it any more; a job
    // left waiting would hold the next connect for a minute.
    dropQueuedJobs();
    m_awaitingChallengeAnswer = false;
    if (m_task == Task::LoginCheck)
        Q_EMIT loginCheckFinished(false, {QStringLiteral("stpwfalsch"), {}, {}});
    if (m_task == Task::Sync && m_tmSynctimeout->isActive()) {
        // The synchronisation start is retried on the next endpoint; the job
        // stays with it, or the new link would log in and sync nothing.
        m_tmreconnect->start();
        m_syncRetryPending = true;
    } else {
        setTaskIdle();
    }
    Q_EMIT connectedChanged(false);
    setLoggedIn(false);
}

// Both timers are stopped, so one failure advances ServerIndex only once. With ExtServer there is
// a single endpoint, so it goes straight to the end. A pending sync retry restores the Sync task
// if trenn left it idle.
void TfrmSok::nextEndpoint()
{
    m_tmreconnect->stop();
    m_tmSynctimeout->stop();
    ++ServerIndex;
    const bool retrySync = m_syncRetryPending;
    m_syncRetryPending = false;
    if (!m_app.settings.ExtServer && ServerIndex < m_app.ServerList.size()) {
        closeSocket();
        if (retrySync && m_task == Task::Idle) setTask(Task::Sync);
        DoRealConnect();
        return;
    }
    ServerIndex = 0;
    closeSocket();
    Q_EMIT statusAppend({QStringLiteral("Verbindungsfehler"), {}, {}});
    Q_EMIT statusFinished();
    // A retried Sync is set idle before trenn, so trenn's setTaskIdle finds no running job and
    // emits no taskEnded for it.
    if (retrySync && m_task == Task::Sync) setTask(Task::Idle);
    trenn();
    setTaskIdle();
    // Dial-up hang-up by "tren" has nothing to do here.
    Q_EMIT endpointsExhausted();
}

} // namespace qv::net
