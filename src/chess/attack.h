#pragma once

// The attack test and the castling path rule, shared by the rules functions
// and the legal-move generator so that both judge a position alike. Internal
// to the chess library.
//
// Both read the board through a raw pointer and let rays run until they meet
// a non-empty square: the border (kBorder) must be intact. Boards from the
// FEN reader, the start board and the generator's own copy always have it;
// a caller's arbitrary board goes through withBorder first.

#include "chess/movegen.h"
#include "chess/rules.h"
#include "chess/schachbrett.h"

#include <algorithm>

namespace qv::chess::detail {

inline constexpr bool isPlaying(Square s)
{
    return IsPlayingSquare(s);
}

inline constexpr bool isDiagonal(int d)
{
    return d == 9 || d == -9 || d == 11 || d == -11;
}

// Is sq attacked by a piece of colour `by` (1 White, -1 Black)?
inline bool attackedBy(const Piece* b, Square sq, int by)
{
    if (b[sq - 9 * by] == kPawn * by || b[sq - 11 * by] == kPawn * by) return true;
    for (int j : kKnightOffsets)
        if (b[sq + j] == kKnight * by) return true;
    for (int d : kQueenDirections) {
        Square s = sq + d;
        Piece p = b[s];
        if (p == kKing * by) return true;
        while (p == kEmpty) {
            s += d;
            p = b[s];
        }
        if (p == kQueen * by || p == (isDiagonal(d) ? kBishop : kRook) * by) return true;
    }
    return false;
}

inline bool hasBorder(const TSchachbrett& board)
{
    // Without an early exit the loop vectorises: it runs on every IsAttacked.
    static constexpr TSchachbrett kBorderMask = [] {
        TSchachbrett m{};
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] = EmptyBoard[i] == kBorder ? -1 : 0;
        return m;
    }();
    std::int32_t bad = 0;
    for (std::size_t i = 0; i < board.size(); ++i)
        bad |= kBorderMask[i] & (board[i] ^ kBorder);
    return bad == 0;
}

// The board itself when its border is intact, else a copy in `scratch` with
// the border restored and the playing squares as they were.
inline const Piece* withBorder(const TSchachbrett& board, TSchachbrett& scratch)
{
    if (hasBorder(board)) return board.data();
    scratch = board;
    for (std::size_t i = 0; i < scratch.size(); ++i)
        if (EmptyBoard[i] == kBorder) scratch[i] = kBorder;
    return scratch.data();
}

// May the king of `us` on `from` castle with its rook on `rook` towards the
// g-file (kingSide) or the c-file, as far as the board tells? Every square
// between the outermost of king, rook and their destinations must be empty
// but for the king and that rook, and no square the king stands on or
// crosses may be attacked. Standard castling is this rule with the king on
// e1/e8 and the rooks in the corners (so b1 must be empty but may be
// attacked). The castling right, and in Chess960 whether the rook leaving
// its square uncovers the king's destination, are the caller's to judge.
inline bool castlingPathClear(const Piece* b, Square from, int us, Square rook, bool kingSide)
{
    if (!isPlaying(rook) || b[rook] != kRook * us) return false;
    const Square c = BackRankSquare(us, 3), d = BackRankSquare(us, 4);
    const Square f = BackRankSquare(us, 6), g = BackRankSquare(us, 7);
    const Square dest = kingSide ? g : c;
    const Square emptyLo = kingSide ? std::min(from + 1, f) : std::min({from, c, rook});
    const Square emptyHi = kingSide ? g : std::max({from, c, d});
    for (Square s = emptyLo; s <= emptyHi; ++s)
        if (s != from && s != rook && b[s] != kEmpty) return false;
    for (Square s = std::min(from, dest); s <= std::max(from, dest); ++s)
        if (attackedBy(b, s, -us)) return false;
    return true;
}

// The generator without a move list: is from -> to among the legal moves of
// the piece on `from` (castle960: as a Chess960 castling), and how many legal
// moves there are.
bool IsGenerated(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, Square from,
                 Square to, bool castle960);
int CountGenerated(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                   CastlingRule rule);

} // namespace qv::chess::detail
