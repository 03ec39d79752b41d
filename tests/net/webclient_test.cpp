// Web login, page links and the update download against a small HTTP server
// on loopback.

#include "netfixture.h"

#include "app/settings.h"
#include "net/webclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

using namespace qv::net;
using namespace qv::net::test;

namespace {

// Answers GET and POST with the body set for the path; records requests.
class MiniHttp : public QObject {
public:
    struct Request {
        // headers is everything before the blank line, including the request line.
        QByteArray method, path, headers, body;
    };

    MiniHttp()
    {
        // Every accepted socket feeds onData; each socket keeps its own buffer, keyed by pointer.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        });
        // Listening on port 0 by default picks a free port; base() reads the chosen one.
        server.listen(QHostAddress::LocalHost);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    // Path to body; a path missing here is answered 404 with the body "not found".
    QHash<QByteArray, QByteArray> bodies;
    QHash<QByteArray, QByteArray> redirects; // path -> Location, answered with 307
    // Added to every response until cleared.
    QByteArray extraHeaders;
    // Only complete requests are recorded, in order.
    QList<Request> requests;

private:
    // Buffers per socket until the headers and the Content-Length body bytes have arrived, then
    // answers once and closes.
    void onData(QTcpSocket* s)
    {
        QByteArray& buf = m_bufs[s];
        buf += s->readAll();
        const int end = int(buf.indexOf("\r\n\r\n"));
        if (end < 0) return;
        Request r;
        r.headers = buf.left(end);
        // The request line, e.g. "POST /base/clilogin.php3 HTTP/1.1", splits into method and path.
        const QList<QByteArray> first = r.headers.split('\n').first().trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        int length = 0;
        for (const QByteArray& line : r.headers.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        // Waits for more data: with end 100 and length 44, 148 bytes are needed.
        if (buf.size() < end + 4 + length) return;
        r.body = buf.mid(end + 4, length);
        buf.clear();
        requests.append(r);
        const auto it = bodies.constFind(r.path);
        const auto moved = redirects.constFind(r.path);
        const QByteArray body = it == bodies.cend() ? QByteArray("not found") : *it;
        // A redirect replaces the status but keeps this body, so a redirected path without a body
        // entry still sends "not found".
        QByteArray status = it == bodies.cend() ? "404 Not Found" : "200 OK";
        QByteArray headers = extraHeaders;
        if (moved != redirects.cend()) {
            status = "307 Temporary Redirect";
            headers += "Location: " + *moved + "\r\n";
        }
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" +
                 body);
        s->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> m_bufs;
};

struct KeyPair {
    QByteArray publicPem;
    // Owning pointer freed with EVP_PKEY_free.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

    static KeyPair ed25519()
    {
        KeyPair k;
        k.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, k.key.get());
        char* data = nullptr;
        // The data pointer refers into the BIO's memory, so it is copied into publicPem before
        // BIO_free.
        const long n = BIO_get_mem_data(bio, &data);
        k.publicPem = QByteArray(data, int(n));
        BIO_free(bio);
        return k;
    }

    QByteArray sign(const QByteArray& data) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 is signed in one shot, so no digest is given.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get());
        std::size_t len = 0;
        // The first call with a null buffer only reports the signature length; the second writes
        // the signature.
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                       std::size_t(data.size()));
        QByteArray sig(qsizetype(len), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       std::size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // PW holds a space and an ampersand so the tests see how the form encodes them.
        app.settings.webHost = http.base() + QLatin1Char('/');
        app.settings.Nick = QStringLiteral("anna");
        app.settings.PW = QStringLiteral("ge heim&");
    }

    MiniHttp http;
    qv::app::AppState app;
};

// The login text, waiting for it the way a test may.
QString loginOf(TWebClient& web)
{
    QString text;
    bool done = false;
    web.WebLogin(
        [&](const QString& t) {
            text = t;
            done = true;
        },
        3000);
    // Waits up to 5 s, longer than the 3000 ms given to WebLogin; if the callback never comes the
    // result is empty, like an empty login text.
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return text;
}

