// The external UCI engine as the test board drives it, with Debian's
// stockfish: the time from starting the engine process (handshake included)
// until it reports the mate in Morphy's mate-in-two problem (1.Ra6!), and
// the time from a new position, each iteration a position the engine has not
// seen (so its hash cannot answer), until it reports depth kDepth.
//
//   build/bin/bench_uci
//   build/bin/bench_uci --benchmark_filter=Position
//
// Skipped with a message when /usr/games/stockfish is missing (or give the
// engine in QV_UCI_ENGINE).

#include "widgets/uciengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

using qv::widgets::UciEngine;
using qv::widgets::UciInfo;

constexpr const char* kMateInTwo = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Opening positions of different structure, one per iteration.
constexpr const char* kFresh[] = {
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2P2N2/PP1P1PPP/RNBQK2R w KQkq - 1 5",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqk2r/pppp1ppp/4pn2/8/1bPP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 0 5",
};
constexpr int kDepth = 14;

QString enginePath()
{
    const char* env = std::getenv("QV_UCI_ENGINE");
    return qv::widgets::DefaultUciEnginePath(env ? QString::fromLocal8Bit(env) : QString());
}

// Runs the event loop until done() holds or the time is up. It sleeps until
// the next event (the engine's output or the deadline): processEvents with a
// time limit returns at once when nothing is pending, which made the wait a
// busy loop competing with the engine for the processor.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

bool mateFound(const UciInfo& info)
{
    return info.mate && *info.mate == 2 && info.pv.value(0) == QLatin1String("a1a6");
}

// From the engine's start to the reported mate, handshake included.
void BM_UciStartToMate(benchmark::State& state)
{
    const QString path = enginePath();
    if (path.isEmpty()) {
        state.SkipWithError("stockfish is not installed (apt install stockfish)");
        return;
    }
    for (auto _ : state) {
        UciEngine engine;
        bool ready = false, mated = false;
        QObject::connect(&engine, &UciEngine::ready, [&] { ready = true; });
        QObject::connect(&engine, &UciEngine::info,
                         [&](const UciInfo& i) { mated = mated || mateFound(i); });
        QElapsedTimer t;
        t.start();
        engine.start(path);
        if (!runUntil([&] { return ready; }, 30000)) {
            state.SkipWithError("the engine did not get ready");
            return;
        }
        engine.analyse(QString::fromLatin1(kMateInTwo));
        if (!runUntil([&] { return mated; }, 60000)) {
            state.SkipWithError("no mate reported");
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        engine.shutdown();
    }
}
BENCHMARK(BM_UciStartToMate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A running engine given a position it has not seen (as after a move on the
// board), until it reports depth kDepth.
void BM_UciPositionToDepth(benchmark::State& state)
{
    const QString path = enginePath();
    if (path.isEmpty()) {
        state.SkipWithError("stockfish is not installed (apt install stockfish)");
        return;
    }
    UciEngine engine;
    bool ready = false;
    int depth = 0;
    QObject::connect(&engine, &UciEngine::ready, [&] { ready = true; });
    QObject::connect(&engine, &UciEngine::info,
                     [&](const UciInfo& i) { depth = std::max(depth, i.depth); });
    engine.start(path);
    if (!runUntil([&] { return ready; }, 30000)) {
        state.SkipWithError("the engine did not get ready");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        // Busy with another position first, as an analysing board is.
        engine.analyse(QString::fromLatin1(kStart));
        runUntil([] { return false; }, 50);
        depth = 0;
        QElapsedTimer t;
        t.start();
        engine.analyse(QString::fromLatin1(kFresh[next++ % std::size(kFresh)]));
        if (!runUntil([&] { return depth >= kDepth; }, 60000)) {
            state.SkipWithError("the depth was not reached");
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    engine.shutdown();
}
BENCHMARK(BM_UciPositionToDepth)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::size(kFresh));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
