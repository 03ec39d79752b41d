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
#include <QTabBar>
#include <QTableView>

#include <cstdio>

using namespace qv;

namespace {

bool Shoot(e2e::DemoServer& server, int language, int design, const QString& tab, const QString& gameId,
           const QString& path)
{
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = language;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    e2e::Client demo1(QStringLiteral("demo1"), server.port());
    demo1.state().settings.Design = design;
    demo1.state().settings.ShowPrev = true;
    demo1.state().settings.zeigcol = true;
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    window.resize(1200, 640);
    window.show();
    if (!demo1.sync())
        return false;
    ui::TGameList& list = *window.gameList();
    if (!e2e::waitFor([&] { return list.tabs()->count() == 3; }))
        return false;
    list.selectTab(app::LookupText(tab));
    list.selectGame(gameId);
    list.grid()->setFocus();
    e2e::waitFor([] { return false; }, 400);
    const bool ok = window.grab().save(path);
    window.hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(dir);
    // Nobody answers questions here.
    ui::SetDialogResponder([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });
    e2e::DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start\n%s\n", qPrintable(server.output()));
        return 1;
    }
    bool ok = Shoot(server, 0, 2, QStringLiteral("freieSpiele"), QStringLiteral("100002"),
                    dir + QStringLiteral("/main-window.png"));
    ok = Shoot(server, 1, 1, QStringLiteral("AmZug"), QStringLiteral("100003"),
               dir + QStringLiteral("/main-window-en.png")) && ok;
    std::printf("%s\n", ok ? "screenshots written" : "screenshots failed");
    return ok ? 0 : 1;
}
