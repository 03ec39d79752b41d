#include "commands.h"

#include <cstdio>

namespace qvtool {

int runPgn(const Args& args)
{
    // The fast game counter is its own command file; everything else reads games.
    if (!args.empty() && args.front() == "--scan")
        return runPgnScan(Args(args.begin() + 1, args.end()));
    std::fprintf(stderr, "qvtool pgn: not available in this build yet\n");
    return 2;
}

} // namespace qvtool
