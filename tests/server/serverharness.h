#pragma once

// Runs a GameServer on its own thread with a fresh database in a temporary
// directory, so that the blocking LeanClient can talk to it from the test
// thread. Everything that touches the database goes through run(), which
// executes on the server's thread.

#include "accounts.h"
#include "database.h"
#include "gameserver.h"
#include "leanclient.h"
#include "servclock.h"

#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::server::test {

// Fast hashes keep the tests quick; the production count is checked in its own test.
inline constexpr int kTestIterations = 1000;

class ServerHarness {
public:
    explicit ServerHarness(bool demo = true, ServerOptions options = {});
    ~ServerHarness();

    std::uint16_t port() const { return m_port; }
    ServerClock& clock() { return m_clock; }
    void run(const std::function<void(Database&)>& fn);
    void addUser(const std::string& nick, bool admin = false);
    std::string dbPath() const { return m_path; }

    // A connected, logged-in client; fails the test when that does not work.
    // From another loopback address (e.g. "127.0.0.2") when source is given.
    std::unique_ptr<LeanClient> login(const std::string& nick, const std::string& source = {});

private:
    QTemporaryDir m_dir;
    std::string m_path;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    ServerClock m_clock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<GameServer> m_server;
    std::uint16_t m_port = 0;
};

// The last frame of a request, empty when none came (a time-out).
inline std::string lastFrame(const std::vector<std::string>& frames)
{
    return frames.empty() ? std::string() : frames.back();
}

// Field n (1-based) of a frame's payload (the text after the command).
std::string field(const std::string& frame, int n);

} // namespace qv::server::test
