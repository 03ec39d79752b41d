#include "webside.h"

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

constexpr std::size_t kMaxRequestBytes = 16 * 1024;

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

std::string plainPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + html(title) +
           "</title></head><body><h1>" + html(title) + "</h1>" + body + "</body></html>\n";
}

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
    default:
        return "Error";
    }
}

QByteArray serialise(const WebSide::Reply& r)
{
    std::string head = "HTTP/1.0 " + std::to_string(r.status) + " " + statusText(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (r.status == 401) head += "WWW-Authenticate: Basic realm=\"Quorvel\"\r\n";
    head += "Connection: close\r\n\r\n";
    return QByteArray::fromStdString(head + r.body);
}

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
}

bool WebSide::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void WebSide::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_buffers[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
        // A client that never finishes its request does not keep the socket.
        QTimer::singleShot(m_options.requestTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void WebSide::onReadyRead(QTcpSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) return;
    std::string& buf = it->second;
    buf += socket->readAll().toStdString();
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard](Reply r) {
        if (!guard) return;
        guard->write(serialise(r));
        guard->disconnectFromHost();
    };
    if (buf.size() > kMaxRequestBytes) {
        m_buffers.erase(it);
        send({413, "text/plain", "too large\n"});
        return;
    }
    const std::size_t headEnd = buf.find("\r\n\r\n");
    if (headEnd == std::string::npos) return;
    Request req;
    std::size_t contentLength = 0;
    {
        const std::string head = buf.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = first.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) {
            m_buffers.erase(it);
            send({400, "text/plain", "bad request\n"});
            return;
        }
        req.method = first.substr(0, sp1);
        const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::size_t q = target.find('?');
        req.path = target.substr(0, q);
        req.query = q == std::string::npos ? std::string() : target.substr(q + 1);
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(
                lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = lower(trim(line.substr(0, colon)));
            const std::string value = trim(line.substr(colon + 1));
            if (name == "content-length")
                contentLength = std::size_t(parseInt(value).value_or(0));
            else if (name == "authorization")
                req.authorization = value;
        }
    }
    if (contentLength > kMaxRequestBytes) {
        m_buffers.erase(it);
        send({413, "text/plain", "too large\n"});
        return;
    }
    if (buf.size() < headEnd + 4 + contentLength) return;
    req.body = buf.substr(headEnd + 4, contentLength);
    m_buffers.erase(it);
    answer(req, send);
}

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
    const std::string expected =
        "Basic " + QByteArray::fromStdString(m_options.authUser + ":" + m_options.authPassword)
                       .toBase64()
                       .toStdString();
    if (request.authorization != expected) {
        done({401, "text/plain", ""});
        return;
    }
    const std::string nick = cutUtf8(formValue(request.body, "login"), 15);
    const std::string password = cutUtf8(formValue(request.body, "password"), 64);
    PasswordHash stored;
    std::string canonical;
    {
        auto st = m_db.prepare("SELECT nick, salt, hash, iterations FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (nick.empty() || !st.step()) {
            done({403, "text/plain", ""});
            return;
        }
        canonical = st.text(0);
        stored.salt = st.text(1);
        stored.digest = st.text(2);
        stored.iterations = int(st.integer(3));
    }
    // The slow check runs beside the event loop, as the game server's does.
    QPointer<WebSide> self(this);
    QThreadPool::globalInstance()->start([self, done, password, stored, canonical] {
        const bool ok = verifyPassword(password, stored);
        QMetaObject::invokeMethod(
            self.data(),
            [done, ok, canonical] {
                if (!ok) {
                    done({403, "text/plain", ""});
                    return;
                }
                // The login text the client appends to pages: a session
                // token of the site (this server keeps no web sessions).
                const quint64 a = QRandomGenerator::system()->generate64();
                const quint64 b = QRandomGenerator::system()->generate64();
                done({200, "text/plain; charset=utf-8",
                      "qvsid=" + QByteArray::number(a, 16).toStdString() +
                          QByteArray::number(b, 16).toStdString() + "&nick=" + canonical});
            },
            Qt::QueuedConnection);
    });
}

WebSide::Reply WebSide::file(const std::string& folder, const std::string& name)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,70}$"));
    const QString n = QString::fromStdString(name);
    if (m_options.root.empty() || !safe.match(n).hasMatch() || n.contains(QStringLiteral("..")))
        return {404, "text/plain", "not found\n"};
    QFile f(QDir(QString::fromStdString(m_options.root))
                .filePath(QString::fromStdString(folder) + "/" + n));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024 * 1024)
        return {404, "text/plain", "not found\n"};
    Reply r;
    r.contentType = name.size() > 4 && name.substr(name.size() - 4) == ".jpg"
                        ? "image/jpeg"
                        : "application/octet-stream";
    r.body = f.readAll().toStdString();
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
        if (!st.step() || st.integer(4) != 0)
            return {404, "text/html; charset=utf-8", plainPage("Partie nicht gefunden", "")};
        return {200, "text/html; charset=utf-8",
                plainPage("Partie " + id, "<p>" + html(st.text(0)) + " - " + html(st.text(1)) +
                                              " " + html(st.text(2)) + ", " +
                                              std::to_string(st.integer(3)) + " Halbzüge</p>")};
    }
    if (request.path == "/turniere/turnierstatus.php3") {
        const std::string tid = trim(q.queryItemValue(QStringLiteral("tid")).toStdString());
        return {200, "text/html; charset=utf-8",
                plainPage("Turnier " + cutUtf8(tid, 20),
                          "<p>Dieser Server veranstaltet keine Turniere.</p>")};
    }
    return {200, "text/html; charset=utf-8",
            plainPage("Quorvel", "<p>" + html(cutUtf8(request.path, 200)) + "</p>")};
}

} // namespace qv::server
