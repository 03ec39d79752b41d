#include "commands.h"

#include "store/localstore.h"
#include "store/spieleobj.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace qvtool {
namespace {

using namespace qv::store;

// Reads DIR/schach.dat without changing anything on disk; exit status as
// the command returns it, 0 when lines were read.
int readStore(const std::string& dir, std::vector<std::string>& lines)
{
    const auto path = std::filesystem::path(dir) / kStoreFileName;
    switch (LoadCodetFile(lines, path)) {
    case StoreError::None:
        return 0;
    case StoreError::NotFound:
        std::fprintf(stderr, "%s: no store file\n", path.c_str());
        return 1;
    case StoreError::Checksum:
        std::fprintf(stderr,
                     "%s: digest mismatch - the file was changed or damaged; "
                     "the client keeps it under a dated name and starts with an empty store\n",
                     path.c_str());
        return 1;
    default:
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return 1;
    }
}

int check(const std::string& dir)
{
    std::vector<std::string> lines;
    if (const int rc = readStore(dir, lines); rc != 0)
        return rc;
    std::printf("%s: digest ok, %zu lines\n", (std::filesystem::path(dir) / kStoreFileName).c_str(), lines.size());
    return 0;
}

void printGames(const char* title, const TGameList& games, const std::vector<std::string>& zau)
{
    std::printf("%s: %d\n", title, games.count());
    for (const auto& g : games) {
        const auto st = GetSpielStat(*g, zau);
        std::printf("  %-8s %s - %s  state %d  plies %d  %s\n", g->id.c_str(), g->text("namew").c_str(),
                    g->text("names").c_str(), st.code, g->integer("aktanzzug"), g->text("aktfen").c_str());
    }
}

int dump(const std::string& dir)
{
    std::vector<std::string> lines;
    if (const int rc = readStore(dir, lines); rc != 0)
        return rc;
    TLocalStore store(dir);
    std::map<std::string, int> perTag;
    for (const auto& l : lines)
        ++perTag[l.substr(0, 3)];
    const auto report = store.loadLines(lines);
    std::printf("%zu lines\n", lines.size());
    for (const auto& [tag, n] : perTag)
        std::printf("  %s %d\n", tag.c_str(), n);
    for (const auto& e : report.lineErrors)
        std::printf("  unreadable record: %s\n", e.c_str());
    if (report.droppedUnknownTags > 0)
        std::printf("  %d lines with an unknown tag (dropped at the next save)\n", report.droppedUnknownTags);
    for (const auto tag : {kTagZAU, kTagEZA, kTagANT, kTagAAN, kTagEAN, kTagPAU})
        for (const auto& l : *store.list(tag))
            std::printf("%.*s %s\n", static_cast<int>(tag.size()), tag.data(), l.c_str());
    printGames("Own games", store.OwnGames, store.ZAU);
    printGames("Watched games", store.WatchedGames, store.ZAU);
    return 0;
}

} // namespace

int runStore(const Args& args)
{
    if (args.size() != 2 || (args[0] != "check" && args[0] != "dump")) {
        std::fprintf(stderr, "usage: qvtool store check DIR | qvtool store dump DIR\n");
        return 2;
    }
    if (!std::filesystem::is_directory(args[1])) {
        std::fprintf(stderr, "qvtool store: %s is not a directory\n", args[1].c_str());
        return 2;
    }
    return args[0] == "check" ? check(args[1]) : dump(args[1]);
}

} // namespace qvtool
