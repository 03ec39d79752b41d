/*
 * Implements splitting a frame into command and payload, and the field reader and writer that a
 * message's io() drives. The reader keeps a cursor m_pos into the payload and a 1-based counter
 * m_field. Each field method reads through raw and nextField, cleans the text, and records a
 * Repair, or the first ParseError when the field cannot be mended. A cursor of m_text.size() + 1
 * means the end has been passed. The writer puts a separator before every field but the first;
 * glued fields set m_first so the next field follows them directly.
 */
#include "protocol/codec.h"

#include "protocol/fields.h"

#include <charconv>
#include <limits>

namespace qv::protocol {
namespace {

std::string trimBlanks(std::string_view s)
{
    // Only spaces are stripped; tabs and other characters stay.
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    return std::string(s.substr(a, b - a));
}

// Blanks around the text and trailing backslashes removed until neither is
// left, so that what is read is written again as it stands.
std::string settled(std::string text)
{
    for (;;) {
        std::string next = trimBlanks(CleanField(text));
        if (next == text) return text;
        text = std::move(next);
    }
}

bool hasControl(std::string_view s)
{
    return StripControlCharacters(s).size() != s.size();
}

// A one-character code: printable ASCII, neither the separator nor the
// backslash that would escape it.
bool isLetterCode(char ch, char separator)
{
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7F && ch != separator && ch != '\\';
}

template <class N> std::optional<N> readNumber(std::string_view t)
{
    N v{};
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // Accepts one leading plus sign, which from_chars rejects. The whole text must be consumed, so
    // "12a" and a lone "+" fail, and so does a value out of range for N.
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return v;
}

} // namespace

std::string ParseError::message() const
{
    std::string m = code;
    // With field 0 the message is just the code and what; a name is shown only together with a
    // field number.
    if (field > 0) {
        m += " field " + std::to_string(field);
        if (!name.empty()) m += " (" + name + ")";
    }
    return m + ": " + what;
}

Parsed<FrameText> SplitFrame(std::string_view text)
{
    Parsed<FrameText> r;
    // The checks run in order (NUL, UTF-8, length in characters), so Utf8Length only sees valid
    // text.
    if (text.find('\0') != std::string_view::npos) {
        r.error = ParseError{{}, 0, {}, "NUL character in the frame"};
        return r;
    }
    if (!IsValidUtf8(text)) {
        r.error = ParseError{{}, 0, {}, "frame text is not valid UTF-8"};
        return r;
    }
    if (Utf8Length(text) > kMaxFrameText) {
        r.error = ParseError{{}, 0, {}, "frame text longer than a frame can be"};
        return r;
    }
    std::size_t i = 0;
    // Bytes below 33 are the space and C0 controls. UTF-8 lead and continuation bytes are all
    // above that, so no multi-byte character is cut.
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 33)
        ++i;
    if (i > 0) r.repairs.push_back({0, {}, "leading blanks or control characters removed"});
    text.remove_prefix(i);
    if (text.size() < 3) {
        r.error = ParseError{std::string(text), 0, {}, "frame shorter than a command"};
        return r;
    }
    // The command must be three printable ASCII bytes other than space; any byte of a multi-byte
    // character fails here.
    for (std::size_t k = 0; k < 3; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c < 33 || c >= 0x7F) {
            r.error = ParseError{{}, 0, {}, "command is not three letters"};
            return r;
        }
    }
    // The payload begins right after the three letters, with no separator in between.
    r.value = FrameText{std::string(text.substr(0, 3)), std::string(text.substr(3))};
    return r;
}

// --- reading -----------------------------------------------------------------

void FieldReader::fail(const char* name, std::string what)
{
    // Only the first error is kept; later failures are dropped while reading goes on.
    if (!m_error) m_error = ParseError{std::string(m_code), m_field, name, std::move(what)};
}

void FieldReader::repair(const char* name, std::string what)
{
    m_repairs.push_back({m_field, name, std::move(what)});
}

std::string FieldReader::raw()
{
    // m_field advances even past the end, so later missing fields still get their numbers.
    ++m_field;
    if (m_pos > m_text.size()) return {};
    for (std::size_t i = m_pos; i < m_text.size(); ++i) {
        // A separator right after a backslash belongs to the field. For example, payload "a\;b;c"
        // yields "a\;b" and then "c".
        if (m_text[i] != m_sep || (i > 0 && m_text[i - 1] == '\\')) continue;
        std::string f(m_text.substr(m_pos, i - m_pos));
        m_pos = i + 1;
        // With a trailing separator, the cursor rests at the end, so atEnd is true and no empty
        // last field is read.
        if (m_pos == m_text.size()) m_endSeen = true;
        return f;
    }
    std::string f(m_text.substr(m_pos));
    m_pos = m_text.size() + 1;
    return f;
}

