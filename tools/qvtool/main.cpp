/*
 * Dispatches qvtool's first argument to one entry of the kCommands table and hands that entry's
 * run function the remaining words, or prints the overview or that entry's usage text instead.
 * Every failure path exits with 2, and every help request exits with 0. The `sync` entry calls
 * execSync rather than runSync, so that subcommand continues in the separate qvtool-sync
 * executable.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvtool {

// The check looks at every word, not just the first, so `qvtool perft FEN 3 --help` prints the
// usage instead of counting.
bool wantsHelp(const Args& args)
{
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

namespace {

// The order of the entries is the order printed by printOverview, and the first entry whose name
// matches the command word wins.
constexpr Command kCommands[] = {
    {"perft", "count legal move sequences of a position (rules library check and benchmark)",
     "qvtool perft [--960] [--divide] FEN DEPTH\n"
     "  Counts the legal move sequences of DEPTH plies from FEN. --960 reads the\n"
     "  position with Chess960 castling; --divide lists the count per root move.\n",
     runPerft},
    {"fen", "read a FEN and write it back as this client writes it",
     "qvtool fen [--960] FEN\n"
     "  Reads FEN and prints it as written by the client; exits 2 on unreadable input.\n"
     "  --960 reads and writes the castling field with Chess960 rooks.\n",
     runFen},
    {"analyse", "let the built-in engine analyse a position",
     "qvtool analyse [--english] [--960] FEN [DEPTH]\n"
     "  Prints the chosen move (with the piece a pawn becomes: Q R B N), the score,\n"
     "  the engine's trace, the principal variation in coordinate form (pv) and as\n"
     "  move text (pv-san, ending with # at mate), the status code and the node\n"
     "  count; the last line is `bestmove e2e4` (`bestmove (none)` without a move).\n"
     "  Default depth 4. --english writes the trace and move text in English;\n"
     "  --960 reads the position with Chess960 castling.\n",
     runAnalyse},
    {"pgn", "read, check, rewrite or scan a PGN file",
     "qvtool pgn FILE [--rewrite]\n"
     "qvtool pgn --scan FILE\n"
     "  Reads every game of FILE and reports the games that fail; --rewrite writes\n"
     "  every game back as the client writes PGN; --scan counts the games quickly.\n",
     runPgn},
    {"store", "check or dump a local store",
     "qvtool store check --datadir DIR\n"
     "qvtool store dump --datadir DIR\n"
     "  check verifies the digest of the store (DIR/data/schach.dat, the data root\n"
     "  as `qvtool sync` and `qvtool move` take it); dump lists its lines and games.\n"
     "  A bare DIR may also name the store folder itself (the one holding\n"
     "  schach.dat), as before.\n",
     runStore},
    {"sync", "log in and synchronise without windows",
     "qvtool sync --server HOST:PORT --nick NICK --password-file F --datadir DIR [--profile NAME]\n"
     "            [--short]\n"
     "  Runs a full (or short) synchronisation with the store in DIR, and the jobs the\n"
     "  server starts meanwhile (the rest of a large mailbox), until the session is idle.\n"
     "  --profile NAME uses the client's -PROF<NAME> store (DIR/data<NAME>; without\n"
     "  --datadir in the client's default data root).\n",
     execSync},
    {"move", "queue a correspondence move in a local store",
     "qvtool move --datadir DIR [--profile NAME] GAMEID FROM TO [PROMOTION] [--draw]\n"
     "            [--message TEXT] [--castle]\n"
     "  Checks the move against the stored game (the store of DIR/data, or of\n"
     "  DIR/data<NAME> for a profile, as `qvtool sync` fills it) and queues it for\n"
     "  the next sync. Squares are e2 or server numbers (14); PROMOTION is D T L S\n"
     "  (or Q R B N). --draw offers a draw with the move; --castle takes an\n"
     "  ambiguous Chess960 king move as castling.\n",
     runMove},
};

// %-8s pads each name to eight columns so the summaries line up. For example, "fen" prints as
// "fen" plus five spaces, and "analyse" needs only one.
void printOverview(std::FILE* out)
{
    std::fprintf(out, "Usage: qvtool COMMAND [ARGS]\n\n"
                      "The headless front of the Quorvel cores. Commands:\n");
    for (const auto& c : kCommands)
        std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(out, "\nqvtool COMMAND --help describes one command.\n");
}

} // namespace
} // namespace qvtool

int main(int argc, char* argv[])
{
    using namespace qvtool;
    // A bare `qvtool` counts as a usage error, so its overview goes to stderr with status 2. An
    // explicit --help or -h goes to stdout with status 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printOverview(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // This drops the program name and the command word. For example, `qvtool perft FEN 3`
        // gives args {"FEN", "3"}.
        Args args(argv + 2, argv + argc);
        if (wantsHelp(args)) {
            std::fputs(c.usage, stdout);
            return 0;
        }
        return c.run(args);
    }
    // The unknown word is echoed back, followed by the full command list, so the user can see the
    // valid names.
    std::fprintf(stderr, "qvtool: unknown command '%s'\n\n", argv[1]);
    printOverview(stderr);
    return 2;
}
