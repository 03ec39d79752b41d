// The game list's fill over a big store: 2,000 own games in ten
// tournaments and the free games, 200 watched games, some of them faulty
// (an unparsable tournament id, no opponent, an unknown status letter, a
// move count no move file matches). Goal: a fill under 20 ms.
//
//   build/bin/bench_gamelist
//
// FillRows is the grid's data alone; FillTabs is what the window does on a
// store change: tabs, rows, model reset, sort, selection and preview, and
// then the paint of the list into an image (what the member waits for).

#include "app/settings.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "store/spieleobj.h"
#include "ui/main/gamelist.h"
#include "ui/main/gamelistmodel.h"

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qv;

namespace {

void FillStore(store::TLocalStore& st)
{
    for (int i = 0; i < 2000; ++i) {
        store::TSpieleObj& g = st.OwnGames.add(std::to_string(200000 + i));
        g.fields.setCharacter("farbe", i % 2 ? 'W' : 'S');
        g.fields.setText("gegner", i % 97 == 0 ? "" : "gegner" + std::to_string(i % 300));
        g.fields.setInteger("aktanzzug", 10 + i % 60);
        g.fields.setText("status", i % 53 == 0 ? "Q" : (i % 31 == 0 ? "R" : ""));
        if (i % 3 == 0)
            g.fields.setText("turnier",
                             "Turnier " + std::to_string(i % 10) +
                                 (i % 89 == 0 ? ",x" : "," + std::to_string(i % 10 + 3)));
        else
            g.fields.setText("turnier", "frei");
        g.fields.setText("ergebnis", i % 17 == 0 ? "1-0" : "*");
        g.fields.setInteger("anztagefuerzuege", i % 4 ? 30 : 0);
        g.fields.setInteger("anzzuegefuertage", i % 4 ? 10 : 0);
        g.fields.setInteger("eigresttage", 12);
        g.fields.setInteger("gegresttage", 7);
        g.fields.setText("urlaub", i % 41 == 0 ? "U" : "");
        // The preview reads aktfen; an empty one would replay the move file.
        g.fields.setText("aktfen", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
        g.computeDerived();
        if (i % 25 == 0) st.ZAU.push_back(g.id + ";14340;;");
    }
    for (int i = 0; i < 200; ++i) {
        store::TSpieleObj& g = st.WatchedGames.add(std::to_string(300000 + i));
        g.IsWatched = true;
        g.fields.setText("namew", "weiss" + std::to_string(i));
        g.fields.setText("names", "schwarz" + std::to_string(i));
        g.fields.setInteger("aktanzzug", i);
        g.fields.setText("ergebnis", "*");
        g.computeDerived();
    }
}

struct Fixture {
    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    Fixture()
    {
        state.DataRoot = dir.path();
        state.createDirectories();
        state.settings.TabAlleSpiele = true;
        session = std::make_unique<net::ClientSession>(state);
        FillStore(session->store());
    }
};

void BM_FillRows(benchmark::State& s)
{
    Fixture f;
    const ui::GameListTexts texts = ui::GameListTexts::fromLanguage();
    const ui::GameListTab tab{QStringLiteral("BeobachteteSpiele"), 0,
                              s.range(0) ? ui::TabKind::Watched : ui::TabKind::All};
    ui::TGameListModel model;
    for (auto _ : s) {
        ui::FillResult r = ui::FillRows(f.session->store(), tab, texts, false);
        benchmark::DoNotOptimize(r.movesExpected);
        model.setRows(std::move(r.rows), r.hasTimeData, tab.kind == ui::TabKind::Watched, texts);
    }
    s.SetLabel(s.range(0) ? "watched tab" : "all games tab");
}
BENCHMARK(BM_FillRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FillTabs(benchmark::State& s)
{
    Fixture f;
    ui::TGameList list(f.state);
    list.resize(1000, 500);
    list.setSession(f.session.get());
    // Index 1 is "Alle Partien" (after "Am Zug").
    list.tabs()->setCurrentIndex(static_cast<int>(s.range(0)));
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        list.FillTabs(false);
        list.render(&image);
    }
    s.SetLabel(list.tabs()->tabText(list.tabs()->currentIndex()).toStdString() + ", " +
               std::to_string(list.model()->rowCount()) + " rows");
}
BENCHMARK(BM_FillTabs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
