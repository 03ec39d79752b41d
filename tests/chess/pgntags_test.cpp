/*
 * Tests the PGN tag helpers: QuotedValue takes the text inside quotes, ReadTagLine fills a
 * TEventData from single tag lines, ResetEventData restores defaults, and LooksLikePgnFile
 * inspects a file's first lines. ReadTagLine depends on ResetEventData-style state, since fields
 * it leaves alone keep earlier values.
 */
#include "chess/pgntags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace qv::chess;

TEST(PgnTags, QuotedValue)
{
    EXPECT_EQ(QuotedValue(R"([White "Kasparov, G."])"), "Kasparov, G.");
    // Without a closing quote, the value runs to the end of the line.
    EXPECT_EQ(QuotedValue(R"([White "open)"), "open");
    EXPECT_EQ(QuotedValue(R"([White ""])"), "");
    // A line with no quote, an empty line and a lone quote all give an empty string.
    EXPECT_EQ(QuotedValue("[White x]"), "");
    EXPECT_EQ(QuotedValue(""), "");
    EXPECT_EQ(QuotedValue("\""), "");
}

TEST(PgnTags, ReadTagLineFields)
{
    std::vector<std::string> others;
    TEventData e;
    // Tags that are not recognised are appended verbatim to the vector this points to.
    e.otherTags = &others;
    const char* lines[] = {
        R"([Event "Fernturnier"])",
        R"([site "?"])",
        R"([WHITE "Meier"])",
        R"([Black "?"])",
        R"([Result "1-0"])",
        R"([WhiteElo "2100"])",
        R"([BlackElo "unknown"])",
        R"([PlyCount "40"])",
        R"([Date "2004.??.??"])",
        R"([EventDate "2003.11.05"])",
        R"([Round "1.2"])",
        R"([ECO "B90"])",
        R"([FEN "8/8/8/8/8/8/8/8 w - - 0 1"])",
        R"([TimeControl " 40 + 5 "])",
        R"([MetaKeywords "a"])",
        R"([MetaKeywords "b"])",
        R"([WhiteDifferenceToGMT "+1"])",
        R"([GameId "123"])",
        R"([SetUp "1"])",
        R"([Opening "Sicilian"])",
        R"([Annotator "Q"])",
    };
    for (const char* l : lines)
        ReadTagLine(e, l);
    EXPECT_EQ(e.event, "Fernturnier");
    EXPECT_EQ(e.site, "");
    EXPECT_EQ(e.white, "Meier");
    EXPECT_EQ(e.black, "");
    EXPECT_EQ(e.result, "1-0");
    EXPECT_EQ(e.whiteElo, 2100);
    EXPECT_EQ(e.blackElo, 0);
    // PlyCount 40 is expected as moveCount 21, and PlyCount 0 below as 0.
    EXPECT_EQ(e.moveCount, 21);
    EXPECT_EQ(e.dateYear, 2004);
    EXPECT_EQ(e.dateMonth, 0);
    EXPECT_EQ(e.dateDay, 0);
    EXPECT_EQ(e.eventDateYear, 2003);
    EXPECT_EQ(e.eventDateMonth, 11);
    EXPECT_EQ(e.eventDateDay, 5);
    // A Round of "1.2" is not accepted as a number and leaves 0.
    EXPECT_EQ(e.round, 0);
    EXPECT_EQ(e.eco, "B90");
    EXPECT_EQ(e.fen, "8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(e.timeControlBase, 40);
    EXPECT_EQ(e.timeControlIncrement, 5);
    EXPECT_EQ(e.metaKeywords, "ab");
    EXPECT_EQ(e.whiteDifferenceToGmt, "+1");
    EXPECT_EQ(e.gameId, "123");
    EXPECT_EQ(e.annotator, "Q");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], R"([Opening "Sicilian"])");

    // Out-of-range numbers and a TimeControl without "+" change nothing harmful.
    ReadTagLine(e, R"([WhiteElo "99999"])");
    // An out-of-range Elo sets 0 instead of keeping the earlier 2100.
    EXPECT_EQ(e.whiteElo, 0);
    ReadTagLine(e, R"([TimeControl "7200"])");
    // A TimeControl without "+" leaves the previous base and increment in place.
    EXPECT_EQ(e.timeControlBase, 40);
    ReadTagLine(e, R"([PlyCount "0"])");
    EXPECT_EQ(e.moveCount, 0);
    // A truncated tag line and an empty line only have to be read without failing.
    ReadTagLine(e, "[Date");
    ReadTagLine(e, "");
}

TEST(PgnTags, ResetEventData)
{
    std::vector<std::string> others{"x"};
    TEventData e;
    e.white = "A";
    e.result = "1-0";
    e.dateYear = 3;
    e.otherTags = &others;
    e.keptText = "keep";
    e.clearedText = "drop";
    e.keptFlag = 9;
    // Names return to "N.N.", the result to "*" and numbers to 0. The otherTags pointer stays, but
    // its vector is emptied. keptText and keptFlag are untouched, while clearedText is emptied.
    ResetEventData(e);
    EXPECT_EQ(e.white, "N.N.");
    EXPECT_EQ(e.black, "N.N.");
    EXPECT_EQ(e.result, "*");
    EXPECT_EQ(e.dateYear, 0);
    EXPECT_EQ(e.otherTags, &others);
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(e.keptText, "keep");
    EXPECT_EQ(e.clearedText, "");
    EXPECT_EQ(e.keptFlag, 9);
}

TEST(PgnTags, LooksLikePgnFile)
{
    namespace fs = std::filesystem;
    // The process id in the directory name keeps test runs in parallel apart.
    const fs::path dir = fs::temp_directory_path() / ("qv_pgntags_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        // Binary mode writes the "\r\n" endings unchanged.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // Leading blank lines are skipped before the tag line is found.
    EXPECT_TRUE(LooksLikePgnFile(write("a.pgn", "\r\n[Event \"x\"]\r\n1. e4 *\r\n")));
    EXPECT_TRUE(LooksLikePgnFile(write("empty.pgn", "")));
    EXPECT_TRUE(LooksLikePgnFile(write("blank.pgn", "\n\n\r\n")));
    // A tag on the second line still counts after a line of plain text.
    EXPECT_TRUE(LooksLikePgnFile(write("text.txt", "hello\n[Event \"second line\"]\n")));
    std::string late;
    for (int i = 0; i < 1005; ++i)
        late += "x\n";
    late += "[Event \"x\"]\n";
    // A tag after 1005 lines lies beyond the part of the file that is examined.
    EXPECT_FALSE(LooksLikePgnFile(write("late.pgn", late)));
    EXPECT_FALSE(LooksLikePgnFile(write("notes.txt", "just text\n")));
    // A file that does not exist is reported as not PGN.
    EXPECT_FALSE(LooksLikePgnFile((dir / "missing.pgn").string()));
    fs::remove_all(dir);
}
