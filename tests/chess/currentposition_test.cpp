/*
 * Tests the current-position store. A position is set from FEN, where an empty string gives the
 * start board. Moves are applied by square, with an optional legality check, and each legal move
 * yields its notation text; Chess960 castling is covered too. The store is kept per thread, and a
 * rejected FEN or illegal move leaves it unchanged.
 */
#include "chess/currentposition.h"
#include "chess/fen.h"
#include "chess/movetext.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv::chess;

TEST(CurrentPosition, ReplaysServerMoveCodes)
{
    ASSERT_TRUE(SetCurrentPosition("", false));
    EXPECT_EQ(CurrentBoard(), StartBoard);
    // e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1 (server numbering)
    const int codes[][2] = {{14, 34}, {64, 44}, {6, 25},  {71, 52}, {5, 41},
                            {60, 50}, {41, 52}, {63, 52}, {4, 6}};
    const char* texts[] = {"e4", "e5", "Sf3", "Sc6", "Lb5", "a6", "Lxc6", "dxc6", "O-O"};
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        std::string text;
        // Server codes count from 0 at a1, one per file and 10 per rank, so e2 is 14. The returned
        // text uses German letters such as S and L.
        ASSERT_TRUE(ApplyCurrentMove(SquareFromServer(codes[i][0]), SquareFromServer(codes[i][1]),
                                     0, false, true, text))
            << i;
        EXPECT_EQ(text, texts[i]);
    }
    EXPECT_EQ(FenOf(CurrentBoard(), CurrentZug(), 5, CurrentFischerInfo()),
              "r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 5");
}

TEST(CurrentPosition, IllegalMoveChangesNothing)
{
    ASSERT_TRUE(SetCurrentPosition("", false));
    const TZug before = CurrentZug();
    std::string text = "untouched";
    // On the board, 35 to 65 is e2 to e5, a pawn jump of three ranks.
    EXPECT_FALSE(ApplyCurrentMove(35, 65, 0, false, true, text));
    EXPECT_EQ(CurrentBoard(), StartBoard);
    EXPECT_EQ(CurrentZug(), before);
    EXPECT_EQ(text, "untouched");
    // Without the check the move is made as given.
    EXPECT_TRUE(ApplyCurrentMove(35, 65, 0, false, false, text));
    EXPECT_EQ(CurrentBoard()[65], 1);
}

TEST(CurrentPosition, Chess960GameCastles)
{
    ASSERT_TRUE(
        SetCurrentPosition("nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w KQkq - 0 1", true));
    EXPECT_EQ(CurrentFischerInfo()->Active, 1);
    EXPECT_EQ(CurrentFischerInfo()->WhiteKingRook, 28);
    std::string text;
    ASSERT_TRUE(ApplyCurrentMove(27, 46, 0, false, true, text)); // Nf3 clears g1
    ASSERT_TRUE(ApplyCurrentMove(87, 77, 0, false, true, text));
    // With the castle flag set, the king steps from f1 to g1, the h1 rook lands on f1, and the
    // Chess960 text is lowercase "o-o".
    ASSERT_TRUE(ApplyCurrentMove(26, 27, 0, true, true, text));
    EXPECT_EQ(text, "o-o");
    const TSchachbrett b = CurrentBoard();
    EXPECT_EQ(b[27], 6);
    EXPECT_EQ(b[26], 2);
    EXPECT_EQ(b[28], 0);
}

TEST(CurrentPosition, UnreadableFenKeepsThePosition)
{
    ASSERT_TRUE(SetCurrentPosition("", false));
    EXPECT_FALSE(SetCurrentPosition("not a fen", false));
    EXPECT_EQ(CurrentBoard(), StartBoard);
}

TEST(CurrentPosition, EachThreadHasItsOwn)
{
    ASSERT_TRUE(SetCurrentPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false));
    TSchachbrett seen{};
    // A fresh thread sees the start board rather than this thread's position with only the kings.
    std::thread([&] { seen = CurrentBoard(); }).join();
    EXPECT_EQ(seen, StartBoard);
    EXPECT_NE(CurrentBoard(), StartBoard);
}
