/*
 * Text helpers for parsing and cleaning wire fields. splitFields returns exactly n strings, each
 * taken from wireFieldAt, so callers may index all n entries. The cleaning helpers trim, cap
 * length in characters and strip control characters, and formatTime renders a time through Qt.
 */
#include "serverutil.h"

#include "wire.h"

#include <QDateTime>

#include <cctype>

namespace qv::server {

std::vector<std::string> splitFields(std::string_view text, int n, char separator)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i)
        out.push_back(wireFieldAt(text, i, separator));
    return out;
}

std::string trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::int64_t> parseInt(std::string_view s)
{
    // Input is limited to 18 characters, so at most 18 digits stay below 10^18 and v*10 plus a
    // digit can never overflow int64; longer input is rejected.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

bool isGameId(std::string_view s)
{
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string cutUtf8(std::string_view s, std::size_t maxChars)
{
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Only bytes that are not continuation bytes (10xxxxxx) start a character, and the loop
        // stops at the lead byte of character maxChars+1, so a multibyte character is never split.
        // For example, "héllo" with a limit of 2 keeps "hé", which is three bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) break;
            ++chars;
        }
        ++i;
    }
    return std::string(s.substr(0, i));
}

std::string flattenText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r') {
            // A CRLF pair becomes one escaped \n, not two.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return stripControls(out);
}

std::string cleanLine(std::string_view s)
{
    return trim(stripControls(s));
}

std::string formatTime(std::int64_t secondsSinceEpoch, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QString::fromLatin1(format))
        .toStdString();
}

} // namespace qv::server
