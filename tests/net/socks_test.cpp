// SOCKS 4, 4A and 5 on the way to the game server. Dante serves the cases it
// can (SOCKS 4 and SOCKS 5 without authentication); SOCKS 4A, which dante
// refuses, and SOCKS 5 with a user, which dante checks against system
// accounts, run against a small proxy inside the test.

#include "sokfakes.h"

#include "net/socks4.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <unistd.h>

using namespace qv::net;
using namespace qv::net::test;

namespace {

// A SOCKS 4/4A/5 proxy that relays to whatever the client asks for and
// records what it was asked.
class MiniSocks : public QObject {
public:
    MiniSocks()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = server.nextPendingConnection())
                connect(c, &QTcpSocket::readyRead, this, [this, c] { onClient(c); });
        });
        server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return server.serverPort(); }

    // Empty means SOCKS 5 asks for no authentication; when set, the client must offer method 2 and
    // send this user and password.
    QString requiredUser;
    QString requiredPassword;
    // Filled from the last request: target host and port, the user from the SOCKS 4 user field or
    // the SOCKS 5 login, and version 4, 41 for 4A, or 5.
    QString askedHost;
    quint16 askedPort = 0;
    QString givenUser;
    int version = 0;

private:
    // Per-client state: unparsed bytes, the SOCKS 5 stage, and the upstream socket once relaying;
    // the QPointer turns null when that socket is destroyed.
    struct Session {
        QByteArray buf;
        int stage = 0; // 5: 0 greeting, 1 auth, 2 request; relay after
        QPointer<QTcpSocket> upstream;
    };

    void onClient(QTcpSocket* c)
    {
        Session& s = m_sessions[c];
        // Once relaying, client bytes pass straight upstream.
        if (s.upstream) {
            s.upstream->write(c->readAll());
            return;
        }
        s.buf += c->readAll();
        if (s.buf.isEmpty()) return;
        // The first byte picks the version. After the SOCKS 5 greeting the buffer is emptied and
        // the next message starts with 1 for the login or 5 for the request, so a nonzero stage
        // keeps routing to socks5.
        if (s.buf[0] == 4)
            socks4(c, s);
        else if (s.buf[0] == 5 || s.stage > 0)
            socks5(c, s);
    }

    void socks4(QTcpSocket* c, Session& s)
    {
        // A SOCKS 4 request is version, command, two port bytes, four address bytes, then the user
        // ended by NUL; until that NUL arrives the request waits.
        const int userEnd = int(s.buf.indexOf('\0', 8));
        if (s.buf.size() < 9 || userEnd < 0) return;
        const auto* u = reinterpret_cast<const unsigned char*>(s.buf.constData());
        const quint16 port = quint16((u[2] << 8) | u[3]);
        // An address 0.0.0.x with x nonzero marks 4A, where the target name follows the user as a
        // second NUL-ended string.
        const bool is4a = u[4] == 0 && u[5] == 0 && u[6] == 0 && u[7] != 0;
        QString host = QHostAddress((quint32(u[4]) << 24) | (quint32(u[5]) << 16) |
                                    (quint32(u[6]) << 8) | u[7])
                           .toString();
        if (is4a) {
            const int nameEnd = int(s.buf.indexOf('\0', userEnd + 1));
            if (nameEnd < 0) return;
            host = QString::fromLatin1(s.buf.mid(userEnd + 1, nameEnd - userEnd - 1));
        }
        version = is4a ? 41 : 4;
        givenUser = QString::fromLatin1(s.buf.mid(8, userEnd - 8));
        // Granted reply: a zero version byte, status 0x5A, six zero bytes.
        relay(c, s, host, port, QByteArray("\0\x5A\0\0\0\0\0\0", 8));
    }

    void socks5(QTcpSocket* c, Session& s)
    {
        version = 5;
        if (s.stage == 0) {
            // Greeting: version, method count, methods. If a user is required and method 2
            // (username/password) is not offered, the answer is 05 FF and the session stops.
            if (s.buf.size() < 2 || s.buf.size() < 2 + s.buf[1]) return;
            const QByteArray methods = s.buf.mid(2, s.buf[1]);
            s.buf.remove(0, 2 + methods.size());
            const bool wantAuth = !requiredUser.isEmpty();
            if (wantAuth && !methods.contains(char(2))) {
                c->write(QByteArray("\x05\xFF", 2));
                return;
            }
            c->write(wantAuth ? QByteArray("\x05\x02", 2) : QByteArray("\x05\x00", 2));
            s.stage = wantAuth ? 1 : 2;
        }
        if (s.stage == 1) {
            // Login as in RFC 1929: version, user length, user, password length, password; a wrong
            // pair gets status 1 and the connection is closed.
            if (s.buf.size() < 2) return;
            const int ulen = static_cast<unsigned char>(s.buf[1]);
            if (s.buf.size() < 3 + ulen) return;
            const int plen = static_cast<unsigned char>(s.buf[2 + ulen]);
            if (s.buf.size() < 3 + ulen + plen) return;
            givenUser = QString::fromLatin1(s.buf.mid(2, ulen));
            const QString pw = QString::fromLatin1(s.buf.mid(3 + ulen, plen));
            s.buf.remove(0, 3 + ulen + plen);
            const bool ok = givenUser == requiredUser && pw == requiredPassword;
            c->write(ok ? QByteArray("\x01\x00", 2) : QByteArray("\x01\x01", 2));
            if (!ok) {
                c->disconnectFromHost();
                return;
            }
            s.stage = 2;
        }
        if (s.stage == 2) {
            // Request: version, command, reserved, address type, address, two port bytes. Type 1
            // is four IPv4 bytes, type 3 a length-prefixed name; any other type is left
            // unanswered.
            if (s.buf.size() < 5) return;
            QString host;
            int at = 4;
            if (s.buf[3] == 1) {
                if (s.buf.size() < 10) return;
                const auto* u = reinterpret_cast<const unsigned char*>(s.buf.constData());
                host = QHostAddress((quint32(u[4]) << 24) | (quint32(u[5]) << 16) |
                                    (quint32(u[6]) << 8) | u[7])
                           .toString();
                at = 8;
            } else if (s.buf[3] == 3) {
                const int len = static_cast<unsigned char>(s.buf[4]);
                if (s.buf.size() < 5 + len + 2) return;
                host = QString::fromLatin1(s.buf.mid(5, len));
                at = 5 + len;
            } else {
                return;
            }
            const auto* u = reinterpret_cast<const unsigned char*>(s.buf.constData());
            const quint16 port = quint16((u[at] << 8) | u[at + 1]);
            relay(c, s, host, port, QByteArray("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10));
        }
    }

    void relay(QTcpSocket* c, Session& s, const QString& host, quint16 port,
               const QByteArray& granted)
    {
        askedHost = host;
        askedPort = port;
        s.buf.clear();
        // The upstream socket is a child of the client socket and goes with it; the granted reply
        // waits until upstream connects, so the client does not send before the path is open.
        auto* up = new QTcpSocket(c);
        s.upstream = up;
        connect(up, &QTcpSocket::connected, c, [c, granted] { c->write(granted); });
        connect(up, &QTcpSocket::readyRead, c, [c, up] { c->write(up->readAll()); });
        up->connectToHost(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host,
                          port);
    }

    QTcpServer server;
    QHash<QTcpSocket*, Session> m_sessions;
};

// Debian's dante-server on a free loopback port, with its configuration
// in a temporary directory.
class Dante {
public:
    bool start(QString* why)
    {
        // Only the system sbin directories are searched; without the binary the caller skips the
        // test with this reason.
        const QString binary = QStandardPaths::findExecutable(
            QStringLiteral("danted"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (binary.isEmpty()) {
            *why = QStringLiteral("danted is not installed (package dante-server)");
            return false;
        }
        // Listening on port 0 lets the system pick a free port, which is closed again and handed
        // to danted.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        const QString conf = dir.path() + QStringLiteral("/danted.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        // danted logs into the temp dir and serves and connects out on loopback only, without
        // authentication; under root it gets root and nobody as its users. The rules let loopback
        // clients reach loopback TCP targets only.
        out << "logoutput: " << dir.path() << "/danted.log\n"
            << "internal: 127.0.0.1 port = " << port << "\n"
            << "external: 127.0.0.1\n"
            << "clientmethod: none\n"
            << "socksmethod: none\n";
        if (geteuid() == 0) out << "user.privileged: root\nuser.unprivileged: nobody\n";
        out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 protocol: tcp }\n";
        f.close();
        process.start(binary,
                      {QStringLiteral("-f"), conf, QStringLiteral("-N"), QStringLiteral("1"),
                       QStringLiteral("-p"), dir.path() + QStringLiteral("/danted.pid")});
        if (!process.waitForStarted(3000)) {
            *why = QStringLiteral("danted did not start");
            return false;
        }
        // Ready once it accepts connections.
        const bool up = waitFor(
            [this] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(100);
            },
            5000);
        if (!up)
            *why = QStringLiteral("danted does not listen: ") +
                   QString::fromLocal8Bit(process.readAllStandardError());
        return up;
    }

    ~Dante()
    {
        // A polite stop first, a kill after 3 s.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(1000);
        }
    }

    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

class SocksTest : public SokFixture {
protected:
    void useProxy(const QString& level, quint16 port, bool auth, const QString& user = {},
                  const QString& pw = {})
    {
        app.settings.socks = level;
        app.settings.server = QStringLiteral(" 127.0.0.1 ");
        app.settings.port = QString::number(port);
        app.settings.auth = auth;
        app.settings.user = user;
        app.settings.pw = pw;
    }
};

} // namespace

