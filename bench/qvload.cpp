// The load client of bench/load_sync.sh and bench/load_scale.sh. Bounded:
// every wait has a time-out, every run a fixed number of clients.
//
//   qvload PORT CLIENTS [PREFIX]
//       CLIENTS members (at most 1000) log in at the same moment and each
//       runs a full synchronisation with the lean protocol client.
//   qvload burst PORT CLIENTS
//       CLIENTS members connect at the same moment and log in, each giving
//       up 30 seconds after its connect as the client does. Counts the
//       connects accepted, the logins, the busy notices (MSG) and the silent
//       time-outs; fails unless every connect is accepted and no client
//       times out without a word.
//   qvload sessions PORT CLIENTS WAVE GAP_MS ACTIVE SECONDS
//       CLIENTS members log in, WAVE of them every GAP_MS; once all are in,
//       ACTIVE of them (pairs sharing a game) play moves for SECONDS, each
//       a quarter to three quarters of a second after the opponent's move
//       arrived (at random, as members do not move in step), while the others
//       stay connected. Prints the login times and the move latency (move
//       sent to its acknowledgement); fails on any failed login or move.
//
// The members are load001.. of `qvserver --load-users`; all share the
// password of the load accounts.

#include "accounts.h"
#include "leanclient.h"
#include "net/protocol.h"
#include "store/fields.h"
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace proto = qv::net::protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a member's name from its 1-based number, zero-padded to three digits: 7 gives "load007",
// while 1234 gives "load1234" because %03d only sets a minimum width.
std::string nickOf(int i)
{
    char nick[32];
    std::snprintf(nick, sizeof nick, "load%03d", i);
    return nick;
}

