// Does the GUI event loop keep answering while the board animates a move?
// A queued call is posted every 5 ms during a long animated move (a bishop
// a1-h8, 56 steps of 10 ms on 32-pixel squares); the probe reports how long
// the calls waited. Goal: every call answered within 20 ms (a board that
// animates by sleeping makes them wait for the whole animation). Offscreen.
//   build/bin/bench_board_animation [runs]

#include "chess/schachbrett.h"
#include "widgets/brett.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    widgets::TBrett board;
    board.setAnimation(10);
    board.show();
    chess::TSchachbrett position = chess::EmptyBoard;
    position[25] = chess::kKing;
    position[95] = -chess::kKing;
    chess::TZug zug;
    zug.SideToMove = 1;

    std::vector<double> waits;
    double worstAnimation = 0;
    for (int run = 0; run < runs; ++run) {
        position[21] = chess::kBishop;
        position[98] = 0;
        board.SetPosition(position, zug);

        QElapsedTimer clock;
        clock.start();
        board.DoMove(21, 98, false, 0);
        const bool returnedAtOnce = board.isAnimating();
        QTimer poster;
        poster.setInterval(5);
        QObject::connect(&poster, &QTimer::timeout, [&] {
            if (!board.isAnimating()) return;
            const qint64 posted = clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                &board, [&, posted] { waits.push_back((clock.nsecsElapsed() - posted) / 1e6); },
                Qt::QueuedConnection);
        });
        poster.start();
        while (board.isAnimating())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        poster.stop();
        QCoreApplication::processEvents();
        worstAnimation = std::max(worstAnimation, clock.nsecsElapsed() / 1e6);
        if (!returnedAtOnce) {
            std::printf("DoMove blocked until the animation ended\n");
            return 1;
        }
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) {
        return waits.empty() ? 0.0
                             : waits[std::min(waits.size() - 1, std::size_t(q * waits.size()))];
    };
    std::printf("animation a1-h8: %.0f ms (longest of %d runs)\n", worstAnimation, runs);
    std::printf(
        "queued calls answered during it: %zu, wait median %.2f ms, p99 %.2f ms, max %.2f ms\n",
        waits.size(), at(0.5), at(0.99), waits.empty() ? 0.0 : waits.back());
    const bool met = !waits.empty() && waits.back() <= 20.0;
    std::printf("goal (every call within 20 ms): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
