#include "commands.h"

#include <cstdio>

namespace qvtool {

int runFen(const Args&)
{
    std::fprintf(stderr, "qvtool fen: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