// Returns the milliseconds elapsed since t0 on the steady clock as a double, so sub-millisecond
// move latencies keep their fraction.
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes v by value so the sort leaves the caller's vector untouched, then picks the element at the
// nearest rank. Example: p=0.99 over 200 values gives 0.99*199+0.5=197.51, which truncates to
// index 197; p=1.0 gives the maximum and p=0.5 the median.
double percentile(std::vector<double> v, double p)
{
    // An empty sample reports 0 instead of indexing an empty vector.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The old form: threads with blocking clients, a full synchronisation each.
int syncRun(int port, int clients, const std::string& prefix)
{
    // More than 1000 clients is refused with exit code 2, the same code usage() returns.
    if (clients > 1000) return 2;
    // The latch counts every worker plus the main thread. No worker connects until all threads
    // exist and the main thread has taken t0, so every client logs in at the same moment.
    std::latch start(clients + 1);
    std::atomic<int> failures{0};
    std::atomic<long> frames{0};
    std::mutex printMutex;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot (i-1), so these vectors need no lock, and they are read
    // only after every join. Their zero fill means a client that failed before timing adds 0 to
    // the maxima.
    std::vector<double> loginMs(static_cast<std::size_t>(clients));
    std::vector<double> syncMs(static_cast<std::size_t>(clients));
    for (int i = 1; i <= clients; ++i) {
        // Capturing by reference holds because every thread is joined before syncRun returns; i is
        // copied because the loop variable moves on.
        threads.emplace_back([&, i] {
            char nick[32];
            std::snprintf(nick, sizeof nick, "%s%03d", prefix.c_str(), i);
            // fail counts the failure and prints under printMutex so lines from different threads
            // do not interleave. It returns void, so `return fail(...)` ends that thread's lambda.
            auto fail = [&](const std::string& why) {
                ++failures;
                std::lock_guard lock(printMutex);
                std::fprintf(stderr, "%s: %s\n", nick, why.c_str());
            };
            start.arrive_and_wait();
            const auto t0 = Clock::now();
            qv::server::LeanClient c;
            // Each step has its own time-out: 30 s for the connect and the handshake, 60 s for the
            // login and the sync.
            if (!c.connectTo("127.0.0.1", static_cast<std::uint16_t>(port), 30000))
                return fail("no connection");
            if (!c.handshake(30000)) return fail("no handshake");
            const std::string reply = c.login(nick, qv::server::kLoadPassword, 60000);
            // Any reply that does not begin with COK is a failed login, and the whole reply is
            // printed.
            if (reply.compare(0, 3, "COK") != 0) return fail("login: " + reply);
            loginMs[static_cast<std::size_t>(i - 1)] = msSince(t0);
            const auto t1 = Clock::now();
            const auto r = c.fullSync("0", 60000);
            // The sync time is stored before r.ok is checked, so a failed sync still records how
            // long it took; it is timed from after the login, so the two figures do not overlap.
            syncMs[static_cast<std::size_t>(i - 1)] = msSince(t1);
            if (!r.ok) return fail("sync: " + r.error);
            // Even a sync reported as ok fails this client unless it brought at least two headers,
            // one mail and one note.
            if (r.headers.size() < 2 || r.mails < 1 || r.notes < 1) return fail("sync incomplete");
            // Several threads add to frames at once, so it is atomic; it totals the payload lines
            // of all clients.
            frames += static_cast<long>(r.headers.size()) + r.moveLines + r.challenges + r.mails +
                      r.notes;
        });
    }
    // t0 is taken before the main thread arrives at the latch, so the wall time includes releasing
    // the workers.
    const auto t0 = Clock::now();
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    const double seconds = msSince(t0) / 1000;
    // max_element needs a non-empty range; main guarantees clients >= 1.
    std::printf("clients: %d  failed: %d  wall time: %.2f s  slowest login: %.0f ms  slowest sync "
                "(after login): %.0f ms  payload lines: %ld\n",
                clients, failures.load(), seconds,
                *std::max_element(loginMs.begin(), loginMs.end()),
                *std::max_element(syncMs.begin(), syncMs.end()), frames.load());
    return failures.load() == 0 ? 0 : 1;
}

// --- Many clients on one thread ---------------------------------------------

constexpr int kClientPatienceMs = 30000; // the client's own time-out from the connect

// A Conn is one non-blocking client of the single-threaded engine. Its state moves Greeting,
// Accepting, LoggingIn, Ready, and becomes Done whenever finish ends it. `in` holds received bytes
// that do not yet form a whole frame, and `out` holds bytes the kernel has not yet taken.
struct Conn {
    enum class State { Idle, Connecting, Greeting, Accepting, LoggingIn, Ready, Done };
    int index = 0; // 1-based member number
    int fd = -1;
    State state = State::Idle;
    std::string in;
    std::string out;
    Clock::time_point connectedAt{};
    bool accepted = false; // the greeting arrived
    bool busy = false;     // a busy notice arrived
    bool loggedIn = false;
    // Holds the first reason the connection ended; it stays empty when the connection closed after
    // a busy notice.
    std::string failure;
    double loginMs = 0;
    // Moves (sessions run).
    bool active = false;
    bool white = false;
    std::string gameId;
    // Counts plies, and its parity against `white` decides whose turn it is; sessionsRun starts it
    // at 2.
    int ply = 0;                 // the game's plies
    // The default time_point means no move is scheduled.
    Clock::time_point moveDue{}; // when to send the next move, if it is our turn
    bool waitingAck = false;
    Clock::time_point sentAt{};
};

// Drives every Conn from one epoll loop. Each event carries the Conn's index in conns, worked out
// from its address, so conns must be sized before the first startConnect; both runs resize it
// once, up front.
class Engine {
public:
    explicit Engine(int port) : m_port(port) { m_epoll = epoll_create1(0); }
    ~Engine()
    {
        // Closes each socket still open before closing the epoll descriptor itself.
        for (auto& c : conns)
            closeConn(c);
        ::close(m_epoll);
    }

    std::vector<Conn> conns;
    // Holds the latency of each acknowledged move, from the send to its GOK.
    std::vector<double> moveMs;
    int moveFailures = 0;

    // Starts a non-blocking connect to the loopback address. EINPROGRESS is the normal result, and
    // the socket reports EPOLLOUT when the connect completes. On failure the Conn is marked Done
    // with its reason and the function returns false.
    bool startConnect(Conn& c)
    {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0) {
            c.failure = std::string("socket: ") + std::strerror(errno);
            c.state = Conn::State::Done;
            return false;
        }
        int one = 1;
        // TCP_NODELAY sends small frames at once instead of holding them back under Nagle's
        // algorithm, which would inflate the measured latencies.
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(m_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // connectedAt is taken before the connect, so both the 30-second patience and the login
        // time include connection setup.
        c.connectedAt = Clock::now();
        const int r = ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0 && errno != EINPROGRESS) {
            c.failure = std::string("connect: ") + std::strerror(errno);
            closeConn(c);
            c.state = Conn::State::Done;
            return false;
        }
        // The Conn goes straight to Greeting, because the server's greeting is the first data
        // expected on the socket.
        c.state = Conn::State::Greeting;
        epoll_event ev{};
        // EPOLLOUT is watched at first, to learn when the connect completes and to flush queued
        // bytes; flush drops it once `out` is empty.
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.u64 = static_cast<std::uint64_t>(&c - conns.data());
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &ev);
        return true;
    }

    // Runs until `done` says so or the time is up.
    template <typename Done> void run(Clock::time_point until, Done done)
    {
        epoll_event events[256];
        while (Clock::now() < until && !done()) {
            // The 20 ms timeout lets tick run even when no socket is active; the loop ends at
            // `until` or when done() holds.
            const int n = epoll_wait(m_epoll, events, 256, 20);
            for (int i = 0; i < n; ++i) {
                Conn& c = conns[events[i].data.u64];
                // Skips events for a connection closed earlier in the same batch.
                if (c.fd < 0) continue;
                if (events[i].events & EPOLLOUT) flush(c);
                // Hang-ups and errors also go to readFrom, where recv reports the close and the
                // connection is finished with its reason.
                if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readFrom(c);
            }
            // The time-outs and due moves are looked at every few
            // milliseconds, not after every event.
            if (Clock::now() - m_lastTick > std::chrono::milliseconds(5)) {
                // tick runs at most once every 5 ms.
                m_lastTick = Clock::now();
                tick();
            }
        }
    }

