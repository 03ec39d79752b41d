#include "commands.h"

#include "chess/notationmodel.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qvtool {

namespace {

bool isTagLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && line[i] == '[';
}

bool isBlankLine(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

// Calls f(gameText) for every game of the file. A game starts with a tag
// line that follows something other than a tag line; text before the first
// tag section travels with the first game (the reader skips it).
template <typename F> void forEachGame(std::string_view all, F&& f)
{
    std::size_t gameStart = 0;
    std::size_t pos = 0;
    bool previousWasTag = false;
    bool seenTags = false;  // the current game has its tag section
    bool seenMoves = false; // and a non-tag, non-blank line after it
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        if (isTagLine(line)) {
            if (!previousWasTag && seenTags && seenMoves) {
                f(all.substr(gameStart, pos - gameStart));
                gameStart = pos;
                seenMoves = false;
            }
            previousWasTag = true;
            seenTags = true;
        } else if (!isBlankLine(line)) {
            previousWasTag = false;
            seenMoves = seenTags;
        }
        pos = end + 1;
    }
    if (gameStart < all.size() && !isBlankLine(all.substr(gameStart))) f(all.substr(gameStart));
}

} // namespace

int runPgn(const Args& args)
{
    // The fast game counter is its own command file; everything else reads games.
    if (!args.empty() && args.front() == "--scan")
        return runPgnScan(Args(args.begin() + 1, args.end()));

    std::string file;
    bool rewrite = false;
    for (const auto& a : args) {
        if (a == "--rewrite")
            rewrite = true;
        else if (file.empty() && !a.empty() && a[0] != '-')
            file = a;
        else {
            std::fprintf(stderr, "qvtool pgn: unexpected argument %s\n", a.c_str());
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: qvtool pgn FILE [--rewrite]\n");
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qvtool pgn: cannot open %s\n", file.c_str());
        return 2;
    }
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // With --rewrite standard output carries the games; reports go to stderr.
    std::FILE* report = rewrite ? stderr : stdout;
    qv::chess::NotationModel model;
    model.setEnglish(true);
    long games = 0;
    long errors = 0;
    forEachGame(all, [&](std::string_view text) {
        ++games;
        if (model.LoadGame(text) != 0) {
            ++errors;
            const auto& ev = model.Partie().eventData;
            const auto& e = model.lastReadError();
            std::fprintf(report, "%ld: %s - %s: Error reading moves. (%s", games, ev.white.c_str(),
                         ev.black.c_str(), qv::chess::PgnErrorName(e.code));
            if (!e.token.empty()) std::fprintf(report, " \"%s\"", e.token.c_str());
            std::fprintf(report, ")\n");
        }
        if (rewrite) {
            const std::string out = model.GameText();
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fputs("\r\n\r\n", stdout);
        }
    });
    std::fprintf(report, "%ld games, %ld errors\n", games, errors);
    return errors == 0 ? 0 : 1;
}

} // namespace qvtool
