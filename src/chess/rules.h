#pragma once

// The rules library: stateless free functions on a board and the TZug that
// carries the position's state (castling rights, en-passant square, side to
// move). Every function works on the caller's data or on a copy of it and
// never changes the caller's board unless its name says it makes a move.
//
// Target lists are ordered lists of mailbox squares, in the order the
// direction tables below produce them. A Chess960 castling target is the
// negated destination of the king (-27, -23, -97, -93), which keeps it apart
// from an ordinary king step to the same square. The list functions clear
// the list first and return 0, or -1 when no list was supplied.

#include "chess/schachbrett.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::chess {

// The order of each table is the order in which targets are produced.
inline constexpr std::array<int, 8> kQueenDirections{-9, -11, 9, 11, -1, 10, 1, -10};
inline constexpr std::array<int, 4> kRookDirections{-1, 10, 1, -10};
inline constexpr std::array<int, 4> kBishopDirections{-9, -11, 9, 11};
inline constexpr std::array<int, 8> kKnightOffsets{19, 21, 12, -8, -19, -21, -12, 8};

// Indexed 0..63 (a1 = 0): 1 for a dark square, 0 for a light one.
inline constexpr std::array<std::uint8_t, 64> kSquareColour = [] {
    std::array<std::uint8_t, 64> c{};
    for (int i = 0; i < 64; ++i)
        c[i] = ((i / 8 + i % 8) % 2 == 0) ? 1 : 0;
    return c;
}();
static_assert(kSquareColour[0] == 1 && kSquareColour[7] == 0 && kSquareColour[63] == 1);

using TargetList = std::vector<Square>;

// --- Targets per piece --------------------------------------------------

// Sliding targets for a piece of `side` (1 White, -1 Black) standing on from:
// each ray ends at the border, before an own piece or on the first enemy.
int QueenTargets(Square from, int side, const TSchachbrett& board, TargetList* list);
int RookTargets(Square from, int side, const TSchachbrett& board, TargetList* list);
int BishopTargets(Square from, int side, const TSchachbrett& board, TargetList* list);
int KnightTargets(Square from, int side, const TSchachbrett& board, TargetList* list);

// King steps for zug.SideToMove plus standard castling (e1/e8 king with the
// rook on its corner; the squares the king crosses must not be attacked).
int KingTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list);

// King steps plus Chess960 castling (targets -27/-23/-97/-93) when fi is
// given and Active; without an active fi it behaves as KingTargets.
int KingTargets960(Square from, const TZug& zug, const TSchachbrett& board, const TFischerInfo* fi,
                   TargetList* list);

// Pushes (double step from the start rank) and captures, en passant included,
// for a pawn of zug.SideToMove.
int PawnTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list);

// --- Attacks, kings, legality -------------------------------------------

// True when a piece of the side opposite to `side` attacks sq (a side other
// than 1 counts as Black, as everywhere in this library).
bool IsAttacked(Square sq, int side, const TSchachbrett& board);

// The square of that side's king (first in a1..h8 order), -1 when none.
Square FindKing(bool white, const TSchachbrett& board);

// Is the move zug.FromSq -> zug.ToSq legal for zug.SideToMove (a value other
// than 1 counts as Black)? zug.CastleKind 3 or 4 asks for a Chess960
// castling to ToSq, which needs an active fi. A position without the mover's
// king makes every move illegal. fi may be null.
bool IsLegalMove(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi);

// One legal move as CountLegalMoves lists it: the decimal text of the
// from-square (e.g. "22" for b1) with the target square attached.
struct LegalMoveItem {
    std::string text;
    Square target = 0;
    bool operator==(const LegalMoveItem&) const = default;
};
using LegalMoveList = std::vector<LegalMoveItem>;

// Number of legal moves of zug.SideToMove, a promotion counting four; 0 when
// that side has no king. King moves use standard castling only, also in
// Chess960 games (the generator's CastlingRule::StandardOnly). When list is given, each legal move
// (a promotion once) is appended in a1..h8 and target order. -1 on an internal error.
int CountLegalMoves(const TSchachbrett& board, const TZug& zug, LegalMoveList* list = nullptr);

// --- Game end and material ---------------------------------------------

// What GameState reports, with the design's codes.
enum class GameStateCode : std::int32_t {
    PlayOn = 0,
    Checkmate = 1,
    Stalemate = 2,
    NoMatingMaterial = 3, // neither side can mate
};
inline constexpr GameStateCode kPlayOn = GameStateCode::PlayOn;
inline constexpr GameStateCode kCheckmate = GameStateCode::Checkmate;
inline constexpr GameStateCode kStalemate = GameStateCode::Stalemate;
inline constexpr GameStateCode kNoMatingMaterial = GameStateCode::NoMatingMaterial;

// A side to move without a king gives PlayOn.
GameStateCode GameState(const TSchachbrett& board, const TZug& zug);

// False when that side has no material left to mate with (judged against the
// other side's material: a lone knight mates only against a rook pawn, etc.).
bool CanStillMate(const TSchachbrett& board, bool white);

// The piece a move takes: board[EpCaptureSq] for an en-passant capture,
// else board[ToSq]. Ask with the board before the move.
Piece CapturedPieceOf(const TSchachbrett& board, const TZug& zug);

// --- Start positions ----------------------------------------------------

bool IsStartPosition(const TSchachbrett& board);

// True for a start arrangement (full back ranks, pawns on ranks 2 and 7)
// that is not the standard one in king or rook placement.
bool IsChess960Setup(const TSchachbrett& board);

// Fills fi (Active = 1) from where the kings and rooks stand: the first rook
// of a colour in a1..h8 order is the queen-side rook, the next the king-side
// one. fi null: nothing happens.
void FischerInfoFromBoard(TFischerInfo* fi, const TSchachbrett& board);

// --- Making a move --------------------------------------------------------

// The one implementation of making a move on a position, shared by
// CurrentPosition, the board and the notation. Records the move in zug
// (FromSq, ToSq, Captured, EpCaptureSq, EpSquare, Promotion, CastleKind and
// the notation flags; MoveAssessment cleared), updates the castling rights,
// flips SideToMove and changes board: en passant removes the passed pawn,
// castling moves the rook too, a promotion puts `promotion` (signed piece
// code, 0 none) on the to-square.
//
// c960 marks a Chess960 castling: with an active fi the king's move from its
// start square to g1/c1 (g8/c8) castles with the rook recorded in fi. Without
// c960 a king move e1-g1 / e1-c1 (e8 likewise) is a standard castling.
// Legality is not checked: call IsLegalMove first where it matters. When
// moveText is given it receives the move's text (MoveTextOf, German letters).
void MakeMove(TSchachbrett& board, TZug& zug, Square from, Square to, Piece promotion, bool c960,
              const TFischerInfo* fi, std::string* moveText = nullptr);

} // namespace qv::chess
