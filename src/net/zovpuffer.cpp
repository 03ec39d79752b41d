/*
 * Splits a byte stream into length-prefixed frames. append queues bytes in m_inbox and calls
 * nextFrame until no complete frame is held. nextFrame moves queued bytes into the fixed m_buf,
 * drops bytes still owed to a cut frame, and then takes out a normal frame or the kept front of a
 * long one. take removes bytes from the buffer front, so a frame has left the buffer before the
 * sink sees it.
 */
#include "net/zovpuffer.h"

#include <algorithm>
#include <cstring>

namespace qv::net {

void ZovPuffer::append(const char* data, std::size_t size, const FrameSink& sink)
{
    m_inbox.append(data, size);
    std::string frame;
    bool cut = false;
    while (nextFrame(frame, cut))
        sink(frame, cut);
    // Once every queued byte has moved into the buffer, the inbox is emptied so it does not grow
    // across calls.
    if (m_inboxPos >= m_inbox.size()) {
        m_inbox.clear();
        m_inboxPos = 0;
    }
}

bool ZovPuffer::nextFrame(std::string& frame, bool& cut)
{
    for (;;) {
        if (m_skip > 0) {
            // Bytes to skip are dropped first from what the buffer already holds, then straight
            // from the inbox without copying. While any remain, no frame can start.
            const std::size_t k = std::min(m_skip, m_fill);
            m_skip -= k;
            take(k);
            const std::size_t q = std::min(m_skip, m_inbox.size() - m_inboxPos);
            m_skip -= q;
            m_inboxPos += q;
            if (m_skip > 0) return false;
        }
        // Copies only as much as the buffer has room for; the rest stays queued for the next round
        // of the loop.
        const std::size_t k = std::min(m_inbox.size() - m_inboxPos, m_buf.size() - m_fill);
        std::memcpy(m_buf.data() + m_fill, m_inbox.data() + m_inboxPos, k);
        m_fill += k;
        m_inboxPos += k;

        if (m_inLongFrame) {
            if (m_fill < m_keep) return false;
            m_inLongFrame = false;
            m_skip = m_announced - m_keep;
            // A length from kReceiveBufferSize - 3 to kMaxPayload takes the long path, because
            // header plus payload exceed the buffer, yet it is passed on whole with cut false and
            // nothing to skip.
            cut = m_announced > kMaxPayload;
            frame.assign(m_buf.data(), m_keep);
            take(m_keep);
            return true;
        }
        if (m_fill < protocol::kFrameHeaderSize) return false;
        const auto* u = reinterpret_cast<const unsigned char*>(m_buf.data());
        const std::uint32_t length = (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) |
                                     (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
        if (std::size_t(length) + protocol::kFrameHeaderSize > m_buf.size()) {
            // The header is taken off first so that the whole buffer is free for the kept payload.
            take(protocol::kFrameHeaderSize);
            m_inLongFrame = true;
            m_announced = length;
            m_keep = std::min<std::size_t>(length, kMaxPayload);
            continue;
        }
        if (m_fill < length + protocol::kFrameHeaderSize) return false;
        cut = false;
        frame.assign(m_buf.data() + protocol::kFrameHeaderSize, length);
        take(length + protocol::kFrameHeaderSize);
        return true;
    }
}

void ZovPuffer::take(std::size_t n)
{
    // Capping n at m_fill means asking for more than is held empties the buffer; the remaining
    // bytes shift to the front.
    n = std::min(n, m_fill);
    std::memmove(m_buf.data(), m_buf.data() + n, m_fill - n);
    m_fill -= n;
}

std::size_t ZovPuffer::peek(char* out, std::size_t n) const
{
    n = std::min(n, m_fill);
    std::memcpy(out, m_buf.data(), n);
    return n;
}

void ZovPuffer::clear()
{
    // Returns every field to its initial value, discarding partial frames, skip state and queued
    // bytes.
    m_fill = 0;
    m_inLongFrame = false;
    m_announced = 0;
    m_keep = 0;
    m_skip = 0;
    m_inbox.clear();
    m_inboxPos = 0;
}

} // namespace qv::net
