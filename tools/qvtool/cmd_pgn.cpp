#include "commands.h"

#include <cstdio>

namespace qvtool {

int runPgn(const Args&)
{
    std::fprintf(stderr, "qvtool pgn: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
