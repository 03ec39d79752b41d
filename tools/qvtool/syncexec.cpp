#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace qvtool {

int execSync(const Args& args)
{
    // The companion lies beside this executable; resolve our own path rather
    // than trusting PATH so that a build tree's qvtool runs its own sync.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "qvtool sync: cannot find the qvtool directory\n");
        return 2;
    }
    self[n] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/') + 1) + "qvtool-sync";

    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copies(args.begin(), args.end());
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "qvtool sync: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
}

} // namespace qvtool
