#include "chess/fen.h"
#include "chess/rules.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv::chess;

namespace {

struct Pos {
    TSchachbrett board{};
    TZug zug{};
    TFischerInfo fi{};
};

Pos load(const char* fen, bool chess960 = false)
{
    Pos p;
    p.fi.Active = chess960 ? 1 : 0;
    std::int16_t n = 1;
    EXPECT_TRUE(ReadFen(fen, p.board, p.zug, &p.fi, n)) << fen;
    return p;
}

bool contains(const TargetList& l, Square s)
{
    return std::find(l.begin(), l.end(), s) != l.end();
}

} // namespace

TEST(Rules, TablesAndNumbering)
{
    EXPECT_EQ(Sq120To64(21), 0);
    EXPECT_EQ(Sq120To64(98), 63);
    EXPECT_EQ(Sq64To120(63), 98);
    EXPECT_EQ(kSquareColour[Sq120To64(21)], 1); // a1 dark
    EXPECT_EQ(kSquareColour[Sq120To64(28)], 0); // h1 light
}

TEST(Rules, TargetFunctionsWithoutListFail)
{
    EXPECT_EQ(QueenTargets(25, 1, StartBoard, nullptr), -1);
    EXPECT_EQ(KnightTargets(22, 1, StartBoard, nullptr), -1);
    EXPECT_EQ(PawnTargets(35, TZug{}, StartBoard, nullptr), -1);
}

TEST(Rules, TargetsComeInDirectionTableOrder)
{
    TargetList l{99}; // cleared first
    Pos p = load("8/8/8/8/3R4/8/8/k6K w - - 0 1");
    ASSERT_EQ(RookTargets(54, 1, p.board, &l), 0);
    // -1 (left) first: c4 b4 a4, then +10 (up): d5 ..
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], 53);
    EXPECT_EQ(l[1], 52);
    EXPECT_EQ(l[2], 51);
    EXPECT_EQ(l[3], 64);
    EXPECT_EQ(l.size(), 14u);
}

TEST(Rules, StartPositionListsTwentyMovesInBoardOrder)
{
    TZug zug;
    zug.SideToMove = 1;
    zug.CastleRights = 0x1E;
    LegalMoveList list;
    EXPECT_EQ(CountLegalMoves(StartBoard, zug, &list), 20);
    ASSERT_EQ(list.size(), 20u);
    const LegalMoveItem expectedHead[] = {{"22", 41}, {"22", 43}, {"27", 46}, {"27", 48},
                                          {"31", 41}, {"31", 51}, {"32", 42}, {"32", 52}};
    for (std::size_t i = 0; i < std::size(expectedHead); ++i)
        EXPECT_EQ(list[i], expectedHead[i]) << i;
    EXPECT_EQ(list.back(), (LegalMoveItem{"38", 58}));
}

