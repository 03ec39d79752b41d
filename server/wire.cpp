/*
 * Implements the game wire's byte level. FrameReader collects a connection's bytes and hands out
 * length-prefixed frames one at a time, and frameBytes builds the matching prefix for outgoing
 * payloads. decodeWire and encodeWire convert between the wire's Windows-1252 text and the UTF-8
 * used inside the server. wireFieldAt splits incoming separated lines. wireField is its outgoing
 * counterpart: it runs stripControls first and then escapes separators, so that wireFieldAt reads
 * the same text back.
 */
#include "wire.h"

#include "net/protocol.h"

namespace qv::server {

namespace {

// Writes one to three UTF-8 bytes; for example U+00E9 takes the two-byte branch and becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

FrameReader::Status FrameReader::next(std::string& frame)
{
    if (pending() < 4) return Status::NeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_offset);
    // Big-endian length: the bytes 00 00 01 02 give 258, so this frame needs 262 buffered bytes
    // before it is returned.
    const std::uint32_t len = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                              (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    // Broken is final for this reader: the offset does not move, so every later call sees the same
    // prefix and returns Broken again.
    if (len == 0 || len > kMaxInboundFrame) return Status::Broken;
    if (pending() < 4 + std::size_t(len)) return Status::NeedMore;
    frame.assign(m_buffer, m_offset + 4, len);
    m_offset += 4 + len;
    // Compact only now and then so that many small frames in one read do
    // not move the rest of the buffer each time.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > 16384) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    return Status::Frame;
}

// Clamps n to what is buffered and only moves the offset; the space is given back by a later
// next() that empties or compacts the buffer.
std::string FrameReader::takeRaw(std::size_t n)
{
    n = std::min(n, pending());
    std::string out = m_buffer.substr(m_offset, n);
    m_offset += n;
    return out;
}

std::string frameBytes(std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 4);
    // The prefix is the payload size cast to 32 bits, so a 5-byte payload gets 00 00 00 05.
    const auto len = static_cast<std::uint32_t>(payload.size());
    out += static_cast<char>((len >> 24) & 0xFF);
    out += static_cast<char>((len >> 16) & 0xFF);
    out += static_cast<char>((len >> 8) & 0xFF);
    out += static_cast<char>(len & 0xFF);
    out.append(payload);
    return out;
}

std::string decodeWire(std::string_view bytes)
{
    std::string out;
    // Each non-ASCII byte grows to two or three bytes, so an eighth extra is reserved; text
    // needing more only costs a reallocation.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, net::protocol::windows1252CodePoint(b));
    }
    return out;
}

std::string encodeWire(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        std::size_t n = 0;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // A truncated sequence or a bad continuation byte yields one '?' and skips only the lead
        // byte, so the bytes after it are read again as new lead bytes; for example C3 41 gives
        // "?A".
        bool valid = i + n <= s.size();
        for (std::size_t k = 1; valid && k < n; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (cb & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        // Example: C3 A9 builds cp = (0x03 << 6) | 0x29 = 0xE9 before it is mapped to its byte.
        out += net::protocol::windows1252Byte(cp);
        i += n;
    }
    return out;
}

std::string wireFieldAt(std::string_view text, int n, char separator)
{
    if (n < 1) return {};
    int field = 1;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A separator right after a backslash does not split; for a\;b;c, field 1 is a;b and field
        // 2 is c.
        if (c == separator && (i == 0 || text[i - 1] != '\\')) {
            if (field == n) return out;
            ++field;
            continue;
        }
        if (field != n) continue;
        // The backslash before an escaped separator is dropped; the separator itself is kept on
        // the next pass.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == separator) continue;
        out += c;
    }
    // Asking for a field past the last one ends the loop with field below n, so the result is
    // empty.
    return field == n ? out : std::string();
}

std::string stripControls(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        // Example: C2 0A 85 loses the 0A, then 85 lands after C2 and both are removed, leaving
        // nothing.
        if (b < 0x20 || b == 0x7F) continue;
        out += ch;
        // U+0080..U+009F is C2 80..C2 9F in UTF-8. Checked on what is kept,
        // so that a removed byte cannot join its neighbours into one.
        if (b >= 0x80 && b <= 0x9F && out.size() >= 2 &&
            static_cast<unsigned char>(out[out.size() - 2]) == 0xC2)
            out.resize(out.size() - 2);
    }
    return out;
}

std::string wireField(std::string_view utf8, char separator)
{
    std::string clean = stripControls(utf8);
    while (!clean.empty() && clean.back() == '\\')
        clean.pop_back();
    std::string out;
    out.reserve(clean.size() + 4);
    for (char c : clean) {
        if (c == separator) out += '\\';
        out += c;
    }
    return out;
}

} // namespace qv::server
