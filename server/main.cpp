#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: qvserver --db FILE --port N [--demo] [--listen ADDR]\n\n"
    "The Quorvel reference game server. It keeps accounts, correspondence games,\n"
    "conditional move sequences, challenges, mail, pinboard notes and chat in an\n"
    "SQLite database and speaks the game protocol on a TCP port (loopback only\n"
    "unless --listen says otherwise). --demo creates two demo accounts with games.\n";

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::fputs(kUsage, stderr);
    std::fputs("\nqvserver: not available in this build yet\n", stderr);
    return 2;
}