private:
    // Removes the descriptor from epoll before closing it. Because fd is set to -1, a second call
    // does nothing.
    void closeConn(Conn& c)
    {
        if (c.fd >= 0) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
            ::close(c.fd);
        }
        c.fd = -1;
    }

    void finish(Conn& c, const std::string& why)
    {
        // Only the first reason is kept. An empty reason, passed after a busy notice, leaves
        // failure empty, so the runs count the connection as busy.
        if (c.failure.empty() && !why.empty()) c.failure = why;
        closeConn(c);
        c.state = Conn::State::Done;
    }

    void queue(Conn& c, const std::string& bytes)
    {
        c.out += bytes;
        flush(c);
    }

    // Sends until `out` is empty or the kernel buffer is full. ENOTCONN while the connect is still
    // pending counts as "try later". Once `out` is empty, the interest drops to EPOLLIN|EPOLLRDHUP
    // so that the level-triggered EPOLLOUT does not wake the loop on every wait.
    void flush(Conn& c)
    {
        while (!c.out.empty() && c.fd >= 0) {
            const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)) return;
            // A send that fails after a busy notice is recorded without a reason.
            finish(c, c.busy ? "" : "send failed");
            return;
        }
        if (c.fd >= 0 && c.out.empty()) {
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = static_cast<std::uint64_t>(&c - conns.data());
            epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &ev);
        }
    }

    // Reads until EAGAIN. A recv result of 0 means the server closed the connection, and a
    // negative result other than EAGAIN means the connection was reset.
    void readFrom(Conn& c)
    {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.in.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // Closed by the server (or reset).
            consume(c);
            // The buffered bytes are consumed before finishing, so frames that arrived together
            // with the close, such as a busy notice, are still counted.
            if (c.state != Conn::State::Done)
                finish(c, c.busy ? "" : c.loggedIn ? "closed after the login" : "closed silently");
            return;
        }
        consume(c);
    }

    // Matches the two fixed handshake strings, then splits length-prefixed frames with a 4-byte
    // big-endian length. Example: the bytes 00 00 01 02 give len 258, so 262 bytes must be
    // buffered before that frame is taken.
    void consume(Conn& c)
    {
        if (c.state == Conn::State::Greeting) {
            // If too few bytes have arrived for the greeting, it waits for the next read.
            if (c.in.size() < proto::kServerGreeting.size()) return;
            if (c.in.compare(0, proto::kServerGreeting.size(), proto::kServerGreeting) != 0)
                return finish(c, "wrong greeting");
            c.in.erase(0, proto::kServerGreeting.size());
            c.accepted = true;
            c.state = Conn::State::Accepting;
            // After the answer is queued, the code falls through to the Accepting check, so an
            // acceptance that arrived in the same read is handled at once.
            queue(c, std::string(proto::kClientAnswer));
        }
        if (c.state == Conn::State::Accepting) {
            if (c.in.size() < proto::kAccepted.size()) return;
            if (c.in.compare(0, proto::kAccepted.size(), proto::kAccepted) != 0)
                return finish(c, "not accepted");
            c.in.erase(0, proto::kAccepted.size());
            c.state = Conn::State::LoggingIn;
            // The login frame is "CON" followed by the nick and the load password, each passed
            // through PadRight with width 15, then encoded and framed.
            queue(c, qv::server::frameBytes(qv::server::encodeWire(
                         "CON" + qv::store::PadRight(nickOf(c.index), 15) +
                         qv::store::PadRight(qv::server::kLoadPassword, 15))));
        }
        // The loop stops as soon as onFrame has finished the connection (fd set to -1).
        while (c.fd >= 0 && c.in.size() >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(c.in.data());
            const std::size_t len = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) |
                                    (std::size_t(p[2]) << 8) | std::size_t(p[3]);
            // A partial frame stays in `in` until more bytes arrive.
            if (c.in.size() < 4 + len) return;
            const std::string frame = qv::server::decodeWire(std::string_view(c.in).substr(4, len));
            c.in.erase(0, 4 + len);
            onFrame(c, frame);
        }
    }

    void onFrame(Conn& c, const std::string& frame)
    {
        const std::string cmd = frame.substr(0, 3);
        // A busy notice is recorded at any stage and does not end the connection; the server's
        // close decides that.
        if (cmd == "MSG") {
            c.busy = true;
            return;
        }
        if (c.state == Conn::State::LoggingIn) {
            // While logging in, any frame other than COK ends the connection as a failed login.
            if (cmd != "COK") return finish(c, "login: " + frame);
            c.loggedIn = true;
            c.loginMs = msSince(c.connectedAt);
            c.state = Conn::State::Ready;
            return;
        }
        // Clients that do not play ignore every frame after the login.
        if (!c.active) return;
        if (cmd == "GOK" || cmd == "GNO" || cmd == "GEN") {
            // An acknowledgement that arrives when no move is outstanding is ignored.
            if (!c.waitingAck) return;
            c.waitingAck = false;
            // After GNO or GEN the ply is not advanced and no further move is scheduled, so this
            // client stops playing.
            if (cmd != "GOK") {
                ++moveFailures;
                std::fprintf(stderr, "%s: move refused: %s\n", nickOf(c.index).c_str(),
                             frame.c_str());
                return;
            }
            moveMs.push_back(msSince(c.sentAt));
            ++c.ply;
        } else if (cmd == "NEZ") {
            // The opponent moved: the header's field 5 holds the plies.
            const std::string payload = frame.substr(3);
            // Fields are separated by ';'. Field 1 must be this client's game, or the notice is
            // ignored.
            if (qv::store::SplitField(payload, ';', 1) != c.gameId) return;
            c.ply = std::atoi(qv::store::SplitField(payload, ';', 5).c_str());
            // Members do not move in step: a think of a quarter to three
            // quarters of a second (in step, a hundred moves would arrive
            // in the same millisecond and wait for each other).
            if (myTurn(c)) c.moveDue = Clock::now() + std::chrono::milliseconds(250 + jitter(500));
        }
    }

