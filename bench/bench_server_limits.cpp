// What qvserver's limits do under attack, in figures: password guesses per
// second against one nick (from one address and from many), how long the
// real member then waits for a login, and how long a full synchronisation
// and a single request take while another client floods the server with
// NOP frames; and for the web side, password guesses per second over the
// web login and the member's game login time while the web login is flooded.
//
//   build/bin/bench_server_limits [SECONDS] [PBKDF2_ITERATIONS]
//
// SECONDS (default 10) is the length of each brute-force run; the
// iterations (default the production count) set the cost of a check.
// The server runs in this process on its own thread, on a loopback port;
// the second and further addresses are 127.0.0.2 and up.

#include "accounts.h"
#include "database.h"
#include "gameserver.h"
#include "leanclient.h"
#include "passwords.h"
#include "servclock.h"
#include "store/fields.h"
#include "webside.h"
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qv::server;
using SteadyClock = std::chrono::steady_clock;

namespace {

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

class InProcessServer {
public:
    explicit InProcessServer(int iterations)
    {
        m_path = m_dir.filePath(QStringLiteral("limits.db")).toStdString();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this, iterations] {
                m_db = std::make_unique<Database>();
                m_db->open(m_path);
                createDemoData(*m_db, m_clock, iterations);
                m_server = std::make_unique<GameServer>(*m_db, m_clock, ServerOptions{});
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->port();
                m_web = std::make_unique<WebSide>(*m_db, WebOptions{});
                m_web->listen(QHostAddress::LocalHost, 0);
                m_webPort = m_web->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~InProcessServer()
    {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_web.reset();
                m_server.reset();
                m_db.reset();
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::uint16_t port() const { return m_port; }
    std::uint16_t webPort() const { return m_webPort; }

private:
    QTemporaryDir m_dir;
    std::string m_path;
    QThread m_thread;
    QObject* m_context = nullptr;
    ServerClock m_clock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<GameServer> m_server;
    std::unique_ptr<WebSide> m_web;
    std::uint16_t m_port = 0;
    std::uint16_t m_webPort = 0;
};

// One HTTP request from source; the status code, or 0 when the connection failed.
int httpStatus(const std::string& source, std::uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    timeval timeout{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, std::size_t(n));
    }
    ::close(fd);
    return reply.rfind("HTTP/1.0 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string webLogin(const std::string& password)
{
    const std::string body = "anmelden=1&login=demo1&password=" + password;
    return "POST /base/clilogin.php3 HTTP/1.0\r\nAuthorization: Basic " +
           QByteArray("quorvel:FrostigerMorgentauZ5093").toBase64().toStdString() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct WebFlood {
    int guesses = 0; // answered 403
    int refused = 0; // 503 or no answer
    double knownAddressLoginMs = -1;
    double newAddressLoginMs = -1;
};

double memberLogin(std::uint16_t port, const std::string& source);

// Guessing threads over `addresses` loopback addresses send web logins for
// demo1 for `seconds`; half way through the member logs in on the game port.
WebFlood webFlood(const InProcessServer& server, int threads, int addresses, int seconds)
{
    memberLogin(server.port(), "127.0.0.2");
    std::atomic<int> guesses{0}, refused{0};
    std::vector<std::thread> guessers;
    const auto end = SteadyClock::now() + std::chrono::seconds(seconds);
    for (int t = 0; t < threads; ++t)
        guessers.emplace_back([&, t] {
            const std::string source = "127.0.1." + std::to_string(10 + t % addresses);
            for (int i = 0; SteadyClock::now() < end; ++i) {
                // (Appended piece by piece: GCC 12 warns falsely on the chained form.)
                std::string guess = "w";
                guess += std::to_string(t);
                guess += 'x';
                guess += std::to_string(i);
                const int status = httpStatus(source, server.webPort(), webLogin(guess));
                if (SteadyClock::now() > end) break;
                if (status == 403) {
                    ++guesses;
                } else {
                    ++refused;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    WebFlood r;
    std::this_thread::sleep_for(std::chrono::seconds(seconds) / 2);
    r.knownAddressLoginMs = memberLogin(server.port(), "127.0.0.2");
    r.newAddressLoginMs = memberLogin(server.port(), "127.0.0.3");
    for (auto& g : guessers)
        g.join();
    r.guesses = guesses;
    r.refused = refused;
    return r;
}

struct BruteForce {
    int guesses = 0;
    int turnedAway = 0;
    double knownAddressLoginMs = -1;
    double newAddressLoginMs = -1;
};

// Milliseconds until demo1 is logged in from source; -1 when it fails.
double memberLogin(std::uint16_t port, const std::string& source)
{
    const auto start = SteadyClock::now();
    LeanClient member;
    if (member.connectFrom(source, "127.0.0.1", port) && member.handshake() &&
        member.login("demo1", "demo1", 120000).rfind("COK", 0) == 0)
        return msSince(start);
    return -1;
}

// Guessing threads spread over `addresses` loopback addresses hammer demo1
// for `seconds`. The member has logged in from 127.0.0.2 before; half way
// through it logs in from there again, and once from 127.0.0.3, an address
// the server has not seen it use. Only the answers within the time count.
BruteForce bruteForce(std::uint16_t port, int threads, int addresses, int seconds)
{
    memberLogin(port, "127.0.0.2");
    std::atomic<int> guesses{0};
    std::atomic<int> turnedAway{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> guessers;
    const auto end = SteadyClock::now() + std::chrono::seconds(seconds);
    for (int t = 0; t < threads; ++t) {
        guessers.emplace_back([&, t] {
            const std::string source = "127.0.0." + std::to_string(10 + t % addresses);
            for (int i = 0; !stop; ++i) {
                LeanClient c;
                if (!c.connectFrom(source, "127.0.0.1", port) || !c.handshake()) {
                    ++turnedAway;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const std::string reply =
                    c.login("demo1", "rate" + std::to_string(t) + "x" + std::to_string(i), 5000);
                if (SteadyClock::now() > end) break;
                if (reply == "CPW") {
                    ++guesses;
                } else {
                    ++turnedAway;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    BruteForce r;
    std::this_thread::sleep_for(std::chrono::seconds(seconds) / 2);
    r.knownAddressLoginMs = memberLogin(port, "127.0.0.2");
    r.newAddressLoginMs = memberLogin(port, "127.0.0.3");
    std::this_thread::sleep_until(end);
    stop = true;
    for (auto& g : guessers)
        g.join();
    r.guesses = guesses;
    r.turnedAway = turnedAway;
    return r;
}

struct Timings {
    double median = 0;
    double max = 0;
};

Timings summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Full synchronisations and single GSH round trips of demo1, with or
// without demo2 flooding NOP frames beside it.
void syncUnderFlood(std::uint16_t port, bool flood, int rounds, Timings& sync, Timings& request,
                    long& nops)
{
    LeanClient flooder;
    if (!flooder.connectFrom("127.0.0.3", "127.0.0.1", port) || !flooder.handshake() ||
        flooder.login("demo2", "demo2", 60000).rfind("COK", 0) != 0) {
        std::fprintf(stderr, "flooder could not log in\n");
        std::exit(1);
    }
    LeanClient member;
    if (!member.connectFrom("127.0.0.4", "127.0.0.1", port) || !member.handshake() ||
        member.login("demo1", "demo1", 60000).rfind("COK", 0) != 0) {
        std::fprintf(stderr, "member could not log in\n");
        std::exit(1);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flooding;
    if (flood) {
        flooding = std::thread([&] {
            std::string burst;
            for (int i = 0; i < 4000; ++i)
                burst += frameBytes("NOP");
            while (!stop && flooder.sendRaw(burst))
                sent += 4000;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the flood build up
    }
    std::vector<double> syncs, requests;
    for (int i = 0; i < rounds; ++i) {
        auto start = SteadyClock::now();
        const auto r = member.fullSync();
        if (!r.ok) {
            std::fprintf(stderr, "sync failed: %s\n", r.error.c_str());
            std::exit(1);
        }
        syncs.push_back(msSince(start));
        start = SteadyClock::now();
        if (member.request("GSH", "GSX").empty()) {
            std::fprintf(stderr, "GSH got no answer\n");
            std::exit(1);
        }
        requests.push_back(msSince(start));
    }
    stop = true;
    if (flooding.joinable()) flooding.join();
    sync = summarise(syncs);
    request = summarise(requests);
    nops = sent;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultPbkdf2Iterations;
    std::printf("password checks of %d PBKDF2 iterations, %d s per brute-force run\n", iterations,
                seconds);

    {
        InProcessServer server(iterations);
        const auto one = bruteForce(server.port(), 16, 1, seconds);
        std::printf("brute force, 16 connections from 1 address:    %.2f guesses/s (%d in %d s, %d "
                    "logins turned "
                    "away)\n  the member's login meanwhile: %.0f ms from its known address, %.0f "
                    "ms from a new one\n",
                    one.guesses / double(seconds), one.guesses, seconds, one.turnedAway,
                    one.knownAddressLoginMs, one.newAddressLoginMs);
    }
    {
        InProcessServer server(iterations);
        const auto many = bruteForce(server.port(), 32, 16, seconds);
        std::printf("brute force, 32 connections from 16 addresses: %.2f guesses/s (%d in %d s, %d "
                    "logins turned "
                    "away)\n  the member's login meanwhile: %.0f ms from its known address, %.0f "
                    "ms from a new one\n",
                    many.guesses / double(seconds), many.guesses, seconds, many.turnedAway,
                    many.knownAddressLoginMs, many.newAddressLoginMs);
    }
    for (const auto& [threads, addresses] : {std::pair{16, 1}, std::pair{32, 16}}) {
        InProcessServer server(iterations);
        const auto web = webFlood(server, threads, addresses, seconds);
        std::printf("web login, %d connections from %d address(es): %.2f guesses/s (%d in %d s, %d "
                    "turned away)\n  the member's game login meanwhile: %.0f ms from its known "
                    "address, %.0f ms from a new one\n",
                    threads, addresses, web.guesses / double(seconds), web.guesses, seconds,
                    web.refused, web.knownAddressLoginMs, web.newAddressLoginMs);
    }
    {
        InProcessServer server(iterations);
        Timings sync, request;
        long nops = 0;
        syncUnderFlood(server.port(), false, 20, sync, request, nops);
        std::printf("no flood:    full sync median %.1f ms, max %.1f ms; GSH round trip median "
                    "%.1f ms, max %.1f ms\n",
                    sync.median, sync.max, request.median, request.max);
        syncUnderFlood(server.port(), true, 20, sync, request, nops);
        std::printf("NOP flood:   full sync median %.1f ms, max %.1f ms; GSH round trip median "
                    "%.1f ms, max %.1f ms "
                    "(%ld NOP frames sent meanwhile)\n",
                    sync.median, sync.max, request.median, request.max, nops);
    }
    return 0;
}