std::string FieldReader::nextField(const char*)
{
    const std::string r = raw();
    std::string f;
    f.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Only a backslash in front of a separator is removed; other backslashes stay for text to
        // handle.
        if (r[i] == '\\' && i + 1 < r.size() && r[i + 1] == m_sep) continue;
        f.push_back(r[i]);
    }
    return f;
}

void FieldReader::text(const char* name, std::string& value)
{
    std::string f = nextField(name);
    value = CleanField(f);
    if (value.size() != f.size())
        repair(name, "control characters or a trailing backslash removed");
}

void FieldReader::multiline(const char* name, std::string& value)
{
    // Unlike text, this keeps CR, LF, TAB and a trailing backslash, because CleanField is not
    // used.
    std::string f = nextField(name);
    value.clear();
    value.reserve(f.size());
    for (char c : f) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\n' && c != '\r' && c != '\t') || b == 0x7F) continue;
        value.push_back(c);
    }
    if (value.size() != f.size()) repair(name, "control characters removed");
}

void FieldReader::trimmed(const char* name, std::string& value)
{
    text(name, value);
    // Repairs come only from text; removing blanks and backslashes here is not recorded.
    value = settled(value);
}

void FieldReader::id(const char* name, std::string& value)
{
    // Blanks are trimmed before the control check. On failure the value is left as it was; settled
    // then removes only trailing backslashes and the blanks they expose.
    const std::string f = trimBlanks(nextField(name));
    if (hasControl(f)) {
        fail(name, "control character in an id");
        return;
    }
    value = settled(f);
    if (value != f) repair(name, "a trailing backslash removed");
}

void FieldReader::number(const char* name, int& value)
{
    const std::string t = trimBlanks(nextField(name));
    value = 0;
    // An empty field is 0 with no repair. Example: " +7 " reads 7; "7x" reads 0 with a repair.
    if (t.empty()) return;
    if (auto v = readNumber<int>(t))
        value = *v;
    else
        repair(name, "not a number, read as 0");
}

void FieldReader::number(const char* name, std::int64_t& value)
{
    const std::string t = trimBlanks(nextField(name));
    value = 0;
    if (t.empty()) return;
    if (auto v = readNumber<std::int64_t>(t))
        value = *v;
    else
        repair(name, "not a number, read as 0");
}

void FieldReader::optNumber(const char* name, std::optional<int>& value)
{
    const std::string t = trimBlanks(nextField(name));
    // Empty gives nullopt, but unreadable text gives 0, so the writer would send back "0" rather
    // than an empty field.
    value.reset();
    if (t.empty()) return;
    if (auto v = readNumber<int>(t)) {
        value = *v;
    } else {
        value = 0;
        repair(name, "not a number, read as 0");
    }
}

void FieldReader::flag(const char* name, bool& value, std::string_view on, std::string_view off)
{
    const std::string f = nextField(name);
    // The match is exact and untrimmed: " 1" reads as off with a repair, while a field equal to
    // off is read as false silently.
    value = f == on;
    if (!value && f != off) repair(name, "unknown flag \"" + CleanField(f) + "\" read as off");
}

void FieldReader::letter(const char* name, char& value, char empty)
{
    const std::string f = nextField(name);
    if (f.empty()) {
        value = empty;
        return;
    }
    // On failure the value is unchanged. With several characters, only the first is read.
    if (!isLetterCode(f[0], m_sep)) {
        fail(name, "not a letter code");
        return;
    }
    value = f[0];
    if (f.size() > 1) repair(name, "only the first character read");
}

void FieldReader::prefix(const char* name, char& value)
{
    ++m_field;
    if (m_pos >= m_text.size()) {
        // When the payload is used up the value is a blank and the field number is undone as on
        // success.
        value = ' ';
        repair(name, "missing");
        --m_field;
        return;
    }
    if (!isLetterCode(m_text[m_pos], m_sep)) {
        fail(name, "not a letter code");
        return;
    }
    // One character is read in place without looking for a separator, and the counter is stepped
    // back so the glued field that follows shares this number.
    value = m_text[m_pos++];
    --m_field; // the rest of this field follows
}

