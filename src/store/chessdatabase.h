#pragma once

// The game database on top of the record file.
//
// A stored game starts with a marker byte: 1 and the game text as it is, or
// 129 and the text escaped (255 -> 255 5, 0 -> 255 6), used when the text
// holds a 0 or 255 byte. A text beginning with "[" is PGN; anything else is
// a compact binary game, which is read (converted to PGN) but never written.
//
// Compact game: header tags, the byte 2, then the moves as a bit stream
// (most significant bit first). A number tag (3 WhiteElo, 4 BlackElo,
// 5 PlyCount, 6/25/26 EventDate year/month/day, 7/8 TimeControl base and
// increment, 16 Round, 27/28/29 Date year/month/day) is followed by two bytes
// (value = (b1 - 1) * 256 + (b2 - 1)); a text tag (9 White, 10 Black,
// 11 Event, 12 Annotator, 13 Site, 14 Result, 15 ECO, 17/18 White/Black
// DifferenceToGMT, 19 DateTimeFormat, 20 GameId, 21 MetaDescription,
// 22 MetaKeywords, 23 FEN, 24 text before the moves) by its characters up to
// a byte 1. Moves come in pre-order (a move, each of its variations, then the
// next move of the line):
//   before every move but the first: 0 bits close open variations, a 1 ends
//   the previous move; then 1 bit (0 = an alternative to the move before,
//   1 = continues the line), from and to square (6 bits each, a1 = 0), and
//   extras: 1 = none, else 0 + five presence bits (0 = present) for
//   promotion (2 bits: rook, bishop, knight, queen), flags (4), assessment
//   (8), NAG (8) and comment (the stream padded to whole bytes with 0 bits
//   and a final 1 bit, the comment bytes with braces, a byte 1).
// The game ends with the separator bits after the last move, padded the same
// way. A padding that would start exactly on a byte boundary may be a whole
// byte 1 or absent; the reader takes both.

#include "store/customdatabase.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::store {

// The stored form of a game text (marker, escaping) and back.
std::string EncodeStoredGame(std::string_view text);
std::string DecodeStoredGame(std::string_view stored);

// The PGN text of a compact game; nullopt when the stream is broken.
std::optional<std::string> CompactGameToPgn(std::string_view game);

class TChessDatabase : public TCustomDatabase {
public:
    TChessDatabase() : TCustomDatabase(".ccf") {}

    bool addGame(std::string_view text, int* number = nullptr)
    {
        return add(EncodeStoredGame(text), number);
    }
    bool replaceGame(int n, std::string_view text) { return replace(n, EncodeStoredGame(text)); }
    // The stored text; with convert, a compact game comes back as PGN text.
    bool readGame(int n, std::string& text, bool convert = true) const;
};

} // namespace qv::store
