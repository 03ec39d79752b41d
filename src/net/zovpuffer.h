#pragma once

// Reassembly of inbound frames: a 4-byte big-endian length, then that many
// bytes of payload. Bytes from the socket are appended to one fixed buffer of
// kReceiveBufferSize bytes and every complete frame is copied out once.
//
// A frame whose length will not fit into the buffer is still taken apart in
// step: its header is consumed, the first kMaxPayload bytes of its payload are
// kept and passed on (marked as cut when the announced length was larger),
// and the rest is skipped as it arrives. So however the bytes are chunked,
// the buffer is never written past its end and every frame after a long one
// starts at its own header.
//
// The sink may run a nested event loop that receives and appends more bytes
// (a handler waiting for the link): each frame is taken out of the buffer
// before the sink sees it, and bytes appended from inside the sink queue up
// behind the ones not yet buffered, so frames still come out in stream order.
//
// Free of Qt so that the fuzz target and benchmarks drive it as is.

#include "net/protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::net {

class ZovPuffer {
public:
    // The longest payload passed on; a longer announced length is cut to it.
    static constexpr std::size_t kMaxPayload = protocol::kReceiveBufferSize - 1;

    // payload is a copy owned by the call; cut is true when the announced
    // length exceeded kMaxPayload and the payload holds its first bytes only.
    using FrameSink = std::function<void(std::string_view payload, bool cut)>;

    // Appends bytes and passes every frame completed by them to sink, in order.
    void append(const char* data, std::size_t size, const FrameSink& sink);

    // Bytes held and not yet passed on (a partial header or payload).
    std::size_t fill() const { return m_fill; }
    // Copies up to n bytes from the front without removing them.
    std::size_t peek(char* out, std::size_t n) const;
    void clear();

private:
    // Moves queued bytes into the buffer and takes out the next frame;
    // false when the bytes held do not complete one.
    bool nextFrame(std::string& frame, bool& cut);
    void take(std::size_t n);

    std::array<char, protocol::kReceiveBufferSize> m_buf{};
    std::size_t m_fill = 0;
    // A frame too long for the buffer: its header is consumed, the buffer
    // front collects up to m_keep payload bytes, m_announced is its length.
    bool m_inLongFrame = false;
    std::uint32_t m_announced = 0;
    std::size_t m_keep = 0;
    // Payload bytes of a cut frame still to be dropped.
    std::size_t m_skip = 0;
    // Received bytes not yet moved into the buffer, from m_inboxPos on.
    std::string m_inbox;
    std::size_t m_inboxPos = 0;
};

} // namespace qv::net