TEST(Socks4Request, Bytes)
{
    // 9877 is 0x2695 in network byte order; the IPv4 bytes follow, then the user and its NUL: 8 +
    // 4 + 1 = 13 bytes.
    EXPECT_EQ(socks4Request(false, QStringLiteral("10.1.2.3"), 9877, QStringLiteral("anna")),
              QByteArray("\x04\x01\x26\x95\x0a\x01\x02\x03"
                         "anna\0",
                         13));
    EXPECT_EQ(socks4Request(true, QStringLiteral("chess.example"), 9878, {}),
              QByteArray("\x04\x01\x26\x96\0\0\0\x01\0chess.example\0", 23));
    // A host name without 4A yields an empty request.
    EXPECT_TRUE(socks4Request(false, QStringLiteral("chess.example"), 1, {}).isEmpty());
    int code = 0;
    // Fewer than 8 reply bytes is Incomplete; 0x5A is Granted, and 0x5B is Rejected with code 91
    // passed back.
    EXPECT_EQ(parseSocks4Reply(QByteArray("\0\x5A", 2)), Socks4Reply::Incomplete);
    EXPECT_EQ(parseSocks4Reply(QByteArray("\0\x5A\0\0\0\0\0\0", 8)), Socks4Reply::Granted);
    EXPECT_EQ(parseSocks4Reply(QByteArray("\0\x5B\0\0\0\0\0\0", 8), &code), Socks4Reply::Rejected);
    EXPECT_EQ(code, 91);
}

