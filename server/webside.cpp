/*
 * A small HTTP/1.0 server that answers exactly one request per connection and then closes it.
 * onNewConnection admits sockets within a total and a per-address limit. onReadyRead collects the
 * request head and body into a bounded buffer, and answer routes the parsed request. sendReply
 * writes the header and then either the body or, for large files, pieces pumped by pumpFile as the
 * peer takes them. Login posts wait in m_logins; pumpLogins hashes one at a time on m_hashPool,
 * holding back those with recent failures per address or nick, and loginChecked records the
 * outcome and pumps the queue again.
 */
#include "webside.h"

#include "gameserver.h"
#include "passwords.h"
#include "serverutil.h"
#include "wire.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace qv::server {

namespace {

// Head and body together must fit; onReadyRead reads one byte more than this, so that an oversized
// request is noticed.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// Files up to this size are answered from memory; larger ones are sent in
// pieces, never more than kSendWindow ahead of what the peer has taken.
constexpr qint64 kInlineFileBytes = 64 * 1024;
// Also the size of each piece read from a file.
constexpr qint64 kSendWindow = 64 * 1024;
// One hour on the monotonic clock; failure entries older than this no longer delay anything.
constexpr qint64 kForgetFailuresMs = 60LL * 60 * 1000;

// Escapes <, >, & and the double quote for HTML text and attributes; every other byte, UTF-8
// sequences included, passes unchanged.
std::string html(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The title is escaped here, but the body is inserted as given, so callers escape their own
// pieces.
std::string plainPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + html(title) +
           "</title></head><body><h1>" + html(title) + "</h1>" + body + "</body></html>\n";
}

// Codes not listed, such as the 500 that answer sends, get the text "Error".
const char* statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The status line and headers; the body follows separately.
QByteArray headerOf(const WebSide::Reply& r)
{
    // A file reply carries no body of its own, so its length is the size that file() recorded.
    const qint64 length = r.filePath.empty() ? qint64(r.body.size()) : r.fileSize;
    std::string head = "HTTP/1.0 " + std::to_string(r.status) + " " + statusText(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    // The challenge tells a client to retry with Basic credentials.
    if (r.status == 401) head += "WWW-Authenticate: Basic realm=\"Quorvel\"\r\n";
    // Matches the flow of sendReply, which always closes after one answer.
    head += "Connection: close\r\n\r\n";
    return QByteArray::fromStdString(head);
}

// Returns the decoded value of name from a form-encoded body, or an empty string when it is
// absent; a literal plus must arrive as %2B.
std::string formValue(const std::string& body, const char* name)
{
    // "+" is a blank in form encoding; QUrlQuery leaves it alone.
    QString text = QString::fromUtf8(body.data(), qsizetype(body.size()));
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QUrlQuery q(text);
    return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
}

} // namespace

WebSide::WebSide(Database& db, WebOptions options, QObject* parent)
    : QObject(parent), m_db(db), m_options(std::move(options))
{
    connect(&m_server, &QTcpServer::newConnection, this, &WebSide::onNewConnection);
    // Out of descriptors (or another accept failure): Qt stops accepting;
    // try again shortly instead of never.
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        QTimer::singleShot(100, this, [this] { m_server.resumeAccepting(); });
    });
    // Web logins hash on a thread of their own, so a flood of them never
    // queues in front of the members' game logins.
    m_hashPool.setMaxThreadCount(1);
    // The millisecond clock of the failure tables; it does not jump with the wall clock.
    m_monotonic.start();
    m_loginTimer = new QTimer(this);
    // pumpLogins rearms it with the shortest remaining delay.
    m_loginTimer->setSingleShot(true);
    connect(m_loginTimer, &QTimer::timeout, this, &WebSide::pumpLogins);
    // Unknown nicks are checked against this, so that they take as long as known ones.
    m_dummy = hashPassword("-", m_options.dummyIterations);
}

// Waits for a running hash, then cuts the remaining sockets' signals to this object, so that they
// cannot reach it while it is destroyed.
WebSide::~WebSide()
{
    m_hashPool.waitForDone();
    for (auto& [socket, c] : m_connections)
        socket->disconnect(this);
}

