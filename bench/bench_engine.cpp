// Engine speed over a fixed set of middlegame positions (the Bratko-Kopec
// test positions without its two endgames).
//
//   build/bin/bench_engine                      all benchmarks
//   build/bin/bench_engine --benchmark_filter=Analyse/4
//
// Counters: nodes_per_s over the whole set, and median_ms / max_ms of one
// call per position (the targets are medians: Analyse at depth 4 under
// 50 ms, SuggestMove under 5 ms). median_cpu_ms is the same median in the
// thread's CPU time, which stays meaningful on a busy machine.

#include "chess/fen.h"
#include "chess/minimax.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace qv::chess;

// Each entry is a complete FEN with move counters; positions() reads them all once, and one entry
// that ReadFen rejects stops the whole program with exit code 1 before any measurement.
constexpr const char* kPositions[] = {
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - - 0 1",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - - 0 1",
    "rnb2r1k/pp2p2p/2pp2p1/q2P1p2/8/1Pb2NP1/PB2PPBP/R2Q1RK1 w - - 0 1",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - - 0 1",
    "r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/1ppnbppp/p2p1nb1/3Pp3/2P1P1P1/2N2N1P/PPB1QP2/R1B2RK1 b - - 0 1",
    "r1bq1rk1/pp2ppbp/2np2p1/2n5/P3PP2/N1P2N2/1PB3PP/R1B1QRK1 b - - 0 1",
    "3rr3/2pq2pk/p2p1pnp/8/2QBPP2/1P6/P5PP/4RRK1 b - - 0 1",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - - 0 1",
    "3rn2k/ppb2rpp/2ppqp2/5N2/2P1P3/1P5Q/PB3PPP/3RR1K1 w - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 1",
    "r2qnrnk/p2b2b1/1p1p2pp/2pPpp2/1PP1P3/PRNBB3/3QNPPP/5RK1 w - - 0 1",
};

struct Position {
    TSchachbrett board = EmptyBoard;
    TZug zug;
    // Stays 0 when the scan finds no such piece, and is then passed to SuggestMove as 0.
    Square ownPiece = 0; // a square holding a knight or bishop of the side to move
};

const std::vector<Position>& positions()
{
    // Static local initialised on the first call, so the 22 FENs are parsed only once. That cost
    // falls inside the first benchmark's first iteration but outside every CallTimes measurement.
    static const std::vector<Position> all = [] {
        std::vector<Position> v;
        for (const char* fen : kPositions) {
            Position p;
            // ReadFen needs a move number to write into; its value is not used here.
            std::int16_t moveNumber = 1;
            if (!ReadFen(fen, p.board, p.zug, nullptr, moveNumber)) {
                std::fprintf(stderr, "bench_engine: unreadable FEN %s\n", fen);
                std::exit(1);
            }
            // Scans squares 21 to 98 in ascending order and keeps the lowest-numbered match.
            // Multiplying the signed piece code by SideToMove makes the mover's pieces positive;
            // for example, with SideToMove -1 a stored -kKnight becomes kKnight.
            for (Square sq = 21; sq <= 98 && p.ownPiece == 0; ++sq) {
                const int piece = p.board[sq] * p.zug.SideToMove;
                if (piece == kKnight || piece == kBishop) p.ownPiece = sq;
            }
            v.push_back(p);
        }
        return v;
    }();
    return all;
}

// Takes the vector by value, so sorting leaves the caller's order intact. With an even count it
// averages the two middle values: {3,1,2,4} sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts only the CPU time of the calling thread, so time spent descheduled on a busy machine is
// left out, unlike the wall clock.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and CPU time of each call, summarised as counters.
struct CallTimes {
    std::vector<double> wall;
    std::vector<double> cpu;

    // The wall reading starts before the CPU reading and ends after it, so each wall interval
    // encloses the CPU interval of the same call.
    template <typename F> void measure(F&& call)
    {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        call();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(msSince(start));
    }
    void report(benchmark::State& state) const
    {
        // Medians and maximum cover every call of every iteration, not one pass alone.
        state.counters["median_ms"] = medianOf(wall);
        state.counters["median_cpu_ms"] = medianOf(cpu);
        state.counters["max_ms"] = *std::max_element(wall.begin(), wall.end());
    }
};

// One Analyse per position per iteration.
void BM_Analyse(benchmark::State& state)
{
    const auto depth = static_cast<std::uint8_t>(state.range(0));
    TMiniMax engine;
    CallTimes times;
    double nodes = 0;
    for (auto _ : state) {
        for (const Position& p : positions()) {
            times.measure([&] { engine.Analyse(p.board, p.zug, depth); });
            // Nodes are summed after each call across all iterations; kIsRate divides the total by
            // the benchmark's elapsed time to give nodes_per_s.
            nodes += static_cast<double>(engine.nodes());
        }
    }
    state.counters["nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    times.report(state);
}
// Fixed iteration counts: depth 4 makes 3 passes of 22 positions (66 timed calls), depth 6 one
// pass of 22.
BENCHMARK(BM_Analyse)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Analyse)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SuggestMove(benchmark::State& state)
{
    TMiniMax engine;
    CallTimes times;
    for (auto _ : state) {
        for (const Position& p : positions()) {
            // DoNotOptimize keeps the returned move alive, so the compiler cannot drop the call as
            // unused.
            times.measure(
                [&] { benchmark::DoNotOptimize(engine.SuggestMove(p.board, p.zug, p.ownPiece)); });
        }
    }
    times.report(state);
}
BENCHMARK(BM_SuggestMove)->Unit(benchmark::kMillisecond);

void BM_IsMate(benchmark::State& state)
{
    TMiniMax engine;
    for (auto _ : state)
        for (const Position& p : positions())
            benchmark::DoNotOptimize(engine.IsMate(p.board, p.zug));
    // Counts one item per position, so the reported rate is IsMate calls per second: iterations
    // times 22.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(positions().size()));
}
BENCHMARK(BM_IsMate)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main; none of these benchmarks needs a QApplication.
BENCHMARK_MAIN();
