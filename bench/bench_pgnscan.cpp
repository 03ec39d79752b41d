// Scanning a large PGN file from the page cache, and writing into it.
//
// The file is generated on first use (QV_BENCH_PGN, default
// /tmp/qv-bench.pgn, QV_BENCH_PGN_MB megabytes, default 200) and left there
// for later runs; it is never part of the repository. Compare with
//   grep -c '^\[Event ' /tmp/qv-bench.pgn
// on the same file.

#include "store/pgn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string benchFile()
{
    // QV_BENCH_PGN overrides the default path.
    const char* env = std::getenv("QV_BENCH_PGN");
    return env ? env : "/tmp/qv-bench.pgn";
}

// The number of games in the file, from the writer or, for a reused file, from CountPgnGames. Both
// scan benchmarks compare their count with it.
std::int64_t generatedGames = 0;

// Games of varying length with the usual seven tags, comments and a
// "[Event " inside a comment that must not count.
void ensureFile()
{
    const auto path = benchFile();
    const char* mbEnv = std::getenv("QV_BENCH_PGN_MB");
    // Megabytes are decimal: the default 200 means 200,000,000 bytes. A non-numeric value gives 0,
    // and then any existing file is reused.
    const std::uintmax_t want = std::uintmax_t(mbEnv ? std::atoi(mbEnv) : 200) * 1000 * 1000;
    std::error_code ec;
    // A file at least as large as wanted is reused, and its games are counted instead of written.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) >= want) {
        generatedGames = qv::store::CountPgnGames(path);
        return;
    }
    // trunc discards an existing file that was too small.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed seed gives the same content each time a file of a given size is generated.
    std::mt19937 rng(42);
    static const char* kMoves[] = {"e4",  "e5",  "Nf3", "Nc6", "Bb5", "a6",  "Ba4",
                                   "Nf6", "O-O", "Be7", "Re1", "b5",  "Bb3", "d6",
                                   "c3",  "O-O", "h3",  "Nb8", "d4",  "Nbd7"};
    std::uintmax_t written = 0;
    std::string game;
    // Writing stops after the game that reaches the wanted size, so the file can exceed it by up
    // to one game.
    while (written < want) {
        game.clear();
        game += "[Event \"Bench Open " + std::to_string(generatedGames % 97) + "\"]\n";
        game += "[Site \"Quorvel\"]\n[Date \"2026.12.13\"]\n[Round \"" +
                std::to_string(generatedGames % 11) + "\"]\n[White \"Spieler" +
                std::to_string(rng() % 5000) + "\"]\n[Black \"Spieler" +
                std::to_string(rng() % 5000) + "\"]\n[Result \"1/2-1/2\"]\n\n";
        // Each game has between 20 and 119 plies.
        const int plies = 20 + static_cast<int>(rng() % 100);
        for (int i = 0; i < plies; ++i) {
            if (i % 2 == 0) game += std::to_string(i / 2 + 1) + ". ";
            game += kMoves[rng() % 20];
            game +=
                (i % 17 == 16) ? " {[Event \"inside a comment\"]}\n" : (i % 8 == 7 ? "\n" : " ");
        }
        game += "1/2-1/2\n\n";
        out << game;
        written += game.size();
        ++generatedGames;
    }
}

void BM_CountPgnGames(benchmark::State& state)
{
    ensureFile();
    const auto path = benchFile();
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    std::int64_t games = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(games = qv::store::CountPgnGames(path));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["games"] = static_cast<double>(games);
    if (games != generatedGames) state.SkipWithError("wrong game count");
}
// Real time is used because the work is file reading.
BENCHMARK(BM_CountPgnGames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TPGNScan(benchmark::State& state)
{
    ensureFile();
    const auto path = benchFile();
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    double bytesPerGame = 0;
    int games = 0;
    for (auto _ : state) {
        qv::store::TPGN pgn;
        pgn.setFileName(path);
        games = pgn.gameCount();
        // Bytes per game are the allocated capacity of the entry and item vectors divided by the
        // game count.
        bytesPerGame = static_cast<double>(pgn.entries().capacity() * sizeof(qv::store::TPgnEntry) +
                                           pgn.items().capacity() * sizeof(std::int32_t)) /
                       games;
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["games"] = games;
    state.counters["bytes_per_game"] = bytesPerGame;
    if (games != generatedGames) state.SkipWithError("wrong game count");
}
BENCHMARK(BM_TPGNScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Replacing the last game must cost the size of that game, not of the file.
void BM_ReplaceLastGame(benchmark::State& state)
{
    ensureFile();
    const auto copy = benchFile() + ".replace.pgn";
    std::filesystem::copy_file(benchFile(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    qv::store::TPGN pgn;
    pgn.setFileName(copy);
    // The game's own text is read back and then written over it, so the file keeps the same size
    // across iterations.
    int ordinal = pgn.entries().back().ordinal;
    std::string text;
    int dummy = 0;
    pgn.readGame(pgn.gameCount() - 1, dummy, text);
    for (auto _ : state)
        if (!pgn.replaceGame(ordinal, text)) state.SkipWithError("replace failed");
    // Only the copy is removed; the generated file stays for later runs.
    std::filesystem::remove(copy);
}
BENCHMARK(BM_ReplaceLastGame)->Unit(benchmark::kMicrosecond);

void BM_AppendGame(benchmark::State& state)
{
    const auto path = benchFile() + ".append.pgn";
    // The old file is removed first so each run starts empty; every iteration appends another
    // game.
    std::filesystem::remove(path);
    qv::store::TPGN pgn;
    pgn.setFileName(path);
    const std::string text = "[Event \"x\"]\n[White \"a\"]\n[Black \"b\"]\n\n1. e4 e5 2. Nf3 Nc6 *";
    for (auto _ : state)
        benchmark::DoNotOptimize(pgn.addGame(text));
    // The object is detached from the file before the file is deleted.
    pgn.setFileName({});
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendGame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
