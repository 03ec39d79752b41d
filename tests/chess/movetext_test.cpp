/*
 * Checks the move-text layer against the board rules. MakeMove and MoveTextOf must write German
 * short algebraic notation, and ComputeNotationFlags must set the from-file and from-rank flags
 * that disambiguation needs. The helpers under test convert between mailbox squares, two-digit
 * server squares, five-character move codes, piece letters and plain text snippets. Squares are
 * mailbox numbers: 10 times (rank + 1) plus the file counted from 1, so a1 is 21 and e4 is 55.
 * Each test builds its positions from FEN and compares the outputs with literal expectations.
 */
#include "chess/fen.h"
#include "chess/movetext.h"
#include "chess/rules.h"

#include <gtest/gtest.h>

using namespace qv::chess;

namespace {

// The text MakeMove gives for from -> to in the position.
std::string textOf(const char* fen, Square from, Square to, Piece promotion = 0)
{
    TSchachbrett b;
    TZug z;
    std::int16_t n = 1;
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can only stand in a function
    // returning void; after a bad FEN the helper still goes on to MakeMove.
    EXPECT_TRUE(ReadFen(fen, b, z, nullptr, n)) << fen;
    std::string text;
    // The last argument asks MakeMove to write the move's text; b and z are local, so each call
    // starts from a fresh position.
    MakeMove(b, z, from, to, promotion, false, nullptr, &text);
    return text;
}

} // namespace

TEST(MoveText, WritesGermanSan)
{
    struct Row {
        const char* fen;
        Square from, to;
        Piece promotion;
        const char* text;
    } rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 27, 46, 0, "Sf3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 35, 55, 0, "e4"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", 85, 95, kQueen, "e8=D"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", 85, 94, kKnight, "exd8=S"},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", 64, 75, 0, "dxe6"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 55, 64, 0, "exd5"},
        // Two knights reach d2: the file tells them apart.
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 22, 34, 0, "Sbd2"},
        // Rooks on one file: the rank digit.
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", 21, 41, 0, "T1a3"},
        // Pins do not count: the pinned knight on f1... still forces the file.
        {"4k3/8/8/8/8/8/8/1N1K1N1q w - - 0 1", 22, 34, 0, "Sbd2"},
        {"4k3/8/8/8/7Q/8/8/4K2Q w - - 0 1", 28, 48, 0, "D1h3"},
        // Another queen shares the file, a third the rank: both.
        {"4k3/8/8/8/Q7/8/8/Q2QK3 w - - 0 1", 21, 54, 0, "Da1d4"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 25, 27, 0, "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 25, 23, 0, "O-O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 21, 91, 0, "Ta8"},
    };
    // Each row parses its FEN anew, so rows are independent. For example, the first row's 27 is g1
    // (20 + 7) and 46 is f3 (40 + 6), written Sf3 with the German S for the knight.
    for (const auto& r : rows)
        EXPECT_EQ(textOf(r.fen, r.from, r.to, r.promotion), r.text) << r.fen;
}

// ComputeNotationFlags must derive NotationFlags from the board alone: the file, the rank or both,
// as another piece of the same kind reaching the same square requires.
TEST(MoveText, DisambiguationFlags)
{
    struct Row {
        const char* fen;
        Square from, to;
        int flags;
    } rows[] = {
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 22, 34, kFlagFromFile},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", 21, 41, kFlagFromRank},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", 21, 24, kFlagFromFile},
        {"4k3/8/8/Q7/8/8/8/2Q1K3 w - - 0 1", 61, 41, kFlagFromFile},
        {"4k3/8/8/8/Q7/8/8/Q2QK3 w - - 0 1", 21, 54, kFlagFromFile | kFlagFromRank},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 27, 46, 0},
        {"4k3/8/8/8/8/8/3P1P2/4K3 w - - 0 1", 34, 44, 0}, // pawns never
    };
    for (const auto& r : rows) {
        TSchachbrett b;
        TZug z;
        std::int16_t n = 1;
        ASSERT_TRUE(ReadFen(r.fen, b, z, nullptr, n));
        z.FromSq = r.from;
        z.ToSq = r.to;
        // Every bit is preset, so the exact comparison below fails if the call only adds bits
        // instead of overwriting the field.
        z.NotationFlags = 0xFF;
        ComputeNotationFlags(b, z);
        EXPECT_EQ(z.NotationFlags, r.flags) << r.fen;
    }
}