// Processes events until pred holds (at most 5 s).
template <typename Pred> bool waitUntil(Pred pred)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // pred is evaluated once more after the loop, so a success on the last pass still counts.
    return pred();
}

} // namespace

TEST_F(WebTest, LoginPostsTheFormWithBasicAuthAndReturnsTheBody)
{
    http.bodies["/base/clilogin.php3"] = "sid=abc123";
    TWebClient web(app);
    EXPECT_EQ(loginOf(web), QStringLiteral("sid=abc123"));
    ASSERT_EQ(http.requests.size(), 1);
    const auto& r = http.requests.first();
    EXPECT_EQ(r.method, "POST");
    // The space becomes %20 and the ampersand %26.
    EXPECT_EQ(r.body, "anmelden=1&login=anna&password=ge%20heim%26");
    EXPECT_TRUE(r.headers.contains("Authorization: Basic " +
                                   QByteArray("quorvel:FrostigerMorgentauZ5093").toBase64()));
    EXPECT_TRUE(r.headers.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)"));
}

TEST_F(WebTest, SessionCookieOfTheLoginGoesWithTheNextRequest)
{
    http.bodies["/base/clilogin.php3"] = "sid=1";
    http.bodies["/images/fotos/pfanna.jpg"] = "JPEGDATA";
    // Only the login response sets the cookie; clearing extraHeaders afterwards proves the picture
    // request carries it from the login.
    http.extraHeaders = "Set-Cookie: qvsess=xyz; Path=/\r\n";
    TWebClient web(app);
    loginOf(web);
    http.extraHeaders.clear();
    QTemporaryDir dir;
    QSignalSpy loaded(&web, &TWebClient::pictureLoaded);
    // The picture name anna.jpg is fetched as /images/fotos/pfanna.jpg; argument 1 of
    // pictureLoaded is the success flag.
    ASSERT_TRUE(web.downloadPicture(QStringLiteral("anna.jpg"), dir.path()));
    ASSERT_TRUE(loaded.wait(3000));
    EXPECT_TRUE(loaded.first().at(1).toBool());
    ASSERT_EQ(http.requests.size(), 2);
    EXPECT_TRUE(http.requests.last().headers.contains("Cookie: qvsess=xyz"));
    QFile pic(dir.filePath(QStringLiteral("anna.jpg")));
    ASSERT_TRUE(pic.open(QIODevice::ReadOnly));
    EXPECT_EQ(pic.readAll(), "JPEGDATA");
}

TEST_F(WebTest, LoginFollowsARedirectOnlyOnItsOwnHost)
{
    MiniHttp other;
    other.bodies["/base/clilogin.php3"] = "sid=stolen";
    http.bodies["/base/neu.php3"] = "sid=moved";
    struct Case {
        QByteArray location;
        QString text;
        qsizetype otherRequests;
    };
    // A relative Location on the same server is followed; one naming another host gets no request
    // there and yields empty text.
    const Case cases[] = {
        {"/base/neu.php3", QStringLiteral("sid=moved"), 0},              // same host: followed
        {other.base().toLatin1() + "/base/clilogin.php3", QString(), 0}, // another: never
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // Each case replaces the redirect and uses a fresh client.
        http.redirects["/base/clilogin.php3"] = c.location;
        TWebClient web(app);
        EXPECT_EQ(loginOf(web), c.text);
        EXPECT_EQ(other.requests.size(), c.otherRequests);
    }
}

TEST_F(WebTest, LoginWithoutNicknameStillPostsAndFailureGivesEmptyText)
{
    app.settings.Nick.clear();
    app.settings.PW.clear();
    TWebClient web(app);
    // No body is set, so the login path answers 404 and yields empty text.
    EXPECT_EQ(loginOf(web), QString()); // 404
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_EQ(http.requests.first().body, "anmelden=1&login=&password=");
}

