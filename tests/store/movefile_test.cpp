#include "store/movefile.h"

#include "tempdir.h"

#include <gtest/gtest.h>

using namespace qv::store;

TEST(MoveFile, GameIdsThatCannotBeFileNamesAreRefused)
{
    TempDir dir;
    for (const char* bad : {"", "../etc", "12/3", "12a", "-1", " 12", "12345678901", "1\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidGameId(bad));
        EXPECT_EQ(SaveMoveFile(dir.path(), {"14340"}, bad, true), StoreError::InvalidId);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(MoveFileName("123456", true), "qvz123456.zug");
    EXPECT_EQ(MoveFileName("7", false), "qvw7.zug");
}

TEST(MoveFile, OwnGameSplitsConditionalLinesIntoTheEzfFileInArrivalOrder)
{
    TempDir dir;
    // EVS lines are put on top as they arrive: the second one comes first.
    const std::vector<std::string> lines = {"EZF;zweite", "EZF;erste;x", "14340;a", "64440;b"};
    ASSERT_EQ(SaveMoveFile(dir.path(), lines, "42", true), StoreError::None);
    EXPECT_EQ(readFile(dir / "qvz42.ezf"), "erste;x\r\nzweite\r\n");
    EXPECT_EQ(readFile(dir / "qvz42.zug"), "14340;a\r\n64440;b\r\n");

    std::vector<std::string> moves, cond;
    ASSERT_EQ(LoadMoveFile(dir.path(), "42", true, moves, cond), StoreError::None);
    EXPECT_EQ(moves, (std::vector<std::string>{"14340;a", "64440;b"}));
    EXPECT_EQ(cond, (std::vector<std::string>{"erste;x", "zweite"}));

    // Without conditional lines the old ".ezf" file goes.
    ASSERT_EQ(SaveMoveFile(dir.path(), {"14340"}, "42", true), StoreError::None);
    EXPECT_FALSE(std::filesystem::exists(dir / "qvz42.ezf"));

    // A watched game writes only ".zug", whatever the lines.
    ASSERT_EQ(SaveMoveFile(dir.path(), lines, "42", false), StoreError::None);
    EXPECT_EQ(readFile(dir / "qvw42.zug"), "EZF;zweite\r\nEZF;erste;x\r\n14340;a\r\n64440;b\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "qvw42.ezf"));

    ASSERT_EQ(LoadMoveFile(dir.path(), "99", true, moves, cond), StoreError::None);
    EXPECT_TRUE(moves.empty());
}

TEST(MoveFile, MoveCodes)
{
    EXPECT_EQ(ParseMoveCode("14340"), (TMoveCode{14, 34, '0'}));
    EXPECT_EQ(ParseMoveCode("6474D;x"), (TMoveCode{64, 74, 'D'}));
    EXPECT_TRUE(ParseMoveCode("0406F")->isChess960Castling());
    EXPECT_FALSE(ParseMoveCode("18340"));
    EXPECT_FALSE(ParseMoveCode("143"));
    EXPECT_EQ(MoveCodeText({0, 77, 'S'}), "0077S");
}

TEST(MoveFile, ReplayThroughTheRules)
{
    const auto r = ReplayMoves({"EZF;ignored", "14340;x", "64440"}, "", false);
    EXPECT_EQ(r.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    EXPECT_EQ(r.lastMove, "e5");
    EXPECT_EQ(r.applied, 2);
    EXPECT_EQ(r.failedAt, -1);

    // Black to move first: the first code is Black's, and the promotion piece is Black's.
    const auto p = ReplayMoves({"1000D"}, "8/8/8/8/8/k7/p7/7K b - - 0 40", false);
    EXPECT_EQ(p.lastMove, "a1=D");
    EXPECT_EQ(p.fen.substr(0, 22), "8/8/8/8/8/k7/8/q6K w -");
    EXPECT_EQ(p.fen.substr(p.fen.size() - 2), "41");

    // "F": a Chess960 castling, given as the king's move to its castling square.
    const auto c960 = ReplayMoves({"0106F"}, "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true);
    EXPECT_EQ(c960.fen, "rk5r/8/8/8/8/8/8/R4RK1 b kq - 0 1");
    EXPECT_EQ(c960.lastMove, "o-o");

    const auto bad = ReplayMoves({"14340", "14340"}, "", false);
    EXPECT_EQ(bad.applied, 1);
    EXPECT_EQ(bad.failedAt, 1);
    EXPECT_EQ(bad.lastMove, "e4");
    EXPECT_TRUE(ReplayMoves({}, "", false).lastMove.empty());

    // An unreadable start text must not leave the previous replay's position
    // in the result.
    const auto broken = ReplayMoves({"EZF;x", "14340"}, "kein FEN", false);
    EXPECT_EQ(broken.fen, "kein FEN");
    EXPECT_EQ(broken.applied, 0);
    EXPECT_EQ(broken.failedAt, 1);
    EXPECT_TRUE(broken.lastMove.empty());
}
