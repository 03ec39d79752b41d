/*
 * now() returns the fixed time if one is set, otherwise the system clock in whole seconds.
 */
#include "servclock.h"

#include <chrono>

namespace qv::server {

std::int64_t ServerClock::now() const
{
    const std::int64_t fixed = m_fixed.load();
    if (fixed != 0) return fixed;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace qv::server
