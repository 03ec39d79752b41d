#pragma once

// After any input from a server, no value the store holds may contain a line
// break: one would become a second line of "schach.dat" (or of the mail
// index or pinboard file) at the next save, and a planted line acts as the
// user's own work at the next sync. A violation aborts, so the fuzzer keeps
// the input.

#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qvfuzz {

inline void requireOneLine(std::string_view where, const std::string& value)
{
    if (!qv::store::HasLineBreak(value)) return;
    std::fprintf(stderr, "line break in %.*s: \"%s\"\n", static_cast<int>(where.size()),
                 where.data(), value.c_str());
    std::abort();
}

inline void requireOneLine(std::string_view where, const std::vector<std::string>& values)
{
    for (const auto& v : values)
        requireOneLine(where, v);
}

inline void requireNoLineBreaks(const qv::store::TLocalStore& store)
{
    requireOneLine("ZAU", store.ZAU);
    requireOneLine("EZA", store.EZA);
    requireOneLine("ANT", store.ANT);
    requireOneLine("AAN", store.AAN);
    requireOneLine("EAN", store.EAN);
    requireOneLine("PAU", store.PAU);
    requireOneLine("MainList", store.MainList);
    requireOneLine("SPJ", store.OwnGames.recordLines());
    requireOneLine("WAJ", store.WatchedGames.recordLines());
}

inline void requireNoLineBreaks(const qv::store::TMailStore& mail)
{
    for (const auto& e : mail.entries())
        requireOneLine("mail index", e.indexLine());
}

inline void requireNoLineBreaks(const qv::store::TPinboard& pinboard)
{
    requireOneLine("pinboard", pinboard.lines());
}

} // namespace qvfuzz
