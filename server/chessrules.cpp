/*
 * Builds and advances chess positions for the server on top of the qv::chess board functions.
 * fromStart reads one of three start forms (empty for the standard position, eight letters without
 * '/' for a Chess960 back rank, otherwise a FEN) and checks the result can be played. play then
 * applies moves given as server move codes and reports SAN, check and game end, while codeOfText
 * maps a typed move back to a code without changing the position. isValidStartPos applies the same
 * start rules to text that is only checked, adding a strict FEN shape test first.
 */
#include "chessrules.h"

#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/movetext.h"
#include "chess/rules.h"

namespace qv::server {

using namespace qv::chess;

namespace {

// The six fields of a FEN and nothing else; the FEN reader itself skips
// what follows the board, so a text could carry anything there.
bool hasFenShape(std::string_view fen)
{
    // Splits into exactly six fields at single spaces; too few fields, or an empty one from a
    // leading or doubled space, fails.
    std::string_view part[6];
    std::size_t begin = 0;
    for (int i = 0; i < 6; ++i) {
        const std::size_t end = i < 5 ? fen.find(' ', begin) : fen.size();
        if (end == std::string_view::npos || end == begin) return false;
        part[i] = fen.substr(begin, end - begin);
        begin = end + 1;
    }
    // Anything after a sixth field, such as a trailing space or comment, leaves a space in it and
    // fails.
    if (part[5].find(' ') != std::string_view::npos) return false;
    auto only = [](std::string_view text, std::string_view allowed) {
        return text.find_first_not_of(allowed) == std::string_view::npos;
    };
    const std::string_view board = part[0];
    if (!only(board, "pnbrqkPNBRQK12345678/")) return false;
    int whiteKings = 0, blackKings = 0, slashes = 0;
    for (char c : board) {
        whiteKings += c == 'K';
        blackKings += c == 'k';
        slashes += c == '/';
    }
    // Exactly one king per side and seven slashes, that is eight ranks.
    if (whiteKings != 1 || blackKings != 1 || slashes != 7) return false;
    // No pawn on the first or the eighth rank.
    const std::string_view eighth = board.substr(0, board.find('/'));
    const std::string_view first = board.substr(board.rfind('/') + 1);
    if (eighth.find_first_of("pP") != std::string_view::npos ||
        first.find_first_of("pP") != std::string_view::npos)
        return false;
    if (part[1] != "w" && part[1] != "b") return false;
    // Castling is "-" or up to four of KQkq and file letters.
    if (part[2] != "-" && (part[2].size() > 4 || !only(part[2], "KQkqABCDEFGHabcdefgh")))
        return false;
    // An en passant square must be a file a to h on rank 3 or 6.
    if (part[3] != "-" && (part[3].size() != 2 || part[3][0] < 'a' || part[3][0] > 'h' ||
                           (part[3][1] != '3' && part[3][1] != '6')))
        return false;
    // The half-move clock has at most three digits, the move number at most four.
    if (part[4].size() > 3 || !only(part[4], "0123456789")) return false;
    // Move number 0 is what the client's position set-up writes.
    if (part[5].size() > 4 || !only(part[5], "0123456789")) return false;
    return true;
}

} // namespace

std::optional<GamePosition> GamePosition::fromStart(std::string_view startPos)
{
    GamePosition pos;
    std::string fen;
    if (startPos.empty()) {
        fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    } else if (startPos.size() == 8 && startPos.find('/') == std::string_view::npos) {
        fen = Chess960StartFen(startPos);
        if (fen.empty()) return std::nullopt;
        pos.m_fi.Active = 1;
    } else {
        fen = std::string(startPos);
    }
    std::int16_t moveNo = 1;
    pos.m_board = EmptyBoard;
    if (!ReadFen(fen, pos.m_board, pos.m_zug, pos.m_fi.Active ? &pos.m_fi : nullptr, moveNo))
        return std::nullopt;
    // When the reader left the king's file unset, it is derived from the board.
    if (pos.m_fi.Active && pos.m_fi.WhiteKing == 0) FischerInfoFromBoard(&pos.m_fi, pos.m_board);
    // Side to move is -1 for Black and 1 for White; any other value read is taken as White.
    if (pos.m_zug.SideToMove != -1) pos.m_zug.SideToMove = 1;
    // Both kings must be there, and the side not to move must not be in check.
    if (FindKing(true, pos.m_board) < 0 || FindKing(false, pos.m_board) < 0) return std::nullopt;
    const bool whiteMoves = pos.m_zug.SideToMove == 1;
    // The king of the side that has just moved must not stand attacked, else the side to move
    // could take it.
    if (IsAttacked(FindKing(!whiteMoves, pos.m_board), whiteMoves ? -1 : 1, pos.m_board))
        return std::nullopt;
    return pos;
}

// Returns nothing, leaving the position unchanged, for an unreadable code or a move not among the
// legal ones.
std::optional<PlayedMove> GamePosition::play(std::string_view code)
{
    const auto parsed = ParseMoveCode(code);
    if (!parsed) return std::nullopt;
    const Square from = SquareFromServer(parsed->from);
    const Square to = SquareFromServer(parsed->to);
    const bool white = m_zug.SideToMove == 1;
    const Piece promotion = PromotionOfCodeChar(parsed->piece, white);
    const bool wantsCastle960 = parsed->isChess960Castling();

    MoveList legal;
    GenerateLegalMoves(m_board, m_zug, m_fi.Active ? &m_fi : nullptr, legal);
    const Move* found = nullptr;
    const Move* castleFallback = nullptr;
    for (const Move& m : legal) {
        // A move matches on squares, promotion piece and whether it is a Chess960 castling, so an
        // exact match always wins over the fallback.
        if (m.from != from || m.to != to || m.promotion != promotion) continue;
        const bool is960Castle = IsChess960Castling(m.castleKind);
        if (is960Castle == wantsCastle960) {
            found = &m;
            break;
        }
        // An older client may send a Chess960 castling without its mark when
        // no ordinary move has the same squares.
        if (is960Castle) castleFallback = &m;
    }
    if (!found) found = castleFallback;
    if (!found) return std::nullopt;

    PlayedMove result;
    MakeMove(m_board, m_zug, found->from, found->to, found->promotion,
             IsChess960Castling(found->castleKind), m_fi.Active ? &m_fi : nullptr, &result.san);
    // m_plies counts the moves played on this object since fromStart.
    ++m_plies;
    const bool whiteNow = m_zug.SideToMove == 1;
    // check tells whether the side now to move stands in check.
    result.check = IsAttacked(FindKing(whiteNow, m_board), whiteNow ? 1 : -1, m_board);
    switch (GameState(m_board, m_zug)) {
    case kCheckmate:
        result.end = GameEnd::Mate;
        break;
    case kStalemate:
        result.end = GameEnd::Stalemate;
        break;
    case kNoMatingMaterial:
        result.end = GameEnd::NoMaterial;
        break;
    // Other states leave end at PlayedMove's default.
    default:
        break;
    }
    return result;
}

std::optional<std::string> GamePosition::codeOfText(std::string_view text) const
{
    // Trailing '+' and '#' are removed from both the text and each generated SAN, so "e4+" and
    // "e4" find the same move.
    auto bare = [](std::string_view t) {
        std::string out(t);
        while (!out.empty() && (out.back() == '+' || out.back() == '#'))
            out.pop_back();
        return out;
    };
    const std::string wanted = bare(text);
    if (wanted.empty()) return std::nullopt;
    MoveList legal;
    GenerateLegalMoves(m_board, m_zug, m_fi.Active ? &m_fi : nullptr, legal);
    // Each legal move is made on copies of board and state to get its SAN; the first whose SAN
    // equals the text gives the code, and no match returns nothing.
    for (const Move& m : legal) {
        TSchachbrett board = m_board;
        TZug zug = m_zug;
        std::string san;
        MakeMove(board, zug, m.from, m.to, m.promotion, IsChess960Castling(m.castleKind),
                 m_fi.Active ? &m_fi : nullptr, &san);
        if (bare(san) != wanted) continue;
        return MoveCodeText(
            MoveCodeOf(m.from, m.to, m.promotion, IsChess960Castling(m.castleKind)));
    }
    return std::nullopt;
}

bool isValidStartPos(std::string_view startPos)
{
    if (startPos.empty()) return true;
    if (startPos.size() == 8 && startPos.find('/') == std::string_view::npos)
        return isValidBackRank(startPos);
    // A FEN must pass both the shape test and fromStart, which adds the king and check tests.
    return hasFenShape(startPos) && GamePosition::fromStart(startPos).has_value();
}

bool isValidBackRank(std::string_view rank)
{
    // The back rank must also yield a start FEN, the same condition fromStart applies.
    return rank.size() == 8 && IsValidBackRank(rank) && Chess960StartFen(rank).size() > 0;
}

std::string randomBackRank()
{
    return RandomBackRank();
}

} // namespace qv::server
