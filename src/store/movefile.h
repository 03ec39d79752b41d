#pragma once

// Per-game move files and the move code.
//
// Move file: "qvz" + id + ".zug" for an own game, "qvw" + id + ".zug" for a
// watched game, in the data directory; one move line per line exactly as the
// server sent it (GSZ/GSW), with control characters removed from its fields.
// Conditional-move file: the same name with ".ezf",
// one conditional-sequence line per line in arrival order; it exists only
// while the game has such lines.
//
// Move code (field 1 of a move line): five characters, from-square and
// to-square as two digits 10 * (rank - 1) + file (a1 "00", h1 "07",
// a8 "70", h8 "77"), then a piece letter: "D" queen, "T" rook, "L" bishop,
// "S" knight for a promotion, "F" a Chess960 castling move, anything else
// ("0") an ordinary move. e2-e4 is "14340".
//
// Game ids come from the server and become file names: only digits, 1 to
// kMaxGameIdLength of them, are accepted; anything else is refused before
// the disk is touched.

#include "chess/movetext.h"
#include "store/fileio.h"
#include "store/storeerror.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

inline constexpr std::size_t kMaxGameIdLength = 10;

bool IsValidGameId(std::string_view id);
// "qvz"/"qvw" + id + ".zug"; nullopt for an invalid id.
std::optional<std::string> MoveFileName(std::string_view gameId, bool ownGame);

// The move code lives with the rules, which the server shares.
using TMoveCode = chess::MoveCode;
using chess::MoveCodeText;
using chess::ParseMoveCode;

// Writes the move lines of a game. For an own game the lines that begin with
// the field "EZF" are taken out (they arrive newest first), stripped of "EZF;"
// and written in arrival order to the ".ezf" file, which is deleted when
// there are none; the rest go to the ".zug" file. A watched game writes only
// the ".zug" file. Both files are replaced atomically. Every line is written
// as RebuildFieldLine makes it, so each stays one line of the file.
StoreError SaveMoveFile(const std::filesystem::path& dataDir,
                        const std::vector<std::string>& moveLines, std::string_view gameId,
                        bool ownGame, Durability durability = Durability::Synced);

// Reads the ".zug" file into moves (a missing file is no moves) and the
// matching ".ezf" file, when it exists, into conditionals.
StoreError LoadMoveFile(const std::filesystem::path& dataDir, std::string_view gameId, bool ownGame,
                        std::vector<std::string>& moves, std::vector<std::string>& conditionals);

struct TReplayResult {
    std::string fen;      // the position after the last move applied
    std::string lastMove; // SAN of that move, empty when none was applied
    int applied = 0;      // moves applied
    int failedAt = -1;    // index of the first line that was unreadable or illegal
};

// Replays the move codes of moveLines (lines beginning with "EZF" skipped)
// from startPos (empty: the standard position) with the rules library. The
// replay stops at the first unreadable or illegal move. An unreadable startPos
// applies nothing and gives startPos itself as fen.
TReplayResult ReplayMoves(const std::vector<std::string>& moveLines, std::string_view startPos,
                          bool chess960);

} // namespace qv::store
