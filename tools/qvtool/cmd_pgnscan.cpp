/*
 * Counts the games in a PGN file without reading their moves, then prints the count with the scan
 * time, throughput and file size. A file ending in .pgn goes through TPGN, which must accept the
 * file first; any other file goes to CountPgnGames, whose negative result means the file could not
 * be read.
 */
#include "commands.h"

#include "store/pgn.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace qvtool {

int runPgnScan(const Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: qvtool pgn --scan FILE\n");
        return 2;
    }
    const std::string& file = args[0];
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        std::fprintf(stderr, "qvtool pgn --scan: cannot read %s\n", file.c_str());
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t games = 0;
    if (std::filesystem::path(file).extension() == ".pgn") {
        qv::store::TPGN pgn;
        if (!pgn.setFileName(file)) {
            std::fprintf(stderr, "qvtool pgn --scan: %s is not a PGN file\n", file.c_str());
            return 2;
        }
        games = pgn.gameCount();
    } else {
        games = qv::store::CountPgnGames(file);
        if (games < 0) {
            std::fprintf(stderr, "qvtool pgn --scan: cannot read %s\n", file.c_str());
            return 2;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%lld games\n", static_cast<long long>(games));
    // Throughput is bytes divided by a million, then by seconds: 250,000,000 bytes in 0.5 s prints
    // 500 MB/s. A measured time of zero prints 0 instead of dividing by it.
    std::printf("scan time %.3f s, %.0f MB/s, %ju bytes\n", seconds,
                seconds > 0 ? static_cast<double>(size) / 1e6 / seconds : 0.0,
                static_cast<std::uintmax_t>(size));
    return 0;
}

} // namespace qvtool