bool WebSide::listen(const QHostAddress& address, quint16 port)
{
    m_server.setListenBacklogSize(1024);
    return m_server.listen(address, port);
}

void WebSide::onNewConnection()
{
    // Drains every pending connection in one signal.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string address = addressKey(socket->peerAddress());
        auto per = m_perAddress.find(address);
        const int fromAddress = per == m_perAddress.end() ? 0 : per->second;
        // Refused sockets are aborted without any answer and are never counted.
        if (int(m_connections.size()) >= m_options.maxConnections ||
            fromAddress >= m_options.maxPerAddress) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Paired with the decrement in release.
        ++m_perAddress[address];
        Connection& c = m_connections[socket];
        c.address = address;
        // What a peer sends beyond its request waits in the kernel, not here.
        socket->setReadBufferSize(qint64(kMaxRequestBytes) + 1);
        // Parented to the socket, so it dies with it; an abort leads to disconnected and thus to
        // release.
        c.timer = new QTimer(socket);
        c.timer->setSingleShot(true);
        connect(c.timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, socket] { onBytesWritten(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { release(socket); });
        // A client that never finishes its request does not keep the socket.
        c.timer->start(m_options.requestTimeoutMs);
    }
}

// Counts the request buffer by capacity, the memory actually held, plus Qt's read and write
// buffers of each socket.
qint64 WebSide::bufferedBytes() const
{
    qint64 total = 0;
    for (const auto& [socket, c] : m_connections)
        total += qint64(c.buffer.capacity()) + socket->bytesToWrite() + socket->bytesAvailable();
    return total;
}

// Does nothing for an unknown socket; an address is erased when its count reaches zero, so the map
// holds only addresses with open connections.
void WebSide::release(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    if (auto per = m_perAddress.find(it->second.address);
        per != m_perAddress.end() && --per->second <= 0)
        m_perAddress.erase(per);
    m_connections.erase(it);
    // Deferred, because this runs inside the socket's own disconnected signal.
    socket->deleteLater();
}

void WebSide::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    // Once a request has been taken, later data is ignored.
    if (it == m_connections.end() || it->second.answered) return;
    std::string& buf = it->second.buffer;
    // Reads at most up to one byte past the limit: with 16000 bytes buffered it reads up to 385,
    // and 16385 bytes then trigger the 413 below.
    buf += socket->read(qint64(kMaxRequestBytes + 1 - std::min(buf.size(), kMaxRequestBytes)))
               .toStdString();
    // The answer may come much later (a login after hashing); by then the socket may be gone, and
    // the guard drops the reply.
    QPointer<QTcpSocket> guard(socket);
    auto respond = [this, guard](bool head) {
        return [this, guard, head](Reply r) {
            if (guard) sendReply(guard, r, head);
        };
    };
    // For answers given at once, while the socket is known to exist.
    auto refuse = [&](Reply r) {
        it->second.answered = true;
        it->second.buffer.clear();
        sendReply(socket, r, false);
    };
    if (buf.size() > kMaxRequestBytes) {
        refuse({413, "text/plain", "too large\n"});
        return;
    }
    const std::size_t headEnd = buf.find("\r\n\r\n");
    // Without the blank line the head is incomplete; the request timer ends a peer that never
    // sends it.
    if (headEnd == std::string::npos) return;
    Request req;
    req.address = it->second.address;
    std::size_t contentLength = 0;
    {
        const std::string head = buf.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = first.find(' ', sp1 + 1);
        // The request line needs two blanks; "GET /" without a version gets 400.
        if (sp1 == std::string::npos || sp2 == std::string::npos) {
            refuse({400, "text/plain", "bad request\n"});
            return;
        }
        req.method = first.substr(0, sp1);
        const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::size_t q = target.find('?');
        req.path = target.substr(0, q);
        // Without a "?" the whole target is the path.
        req.query = q == std::string::npos ? std::string() : target.substr(q + 1);
        // Each pass takes the text between one CRLF and the next; the last line runs to the end of
        // the head. Names are compared in lower case, and a repeated header overrides the earlier
        // one.
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(
                lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = lower(trim(line.substr(0, colon)));
            const std::string value = trim(line.substr(colon + 1));
            // A non-number gives 0; a negative one turns into a huge size_t and is refused as too
            // large below.
            if (name == "content-length")
                contentLength = std::size_t(parseInt(value).value_or(0));
            else if (name == "authorization")
                req.authorization = value;
        }
    }
    if (contentLength > kMaxRequestBytes) {
        refuse({413, "text/plain", "too large\n"});
        return;
    }
    // Waits for the whole body: with the head ending at 100 and a length of 20, 124 bytes are
    // needed; bytes beyond that are ignored.
    if (buf.size() < headEnd + 4 + contentLength) return;
    req.body = buf.substr(headEnd + 4, contentLength);
    // A login may wait for its turn: the answer has a minute to begin.
    it->second.timer->start(60000);
    it->second.answered = true;
    it->second.buffer.clear();
    // Frees the buffer's memory, which bufferedBytes would otherwise still count.
    it->second.buffer.shrink_to_fit();
    // For HEAD the header keeps the full Content-Length, but sendReply writes no body.
    answer(req, respond(req.method == "HEAD"));
}

