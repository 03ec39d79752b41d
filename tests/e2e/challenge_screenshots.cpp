// Draws the challenge windows as a member sees them against qvserver --demo
// and saves the pictures for the README. Run it on a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/challenge_screenshots docs/screenshots

#include "e2efixture.h"

#include "app/language.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "ui/aux/frmbrettaufbauen.h"
#include "ui/aux/frmc960aufbau.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/challenge/frmopen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

namespace {

// Pauses 300 ms with a condition that never holds, so pending paints and layouts finish before
// grab() renders the widget. It prints whether the file was written.
bool save(QWidget& w, const QString& file)
{
    waitFor([] { return false; }, 300);
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The first argument is the output directory; without one, pictures go to docs/screenshots
    // relative to the working directory.
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    // Loads the same built-in table at index 0 as the tests do, so the pictures show the tests'
    // texts.
    app::LanguageTable& table = app::Language();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    DemoServer server;
    // Without a server there is nothing to draw, so the tool stops with exit code 1 and prints
    // what the server said.
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start: %s\n", qPrintable(server.output()));
        return 1;
    }
    // Every save below is written as save(...) && ok, so each picture is still attempted after an
    // earlier one failed.
    bool ok = true;

    // demo2 puts out a public challenge, so that the open page has rows.
    {
        // demo2 lives only in this block; the 800 ms pause gives its challenge time to reach the
        // server before its client is destroyed.
        Client demo2(QStringLiteral("demo2"), server.port());
        if (!demo2.sync()) return 1;
        // An empty name makes the challenge public, which is what fills the open page.
        ui::TfrmFragen* pub = ui::Challenge(nullptr, demo2.session(), QString());
        pub->memText->setPlainText(QStringLiteral("Eine ruhige Partie, 3 Tage je Zug"));
        pub->cbatfz->setCurrentIndex(pub->cbatfz->findData(3));
        pub->cbazft->setCurrentIndex(pub->cbazft->findData(1));
        pub->btnSchick->click();
        waitFor([] { return false; }, 800);
    }

    Client demo1(QStringLiteral("demo1"), server.port());
    if (!demo1.sync()) return 1;

    // The start-a-game window with a search done.
    ui::TfrmOpen* open = ui::ShowOpenWindow(demo1.session());
    open->resize(820, 480);
    open->btnSuche->click();
    // Waits for at least three results and an empty status line, so the picture shows a finished
    // search.
    waitFor([open] { return open->resultCount() >= 3 && open->status().isEmpty(); });
    open->sg->resizeColumnsToContents();
    open->sg->selectRow(1);
    ok = save(*open, out + QStringLiteral("/open-window.png")) && ok;
    // The open page loads on its own; the wait for challenge ids keeps the picture from showing an
    // empty grid.
    open->showPage(ui::TfrmOpen::OpenPage);
    waitFor([open] { return !open->openChallengeIds().isEmpty(); });
    open->sgOpenAnf->selectRow(0);
    ok = save(*open, out + QStringLiteral("/open-window-public.png")) && ok;
    open->close();

    // The challenge dialog, filled in.
    ui::TfrmFragen* dlg = ui::Challenge(nullptr, demo1.session(), QStringLiteral("demo2"));
    dlg->cbatfz->setCurrentIndex(dlg->cbatfz->findData(30));
    dlg->cbbzansp->setCurrentIndex(dlg->cbbzansp->findData(90));
    dlg->rbAuslosung->setChecked(true);
    dlg->cb960->setChecked(true);
    dlg->edStellung->setText(QStringLiteral("RKRNBBQN"));
    dlg->rbStellung->setChecked(true);
    dlg->cbGesamt->setCurrentIndex(dlg->cbGesamt->findData(180));
    dlg->memText->setPlainText(QStringLiteral("Lust auf eine Chess960-Partie?"));
    dlg->adjustSize();
    ok = save(*dlg, out + QStringLiteral("/challenge-dialog.png")) && ok;

    // The Chess960 set-up with the chooser open under file d.
    ui::TfrmC960Aufbau c960(demo1.state().settings.Design);
    // The space leaves one file of the back rank empty, so the chooser has a square to fill.
    c960.setReihe(QStringLiteral("RKR BBQN"));
    c960.show();
    waitFor([] { return false; }, 100);
    c960.fileClicked(4);
    ok = save(c960, out + QStringLiteral("/setup-chess960.png")) && ok;
    c960.close();

    // The position set-up with an endgame.
    ui::TfrmBrettAufbauen setup;
    // An endgame position is loaded and a piece is chosen, so the picture shows a selected piece
    // as well as a board.
    setup.loadFen(QStringLiteral("r3k3/1p3ppp/8/3P4/8/8/5PPP/4K2R w Kq - 0 0"));
    setup.choosePiece(5);
    setup.show();
    ok = save(setup, out + QStringLiteral("/setup-position.png")) && ok;
    setup.close();
    dlg->reject();

    // The received challenges: demo3's demo challenge and one more.
    demo1.session().store().AAN.push_back(
        "demo2;99             W;P;Revanche? Diesmal mit Weiß für dich.;"
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3;"
        "10;5;1;60;1;0;");
    ui::TfrmAnfList* list = ui::ShowChallengeList(demo1.session());
    list->resize(640, 360);
    // Selects the last entry, which is the line pushed above.
    list->selectEntries({list->entries().size() - 1});
    ok = save(*list, out + QStringLiteral("/challenge-list.png")) && ok;
    demo1.session().store().AAN.pop_back();
    delete list;
    // The exit code is 0 only if every picture was saved.
    return ok ? 0 : 1;
}
