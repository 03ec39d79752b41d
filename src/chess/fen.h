#pragma once

// FEN text as this client writes and reads it, square names and Chess960
// start arrangements.
//
// The writer always puts 0 as half-move clock and the reader never reads it;
// callers that need the fifty-move count keep it themselves. Castling is
// written KQkq unless an active TFischerInfo has its castling rook inside
// another rook on the same side of the king; then the rook's file letter is
// written (X-FEN). The reader takes KQkq, X-FEN and Shredder-FEN letters.

#include "chess/schachbrett.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace qv::chess {

// "a1" .. "h8", indexed 0..63.
inline constexpr std::array<std::string_view, 64> kSquareNames = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8"};

// FEN letters indexed by piece code + 6 (index 6, the empty square, is unused).
inline constexpr std::string_view kFenLetters = "kqnbrp PRBNQK";

// Name of a mailbox playing square ("e4"); empty for a border index.
std::string SquareName(Square sq);

// FEN of the position with the given full-move number. fi may be null.
// Example: StartBoard, CastleRights 0x1E, SideToMove 1, move 1 gives
// "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1".
std::string FenOf(const TSchachbrett& board, const TZug& zug, int moveNumber,
                  const TFischerInfo* fi);

// Reads a FEN into board and zug. On success board holds the placement and
// zug its CastleRights, EpSquare and SideToMove (0 when the text has no side
// field); EpCaptureSq, CastleKind, Promotion, Captured, NotationFlags and
// MoveAssessment are 0 while FromSq, ToSq and the NAG bytes keep their values.
// With an active fi its castling squares are filled from the castling field.
// moveNumber is set only when the last word of the text is a number.
//
// Fails (false) on an empty text, a placement that runs off the board or
// that does not have exactly eight ranks; board and zug are then untouched.
// The last character of the text is never examined as a castling or side
// letter (it is normally the move number). Never reads out of bounds,
// whatever the text.
bool ReadFen(std::string_view text, TSchachbrett& board, TZug& zug, TFischerInfo* fi,
             std::int16_t& moveNumber);

// True when the side field of the FEN (the second word) does not start with
// "b"/"B"; an empty text counts as White to move.
bool WhiteToMoveInFen(std::string_view fen);

// --- Chess960 start arrangements ----------------------------------------

// Eight letters (case ignored) with two rooks, two knights, two bishops on
// squares of different colour, a queen and a king between the rooks.
bool IsValidBackRank(std::string_view rank);

// "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" with the given
// back rank; empty when the back rank is not valid.
std::string Chess960StartFen(std::string_view rank);

// A uniformly drawn valid back rank such as "RNBQKBNR". rng null: a
// process-wide generator seeded from std::random_device.
std::string RandomBackRank(std::mt19937* rng = nullptr);

} // namespace qv::chess
