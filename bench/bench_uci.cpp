// The external UCI engine as the test board drives it: the time from
// starting the engine process (handshake included) and from a new position
// until the engine reports the mate in Morphy's mate-in-two problem
// (1.Ra6!), with Debian's stockfish.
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

#include <cstdlib>
#include <functional>

namespace {

using qv::widgets::UciEngine;
using qv::widgets::UciInfo;

constexpr const char* kMateInTwo = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

QString enginePath()
{
    const char* env = std::getenv("QV_UCI_ENGINE");
    return qv::widgets::DefaultUciEnginePath(env ? QString::fromLocal8Bit(env) : QString());
}

// Runs the event loop until done() holds or the time is up.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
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

// A running engine given the position (as after a move on the board).
void BM_UciPositionToMate(benchmark::State& state)
{
    const QString path = enginePath();
    if (path.isEmpty()) {
        state.SkipWithError("stockfish is not installed (apt install stockfish)");
        return;
    }
    UciEngine engine;
    bool ready = false, mated = false;
    QObject::connect(&engine, &UciEngine::ready, [&] { ready = true; });
    QObject::connect(&engine, &UciEngine::info,
                     [&](const UciInfo& i) { mated = mated || mateFound(i); });
    engine.start(path);
    if (!runUntil([&] { return ready; }, 30000)) {
        state.SkipWithError("the engine did not get ready");
        return;
    }
    for (auto _ : state) {
        // Busy with another position first, as an analysing board is.
        engine.analyse(QString::fromLatin1(kStart));
        runUntil([] { return false; }, 50);
        mated = false;
        QElapsedTimer t;
        t.start();
        engine.analyse(QString::fromLatin1(kMateInTwo));
        if (!runUntil([&] { return mated; }, 60000)) {
            state.SkipWithError("no mate reported");
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    engine.shutdown();
}
BENCHMARK(BM_UciPositionToMate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
