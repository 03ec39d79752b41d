#pragma once

// Small text helpers shared by the command handlers.

#include "wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::server {

// Fields 1..n of a ";"-separated payload, unescaped; missing ones are empty.
std::vector<std::string> splitFields(std::string_view text, int n, char separator = ';');
std::string trim(std::string_view s);
std::string lower(std::string_view s);
// A decimal integer (optional sign), nothing else; nullopt otherwise.
std::optional<std::int64_t> parseInt(std::string_view s);
// Up to six digits: the form every game id takes on the wire.
bool isGameId(std::string_view s);
// At most maxChars code points (never splits a UTF-8 sequence).
std::string cutUtf8(std::string_view s, std::size_t maxChars);
// Control characters (C0, DEL, C1) removed; line breaks become the two
// characters backslash and "n", as the wire writes them.
std::string flattenText(std::string_view s);
// A one-line value as it is stored: control characters (line breaks
// included) removed, blanks trimmed.
std::string cleanLine(std::string_view s);
// Local time of the server in a Qt date format ("yyyy-MM-dd hh:mm").
std::string formatTime(std::int64_t secondsSinceEpoch, const char* format);

} // namespace qv::server
