#pragma once

// Each subcommand of qvtool lives in its own cmd_<name>.cpp and is listed in
// the table of main.cpp. args holds the words after the subcommand name; the
// return value is the process exit status (2 for unusable input).

#include <string>
#include <vector>

namespace qvtool {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    const char* usage; // printed for `qvtool NAME --help`
    int (*run)(const Args& args);
};

int runPerft(const Args& args);
int runFen(const Args& args);
int runAnalyse(const Args& args);
int runPgn(const Args& args);
int runPgnScan(const Args& args); // `qvtool pgn --scan FILE`
int runStore(const Args& args);
int runSync(const Args& args);  // in qvtool-sync
int execSync(const Args& args); // qvtool's hand-over to qvtool-sync
int runMove(const Args& args);

// Shared by the subcommands: true when args asks for help.
bool wantsHelp(const Args& args);

} // namespace qvtool
