#include "commands.h"

#include <cstdio>

namespace qvtool {

int runStore(const Args&)
{
    std::fprintf(stderr, "qvtool store: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