TEST_F(SocksTest, Socks4ThroughDante)
{
    Dante dante;
    QString why;
    // Skipped rather than failed where danted cannot run.
    if (!dante.start(&why)) GTEST_SKIP() << why.toStdString();
    useProxy(QStringLiteral("4"), dante.port, false);
    connectAndLogin();
    EXPECT_EQ(peer.received.first(), QStringLiteral("CONanna           geheim         "));
}

TEST_F(SocksTest, Socks5WithoutAuthenticationThroughDante)
{
    Dante dante;
    QString why;
    if (!dante.start(&why)) GTEST_SKIP() << why.toStdString();
    useProxy(QStringLiteral("5"), dante.port, false);
    connectAndLogin();
    // A chat frame from the peer must reach the chat route through the proxy.
    peer.send(QStringLiteral("CHAueber den Proxy"));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 1; }));
}

TEST_F(SocksTest, Socks4AWhenAuthIsSetSendsTheNameAndUser)
{
    MiniSocks proxy;
    // With auth set, SOCKS 4 asks by name (version 41) for the target from Server, and the user "
    // anna " is expected to arrive trimmed.
    app.settings.Server = QStringLiteral("localhost:%1").arg(peer.port());
    useProxy(QStringLiteral("4"), proxy.port(), true, QStringLiteral(" anna "));
    connectAndLogin();
    EXPECT_EQ(proxy.version, 41);
    EXPECT_EQ(proxy.askedHost, QStringLiteral("localhost"));
    EXPECT_EQ(proxy.askedPort, peer.port());
    EXPECT_EQ(proxy.givenUser, QStringLiteral("anna"));
}

TEST_F(SocksTest, Socks5WithUserAuthentication)
{
    MiniSocks proxy;
    proxy.requiredUser = QStringLiteral("anna");
    proxy.requiredPassword = QStringLiteral("proxygeheim");
    useProxy(QStringLiteral("5"), proxy.port(), true, QStringLiteral("anna"),
             QStringLiteral("proxygeheim"));
    // The login reaches the peer only if the proxy accepted the user and password.
    connectAndLogin();
    EXPECT_EQ(proxy.version, 5);
    EXPECT_EQ(proxy.givenUser, QStringLiteral("anna"));
}

TEST_F(SocksTest, RefusedSocks4AnswerIsReportedAndTheNextEndpointTried)
{
    // A proxy that refuses every request.
    QTcpServer refusing;
    refusing.listen(QHostAddress::LocalHost);
    QObject::connect(&refusing, &QTcpServer::newConnection, [&refusing] {
        QTcpSocket* c = refusing.nextPendingConnection();
        QObject::connect(c, &QTcpSocket::readyRead, [c] {
            c->readAll();
            c->write(QByteArray("\0\x5B\0\0\0\0\0\0", 8));
        });
    });
    useProxy(QStringLiteral("4"), refusing.serverPort(), false);
    sok->DoConnect();
    // The rejection is routed as a message starting "sockserror " and timers[1] is armed for the
    // next endpoint.
    ASSERT_TRUE(waitFor([this] { return !routes.messages.isEmpty(); }));
    EXPECT_TRUE(routes.messages.first().startsWith(QStringLiteral("sockserror ")));
    EXPECT_TRUE(clock.timers[1]->isActive());
}
