// The chat view in a long session: adding one line with a smiley and a link
// to a view that holds 550 lines (goal: median under 1 ms), and the rebuild
// of the view from its 550 buffered lines (goal: under 50 ms). The view is
// shown, so every line is laid out and scrolled to as on screen.
//
//   build/bin/bench_chat
//
// The add benchmark times each line itself and reports the median; the
// rebuild that comes every 250 lines is left out of it (it is the second
// benchmark).

#include "app/language.h"
#include "app/settings.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qv;

namespace {

QString sampleLine(int i)
{
    switch (i % 5) {
    case 0:
        return QStringLiteral(
                   "(anna) Guten Abend zusammen :-) wer spielt heute noch eine Partie? %1")
            .arg(i);
    case 1:
        return QStringLiteral("(bert) schau mal auf www.example.org/turnier/%1 ;-) da steht alles")
            .arg(i);
    case 2:
        return ui::StyleMarkup(18) + QStringLiteral("*** carl betritt den Chat.");
    case 3:
        return QStringLiteral("(*dora*) psst, nur fuer dich [BIER] [ROSE] %1").arg(i);
    default:
        if (i % 50 == 4)
            return QStringLiteral("(emil) ") + ui::StyleMarkup(1) +
                   QStringLiteral(
                       "FEN(r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3)") +
                   ui::StyleMarkup(0);
        return QStringLiteral("=> emil denkt ueber den naechsten Zug nach %1").arg(i);
    }
}

struct Fixture {
    app::TSettings settings;
    ui::TChatView view;
    Fixture()
    {
        for (app::TSignal& s : settings.ding)
            s.typ = 0;
        view.setSettings(&settings);
        view.resize(900, 400);
        view.show();
        for (int i = 0; i < ui::kChatBufferLines; ++i)
            view.addLine(sampleLine(i));
        QApplication::processEvents();
    }
};

void BM_AddLine(benchmark::State& s)
{
    Fixture f;
    std::vector<double> times;
    int i = 0;
    const QString line =
        QStringLiteral("(bert) guck mal :-) http://www.example.org/partie/%1 [OK]");
    for (auto _ : s) {
        // The rebuild every 250 lines is measured on its own below.
        if (f.view.linesSinceRebuild() >= ui::kChatRebuildAfter) f.view.addLine(sampleLine(i++));
        QElapsedTimer t;
        t.start();
        f.view.addLine(line.arg(i++));
        const double secs = double(t.nsecsElapsed()) / 1e9;
        s.SetIterationTime(secs);
        times.push_back(secs);
    }
    std::sort(times.begin(), times.end());
    s.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2] * 1e6;
    s.counters["p95_us"] = times.empty() ? 0.0 : times[times.size() * 95 / 100] * 1e6;
    s.SetLabel(std::to_string(f.view.paragraphCount()) + " paragraphs at the end");
}
BENCHMARK(BM_AddLine)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_Rebuild(benchmark::State& s)
{
    Fixture f;
    for (auto _ : s)
        f.view.rebuild();
    s.SetLabel(std::to_string(f.view.buffer().size()) + " lines, " +
               std::to_string(f.view.linkList().size()) + " links");
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.value(1).toLong() * 4;
}

// Two kings on distinct squares: thousands of distinct positions.
QString kingsPosition(int n)
{
    const int w = n % 64;
    int b = (n / 64) % 63;
    if (b >= w) ++b;
    QString board;
    for (int rank = 0; rank < 8; ++rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = rank * 8 + file;
            if (sq == w || sq == b) {
                if (empty) board += QString::number(empty);
                empty = 0;
                board += sq == w ? QLatin1Char('K') : QLatin1Char('k');
            } else {
                ++empty;
            }
        }
        if (empty) board += QString::number(empty);
        if (rank < 7) board += QLatin1Char('/');
    }
    return board + QStringLiteral(" w - - 0 1");
}

// A flooding room: 600 lines of 22 distinct diagrams or 166 smileys each
// into a shown view. Reports the resident memory the flood added, the
// longest single line (what a click waits for at worst between two lines),
// and a click afterwards: the test-board link followed and the view painted.
void BM_PictureFlood(benchmark::State& s)
{
    for (auto _ : s) {
        s.PauseTiming();
        app::TSettings settings;
        for (app::TSignal& sig : settings.ding)
            sig.typ = 0;
        ui::TChatView view;
        view.setSettings(&settings);
        int opened = 0;
        view.setTestBoardOpener([&opened](const QString&) { ++opened; });
        view.resize(900, 400);
        view.show();
        QApplication::processEvents();
        QStringList lines;
        int n = 0;
        for (int i = 0; i < 600; ++i) {
            QString line = QStringLiteral("(mallory) ");
            if (i % 2 == 0)
                for (int d = 0; d < 22; ++d)
                    line += ui::StyleMarkup(1) + QStringLiteral("FEN(") + kingsPosition(++n) +
                            QStringLiteral(")") + ui::StyleMarkup(0);
            else
                for (int k = 0; k < 166; ++k)
                    line += ui::PictureMarkup(k % 190);
            lines << line;
        }
        const long before = residentKiB();
        s.ResumeTiming();
        double longest = 0;
        for (const QString& line : std::as_const(lines)) {
            QElapsedTimer t;
            t.start();
            view.addLine(line);
            QApplication::processEvents();
            longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        }
        s.PauseTiming();
        QElapsedTimer click;
        click.start();
        const QStringList& links = view.linkList();
        for (qsizetype k = links.size() - 1; k >= 0; --k)
            if (links[k].startsWith(QLatin1String("testfen;"))) {
                view.rvJump(int(k));
                break;
            }
        view.repaint();
        QApplication::processEvents();
        s.counters["click_ms"] = double(click.nsecsElapsed()) / 1e6;
        s.counters["longest_line_ms"] = longest;
        s.counters["added_MiB"] = double(residentKiB() - before) / 1024.0;
        s.counters["images"] = view.imageResourceCount();
        s.counters["placed_pictures"] = view.placedPictureCount();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_PictureFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::Language().LanguageIndex = 0;
    app::Language().LoadLanguageTable(app::BuiltinLanguageLines());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