public:
    // Returns a number in [0, below), so `below` must be positive. The fixed seed 12345 makes
    // every run repeat the same delays.
    int jitter(int below) { return static_cast<int>(m_random() % static_cast<unsigned>(below)); }

    // An even ply count means White is to move. Example: ply 2 after 1. e4 e5 gives true for White
    // and false for Black.
    static bool myTurn(const Conn& c) { return (c.ply % 2 == 0) == c.white; }

    // A knight goes out and back, for ever: the game never ends.
    void sendMove(Conn& c)
    {
        static const char* kWhite[] = {"06250", "25060"};
        static const char* kBlack[] = {"76550", "55760"};
        // `next` is the ply number this move will have; the server receives it in the frame.
        const int next = c.ply + 1;
        // Plies 3, 5, 7 ... are White's; 3 and 7 go out, 5 and 9 come back.
        const int phase = ((next - 1) / 2) % 2 == 1 ? 0 : 1;
        const char* code = c.white ? kWhite[phase] : kBlack[phase];
        // Clearing moveDue stops tick from sending the move again; the next move is scheduled only
        // when the opponent's NEZ arrives.
        c.waitingAck = true;
        c.sentAt = Clock::now();
        c.moveDue = {};
        // The frame carries the game id, the ply number and the code, followed by eight empty
        // fields.
        queue(c, qv::server::frameBytes(qv::server::encodeWire(
                     "GSZ" + c.gameId + ";" + std::to_string(next) + ";" + code + ";;;;;;;;")));
    }