TEST(Rules, PromotionPushCountsFour)
{
    Pos p = load("7k/1P6/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(CountLegalMoves(p.board, p.zug), 4 + 3);
}

TEST(Rules, StandardCastlingAttackRules)
{
    // f1 attacked by the rook on f8: no king-side castling.
    Pos p = load("5r1k/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    TargetList l;
    KingTargets(25, p.zug, p.board, &l);
    EXPECT_FALSE(contains(l, 27));
    EXPECT_TRUE(contains(l, 23));
    // Only b1 attacked: queen-side castling is still generated.
    p = load("1r5k/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    KingTargets(25, p.zug, p.board, &l);
    EXPECT_TRUE(contains(l, 23));
    EXPECT_TRUE(contains(l, 27));
    // ... but not with b1 occupied.
    p = load("7k/8/8/8/8/8/8/RN2K2R w KQ - 0 1");
    KingTargets(25, p.zug, p.board, &l);
    EXPECT_FALSE(contains(l, 23));
}

TEST(Rules, Chess960CastlingNeedsItsFlag)
{
    Pos p = load("1k5r/8/8/8/8/8/8/RK5R w KQ - 0 1", true);
    ASSERT_EQ(p.fi.WhiteKing, 22);
    ASSERT_EQ(p.fi.WhiteKingRook, 28);
    TZug z = p.zug;
    z.FromSq = 22;
    z.ToSq = 27;
    z.CastleKind = Castling::KingSide960;
    EXPECT_TRUE(IsLegalMove(p.board, z, &p.fi));
    z.CastleKind = Castling::None; // g1 is no king step from b1
    EXPECT_FALSE(IsLegalMove(p.board, z, &p.fi));
    // An attacked square on the king's way forbids it.
    Pos q = load("1k3r2/8/8/8/8/8/8/RK5R w KQ - 0 1", true);
    z = q.zug;
    z.FromSq = 22;
    z.ToSq = 27;
    z.CastleKind = Castling::KingSide960;
    EXPECT_FALSE(IsLegalMove(q.board, z, &q.fi));
}

TEST(Rules, Chess960CastlingRookMayNotShieldTheKingsDestination)
{
    // The queen on a1 looks at c1 once the rook has left b1.
    Pos p = load("4r3/3k4/8/8/8/8/6PP/qR1K1R2 w KQ - 0 1", true);
    ASSERT_EQ(p.fi.WhiteQueenRook, 22);
    TZug z = p.zug;
    z.FromSq = 24;
    z.ToSq = 23;
    z.CastleKind = Castling::QueenSide960;
    EXPECT_FALSE(IsLegalMove(p.board, z, &p.fi));
}

TEST(Rules, MissingKingMakesEveryMoveIllegal)
{
    Pos p = load("4k3/8/8/8/8/8/4P3/8 w - - 0 1");
    TZug z = p.zug;
    z.FromSq = 35;
    z.ToSq = 45;
    EXPECT_FALSE(IsLegalMove(p.board, z, nullptr));
    EXPECT_EQ(CountLegalMoves(p.board, p.zug), 0);
    EXPECT_EQ(GameState(p.board, p.zug), kPlayOn);
}

TEST(Rules, LegalityBasics)
{
    Pos p = load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    struct Row {
        Square from, to;
        bool legal;
    } rows[] = {{35, 55, true},
                {35, 65, false},
                {22, 43, true},
                {22, 34, false},
                {85, 65, false} /* Black's pawn, White to move */,
                {0, 21, false},
                {25, 25, false}};
    for (const auto& r : rows) {
        TZug z = p.zug;
        z.FromSq = r.from;
        z.ToSq = r.to;
        EXPECT_EQ(IsLegalMove(p.board, z, nullptr), r.legal) << r.from << "-" << r.to;
    }
    // Pinned knight and en passant that would expose the king.
    Pos pin = load("4k3/8/8/8/4r3/8/4N3/4K3 w - - 0 1");
    TZug z = pin.zug;
    z.FromSq = 35;
    z.ToSq = 54;
    EXPECT_FALSE(IsLegalMove(pin.board, z, nullptr));
    Pos ep = load("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
    z = ep.zug;
    z.FromSq = 65;
    z.ToSq = 74;
    EXPECT_FALSE(IsLegalMove(ep.board, z, nullptr));
}

TEST(Rules, GameStates)
{
    struct Row {
        const char* fen;
        GameStateCode state;
    } rows[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 0 1", kCheckmate},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", kStalemate},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", kNoMatingMaterial},
        {"4k3/8/8/8/8/8/8/3BK3 b - - 0 1", kNoMatingMaterial},
        {"4k3/p7/8/8/8/8/8/4K1N1 w - - 0 1", kPlayOn}, // the knight can mate against a rook pawn
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", kPlayOn},
    };
    for (const auto& r : rows) {
        Pos p = load(r.fen);
        EXPECT_EQ(GameState(p.board, p.zug), r.state) << r.fen;
    }
}

TEST(Rules, CanStillMateMaterialTable)
{
    struct Row {
        const char* fen;
        bool white, black;
    } rows[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", false, false},
        {"4k3/7p/8/8/8/8/8/4KN2 w - - 0 1", true, true},   // rook pawn for the knight
        {"4k3/3p4/8/8/8/8/8/4KN2 w - - 0 1", false, true}, // a centre pawn is not enough
        {"4k3/3p4/8/8/8/8/8/4KB2 w - - 0 1", false, true}, // bishop vs one pawn
        {"4k3/2pp4/8/8/8/8/8/4KB2 w - - 0 1", true, true}, // ... vs two pawns
        {"3bk3/3p4/8/8/8/8/8/4KB2 w - - 0 1", true, true}, // ... vs pawn and bishop
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false, false}, // two knights vs bare king
        {"4kb2/8/8/8/8/8/8/3NKN2 w - - 0 1", true, false}, // ... vs a bishop
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", true, false},
        {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", true, false},
    };
    for (const auto& r : rows) {
        Pos p = load(r.fen);
        EXPECT_EQ(CanStillMate(p.board, true), r.white) << r.fen;
        EXPECT_EQ(CanStillMate(p.board, false), r.black) << r.fen;
    }
}

TEST(Rules, StartPositionTests)
{
    EXPECT_TRUE(IsStartPosition(StartBoard));
    EXPECT_FALSE(IsChess960Setup(StartBoard));
    TSchachbrett swapped = StartBoard; // knight and bishop swapped, king and rooks standard
    std::swap(swapped[22], swapped[23]);
    EXPECT_FALSE(IsChess960Setup(swapped));
    Pos c = load("nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w KQkq - 0 1");
    EXPECT_TRUE(IsChess960Setup(c.board));
    c.board[45] = kPawn;
    EXPECT_FALSE(IsChess960Setup(c.board));
}

TEST(Rules, FischerInfoFromBoard)
{
    Pos p = load("nrbbqknr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKNR w KQkq - 0 1");
    TFischerInfo fi;
    FischerInfoFromBoard(&fi, p.board);
    EXPECT_EQ(fi.Active, 1);
    EXPECT_EQ(fi.WhiteQueenRook, 22);
    EXPECT_EQ(fi.WhiteKingRook, 28);
    EXPECT_EQ(fi.WhiteKing, 26);
    EXPECT_EQ(fi.BlackQueenRook, 92);
    EXPECT_EQ(fi.BlackKingRook, 98);
    EXPECT_EQ(fi.BlackKing, 96);
    FischerInfoFromBoard(nullptr, p.board); // no crash
}

TEST(Rules, CapturedPieceOf)
{
    Pos p = load("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    TZug z = p.zug;
    z.FromSq = 65;
    z.ToSq = 74;
    z.EpCaptureSq = 64;
    EXPECT_EQ(CapturedPieceOf(p.board, z), -kPawn);
    z.EpCaptureSq = 0;
    EXPECT_EQ(CapturedPieceOf(p.board, z), kEmpty);
}

TEST(Rules, MakeMoveRecordsAndMoves)
{
    // En passant: pawn removed, text "dxe6", side flips.
    Pos p = load("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    std::string text;
    MakeMove(p.board, p.zug, 64, 75, 0, false, nullptr, &text);
    EXPECT_EQ(text, "dxe6");
    EXPECT_EQ(p.zug.EpCaptureSq, 65);
    EXPECT_EQ(p.board[65], kEmpty);
    EXPECT_EQ(p.board[75], kPawn);
    EXPECT_EQ(p.zug.SideToMove, -1);

    // Standard castling moves the rook and clears both rights.
    p = load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    MakeMove(p.board, p.zug, 25, 27, 0, false, nullptr, &text);
    EXPECT_EQ(text, "O-O");
    EXPECT_EQ(p.zug.CastleKind, Castling::KingSide);
    EXPECT_EQ(p.board[26], kRook);
    EXPECT_EQ(p.board[28], kEmpty);
    EXPECT_EQ(p.zug.CastleRights, kCastleBlackKing | kCastleBlackQueen);
    // Black takes the rook on a1's partner square: capture on h... a rook move clears its right.
    MakeMove(p.board, p.zug, 91, 21, 0, false, nullptr, &text);
    EXPECT_EQ(text, "Txa1");
    EXPECT_EQ(p.zug.Captured, kRook);
    EXPECT_EQ(p.zug.CastleRights, kCastleBlackKing);

    // Promotion takes the mover's colour; a double step sets the ep square.
    p = load("4k3/8/8/8/8/8/1p2P3/4K3 b - - 0 1");
    MakeMove(p.board, p.zug, 32, 22, kQueen, false, nullptr, &text);
    EXPECT_EQ(text, "b1=D");
    EXPECT_EQ(p.board[22], -kQueen);
    MakeMove(p.board, p.zug, 35, 55, 0, false, nullptr, &text);
    EXPECT_EQ(p.zug.EpSquare, 45);
}

TEST(Rules, MakeMoveChess960Castling)
{
    struct Row {
        const char* fen;
        Square from, to;
        Square kingTo, rookTo, rookFrom;
    } rows[] = {
        {"1k5r/8/8/8/8/8/8/RK5R w KQ - 0 1", 22, 27, 27, 26, 28},    // b1 king, far rook
        {"1k5r/8/8/8/8/8/8/1R1K1R2 w KQ - 0 1", 24, 23, 23, 24, 22}, // king d1 -> c1, rook b1 -> d1
        {"1k5r/8/8/8/8/8/8/R5KR w KQ - 0 1", 27, 27, 27, 26, 28},    // king already on g1
        {"1k5r/8/8/8/8/8/8/R2KR3 w KQ - 0 1", 24, 27, 27, 26, 25},   // rook e1 beside the king
    };
    for (const auto& r : rows) {
        Pos p = load(r.fen, true);
        std::string text;
        TZug probe = p.zug;
        probe.FromSq = r.from;
        probe.ToSq = r.to;
        probe.CastleKind = r.to % 10 == 7 ? Castling::KingSide960 : Castling::QueenSide960;
        EXPECT_TRUE(IsLegalMove(p.board, probe, &p.fi)) << r.fen;
        MakeMove(p.board, p.zug, r.from, r.to, 0, true, &p.fi, &text);
        EXPECT_EQ(text, r.to % 10 == 7 ? "o-o" : "o-o-o") << r.fen;
        EXPECT_EQ(p.board[r.kingTo], kKing) << r.fen;
        EXPECT_EQ(p.board[r.rookTo], kRook) << r.fen;
        if (r.rookFrom != r.kingTo && r.rookFrom != r.rookTo) {
            EXPECT_EQ(p.board[r.rookFrom], kEmpty) << r.fen;
        }
        if (r.from != r.kingTo && r.from != r.rookTo) {
            EXPECT_EQ(p.board[r.from], kEmpty) << r.fen;
        }
        EXPECT_EQ(p.zug.Captured, kEmpty) << r.fen;
        EXPECT_EQ(p.zug.CastleRights & (kCastleWhiteKing | kCastleWhiteQueen), 0) << r.fen;
    }
}

TEST(Rules, CountLegalMovesCastlesByTheStandardRuleInChess960Games)
{
    // King b1, rooks a1 and h1: Chess960 allows o-o (and IsLegalMove says
    // so), the count keeps to the standard rule and has no castling.
    Pos p = load("1k5r/8/8/8/8/8/8/RK5R w KQ - 0 1", true);
    TargetList l;
    KingTargets960(22, p.zug, p.board, &p.fi, &l);
    EXPECT_TRUE(contains(l, -27));
    EXPECT_FALSE(contains(l, 27));
    LegalMoveList list;
    const int counted = CountLegalMoves(p.board, p.zug, &list);
    EXPECT_EQ(counted, static_cast<int>(list.size()));
    for (const auto& item : list)
        EXPECT_FALSE(item.text == "22" && item.target == 27);
    // The standard position counts its castlings, listed after the king steps.
    Pos s = load("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    list.clear();
    EXPECT_EQ(CountLegalMoves(s.board, s.zug, &list), 26);
    const auto king = std::find_if(list.begin(), list.end(),
                                   [](const LegalMoveItem& i) { return i.text == "25"; });
    ASSERT_NE(king, list.end());
    EXPECT_EQ(*(king + 5), (LegalMoveItem{"25", 27}));
    EXPECT_EQ(*(king + 6), (LegalMoveItem{"25", 23}));
}

TEST(Rules, BoardWithoutBorderIsReadSafely)
{
    // A zero-filled array has no border: rays must still stop at the edge.
    TSchachbrett bare{};
    bare[25] = kKing;
    bare[95] = -kKing;
    bare[28] = -kRook;
    EXPECT_TRUE(IsAttacked(25, 1, bare));
    EXPECT_FALSE(IsAttacked(45, 1, bare));
    TZug z;
    z.SideToMove = 1;
    EXPECT_GT(CountLegalMoves(bare, z), 0);
}
