#pragma once

// Wire constants shared by the client's connection and qvserver. Header-only
// and free of Qt so that the server and the fuzz targets can use it as is.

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

} // namespace qv::net::protocol
