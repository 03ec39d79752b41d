/*
 * Splits separator-delimited lines into fields and builds them again; a backslash directly before
 * a separator keeps that separator inside its field. rawFieldBounds finds the raw range of one
 * field and serves both SplitField and ReplaceField, while SplitAllFields walks the whole line
 * once. Writers go through CleanField and then EscapeField, which RebuildFieldLine and WireField
 * chain in that order. PadRight and Utf8Length count a character as any byte that is not a UTF-8
 * continuation byte.
 */
#include "protocol/fields.h"

#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace qv::protocol {
namespace {

// Raw bounds [begin, end) of field n, or npos when the text has fewer fields.
std::pair<std::size_t, std::size_t> rawFieldBounds(std::string_view text, char separator, int n)
{
    int field = 1;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A separator directly after a backslash belongs to the field: in "a\;b;c", field 1 ends
        // at index 4 and is "a\;b" raw.
        if (text[i] != separator || (i > 0 && text[i - 1] == '\\')) continue;
        if (field == n) return {begin, i};
        ++field;
        begin = i + 1;
    }
    // The last field runs to the end of the text, so an empty text has one field ({0,0} for n = 1)
    // and "a;" has an empty field 2.
    if (field == n) return {begin, text.size()};
    return {std::string_view::npos, std::string_view::npos};
}

} // namespace

std::string SplitField(std::string_view text, char separator, int n)
{
    // Field numbers below 1 read as empty, the same as a field past the end.
    if (n < 1) return {};
    const auto [begin, end] = rawFieldBounds(text, separator, n);
    if (begin == std::string_view::npos) return {};
    std::string field;
    field.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // Drops only a backslash that escapes a separator, the same pair rawFieldBounds skipped,
        // so raw "a\;b" becomes "a;b"; a backslash before any other character stays.
        if (text[i] == '\\' && i + 1 < end && text[i + 1] == separator) continue;
        field.push_back(text[i]);
    }
    return field;
}

std::string EscapeField(std::string_view text, char separator)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == separator) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> SplitAllFields(std::string_view text, char separator)
{
    // Starts with one empty field, so an empty text gives one field and each unescaped separator
    // opens the next one.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The escaping backslash is dropped, and ++i steps over the separator it protects, so that
        // separator lands in the current field.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == separator) {
            fields.back().push_back(separator);
            ++i;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

std::string StripControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Compares the last bytes already kept in out with the given sequence; output shorter than the
    // sequence never matches.
    auto tailIs = [&out](std::initializer_list<unsigned char> bytes) {
        if (out.size() < bytes.size()) return false;
        std::size_t i = out.size() - bytes.size();
        for (unsigned char b : bytes)
            if (static_cast<unsigned char>(out[i++]) != b) return false;
        return true;
    };
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) continue;
        // The byte is kept first and the tail checked after, so a sequence is removed once its
        // last byte arrives: input C2 01 85 keeps C2, drops 01, then C2 85 forms U+0085 and both
        // bytes go.
        out.push_back(ch);
        // Checked on what is kept, not on the input: removing a byte must not
        // join its neighbours into a new control character.
        if (c >= 0x80 && c <= 0x9F && tailIs({0xC2, c}))
            out.resize(out.size() - 2); // C1 control U+0080..U+009F
        else if ((c == 0xA8 || c == 0xA9) && tailIs({0xE2, 0x80, c}))
            out.resize(out.size() - 3); // U+2028, U+2029 break lines in text views
    }
    return out;
}

std::string CleanField(std::string_view text)
{
    std::string out = StripControlCharacters(text);
    // Control characters go first, so a trailing backslash followed by a line break is still
    // found; a whole run of trailing backslashes is removed.
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string RebuildFieldLine(std::string_view text, char separator)
{
    std::string line;
    line.reserve(text.size());
    bool first = true;
    // Splitting removes the escapes, so EscapeField must escape a separator inside a field again;
    // cleaning first means no trailing backslash can swallow the separator pushed after it.
    for (const auto& field : SplitAllFields(text, separator)) {
        if (!first) line.push_back(separator);
        first = false;
        line += EscapeField(CleanField(field), separator);
    }
    return line;
}

bool HasLineBreak(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string ReplaceField(std::string_view text, char separator, int n, std::string_view newText)
{
    if (n < 1) return std::string(text);
    std::string base(text);
    auto [begin, end] = rawFieldBounds(base, separator, n);
    // Each appended separator adds one empty field: "a;b" with n = 4 becomes "a;b;;", where field
    // 4 is the empty range {5,5}.
    while (begin == std::string_view::npos) {
        base.push_back(separator);
        std::tie(begin, end) = rawFieldBounds(base, separator, n);
    }
    // The replaced range is the raw field with its escapes, so the old backslashes go with it and
    // the escaped newText takes their place.
    return base.substr(0, begin) + EscapeField(newText, separator) + base.substr(end);
}

std::string PadRight(std::string_view text, int n)
{
    int chars = 0;
    // Counts each byte that is not a continuation byte (10xxxxxx) as one character.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    std::string out(text);
    // A text that already has n or more characters, or an n of zero or less, gets no padding.
    if (chars < n) out.append(static_cast<std::size_t>(n - chars), ' ');
    return out;
}

std::string WireField(std::string_view text, char separator)
{
    return EscapeField(CleanField(text), separator);
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte in lead position, or a lead byte from F8 up, is invalid.
            return false;
        }
        // All n continuation bytes must lie inside the text, so index i + n must be below its
        // size.
        if (i + n >= text.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0 in two bytes), code points above U+10FFFF,
        // and UTF-16 surrogates.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace qv::protocol
