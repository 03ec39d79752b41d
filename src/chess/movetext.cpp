/*
 * Turns moves into notation and back: it writes move text from a TZug and the board before the
 * move, works out which disambiguation a piece move needs, converts squares between the mailbox
 * numbering and a two-digit server numbering, and reads and writes five-character move codes. The
 * letter table holds a German and an English run, and the promotion codes and EnglishMoveText
 * translate between them. The rest are small helpers for move lists: stripping brace comments,
 * taking the second-last token, turning a move number into a ply and a percentage.
 */
#include "chess/movetext.h"

#include "chess/fen.h"
#include "chess/rules.h"
#include "chess/textutil.h"

#include <array>
#include <cstdlib>

namespace qv::chess {

namespace {

// Two runs of piece letters, read at kGermanLetters + kind and kEnglishLetters + kind; PieceLetter
// with a bare kind reads the first run, and empty entries give no letter.
constexpr std::array<std::string_view, 13> kPieceLetters = {"", "",  "T", "L", "S", "D", "K",
                                                            "", "R", "B", "N", "Q", "K"};

// Indices outside the 120-entry board read as kBorder, so ray walks stop there too.
inline Piece at(const TSchachbrett& board, Square sq)
{
    return (sq >= 0 && sq < 120) ? board[static_cast<std::size_t>(sq)] : kBorder;
}

constexpr bool isPlaying(Square sq)
{
    return IsPlayingSquare(sq);
}

// Mailbox squares keep the file in the units digit and rank + 1 in the tens: e4 is 55, giving 'a'
// + 5 - 1 = 'e' and '0' + 5 - 1 = '4'.
char fileLetter(Square sq)
{
    return static_cast<char>('a' + sq % 10 - 1);
}
char rankDigit(Square sq)
{
    return static_cast<char>('0' + sq / 10 - 1);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Looks outward from the destination for pieces with exactly the mover's signed code, so only
// same-coloured pieces count; sliders look past empty squares, knights check one square per
// offset. It goes by reach on this board and stores at most 16.
template <std::size_t N>
void collectCandidates(const TSchachbrett& board, Square to, Piece wanted,
                       const std::array<int, N>& dirs, bool slides, Square* out, int& count)
{
    for (int d : dirs) {
        Square s = to + d;
        if (slides)
            while (at(board, s) == kEmpty)
                s += d;
        if (at(board, s) == wanted && count < 16) out[count++] = s;
    }
}

} // namespace

std::string PieceLetter(int index)
{
    if (index < 0 || index >= static_cast<int>(kPieceLetters.size())) return {};
    return std::string(kPieceLetters[static_cast<std::size_t>(index)]);
}

// Expects the board before the move is played. Castling gives upper-case O for standard and
// lower-case o for Chess960.
std::string MoveTextOf(const TZug& zug, const TSchachbrett& board)
{
    std::string text;
    switch (zug.CastleKind) {
    case Castling::KingSide:
        text = "O-O";
        break;
    case Castling::QueenSide:
        text = "O-O-O";
        break;
    case Castling::KingSide960:
        text = "o-o";
        break;
    case Castling::QueenSide960:
        text = "o-o-o";
        break;
    default: {
        const Piece p = std::abs(at(board, zug.FromSq));
        // A capture is an occupied playing target or a set EpCaptureSq.
        const bool capture =
            (at(board, zug.ToSq) != kEmpty && isPlaying(zug.ToSq)) || zug.EpCaptureSq != 0;
        // Pawn captures, and any move with EpCaptureSq set, start with the from file; other pieces
        // up to kKing start with their letter.
        if (isPlaying(zug.FromSq) &&
            ((p == kPawn && at(board, zug.ToSq) != kEmpty) || zug.EpCaptureSq != 0))
            text += fileLetter(zug.FromSq);
        else if (p != kEmpty && p <= kKing)
            text += PieceLetter(p);
        if (isPlaying(zug.FromSq)) {
            if (zug.NotationFlags & kFlagFromFile) text += fileLetter(zug.FromSq);
            if (zug.NotationFlags & kFlagFromRank) text += rankDigit(zug.FromSq);
        }
        if (capture) text += 'x';
        text += SquareName(zug.ToSq);
        if (zug.Promotion != 0) {
            text += '=';
            text += PieceLetter(std::abs(zug.Promotion));
        }
        break;
    }
    }
    // Mate takes precedence over check when both flags are set.
    if (zug.NotationFlags & kFlagMate)
        text += '#';
    else if (zug.NotationFlags & kFlagCheck)
        text += '+';
    return text;
}

// Sets the from-file and from-rank flags for rook, bishop, queen and knight moves; every other
// move, or one from or to a non-playing square, ends with no flags.
void ComputeNotationFlags(const TSchachbrett& board, TZug& zug)
{
    zug.NotationFlags = 0;
    const Piece p = at(board, zug.FromSq);
    if (!isPlaying(zug.FromSq) || !isPlaying(zug.ToSq) || p == kEmpty || p == kBorder) return;
    const Piece kind = std::abs(p);
    Square candidates[16];
    int count = 0;
    switch (kind) {
    case kRook:
        collectCandidates(board, zug.ToSq, p, kRookDirections, true, candidates, count);
        break;
    case kBishop:
        collectCandidates(board, zug.ToSq, p, kBishopDirections, true, candidates, count);
        break;
    case kQueen:
        collectCandidates(board, zug.ToSq, p, kQueenDirections, true, candidates, count);
        break;
    case kKnight:
        collectCandidates(board, zug.ToSq, p, kKnightOffsets, false, candidates, count);
        break;
    default:
        return;
    }
    // Candidates include the mover itself, so fewer than two means the move is unique.
    if (count < 2) return;
    for (int i = 0; i < count; ++i) {
        const Square c = candidates[i];
        if (c == zug.FromSq) continue;
        // Same tens digit means same rank, so the file tells them apart; same units digit means
        // same file, so the rank is needed. Rooks on a1 (21) and h1 (28) both reaching d1 set only
        // kFlagFromFile.
        if (c / 10 == zug.FromSq / 10) zug.NotationFlags |= kFlagFromFile;
        if (c % 10 == zug.FromSq % 10) zug.NotationFlags |= kFlagFromRank;
    }
    // A rival sharing neither file nor rank is told apart by the file alone.
    if (!(zug.NotationFlags & kFlagFromRank)) zug.NotationFlags |= kFlagFromFile;
}

Square SquareFromServer(int n)
{
    // Server squares are rank * 10 + file with both digits 0..7: 34 maps to 10 * 3 + 4 + 21 = 55,
    // e4, while 38 or 80 is rejected.
    if (n < 0 || n > 77 || n % 10 > 7) return kNoSquare;
    return 10 * (n / 10) + n % 10 + 21;
}

int SquareToServer(Square sq)
{
    if (!isPlaying(sq)) return -1;
    // Inverse of SquareFromServer: 55 gives 10 * 3 + 5 - 1 = 34; non-playing squares give -1.
    return 10 * (sq / 10 - 2) + sq % 10 - 1;
}

std::optional<MoveCode> ParseMoveCode(std::string_view text)
{
    // Four digits 0..7 give from and to in server numbering; a fifth character is the piece code,
    // '0' when absent, and anything after it is ignored.
    if (text.size() < 4) return std::nullopt;
    auto sq = [&](std::size_t i) -> int {
        const char r = text[i], f = text[i + 1];
        if (r < '0' || r > '7' || f < '0' || f > '7') return -1;
        return (r - '0') * 10 + (f - '0');
    };
    MoveCode code;
    code.from = sq(0);
    code.to = sq(2);
    if (code.from < 0 || code.to < 0) return std::nullopt;
    code.piece = text.size() > 4 ? text[4] : '0';
    return code;
}

std::string MoveCodeText(const MoveCode& code)
{
    // Always five characters, so a code read by ParseMoveCode is written back with an explicit
    // piece character.
    std::string s;
    s += static_cast<char>('0' + code.from / 10);
    s += static_cast<char>('0' + code.from % 10);
    s += static_cast<char>('0' + code.to / 10);
    s += static_cast<char>('0' + code.to % 10);
    s += code.piece;
    return s;
}

char MoveCodeChar(int promotion, bool chess960Castling)
{
    // The promotion's sign is ignored; a rook to queen promotion gives the first character of its
    // German letter, anything else '0', or 'F' for Chess960 castling.
    const int p = promotion < 0 ? -promotion : promotion;
    if (p >= kRook && p <= kQueen) return PieceLetter(kGermanLetters + p).front();
    return chess960Castling ? 'F' : '0';
}

Piece PromotionOfCodeChar(char code, bool white)
{
    // Inverse of MoveCodeChar for promotions, signed by colour; any other character gives kEmpty.
    for (Piece p = kRook; p <= kQueen; ++p)
        if (PieceLetter(kGermanLetters + p).front() == code) return white ? p : -p;
    return kEmpty;
}

std::string EnglishMoveText(std::string_view germanText)
{
    std::string text(germanText);
    // Each character equal to a German rook, bishop, knight or queen letter becomes the English
    // one; the king letter and all other characters stay as they are.
    for (char& c : text)
        for (int p = kRook; p <= kQueen; ++p)
            if (c == kPieceLetters[static_cast<std::size_t>(kGermanLetters + p)].front()) {
                c = kPieceLetters[static_cast<std::size_t>(kEnglishLetters + p)].front();
                break;
            }
    return text;
}

int PieceOfLetter(char letter)
{
    // Only ASCII a to z are upper-cased, so a lower-case letter matches too; either language's
    // letter for rook to king gives the kind, anything else 0.
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (int p = kRook; p <= kKing; ++p)
        if (upper == kPieceLetters[static_cast<std::size_t>(kGermanLetters + p)].front() ||
            upper == kPieceLetters[static_cast<std::size_t>(kEnglishLetters + p)].front())
            return p;
    return 0;
}

MoveCode MoveCodeOf(Square from, Square to, int promotion, bool chess960Castling)
{
    return {SquareToServer(from), SquareToServer(to), MoveCodeChar(promotion, chess960Castling)};
}

std::string StripComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inComment = false;
    // The first '}' ends a comment, without nesting; a stray '}' outside a comment is dropped, and
    // an unclosed '{' drops the rest of the text.
    for (char c : text) {
        if (inComment) {
            if (c == '}') inComment = false;
        } else if (c == '{') {
            inComment = true;
        } else if (c != '}') {
            out += c;
        }
    }
    return out;
}

std::string SecondLastToken(std::string_view text)
{
    const std::string stripped = StripComments(text);
    // Drops the last token, then returns what follows the last space or dot: "1. e4 e5" gives
    // "e4", "12.Nf3 Nc6" gives "Nf3", and a single token gives an empty string.
    std::string s(1, ' ');
    s += Trimmed(stripped);
    while (!s.empty() && !isBlank(s.back()))
        s.pop_back();
    const std::string_view rest = Trimmed(s);
    const auto cut = rest.find_last_of(" .");
    return std::string(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
}

int PlyOfMoveNumber(std::string_view text)
{
    long long n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9' && n < 100000000) n = n * 10 + (c - '0');
    const int moves = static_cast<int>(n);
    // Three dots mark a Black move: "12." gives ply 23 and "12..." ply 24; text without digits
    // gives -1.
    return text.find("...") != std::string_view::npos ? 2 * moves : 2 * moves - 1;
}

int Percent(int a, int b)
{
    if (b == 0) return 0;
    // The product is taken in 64 bits and truncated toward zero, so 1 of 3 gives 33; a zero total
    // gives 0.
    return static_cast<int>(static_cast<long long>(a) * 100 / b);
}

} // namespace qv::chess
