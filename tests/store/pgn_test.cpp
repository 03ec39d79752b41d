/*
 * Tests TPGN, which scans a PGN file into entries of start offset and length, reads games by
 * ordinal, and rewrites the file when a game is replaced or inserted. game builds the text of one
 * game with CRLF line ends, and threeGames joins three games with blank lines, so expected offsets
 * and file contents can be written out exactly. PgnFixture gives each test a temporary games.pgn,
 * an unopened TPGN and gameAt, which reads one game and fails the test if the read fails. The
 * callbacks for filtering, progress and file creation are set before the calls that use them.
 */
#include "store/pgn.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv::store;
namespace chess = qv::chess;

namespace {

// In the saving test, games with the same MetaKeywords value count as the same game.
std::string game(const std::string& white, const std::string& black, const std::string& moves,
                 const std::string& keywords = "")
{
    std::string g =
        "[Event \"Test\"]\r\n[White \"" + white + "\"]\r\n[Black \"" + black + "\"]\r\n";
    if (!keywords.empty()) g += "[MetaKeywords \"" + keywords + "\"]\r\n";
    return g + "[Result \"*\"]\r\n\r\n" + moves + " *";
}

std::string threeGames()
{
    // The middle game has a comment holding [Event text, which must not count as a game start
    // because it is not at the start of a line.
    return game("a", "b", "1. e4 e5") + "\r\n\r\n" +
           game("c", "d", "1. d4 {see [Event \"x\"] here} d5") + "\r\n\r\n" +
           game("e", "f", "1. c4");
}

struct PgnFixture : ::testing::Test {
    TempDir dir;
    std::string file = (dir / "games.pgn").string();
    TPGN pgn;

    std::string gameAt(int i)
    {
        int ordinal = -1;
        std::string text;
        EXPECT_TRUE(pgn.readGame(i, ordinal, text));
        return text;
    }
};

} // namespace

TEST_F(PgnFixture, ScanFindsGameStartsOnlyAtLineStarts)
{
    // A UTF-8 byte-order mark comes before the first game, and a newline follows the last.
    writeFile(file, "\xEF\xBB\xBF" + threeGames() + "\n");
    ASSERT_TRUE(pgn.setFileName(file));
    ASSERT_EQ(pgn.gameCount(), 3);
    EXPECT_EQ(pgn.entries()[0].start, 3); // after the byte-order mark
    EXPECT_EQ(gameAt(1), game("c", "d", "1. d4 {see [Event \"x\"] here} d5"));
    // The last entry ends at the end of the file, trailing newline included.
    EXPECT_EQ(pgn.entries()[2].end(), static_cast<std::int64_t>(readFile(file).size()));
    EXPECT_EQ(CountPgnGames(file), 3);
    chess::TEventData header;
    int ordinal = -1;
    std::string text;
    // Passing a header pointer also fills in the parsed tags.
    ASSERT_TRUE(pgn.readGame(2, ordinal, text, &header));
    EXPECT_EQ(ordinal, 2);
    EXPECT_EQ(header.white, "e");
}

TEST_F(PgnFixture, StartSplitOverTwoReadBlocksIsFound)
{
    // Put the second game's "\n[Event " across the 256 KiB read boundary at
    // every split point.
    for (int shift = 0; shift < 10; ++shift) {
        SCOPED_TRACE(shift);
        std::string second = game("x", "y", "1. e4");
        second.insert(0, 1, '\n');
        // The first game ends up at - 1 bytes long, so the newline sits at at - 1 and [Event
        // begins at at; shifts 0 to 9 move that run from lying wholly before the 256 KiB boundary
        // to starting right on it.
        const std::size_t at = 256 * 1024 - 8 + static_cast<std::size_t>(shift);
        std::string first = game("a", "b", "{");
        // The padding sits inside the braces of a single comment, so it cannot look like a game
        // start.
        first += std::string(at - first.size() - 2, 'z') + "}";
        writeFile(file, first + second);
        EXPECT_EQ(CountPgnGames(file), 2);
        TPGN fresh;
        ASSERT_TRUE(fresh.setFileName(file));
        ASSERT_EQ(fresh.gameCount(), 2);
        EXPECT_EQ(fresh.entries()[1].start, static_cast<std::int64_t>(first.size() + 1));
    }
}

TEST_F(PgnFixture, SavingTheSameGameTwiceReplacesIt)
{
    // A new file gets the game with no blank line in front.
    ASSERT_TRUE(SaveCurrentGame(pgn, file, game("ich", "du", "1. e4", "4711"), false));
    EXPECT_EQ(readFile(file),
              game("ich", "du", "1. e4", "4711")); // a new file starts without a blank line
    ASSERT_TRUE(SaveCurrentGame(pgn, file, game("ich", "er", "1. d4", "4712"), false));
    // This replaces the first game in place, and with the last argument true its comment {gut} is
    // removed, which leaves two spaces.
    ASSERT_TRUE(
        SaveCurrentGame(pgn, file, game("ich", "du", "1. e4 {gut} e5 2. Sf3", "4711"), true));
    EXPECT_EQ(readFile(file), game("ich", "du", "1. e4  e5 2. Sf3", "4711") + "\r\n\r\n" +
                                  game("ich", "er", "1. d4", "4712"));
    TPGN again;
    ASSERT_TRUE(again.setFileName(file));
    EXPECT_EQ(again.gameCount(), 2);
}

