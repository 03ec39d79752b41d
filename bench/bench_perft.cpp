// Perft speed of the rules library's generator, one thread, make/unmake in
// place. Compare with Debian's stockfish on the same positions with
// bench/perft_vs_stockfish.sh.

#include "chess/fen.h"
#include "chess/movegen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

using namespace qv::chess;

namespace {

// nodes is the expected perft count at depth; a different count ends the run with an error.
struct PerftCase {
    const char* name;
    const char* fen;
    bool chess960;
    int depth;
    std::uint64_t nodes;
};

constexpr PerftCase kCases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 5, 4865609},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 4,
     4085603},
    {"pos3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 6, 11030083},
    {"pos4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false, 5,
     15833292},
    {"pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 4, 2103487},
    {"pos6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false, 4,
     3894594},
    {"960_start", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", true, 5, 4975808},
    {"960_midgame", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 4,
     326672},
};

void BM_Perft(benchmark::State& state)
{
    const PerftCase& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    TSchachbrett board;
    TZug zug;
    TFischerInfo fi;
    // The Chess960 flag is set before ReadFen, which is given the same info object.
    fi.Active = c.chess960 ? 1 : 0;
    // ReadFen fills the move number; nothing reads it afterwards.
    std::int16_t moveNumber = 1;
    if (!ReadFen(c.fen, board, zug, &fi, moveNumber)) {
        state.SkipWithError("unreadable FEN");
        return;
    }
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        // Every iteration counts from the same starting position and is checked against the
        // expected total.
        const std::uint64_t n = Perft(board, zug, &fi, c.depth);
        if (n != c.nodes) {
            state.SkipWithError("wrong node count");
            return;
        }
        nodes += n;
        benchmark::DoNotOptimize(n);
    }
    // With 10 iterations of the start case, this is 48.65609 million nodes divided by the total
    // run time.
    state.counters["Mnodes/s"] =
        benchmark::Counter(static_cast<double>(nodes) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

// DenseRange registers one benchmark for each case index, 0 to 7.
BENCHMARK(BM_Perft)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