void WebSide::sendReply(QTcpSocket* socket, const Reply& reply, bool head)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    Connection& c = it->second;
    // From now on the peer only has to keep taking the answer.
    c.timer->start(m_options.idleTimeoutMs);
    // The header always goes first, so a failure after it can only abort.
    socket->write(headerOf(reply));
    if (!head) {
        if (!reply.filePath.empty()) {
            c.file = std::make_unique<QFile>(QString::fromStdString(reply.filePath));
            // The header has already promised the length, so an unreadable file ends the
            // connection instead of a short answer.
            if (!c.file->open(QIODevice::ReadOnly)) {
                socket->abort();
                return;
            }
            // The rest is sent from onBytesWritten as the peer takes data.
            pumpFile(socket);
            return;
        }
        socket->write(reply.body.data(), qint64(reply.body.size()));
    }
    // Qt closes only after the queued bytes have been written.
    socket->disconnectFromHost();
}

void WebSide::pumpFile(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || !it->second.file) return;
    QFile& f = *it->second.file;
    // Keeps the queue under about two windows: at 60 KiB queued one 64 KiB piece is added (124
    // KiB), then the loop stops.
    while (socket->bytesToWrite() < kSendWindow && !f.atEnd()) {
        const QByteArray piece = f.read(kSendWindow);
        // Nothing more is readable for now; the next bytesWritten tries again.
        if (piece.isEmpty()) break;
        socket->write(piece);
    }
    if (f.atEnd()) {
        it->second.file.reset();
        socket->disconnectFromHost();
    }
}

void WebSide::onBytesWritten(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    // Progress: a slow reader keeps its answer as long as it keeps reading.
    if (it->second.answered) it->second.timer->start(m_options.idleTimeoutMs);
    pumpFile(socket);
}

// Routes the request; done is called once per branch, and for logins only after the password
// check. Exceptions from database or file work become a 500.
void WebSide::answer(const Request& request, const std::function<void(Reply)>& done)
{
    try {
        if (request.path == "/base/clilogin.php3") {
            if (request.method != "POST") {
                done({405, "text/plain", "POST only\n"});
                return;
            }
            login(request, done);
            return;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            done({405, "text/plain", "GET only\n"});
            return;
        }
        static const std::string pictures = "/images/fotos/pf";
        if (request.path.rfind(pictures, 0) == 0) {
            // Stored as the site names them: "pf" + picture name.
            done(file("images/fotos", request.path.substr(pictures.size() - 2)));
            return;
        }
        if (request.path == "/download/qvupd.exe" || request.path == "/download/qvupd.exe.sig") {
            // Strips "/download/" (ten characters), leaving the file name.
            done(file("download", request.path.substr(10)));
            return;
        }
        done(page(request));
    } catch (const std::exception&) {
        done({500, "text/plain", "server error\n"});
    }
}