TEST_F(PgnFixture, ReplaceInTheMiddleShiftsTheOffsetsBehindIt)
{
    writeFile(file, threeGames());
    ASSERT_TRUE(pgn.setFileName(file));
    const auto before = pgn.entries();
    int ordinal = 1;
    const std::string longer = game("c", "d", "1. d4 d5 2. c4 e6 3. Sc3 Sf6");
    ASSERT_TRUE(pgn.replaceGame(ordinal, longer));
    EXPECT_EQ(ordinal, 1);
    // A stored game's length includes the four-byte blank line after it, so the following entry
    // moves by the size difference.
    const auto diff = static_cast<std::int64_t>(longer.size() + 4) - before[1].length;
    EXPECT_EQ(pgn.entries()[2].start, before[2].start + diff);
    EXPECT_EQ(gameAt(1), longer);
    EXPECT_EQ(gameAt(2), game("e", "f", "1. c4"));
    TPGN fresh;
    ASSERT_TRUE(fresh.setFileName(file));
    EXPECT_EQ(fresh.entries(), pgn.entries());
    // A backup name was chosen, but no backup file remains afterwards.
    EXPECT_TRUE(pgn.lastBackupName().rfind("backup", 0) == 0);
    EXPECT_FALSE(std::filesystem::exists(dir / pgn.lastBackupName()));
}

TEST_F(PgnFixture, ReplacingTheLastGameWithLessTruncatesAndInsertPutsTheGameBefore)
{
    writeFile(file, threeGames());
    ASSERT_TRUE(pgn.setFileName(file));
    int ordinal = 2;
    // Replacing the last game with shorter text shortens the file, so no bytes of the old game
    // remain.
    ASSERT_TRUE(pgn.replaceGame(ordinal, game("e", "f", "")));
    EXPECT_EQ(readFile(file), game("a", "b", "1. e4 e5") + "\r\n\r\n" +
                                  game("c", "d", "1. d4 {see [Event \"x\"] here} d5") + "\r\n\r\n" +
                                  game("e", "f", ""));
    ordinal = -1;
    // InsertBefore at 0 puts the new game at the start of the file; the ordinal comes back as 3
    // while the game reads at position 0, and items are renumbered 0 to 3.
    ASSERT_TRUE(pgn.writeGame(0, ordinal, PgnWriteKind::InsertBefore, game("n", "m", "1. f4")));
    EXPECT_EQ(ordinal, 3);
    ASSERT_EQ(pgn.gameCount(), 4);
    EXPECT_EQ(gameAt(0), game("n", "m", "1. f4"));
    EXPECT_EQ(gameAt(1), game("a", "b", "1. e4 e5"));
    EXPECT_EQ(pgn.items(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(readFile(file).rfind(game("n", "m", "1. f4") + "\r\n\r\n[Event", 0), 0u);
}

TEST_F(PgnFixture, BackupNamesAndACancelledBackupLeaveTheFileAlone)
{
    std::string content;
    for (int i = 0; i < 17; ++i) {
        if (i > 0) content += "\r\n\r\n";
        std::string white(1, 'w');
        white.append(std::to_string(i));
        content += game(white, "b", "1. e4");
    }
    writeFile(file, content);
    ASSERT_TRUE(pgn.setFileName(file));
    // The name holds the given date text, a letter, the game number counted from 1, the game count
    // and the file name; if that name exists, the letter moves on.
    EXPECT_EQ(pgn.backupNameFor(2, "24.12."), "backup24.12.a_game3-17_games.pgn");
    writeFile(dir / "backup24.12.a_game3-17_games.pgn", "x");
    EXPECT_EQ(pgn.backupNameFor(2, "24.12."), "backup24.12.b_game3-17_games.pgn");

    // A trace callback that returns 2 cancels the replace: the file keeps its contents and no
    // backup remains.
    pgn.OnPGNTrace = [](int) { return 2; };
    int ordinal = 2;
    EXPECT_FALSE(pgn.replaceGame(ordinal, game("neu", "b", "1. d4")));
    EXPECT_EQ(readFile(file), content);
    EXPECT_FALSE(std::filesystem::exists(dir / pgn.lastBackupName()));
}

TEST_F(PgnFixture, FilterAndFilesThatAreNotPgn)
{
    writeFile(file, threeGames());
    // The filter hides games whose White is c, so items lists only ordinals 0 and 2 while all
    // three games are counted.
    pgn.OnFilterRequest = [](const chess::TEventData& h) { return h.white != "c"; };
    ASSERT_TRUE(pgn.setFileName(file));
    EXPECT_EQ(pgn.gameCount(), 3);
    EXPECT_EQ(pgn.items(), (std::vector<std::int32_t>{0, 2}));
    // A game the filter hides, inserted in front, still moves the items behind it.
    int ordinal = -1;
    ASSERT_TRUE(pgn.writeGame(0, ordinal, PgnWriteKind::InsertBefore, game("c", "x", "1. g3")));
    EXPECT_EQ(pgn.items(), (std::vector<std::int32_t>{1, 3}));
    std::string text;
    ASSERT_TRUE(pgn.readGame(pgn.items()[1], ordinal, text));
    EXPECT_EQ(text, game("e", "f", "1. c4"));

    const auto other = (dir / "notes.pgn").string();
    writeFile(other, "just some text\n");
    TPGN second;
    // A file without any game start is refused and stays closed.
    EXPECT_FALSE(second.setFileName(other));
    EXPECT_FALSE(second.isOpen());

    const auto fresh = (dir / "neu.pgn").string();
    TPGN vetoed;
    // Returning false from BeforeCreatePGNFile stops setFileName from creating the missing file.
    vetoed.BeforeCreatePGNFile = [](const std::string&) { return false; };
    EXPECT_FALSE(vetoed.setFileName(fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
}
