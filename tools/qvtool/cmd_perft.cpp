/*
 * Counts the leaf nodes of the legal-move tree from a FEN position down to a given depth, either
 * as one total or, with --divide, as one count per first move followed by their sum. The options
 * --960 and --divide may stand anywhere among the two positional arguments, FEN and DEPTH.
 */
#include "commands.h"

#include "chess/fen.h"
#include "chess/movegen.h"
#include "position_args.h"

#include <cstdio>
#include <cstdlib>

namespace qvtool {

using namespace qv::chess;

int runPerft(const Args& args)
{
    bool chess960 = false;
    bool divide = false;
    std::vector<std::string> rest;
    for (const auto& a : args) {
        if (a == "--960")
            chess960 = true;
        else if (a == "--divide")
            divide = true;
        else
            rest.push_back(a);
    }
    if (rest.size() != 2) {
        std::fprintf(stderr, "qvtool perft: expected FEN and DEPTH (see qvtool perft --help)\n");
        return 2;
    }
    // The depth is checked before the FEN is read, against the range 0 to 20 passed to
    // parseDepthArgument.
    const auto depth = parseDepthArgument("perft", rest[1], 0, 20);
    if (!depth) return 2;
    auto p = readFenArgument("perft", rest[0], chess960);
    if (!p) return 2;
    auto& [board, zug, fi, moveNumber] = *p;

    if (!divide) {
        std::printf("%llu\n", static_cast<unsigned long long>(Perft(board, zug, &fi, *depth)));
        return 0;
    }
    std::uint64_t total = 0;
    for (const auto& e : PerftDivide(board, zug, &fi, *depth)) {
        std::string name = SquareName(e.move.from) + SquareName(e.move.to);
        // The promotion code indexes the letter string by its absolute value, so a promotion of
        // either colour prints the same lowercase letter; index 0, the space, is never reached
        // because of the test.
        if (e.move.promotion != 0) name += " prbnqk"[std::abs(e.move.promotion)];
        // A Chess960 castling may share its squares with a plain king step.
        if (e.move.castleKind == Castling::KingSide960)
            name += " (o-o)";
        else if (e.move.castleKind == Castling::QueenSide960)
            name += " (o-o-o)";
        std::printf("%s: %llu\n", name.c_str(), static_cast<unsigned long long>(e.nodes));
        total += e.nodes;
    }
    std::printf("\n%llu\n", static_cast<unsigned long long>(total));
    return 0;
}

} // namespace qvtool
