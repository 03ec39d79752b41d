/*
 * Tests FEN reading and writing on a numbered board where a1 is 21 and h8 is 98. It also covers
 * Chess960 castling letters, reading the side to move straight from a FEN, back-rank checks with
 * random Chess960 ranks, and square names. ReadFen fills a board, a move record and a move number,
 * and with an active Fischer record also the castling rook and king squares. FenOf writes these
 * back into a string.
 */
#include "chess/fen.h"
#include "chess/rules.h"

#include <gtest/gtest.h>

#include <set>

using namespace qv::chess;

namespace {
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}

TEST(Fen, ReadsTheStartPosition)
{
    TSchachbrett b;
    TZug z;
    z.FromSq = 33;
    z.PositionNag = 7;
    z.NotationFlags = 0x40;
    std::int16_t n = 0;
    // Reading resets the notation flags but keeps the other move-record fields set above. A value
    // of 0x1E holds all four castling rights, and side 1 is white.
    ASSERT_TRUE(ReadFen(kStart, b, z, nullptr, n));
    EXPECT_EQ(b, StartBoard);
    EXPECT_EQ(z.CastleRights, 0x1E);
    EXPECT_EQ(z.SideToMove, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(z.FromSq, 33);       // kept
    EXPECT_EQ(z.PositionNag, 7);   // kept
    EXPECT_EQ(z.NotationFlags, 0); // reset
}

TEST(Fen, PlacementFailuresLeaveOutputsAlone)
{
    const char* bad[] = {"",
                         "8/8/8/8/8/8/8 w - - 0 1",
                         "7/8/8/8/8/8/8/8/8 w - - 0 1",
                         "ppppppppp/8/8/8/8/8/8/8 w - - 0 1",
                         "////////k",
                         "9/9/9/9/9/9/9/9 w"};
    // Each of these must fail and leave the board, the side and the move number exactly as they
    // were passed in.
    for (const char* fen : bad) {
        TSchachbrett b = StartBoard;
        TZug z;
        z.SideToMove = 1;
        std::int16_t n = 42;
        EXPECT_FALSE(ReadFen(fen, b, z, nullptr, n)) << fen;
        EXPECT_EQ(b, StartBoard) << fen;
        EXPECT_EQ(z.SideToMove, 1) << fen;
        EXPECT_EQ(n, 42) << fen;
    }
}

TEST(Fen, FieldsAfterThePlacement)
{
    // The side is 1 for white, -1 for black and 0 when the field is absent. A move number still at
    // 99 means the field was missing or unreadable.
    struct Row {
        const char* fen;
        int side;
        int rights;
        Square ep;
        std::int16_t move;
    } rows[] = {
        {"8/8/8/8/8/8/8/8 w - - 0 1", 1, 0, 0, 1},
        {"88888888 w - - 0 1", 1, 0, 0, 1}, // ranks without slashes
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -1, 0x1E, 45, 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 5", 1, 0, 74, 5},
        // The last character is never read: the castling field loses its "q".
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq", 1, 0x0E, 0, 99},
        {"8/8/8/8/8/8/8/8", 0, 0, 0, 99},
        {"8/8/8/8/8/8/8/8 w - - 0 x", 1, 0, 0, 99},
    };
    // Traced square numbers: e3 is 21 + 4 + 2*10 = 45, and d6 is 21 + 3 + 5*10 = 74.
    for (const auto& r : rows) {
        TSchachbrett b;
        TZug z;
        std::int16_t n = 99;
        ASSERT_TRUE(ReadFen(r.fen, b, z, nullptr, n)) << r.fen;
        EXPECT_EQ(z.SideToMove, r.side) << r.fen;
        EXPECT_EQ(z.CastleRights, r.rights) << r.fen;
        EXPECT_EQ(z.EpSquare, r.ep) << r.fen;
        EXPECT_EQ(n, r.move) << r.fen;
        // Only the rows with an empty board are compared square by square.
        if (r.fen[0] == '8') {
            EXPECT_EQ(b, EmptyBoard) << r.fen;
        }
    }
}

TEST(Fen, WriterFieldsAndRoundTrip)
{
    TZug z;
    z.SideToMove = 1;
    z.CastleRights = 0x01; // the carried bit alone is no right
    EXPECT_EQ(FenOf(StartBoard, z, 1, nullptr),
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
    z.CastleRights = 0x1F;
    z.EpSquare = 45;
    z.SideToMove = -1;
    const std::string fen = FenOf(StartBoard, z, 12, nullptr);
    // The last 14 characters hold black to move, all four rights, e3 and move 12.
    EXPECT_EQ(fen.substr(fen.size() - 14), "b KQkq e3 0 12");

    const char* roundTrip[] = {
        kStart,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 37",
    };
    // Each FEN must come back character for character, so every field FenOf writes matches its
    // input form.
    for (const char* f : roundTrip) {
        TSchachbrett b;
        TZug zz;
        std::int16_t n = 0;
        ASSERT_TRUE(ReadFen(f, b, zz, nullptr, n));
        EXPECT_EQ(FenOf(b, zz, n, nullptr), f);
    }
}

TEST(Fen, HalfMoveClockIsAlwaysWrittenAsZero)
{
    TSchachbrett b;
    TZug z;
    std::int16_t n = 0;
    // The clock 37 is read without error, but FenOf always prints 0.
    ASSERT_TRUE(ReadFen("4k3/8/8/8/8/8/8/4K3 w - - 37 60", b, z, nullptr, n));
    EXPECT_EQ(FenOf(b, z, n, nullptr), "4k3/8/8/8/8/8/8/4K3 w - - 0 60");
}

TEST(Fen, Chess960CastlingLetters)
{
    // Rooks a1 and b1 left of the king on d1, b1 castles: X-FEN writes "B".
    TFischerInfo fi;
    fi.Active = 1;
    TSchachbrett b;
    TZug z;
    std::int16_t n = 0;
    // Both "B" and "b" become queen-side rights. The rooks are b1 = 22 and b8 = 92, and the king
    // is d1 = 24.
    ASSERT_TRUE(ReadFen("rr1k4/8/8/8/8/8/8/RR1K4 w Bb - 0 1", b, z, &fi, n));
    EXPECT_EQ(z.CastleRights, kCastleWhiteQueen | kCastleBlackQueen);
    EXPECT_EQ(fi.WhiteQueenRook, 22);
    EXPECT_EQ(fi.BlackQueenRook, 92);
    EXPECT_EQ(fi.WhiteKing, 24);
    EXPECT_EQ(FenOf(b, z, n, &fi), "rr1k4/8/8/8/8/8/8/RR1K4 w Bb - 0 1");
    // Without an active record the same castling is written "Q".
    EXPECT_EQ(FenOf(b, z, n, nullptr), "rr1k4/8/8/8/8/8/8/RR1K4 w Qq - 0 1");

    // Shredder letters name the rook's file, on either side of the king.
    TFischerInfo f2;
    f2.Active = 1;
    ASSERT_TRUE(
        ReadFen("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", b, z, &f2, n));
    EXPECT_EQ(z.CastleRights, 0x1E);
    EXPECT_EQ(f2.WhiteKingRook, 28);
    EXPECT_EQ(f2.WhiteQueenRook, 26);
    EXPECT_EQ(f2.BlackKingRook, 98);
    EXPECT_EQ(f2.BlackQueenRook, 96);
    EXPECT_EQ(f2.WhiteKing, 27);
    // Rooks straddle the king, so KQkq is the written form.
    EXPECT_EQ(FenOf(b, z, n, &f2),
              "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 0 9");

    // Letters are ignored without an active record.
    TZug z3;
    ASSERT_TRUE(ReadFen("rr1k4/8/8/8/8/8/8/RR1K4 w Bb - 0 1", b, z3, nullptr, n));
    EXPECT_EQ(z3.CastleRights, 0);
}

TEST(Fen, WhiteToMoveInFen)
{
    // An empty or blank string counts as white to move, and so does a FEN without a side field. A
    // 'b' or 'B' after leading spaces means black.
    EXPECT_TRUE(WhiteToMoveInFen(""));
    EXPECT_TRUE(WhiteToMoveInFen("   "));
    EXPECT_TRUE(WhiteToMoveInFen(kStart));
    EXPECT_FALSE(WhiteToMoveInFen("8/8/8/8/8/8/8/8 b - - 0 1"));
    EXPECT_FALSE(WhiteToMoveInFen("  8/8/8/8/8/8/8/8   B"));
    EXPECT_TRUE(WhiteToMoveInFen("8/8/8/8/8/8/8/8"));
}

TEST(Fen, BackRanks)
{
    // A valid rank has exactly eight piece letters in one case, bishops on opposite colours, and
    // the king between the rooks.
    EXPECT_TRUE(IsValidBackRank("RNBQKBNR"));
    EXPECT_TRUE(IsValidBackRank("rnbqkbnr"));
    EXPECT_FALSE(IsValidBackRank("BRBQKNNR")); // bishops on one colour
    EXPECT_FALSE(IsValidBackRank("KRRNNBBQ")); // king not between the rooks
    EXPECT_FALSE(IsValidBackRank("RNBQKBN"));
    EXPECT_FALSE(IsValidBackRank("RNBQKBNX"));
    EXPECT_EQ(Chess960StartFen("nrbbqknr"),
              "nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w KQkq - 0 1");
    // An invalid rank yields an empty string instead of a FEN.
    EXPECT_EQ(Chess960StartFen("RNBQKBN"), "");

    // The fixed seed makes the 3000 draws repeatable. More than 800 distinct results shows the
    // draws spread widely over the arrangements.
    std::mt19937 rng(5);
    std::set<std::string> seen;
    for (int i = 0; i < 3000; ++i) {
        const std::string r = RandomBackRank(&rng);
        ASSERT_TRUE(IsValidBackRank(r)) << r;
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 800u); // of the 960 arrangements
    // Called without a generator, RandomBackRank still returns a valid rank.
    EXPECT_TRUE(IsValidBackRank(RandomBackRank()));
}

TEST(Fen, SquareNames)
{
    EXPECT_EQ(SquareName(21), "a1");
    EXPECT_EQ(SquareName(55), "e4");
    EXPECT_EQ(SquareName(98), "h8");
    // Numbers outside the 8x8 playing squares have no name.
    EXPECT_EQ(SquareName(20), "");
    EXPECT_EQ(SquareName(-5), "");
}
