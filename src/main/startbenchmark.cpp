#include "startbenchmark.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace qv {

namespace {

// Milliseconds since the kernel started this process: field 22 of
// /proc/self/stat counts clock ticks since boot (10 ms steps), which
// CLOCK_BOOTTIME also counts from. -1 when unreadable.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The command name in field 2 may hold spaces; the fields after it do not.
    const int close = text.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr int kStartTimeAfterName = 22 - 3; // field 3 is the first after the name
    if (fields.size() <= kStartTimeAfterName) return -1;
    bool ok = false;
    const double ticks = fields[kStartTimeAfterName].toDouble(&ok);
    timespec now{};
    if (!ok || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double started = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 -
           started;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long statusKb(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // Files of /proc report no size, so they are read whole rather than by line.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

StartBenchmark::StartBenchmark(std::chrono::steady_clock::time_point mainEntered, int settleMs,
                               std::function<void()> finish, QObject* parent)
    : QObject(parent), m_mainEntered(mainEntered), m_settleMs(settleMs), m_finish(std::move(finish))
{
    QApplication::instance()->installEventFilter(this);
}

int StartBenchmark::takeSwitch(QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--benchmark-start")) {
            arguments.removeAt(i);
            return 0;
        }
        if (a.startsWith(QLatin1String("--benchmark-start="))) {
            const int settle = qMax(0, a.mid(18).toInt());
            arguments.removeAt(i);
            return settle;
        }
    }
    return -1;
}

bool StartBenchmark::eventFilter(QObject* watched, QEvent* event)
{
    if (m_reported) return false;
    // The main window is the one QMainWindow of the start; the splash and
    // the dialogs before it are plain widgets.
    if (!m_window && event->type() == QEvent::Show) {
        if (auto* w = qobject_cast<QMainWindow*>(watched); w && w->isWindow()) {
            m_window = w;
            printMoment("shown");
        }
    } else if (m_window && event->type() == QEvent::Paint) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != m_window) return false;
        m_reported = true;
        // Measured once the painted frame went out, after this event.
        QTimer::singleShot(0, this, [this] { report("painted"); });
    }
    return false;
}

void StartBenchmark::printMoment(const char* moment) const
{
    const double sinceMain =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_mainEntered)
            .count();
    std::printf(
        "benchmark-start: main window %s after %.0f ms from process start, %.0f ms from main; "
        "rss %ld kB, peak %ld kB\n",
        moment, msSinceProcessStart(), sinceMain, statusKb("VmRSS"), statusKb("VmHWM"));
    std::fflush(stdout);
}

void StartBenchmark::report(const char* moment)
{
    m_reported = true;
    printMoment(moment);
    QTimer::singleShot(m_settleMs, this, [this] {
        if (m_settleMs > 0) {
            std::printf("benchmark-start: after %d ms more: rss %ld kB, peak %ld kB\n", m_settleMs,
                        statusKb("VmRSS"), statusKb("VmHWM"));
            std::fflush(stdout);
        }
        m_finish();
    });
}

} // namespace qv
