#include "commands.h"

#include "chess/fen.h"
#include "chess/minimax.h"
#include "chess/movegen.h"
#include "chess/movetext.h"
#include "chess/rules.h"
#include "position_args.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtool {

namespace {

using namespace qv::chess;

const char* const kUsage = "usage: qvtool analyse [--english] [--960] FEN [DEPTH]\n";

// Coordinate form as chess programs exchange moves ("e2e4", "c7b8n"); a
// castling is the king's move.
std::string coordinateText(Square from, Square to, Piece promotion)
{
    std::string text;
    for (const Square sq : {from, to}) {
        text += static_cast<char>('a' + sq % 10 - 1);
        text += static_cast<char>('1' + sq / 10 - 2);
    }
    switch (std::abs(promotion)) {
    case kQueen:
        text += 'q';
        break;
    case kRook:
        text += 'r';
        break;
    case kBishop:
        text += 'b';
        break;
    case kKnight:
        text += 'n';
        break;
    default:
        break;
    }
    return text;
}

struct PlayedLine {
    std::vector<std::string> coordinates;
    std::vector<std::string> moveTexts;
};

// Plays the engine's variation with the rules library. The engine's own
// search may run one ply past a mate (it scores by taking the king), so the
// line stops at the first move that is not legal, and after a mate.
PlayedLine playLine(TSchachbrett board, TZug zug, const TFischerInfo* fi,
                    const std::vector<EngineLineMove>& line, bool english)
{
    PlayedLine played;
    for (const auto& step : line) {
        MoveList legal;
        GenerateLegalMoves(board, zug, fi, legal);
        const int side = zug.SideToMove == 1 ? 1 : -1;
        const Move* found = nullptr;
        for (const auto& m : legal) {
            const bool castle960 = IsChess960Castling(m.castleKind);
            if (m.from == step.from && m.to == step.to && castle960 == (step.castleKind >= 3) &&
                m.promotion == step.promotion * side) {
                found = &m;
                break;
            }
        }
        if (!found) break;
        const Move m = *found;
        std::string text;
        MakeMove(board, zug, m.from, m.to, m.promotion, IsChess960Castling(m.castleKind), fi,
                 &text);
        played.coordinates.push_back(coordinateText(m.from, m.to, m.promotion));
        if (english) text = EnglishMoveText(text);
        // The check and mate signs come from the position after the move.
        while (!text.empty() && (text.back() == '+' || text.back() == '#'))
            text.pop_back();
        const bool mate = GameState(board, zug) == kCheckmate;
        const bool white = zug.SideToMove == 1;
        const Square king = FindKing(white, board);
        if (mate)
            text += '#';
        else if (king > 0 && IsAttacked(king, white ? 1 : -1, board))
            text += '+';
        played.moveTexts.push_back(text);
        if (mate) break;
    }
    return played;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

} // namespace

// Prints what the analysis panel of a game window shows, one item a line:
// the chosen move (from-square, to-square and the piece a pawn becomes), the
// score from White's view, the engine's trace lines, the principal variation
// in coordinate form and as move text (ending at mate), the status code, the
// node count and a closing "bestmove" line.
int runAnalyse(const Args& args)
{
    bool english = false;
    bool chess960 = false;
    std::string fen;
    std::string depthText;
    for (const auto& a : args) {
        if (a == "--english")
            english = true;
        else if (a == "--960")
            chess960 = true;
        else if (fen.empty())
            fen = a;
        else if (depthText.empty())
            depthText = a;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (fen.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int depth = TMiniMax::kDefaultDepth;
    if (!depthText.empty()) {
        const auto parsed = parseDepthArgument("analyse", depthText, 1, 30);
        if (!parsed) return 2;
        depth = *parsed;
    }
    auto p = readFenArgument("analyse", fen, chess960);
    if (!p) return 2;
    auto& [board, zug, fischer, moveNumber] = *p;

    TMiniMax engine;
    engine.English = english;
    if (chess960) engine.FischerInfo = &fischer;
    TZug chosen;
    EngineStatus status = EngineStatus::Normal;
    engine.OnStop = [&](TMiniMax&, EngineResult r) {
        chosen = r.zug;
        status = r.status;
    };
    engine.Analyse(board, zug, static_cast<std::uint8_t>(depth));

    const bool hasMove = status != EngineStatus::Checkmated && status != EngineStatus::Stalemate &&
                         chosen.FromSq != 0;
    const char* const promotionLetters[] = {"", "", " R", " B", " N", " Q"};
    const int promoted = std::abs(chosen.Promotion);
    if (hasMove)
        std::printf("move: %s %s%s\n", EngineSquareName(chosen.FromSq).c_str(),
                    EngineSquareName(chosen.ToSq).c_str(),
                    promoted >= kRook && promoted <= kQueen ? promotionLetters[promoted] : "");
    else
        std::printf("move: none\n");
    // A stopped or overflowed search has no score worth printing.
    const bool scored = status != EngineStatus::NoMove;
    std::printf("score: %s\n", scored ? engine.scoreText().c_str() : "none");
    for (int i = 0; i < engine.finalTraceLines(); ++i)
        std::printf("trace: %s\n", engine.finalTrace(i).c_str());

    // The variation as the rules library plays it; the chosen move leads it,
    // also after the engine preferred another move of equal value at the end.
    auto line = engine.principalVariation();
    if (hasMove && (line.empty() || line.front().from != chosen.FromSq ||
                    line.front().to != chosen.ToSq || line.front().promotion != promoted)) {
        line.clear();
        line.push_back(EngineLineMove{chosen.FromSq, chosen.ToSq,
                                      static_cast<std::uint8_t>(promoted),
                                      static_cast<std::uint8_t>(chosen.CastleKind)});
    }
    const PlayedLine played =
        hasMove ? playLine(board, zug, chess960 ? &fischer : nullptr, line, english) : PlayedLine{};
    std::printf("pv: %s\n", joined(played.coordinates).c_str());
    std::printf("pv-san: %s\n", joined(played.moveTexts).c_str());
    std::printf("status: %d\n", static_cast<int>(status));
    std::printf("nodes: %" PRIu64 "\n", engine.nodes());
    // The last line, for scripts: the chosen move in coordinate form.
    std::printf("bestmove %s\n",
                played.coordinates.empty() ? "(none)" : played.coordinates.front().c_str());
    return 0;
}

} // namespace qvtool
