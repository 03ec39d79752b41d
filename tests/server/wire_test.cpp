#include "wire.h"

#include <gtest/gtest.h>

namespace qv::server {
namespace {

TEST(FrameReader, ReassemblesFramesAcrossAndWithinChunks)
{
    FrameReader r;
    const std::string two = frameBytes("GSH") + frameBytes("GSK100001");
    const std::string split = frameBytes("NOP");
    std::string f;
    r.append(two + split.substr(0, 2));
    ASSERT_EQ(r.next(f), FrameReader::Status::Frame);
    EXPECT_EQ(f, "GSH");
    ASSERT_EQ(r.next(f), FrameReader::Status::Frame);
    EXPECT_EQ(f, "GSK100001");
    EXPECT_EQ(r.next(f), FrameReader::Status::NeedMore);
    r.append(split.substr(2, 3));
    EXPECT_EQ(r.next(f), FrameReader::Status::NeedMore);
    r.append(split.substr(5));
    ASSERT_EQ(r.next(f), FrameReader::Status::Frame);
    EXPECT_EQ(f, "NOP");
}

TEST(FrameReader, EmptyOrOversizedAnnouncementBreaksTheFraming)
{
    struct Case {
        const char* name;
        std::string bytes;
        FrameReader::Status expected;
    };
    const std::string longest(kMaxInboundFrame, 'x');
    const Case cases[] = {
        {"zero length", std::string("\0\0\0\0", 4), FrameReader::Status::Broken},
        {"one byte too long", std::string("\0\0\x20\x01", 4), FrameReader::Status::Broken},
        {"huge", std::string("\xff\xff\xff\xff", 4), FrameReader::Status::Broken},
        {"longest allowed", frameBytes(longest), FrameReader::Status::Frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader r;
        r.append(c.bytes);
        std::string f;
        EXPECT_EQ(r.next(f), c.expected);
    }
}

TEST(WireText, EveryByteSurvivesDecodeAndEncode)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(encodeWire(decodeWire(all)), all);
    // The chat style marker 0x9B and the euro sign have their Windows-1252 meaning.
    EXPECT_EQ(decodeWire("\x9B\x80"), "\xE2\x80\xBA\xE2\x82\xAC");
    EXPECT_EQ(decodeWire("Gr\xFC\xDF"), "Grüß");
}

TEST(WireText, CharactersWithoutAWindows1252FormBecomeQuestionMarks)
{
    EXPECT_EQ(encodeWire("Zug \xE6\x97\xA5!"), "Zug ?!");   // a CJK character
    EXPECT_EQ(encodeWire("a\xC3"), "a?");                  // cut UTF-8 sequence
    EXPECT_EQ(encodeWire("\xFF\xFE"), "??");              // not UTF-8 at all
}

} // namespace
} // namespace qv::server
