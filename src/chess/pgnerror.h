#pragma once

// Why reading or storing a PGN game failed: one list for the move-text
// reader (NotationModel::LoadGame) and the game collections (store TPGN).
// Below the UI only the codes travel; the windows turn them into the user's
// language (widgets/pgnerrortext.h).

#include <cstdint>
#include <string>

namespace qv::chess {

enum class PgnError : std::uint8_t {
    None,
    // Reading the move text of one game.
    BadFen,               // the FEN tag could not be read
    UnclosedComment,      // "{" without "}"
    BadToken,             // a move token that names no piece, square or promotion
    NoSuchMove,           // no piece of that kind can make the move legally
    AmbiguousMove,        // more than one piece can, and the token does not say which
    VariationWithoutMove, // "(" where no move precedes it
    // A game collection.
    CannotRead, // the file or the game cannot be read
    NotFound,   // no game with that ordinal or record number
    BadPgn,     // a ".pgn" file that does not look like PGN
    BadMoves,   // the game's moves could not be read
    NoFile,     // the file does not exist
    CannotSave, // the game could not be written
};

// A reading error with its argument: where in the move text (0-based, after
// the tags) and the token that failed, when there is one.
struct PgnReadError {
    PgnError code = PgnError::None;
    std::int32_t offset = 0;
    std::string token;
};

// True for the codes of the move-text reader (the user is told the same
// "could not read the moves" for all of them).
constexpr bool IsMoveReadingError(PgnError e)
{
    return e == PgnError::BadFen || e == PgnError::UnclosedComment || e == PgnError::BadToken ||
           e == PgnError::NoSuchMove || e == PgnError::AmbiguousMove ||
           e == PgnError::VariationWithoutMove || e == PgnError::BadMoves;
}

// A short English name of the code for logs and the command-line tools; not
// a user-facing text.
const char* PgnErrorName(PgnError e);

} // namespace qv::chess
