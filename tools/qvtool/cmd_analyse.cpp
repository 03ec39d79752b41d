#include "commands.h"

#include "chess/fen.h"
#include "chess/minimax.h"

#include <charconv>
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
        const auto [end, ec] =
            std::from_chars(depthText.data(), depthText.data() + depthText.size(), depth);
        if (ec != std::errc() || end != depthText.data() + depthText.size() || depth < 1 ||
            depth > 30) {
            std::fprintf(stderr, "qvtool analyse: DEPTH must be a number from 1 to 30\n");
            return 2;
        }
    }

    TSchachbrett board = EmptyBoard;
    TZug zug;
    TFischerInfo fischer;
    fischer.Active = chess960 ? 1 : 0;
    std::int16_t moveNumber = 1;
    if (!ReadFen(fen, board, zug, chess960 ? &fischer : nullptr, moveNumber)) {
        std::fprintf(stderr, "qvtool analyse: cannot read the FEN '%s'\n", fen.c_str());
        return 2;
    }

    TMiniMax engine;
    engine.English = english;
    if (chess960) engine.FischerInfo = &fischer;
    TZug chosen;
    EngineStatus status = EngineStatus::Normal;
    engine.OnStop = [&](TMiniMax&, PZug z, EngineStatus st) {
        chosen = *z;
        status = st;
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
