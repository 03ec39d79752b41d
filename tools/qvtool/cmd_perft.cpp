#include "commands.h"

#include <cstdio>

namespace qvtool {

int runPerft(const Args&)
{
    std::fprintf(stderr, "qvtool perft: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