void WebSide::login(const Request& request, const std::function<void(Reply)>& done)
{
    // The Basic credential the client must send, compared as an exact string.
    const std::string expected =
        "Basic " + QByteArray::fromStdString(m_options.authUser + ":" + m_options.authPassword)
                       .toBase64()
                       .toStdString();
    if (request.authorization != expected) {
        done({401, "text/plain", ""});
        return;
    }
    // Only queued logins count; one being hashed has already left m_logins.
    int fromAddress = 0;
    for (const PendingLogin& p : m_logins)
        fromAddress += p.address == request.address ? 1 : 0;
    if (fromAddress >= m_options.maxWaitingLoginsPerAddress ||
        int(m_logins.size()) >= m_options.maxWaitingLogins) {
        done({503, "text/plain", "busy\n"});
        return;
    }
    PendingLogin p;
    p.address = request.address;
    const std::string nick = cutUtf8(formValue(request.body, "login"), 15);
    // The whole password, as the game port takes it (the request is bounded).
    p.password = formValue(request.body, "password");
    p.nickKey = lower(nick);
    // Starts as the dummy, so an unknown nick still costs a full hash.
    p.stored = m_dummy;
    if (!nick.empty()) {
        auto st = m_db.prepare("SELECT nick, salt, hash, iterations FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (st.step()) {
            p.known = true;
            p.canonical = st.text(0);
            p.stored.salt = st.text(1);
            p.stored.digest = st.text(2);
            p.stored.iterations = int(st.integer(3));
        }
    }
    p.done = done;
    m_logins.push_back(std::move(p));
    pumpLogins();
}

// Returns the milliseconds left before key may be tried again, or 0; an entry quiet for over an
// hour is erased on the way.
qint64 WebSide::delayFor(std::map<std::string, Failures>& table, const std::string& key, qint64 now)
{
    auto it = table.find(key);
    if (it == table.end()) return 0;
    if (now - it->second.lastMs > kForgetFailuresMs) {
        table.erase(it);
        return 0;
    }
    return std::max<qint64>(0, it->second.notBeforeMs - now);
}

void WebSide::fail(std::map<std::string, Failures>& table, const std::string& key, int capMs,
                   qint64 now)
{
    // Failures are forgotten after a quiet hour; the table keeps only those.
    if (table.size() > 10000)
        std::erase_if(table,
                      [now](const auto& e) { return now - e.second.lastMs > kForgetFailuresMs; });
    Failures& f = table[key];
    ++f.count;
    f.lastMs = now;
    // After the free failures the delay doubles up to the cap. With a start of 500 ms and three
    // free failures, the 4th failure waits 500 ms, the 5th 1000 ms and the 6th 2000 ms; the shift
    // stops at 20.
    const int over = f.count - m_options.freeLoginFailures;
    if (over > 0) {
        const qint64 delay =
            std::min<qint64>(capMs, qint64(m_options.loginDelayStartMs) << std::min(over - 1, 20));
        f.notBeforeMs = now + delay;
    }
}

