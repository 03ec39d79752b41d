#pragma once

// Move text as the client writes it (SAN with German piece letters), piece
// letters in both languages and small helpers on move texts and server
// square numbers.

#include "chess/schachbrett.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::chess {

// Index = piece code (1..6) + 0 for German, + 6 for English; the pawn's
// letter is empty in both. An index outside 0..12 gives an empty text.
inline constexpr int kGermanLetters = 0;
inline constexpr int kEnglishLetters = 6;
std::string PieceLetter(int index);

// The text of the move recorded in zug (FromSq, ToSq, EpCaptureSq,
// CastleKind, Promotion, NotationFlags), given the board BEFORE the move:
// "Sf3", "exd5", "e8=D", "Sbd2", "T1a3", "O-O", "O-O-O"; Chess960 castlings
// are written "o-o" and "o-o-o". NotationFlags 0x40 appends "+", 0x80 "#".
std::string MoveTextOf(const TZug& zug, const TSchachbrett& board);

// Sets zug.NotationFlags to the disambiguation the move text needs (0x10
// from-file, 0x20 from-rank, all other bits cleared). board is the position
// before the move and zug.SideToMove the mover. Only pieces of the same kind
// that reach ToSq count; pins are deliberately not considered, so a pinned
// second knight still causes the file letter.
void ComputeNotationFlags(const TSchachbrett& board, TZug& zug);

// Server square number 0..77 (10 * (rank - 1) + file - 1: a1 0, h1 7,
// e4 34, h8 77) to the mailbox square. Numbers whose digits are not a
// square give 0 (kNoSquare).
Square SquareFromServer(int n);
// The inverse, for writing move codes: a1 gives 0, h8 77; -1 for the border.
int SquareToServer(Square sq);

// The five-character move code of the protocol, the move files and the
// server: from-square and to-square as two digits each (server square
// numbers, a1 "00", h8 "77"), then the code character: "D" queen, "T" rook,
// "L" bishop, "S" knight for a promotion, "F" a Chess960 castling move,
// anything else ("0") an ordinary move. e2-e4 is "14340".
struct MoveCode {
    int from = 0; // server square number 0..77
    int to = 0;
    char piece = '0';

    bool isPromotion() const
    {
        return piece == 'D' || piece == 'T' || piece == 'L' || piece == 'S';
    }
    bool isChess960Castling() const { return piece == 'F'; }
    bool operator==(const MoveCode&) const = default;
};
// Nullopt when the text is shorter than four characters or a square is not
// two digits 0..7; a four-character code reads as an ordinary move.
std::optional<MoveCode> ParseMoveCode(std::string_view text);
std::string MoveCodeText(const MoveCode& code);
// The code character of a move: the German letter of the promotion piece
// (either sign), "F" for a Chess960 castling, "0" for any other move.
char MoveCodeChar(int promotion, bool chess960Castling);
// The promotion piece of a code character, signed for the mover; kEmpty
// when the character is no promotion.
Piece PromotionOfCodeChar(char code, bool white);
// A move text with English piece letters for the German ones the move
// text writer uses ("Sf3" "Nf3", "e8=D" "e8=Q"); the king's letter is the
// same in both.
std::string EnglishMoveText(std::string_view germanText);
// The piece code (1..6) of a piece letter in either language, upper or
// lower case; 0 for anything else.
int PieceOfLetter(char letter);
// The move code of a move given by its mailbox squares.
MoveCode MoveCodeOf(Square from, Square to, int promotion, bool chess960Castling);

// The text without "{...}" comments; a stray "}" is dropped as well.
std::string StripComments(std::string_view text);

// The token before the last one of a move text, after comments are removed,
// cut at a blank or full stop: "1. e4 e5" gives "e4".
std::string SecondLastToken(std::string_view text);

// Ply index of a move number text: "12." gives 23, "12..." gives 24; a text
// without digits counts as move 0.
int PlyOfMoveNumber(std::string_view text);

// a * 100 / b truncated, 0 when b is 0.
int Percent(int a, int b);

} // namespace qv::chess