TEST_F(WebTest, GameLinkEndsWithAmpersandWhenTheLoginTextIsEmpty)
{
    TWebClient web(app);
    QList<QUrl> opened;
    web.setUrlOpener([&opened](const QUrl& u) {
        opened.append(u);
        return true;
    });
    // The login path has no body yet, so the login text is empty and the game link ends with "&".
    web.openGame(QStringLiteral("000123"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first().toString(),
              http.base() + QStringLiteral("/db/matchview.php3?id=000123&"));
    http.bodies["/base/clilogin.php3"] = "sid=1";
    // With true the login text, here "sid=1", is appended after the "?".
    web.openPage(QStringLiteral("/meinqv/usersettings.php3?"), true);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last().toString(),
              http.base() + QStringLiteral("/meinqv/usersettings.php3?sid=1"));
}

TEST(PictureName, OnlyPlainNamesBecomeFiles)
{
    for (const char* ok : {"anna.jpg", "12_b-c.JPG"})
        EXPECT_TRUE(IsValidPictureName(QString::fromLatin1(ok))) << ok;
    // Rejected: empty, parent-path, leading dot, either slash and a double dot.
    for (const char* bad : {"", "../x.jpg", ".hidden", "a/b.jpg", "a\\b", "x..jpg"})
        EXPECT_FALSE(IsValidPictureName(QString::fromLatin1(bad))) << bad;
}

TEST_F(WebTest, UpdateStartsOnlyAVerifiedDownloadOfMoreThan5000Bytes)
{
    const KeyPair signer = KeyPair::ed25519();
    const KeyPair stranger = KeyPair::ed25519();
    app.settings.updatePublicKey = QString::fromLatin1(signer.publicPem);
    const QByteArray installer(6000, 'i');
    struct Row {
        const char* name;
        QByteArray file;
        QByteArray signature;
        bool started;
    };
    // Only the first row starts the installer; the 5000-byte row is refused although correctly
    // signed, so the bound is strictly more than 5000 bytes.
    const Row rows[] = {
        {"signed", installer, signer.sign(installer), true},
        {"signed by another key", installer, stranger.sign(installer), false},
        {"no signature", installer, {}, false},
        {"exactly 5000 bytes", QByteArray(5000, 'i'), signer.sign(QByteArray(5000, 'i')), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        http.bodies["/download/qvupd.exe"] = r.file;
        // Without a signature the .sig path answers 404.
        if (r.signature.isEmpty())
            http.bodies.remove("/download/qvupd.exe.sig");
        else
            http.bodies["/download/qvupd.exe.sig"] = r.signature;
        QTemporaryDir dir;
        TUpdateDownload download(app);
        QStringList started;
        download.setStarter([&started](const QString& p) {
            started.append(p);
            return true;
        });
        QSignalSpy done(&download, &TUpdateDownload::finished);
        download.start(dir.filePath(QStringLiteral("qvupd.exe")));
        ASSERT_TRUE(done.wait(3000));
        // Argument 1 of finished is the message key.
        const QString key = done.first().at(1).toString();
        EXPECT_EQ(key, r.started ? QStringLiteral("Downloaderfolgreich")
                                 : QStringLiteral("downloaderr"));
        EXPECT_EQ(download.startInstaller(), r.started);
        EXPECT_EQ(started.size(), r.started ? 1 : 0);
        // The partly or wholly written file stays either way.
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("qvupd.exe"))));
    }
}

namespace {

// A hostile web side: for the paths in `endless` it answers 200 and then
// sends bytes until the client goes away, either without a length or
// announcing 3 GiB; other paths get their body from `bodies`.
class EndlessHttp : public QObject {
public:
    EndlessHttp()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        });
        server.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    // true sends Content-Length 3221225472, that is 3 GiB; false sends no length and closes the
    // connection when done.
    QHash<QByteArray, bool> endless; // path -> announce 3 GiB
    QHash<QByteArray, QByteArray> bodies;
    // Bytes of chunks written across all endless responses.
    qint64 served = 0;

