// The web side under attack, replayed on loopback with bounded counts and
// times: connection floods, password guessing, stalled and slow downloads,
// requests that keep sending, and the descriptors the game port needs.

#include "serverharness.h"
#include "webside.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qv::server::test {
namespace {

using namespace std::chrono_literals;

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <typename Pred> bool pumpUntil(Pred pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// A non-blocking TCP connection from source to 127.0.0.1:port; -1 when
// no descriptor was left.
int rawConnect(std::uint16_t port, const char* source = "127.0.0.1", int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

void sendAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += std::size_t(n);
        else
            pump(5);
    }
}

// Reads what arrives until the peer closes or ms pass, pumping events.
std::string readAll(int fd, int ms = 5000)
{
    std::string out;
    QElapsedTimer t;
    t.start();
    char buf[65536];
    while (t.elapsed() < ms) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            out.append(buf, std::size_t(n));
        else if (n == 0)
            break;
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return out;
}

class WebAttack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("images/fotos"));
        QDir(root.path()).mkpath(QStringLiteral("download"));
        QFile pic(root.filePath(QStringLiteral("images/fotos/pfdemo1.jpg")));
        ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
        pic.write("JPEGDATA");
        pic.close();
        db.open(root.filePath(QStringLiteral("web.db")).toStdString());
        NewAccount a;
        a.nick = "demo1";
        a.password = std::string(100, 'p'); // longer than any cut
        a.iterations = kTestIterations;
        createAccount(db, a);
        options.root = root.path().toStdString();
        options.dummyIterations = kTestIterations;
    }

    void start()
    {
        web = std::make_unique<WebSide>(db, options);
        ASSERT_TRUE(web->listen(QHostAddress::LocalHost, 0));
    }

    void writeUpdate(qint64 bytes)
    {
        QFile f(root.filePath(QStringLiteral("download/qvupd.exe")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray piece(1 << 20, 'u');
        for (qint64 left = bytes; left > 0; left -= piece.size())
            f.write(piece.constData(), std::min<qint64>(left, piece.size()));
    }

    WebSide::Reply ask(WebSide::Request r)
    {
        std::optional<WebSide::Reply> got;
        web->answer(r, [&got](WebSide::Reply reply) { got = std::move(reply); });
        pumpUntil([&] { return got.has_value(); }, 40000);
        return got.value_or(WebSide::Reply{0, "", ""});
    }

    WebSide::Request loginRequest(const std::string& password, const std::string& address,
                                  const std::string& nick = "demo1")
    {
        const std::string pair =
            "Basic " + QByteArray("quorvel:FrostigerMorgentauZ5093").toBase64().toStdString();
        return {"POST",
                "/base/clilogin.php3",
                "",
                pair,
                "anmelden=1&login=" + nick + "&password=" + password,
                address};
    }

    QTemporaryDir root;
    Database db;
    WebOptions options;
    std::unique_ptr<WebSide> web;
};

TEST_F(WebAttack, AConnectionFloodIsCappedPerAddressAndInAll)
{
    options.maxPerAddress = 5;
    options.maxConnections = 8;
    start();
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i)
        flood.push_back(rawConnect(web->port()));
    pump(500);
    EXPECT_EQ(web->connectionCount(), 5);
    // Another address still gets its page, and the total holds.
    std::vector<int> second;
    for (int i = 0; i < 5; ++i)
        second.push_back(rawConnect(web->port(), "127.0.0.2"));
    pump(300);
    EXPECT_EQ(web->connectionCount(), 8);
    for (int fd : second)
        ::close(fd);
    ASSERT_TRUE(pumpUntil([&] { return web->connectionCount() == 5; }));
    const int page = rawConnect(web->port(), "127.0.0.3");
    pump(100);
    sendAll(page, "GET /hilfe HTTP/1.0\r\n\r\n");
    EXPECT_EQ(readAll(page).rfind("HTTP/1.0 200", 0), 0u);
    ::close(page);
    for (int fd : flood)
        ::close(fd);
    EXPECT_TRUE(pumpUntil([&] { return web->connectionCount() == 0; }));
}

TEST_F(WebAttack, PasswordGuessingIsThrottledAndUnknownNicksTakeAsLong)
{
    options.loginDelayStartMs = 100;
    options.addressDelayCapMs = 800;
    start();
    // From one address: four guesses before the first delay (three failures
    // are free), then 100, 200, 400, 800 ms... (unthrottled: hundreds).
    QElapsedTimer t;
    t.start();
    int guesses = 0;
    while (t.elapsed() < 2000) {
        EXPECT_EQ(ask(loginRequest("falsch", "10.0.0.1")).status, 403);
        ++guesses;
    }
    EXPECT_LE(guesses, 10);
    // Waiting guesses are bounded per address: more are turned away at once.
    int busy = 0;
    for (int i = 0; i < 10; ++i)
        web->answer(loginRequest("falsch", "10.0.0.1"), [&busy](WebSide::Reply r) {
            if (r.status == 503) ++busy;
        });
    EXPECT_EQ(busy, 10 - options.maxWaitingLoginsPerAddress);
    // The member, from its own address, is not held up by that address's failures,
    // and its whole long password counts.
    EXPECT_EQ(ask(loginRequest(std::string(64, 'p'), "10.0.0.2")).status, 403);
    EXPECT_EQ(ask(loginRequest(std::string(100, 'p'), "10.0.0.3")).status, 200);
    pumpUntil([&] { return false; }, 100);
}

