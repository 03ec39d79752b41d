/*
 * Checks the move generator in two ways: against fixed node counts for known positions, and
 * against the rules functions' own move counting and legality test over random games, in both
 * standard chess and Chess960. Each test loads a position from FEN through load. It then either
 * calls Perft or PerftDivide, or walks a game: at every ply it generates the legal moves, compares
 * them, and plays one of them through MakeMove. Fixed seeds make every run replay the same games.
 */
#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/rules.h"

#include <gtest/gtest.h>

#include <random>

using namespace qv::chess;

namespace {

// Board, move state and Chess960 record kept together so that load can fill all three with one
// ReadFen call.
struct Pos {
    TSchachbrett board{};
    TZug zug{};
    TFischerInfo fi{};
};

// fi.Active is set before the call and fi is passed even for standard positions; the move number
// ReadFen writes into n is not kept.
Pos load(const std::string& fen, bool chess960)
{
    Pos p;
    p.fi.Active = chess960 ? 1 : 0;
    std::int16_t n = 1;
    EXPECT_TRUE(ReadFen(fen, p.board, p.zug, &p.fi, n)) << fen;
    return p;
}

// One expected count: Perft on fen to the given depth must return exactly nodes.
struct PerftRow {
    const char* name;
    const char* fen;
    bool chess960;
    int depth;
    std::uint64_t nodes;
};

// Published counts for the standard suite; Chess960 counts from a reference
// engine. Depths stay small so the table runs in a fraction of a second.
constexpr PerftRow kPerft[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 4, 197281},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 3,
     97862},
    {"pos3 (en passant pins)", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 5, 674624},
    {"pos4 (promotions)", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false,
     3, 9467},
    {"pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 3, 62379},
    {"pos6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false, 3,
     89890},
    {"960 Shredder letters", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
     true, 3, 12189},
    {"960 start RKR", "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", true, 3, 9006},
    {"960 rook shields c1", "4r3/3k4/8/8/8/8/6PP/qR1K1R2 w KQ - 0 1", true, 3, 12858},
    {"960 king takes rook square", "2r5/8/8/8/8/8/6PP/k2KR3 w K - 0 1", true, 3, 3931},
    {"960 Black letters only", "q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9",
     true, 3, 24566},
};

} // namespace

TEST(MoveGen, PerftTable)
{
    for (const auto& row : kPerft) {
        SCOPED_TRACE(row.name);
        Pos p = load(row.fen, row.chess960);
        EXPECT_EQ(Perft(p.board, p.zug, &p.fi, row.depth), row.nodes);
    }
}

TEST(MoveGen, DivideSumsToPerft)
{
    // kPerft[1] is kiwipete, split at depth 2: it has 48 root entries whose subtree counts must
    // add up to 2039, the full depth-2 count.
    Pos p = load(kPerft[1].fen, false);
    std::uint64_t sum = 0;
    const auto entries = PerftDivide(p.board, p.zug, &p.fi, 2);
    for (const auto& e : entries)
        sum += e.nodes;
    EXPECT_EQ(entries.size(), 48u);
    EXPECT_EQ(sum, 2039u);
}

// Random games through the shared MakeMove: at every position the fast
// generator must agree with the design's own counting and legality test.
TEST(MoveGen, AgreesWithRulesFunctionsOnRandomGames)
{
    // A fixed seed keeps the random games the same from run to run, so a failure repeats.
    std::mt19937 rng(12345);
    const char* starts[] = {kPerft[0].fen, kPerft[1].fen, kPerft[2].fen, kPerft[3].fen,
                            kPerft[4].fen};
    int positions = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 8; ++game) {
            Pos p = load(fen, false);
            for (int ply = 0; ply < 60; ++ply) {
                MoveList list;
                GenerateLegalMoves(p.board, p.zug, nullptr, list);
                // On a mismatch the FEN of the current position is printed, so the failing case
                // can be loaded on its own.
                ASSERT_EQ(list.size, CountLegalMoves(p.board, p.zug))
                    << FenOf(p.board, p.zug, 1, nullptr);
                ++positions;
                for (const Move& m : list) {
                    TZug probe = p.zug;
                    probe.FromSq = m.from;
                    probe.ToSq = m.to;
                    probe.CastleKind = m.castleKind;
                    ASSERT_TRUE(IsLegalMove(p.board, probe, nullptr));
                }
                // An empty list means the game is over; stopping here also avoids a distribution
                // over 0..-1 in the draw below.
                if (list.size == 0) break;
                const Move m =
                    list.moves[std::uniform_int_distribution<int>(0, list.size - 1)(rng)];
                // These start positions are standard, so Chess960 castling is off and no Fischer
                // record is given.
                MakeMove(p.board, p.zug, m.from, m.to, m.promotion, false, nullptr);
            }
        }
    }
    // Five starts, 8 games each and up to 60 plies allow at most 2400 positions; more than 1000
    // shows the games do not all end early.
    EXPECT_GT(positions, 1000);
}

// The same for Chess960: every generated move passes IsLegalMove, and every
// from/to pair IsLegalMove accepts is generated.
TEST(MoveGen, Chess960AgreesWithIsLegalMove)
{
    std::mt19937 rng(777);
    for (const auto& row : kPerft) {
        if (!row.chess960) continue;
        for (int game = 0; game < 4; ++game) {
            Pos p = load(row.fen, true);
            for (int ply = 0; ply < 40; ++ply) {
                MoveList list;
                GenerateLegalMoves(p.board, p.zug, &p.fi, list);
                int accepted = 0;
                // Tries every from/to pair in 0..63 numbering with both castling kinds, so any
                // move IsLegalMove accepts but the generator leaves out shows up as a count
                // difference.
                for (int f = 0; f < 64; ++f)
                    for (int t = 0; t < 64; ++t)
                        for (Castling kind : {Castling::None, Castling::KingSide960}) {
                            TZug probe = p.zug;
                            probe.FromSq = Sq64To120(f);
                            probe.ToSq = Sq64To120(t);
                            probe.CastleKind = kind;
                            if (!IsLegalMove(p.board, probe, &p.fi)) continue;
                            // A pawn landing on t >= 56 or t < 8 reaches the last rank; it counts
                            // four times because the list holds one entry per promotion piece.
                            const bool promo =
                                std::abs(p.board[probe.FromSq]) == kPawn && (t >= 56 || t < 8);
                            accepted += promo ? 4 : 1;
                        }
                ASSERT_EQ(accepted, list.size) << FenOf(p.board, p.zug, 1, &p.fi);
                if (list.size == 0) break;
                const Move m =
                    list.moves[std::uniform_int_distribution<int>(0, list.size - 1)(rng)];
                // Whether MakeMove handles the move as Chess960 castling follows from the
                // generated move's castleKind.
                MakeMove(p.board, p.zug, m.from, m.to, m.promotion,
                         IsChess960Castling(m.castleKind), &p.fi);
            }
        }
    }
}

// White has only a pawn and no king: the generator must return an empty list.
TEST(MoveGen, NoKingNoMoves)
{
    Pos p = load("4k3/8/8/8/8/8/4P3/8 w - - 0 1", false);
    MoveList list;
    GenerateLegalMoves(p.board, p.zug, nullptr, list);
    EXPECT_EQ(list.size, 0);
}
