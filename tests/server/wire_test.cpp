/*
 * Tests the server's wire layer: FrameReader turns byte chunks appended one after another into
 * whole frames, and free functions convert between wire text and UTF-8, strip control characters,
 * and write and read fields in separator-delimited lines. The frame tests feed bytes built with
 * frameBytes into a fresh reader and pull frames with next, which reports Frame, NeedMore or
 * Broken. The text tests chain decodeWire, encodeWire and stripControls. The field tests write
 * values with wireField into a line and read each one back by position with wireFieldAt.
 */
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
    // Two whole frames plus the first two bytes of a third arrive as one chunk, so next must hand
    // out both whole frames in order and keep the partial bytes.
    r.append(two + split.substr(0, 2));
    ASSERT_EQ(r.next(f), FrameReader::Status::Frame);
    EXPECT_EQ(f, "GSH");
    ASSERT_EQ(r.next(f), FrameReader::Status::Frame);
    EXPECT_EQ(f, "GSK100001");
    // NeedMore here, not Broken: a partial frame stays buffered for the next append.
    EXPECT_EQ(r.next(f), FrameReader::Status::NeedMore);
    r.append(split.substr(2, 3));
    // Still incomplete after a second piece, so the reader has to keep accumulating across more
    // than one append before the third frame comes out.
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
    // A payload of exactly kMaxInboundFrame bytes is the boundary that must still pass.
    const std::string longest(kMaxInboundFrame, 'x');
    const Case cases[] = {
        {"zero length", std::string("\0\0\0\0", 4), FrameReader::Status::Broken},
        {"one byte too long", std::string("\0\0\x20\x01", 4), FrameReader::Status::Broken},
        {"huge", std::string("\xff\xff\xff\xff", 4), FrameReader::Status::Broken},
        {"longest allowed", frameBytes(longest), FrameReader::Status::Frame},
    };
    // A fresh reader for each case keeps one case's buffered bytes out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader r;
        r.append(c.bytes);
        std::string f;
        // A zero or oversized announcement must give Broken from the first next call, before any
        // payload bytes have arrived.
        EXPECT_EQ(r.next(f), c.expected);
    }
}

TEST(WireText, EveryByteSurvivesDecodeAndEncode)
{
    // Bytes 1 to 255 in order; zero is left out.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // Decoding and encoding again must give back every one of these bytes, including the control
    // bytes that stripControls would drop, so decodeWire on its own removes nothing.
    EXPECT_EQ(encodeWire(decodeWire(all)), all);
    // The chat style marker 0x9B and the euro sign have their Windows-1252 meaning.
    EXPECT_EQ(decodeWire("\x9B\x80"), "\xE2\x80\xBA\xE2\x82\xAC");
    // Each byte above 0x7F decodes as one Windows-1252 character in its UTF-8 form.
    EXPECT_EQ(decodeWire("Gr\xFC\xDF"), "Grüß");
}

TEST(WireText, CharactersWithoutAWindows1252FormBecomeQuestionMarks)
{
    // Each unit that encodeWire cannot map becomes one question mark, so the two stray bytes in
    // the last case give two.
    EXPECT_EQ(encodeWire("Zug \xE6\x97\xA5!"), "Zug ?!"); // a CJK character
    EXPECT_EQ(encodeWire("a\xC3"), "a?");                 // cut UTF-8 sequence
    EXPECT_EQ(encodeWire("\xFF\xFE"), "??");              // not UTF-8 at all
}

TEST(WireText, ControlCharactersGoAndPrintableWindows1252Stays)
{
    struct Case {
        const char* name;
        std::string wireBytes;
        std::string expected; // UTF-8
    };
    // Each wire string is decoded first and then stripped, so the expected values are written as
    // UTF-8.
    const Case cases[] = {
        {"line breaks and tab", "a\r\nb\nc\td", "abcd"},
        {"C0 and DEL", std::string("x\x01\x1b\x7fy", 5), "xy"},
        {"bytes without a character (C1)",
         "a\x81\x8d\x8f\x90\x9d"
         "b",
         "ab"},
        {"printable bytes of 0x80..0x9f", "\x80\x84\x9f", "\u20ac\u201e\u0178"},
        {"umlauts", "\xe4\xf6\xfc", "\u00e4\u00f6\u00fc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripControls(decodeWire(c.wireBytes)), c.expected);
    }
    // Stored text need not be what the wire decodes to: removing a byte
    // must not join its neighbours into a C1 character.
    EXPECT_EQ(stripControls("a\xC2\x01\x81z"), "az");
}

TEST(WireText, EveryFieldComesBackAloneFromTheLineItWasWrittenInto)
{
    struct Case {
        const char* name;
        std::string value;
        std::string readBack;
    };
    const Case cases[] = {
        {"plain", "Hallo", "Hallo"},
        {"separator inside", "a;b;;c", "a;b;;c"},
        {"backslash inside", "C:\\pfad\\x", "C:\\pfad\\x"},
        {"backslash before a separator", "a\\;b", "a\\;b"},
        // The wire cannot write a field that ends in a backslash: it would
        // escape the separator behind it.
        {"trailing backslash", "Ende\\", "Ende"},
        {"only backslashes", "\\\\", ""},
        {"line break", "eins\nANTJdemo1", "einsANTJdemo1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value is written twice with a plain field between, so a bad escape in field 2 would
        // shift fields 3 and 4; field 5 does not exist and reads empty.
        const std::string line = "1;" + wireField(c.value) + ";nach;" + wireField(c.value);
        EXPECT_EQ(wireFieldAt(line, 1), "1");
        EXPECT_EQ(wireFieldAt(line, 2), c.readBack);
        EXPECT_EQ(wireFieldAt(line, 3), "nach");
        EXPECT_EQ(wireFieldAt(line, 4), c.readBack);
        EXPECT_EQ(wireFieldAt(line, 5), "");
        // No written field may put a line break into the line.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
}

} // namespace
} // namespace qv::server