TEST_F(WebAttack, AnUnknownNickCostsAPasswordCheckLikeAKnownOne)
{
    options.dummyIterations = kDefaultPbkdf2Iterations;
    start();
    NewAccount a;
    a.nick = "slow";
    a.password = "richtig";
    createAccount(db, a); // the production count
    auto timeOf = [&](const std::string& nick, const std::string& address) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ask(loginRequest("falsch", address, nick)).status, 403);
        return t.nsecsElapsed();
    };
    std::vector<qint64> known, unknown;
    for (int i = 0; i < 3; ++i) {
        known.push_back(timeOf("slow", "10.1.0." + std::to_string(i)));
        unknown.push_back(timeOf("niemand", "10.2.0." + std::to_string(i)));
    }
    std::sort(known.begin(), known.end());
    std::sort(unknown.begin(), unknown.end());
    // Same work: the medians differ by far less than the check itself.
    EXPECT_GT(unknown[1], known[1] / 2);
    EXPECT_LT(unknown[1], known[1] * 2);
}

TEST_F(WebAttack, StalledDownloadsHoldLittleMemoryAndSlowReadersFinish)
{
    writeUpdate(20 << 20);
    options.idleTimeoutMs = 1000;
    options.requestTimeoutMs = 1000;
    start();
    // 25 downloads that never read, with small receive buffers.
    std::vector<int> stalled;
    for (int i = 0; i < 25; ++i) {
        const int fd = rawConnect(web->port(), "127.0.0.1", 4096);
        stalled.push_back(fd);
    }
    pump(200);
    for (int fd : stalled)
        sendAll(fd, "GET /download/qvupd.exe HTTP/1.0\r\n\r\n");
    pump(500);
    EXPECT_LE(web->connectionCount(), 16);
    EXPECT_LT(web->bufferedBytes(), 16 * 2 * 64 * 1024 + 64 * 1024);
    // A login request followed by a flood of further bytes: they stay unread.
    const int pushy = rawConnect(web->port(), "127.0.0.2");
    pump(50);
    sendAll(pushy, "POST /base/clilogin.php3 HTTP/1.0\r\nContent-Length: 5\r\n\r\nlogin");
    const std::string junk(1 << 20, 'x');
    for (int i = 0; i < 8; ++i)
        ::send(pushy, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    pump(300);
    EXPECT_LT(web->bufferedBytes(), 16 * 2 * 64 * 1024 + 256 * 1024);
    ::close(pushy);
    // Stalled readers are dropped after the idle time.
    EXPECT_TRUE(pumpUntil([&] { return web->connectionCount() == 0; }, 5000));
    for (int fd : stalled)
        ::close(fd);

    // A slow reader (about 4 MB/s, two seconds in all, longer than both time-outs)
    // gets the whole file.
    writeUpdate(8 << 20);
    const int slow = rawConnect(web->port(), "127.0.0.3", 16384);
    pump(50);
    sendAll(slow, "GET /download/qvupd.exe HTTP/1.0\r\n\r\n");
    std::string got;
    char buf[16384];
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        const ssize_t n = ::recv(slow, buf, sizeof buf, 0);
        if (n == 0) break;
        if (n > 0) got.append(buf, std::size_t(n));
        pump(4);
    }
    ::close(slow);
    const std::size_t body = got.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(got.size() - body - 4, std::size_t(8 << 20));
    EXPECT_GT(t.elapsed(), 1000);
}

TEST_F(WebAttack, HeadAnswersWithoutABody)
{
    start();
    const int fd = rawConnect(web->port());
    pump(50);
    sendAll(fd, "HEAD /images/fotos/pfdemo1.jpg HTTP/1.0\r\n\r\n");
    const std::string answer = readAll(fd);
    ::close(fd);
    EXPECT_NE(answer.find("Content-Length: 8\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
}

// Descriptors run out (here: the process's limit lowered): the game port
// stops accepting, and takes members again once descriptors are free.
TEST(Descriptors, TheGamePortAcceptsAgainAfterRunningOut)
{
    ServerHarness h;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    for (int fd = 0; fd < 4096; ++fd)
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    rlimit low = saved;
    low.rlim_cur = rlim_t(open + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        const int fd = rawConnect(h.port());
        if (fd < 0) break;
        flood.push_back(fd);
    }
    std::this_thread::sleep_for(500ms);
    for (int fd : flood)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // The member gets in.
    LeanClient c;
    ASSERT_TRUE(c.connectTo("127.0.0.1", h.port()));
    EXPECT_TRUE(c.handshake(5000));
    EXPECT_EQ(c.login("demo1", "demo1").substr(0, 3), "COK");
}

} // namespace
} // namespace qv::server::test
