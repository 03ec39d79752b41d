#include "chessrules.h"

#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/rules.h"

namespace qv::server {

using namespace qv::chess;

namespace {

// Square number 10 * rank + file (both from 0) to the mailbox index.
std::optional<Square> squareOf(char rank, char file)
{
    if (rank < '0' || rank > '7' || file < '0' || file > '7')
        return std::nullopt;
    return mailboxIndex(file - '0', rank - '0');
}

Piece promotionOf(char c, bool white)
{
    Piece p = kEmpty;
    switch (c) {
    case 'D': p = kQueen; break;
    case 'T': p = kRook; break;
    case 'L': p = kBishop; break;
    case 'S': p = kKnight; break;
    default: return kEmpty;
    }
    return white ? p : -p;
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
        if (fen.empty())
            return std::nullopt;
        pos.m_fi.Active = 1;
    } else {
        fen = std::string(startPos);
    }
    std::int16_t moveNo = 1;
    pos.m_board = EmptyBoard;
    if (!ReadFen(fen, pos.m_board, pos.m_zug, pos.m_fi.Active ? &pos.m_fi : nullptr, moveNo))
        return std::nullopt;
    if (pos.m_fi.Active && pos.m_fi.WhiteKing == 0)
        FischerInfoFromBoard(&pos.m_fi, pos.m_board);
    if (pos.m_zug.SideToMove != -1)
        pos.m_zug.SideToMove = 1;
    // Both kings must be there, and the side not to move must not be in check.
    if (FindKing(true, pos.m_board) < 0 || FindKing(false, pos.m_board) < 0)
        return std::nullopt;
    const bool whiteMoves = pos.m_zug.SideToMove == 1;
    if (IsAttacked(FindKing(!whiteMoves, pos.m_board), whiteMoves ? -1 : 1, pos.m_board))
        return std::nullopt;
    return pos;
}

std::optional<PlayedMove> GamePosition::play(std::string_view code)
{
    if (code.size() < 4)
        return std::nullopt;
    const auto from = squareOf(code[0], code[1]);
    const auto to = squareOf(code[2], code[3]);
    if (!from || !to)
        return std::nullopt;
    const char kind = code.size() > 4 ? code[4] : '0';
    const bool white = m_zug.SideToMove == 1;
    const Piece promotion = promotionOf(kind, white);
    const bool wantsCastle960 = kind == 'F';

    MoveList legal;
    GenerateLegalMoves(m_board, m_zug, m_fi.Active ? &m_fi : nullptr, legal);
    const Move* found = nullptr;
    const Move* castleFallback = nullptr;
    for (const Move& m : legal) {
        if (m.from != *from || m.to != *to || m.promotion != promotion)
            continue;
        const bool is960Castle = m.castleKind >= 3;
        if (is960Castle == wantsCastle960) {
            found = &m;
            break;
        }
        // An older client may send a Chess960 castling without its mark when
        // no ordinary move has the same squares.
        if (is960Castle)
            castleFallback = &m;
    }
    if (!found)
        found = castleFallback;
    if (!found)
        return std::nullopt;

    PlayedMove result;
    MakeMove(m_board, m_zug, found->from, found->to, found->promotion, found->castleKind >= 3,
             m_fi.Active ? &m_fi : nullptr, &result.san);
    ++m_plies;
    const bool whiteNow = m_zug.SideToMove == 1;
    result.check = IsAttacked(FindKing(whiteNow, m_board), whiteNow ? 1 : -1, m_board);
    switch (GameState(m_board, m_zug)) {
    case kCheckmate: result.end = GameEnd::Mate; break;
    case kStalemate: result.end = GameEnd::Stalemate; break;
    case kNoMatingMaterial: result.end = GameEnd::NoMaterial; break;
    default: break;
    }
    return result;
}

bool isValidStartPos(std::string_view startPos) { return GamePosition::fromStart(startPos).has_value(); }

std::string randomBackRank() { return RandomBackRank(); }

} // namespace qv::server
