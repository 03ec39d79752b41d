#include "commands.h"

#include <cstdio>

namespace qvtool {

int runMove(const Args&)
{
    std::fprintf(stderr, "qvtool move: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
