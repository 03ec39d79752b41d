#pragma once

// CurrentPosition: one position kept between calls, for replaying a list of
// moves (server move lists, stored games) one move at a time and getting the
// text of each. It starts as the standard start position, White to move.
// The state is per thread, so a worker (or a test) that replays moves never
// disturbs the user-interface thread's position.

#include "chess/schachbrett.h"

#include <string>
#include <string_view>

namespace qv::chess {

// Replaces the current position with the FEN (empty: the start position).
// chess960 sets the castling record's Active flag and lets the FEN fill it.
// Returns whether the FEN was read; when it was not, board and TZug are what
// the reader left (the previous ones for an unreadable placement).
bool SetCurrentPosition(std::string_view fen, bool chess960);

// Makes the move from -> to on the current position (promotion: signed
// piece code or 0; c960: the move is a Chess960 castling). With check set an
// illegal move returns false and changes nothing. Otherwise returns true and
// moveText holds the move's text.
bool ApplyCurrentMove(Square from, Square to, Piece promotion, bool c960, bool check,
                      std::string& moveText);

TSchachbrett CurrentBoard();
TZug CurrentZug();
TFischerInfo* CurrentFischerInfo();

} // namespace qv::chess
