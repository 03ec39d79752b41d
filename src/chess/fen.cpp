/*
 * Converts between the board and TZug pair and FEN text, and checks and draws Chess960 back ranks.
 * FenOf walks the squares from a8 to h1 and notes kings and rooks on the way, so the castling
 * field can switch to file letters. ReadFen reads the placement into a scratch board and commits
 * it only once eight ranks were found. It then scans the rest of the text letter by letter for the
 * side, castling and en-passant fields. A Placement record passes the kings and back-rank rooks
 * met during the placement to the castling letters, which fill the TFischerInfo squares when it is
 * active; the back-rank helpers count positions 1..8.
 */
#include "chess/fen.h"

#include "chess/rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <optional>

namespace qv::chess {

namespace {

constexpr bool isPlaying(Square sq)
{
    return IsPlayingSquare(sq);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The placement's castling pieces as the reader meets them.
struct Placement {
    // 0 means not met yet.
    Square whiteKing = 0;
    Square blackKing = 0;
    // Only rooks on their own back rank are recorded; a third one there overwrites the second.
    Square whiteRook1 = 0, whiteRook2 = 0; // on rank 1, left to right
    Square blackRook1 = 0, blackRook2 = 0; // on rank 8, left to right
};

// A castling letter naming a file (Shredder-FEN "HAha", X-FEN "B" for an
// inner rook): the rook on that file decides the side.
void readFileLetter(char letter, bool white, const TSchachbrett& board, const Placement& pl,
                    TZug& zug, TFischerInfo& fi)
{
    // The named square is the letter's file on that back rank, e.g. 'H' for White gives sq::a1 +
    // 7.
    const Square king = white ? pl.whiteKing : pl.blackKing;
    const Square named =
        (white ? sq::a1 : sq::a8) + (std::tolower(static_cast<unsigned char>(letter)) - 'a');
    const Piece rook = white ? kRook : -kRook;
    const std::uint8_t kingBit = white ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = white ? kCastleWhiteQueen : kCastleBlackQueen;
    Square& queenRook = white ? fi.WhiteQueenRook : fi.BlackQueenRook;
    Square& kingRook = white ? fi.WhiteKingRook : fi.BlackKingRook;
    (white ? fi.WhiteKing : fi.BlackKing) = king;

    // A rook of the right colour on the named file settles the side by whether it stands left or
    // right of the king. Example: White king on b1, rook on c1 and letter 'C' give the king-side
    // right with WhiteKingRook c1.
    if (board[named] == rook && king != 0) {
        if (named < king) {
            zug.CastleRights |= queenBit;
            queenRook = named;
        } else {
            zug.CastleRights |= kingBit;
            kingRook = named;
        }
        return;
    }
    // No rook on the named file: judge by the two rooks of the back rank.
    const Square first = white ? pl.whiteRook1 : pl.blackRook1;
    const Square second = white ? pl.whiteRook2 : pl.blackRook2;
    // Without a rook there, both back-rank rooks must have been met, otherwise the letter grants
    // nothing.
    if (first == 0 || second == 0) return;
    if (first < king) {
        zug.CastleRights |= queenBit;
        queenRook = second;
    }
    if (first > king) {
        zug.CastleRights |= kingBit;
        kingRook = first;
    }
}

// Accepts an optional '+' and then only a whole number in the int16 range: '+12' gives 12, while
// an empty text, '+', '1.' or '40000' give no value.
std::optional<std::int16_t> parseInt16(std::string_view s)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < -32768 ||
        value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

} // namespace

std::string SquareName(Square sq)
{
    // Border squares of the mailbox give an empty name; playing squares are mapped to 0..63 to
    // index the name table.
    if (!isPlaying(sq)) return {};
    return std::string(kSquareNames[Sq120To64(sq)]);
}

std::string FenOf(const TSchachbrett& board, const TZug& zug, int moveNumber,
                  const TFischerInfo* fi)
{
    std::string fen;
    fen.reserve(90);
    // Index 0 keeps the first rook met and index 1 the last; as squares are read a8 to h1, left to
    // right on each rank, two rooks on one back rank stand in file order.
    Square whiteRooks[2] = {0, 0}, blackRooks[2] = {0, 0}; // first and last met
    int whiteRookCount = 0, blackRookCount = 0;
    Square whiteKing = 0, blackKing = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Square sq = Sq64To120(rank * 8 + file);
            const Piece p = board[sq];
            // Codes outside the piece range count as empty, like kEmpty.
            if (p < -kKing || p > kKing || p == kEmpty) {
                ++empty;
                continue;
            }
            // Empty squares before a piece, or at the end of the rank, are written as one digit,
            // e.g. three empties then a white knight give '3N'.
            if (empty) {
                fen += static_cast<char>('0' + empty);
                empty = 0;
            }
            fen += kFenLetters[static_cast<std::size_t>(p + 6)];
            if (p == kRook) {
                whiteRooks[whiteRookCount == 0 ? 0 : 1] = sq;
                ++whiteRookCount;
            } else if (p == -kRook) {
                blackRooks[blackRookCount == 0 ? 0 : 1] = sq;
                ++blackRookCount;
            } else if (p == kKing) {
                whiteKing = sq;
            } else if (p == -kKing) {
                blackKing = sq;
            }
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    // Any SideToMove other than 1 is written as Black.
    fen += zug.SideToMove == 1 ? " w " : " b ";

    const bool active = fi && fi->Active;
    // X-FEN: the file letter only where "K"/"Q" would name the outer rook of
    // two on the same side of the king while the inner one castles.
    auto castling = [&](bool white) {
        const Square r1 = white ? whiteRooks[0] : blackRooks[0];
        const Square r2 = white ? whiteRooks[1] : blackRooks[1];
        const int count = white ? whiteRookCount : blackRookCount;
        const Square king = white ? whiteKing : blackKing;
        const int backRank = white ? 2 : 9; // sq / 10
        const std::uint8_t kingBit = white ? kCastleWhiteKing : kCastleBlackKing;
        const std::uint8_t queenBit = white ? kCastleWhiteQueen : kCastleBlackQueen;
        const char base = white ? 'A' : 'a';
        std::string out;
        // The letter form needs all of the side's rooks on its back rank, both on the same side of
        // the king, with the recorded castling rook the inner one. Example: White king b1, rooks
        // c1 and h1, WhiteKingRook c1 and only the king-side right: 'K' would name h1, so the
        // field reads 'C'.
        const bool letterForm =
            active && count >= 2 && r1 / 10 == backRank && r2 / 10 == backRank &&
            ((r1 < king && r2 < king && (white ? fi->WhiteQueenRook : fi->BlackQueenRook) == r2) ||
             (r1 > king && r2 > king && (white ? fi->WhiteKingRook : fi->BlackKingRook) == r1));
        if (letterForm) {
            // The file letter is base moved on by sq % 10 - 1.
            if (zug.CastleRights & queenBit) out += static_cast<char>(base + r2 % 10 - 1);
            if (zug.CastleRights & kingBit) out += static_cast<char>(base + r1 % 10 - 1);
        } else {
            if (zug.CastleRights & kingBit) out += white ? 'K' : 'k';
            if (zug.CastleRights & queenBit) out += white ? 'Q' : 'q';
        }
        return out;
    };
    // White's rights come before Black's; with none at all the field is '-'.
    const std::string rights = castling(true) + castling(false);
    fen += rights.empty() ? "-" : rights;

    const std::string ep = zug.EpSquare != 0 ? SquareName(zug.EpSquare) : std::string();
    fen += ' ';
    fen += ep.empty() ? "-" : ep;
    // The half-move clock is always written as 0.
    fen += " 0 ";
    fen += std::to_string(moveNumber);
    return fen;
}

bool ReadFen(std::string_view text, TSchachbrett& board, TZug& zug, TFischerInfo* fi,
             std::int16_t& moveNumber)
{
    if (text.empty()) return false;
    const bool active = fi && fi->Active;
    // With an active record the rook squares are cleared first, so only letters in this FEN set
    // them again.
    if (active) fi->WhiteQueenRook = fi->WhiteKingRook = fi->BlackQueenRook = fi->BlackKingRook = 0;

    // The placement goes to a scratch board that is copied out only once it is complete, so a
    // failing text leaves board and zug as they were.
    TSchachbrett b = EmptyBoard;
    Placement pl;
    // cursor counts 0..63 from a1. Starting at 55, the first square lands on 56, a8; eight squares
    // later it is at 63, and '/' takes it to 47, so the next square is 48, a7. A digit moves it on
    // by that many squares.
    int cursor = 55, squares = 0, separators = 0;
    std::size_t i = 0;
    // The loop stops once 64 squares are counted, leaving i just past the placement.
    for (; i < text.size() && squares <= 63; ++i) {
        const char c = text[i];
        if (c == '/') {
            cursor -= 16;
            ++separators;
            continue;
        }
        if (c >= '1' && c <= '8') {
            cursor += c - '0';
            squares += c - '0';
            // "88888888" without slashes is read as eight empty ranks.
            if (c == '8' && i + 1 < text.size() && text[i + 1] == '8') {
                cursor -= 16;
                ++separators;
            }
            continue;
        }
        ++cursor;
        ++squares;
        // A cursor outside 0..63 means the placement runs off the board, and the text fails.
        if (cursor < 0 || cursor > 63) return false;
        const Square sq = Sq64To120(cursor);
        const auto letter = kFenLetters.find(c);
        // A character that is no piece letter, or a blank, still takes a square but places
        // nothing.
        if (letter == std::string_view::npos || c == ' ') continue;
        const Piece p = static_cast<Piece>(letter) - 6;
        b[sq] = p;
        if (p == kKing)
            pl.whiteKing = sq;
        else if (p == -kKing)
            pl.blackKing = sq;
        else if (p == kRook && cursor < 8)
            (pl.whiteRook1 == 0 ? pl.whiteRook1 : pl.whiteRook2) = sq;
        else if (p == -kRook && cursor >= 56)
            (pl.blackRook1 == 0 ? pl.blackRook1 : pl.blackRook2) = sq;
    }
    // Seven separators, real or implied by '88', are needed for eight ranks.
    if (separators != 7) return false;

    board = b;
    // Every TZug field the reader owns is reset before the fields are read, so rights and squares
    // of the old position never carry over.
    zug.CastleRights = 0;
    zug.EpSquare = 0;
    zug.SideToMove = 0;
    zug.EpCaptureSq = 0;
    zug.CastleKind = Castling::None;
    zug.Promotion = 0;
    zug.Captured = 0;
    zug.NotationFlags = 0;
    zug.MoveAssessment = 0;

    // The last character is the move number's last digit in every FEN the
    // client writes, so it is never taken for a side or castling letter.
    for (std::size_t j = i; j + 1 < text.size(); ++j) {
        const char c = text[j];
        // Blanks and digits, the clocks included, are skipped.
        if (c == ' ' || c == '\t' || isDigit(c)) continue;
        if (isDigit(text[j + 1])) {
            // A letter a..h before a digit is the en-passant square. Only its file is read: with
            // Black to move the square is taken on rank 3, otherwise on rank 6.
            if (c >= 'a' && c <= 'h') zug.EpSquare = (zug.SideToMove == -1 ? 41 : 71) + (c - 'a');
            continue;
        }
        // The first other letter fills the side field: 'w' or 'b' set it, and any other letter is
        // passed over while the side stays unset.
        if (zug.SideToMove == 0) {
            if (c == 'w')
                zug.SideToMove = 1;
            else if (c == 'b')
                zug.SideToMove = -1;
            continue;
        }
        switch (c) {
        case 'K':
            zug.CastleRights |= kCastleWhiteKing;
            if (active) {
                fi->WhiteKing = pl.whiteKing;
                // 'K' takes the outer rook, the second one met on the back rank, or the only one.
                fi->WhiteKingRook = pl.whiteRook2 != 0 ? pl.whiteRook2 : pl.whiteRook1;
            }
            break;
        case 'Q':
            zug.CastleRights |= kCastleWhiteQueen;
            if (active) {
                fi->WhiteKing = pl.whiteKing;
                // 'Q' takes the first, leftmost rook.
                fi->WhiteQueenRook = pl.whiteRook1;
            }
            break;
        case 'k':
            zug.CastleRights |= kCastleBlackKing;
            if (active) {
                fi->BlackKing = pl.blackKing;
                fi->BlackKingRook = pl.blackRook2 != 0 ? pl.blackRook2 : pl.blackRook1;
            }
            break;
        case 'q':
            zug.CastleRights |= kCastleBlackQueen;
            if (active) {
                fi->BlackKing = pl.blackKing;
                fi->BlackQueenRook = pl.blackRook1;
            }
            break;
        default:
            // File letters count only with an active record; '-' and any other character grant
            // nothing.
            if (active && c >= 'A' && c <= 'H')
                readFileLetter(c, true, b, pl, zug, *fi);
            else if (active && c >= 'a' && c <= 'h')
                readFileLetter(c, false, b, pl, zug, *fi);
            break;
        }
    }

    const auto lastBlank = text.find_last_of(' ');
    const std::string_view last =
        lastBlank == std::string_view::npos ? text : text.substr(lastBlank + 1);
    // The move number changes only when the last blank-separated word is a number.
    if (const auto n = parseInt16(last)) moveNumber = *n;
    return true;
}

bool WhiteToMoveInFen(std::string_view fen)
{
    // Skips leading blanks and the placement word, then looks at the first character of the next
    // word; if either is missing the answer is White.
    std::size_t pos = fen.find_first_not_of(' ');
    if (pos == std::string_view::npos) return true;
    pos = fen.find(' ', pos);
    if (pos == std::string_view::npos) return true;
    pos = fen.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return true;
    return fen[pos] != 'b' && fen[pos] != 'B';
}

// --- Chess960 ------------------------------------------------------------

bool IsValidBackRank(std::string_view rank)
{
    if (rank.size() != 8) return false;
    int king = 0, queen = 0, rooks[2] = {0, 0}, bishops[2] = {0, 0}, knights[2] = {0, 0};
    // Stores the first position met in pair[0]; any later one lands in pair[1].
    auto record = [](int(&pair)[2], int pos) { (pair[0] == 0 ? pair[0] : pair[1]) = pos; };
    for (int pos = 1; pos <= 8; ++pos) {
        switch (std::toupper(static_cast<unsigned char>(rank[static_cast<std::size_t>(pos - 1)]))) {
        case 'K':
            king = pos;
            break;
        case 'Q':
            queen = pos;
            break;
        case 'R':
            record(rooks, pos);
            break;
        case 'B':
            record(bishops, pos);
            break;
        case 'N':
            record(knights, pos);
            break;
        default:
            break;
        }
    }
    // Every piece kind must have been met, and the king must stand between the two rooks. The
    // bishops' positions must differ in parity, which on a back rank means different square
    // colours.
    if (!king || !queen || !rooks[1] || !bishops[1] || !knights[1]) return false;
    return rooks[0] <= king && king <= rooks[1] && bishops[0] % 2 != bishops[1] % 2;
}

std::string Chess960StartFen(std::string_view rank)
{
    if (!IsValidBackRank(rank)) return {};
    std::string lower(rank), upper(rank);
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Black's rank is written in lower case first and White's in upper case last; castling is
    // always KQkq.
    std::string fen = lower;
    fen += "/pppppppp/8/8/8/8/PPPPPPPP/";
    fen += upper;
    fen += " w KQkq - 0 1";
    return fen;
}

std::string RandomBackRank(std::mt19937* rng)
{
    // The process-wide generator is shared by every caller without rng, so it is used under the
    // lock; a caller's own generator is used unlocked.
    static std::mt19937 shared{std::random_device{}()};
    static std::mutex sharedLock;
    std::unique_lock<std::mutex> lock(sharedLock, std::defer_lock);
    if (!rng) {
        lock.lock();
        rng = &shared;
    }
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };

