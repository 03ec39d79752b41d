#include "store/fields.h"

#include <cstddef>
#include <tuple>
#include <utility>

namespace qv::store {
namespace {

// Raw bounds [begin, end) of field n, or npos when the text has fewer fields.
std::pair<std::size_t, std::size_t> rawFieldBounds(std::string_view text, char separator, int n)
{
    int field = 1;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator || (i > 0 && text[i - 1] == '\\'))
            continue;
        if (field == n)
            return {begin, i};
        ++field;
        begin = i + 1;
    }
    if (field == n)
        return {begin, text.size()};
    return {std::string_view::npos, std::string_view::npos};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

std::string SplitField(std::string_view text, char separator, int n)
{
    if (n < 1)
        return {};
    const auto [begin, end] = rawFieldBounds(text, separator, n);
    if (begin == std::string_view::npos)
        return {};
    std::string field;
    field.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '\\' && i + 1 < end && text[i + 1] == separator)
            continue;
        field.push_back(text[i]);
    }
    return field;
}

std::string EscapeField(std::string_view text, char separator)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == separator)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string ReplaceField(std::string_view text, char separator, int n, std::string_view newText)
{
    if (n < 1)
        return std::string(text);
    std::string base(text);
    auto [begin, end] = rawFieldBounds(base, separator, n);
    while (begin == std::string_view::npos) {
        base.push_back(separator);
        std::tie(begin, end) = rawFieldBounds(base, separator, n);
    }
    return base.substr(0, begin) + EscapeField(newText, separator) + base.substr(end);
}

std::string PadRight(std::string_view text, int n)
{
    int chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++chars;
    std::string out(text);
    if (chars < n)
        out.append(static_cast<std::size_t>(n - chars), ' ');
    return out;
}

std::string hexEncode(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
    return out;
}

std::string hexDecode(std::string_view hex)
{
    std::string out;
    out.resize(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    return out;
}

} // namespace qv::store
