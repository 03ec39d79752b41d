#include "commands.h"

#include <cstdio>

namespace qvtool {

int runSync(const Args&)
{
    std::fprintf(stderr, "qvtool sync: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
