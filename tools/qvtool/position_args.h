#pragma once

// The FEN and DEPTH arguments shared by perft, fen and analyse. Failures are
// reported on stderr as "qvtool COMMAND: ..." and come back as nothing, so a
// command only has to return 2.

#include "chess/schachbrett.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qvtool {

struct FenPosition {
    qv::chess::TSchachbrett board = qv::chess::EmptyBoard;
    qv::chess::TZug zug;
    qv::chess::TFischerInfo fischer; // active when read with Chess960 castling
    std::int16_t moveNumber = 1;
};

std::optional<FenPosition> readFenArgument(const char* command, const std::string& fen,
                                           bool chess960);

// A whole number from lowest to highest.
std::optional<int> parseDepthArgument(const char* command, const std::string& text, int lowest,
                                      int highest);

} // namespace qvtool
