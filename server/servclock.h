#pragma once

// The server's idea of "now", in seconds since the epoch. Think-time
// accounting reads only this clock, so tests (in process through set(), or
// an administrator through the ADM command) can move it.

#include <atomic>
#include <cstdint>

namespace qv::server {

class ServerClock {
public:
    std::int64_t now() const;
    // A fixed time; 0 returns to the system clock.
    void set(std::int64_t secondsSinceEpoch) { m_fixed.store(secondsSinceEpoch); }
    void advance(std::int64_t seconds) { m_fixed.store(now() + seconds); }

private:
    std::atomic<std::int64_t> m_fixed{0};
};

} // namespace qv::server
