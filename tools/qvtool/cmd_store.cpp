/*
 * Checks or lists a client's local store file without changing it on disk. runStore picks check or
 * dump, and storeFolder turns the arguments into the store folder. Both commands first read the
 * file through readStore, which turns each load failure into a message and exit status 1. check
 * only confirms the digest and counts the lines. dump also loads the lines into a TLocalStore,
 * then prints the count per tag, the unreadable records, six raw lists and both game lists.
 */
#include "commands.h"

#include "store/localstore.h"
#include "store/spieleobj.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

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
    // Here the mismatch is only reported; the command leaves the file as it is.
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
    if (const int rc = readStore(dir, lines); rc != 0) return rc;
    std::printf("%s: digest ok, %zu lines\n", (std::filesystem::path(dir) / kStoreFileName).c_str(),
                lines.size());
    return 0;
}

// Prints the list size, then one line per game: its id, the namew and names texts, the state code
// GetSpielStat gives for it with the ZAU lines, the aktanzzug count and the aktfen text.
void printGames(const char* title, const TGameList& games, const std::vector<std::string>& zau)
{
    std::printf("%s: %d\n", title, games.count());
    for (const auto& g : games) {
        const auto st = GetSpielStat(*g, zau);
        std::printf("  %-8s %s - %s  state %d  plies %d  %s\n", g->id.c_str(),
                    g->text("namew").c_str(), g->text("names").c_str(), st.code,
                    g->integer("aktanzzug"), g->text("aktfen").c_str());
    }
}

int dump(const std::string& dir)
{
    std::vector<std::string> lines;
    if (const int rc = readStore(dir, lines); rc != 0) return rc;
    TLocalStore store(dir);
    std::map<std::string, int> perTag;
    // Lines are grouped by their first three characters; a line shorter than three is counted
    // under its whole text.
    for (const auto& l : lines)
        ++perTag[l.substr(0, 3)];
    // loadLines fills the in-memory lists from the lines already read, so the file is opened only
    // once, through readStore.
    const auto report = store.loadLines(lines);
    std::printf("%zu lines\n", lines.size());
    for (const auto& [tag, n] : perTag)
        std::printf("  %s %d\n", tag.c_str(), n);
    for (const auto& e : report.lineErrors)
        std::printf("  unreadable record: %s\n", e.c_str());
    if (report.droppedUnknownTags > 0)
        std::printf("  %d lines with an unknown tag (dropped at the next save)\n",
                    report.droppedUnknownTags);
    // These six lists are printed raw, each line prefixed by its tag; the game lists follow in
    // their own format.
    for (const auto tag : {kTagZAU, kTagEZA, kTagANT, kTagAAN, kTagEAN, kTagPAU})
        for (const auto& l : *store.list(tag))
            std::printf("%.*s %s\n", static_cast<int>(tag.size()), tag.data(), l.c_str());
    printGames("Own games", store.OwnGames, store.ZAU);
    printGames("Watched games", store.WatchedGames, store.ZAU);
    return 0;
}

// The store lives in DATAROOT/data, as `qvtool sync --datadir` and the
// client keep it. The older form names the store folder itself; a bare DIR
// is taken as whichever of the two it is, and refused when it could be both.
std::optional<std::filesystem::path> storeFolder(const Args& args)
{
    namespace fs = std::filesystem;
    const auto usage = [] {
        std::fprintf(
            stderr,
            "usage: qvtool store check|dump --datadir DIR | qvtool store check|dump STOREDIR\n");
        return std::nullopt;
    };
    // Only the --datadir form has three arguments; args[0] is the subcommand, which runStore has
    // already checked.
    if (args.size() == 3 && args[1] == "--datadir") {
        const fs::path root = args[2];
        if (!fs::is_directory(root)) {
            std::fprintf(stderr, "qvtool store: %s is not a directory\n", root.c_str());
            return std::nullopt;
        }
        return root / "data";
    }
    if (args.size() != 2 || args[1].starts_with("-")) return usage();
    const fs::path dir = args[1];
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "qvtool store: %s is not a directory\n", dir.c_str());
        return std::nullopt;
    }
    // A bare DIR counts as a store when it holds the store file itself, and as a data root when
    // its data subfolder does. When neither holds one, DIR is still used as the store folder, and
    // the read that follows reports the missing file.
    const bool isStore = fs::exists(dir / kStoreFileName);
    const bool isRoot = fs::exists(dir / "data" / kStoreFileName);
    if (isStore && isRoot) {
        std::fprintf(stderr,
                     "qvtool store: %s holds a store and a data root with one; "
                     "name the data root with --datadir\n",
                     dir.c_str());
        return std::nullopt;
    }
    return isRoot ? dir / "data" : dir;
}

} // namespace

int runStore(const Args& args)
{
    if (args.empty() || (args[0] != "check" && args[0] != "dump")) {
        std::fprintf(
            stderr,
            "usage: qvtool store check|dump --datadir DIR | qvtool store check|dump STOREDIR\n");
        return 2;
    }
    const auto dir = storeFolder(args);
    if (!dir) return 2;
    return args[0] == "check" ? check(dir->string()) : dump(dir->string());
}

} // namespace qvtool
