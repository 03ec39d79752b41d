#pragma once

// The fast legal-move generator behind perft and every caller that needs
// "all legal moves" as moves rather than counts: the engine's move ordering,
// SAN matching, mate detection on the server. It plays by the same rules as
// IsLegalMove (Chess960 castling from an active TFischerInfo, en passant,
// every promotion choice) and works in place on one board with a fixed-size
// list, so it allocates nothing per position.

#include "chess/schachbrett.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::chess {

// One legal move. castleKind follows TZug::CastleKind: 1/2 standard
// king/queen side (to = the king's destination), 3/4 the Chess960 forms.
// promotion is the signed piece code (0 none). Passing from, to, promotion
// and castleKind >= 3 as c960 to MakeMove plays it.
struct Move {
    Square from = 0;
    Square to = 0;
    Piece promotion = 0;
    std::int32_t castleKind = 0;
    bool operator==(const Move&) const = default;
};

// No legal position has more than 218 moves.
struct MoveList {
    std::array<Move, 256> moves{};
    int size = 0;

    const Move* begin() const { return moves.data(); }
    const Move* end() const { return moves.data() + size; }
    void push(const Move& m) { moves[static_cast<std::size_t>(size++)] = m; }
};

// All legal moves of zug.SideToMove (any value other than 1 is Black);
// promotions appear four times (queen, rook, bishop, knight). fi may be null;
// with an active fi castling follows the Chess960 rules, else the standard.
// A side without a king has no moves.
void GenerateLegalMoves(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                        MoveList& out);

// Number of legal move sequences of `depth` plies (depth 0 gives 1).
std::uint64_t Perft(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, int depth);

struct DivideEntry {
    Move move;
    std::uint64_t nodes = 0;
};
// Perft per root move (depth >= 1), in generation order.
std::vector<DivideEntry> PerftDivide(const TSchachbrett& board, const TZug& zug,
                                     const TFischerInfo* fi, int depth);

} // namespace qv::chess
