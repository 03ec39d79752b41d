/*
 * Reads one FEN argument, as a Chess960 position when --960 is given anywhere, and prints it again
 * in the form FenOf writes it, with exit status 2 for a wrong argument count or a FEN that cannot
 * be read.
 */
#include "commands.h"

#include "chess/fen.h"
#include "position_args.h"

#include <cstdio>

namespace qvtool {

using namespace qv::chess;

int runFen(const Args& args)
{
    bool chess960 = false;
    std::vector<std::string> rest;
    for (const auto& a : args) {
        if (a == "--960")
            chess960 = true;
        else
            rest.push_back(a);
    }
    if (rest.size() != 1) {
        std::fprintf(stderr, "qvtool fen: expected one FEN (see qvtool fen --help)\n");
        return 2;
    }
    const auto p = readFenArgument("fen", rest[0], chess960);
    if (!p) return 2;
    std::printf("%s\n", FenOf(p->board, p->zug, p->moveNumber, &p->fischer).c_str());
    return 0;
}

} // namespace qvtool
