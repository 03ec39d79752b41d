/*
 * Replays a game's server move lines on the shared current-position module, and reports how many
 * moves it applied, where it stopped, the text of the last move and the FEN reached. The module's
 * position is changed as a side effect. startPositionText passes an 8-character Chess960 startfen
 * through Chess960StartFen and returns any other startfen unchanged.
 */
#include "store/movefile.h"
#include "store/spieleobj.h"

#include "chess/currentposition.h"
#include "chess/fen.h"
#include "chess/movetext.h"

namespace qv::store {

std::string TSpieleObj::startPositionText() const
{
    const std::string& start = fields.text("startfen");
    if (IsChess960 && start.size() == 8) return chess::Chess960StartFen(start);
    return start;
}

TReplayResult ReplayMoves(const std::vector<std::string>& moveLines, std::string_view startPos,
                          bool chess960)
{
    using namespace qv::chess;
    TReplayResult result;
    // An empty start means the standard starting position.
    const std::string start =
        startPos.empty() ? std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")
                         : std::string(startPos);
    // The position module keeps its previous position when it cannot read the
    // text, and the result would then describe some other game.
    if (!SetCurrentPosition(start, chess960)) {
        result.fen = start;
        // No move can be applied, so the first line that is not "EZF" counts as the failure. If
        // every line is "EZF", failedAt keeps its default.
        for (std::size_t idx = 0; idx < moveLines.size(); ++idx)
            if (moveLines[idx].rfind("EZF", 0) != 0) {
                result.failedAt = static_cast<int>(idx);
                break;
            }
        return result;
    }
    // The position module does not report the move number; read it once here.
    TSchachbrett scratch = EmptyBoard;
    TZug scratchZug{};
    std::int16_t moveNumber = 1;
    // Only moveNumber is used; the board and move read into scratch are thrown away.
    ReadFen(start, scratch, scratchZug, nullptr, moveNumber);
    const bool whiteFirst = WhiteToMoveInFen(start);

    int i = 0;
    for (std::size_t idx = 0; idx < moveLines.size(); ++idx) {
        const std::string& line = moveLines[idx];
        // "EZF" lines are skipped and do not add to i, so the side to move alternates only over
        // real moves.
        if (line.rfind("EZF", 0) == 0) continue;
        const auto code = ParseMoveCode(line);
        // For example, when Black moves first, i = 0 gives white = false, and i = 1 gives white =
        // true.
        const bool white = (i % 2 == 0) == whiteFirst;
        // A line that cannot be parsed uses '0' here; the check below then stops at it.
        const Piece promotion = PromotionOfCodeChar(code ? code->piece : '0', white);
        std::string text;
        if (!code || !ApplyCurrentMove(SquareFromServer(code->from), SquareFromServer(code->to),
                                       promotion, code->isChess960Castling(), true, text)) {
            result.failedAt = static_cast<int>(idx);
            break;
        }
        // The number goes up after each Black move: starting at move 1 with White to move, after
        // two moves it is 2.
        if (!white) ++moveNumber;
        result.lastMove = text;
        ++result.applied;
        ++i;
    }
    // After a failure this is the position before the failing move, because the loop stops there.
    result.fen = FenOf(CurrentBoard(), CurrentZug(), moveNumber, CurrentFischerInfo());
    return result;
}

} // namespace qv::store
