#pragma once

// Wire constants shared by the client's connection and qvserver. Header-only
// and free of Qt so that the server and the fuzz targets can use it as is.

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::net::protocol {

// The unframed handshake: the server greets with exactly 11 bytes, the client
// answers with exactly 10, the server accepts with "OK". Only their length and
// equality on both sides matter; the values are ours.
inline constexpr std::string_view kServerGreeting = "QVSERVER01\n";
inline constexpr std::string_view kClientAnswer = "QVCLIENT1\n";
inline constexpr std::string_view kAccepted = "OK";
static_assert(kServerGreeting.size() == 11);
static_assert(kClientAnswer.size() == 10);

inline constexpr std::uint16_t kBasePort = 9877;

// Frames: a 4-byte big-endian length, then that many bytes of Windows-1252
// text beginning with a three-letter command.
inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kReceiveBufferSize = 8192;
inline constexpr std::size_t kMaxSendText = 4096;

// Windows-1252, the text encoding on the wire: the code points of the bytes
// 0x80..0x9F; every other byte is the Latin-1 character of the same value.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t windows1252CodePoint(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

// The byte of a code point; "?" for one that Windows-1252 cannot hold.
constexpr char windows1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}
static_assert(windows1252Byte(windows1252CodePoint(0x9C)) == char(0x9C));
static_assert(windows1252Byte(0x4E00) == '?');

} // namespace qv::net::protocol