// MoveTextOf writes a stored move against a given board. The suffix follows the check and mate
// flags, and a Chess960 castle kind replaces the squares' text with lowercase o-o or o-o-o,
// keeping the mate sign.
TEST(MoveText, CheckAndMateSuffixes)
{
    TZug z;
    z.FromSq = 27;
    z.ToSq = 46;
    z.NotationFlags = kFlagCheck;
    EXPECT_EQ(MoveTextOf(z, StartBoard), "Sf3+");
    z.NotationFlags = kFlagMate;
    EXPECT_EQ(MoveTextOf(z, StartBoard), "Sf3#");
    z.CastleKind = Castling::KingSide960;
    EXPECT_EQ(MoveTextOf(z, StartBoard), "o-o#");
    z.CastleKind = Castling::QueenSide960;
    // Clearing the flags removes the suffix; the queen-side kind still overrides the g1-f3
    // squares.
    z.NotationFlags = 0;
    EXPECT_EQ(MoveTextOf(z, StartBoard), "o-o-o");
}

TEST(MoveText, PieceLetters)
{
    // Indexes 0, 1 and 7 give nothing; 2 to 6 give the German letters and 8 to 12 the English ones
    // for the same pieces, six places on.
    const char* expected[] = {"", "", "T", "L", "S", "D", "K", "", "R", "B", "N", "Q", "K"};
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(PieceLetter(i), expected[i]) << i;
    // Out-of-range indexes on either side also give an empty string.
    EXPECT_EQ(PieceLetter(-1), "");
    EXPECT_EQ(PieceLetter(13), "");
}

// Server squares are two decimal digits, rank then file, each 0 to 7, and map to mailbox by adding
// 21: 34 is rank 3, file 4, so e4, mailbox 55.
TEST(MoveText, SquareFromServer)
{
    EXPECT_EQ(SquareFromServer(0), 21);  // a1
    EXPECT_EQ(SquareFromServer(7), 28);  // h1
    EXPECT_EQ(SquareFromServer(34), 55); // e4
    EXPECT_EQ(SquareFromServer(77), 98); // h8
    // A file digit of 8, a number past 77 or a negative number has no square.
    EXPECT_EQ(SquareFromServer(8), kNoSquare);
    EXPECT_EQ(SquareFromServer(78), kNoSquare);
    EXPECT_EQ(SquareFromServer(-1), kNoSquare);
    // Every valid server number survives the round trip; numbers ending in 8 or 9 are left out
    // because they name no square.
    for (int n = 0; n <= 77; ++n) {
        if (n % 10 <= 7) {
            EXPECT_EQ(SquareToServer(SquareFromServer(n)), n);
        }
    }
    // Mailbox 20 lies in the border, outside the board, so it has no server number and maps to -1.
    EXPECT_EQ(SquareToServer(20), -1);
}

TEST(MoveText, SmallTextHelpers)
{
    // The first closing brace ends a comment, so {b} does not nest: " c" survives. Stray closing
    // braces are dropped, and the blanks around a removed comment stay.
    EXPECT_EQ(StripComments("1. e4 {good} e5 {a {b} c} 2. Sf3}"), "1. e4  e5  c 2. Sf3");
    // An unclosed comment swallows the rest of the text.
    EXPECT_EQ(StripComments("{never closed"), "");

    // SecondLastToken gives the move before the last one, ignoring comments and trailing blanks; a
    // move number glued to its move, as in 1.e4, is split off.
    EXPECT_EQ(SecondLastToken("1. e4 e5"), "e4");
    EXPECT_EQ(SecondLastToken("1. e4 {hm} e5 "), "e4");
    EXPECT_EQ(SecondLastToken("1.e4 e5"), "e4");
    // With fewer than two moves there is no second-last token.
    EXPECT_EQ(SecondLastToken("e4"), "");
    EXPECT_EQ(SecondLastToken(""), "");

    // A number ending in one dot is White's ply, 2n-1, and with three dots Black's, 2n: 12. gives
    // 23 and 12... gives 24.
    EXPECT_EQ(PlyOfMoveNumber("12."), 23);
    EXPECT_EQ(PlyOfMoveNumber("12..."), 24);
    EXPECT_EQ(PlyOfMoveNumber("1."), 1);
    // Without digits the ply is 0.
    EXPECT_EQ(PlyOfMoveNumber("..."), 0);
    // Digits that overflow an integer must still give a result; the test only checks that the
    // result is the same on each call.
    EXPECT_EQ(PlyOfMoveNumber("99999999999999999."), PlyOfMoveNumber("99999999999999999."));

    // Percent truncates towards zero for either sign and gives 0 for a zero denominator.
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(-1, 3), -33);
    EXPECT_EQ(Percent(5, 0), 0);
    // 2000000000 times 100 exceeds a 32-bit int, so the product must be formed in a wider type to
    // give 100.
    EXPECT_EQ(Percent(2000000000, 2000000000), 100);
}