void FieldReader::padded(const char* name, std::string& value, int width)
{
    ++m_field;
    std::size_t end = m_pos;
    int chars = 0;
    // Width counts UTF-8 characters: continuation bytes (10xxxxxx) go with their lead byte.
    // Example: width 3 over "äbcd" takes "äbc", which is 4 bytes.
    while (end < m_text.size() && chars < width) {
        ++end;
        while (end < m_text.size() && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            ++end;
        ++chars;
    }
    std::string f = m_pos < m_text.size() ? std::string(m_text.substr(m_pos, end - m_pos)) : "";
    // max keeps the cursor from moving back when it is already past the end.
    m_pos = std::max(m_pos, end);
    while (!f.empty() && f.back() == ' ')
        f.pop_back();
    value = StripControlCharacters(f);
    if (value.size() != f.size()) repair(name, "control characters removed");
    --m_field;
}

void FieldReader::moveCode(const char* name, chess::MoveCode& value)
{
    const std::string f = trimBlanks(nextField(name));
    const auto code = chess::ParseMoveCode(f);
    // The piece must also be a letter code. A longer text that still parses is read with a repair.
    if (!code || !isLetterCode(code->piece, m_sep)) {
        fail(name, "not a move code");
        return;
    }
    value = *code;
    if (f.size() > 5) repair(name, "characters after the move code ignored");
}

void FieldReader::movePrefix(const char* name, chess::MoveCode& value)
{
    ++m_field;
    // Takes up to five bytes at the cursor, fewer near the end, with no separator expected after
    // them.
    const std::string_view f = m_pos < m_text.size() ? m_text.substr(m_pos, 5) : std::string_view();
    const auto code = chess::ParseMoveCode(f);
    // A fifth byte below 0x20 or at 0x7F and above is refused even if the code parses.
    if (!code || (f.size() == 5 && (static_cast<unsigned char>(f[4]) < 0x20 ||
                                    static_cast<unsigned char>(f[4]) >= 0x7F))) {
        fail(name, "not a move code");
        return;
    }
    value = *code;
    m_pos += f.size();
    --m_field;
}

void FieldReader::rest(const char*, std::string& value)
{
    ++m_field;
    // The raw remainder is taken, separators and backslashes included, and the payload is marked
    // as used up.
    value = m_pos <= m_text.size() ? std::string(m_text.substr(m_pos)) : std::string();
    m_pos = m_text.size() + 1;
}

void FieldReader::list(const char* name, std::vector<std::string>& values)
{
    values.clear();
    // Reads text fields until the end. A trailing separator adds no empty element, because atEnd
    // is already true right after it.
    while (!atEnd()) {
        std::string f;
        text(name, f);
        values.push_back(std::move(f));
    }
}

void FieldReader::done()
{
    if (!atEnd()) {
        // The repair names the first field past the known ones, and the cursor is then set past
        // the end.
        m_repairs.push_back({m_field + 1, {}, "fields beyond the known ones ignored"});
        m_pos = m_text.size() + 1;
    }
}

// --- writing -------------------------------------------------------------------

void FieldWriter::sep()
{
    // The first field follows the command directly; each later one is preceded by the separator.
    if (!m_first) m_out.push_back(m_sep);
    m_first = false;
}

void FieldWriter::text(const char*, const std::string& value)
{
    sep();
    m_out += WireField(value, m_sep);
}

void FieldWriter::multiline(const char*, const std::string& value)
{
    sep();
    std::string clean;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\n' && c != '\r' && c != '\t') || b == 0x7F) continue;
        clean.push_back(c);
    }
    // Trailing backslashes are removed because one would escape the next separator, and the reader
    // would merge the two fields.
    while (!clean.empty() && clean.back() == '\\')
        clean.pop_back();
    m_out += EscapeField(clean, m_sep);
}

void FieldWriter::number(const char*, int value)
{
    sep();
    m_out += std::to_string(value);
}

void FieldWriter::number(const char*, std::int64_t value)
{
    sep();
    m_out += std::to_string(value);
}

void FieldWriter::optNumber(const char*, const std::optional<int>& value)
{
    sep();
    // nullopt writes an empty field, which the reader reads back as nullopt.
    if (value) m_out += std::to_string(*value);
}

void FieldWriter::flag(const char*, bool value, std::string_view on, std::string_view off)
{
    sep();
    m_out += value ? on : off;
}

void FieldWriter::letter(const char*, char value, char empty)
{
    sep();
    // The empty code writes an empty field, which the reader maps back to the same code.
    if (value != empty) m_out.push_back(value);
}

void FieldWriter::prefix(const char*, char value)
{
    sep();
    m_out.push_back(value);
    // Setting m_first makes the next field follow this one with no separator.
    m_first = true;
}

void FieldWriter::padded(const char*, const std::string& value, int width)
{
    sep();
    // Control characters are stripped before padding, mirroring the reader, which strips trailing
    // blanks and then controls.
    m_out += PadRight(StripControlCharacters(value), width);
    m_first = true;
}

void FieldWriter::moveCode(const char*, const chess::MoveCode& value)
{
    sep();
    m_out += chess::MoveCodeText(value);
}

void FieldWriter::movePrefix(const char*, const chess::MoveCode& value)
{
    sep();
    m_out += chess::MoveCodeText(value);
    m_first = true;
}

void FieldWriter::rest(const char*, const std::string& value)
{
    sep();
    // Written as it stands, without escaping, just as rest reads it.
    m_out += value;
}

void FieldWriter::list(const char*, const std::vector<std::string>& values)
{
    // An empty list writes nothing, not even a separator.
    for (const auto& v : values) {
        sep();
        m_out += WireField(v, m_sep);
    }
}

} // namespace qv::protocol
