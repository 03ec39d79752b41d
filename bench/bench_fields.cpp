#include "store/fields.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A game header line as the server sends it: the splitter runs over every
// field of every line at each synchronisation.
const std::string kHeaderLine =
    "GSH;123456;demo1;demo2;1;0;2026-12-01;2026-12-13;40;10;30;5;1;0;0;Sizilianisch\\; Najdorf;"
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1;0;0;1;2;3;4;5;6;7;8;9";

void BM_SplitEveryField(benchmark::State& state)
{
    for (auto _ : state) {
        for (int n = 1; n <= 28; ++n)
            benchmark::DoNotOptimize(qv::store::SplitField(kHeaderLine, ';', n));
    }
}
BENCHMARK(BM_SplitEveryField);

} // namespace

BENCHMARK_MAIN();
