/*
 * Tests the field helpers for separator-delimited lines. SplitField reads the nth field and
 * honours backslash escapes, EscapeField and ReplaceField write fields so they read back whole,
 * and CleanField and RebuildFieldLine remove what could break a line. PadRight, hexEncode and
 * hexDecode cover padding and hex text. Most tests are tables run under SCOPED_TRACE, and several
 * check that writing a field and then splitting the line gives the same field back.
 */
#include "store/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::store;

namespace {

// One row of the SplitField table: field n of text, split at separator, should read expected.
struct SplitCase {
    const char* name;
    std::string text;
    char separator;
    int n;
    std::string expected;
};

TEST(Fields, SplitFieldRules)
{
    // Fields count from 1. A backslash before the separator escapes it and is removed; before any
    // other character the backslash stays.
    const SplitCase cases[] = {
        {"first field", "a;b;c", ';', 1, "a"},
        {"last field", "a;b;c", ';', 3, "c"},
        {"missing field reads empty", "a;b", ';', 5, ""},
        {"field 0 is not a field", "a;b", ';', 0, ""},
        {"empty text", "", ';', 1, ""},
        {"empty middle field", "a;;c", ';', 2, ""},
        {"trailing separator gives empty last field", "a;", ';', 2, ""},
        {"escaped separator stays in field", "a\\;b;c", ';', 1, "a;b"},
        {"field after escaped separator", "a\\;b;c", ';', 2, "c"},
        {"backslash before other character stays", "a\\b;c", ';', 1, "a\\b"},
        {"comma separator", "x,y\\,z,w", ',', 2, "y,z"},
        {"bar separator", "k|v\\|w", '|', 2, "v|w"},
        {"tab separator", "one\ttwo\tthree", '\t', 3, "three"},
        {"other separators are text", "a,b;c", ';', 1, "a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitField(c.text, c.separator, c.n), c.expected);
    }
}

TEST(Fields, EscapeFieldRoundTripsThroughSplit)
{
    // Each separator gets a backslash in front; all other text is unchanged.
    EXPECT_EQ(EscapeField("a;b;;c", ';'), "a\\;b\\;\\;c");
    EXPECT_EQ(EscapeField("no separators", ';'), "no separators");
    const std::string freeText = "Gruß; bis morgen;";
    // Free text with separators, a trailing one included, must survive between two plain fields.
    const std::string line = "MAS;" + EscapeField(freeText, ';') + ";end";
    EXPECT_EQ(SplitField(line, ';', 2), freeText);
    EXPECT_EQ(SplitField(line, ';', 3), "end");
}

TEST(Fields, CleanFieldRemovesWhatCouldEndALineOrAField)
{
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain text and umlauts stay", "Grüße, Jörg", "Grüße, Jörg"},
        {"escaped-looking text stays", R"(a\nb \ c\;d)", R"(a\nb \ c\;d)"},
        {"LF and CR", "a\nb\r\nc", "abc"},
        {"NUL, TAB, ESC and DEL", std::string("a\0b\t\x1b\x7f", 6), "ab"},
        {"C1 controls (NEL, CSI)", "a\u0085b\u009bc", "abc"},
        {"line and paragraph separators", "a\u2028b\u2029c", "abc"},
        {"no control joined from its neighbours",
         "a\xc2\x05\x98"
         "b\xe2\x80\x01\xa8",
         "ab"},
        {"trailing backslashes", "fen\\\\", "fen"},
        {"backslash before a removed break", "x\\\n", "x"},
        {"backslash inside stays", "a\\b", "a\\b"},
    };
    // CleanField keeps escapes and ordinary text as they are, drops line breaks, C0 and C1
    // controls, U+2028, U+2029 and trailing backslashes, and never lets a removal join the
    // neighbouring bytes into a new control.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanField(c.in), c.out);
    }
}

TEST(Fields, RebuildKeepsCleanLinesAndKeepsEveryFieldInItsPlace)
{
    // Lines that are already clean must come back byte for byte, and SplitAllFields must agree
    // with SplitField at every position.
    for (const std::string clean : {"", "a", "a;b;", R"(x\;y;\n;a\b;;)", R"(a\\;b)"}) {
        SCOPED_TRACE(clean);
        EXPECT_EQ(RebuildFieldLine(clean, ';'), clean);
        const auto fields = SplitAllFields(clean, ';');
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i], SplitField(clean, ';', static_cast<int>(i) + 1));
    }
    // A field ending in a backslash would have swallowed the separator behind it.
    const std::string hostile = "nick\r\nANTJx;text\\;last\\";
    // The hostile line loses its CRLF and its final backslash; the escaped separator stays, so
    // text;last remains one field.
    const auto rebuilt = RebuildFieldLine(hostile, ';');
    EXPECT_FALSE(HasLineBreak(rebuilt));
    EXPECT_EQ(SplitAllFields(rebuilt, ';'), (std::vector<std::string>{"nickANTJx", "text;last"}));
    // A backslash directly before a removed line break is dropped too, so it cannot escape the
    // separator that follows.
    EXPECT_EQ(RebuildFieldLine("a\\\n;b", ';'), "a;b");
}

TEST(Fields, ReplaceFieldKeepsOtherFields)
{
    // The new value is escaped, and missing fields are created empty: replacing field 3 of a gives
    // a;;c.
    EXPECT_EQ(ReplaceField("a;b;c", ';', 2, "x;y"), "a;x\\;y;c");
    EXPECT_EQ(ReplaceField("a\\;b;c", ';', 2, "z"), "a\\;b;z");
    EXPECT_EQ(ReplaceField("a", ';', 3, "c"), "a;;c");
    const auto replaced = ReplaceField("1;2;3", ';', 3, "drei;3");
    EXPECT_EQ(SplitField(replaced, ';', 3), "drei;3");
}

TEST(Fields, PadRightCountsCharactersNotBytes)
{
    // Spaces are added up to the width; longer text is never cut.
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
    // Zü is two characters in three bytes, so one space makes three characters.
    EXPECT_EQ(PadRight("Zü", 3), "Zü ");
}

TEST(Fields, HexRoundTripAndLenientDecoding)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // Upper-case hex, two digits per byte, 512 characters for all 256 bytes.
    const auto hex = hexEncode(all);
    EXPECT_EQ(hex.substr(0, 6), "000102");
    EXPECT_EQ(hex.substr(hex.size() - 2), "FF");
    EXPECT_EQ(hexDecode(hex), all);

    EXPECT_EQ(hexDecode("4G"), std::string(1, '\x40')); // G counts as 0
    EXPECT_EQ(hexDecode("4a"), std::string(1, '\x40')); // lower case is not a digit
    EXPECT_EQ(hexDecode("414"), "A");                   // odd digit ignored
}

} // namespace
