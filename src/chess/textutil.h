#pragma once

// Small text helpers of the chess library, written once for all its files.

#include <cctype>
#include <string_view>

namespace qv::chess {

// Without the blanks and control characters at both ends (every byte up to
// and including the space, as the design's texts are trimmed).
constexpr std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// ASCII letters only, whatever the locale (and without a library call: the
// PGN reader compares every tag name this way).
constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Does text start with prefix, ASCII letters compared without case?
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
    return true;
}

} // namespace qv::chess
