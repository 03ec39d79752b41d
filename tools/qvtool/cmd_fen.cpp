#include "commands.h"

#include "chess/fen.h"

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
    TSchachbrett board;
    TZug zug;
    TFischerInfo fi;
    fi.Active = chess960 ? 1 : 0;
    std::int16_t moveNumber = 1;
    if (!ReadFen(rest[0], board, zug, &fi, moveNumber)) {
        std::fprintf(stderr, "qvtool fen: unreadable FEN: %s\n", rest[0].c_str());
        return 2;
    }
    std::printf("%s\n", FenOf(board, zug, moveNumber, &fi).c_str());
    return 0;
}

} // namespace qvtool
