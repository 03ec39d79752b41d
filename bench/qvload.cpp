// The load client of bench/load_sync.sh: N members log in to a running
// qvserver at the same moment and each runs a full synchronisation with the
// lean protocol client. Reports the wall time and every failure; exits 1 when
// any client failed. Bounded: every wait has a time-out.

#include "leanclient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: qvload PORT CLIENTS [PREFIX]\n"
                             "  CLIENTS members PREFIX001.. (password = nick) sync at once.\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int clients = std::atoi(argv[2]);
    const std::string prefix = argc > 3 ? argv[3] : "load";
    if (port <= 0 || port > 65535 || clients <= 0 || clients > 1000) return 2;

    std::latch start(clients + 1);
    std::atomic<int> failures{0};
    std::atomic<long> frames{0};
    std::mutex printMutex;
    std::vector<std::thread> threads;
    std::vector<double> loginMs(static_cast<std::size_t>(clients));
    std::vector<double> syncMs(static_cast<std::size_t>(clients));
    for (int i = 1; i <= clients; ++i) {
        threads.emplace_back([&, i] {
            char nick[32];
            std::snprintf(nick, sizeof nick, "%s%03d", prefix.c_str(), i);
            auto fail = [&](const std::string& why) {
                ++failures;
                std::lock_guard lock(printMutex);
                std::fprintf(stderr, "%s: %s\n", nick, why.c_str());
            };
            start.arrive_and_wait();
            const auto t0 = std::chrono::steady_clock::now();
            qv::server::LeanClient c;
            if (!c.connectTo("127.0.0.1", static_cast<std::uint16_t>(port), 30000))
                return fail("no connection");
            if (!c.handshake(30000)) return fail("no handshake");
            const std::string reply = c.login(nick, nick, 60000);
            if (reply.compare(0, 3, "COK") != 0) return fail("login: " + reply);
            loginMs[static_cast<std::size_t>(i - 1)] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            const auto t1 = std::chrono::steady_clock::now();
            const auto r = c.fullSync("0", 60000);
            syncMs[static_cast<std::size_t>(i - 1)] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1)
                    .count();
            if (!r.ok) return fail("sync: " + r.error);
            if (r.headers.size() < 2 || r.mails < 1 || r.notes < 1) return fail("sync incomplete");
            frames += static_cast<long>(r.headers.size()) + r.moveLines + r.challenges + r.mails +
                      r.notes;
        });
    }
    const auto t0 = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double maxLogin = 0;
    double maxSync = 0;
    for (double ms : loginMs)
        maxLogin = std::max(maxLogin, ms);
    for (double ms : syncMs)
        maxSync = std::max(maxSync, ms);
    std::printf("clients: %d  failed: %d  wall time: %.2f s  slowest login: %.0f ms  slowest sync "
                "(after login): %.0f ms  payload lines: %ld\n",
                clients, failures.load(), seconds, maxLogin, maxSync, frames.load());
    return failures.load() == 0 ? 0 : 1;
}
