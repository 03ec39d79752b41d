#pragma once

// Helpers shared by the notation model's source files; not for other users.

#include "chess/notationmodel.h"
#include "chess/rules.h"

#include <array>
#include <cstdint>

namespace qv::chess::detail {

// A position snapshot for work lists: one byte per playing square, so deep
// variation nesting costs 64 bytes per level instead of a whole board.
using CompactBoard = std::array<std::int8_t, 64>;

inline CompactBoard compact(const TSchachbrett& board)
{
    CompactBoard c{};
    for (int i = 0; i < 64; ++i)
        c[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(board[Sq64To120(i)]);
    return c;
}

inline void expand(const CompactBoard& c, TSchachbrett& board)
{
    board = EmptyBoard;
    for (int i = 0; i < 64; ++i)
        board[Sq64To120(i)] = c[static_cast<std::size_t>(i)];
}

// Puts node into line after `after`: as the line's first node (its prev is
// then the node it replaces, or null at the start of the game) or as after's
// next.
inline void linkNode(MoveLine& line, TBaum* after, TBaum* node, bool asFirst)
{
    node->prev = after;
    (asFirst ? line.first : after->next) = node;
}

// Makes a move already recorded in a node again on board (display rebuild,
// navigation, replay). Only the board changes.
inline void replayMove(TSchachbrett& board, const TZug& recorded, const TFischerInfo* fi)
{
    TZug scratch{};
    scratch.SideToMove = -recorded.SideToMove;
    MakeMove(board, scratch, recorded.FromSq, recorded.ToSq, recorded.Promotion,
             IsChess960Castling(recorded.CastleKind), fi);
}

// Plies before the first move: the text's move numbers count from here.
inline int basePly(const TPartiedaten& p)
{
    return 2 * (p.firstMoveNumber - 1) + (p.startZug.SideToMove == -1 ? 1 : 0);
}

// True when the king of zug.SideToMove stands in check on board.
inline bool sideToMoveInCheck(const TSchachbrett& board, const TZug& zug)
{
    const int side = zug.SideToMove == 1 ? 1 : -1;
    const Square king = FindKing(side == 1, board);
    return king >= 0 && IsAttacked(king, side, board);
}

} // namespace qv::chess::detail

namespace qv::chess {

struct NotationModel::TextOut {
    std::string text;
    std::vector<LineStart> lines;
    std::vector<TextSpan> comments;
    std::vector<const TBaum*> order;
    int headingLength = 0;
};

} // namespace qv::chess
