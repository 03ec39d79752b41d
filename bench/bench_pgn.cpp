// Reading and writing PGN with the notation model: games per second on the
// opening file Debian's pgn-extract ships, and the cost of long games and
// many variations (which must grow linearly).
//
//   build/bin/bench_pgn --benchmark_filter=Eco
//   build/bin/bench_pgn --benchmark_filter=Long

#include "chess/notationmodel.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qv::chess::NotationModel;

const std::vector<std::string>& ecoGames()
{
    // The file is read and split once, on first use; a missing file gives an empty list, which
    // both ECO benchmarks skip.
    static const std::vector<std::string> games = [] {
        std::vector<std::string> out;
        std::ifstream in("/usr/share/pgn-extract/eco.pgn", std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string all = buffer.str();
        // A game begins at a "[" following a newline and ends at a blank line followed by "[".
        std::size_t start = all.find("\n[");
        while (start != std::string::npos) {
            // With "\n[" at 10 and "\n\n[" at 50, the game is characters 11 to 50. Start then
            // moves to 51, the second newline, so the next game begins at 52.
            std::size_t next = all.find("\n\n[", start + 1);
            out.push_back(all.substr(start + 1, next == std::string::npos ? std::string::npos
                                                                          : next + 1 - start));
            start = next == std::string::npos ? next : next + 1;
        }
        return out;
    }();
    return games;
}

void BM_ReadEco(benchmark::State& state)
{
    const auto& games = ecoGames();
    if (games.empty()) {
        state.SkipWithError("eco.pgn not installed");
        return;
    }
    NotationModel m;
    std::size_t bytes = 0;
    for (const auto& g : games)
        bytes += g.size();
    for (auto _ : state)
        for (const auto& g : games)
            benchmark::DoNotOptimize(m.LoadGame(g));
    // Items count every game of every iteration, so the report reads as games per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(games.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["games"] = static_cast<double>(games.size());
}
BENCHMARK(BM_ReadEco)->Unit(benchmark::kMillisecond);

void BM_WriteEco(benchmark::State& state)
{
    const auto& games = ecoGames();
    if (games.empty()) {
        state.SkipWithError("eco.pgn not installed");
        return;
    }
    // Every game is loaded before the timed loop, so only GameText is measured.
    std::vector<std::unique_ptr<NotationModel>> models;
    for (const auto& g : games) {
        models.push_back(std::make_unique<NotationModel>());
        models.back()->LoadGame(g);
    }
    for (auto _ : state)
        for (auto& m : models)
            benchmark::DoNotOptimize(m->GameText());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(models.size()));
}
BENCHMARK(BM_WriteEco)->Unit(benchmark::kMillisecond);

// N plies of knight moves, every fourth one with a comment.
std::string longGame(int plies)
{
    // The knights go out and back, so the position repeats every four plies and the line stays
    // legal at any length.
    static const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string text = "[Event \"long\"]\n\n";
    for (int i = 0; i < plies; ++i) {
        // A move number goes before White's ply: i = 0 gives "1. " and i = 2 gives "2. ".
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += moves[i % 4];
        // The comment follows each fourth ply, after Ng8.
        text += i % 4 == 3 ? " {again} " : " ";
    }
    return text + "*";
}

void BM_ReadLongGame(benchmark::State& state)
{
    const std::string text = longGame(static_cast<int>(state.range(0)));
    NotationModel m;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.LoadGame(text));
    // N is the ply count, so the oN fit relates time to length over 1000, 10000 and 100000.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadLongGame)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_WriteLongGame(benchmark::State& state)
{
    NotationModel m;
    m.LoadGame(longGame(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.GameText());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteLongGame)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// V variations: half of them side by side at one move, half nested.
std::string manyVariations(int v)
{
    std::string text = "[Event \"var\"]\n\n1. e4 e5 ";
    // v/2 side-by-side variations on Black's first move, each closed at once.
    for (int i = 0; i < v / 2; ++i)
        text += "(1... c5 2. Nf3) ";
    text += "2. Nf3 ";
    // Then v/2 variations on White's second move, each opened inside the previous one and
    // alternating d4 and Nc3. With v = 4 this part reads "(2. d4 (2. Nc3 ))". An odd v loses one
    // variation.
    for (int i = 0; i < v / 2; ++i)
        text += i % 2 ? "(2. Nc3 " : "(2. d4 ";
    // One closing parenthesis for each nested variation opened above.
    text += std::string(static_cast<std::size_t>(v / 2), ')');
    return text + " *";
}

void BM_ReadVariations(benchmark::State& state)
{
    const std::string text = manyVariations(static_cast<int>(state.range(0)));
    NotationModel m;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.LoadGame(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadVariations)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_DisplayTextVariations(benchmark::State& state)
{
    NotationModel m;
    m.LoadGame(manyVariations(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // Without the invalidation, DisplayText could return text built in an earlier iteration.
        m.setEnglish(false); // invalidates the text
        benchmark::DoNotOptimize(m.DisplayText().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DisplayTextVariations)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