private:
    void onData(QTcpSocket* s)
    {
        QByteArray& buf = m_bufs[s];
        buf += s->readAll();
        if (buf.indexOf("\r\n\r\n") < 0) return;
        // The path is the second space-separated token of the buffered request.
        const QByteArray path = buf.split(' ').value(1);
        buf.clear();
        if (!endless.contains(path)) {
            const QByteArray body = bodies.value(path);
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
            return;
        }
        s->write(endless.value(path) ? "HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // Writes a 256 KiB chunk only while connected and with at most 1 MiB queued; bytesWritten
        // calls it again, so data flows as fast as the client reads until it disconnects.
        const auto more = [this, s] {
            if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > (1 << 20))
                return;
            static const QByteArray chunk(256 * 1024, 'x');
            s->write(chunk);
            served += chunk.size();
        };
        connect(s, &QTcpSocket::bytesWritten, this, more);
        // The first chunk starts the chain.
        more();
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> m_bufs;
};

} // namespace

// Pictures, updates and signatures that never end or announce more than
// they can be are cancelled at their bound and reported as failures; nothing
// beyond the bound reaches the disk.
TEST(WebHostile, DownloadsStopAtTheirBound)
{
    const KeyPair signer = KeyPair::ed25519();
    const QByteArray installer(6000, 'i');
    struct Row {
        const char* name;
        QByteArray path;
        bool announce;
        qint64 bound;
    };
    const Row rows[] = {
        {"endless picture", "/images/fotos/pfmallory.jpg", false, kMaxPictureBytes},
        {"picture announcing 3 GiB", "/images/fotos/pfmallory.jpg", true, kMaxPictureBytes},
        {"endless update", "/download/qvupd.exe", false, kMaxUpdateBytes},
        {"update announcing 3 GiB", "/download/qvupd.exe", true, kMaxUpdateBytes},
        {"endless signature", "/download/qvupd.exe.sig", false, kMaxSignatureBytes},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EndlessHttp http;
        http.endless.insert(r.path, r.announce);
        // The installer always has a normal body, so in the signature row only the .sig download
        // is endless.
        http.bodies["/download/qvupd.exe"] = installer;
        qv::app::AppState app;
        app.settings.webHost = http.base();
        app.settings.updatePublicKey = QString::fromLatin1(signer.publicPem);
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        if (r.path.startsWith("/images")) {
            TWebClient web(app);
            QSignalSpy loaded(&web, &TWebClient::pictureLoaded);
            ASSERT_TRUE(web.downloadPicture(QStringLiteral("mallory.jpg"), dir.path()));
            ASSERT_TRUE(loaded.wait(20000));
            EXPECT_FALSE(loaded.first().at(1).toBool());
            // A picture leaves no file at all, while an update may leave a partial file no larger
            // than the bound.
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
                << "no picture and no partial file stay";
        } else {
            TUpdateDownload download(app);
            download.setStarter([](const QString&) { return true; });
            QSignalSpy done(&download, &TUpdateDownload::finished);
            download.start(dir.filePath(QStringLiteral("qvupd.exe")));
            ASSERT_TRUE(done.wait(20000));
            EXPECT_EQ(done.first().at(1).toString(), QStringLiteral("downloaderr"));
            EXPECT_FALSE(download.startInstaller());
            EXPECT_LE(QFileInfo(dir.filePath(QStringLiteral("qvupd.exe"))).size(), r.bound);
        }
        // Each row ends well within the 20 s waits.
        EXPECT_LT(clock.elapsed(), 20000);
        // An announced length is refused before the body; an endless one at
        // the bound (plus what was in flight).
        if (r.announce)
            EXPECT_LT(http.served, r.bound);
        else
            EXPECT_LT(http.served, r.bound + 16 * 1024 * 1024);
    }
}
