#pragma once

// Members' vacations and the theme library. Internal to the server.
//
// A vacation is a range of whole days ("yyyy-MM-dd", server local time);
// while one runs, the member's think time stands still and the opponents see
// the vacation letter in field 6 of their header line of the game. General
// vacation is limited to kVacationDaysPerYear days per calendar year; a
// vacation may cross New Year, each day counting in the year it falls in.

#include "database.h"
#include "gamerow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::server {

inline constexpr std::int64_t kVacationDaysPerYear = 30;

// The stretches in which nick's think time stands still: the booked
// vacation days, at most the yearly allowance of each year (earlier days
// first), merged and sorted.
std::vector<TimeSpan> clockStops(Database& db, const std::string& nick);

// "S" (special vacation), "T" (tournament vacation) or "U" while a vacation
// of nick covers the day of now; empty otherwise.
std::string vacationMark(Database& db, const std::string& nick, std::int64_t now);

// One theme of the library: a named opening as German move text.
struct Theme {
    int number;
    const char* eco;
    const char* name;
    const char* moves; // blank-separated, German piece letters
};

const std::vector<Theme>& themeLibrary();

// A filter of the theme search: "*" matches any run of characters, the
// rest compares without regard to case; an empty filter matches anything.
bool matchesThemeFilter(const std::string& text, const std::string& filter);

} // namespace qv::server