private:
    void tick()
    {
        const auto now = Clock::now();
        for (auto& c : conns) {
            if (c.fd < 0) continue;
            // The patience applies only until the login, counted from the connect, just as the
            // client's own time-out is.
            if (!c.loggedIn && now - c.connectedAt > std::chrono::milliseconds(kClientPatienceMs)) {
                finish(c, c.busy ? "" : "timed out silently");
                continue;
            }
            // A move is sent only when the client plays, has no move awaiting its acknowledgement,
            // and its scheduled time has come.
            if (c.active && !c.waitingAck && c.moveDue != Clock::time_point{} && now >= c.moveDue)
                sendMove(c);
        }
    }

    int m_port;
    int m_epoll = -1;
    Clock::time_point m_lastTick{};
    // A fixed seed, so the jitter is the same on every run.
    std::minstd_rand m_random{12345};
};

// Raises the soft limit on open files to the hard limit so that thousands of sockets fit. A
// failure here is ignored, and socket() errors are then recorded per connection.
void raiseDescriptorLimit()
{
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        setrlimit(RLIMIT_NOFILE, &l);
    }
}

int burstRun(int port, int clients)
{
    Engine e(port);
    e.conns.resize(static_cast<std::size_t>(clients));
    const auto t0 = Clock::now();
    for (int i = 0; i < clients; ++i) {
        e.conns[static_cast<std::size_t>(i)].index = i + 1;
        e.startConnect(e.conns[static_cast<std::size_t>(i)]);
    }
    // The wait ends once every connection still open is logged in; closed connections do not hold
    // it up. The limit is the patience plus five seconds.
    e.run(t0 + std::chrono::milliseconds(kClientPatienceMs + 5000), [&e] {
        for (const auto& c : e.conns)
            if (c.fd >= 0 && !c.loggedIn) return false;
        return true;
    });
    int accepted = 0, loggedIn = 0, busy = 0, silent = 0, other = 0;
    std::vector<double> logins;
    for (const auto& c : e.conns) {
        accepted += c.accepted;
        // Each connection is counted once, in this order: logged in, then busy, then silent, then
        // other. Only the first five others are printed.
        if (c.loggedIn) {
            ++loggedIn;
            logins.push_back(c.loginMs);
        } else if (c.busy) {
            ++busy;
        } else if (c.failure == "timed out silently" || c.failure == "closed silently") {
            ++silent;
        } else {
            ++other;
            if (other <= 5)
                std::fprintf(stderr, "%s: %s\n", nickOf(c.index).c_str(), c.failure.c_str());
        }
    }
    std::printf("burst: %d clients  connects accepted: %d  logged in: %d (median %.0f ms, slowest "
                "%.0f ms)  busy notices: %d  silent time-outs: %d  other failures: %d  wall "
                "time: %.1f s\n",
                clients, accepted, loggedIn, percentile(logins, 0.5), percentile(logins, 1.0), busy,
                silent, other, msSince(t0) / 1000);
    // The run passes only if every connect was accepted and no client ended silently or for
    // another reason; busy notices are allowed.
    return accepted == clients && silent == 0 && other == 0 ? 0 : 1;
}

