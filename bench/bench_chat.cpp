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
