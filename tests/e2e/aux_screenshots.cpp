// Draws the game search, the rating list, the user information and the
// vacation window as a member sees them against qvserver --demo with its web
// side, and saves the pictures for the README. Run it on a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/aux_screenshots docs/screenshots

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/clientsession.h"
#include "ui/aux/frmsview.h"
#include "ui/aux/frmuinfo.h"
#include "ui/aux/frmurlaub.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

namespace {

// The predicate is never true, so waitFor simply runs the event loop for 300 ms and lets the
// window paint before it is grabbed.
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
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    LoadGermanTable();

    WebDemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start: %s\n", qPrintable(server.output()));
        return 1;
    }
    // A portrait for demo1 is placed in the web root, so the user information window has a picture
    // to load.
    WritePortrait(server.webRoot() + QStringLiteral("/images/fotos/pfdemo1.jpg"),
                  QColor(60, 90, 140));
    bool ok = true;

    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    // Each early return exits with 1 when a client cannot sync.
    if (!demo3.sync()) return 1;

    ui::TfrmSView* search = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::GameSearch);
    search->resize(640, 420);
    search->ed1->setText(QStringLiteral("demo1"));
    search->btnSearchClick();
    // Capturing waits for five result rows, and row 3 is highlighted in the picture.
    waitFor([search] { return search->column(0).size() == 5; });
    search->grid()->selectRow(3);
    ok = save(*search, QDir(out).filePath(QStringLiteral("game-search.png"))) && ok;

    // The return value is dropped, and the next lines keep using search, the window from the first
    // call.
    ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::RatingList);
    search->resize(520, 360);
    waitFor([search] { return search->column(0).size() == 4; });
    search->grid()->selectRow(1);
    ok = save(*search, QDir(out).filePath(QStringLiteral("rating-list.png"))) && ok;
    delete search;

    ui::TfrmUInfo* info = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1"));
    // Loading the picture may take up to 15 seconds.
    waitFor([info] { return info->hasPicture(); }, 15000);
    info->findChild<QPushButton*>(QStringLiteral("btnr"))->setChecked(false);
    ok = save(*info, QDir(out).filePath(QStringLiteral("user-info.png"))) && ok;
    delete info;

    // The vacation entries belong to demo1, so a second client logs in as that user.
    Client demo1(QStringLiteral("demo1"), server.port());
    if (!demo1.sync()) return 1;
    const QDate today = QDate::currentDate();
    // Dates count from today, so both entries stay in the future whenever the tool runs.
    demo1.session().search().sendVacation(ui::UrlaubRequestNew(
        today.addDays(10), today.addDays(16), 0, QStringLiteral("Urlaub an der See")));
    demo1.session().search().sendVacation(
        ui::UrlaubRequestNew(today.addDays(40), today.addDays(40), 0, QStringLiteral("Umzug")));
    // 800 ms gives the server time to store both requests before the window asks for them.
    waitFor([] { return false; }, 800);
    ui::TfrmUrlaub* vacation = ui::ShowVacation(nullptr, demo1.session());
    waitFor([vacation] { return vacation->grid()->rowCount() == 2; });
    vacation->grid()->selectRow(0);
    ok = save(*vacation, QDir(out).filePath(QStringLiteral("vacation.png"))) && ok;
    delete vacation;
    // The "save(...) && ok" order above still takes every picture after a failed one, and the exit
    // code is 0 only if all four were written.
    return ok ? 0 : 1;
}
