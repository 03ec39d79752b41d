#include "commands.h"

#include <cstdio>

namespace qvtool {

int runPgnScan(const Args&)
{
    std::fprintf(stderr, "qvtool pgn --scan: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
