#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

namespace qv {

// `quorvel --benchmark-start[=SETTLE_MS]`: measures the start as a user
// sees it, from the process's start as the kernel recorded it to the first
// paint of the main window, and the resident memory at that moment. With a
// settle time the client then keeps running that long (long enough for the
// profile's connection at start to log in and synchronise) and reports the
// memory again. It prints one line for each and then ends the client through
// `finish`, the orderly path a termination signal takes.
//
// On a platform without an event loop at start (offscreen, minimal) the
// window is never painted: the line is printed when it is shown.
class StartBenchmark : public QObject {
public:
    StartBenchmark(std::chrono::steady_clock::time_point mainEntered, int settleMs,
                   std::function<void()> finish, QObject* parent = nullptr);

    // Takes "--benchmark-start" or "--benchmark-start=N" out of arguments;
    // -1 when it is not there, else the settle time in milliseconds.
    static int takeSwitch(QStringList& arguments);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const char* moment);
    void printMoment(const char* moment) const;

    std::chrono::steady_clock::time_point m_mainEntered;
    int m_settleMs;
    std::function<void()> m_finish;
    QWidget* m_window = nullptr;
    bool m_reported = false;
};

} // namespace qv