void WebSide::pumpLogins()
{
    // m_hashing allows only one hash at a time.
    if (m_hashing || m_logins.empty()) return;
    const qint64 now = m_monotonic.elapsed();
    qint64 soonest = -1;
    for (auto it = m_logins.begin(); it != m_logins.end(); ++it) {
        const qint64 wait = std::max(delayFor(m_addressFailures, it->address, now),
                                     delayFor(m_nickFailures, it->nickKey, now));
        // A delayed login is skipped, not waited for, so later ones behind it may still go first.
        if (wait > 0) {
            if (soonest < 0 || wait < soonest) soonest = wait;
            continue;
        }
        PendingLogin login = std::move(*it);
        m_logins.erase(it);
        m_hashing = true;
        QPointer<WebSide> self(this);
        // Both the pool task and the queued call refer to this one object.
        auto shared = std::make_shared<PendingLogin>(std::move(login));
        m_hashPool.start([self, shared] {
            // The hash runs before the known check, so unknown nicks cost the same time.
            const bool ok = verifyPassword(shared->password, shared->stored) && shared->known;
            // The result is handled on this object's thread; if the WebSide is gone by then, self
            // is null and nothing runs.
            QMetaObject::invokeMethod(
                self.data(),
                [self, shared, ok] {
                    if (self) self->loginChecked(*shared, ok);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (soonest >= 0) m_loginTimer->start(int(std::min<qint64>(soonest, 60000)));
}

void WebSide::loginChecked(const PendingLogin& login, bool ok)
{
    // Cleared first, so that the pumpLogins call below may start the next hash.
    m_hashing = false;
    const qint64 now = m_monotonic.elapsed();
    if (ok) {
        // Only the address's failures are forgiven; the nick's stay until they expire.
        m_addressFailures.erase(login.address);
        // The login text the client appends to pages: a session token of
        // the site (this server keeps no web sessions).
        const quint64 a = QRandomGenerator::system()->generate64();
        const quint64 b = QRandomGenerator::system()->generate64();
        login.done({200, "text/plain; charset=utf-8",
                    "qvsid=" + QByteArray::number(a, 16).toStdString() +
                        QByteArray::number(b, 16).toStdString() + "&nick=" + login.canonical});
    } else {
        // Unknown nicks count like known ones, so that the delays tell as
        // little as the answers which nicks exist.
        fail(m_addressFailures, login.address, m_options.addressDelayCapMs, now);
        fail(m_nickFailures, login.nickKey, m_options.nickDelayCapMs, now);
        // The same 403 whether or not the nick exists.
        login.done({403, "text/plain", ""});
    }
    pumpLogins();
}

WebSide::Reply WebSide::file(const std::string& folder, const std::string& name)
{
    // One name without slashes: up to 71 letters, digits, dots, underscores or hyphens, not
    // beginning with a dot.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,70}$"));
    const QString n = QString::fromStdString(name);
    if (m_options.root.empty() || !safe.match(n).hasMatch() || n.contains(QStringLiteral("..")))
        return {404, "text/plain", "not found\n"};
    QFile f(QDir(QString::fromStdString(m_options.root))
                .filePath(QString::fromStdString(folder) + "/" + n));
    // Unreadable files and those over 64 MiB look just like missing ones.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024 * 1024)
        return {404, "text/plain", "not found\n"};
    Reply r;
    // Only the ".jpg" suffix is recognised; anything else is sent as bytes.
    r.contentType = name.size() > 4 && name.substr(name.size() - 4) == ".jpg"
                        ? "image/jpeg"
                        : "application/octet-stream";
    if (f.size() <= kInlineFileBytes) {
        r.body = f.readAll().toStdString();
    } else {
        // Only the path and size are kept; sendReply opens the file again when sending.
        r.filePath = f.fileName().toStdString();
        r.fileSize = f.size();
    }
    return r;
}

WebSide::Reply WebSide::page(const Request& request)
{
    const QUrlQuery q(QString::fromStdString(request.query));
    if (request.path == "/db/matchview.php3") {
        const std::string id = trim(q.queryItemValue(QStringLiteral("id")).toStdString());
        if (!isGameId(id))
            return {404, "text/html; charset=utf-8", plainPage("Partie nicht gefunden", "")};
        auto st =
            m_db.prepare("SELECT white, black, result, plies, private FROM games WHERE id = ?");
        st.bind(1, *parseInt(id));
        // Private games answer exactly like unknown ids.
        if (!st.step() || st.integer(4) != 0)
            return {404, "text/html; charset=utf-8", plainPage("Partie nicht gefunden", "")};
        return {200, "text/html; charset=utf-8",
                plainPage("Partie " + id, "<p>" + html(st.text(0)) + " - " + html(st.text(1)) +
                                              " " + html(st.text(2)) + ", " +
                                              std::to_string(st.integer(3)) + " Halbzüge</p>")};
    }
    if (request.path == "/turniere/turnierstatus.php3") {
        const std::string tid = trim(q.queryItemValue(QStringLiteral("tid")).toStdString());
        // The tid is cut to 20 code points; plainPage escapes the title.
        return {200, "text/html; charset=utf-8",
                plainPage("Turnier " + cutUtf8(tid, 20),
                          "<p>Dieser Server veranstaltet keine Turniere.</p>")};
    }
    // Any other path gets a page that shows the path, escaped and cut to 200 code points.
    return {200, "text/html; charset=utf-8",
            plainPage("Quorvel", "<p>" + html(cutUtf8(request.path, 200)) + "</p>")};
}

} // namespace qv::server
