#include "commands.h"

#include <cstdio>

namespace qvtool {

int runAnalyse(const Args&)
{
    std::fprintf(stderr, "qvtool analyse: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
