#include "commands.h"

#include "chess/fen.h"
#include "chess/movegen.h"

#include <charconv>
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
    int depth = -1;
    const std::string& d = rest[1];
    const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), depth);
    if (ec != std::errc() || end != d.data() + d.size() || depth < 0 || depth > 20) {
        std::fprintf(stderr, "qvtool perft: DEPTH must be a number from 0 to 20\n");
        return 2;
    }

    TSchachbrett board;
    TZug zug;
    TFischerInfo fi;
    fi.Active = chess960 ? 1 : 0;
    std::int16_t moveNumber = 1;
    if (!ReadFen(rest[0], board, zug, &fi, moveNumber)) {
        std::fprintf(stderr, "qvtool perft: unreadable FEN: %s\n", rest[0].c_str());
        return 2;
    }

    if (!divide) {
        std::printf("%llu\n", static_cast<unsigned long long>(Perft(board, zug, &fi, depth)));
        return 0;
    }
    std::uint64_t total = 0;
    for (const auto& e : PerftDivide(board, zug, &fi, depth)) {
        std::string name = SquareName(e.move.from) + SquareName(e.move.to);
        if (e.move.promotion != 0) name += " prbnqk"[std::abs(e.move.promotion)];
        // A Chess960 castling may share its squares with a plain king step.
        if (e.move.castleKind == 3)
            name += " (o-o)";
        else if (e.move.castleKind == 4)
            name += " (o-o-o)";
        std::printf("%s: %llu\n", name.c_str(), static_cast<unsigned long long>(e.nodes));
        total += e.nodes;
    }
    std::printf("\n%llu\n", static_cast<unsigned long long>(total));
    return 0;
}

} // namespace qvtool