// The one conversion of the five-character move code, both ways.
TEST(MoveText, MoveCodeBothWays)
{
    // A move code is two digits for the from square and two for the to square, both in server
    // numbering, followed by a piece character.
    struct Case {
        const char* text;
        int from, to;
        char piece;
    };
    // '0' means no promotion piece; D and S are promotion letters; F is the character MoveCodeOf
    // writes when its last argument is true.
    for (const Case& c : {Case{"14340", 14, 34, '0'}, Case{"6474D", 64, 74, 'D'},
                          Case{"0402F", 4, 2, 'F'}, Case{"1030S", 10, 30, 'S'}}) {
        SCOPED_TRACE(c.text);
        const auto code = qv::chess::ParseMoveCode(c.text);
        ASSERT_TRUE(code);
        // Parsing and then writing back must give the original text, so the two conversions are
        // inverses on these cases.
        EXPECT_EQ(*code, (qv::chess::MoveCode{c.from, c.to, c.piece}));
        EXPECT_EQ(qv::chess::MoveCodeText(*code), c.text);
    }
    // Four digits alone are accepted, with '0' as the piece.
    EXPECT_EQ(qv::chess::ParseMoveCode("1434")->piece, '0');
    for (const char* bad : {"", "143", "1834", "14a40", "-1434"})
        EXPECT_FALSE(qv::chess::ParseMoveCode(bad)) << bad;

    using namespace qv::chess;
    // e7-e8 promoting to a queen, from the board's mailbox squares.
    EXPECT_EQ(MoveCodeText(MoveCodeOf(SquareFromServer(64), SquareFromServer(74), -kQueen, false)),
              "6474D");
    // With the last argument true, the code ends in F.
    EXPECT_EQ(MoveCodeText(MoveCodeOf(SquareFromServer(4), SquareFromServer(2), 0, true)), "0402F");
    // MoveCodeChar gives the German letter for a knight and '0' for the king.
    EXPECT_EQ(MoveCodeChar(kKnight, false), 'S');
    EXPECT_EQ(MoveCodeChar(kKing, false), '0');
    // PromotionOfCodeChar signs the piece by colour: true gives the positive piece, false the
    // negated one. F and '0' give no piece.
    EXPECT_EQ(PromotionOfCodeChar('T', true), kRook);
    EXPECT_EQ(PromotionOfCodeChar('T', false), -kRook);
    EXPECT_EQ(PromotionOfCodeChar('F', true), kEmpty);
    EXPECT_EQ(PromotionOfCodeChar('0', false), kEmpty);
}

// EnglishMoveText swaps the German piece letters and leaves files, captures, promotion marks,
// suffixes and castling as they are; K is the same in both languages.
TEST(MoveText, EnglishLettersFromTheOneTable)
{
    using namespace qv::chess;
    EXPECT_EQ(EnglishMoveText("Sbd2"), "Nbd2");
    EXPECT_EQ(EnglishMoveText("exd8=D+"), "exd8=Q+");
    EXPECT_EQ(EnglishMoveText("Txe1#"), "Rxe1#");
    EXPECT_EQ(EnglishMoveText("O-O-O"), "O-O-O");
    EXPECT_EQ(EnglishMoveText("Kf1"), "Kf1");
    // PieceOfLetter accepts a lowercase English letter as well as German ones, and returns 0 for a
    // character that names no piece.
    EXPECT_EQ(PieceOfLetter('q'), kQueen);
    EXPECT_EQ(PieceOfLetter('D'), kQueen);
    EXPECT_EQ(PieceOfLetter('N'), kKnight);
    EXPECT_EQ(PieceOfLetter('x'), 0);
}
