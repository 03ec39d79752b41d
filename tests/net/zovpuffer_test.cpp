/*
 * Tests ZovPuffer, which cuts a byte stream into frames made of a four-byte big-endian length and
 * the payload. It hands each complete payload to a sink, with a flag telling whether the payload
 * was cut to kMaxPayload. The cases cover frames split over chunks, incomplete length prefixes
 * held back, overlong frames, random chunking near the buffer size, and bytes appended from inside
 * the sink.
 */
#include "net/zovpuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using qv::net::ZovPuffer;

namespace {

std::string frame(const std::string& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    // The length goes first, most significant byte first, so payload "GSX" (3 bytes) becomes 00 00
    // 00 03 followed by GSX.
    std::string f{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return f + payload;
}

struct Collected {
    std::vector<std::string> frames;
    std::vector<bool> cut;
    ZovPuffer::FrameSink sink()
    {
        // The lambda captures this, so the Collected object must outlive every append that uses
        // its sink.
        return [this](std::string_view p, bool c) {
            frames.emplace_back(p);
            cut.push_back(c);
        };
    }
};

void feed(ZovPuffer& z, const std::string& bytes, Collected& out)
{
    z.append(bytes.data(), bytes.size(), out.sink());
}

} // namespace

TEST(ZovPuffer, TwoFramesInOneChunkComeOutInOrder)
{
    ZovPuffer z;
    Collected out;
    feed(z, frame("GSHa") + frame("GSX"), out);
    EXPECT_EQ(out.frames, (std::vector<std::string>{"GSHa", "GSX"}));
    // A fill() of 0 shows both frames were consumed and nothing stays buffered.
    EXPECT_EQ(z.fill(), 0u);
}

TEST(ZovPuffer, FrameOverThreeChunksWaitsForItsLastByte)
{
    ZovPuffer z;
    Collected out;
    const std::string f = frame("CHAhello world");
    feed(z, f.substr(0, 2), out);
    feed(z, f.substr(2, 7), out);
    EXPECT_TRUE(out.frames.empty());
    feed(z, f.substr(9), out);
    EXPECT_EQ(out.frames, (std::vector<std::string>{"CHAhello world"}));
}

TEST(ZovPuffer, ThreeByteRemainderStaysUntouched)
{
    ZovPuffer z;
    Collected out;
    // The three zero bytes are an incomplete length prefix that must wait in the buffer; the later
    // byte 05 completes the length 00 00 00 05 for the five-byte "GSE12".
    feed(z, frame("NOP") + std::string("\0\0\0", 3), out);
    ASSERT_EQ(out.frames.size(), 1u);
    ASSERT_EQ(z.fill(), 3u);
    char head[3];
    EXPECT_EQ(z.peek(head, 3), 3u);
    EXPECT_EQ(std::string(head, 3), std::string("\0\0\0", 3));
    feed(z, std::string("\x05", 1) + "GSE12", out);
    EXPECT_EQ(out.frames.back(), "GSE12");
}

TEST(ZovPuffer, OverlongFrameIsCutAndTheNextFrameStaysIntact)
{
    ZovPuffer z;
    Collected out;
    std::string big(10000, 'x');
    big.replace(0, 3, "CHA");
    const std::string stream = frame(big) + frame("GSX");
    // Chunks of at most 8190 bytes, as the socket delivers them.
    for (std::size_t at = 0; at < stream.size(); at += 8190)
        feed(z, stream.substr(at, 8190), out);
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_TRUE(out.cut[0]);
    // The cut frame delivers only its first kMaxPayload bytes, and the rest is skipped so that the
    // length prefix of "GSX" is still read in its place.
    EXPECT_EQ(out.frames[0], big.substr(0, ZovPuffer::kMaxPayload));
    EXPECT_FALSE(out.cut[1]);
    EXPECT_EQ(out.frames[1], "GSX");
}

TEST(ZovPuffer, PendingPlusNewBytesAboveTheBufferSizeLoseNothing)
{
    // 8000 bytes of one frame are pending when a read of 5000 more arrives.
    ZovPuffer z;
    Collected out;
    const std::string a = frame("MAS" + std::string(8100, 'a'));
    const std::string b = frame("MAS" + std::string(5000, 'b'));
    const std::string c = frame("MAX");
    const std::string stream = a + b + c;
    feed(z, stream.substr(0, 8000), out);
    feed(z, stream.substr(8000, 5000), out);
    feed(z, stream.substr(13000), out);
    ASSERT_EQ(out.frames.size(), 3u);
    // 8103 is the three command letters plus 8100 bytes; frame a spans 8107 bytes over the first
    // two chunks, so it only arrives after the second feed.
    EXPECT_EQ(out.frames[0].size(), 8103u);
    EXPECT_EQ(out.frames[1], "MAS" + std::string(5000, 'b'));
    EXPECT_EQ(out.frames[2], "MAX");
}

TEST(ZovPuffer, BoundaryLengthsSurviveAnyChunking)
{
    // Lengths around the buffer size, cut and uncut, split at random points.
    const std::vector<std::size_t> lengths = {0,    1,    3,    8187, 8188,  8189,
                                              8190, 8191, 8192, 8193, 20000, 5};
    std::string stream;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string p(lengths[i], char('a' + i));
        stream += frame(p);
        // Expected payloads are truncated to kMaxPayload beforehand, so lengths above it, such as
        // 20000, check the cut path while shorter ones pass unchanged.
        expected.push_back(p.substr(0, ZovPuffer::kMaxPayload));
    }
    // A fixed seed gives the same chunk sizes on every run, so a failing round can be reproduced.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ZovPuffer z;
        Collected out;
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 8190)(rng);
            feed(z, stream.substr(at, n), out);
            at += n;
        }
        EXPECT_EQ(out.frames, expected);
        EXPECT_EQ(z.fill(), 0u);
    }
}

TEST(ZovPuffer, BytesAppendedFromInsideTheSinkKeepStreamOrder)
{
    // A handler that waits for the link receives further chunks while the
    // first chunk still holds undelivered frames.
    ZovPuffer z;
    std::vector<std::string> seen;
    const std::string later = frame("GSX");
    bool nested = false;
    ZovPuffer::FrameSink sink = [&](std::string_view p, bool) {
        seen.emplace_back(p);
        if (!nested) {
            nested = true;
            // This append happens while "GSH2" from the outer call is still undelivered; the
            // expected order shows the later bytes are delivered after it.
            z.append(later.data(), later.size(), sink);
        }
    };
    const std::string first = frame("NEZ1") + frame("GSH2");
    z.append(first.data(), first.size(), sink);
    EXPECT_EQ(seen, (std::vector<std::string>{"NEZ1", "GSH2", "GSX"}));
}
