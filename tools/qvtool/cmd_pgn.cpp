#include "commands.h"

#include "chess/notationmodel.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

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

// A game longer than this is not a game but a damaged file; it is reported
// and skipped instead of being held in memory whole.
constexpr std::size_t kMaxGameBytes = std::size_t(32) << 20;

// Calls f(gameText) for every game read from in, holding one game at a time
// so that memory does not grow with the file. A game starts with a tag line
// that follows something other than a tag line; text before the first tag
// section travels with the first game (the reader skips it). tooLong(n) is
// called for a game cut off at kMaxGameBytes (its n-th place in the file).
template <typename F, typename G> void forEachGame(std::istream& in, F&& f, G&& tooLong)
{
    std::string game;
    std::string line;
    bool previousWasTag = false;
    bool seenTags = false;  // the current game has its tag section
    bool seenMoves = false; // and a non-tag, non-blank line after it
    bool overflow = false;  // the current game passed kMaxGameBytes
    bool anyText = false;   // the current game holds a non-blank line
    long count = 0;
    auto emit = [&] {
        ++count;
        if (overflow)
            tooLong(count);
        else
            f(std::string_view(game));
        game.clear();
        overflow = false;
        anyText = false;
    };
    // Lines are cut out of a fixed buffer; a line longer than a game may be
    // is kept only in part, so no line can make memory grow with the file.
    std::vector<char> buf(std::size_t(1) << 20);
    std::size_t have = 0; // bytes in buf
    std::size_t pos = 0;  // start of the next line in buf
    bool lineTooLong = false;
    auto nextLine = [&](bool& newline) -> bool {
        line.clear();
        lineTooLong = false;
        for (;;) {
            const char* start = buf.data() + pos;
            const void* nl = std::memchr(start, '\n', have - pos);
            if (nl) {
                const auto n = std::size_t(static_cast<const char*>(nl) - start);
                if (line.size() + n <= kMaxGameBytes)
                    line.append(start, n);
                else
                    lineTooLong = true;
                pos += n + 1;
                newline = true;
                return true;
            }
            if (line.size() + (have - pos) <= kMaxGameBytes)
                line.append(start, have - pos);
            else
                lineTooLong = true;
            pos = have = 0;
            in.read(buf.data(), std::streamsize(buf.size()));
            have = std::size_t(in.gcount());
            if (have == 0) {
                newline = false;
                return !line.empty() || lineTooLong;
            }
        }
    };
    bool newline = false;
    while (nextLine(newline)) {
        if (isTagLine(line)) {
            if (!previousWasTag && seenTags && seenMoves) {
                emit();
                seenMoves = false;
            }
            previousWasTag = true;
            seenTags = true;
        } else if (!isBlankLine(line)) {
            previousWasTag = false;
            seenMoves = seenTags;
        }
        if (!isBlankLine(line)) anyText = true;
        if (overflow) continue;
        if (lineTooLong || game.size() + line.size() + 1 > kMaxGameBytes) {
            overflow = true;
            game.clear();
            game.shrink_to_fit();
            continue;
        }
        game += line;
        if (newline) game += '\n';
    }
    if (anyText) emit();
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

    // With --rewrite standard output carries the games; reports go to stderr.
    std::FILE* report = rewrite ? stderr : stdout;
    qv::chess::NotationModel model;
    model.setEnglish(true);
    long games = 0;
    long errors = 0;
    forEachGame(
        in,
        [&](std::string_view text) {
            ++games;
            if (model.LoadGame(text) != 0) {
                ++errors;
                const auto& ev = model.Partie().eventData;
                const auto& e = model.lastReadError();
                std::fprintf(report, "%ld: %s - %s: Error reading moves. (%s", games,
                             ev.white.c_str(), ev.black.c_str(), qv::chess::PgnErrorName(e.code));
                if (!e.token.empty()) std::fprintf(report, " \"%s\"", e.token.c_str());
                std::fprintf(report, ")\n");
            }
            if (rewrite) {
                const std::string out = model.GameText();
                std::fwrite(out.data(), 1, out.size(), stdout);
                std::fputs("\r\n\r\n", stdout);
            }
        },
        [&](long n) {
            ++games;
            ++errors;
            std::fprintf(report, "%ld: game longer than %zu MB, skipped\n", n, kMaxGameBytes >> 20);
        });
    std::fprintf(report, "%ld games, %ld errors\n", games, errors);
    return errors == 0 ? 0 : 1;
}

} // namespace qvtool
