// Draws the test board with the external engine analysing, the printed game
// (its PDF page rendered by pdftoppm) and the think-time log against
// qvserver --demo, for the README. Run it on a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/testboard_screenshots docs/screenshots

#include "e2efixture.h"

#include "app/language.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/frmschachprobe.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gameprint.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/notationdialogs.h"
#include "widgets/uciengine.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

namespace {

bool save(QWidget& w, const QString& file)
{
    // A predicate that never holds makes this a fixed pause of 300 ms before the grab, so the
    // widget gets time to paint its latest state.
    waitFor([] { return false; }, 300);
    const bool ok = w.grab().save(file);
    // Each file gets one line on standard output, "wrote" or "FAILED", so a run shows which
    // screenshot did not come out.
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

ui::TfrmSchach1* openGame(Client& client, const char* id)
{
    if (ui::OpenStoredGame(client.session(), QString::fromLatin1(id), false) !=
        ui::OpenGameResult::Opened)
        return nullptr;
    // The opened game may land in any of slots 1 to 6, so each slot's window is checked for this
    // game id and the first match is returned.
    for (int slot = 1; slot <= 6; ++slot)
        if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == QLatin1String(id)) return w;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
    // Ordinary dialogs answer Ok and game dialogs answer No, so no question waits for a click
    // while the screenshots are drawn.
    ui::SetDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    ui::SetGameDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; });

    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start: %s\n", qPrintable(server.output()));
        return 1;
    }
    Client demo1(QStringLiteral("demo1"), server.port());
    if (!demo1.sync()) return 1;
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    bool ok = true;

    // The test board of game 100001 with a few tries and a variation, and
    // Stockfish analysing.
    ui::TfrmSchach1* game = openGame(demo1, "100001");
    if (!game) return 1;
    ui::TfrmSchachProbe* test = ui::OpenGameTestBoard(*game, demo1.session());
    test->resize(980, 600);
    test->move(40, 40);
    waitFor([] { return false; }, 300);
    test->playMove(92, 73); // Sc6
    test->playMove(26, 62); // Lb5
    test->playMove(81, 71); // a6
    // Two steps back undo a6 and Lb5, so the board stands after 2...Sc6, where a different move
    // starts a new line.
    test->notation()->Back();
    test->notation()->Back(); // back to 2...Sc6
    test->playMove(26, 53);   // 3.Lc4: a variation
    // The new move question only shows when the notation asks one, and choosing a new variation
    // keeps Lb5 as the main line.
    if (auto* q = qobject_cast<widgets::NewMoveDialog*>(test->notation()->pendingQuestion()))
        q->newVariationButton()->click();
    test->notation()->Last();
    test->startBuiltInAnalysis();
    waitFor([test] { return false; }, 1500);
    // Without a default UCI engine path the external engine is skipped, and the shot shows only
    // the built-in analysis.
    if (!widgets::DefaultUciEnginePath(QString()).isEmpty()) {
        test->startUci();
        // lastInfo() is checked before its depth is read, and the wait ends at depth 18 or after
        // 30 seconds, whichever comes first.
        waitFor([test] { return test->uci()->lastInfo() && test->uci()->lastInfo()->depth >= 18; },
                30000);
    }
    // save() comes before "&& ok", so the screenshot is still written when an earlier step already
    // failed.
    ok = save(*test, QDir(out).filePath(QStringLiteral("test-board.png"))) && ok;
    test->stopUci();

    // The printed game: the PDF's page as pdftoppm renders it.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("partie.pdf"));
    // When pdftoppm is missing, the short-circuit means the game is never printed to the PDF.
    if (pdftoppm.isEmpty() || !ui::PrintGameToPdf(ui::GamePageOf(*game, false), pdf)) {
        std::printf("FAILED print-preview.png (pdftoppm missing or no PDF)\n");
        ok = false;
    } else {
        QProcess render;
        // -r 90 renders at 90 dpi, and -singlefile writes only the first page, without a page
        // number, so the output is print-preview.png.
        render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                                QStringLiteral("-singlefile"), pdf,
                                QDir(out).filePath(QStringLiteral("print-preview"))});
        ok = render.waitForFinished(60000) && render.exitCode() == 0 && ok;
        std::printf("%s %s\n", ok ? "wrote" : "FAILED",
                    qPrintable(QDir(out).filePath(QStringLiteral("print-preview.png"))));
    }

    // The think-time log of the game with the draw offer.
    ui::ZeigeBZP(&demo1.mainWindow(), demo1.session(), QStringLiteral("100003"));
    // The log window only exists after ZeigeBZP, and it is saved only once it has stopped loading.
    waitFor([] { return ui::BZPWindow() && !ui::BZPWindow()->loading(); });
    if (ui::TfrmBZP* log = ui::BZPWindow()) {
        log->resize(883, 640);
        waitFor([] { return false; }, 300);
        ok = save(*log, QDir(out).filePath(QStringLiteral("think-time-log.png"))) && ok;
        delete log;
    } else {
        ok = false;
    }
    // The exit code is 1 if any of the three pictures failed.
    return ok ? 0 : 1;
}