int sessionsRun(int port, int clients, int wave, int gapMs, int active, int seconds)
{
    Engine e(port);
    e.conns.resize(static_cast<std::size_t>(clients));
    const auto t0 = Clock::now();
    // Rounds `active` down to even, so that every player has an opponent: 7 becomes 6.
    active -= active % 2;
    for (int i = 0; i < clients; ++i) {
        Conn& c = e.conns[static_cast<std::size_t>(i)];
        c.index = i + 1;
        // Example: member 3 is White in game 100003 and member 4 is Black in the same game.
        if (c.index <= active) {
            // load(2k-1) is White against load(2k) in game 100000 + 2k-1,
            // after 1. e4 e5 (the load data's games in the order created).
            c.active = true;
            c.white = c.index % 2 == 1;
            c.gameId = std::to_string(100000 + (c.white ? c.index : c.index - 1));
            c.ply = 2;
        }
    }
    // The waves.
    for (int first = 0; first < clients; first += wave) {
        const auto waveStart = Clock::now();
        for (int i = first; i < std::min(clients, first + wave); ++i)
            e.startConnect(e.conns[static_cast<std::size_t>(i)]);
        e.run(waveStart + std::chrono::milliseconds(gapMs), [] { return false; });
    }
    e.run(Clock::now() + std::chrono::milliseconds(kClientPatienceMs + 5000), [&e] {
        for (const auto& c : e.conns)
            if (c.fd >= 0 && !c.loggedIn) return false;
        return true;
    });
    int loggedIn = 0, busy = 0, failed = 0;
    std::vector<double> logins;
    for (const auto& c : e.conns) {
        // Only connections that are still open and logged in count; anything else is a failure.
        if (c.loggedIn && c.fd >= 0) {
            ++loggedIn;
            logins.push_back(c.loginMs);
        } else {
            ++failed;
            busy += c.busy;
            if (failed <= 5)
                std::fprintf(stderr, "%s: %s%s\n", nickOf(c.index).c_str(), c.failure.c_str(),
                             c.busy ? " (busy notice)" : "");
        }
    }
    const double loginSeconds = msSince(t0) / 1000;
    std::printf("sessions: %d in waves of %d every %d ms  logged in: %d  failed: %d (busy notices: "
                "%d)  login median %.0f ms, p99 %.0f ms, slowest %.0f ms  all in after %.1f s\n",
                clients, wave, gapMs, loggedIn, failed, busy, percentile(logins, 0.5),
                percentile(logins, 0.99), percentile(logins, 1.0), loginSeconds);
    // The active ones play; White begins.
    for (auto& c : e.conns)
        if (c.active && c.white && c.fd >= 0)
            c.moveDue = Clock::now() + std::chrono::milliseconds(e.jitter(1000));
    // Every White was just given a first move within a second, and Black moves only after NEZ, so
    // the play window starts now.
    const auto playStart = Clock::now();
    e.run(playStart + std::chrono::seconds(seconds), [] { return false; });
    int open = 0;
    // Counts the sessions still connected and logged in after the play.
    for (const auto& c : e.conns)
        open += c.fd >= 0 && c.loggedIn;
    std::printf("moves: %d active of %d sessions for %d s  moves: %zu (%.0f/s)  refused: %d  "
                "latency p10 %.2f ms, p50 %.2f ms, p99 %.2f ms, max %.1f ms  sessions still open: "
                "%d\n",
                active, clients, seconds, e.moveMs.size(),
                double(e.moveMs.size()) / (msSince(playStart) / 1000), e.moveFailures,
                percentile(e.moveMs, 0.1), percentile(e.moveMs, 0.5), percentile(e.moveMs, 0.99),
                percentile(e.moveMs, 1.0), open);
    // The run passes only with no failed login, no refused move, every session still open and at
    // least one move acknowledged.
    const bool ok = failed == 0 && e.moveFailures == 0 && open == clients && !e.moveMs.empty();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    auto usage = [] {
        std::fprintf(stderr, "Usage: qvload PORT CLIENTS [PREFIX]\n"
                             "       qvload burst PORT CLIENTS\n"
                             "       qvload sessions PORT CLIENTS WAVE GAP_MS ACTIVE SECONDS\n");
        return 2;
    };
    if (argc < 3) return usage();
    // The descriptor limit is raised before any mode runs, including the threaded sync run.
    raiseDescriptorLimit();
    const std::string mode = argv[1];
    if (mode == "burst") {
        if (argc < 4) return usage();
        const int port = std::atoi(argv[2]);
        const int clients = std::atoi(argv[3]);
        // The burst mode allows up to 10000 clients; the sync mode allows only 1000.
        if (port <= 0 || port > 65535 || clients <= 0 || clients > 10000) return usage();
        return burstRun(port, clients);
    }
    if (mode == "sessions") {
        if (argc < 8) return usage();
        const int port = std::atoi(argv[2]);
        const int clients = std::atoi(argv[3]);
        const int wave = std::atoi(argv[4]);
        const int gap = std::atoi(argv[5]);
        const int active = std::atoi(argv[6]);
        const int seconds = std::atoi(argv[7]);
        if (port <= 0 || port > 65535 || clients <= 0 || clients > 10000 || wave <= 0 || gap < 0 ||
            gap > 120000 || active < 0 || active > clients || seconds <= 0 || seconds > 600)
            return usage();
        return sessionsRun(port, clients, wave, gap, active, seconds);
    }
    // In the default mode the first argument is the port; a non-numeric mode word gives atoi 0 and
    // so fails the check.
    const int port = std::atoi(argv[1]);
    const int clients = std::atoi(argv[2]);
    if (port <= 0 || port > 65535 || clients <= 0 || clients > 1000) return usage();
    // The member prefix defaults to "load".
    return syncRun(port, clients, argc > 3 ? argv[3] : "load");
}
