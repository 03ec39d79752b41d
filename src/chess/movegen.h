#pragma once

// The legal-move generator: the one implementation of "which moves are
// legal here" behind IsLegalMove, CountLegalMoves, GameState, perft, SAN
// matching and mate detection on the server (the engine keeps its own). It
// knows Chess960 castling from an active TFischerInfo, en passant and every
// promotion choice, and works in place on one board with a fixed-size list,
// so it allocates nothing per position.

#include "chess/schachbrett.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::chess {

// One legal move. castleKind follows TZug::CastleKind (to = the king's
// destination). promotion is the signed piece code (0 none). Passing from,
// to, promotion and IsChess960Castling(castleKind) as c960 to MakeMove plays
// it.
struct Move {
    Square from = 0;
    Square to = 0;
    Piece promotion = 0;
    Castling castleKind = Castling::None;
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

// Which castling rule the generator plays by.
enum class CastlingRule {
    // Chess960 castling from an active TFischerInfo, else the standard one.
    FromFischerInfo,
    // King on e1/e8 and rooks in the corners even in a Chess960 game: how
    // CountLegalMoves (and with it GameState) has always counted.
    StandardOnly,
};

struct GenerateOptions {
    CastlingRule castling = CastlingRule::FromFischerInfo;
    // Only the moves of the piece on this square (kNoSquare: every piece).
    Square onlyFrom = kNoSquare;
};

// All legal moves of zug.SideToMove (any value other than 1 is Black);
// promotions appear four times (queen, rook, bishop, knight). fi may be null;
// with an active fi castling follows the Chess960 rules, else the standard.
// A side without a king has no moves. The king's moves come first, then the
// other pieces in a1..h8 order, each piece's targets in direction-table order.
void GenerateLegalMoves(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                        MoveList& out, const GenerateOptions& options = {});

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
