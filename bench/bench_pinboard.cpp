#include "store/fields.h"
#include "store/pinboard.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A server that floods the pinboard: every note arrives at the end of a
// sync and the whole list is sorted once (the client keeps the newest 150).
std::vector<std::string> notes(int count)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Arrival order is not ID order: a fixed shuffle by a multiplier.
        const int id = static_cast<int>((static_cast<long long>(i) * 7919) % count) + 1;
        lines.push_back(qv::store::PadRight(std::to_string(id), 6) + "2026-12-13 10:00" +
                        qv::store::PadRight("flooder", 15) + "Notiz " + std::to_string(i));
    }
    return lines;
}

void BM_OrdnePinn(benchmark::State& state)
{
    const auto lines = notes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        qv::store::TPinboard board("/nonexistent");
        for (const auto& l : lines)
            board.append(l);
        state.ResumeTiming();
        board.OrdnePinn();
        benchmark::DoNotOptimize(board.lines().data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrdnePinn)
    ->Arg(150)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_AppendNote(benchmark::State& state)
{
    const auto lines = notes(1000);
    for (auto _ : state) {
        qv::store::TPinboard board("/nonexistent");
        for (const auto& l : lines)
            board.append(l);
        benchmark::DoNotOptimize(board.lines().data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendNote);

} // namespace

BENCHMARK_MAIN();
