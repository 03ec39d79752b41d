#include "commands.h"

#include "chess/fen.h"
#include "chess/minimax.h"
#include "position_args.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace qvtool {

namespace {

using namespace qv::chess;

const char* const kUsage = "usage: qvtool analyse [--english] [--960] FEN [DEPTH]\n";

} // namespace

// Prints what the analysis panel of a game window shows, one item a line:
// the chosen move (from-square, to-square), the score from White's view, the
// engine's two trace lines, the status code and the node count.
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
        if (!parsed)
            return 2;
        depth = *parsed;
    }
    auto p = readFenArgument("analyse", fen, chess960);
    if (!p)
        return 2;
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
    if (hasMove)
        std::printf("move: %s %s\n", EngineSquareName(chosen.FromSq).c_str(),
                    EngineSquareName(chosen.ToSq).c_str());
    else
        std::printf("move: none\n");
    // A stopped or overflowed search has no score worth printing.
    const bool scored = status != EngineStatus::NoMove;
    std::printf("score: %s\n", scored ? engine.scoreText().c_str() : "none");
    std::printf("trace: %s\n", engine.finalTrace(0).c_str());
    std::printf("pv: %s\n", engine.finalTrace(1).c_str());
    for (int i = 2; i < engine.finalTraceLines(); ++i)
        std::printf("trace: %s\n", engine.finalTrace(i).c_str());
    std::printf("status: %d\n", static_cast<int>(status));
    std::printf("nodes: %" PRIu64 "\n", engine.nodes());
    return 0;
}

} // namespace qvtool
