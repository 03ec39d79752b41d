#pragma once

// The byte level of the game protocol as the server sees it: the frame
// reassembly of one connection and the Windows-1252 text of the wire.
// Free of Qt so that it can be tested and fuzzed on its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::server {

// Frames are a 4-byte big-endian length followed by that many bytes. A
// client that announces an empty frame or one longer than kMaxInboundFrame
// has lost the framing; the connection is closed rather than guessed at.
inline constexpr std::size_t kMaxInboundFrame = 8192;
// The client cuts anything longer than this, so the server never sends more.
inline constexpr std::size_t kMaxOutboundFrame = 8191;

class FrameReader {
public:
    enum class Status { NeedMore, Frame, Broken };

    void append(std::string_view bytes) { m_buffer.append(bytes); }
    // Takes the next complete frame out of the buffer into frame.
    Status next(std::string& frame);
    std::size_t pending() const { return m_buffer.size() - m_offset; }
    // Removes n raw bytes from the front (the unframed handshake answer).
    std::string takeRaw(std::size_t n);

private:
    std::string m_buffer;
    std::size_t m_offset = 0;
};

// The 4-byte length plus the bytes.
std::string frameBytes(std::string_view payload);

// Windows-1252 bytes to UTF-8. The five unassigned bytes become the C1
// control characters of the same value, so every byte sequence round-trips.
std::string decodeWire(std::string_view bytes);
// UTF-8 to Windows-1252; a character without a Windows-1252 form and every
// invalid UTF-8 byte become "?".
std::string encodeWire(std::string_view utf8);

// Field n (1-based) of a separated line as the client writes it: a separator
// right after a backslash belongs to the field and loses its backslash; any
// other backslash is an ordinary character. Missing fields are empty.
std::string wireFieldAt(std::string_view text, int n, char separator = ';');

// UTF-8 text without control characters: C0 (line breaks included), DEL and
// the C1 range U+0080..U+009F, which is what the five Windows-1252 bytes
// without a character decode to. Every other Windows-1252 byte in
// 0x80..0x9F is a printable character and stays.
std::string stripControls(std::string_view utf8);

// The one way a text becomes a field of an outgoing line: control
// characters removed, the separator escaped. Trailing backslashes are
// dropped, because the wire has no way to write one: it would escape the
// separator that follows and merge two fields.
std::string wireField(std::string_view utf8, char separator = ';');

} // namespace qv::server
