// ReadFen on arbitrary text, with and without Chess960 castling, then every
// consumer of what it delivers: the writer, the rules functions and the fast
// generator, which must agree on positions both are meant for.

#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/rules.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace qv::chess;

namespace {

// One king per side and the kings apart: a position the generator is meant
// for (it never sees a king give check).
bool sane(const TSchachbrett& b)
{
    int whiteKings = 0, blackKings = 0;
    for (int i = 0; i < 64; ++i) {
        whiteKings += b[Sq64To120(i)] == kKing;
        blackKings += b[Sq64To120(i)] == -kKing;
    }
    const Square wk = FindKing(true, b), bk = FindKing(false, b);
    return whiteKings == 1 && blackKings == 1 &&
           !(std::abs(wk / 10 - bk / 10) <= 1 && std::abs(wk % 10 - bk % 10) <= 1);
}

// Where CountLegalMoves must agree with the generator as well: no pawn on a
// back rank and no stale en-passant square.
bool countable(const TSchachbrett& b, const TZug& z)
{
    for (int i = 0; i < 64; ++i)
        if ((i < 8 || i >= 56) && std::abs(b[Sq64To120(i)]) == kPawn) return false;
    return z.EpSquare == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int chess960 = 0; chess960 < 2; ++chess960) {
        TSchachbrett board = StartBoard;
        TZug zug;
        TFischerInfo fi;
        fi.Active = static_cast<std::uint8_t>(chess960);
        std::int16_t moveNumber = 1;
        if (!ReadFen(text, board, zug, &fi, moveNumber)) continue;
        for (int i = 0; i < 120; ++i)
            if ((board[i] == kBorder) != (EmptyBoard[i] == kBorder)) std::abort();
        const std::string fen = FenOf(board, zug, moveNumber, &fi);
        (void)WhiteToMoveInFen(fen);

        MoveList list;
        GenerateLegalMoves(board, zug, &fi, list);
        const int counted = CountLegalMoves(board, zug);
        const bool checkable = sane(board);
        if (checkable && !chess960 && countable(board, zug) && counted != list.size) std::abort();
        for (const Move& m : checkable ? list : MoveList{}) {
            TZug probe = zug;
            probe.FromSq = m.from;
            probe.ToSq = m.to;
            probe.CastleKind = m.castleKind;
            if (!IsLegalMove(board, probe, &fi)) std::abort();
        }
        (void)GameState(board, zug);
        (void)IsChess960Setup(board);
        if (list.size > 0) {
            const Move& m =
                list.moves[static_cast<std::size_t>(size % static_cast<std::size_t>(list.size))];
            TSchachbrett after = board;
            TZug z = zug;
            std::string text960;
            MakeMove(after, z, m.from, m.to, m.promotion, IsChess960Castling(m.castleKind), &fi,
                     &text960);
            (void)FenOf(after, z, moveNumber, &fi);
        }
        (void)Perft(board, zug, &fi, 2);
    }
    return 0;
}
