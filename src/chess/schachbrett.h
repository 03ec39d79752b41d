#pragma once

// The position model every chess part shares.
//
// Squares (10x12 mailbox): a board is 120 signed integers; the playing
// squares are 10 * (rank + 1) + file with file 1..8 (a..h) and rank 1..8, so
// a1 = 21, e1 = 25, h1 = 28, a8 = 91, h8 = 98. The other 56 entries are the
// border (piece code 100), which stops every ray without a bounds check.
// A second numbering 0..63 (a1 = 0, b1 = 1, ... h8 = 63) serves iteration and
// naming; whole-board loops run a1, b1 ... h1, a2 ... h8.
//
// Pieces (the colour sign): 0 empty, White 1 pawn, 2 rook, 3 bishop,
// 4 knight, 5 queen, 6 king; Black the negated codes. Note the order pawn,
// rook, bishop, knight, queen, king: every table is indexed this way.

#include <array>
#include <cstdint>

namespace qv::chess {

using Square = std::int32_t;
using Piece = std::int32_t;

inline constexpr Piece kEmpty = 0;
inline constexpr Piece kPawn = 1;
inline constexpr Piece kRook = 2;
inline constexpr Piece kBishop = 3;
inline constexpr Piece kKnight = 4;
inline constexpr Piece kQueen = 5;
inline constexpr Piece kKing = 6;
inline constexpr Piece kBorder = 100;

inline constexpr Square kNoSquare = 0;

// The squares the rules name: the castling squares of both back ranks.
namespace sq {
inline constexpr Square a1 = 21, b1 = 22, c1 = 23, d1 = 24, e1 = 25, f1 = 26, g1 = 27, h1 = 28;
inline constexpr Square a8 = 91, b8 = 92, c8 = 93, d8 = 94, e8 = 95, f8 = 96, g8 = 97, h8 = 98;
} // namespace sq

constexpr bool IsPlayingSquare(Square s)
{
    return s >= sq::a1 && s <= sq::h8 && s % 10 >= 1 && s % 10 <= 8;
}
// Rank 1..8 and file 1..8 (a..h) of a playing square.
constexpr int RankOf(Square s)
{
    return s / 10 - 1;
}
constexpr int FileOf(Square s)
{
    return s % 10;
}
// The square of that file (1..8) on the back rank of `side` (1 White).
constexpr Square BackRankSquare(int side, int file)
{
    return (side == 1 ? sq::a1 : sq::a8) - 1 + file;
}

constexpr Square mailboxIndex(int file0, int rank0)
{
    return 10 * (rank0 + 2) + file0 + 1;
}
static_assert(mailboxIndex(0, 0) == 21, "a1");
static_assert(mailboxIndex(7, 7) == 98, "h8");

constexpr std::uint8_t Sq120To64(Square sq)
{
    return static_cast<std::uint8_t>((sq / 10) * 8 + (sq % 10) - 17);
}
constexpr std::uint8_t Sq64To120(int i)
{
    return static_cast<std::uint8_t>((i / 8) * 10 + (i % 8) + 21);
}
static_assert(Sq120To64(21) == 0 && Sq120To64(98) == 63 && Sq64To120(63) == 98);

using TSchachbrett = std::array<std::int32_t, 120>;

inline constexpr TSchachbrett EmptyBoard = [] {
    TSchachbrett b{};
    for (auto& sq : b)
        sq = kBorder;
    for (int i = 0; i < 64; ++i)
        b[Sq64To120(i)] = kEmpty;
    return b;
}();

inline constexpr TSchachbrett StartBoard = [] {
    TSchachbrett b = EmptyBoard;
    constexpr std::array<Piece, 8> backRank = {kRook, kKnight, kBishop, kQueen,
                                               kKing, kBishop, kKnight, kRook};
    for (int f = 0; f < 8; ++f) {
        b[mailboxIndex(f, 0)] = backRank[f];
        b[mailboxIndex(f, 1)] = kPawn;
        b[mailboxIndex(f, 6)] = -kPawn;
        b[mailboxIndex(f, 7)] = -backRank[f];
    }
    return b;
}();
static_assert(StartBoard[25] == kKing && StartBoard[95] == -kKing && StartBoard[0] == kBorder);

// Castling-right bits of TZug::CastleRights. Bit 0x01 is carried along and
// read by nobody (the board writes 0x1F at the start, the notation 0x1E).
inline constexpr std::uint8_t kCastleWhiteKing = 0x02;
inline constexpr std::uint8_t kCastleWhiteQueen = 0x04;
inline constexpr std::uint8_t kCastleBlackKing = 0x08;
inline constexpr std::uint8_t kCastleBlackQueen = 0x10;

// NotationFlags bits (low byte).
inline constexpr std::int32_t kFlagStartMarker = 0x01; // "$998"
inline constexpr std::int32_t kFlagEndMarker = 0x02;   // "$999"
inline constexpr std::int32_t kFlagFromFile = 0x10;
inline constexpr std::int32_t kFlagFromRank = 0x20;
inline constexpr std::int32_t kFlagCheck = 0x40;
inline constexpr std::int32_t kFlagMate = 0x80;

// How a move castles (TZug::CastleKind, Move::castleKind), with the design's
// codes; the Chess960 forms name the side the same way.
enum class Castling : std::int32_t {
    None = 0,
    KingSide = 1,
    QueenSide = 2,
    KingSide960 = 3,
    QueenSide960 = 4,
};
constexpr bool IsChess960Castling(Castling c)
{
    return c == Castling::KingSide960 || c == Castling::QueenSide960;
}

// The state of a position together with the move that led to it. Components
// copy it as a whole; the field order is the design's.
struct TZug {
    std::uint8_t CastleRights = 0;
    std::int32_t EpSquare = 0;   // square passed over by a double step; 0 none
    std::int32_t SideToMove = 0; // 1 White, -1 Black, 0 unknown
    std::int32_t FromSq = 0;
    std::int32_t ToSq = 0; // for castling the king's destination (g or c file)
    std::int32_t EpCaptureSq = 0;
    Castling CastleKind = Castling::None;
    std::int32_t Promotion = 0; // signed piece code the pawn became
    std::int32_t Captured = 0;  // piece that stood on ToSq (0 for en passant)
    std::int32_t NotationFlags = 0;
    std::int32_t MoveAssessment = 0; // 0 none, 1 "!", 2 "!!", 3 "?", 4 "??", 5 "!?", 6 "?!"
    std::uint8_t PositionNag = 0;
    std::uint8_t PrefixNag = 0;

    bool operator==(const TZug&) const = default;
};
using PZug = TZug*;

// Where the castling pieces of a Chess960 game started (mailbox squares).
// Inactive (Active == 0) for a standard game.
struct TFischerInfo {
    std::uint8_t Active = 0;
    std::int32_t WhiteQueenRook = 0;
    std::int32_t WhiteKingRook = 0;
    std::int32_t BlackQueenRook = 0;
    std::int32_t BlackKingRook = 0;
    std::int32_t WhiteKing = 0;
    std::int32_t BlackKing = 0;

    bool operator==(const TFischerInfo&) const = default;
};

} // namespace qv::chess
