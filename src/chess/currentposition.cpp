/*
 * Holds one position per thread (board, TZug and castling record) so that moves can be replayed
 * one at a time. SetCurrentPosition reloads it from a FEN, ApplyCurrentMove advances it and the
 * three getters read it, each reaching the same state through current().
 */
#include "chess/currentposition.h"

#include "chess/fen.h"
#include "chess/rules.h"

namespace qv::chess {

namespace {

struct CurrentState {
    TSchachbrett board = StartBoard;
    // Starts with White to move, matching the start board above.
    TZug zug = [] {
        TZug z;
        z.SideToMove = 1;
        return z;
    }();
    TFischerInfo fischer;
};

CurrentState& current()
{
    thread_local CurrentState state;
    return state;
}

constexpr std::string_view kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

} // namespace

bool SetCurrentPosition(std::string_view fen, bool chess960)
{
    CurrentState& s = current();
    s.fischer.Active = chess960 ? 1 : 0;
    std::int16_t moveNumber = 1;
    // An empty FEN loads the standard start; the record goes to the reader only for Chess960,
    // though its Active flag is set either way.
    return ReadFen(fen.empty() ? kStartFen : fen, s.board, s.zug, chess960 ? &s.fischer : nullptr,
                   moveNumber);
}

bool ApplyCurrentMove(Square from, Square to, Piece promotion, bool c960, bool check,
                      std::string& moveText)
{
    CurrentState& s = current();
    if (check) {
        // Legality is tested on a copy, so a rejected move leaves the position as it was.
        TZug probe = s.zug;
        probe.FromSq = from;
        probe.ToSq = to;
        probe.CastleKind = c960 ? Castling::KingSide960 : Castling::None;
        if (!IsLegalMove(s.board, probe, &s.fischer)) return false;
    }
    MakeMove(s.board, s.zug, from, to, promotion, c960, &s.fischer, &moveText);
    return true;
}

TSchachbrett CurrentBoard()
{
    return current().board;
}
TZug CurrentZug()
{
    return current().zug;
}
TFischerInfo* CurrentFischerInfo()
{
    return &current().fischer;
}

} // namespace qv::chess
