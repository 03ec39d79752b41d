// Draws the screenshots of docs/screenshots from the real windows: demo1
// logged in against qvserver --demo, after its synchronisation.
//
//   ui_screenshots DIR     (run under xvfb-run, or offscreen)
//
// main-window.png      German, design 2, a row selected, preview on
// main-window-en.png   English, the old design

#include "e2efixture.h"

#include "app/language.h"
#include "ui/main/dialogs.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTabBar>
#include <QTableView>

#include <cstdio>

using namespace qv;

namespace {

bool Shoot(e2e::DemoServer& server, int language, int design, const QString& tab,
           const QString& gameId, const QString& path)
{
    // The language table is emptied and reloaded with the given index, so a German shot and an
    // English shot can follow each other in one process.
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = language;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    e2e::Client demo1(QStringLiteral("demo1"), server.port());
    // Design, preview and column settings are set before the window is shown and synchronised, so
    // the first paint already uses them.
    demo1.state().settings.Design = design;
    demo1.state().settings.ShowPrev = true;
    demo1.state().settings.zeigcol = true;
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    window.resize(1200, 640);
    window.show();
    if (!demo1.sync()) return false;
    ui::TGameList& list = *window.gameList();
    // The list has three tabs once synchronisation has filled it, and the shot is abandoned if
    // they do not appear.
    if (!e2e::waitFor([&] { return list.tabs()->count() == 3; })) return false;
    // The tab is given as a language key and looked up in the loaded language, so the same key
    // finds the German or the English tab.
    list.selectTab(app::LookupText(tab));
    list.selectGame(gameId);
    // Focus on the grid lets the selected row be drawn as in an active view.
    list.grid()->setFocus();
    e2e::waitFor([] { return false; }, 400);
    const bool ok = window.grab().save(path);
    // Hiding the window here means the next Shoot call starts from a new, hidden window of its own
    // client.
    window.hide();
    return ok;
}

// For looking at the window, not for the docs: the watched tab with the
// hover card, and the rapid-game question over the list.
bool Extra(e2e::DemoServer& server, const QString& dir)
{
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
    e2e::Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    window.resize(1200, 640);
    window.show();
    if (!demo1.sync()) return false;
    ui::TGameList& list = *window.gameList();
    e2e::waitFor([&] { return list.tabs()->count() == 3; });
    list.selectTab(app::LookupText(QStringLiteral("BeobachteteSpiele")));
    list.selectGame(QStringLiteral("100006"));
    // The hover card is placed at the centre of the first row's second column of the proxy, mapped
    // into screen coordinates.
    const QRect cell = list.grid()->visualRect(list.proxy()->index(0, 1));
    list.showHoverCard(0, 1, list.grid()->viewport()->mapToGlobal(cell.center()));
    // The wait for the card's text is capped at 3 seconds, and its result is not checked.
    e2e::waitFor([&] { return list.hoverCardText().contains(QStringLiteral("Dieter")); }, 3000);
    e2e::waitFor([] { return false; }, 300);
    QPixmap shot = window.grab();
    QPainter p(&shot);
    // The card is grabbed on its own and painted onto the window's picture, at its screen position
    // mapped into window coordinates.
    p.drawPixmap(window.mapFromGlobal(list.hoverCard()->pos()), list.hoverCard()->grab());
    p.end();
    bool ok = shot.save(dir + QStringLiteral("/extra-watched-card.png"));
    list.hoverCard()->hide();
    // A question for game 100002 from demo2 is queued over the list; it is answered with false
    // after the shot, so the window is left without it.
    window.queueQuestion({2, QStringLiteral("100002;demo2;01.01.2027 10:00;")});
    e2e::waitFor([] { return false; }, 300);
    ok = window.grab().save(dir + QStringLiteral("/extra-question.png")) && ok;
    window.answerQuestion(false);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(dir);
    // Nobody answers questions here.
    ui::SetDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
    e2e::DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start\n%s\n", qPrintable(server.output()));
        return 1;
    }
    // The English shot still runs when the German one failed, because Shoot is called before "&&
    // ok".
    bool ok = Shoot(server, 0, 2, QStringLiteral("freieSpiele"), QStringLiteral("100002"),
                    dir + QStringLiteral("/main-window.png"));
    ok = Shoot(server, 1, 1, QStringLiteral("AmZug"), QStringLiteral("100003"),
               dir + QStringLiteral("/main-window-en.png")) &&
         ok;
    // The extra shots are only drawn when "--extra" is the second argument.
    if (argc > 2 && QByteArray(argv[2]) == "--extra") ok = Extra(server, dir) && ok;
    std::printf("%s\n", ok ? "screenshots written" : "screenshots failed");
    return ok ? 0 : 1;
}
