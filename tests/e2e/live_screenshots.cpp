// Draws the live game screenshots of docs/screenshots from the real windows:
// demo1 challenges demo2 on the live page, demo2's dialog takes it, and a
// few moves are played on the boards with the clocks running.
//
//   live_screenshots DIR     (run under xvfb-run, or offscreen)
//
// live-challenge.png   the live page of "Partie beginnen" beside the dialog
//                      that receives the challenge
// live-window.png      demo1's live window, clocks running, big clocks off
// live-follow.png      demo3 follows the game: moves and clocks
// live-follow-end.png  the same window after demo2 resigned: the end notice
// game-viewed.png      demo3 views correspondence game 100001 (as from the
//                      game search)
// gamelist-first.png   demo1's main window at its first start: every column
//                      of the game list in view

#include "e2efixture.h"

#include "app/language.h"
#include "ui/challenge/frmanfrageget.h"
#include "ui/challenge/frmopen.h"
#include "ui/challenge/livepage.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelive.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

namespace {

std::unique_ptr<Client> member(DemoServer& server, const char* nick)
{
    auto c = std::make_unique<Client>(QString::fromLatin1(nick), server.port());
    c->state().settings.Live = true;
    ui::CreateGameWindows(c->mainWindow(), c->session());
    if (!c->sync()) return nullptr;
    c->session().chat().enterChat();
    return c;
}

bool sees(Client& c, const char* nick)
{
    for (const ui::LiveUser& u : ui::LiveUsersOnline(c.session()))
        if (u.nick == QLatin1String(nick) && u.live == QLatin1String("J")) return true;
    return false;
}

// Two pictures side by side on the window background.
QImage beside(const QImage& a, const QImage& b)
{
    const int gap = 16;
    QImage out(a.width() + gap + b.width(), std::max(a.height(), b.height()), QImage::Format_RGB32);
    out.fill(QApplication::palette().color(QPalette::Window).darker(110));
    QPainter p(&out);
    p.drawImage(0, 0, a);
    p.drawImage(a.width() + gap, 0, b);
    return out;
}

bool play(ui::TfrmSchach1* mover, ui::TfrmSchach1* other, int from, int to)
{
    const qsizetype before = mover->Zugliste().size();
    dragPiece(*mover->board(), from, to);
    return waitFor([&] {
        return mover->Zugliste().size() == before + 1 && other->Zugliste().size() == before + 1;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
    ui::SetGameDialogResponder([](const QString&, QMessageBox::StandardButtons buttons) {
        return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    ui::SetLiveSignalHandler([](int) {});
    ui::SetClockToneHandler([](int, int) {});

    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start\n");
        return 1;
    }
    auto demo1 = member(server, "demo1");
    auto demo2 = member(server, "demo2");
    if (!demo1 || !demo2 ||
        !waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); })) {
        std::fprintf(stderr, "the members did not meet in the chat\n");
        return 1;
    }

    // The live page with demo2 chosen: five minutes and two seconds a move.
    ui::TfrmOpen* open = ui::ShowOpenWindow(demo1->session(), QStringLiteral("demo2"), true);
    open->resize(760, 520);
    auto* minutes = open->findChild<QComboBox*>(QStringLiteral("cbMinuten"));
    minutes->setCurrentIndex(minutes->findData(5));
    open->findChild<QComboBox*>(QStringLiteral("cbInkrement"))->setCurrentIndex(2);
    waitFor([] { return false; }, 300);
    const QImage page = open->grab().toImage();
    open->findChild<QPushButton*>(QStringLiteral("btnLiveSenden"))->click();
    ui::TfrmAnfrageGet* get = nullptr;
    waitFor([&] {
        return (get = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"))) != nullptr;
    });
    if (!get) {
        std::fprintf(stderr, "no challenge arrived\n");
        return 1;
    }
    waitFor([] { return false; }, 300);
    const QImage dialog = get->grab().toImage();
    bool ok = beside(page, dialog).save(dir + QStringLiteral("/live-challenge.png"));

    get->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    if (!waitFor([&] { return w1->isVisible() && w2->isVisible(); })) {
        std::fprintf(stderr, "the live game did not start\n");
        return 1;
    }
    w1->resize(980, 660);
    // 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4
    const int moves[][2] = {{35, 55}, {85, 65}, {27, 46}, {92, 73}, {26, 62}, {81, 71}, {62, 51}};
    for (int i = 0; i < 7; ++i) {
        const bool white = i % 2 == 0;
        ok = play(white ? w1 : w2, white ? w2 : w1, moves[i][0], moves[i][1]) && ok;
        waitFor([] { return false; }, 350);
    }
    w1->PrivatChatZeile(QStringLiteral("demo2"), QStringLiteral("Spanisch, gute Wahl!"), false);
    w1->PrivatChatZeile(QStringLiteral("demo1"), QStringLiteral("Danke, mal sehen ..."), true);
    w1->messageBox()->setPlainText(QStringLiteral("Viel Erfolg"));
    waitFor([] { return false; }, 1200);
    ok = w1->grab().save(dir + QStringLiteral("/live-window.png")) && ok;
    // demo1's list as it came up at the first start, after the first sync.
    ui::TForm1& main1 = demo1->mainWindow();
    main1.resize(1180, 720);
    main1.show();
    waitFor([] { return false; }, 500);
    ok = main1.grab().save(dir + QStringLiteral("/gamelist-first.png")) && ok;

    // demo3 follows the live game, then views a correspondence game.
    auto demo3 = member(server, "demo3");
    if (!demo3) {
        std::fprintf(stderr, "demo3 did not sync\n");
        return 1;
    }
    ui::ViewServerGame(demo3->session(), QStringLiteral("1"), QStringLiteral("demo1"),
                       QStringLiteral("demo2"), false, true);
    ui::TfrmSchach1* follower = nullptr;
    waitFor([&] {
        for (int slot = 1; slot <= 6 && !follower; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->isVisible() &&
                                                      w->FensterModus() == ui::fmLiveVerfolgen &&
                                                      w->Zugliste().size() == 7)
                follower = w;
        return follower != nullptr;
    });
    if (!follower) {
        std::fprintf(stderr, "the followed game did not arrive\n");
        return 1;
    }
    follower->resize(980, 660);
    ok = play(w2, w1, 97, 76) && ok; // Ng8-f6
    waitFor([&] { return follower->Zugliste().size() == 8; });
    waitFor([] { return false; }, 1200);
    ok = follower->grab().save(dir + QStringLiteral("/live-follow.png")) && ok;
    w2->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    waitFor([&] { return follower->noticeVisible(); });
    waitFor([] { return false; }, 500);
    ok = follower->grab().save(dir + QStringLiteral("/live-follow-end.png")) && ok;

    ui::ViewServerGame(demo3->session(), QStringLiteral("100001"), QStringLiteral("demo1"),
                       QStringLiteral("demo2"), false, false);
    ui::TfrmSchach1* viewed = nullptr;
    waitFor([&] {
        for (int slot = 1; slot <= 6 && !viewed; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->isVisible() && w->SpielID() == QLatin1String("100001"))
                viewed = w;
        return viewed != nullptr;
    });
    if (!viewed) {
        std::fprintf(stderr, "the viewed game did not arrive\n");
        return 1;
    }
    viewed->resize(980, 660);
    waitFor([] { return false; }, 500);
    ok = viewed->grab().save(dir + QStringLiteral("/game-viewed.png")) && ok;

    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("extra")) {
        // For looking at, not for the docs: the big clocks after the next move.
        demo1->state().settings.BigClocks = true;
        play(w2, w1, 82, 62); // b7-b5
        waitFor([] { return false; }, 1200);
        w1->grab().save(dir + QStringLiteral("/live-window-bigclocks.png"));
    }
    std::printf("%s\n", ok ? "written" : "failed");
    return ok ? 0 : 1;
}
