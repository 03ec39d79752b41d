/*
 * Tests a runner that searches a chess position away from the GUI thread and reports back through
 * Qt signals: finished with an EngineResult, progress lines during the search, and inCheck. Each
 * test reads positions from FEN, starts a search with EngineSettings and waits on a QSignalSpy,
 * whose event loop delivers the queued signals. The tests check the signals' thread, the refusal
 * of a second start while busy, one result after stop, restarting from the result slot, and that
 * destroying the runner drops undelivered results.
 */
#include "widgets/engineadapter.h"

#include "chess/fen.h"
#include "chess/rules.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qv::widgets;
using qv::chess::EngineResult;
using qv::chess::EngineStatus;
using qv::chess::TSchachbrett;
using qv::chess::TZug;

namespace {

struct Position {
    TSchachbrett board = qv::chess::EmptyBoard;
    TZug zug{};
};

// EXPECT rather than ASSERT, so an unreadable FEN is reported but the partly filled Position is
// still returned; n receives a count the tests never look at.
Position fromFen(const char* fen)
{
    Position p;
    std::int16_t n = 0;
    EXPECT_TRUE(qv::chess::ReadFen(fen, p.board, p.zug, nullptr, n));
    return p;
}

// Only the from square, to square and castle kind are taken from the engine's move; every other
// field comes from the position's own move record before the rules are asked.
bool legal(const Position& p, const TZug& chosen)
{
    TZug move = p.zug;
    move.FromSq = chosen.FromSq;
    move.ToSq = chosen.ToSq;
    move.CastleKind = chosen.CastleKind;
    return qv::chess::IsLegalMove(p.board, move, nullptr);
}

// A position whose deep search takes long enough to be caught running.
constexpr const char* kBusy =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* kOpening =
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
constexpr const char* kCheck = "rnb1kbnr/pppp1ppp/8/4p3/7q/5P2/PPPPP1PP/RNBQKBNR w KQkq - 1 3";

TEST(EngineRunner, ResultProgressAndCheckArriveOnTheGuiThread)
{
    EngineRunner runner;
    QThread* gui = QThread::currentThread();
    std::vector<EngineResult> results;
    int progressLines = 0;
    int checks = 0;
    bool allOnGui = true;
    // The slots are connected before start so that no signal of the first search is missed; each
    // slot also records whether it ran on the test's thread.
    QObject::connect(&runner, &EngineRunner::finished, [&](const EngineResult& r) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        EXPECT_FALSE(runner.running());
        results.push_back(r);
    });
    QObject::connect(&runner, &EngineRunner::progress, [&](const QString& line) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        EXPECT_FALSE(line.isEmpty());
        ++progressLines;
    });
    QObject::connect(&runner, &EngineRunner::inCheck, [&] {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        ++checks;
    });

    const Position p = fromFen(kOpening);
    EngineSettings settings;
    settings.depth = 3;
    ASSERT_TRUE(runner.start(p.board, p.zug, settings));
    EXPECT_TRUE(runner.running());
    // A spy created after start still sees the signal, because delivery to this thread waits until
    // wait runs the event loop.
    QSignalSpy finished(&runner, &EngineRunner::finished);
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(legal(p, results[0].zug));
    EXPECT_FALSE(results[0].scoreText.empty());
    EXPECT_GT(results[0].nodes, 0u);
    EXPECT_EQ(results[0].trace.size(), 2u);
    EXPECT_GT(progressLines, 0);
    EXPECT_EQ(checks, 0);

    // In check: the notice comes before the result, English on request.
    const Position c = fromFen(kCheck);
    settings.depth = 2;
    settings.english = true;
    ASSERT_TRUE(runner.start(c.board, c.zug, settings));
    ASSERT_TRUE(finished.wait(10000));
    // By the time finished arrives, the single inCheck notice has already been counted.
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[1].trace[0].find("Depth"), std::string::npos) << results[1].trace[0];
    EXPECT_TRUE(allOnGui);
}

TEST(EngineRunner, ASecondStartWhileRunningReturnsAtOnceAndStopStillDelivers)
{
    EngineRunner runner;
    const Position p = fromFen(kBusy);
    EngineSettings deep;
    // Depth 30 keeps the search running long enough for the refusals below to be tested against a
    // busy engine.
    deep.depth = 30;
    ASSERT_TRUE(runner.start(p.board, p.zug, deep));
    // Refused at once, the running search untouched; the quick questions
    // that need the engine are refused too, the check test answers.
    EXPECT_FALSE(runner.start(p.board, p.zug, {}));
    EXPECT_TRUE(runner.running());
    EXPECT_EQ(runner.engine().SuggestMove(p.board, p.zug, 35), 0);
    EXPECT_FALSE(runner.engine().IsCheck(p.board, p.zug));

    QSignalSpy finished(&runner, &EngineRunner::finished);
    QSignalSpy progress(&runner, &EngineRunner::progress);
    // Let it finish a depth or two before stopping.
    progress.wait(5000);
    runner.stop();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(runner.running());
    const auto r = finished.at(0).at(0).value<EngineResult>();
    // FromSq 0 is accepted, since a search stopped early may not have chosen a move.
    EXPECT_TRUE(r.zug.FromSq == 0 || legal(p, r.zug));
    // Nothing else arrives later.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

TEST(EngineRunner, ASlotRestartingTheSearchAndARunnerDestroyedWhileRunning)
{
    // Restarting from the result slot runs the next search on the same
    // worker; each result is the slot's own.
    const Position a = fromFen(kOpening);
    const Position b = fromFen(kBusy);
    {
        EngineRunner runner;
        std::vector<EngineResult> results;
        QObject::connect(&runner, &EngineRunner::finished, [&](const EngineResult& r) {
            results.push_back(r);
            if (results.size() < 4) {
                // Sizes 1, 2, 3 start b, a, b, so results 0 and 2 both come from a at depth 2 and
                // must give the same move.
                const Position& next = results.size() % 2 == 1 ? b : a;
                EngineSettings s;
                s.depth = 2;
                EXPECT_TRUE(runner.start(next.board, next.zug, s));
            }
        });
        EngineSettings s;
        s.depth = 2;
        ASSERT_TRUE(runner.start(a.board, a.zug, s));
        // Each pass runs the event loop for up to 50 ms with a fresh spy, so that the restarts
        // made from the slot can finish.
        for (int i = 0; i < 1000 && results.size() < 4; ++i) {
            QSignalSpy finished(&runner, &EngineRunner::finished);
            finished.wait(50);
        }
        ASSERT_EQ(results.size(), 4u);
        EXPECT_TRUE(legal(a, results[0].zug));
        EXPECT_TRUE(legal(b, results[1].zug));
        EXPECT_EQ(results[0].zug, results[2].zug);
        EXPECT_FALSE(runner.running());
    }

    // Destroyed in the middle of a search, and again right after a result
    // was posted but before it was delivered: no crash, nothing delivered.
    int delivered = 0;
    for (int depth : {30, 1}) {
        SCOPED_TRACE(depth);
        auto runner = std::make_unique<EngineRunner>();
        QObject::connect(runner.get(), &EngineRunner::finished, [&] { ++delivered; });
        EngineSettings s;
        s.depth = static_cast<std::uint8_t>(depth);
        ASSERT_TRUE(runner->start(b.board, b.zug, s));
        // At depth 1, waiting on the engine lets its result be posted before the runner is
        // destroyed, without the result being delivered.
        if (depth == 1) runner->engine().wait();
        runner.reset();
        // Any result still queued would be delivered here if destruction had not dropped it.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(delivered, 0);
}

} // namespace