    std::string r(8, ' '); // positions 1..8 are r[0..7]
    // The king goes on positions 2..7 so each side keeps room for a rook: one rook in 1..k+1 left
    // of it, one in k+3..8 right of it. Example: k = 2 puts the king on position 4 and the rooks
    // in 1..3 and 5..8.
    const int k = uniform(0, 5);
    r[static_cast<std::size_t>(k + 1)] = 'K';
    r[static_cast<std::size_t>(uniform(1, k + 1) - 1)] = 'R';
    r[static_cast<std::size_t>(uniform(k + 3, 8) - 1)] = 'R';
    // Draws positions until a free one passes accept.
    auto drawFree = [&](auto accept) {
        for (;;) {
            const int pos = uniform(1, 8);
            if (r[static_cast<std::size_t>(pos - 1)] == ' ' && accept(pos)) return pos;
        }
    };
    const int b1 = drawFree([](int) { return true; });
    r[static_cast<std::size_t>(b1 - 1)] = 'B';
    // The second bishop must be on the other parity; king and rooks take at most three of its four
    // positions, so a free one always exists.
    const int b2 = drawFree([&](int pos) { return pos % 2 != b1 % 2; });
    r[static_cast<std::size_t>(b2 - 1)] = 'B';
    for (int n = 0; n < 2; ++n)
        r[static_cast<std::size_t>(drawFree([](int) { return true; }) - 1)] = 'N';
    // The one square left takes the queen.
    r[r.find(' ')] = 'Q';
    return r;
}

} // namespace qv::chess
