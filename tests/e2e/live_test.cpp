// Live games end to end: two members' real windows against qvserver --demo
// with its clock standing still (QVSERVER_CLOCK) and moved by an
// administrator (ADMADV) where time must pass; a rapid correspondence game
// from the question after login to its clocks.

#include "auxfixture.h"
#include "e2efixture.h"

#include "chess/fen.h"
#include "net/services.h"
#include "store/localstore.h"
#include "ui/challenge/frmanfrage.h"
#include "ui/challenge/frmanfrageget.h"
#include "ui/challenge/livepage.h"
#include "ui/chat/chatformat.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelive.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/timelabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Mailbox squares.
enum : int {
    a3 = 41,
    a4 = 51,
    a5 = 61,
    a6 = 71,
    a7 = 81,
    b1 = 22,
    c3 = 43,
    c4 = 53,
    d1 = 24,
    d2 = 34,
    d3 = 44,
    e2 = 35,
    e4 = 55,
    f1 = 26,
    f3 = 46,
    f7 = 86,
    h6 = 78,
    h7 = 88,
    e7 = 85,
    e5 = 65,
};

class LiveE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        // The server's clock stands still unless the administrator moves it.
        qputenv("QVSERVER_CLOCK", "1767225600");
        const bool started = server.start();
        qunsetenv("QVSERVER_CLOCK");
        ASSERT_TRUE(started) << server.output().toStdString();
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                said << text;
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        ui::SetLiveSignalHandler([](int) {});
        ui::SetClockToneHandler([](int, int) {});
    }
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        ui::SetLiveSignalHandler({});
        ui::SetClockToneHandler({});
    }

    // A member with main window, game windows and a place in the chat that
    // takes live challenges.
    std::unique_ptr<Client> member(const char* nick)
    {
        auto c = std::make_unique<Client>(QString::fromLatin1(nick), server.port());
        c->state().settings.Live = true;
        ui::CreateGameWindows(c->mainWindow(), c->session());
        EXPECT_TRUE(c->sync());
        c->session().chat().enterChat();
        return c;
    }

    static bool sees(Client& c, const char* nick)
    {
        for (const ui::LiveUser& u : ui::LiveUsersOnline(c.session()))
            if (u.nick == QLatin1String(nick) && u.live == QLatin1String("J")) return true;
        return false;
    }

    // The administrator moves the server's clock on.
    void advanceServerClock(int seconds)
    {
        if (!admin) {
            admin = std::make_unique<Client>(QStringLiteral("admin"), server.port());
            ASSERT_TRUE(admin->sync());
            ASSERT_TRUE(waitFor([this] { return admin->connection().loggedIn(); }));
        }
        ASSERT_TRUE(admin->connection().Sende(QStringLiteral("ADMADV;%1").arg(seconds)));
    }

    // Starts a live game through the services: white challenges black.
    void startThroughServices(Client& white, Client& black, int seconds, bool chess960 = false,
                              const QString& backRank = {})
    {
        QSignalSpy offered(&black.session().live(), &net::LiveService::challengeReceived);
        white.session().live().challenge(QStringLiteral("W"), black.state().settings.Nick, seconds,
                                         1, 0, chess960, backRank);
        ASSERT_TRUE(waitFor([&] { return offered.count() > 0; }));
        auto* get = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"));
        ASSERT_NE(get, nullptr);
        get->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
        ASSERT_TRUE(waitFor([&] {
            auto* w = ui::LiveWindowOf(white.session());
            auto* b = ui::LiveWindowOf(black.session());
            return w && b && w->isVisible() && b->isVisible() && w->SpielLaeuft() &&
                   b->SpielLaeuft();
        }));
    }

    // Drags a move on the mover's live board and waits until both windows
    // have it from the server.
    static void play(ui::TfrmSchach1* mover, ui::TfrmSchach1* other, int from, int to)
    {
        const qsizetype before = mover->Zugliste().size();
        dragPiece(*mover->board(), from, to);
        ASSERT_TRUE(waitFor([&] {
            return mover->Zugliste().size() == before + 1 && other->Zugliste().size() == before + 1;
        })) << "move "
            << from << "-" << to;
    }

    static double seconds(widgets::TTimeLabel* clock)
    {
        return double(clock->remaining()) / 1000.0;
    }

    WebDemoServer server;
    std::unique_ptr<Client> admin;
    QStringList said;
};

} // namespace

TEST_F(LiveE2E, AChallengeFromTheLivePageIsPlayedToMateWithClocksAndADeclinedDraw)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));

    // demo1 asks demo2 for a game of one minute each on the live page.
    QWidget host;
    host.setObjectName(QStringLiteral("frmOpen"));
    QWidget* page = ui::CreateLiveChallengePage(demo1->session(), &host);
    host.show();
    ui::PreselectLiveUser(page, QStringLiteral("demo2"));
    auto* minutes = page->findChild<QComboBox*>(QStringLiteral("cbMinuten"));
    minutes->setCurrentIndex(minutes->findData(1));
    page->findChild<QPushButton*>(QStringLiteral("btnLiveSenden"))->click();
    ASSERT_TRUE(waitFor(
        [] { return findWidget<ui::TfrmAnfrage>(QStringLiteral("frmAnfrage")) != nullptr; }));

    // demo2 takes it in the dialog that stays on top.
    ASSERT_TRUE(waitFor(
        [] { return findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet")) != nullptr; }));
    auto* get = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"));
    EXPECT_TRUE(get->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(get->text().startsWith(QStringLiteral("demo1 mit Weiss\n1 Min. + 0 Sek.")))
        << get->text().toStdString();
    get->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();

    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    ASSERT_TRUE(waitFor([&] { return w1->isVisible() && w2->isVisible(); }));
    // The waiting dialog ended and took the start-a-game window with it.
    EXPECT_TRUE(waitFor([&] { return host.isHidden(); }));
    const auto* waiting = findWidget<ui::TfrmAnfrage>(QStringLiteral("frmAnfrage"));
    EXPECT_TRUE(!waiting || waiting->isHidden());
    EXPECT_TRUE(w1->MeineFarbe());
    EXPECT_FALSE(w2->MeineFarbe());
    EXPECT_TRUE(w1->WeissUnten());
    EXPECT_FALSE(w2->WeissUnten());
    EXPECT_EQ(w1->windowTitle(), QStringLiteral("Livepartie mit demo2"));
    for (ui::TfrmSchach1* w : {w1, w2}) {
        EXPECT_EQ(w->whiteClock()->SecTotal(), 60);
        EXPECT_EQ(w->blackClock()->SecTotal(), 60);
        EXPECT_TRUE(w->whiteClock()->Running());
        EXPECT_FALSE(w->blackClock()->Running());
    }
    // The main window lists the live window.
    QAction* entry = demo1->mainWindow().findChild<QAction*>(QStringLiteral("mnuLivepartie"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->text(), QStringLiteral("&Livepartie mit demo2"));

    // A private word to the opponent: each line of the box a message of its own.
    QSignalSpy heard(&demo2->session().chat(), &net::ChatService::chatLine);
    w1->messageBox()->setPlainText(QStringLiteral("Viel Glück\n\nund Spaß!\nauf geht's"));
    pressKey(w1->messageBox(), Qt::Key_Return);
    EXPECT_TRUE(w1->messageBox()->toPlainText().isEmpty());
    QStringList whispers;
    ASSERT_TRUE(waitFor([&] {
        whispers.clear();
        for (const auto& args : heard)
            if (const QString line = ui::PlainChatText(args.at(0).toString());
                line.startsWith(QStringLiteral("(*demo1*)")))
                whispers << line;
        return whispers.size() == 3;
    }));
    EXPECT_EQ(whispers,
              (QStringList{"(*demo1*) Viel Glück", "(*demo1*) und Spaß!", "(*demo1*) auf geht's"}));
    // The chat copies them into both live windows.
    ASSERT_TRUE(waitFor([&] {
        return w2->receivedBox()->toPlainText().contains(QStringLiteral("(demo1) auf geht's")) &&
               w1->receivedBox()->toPlainText().contains(QStringLiteral("(demo1) auf geht's"));
    }));
    EXPECT_TRUE(w2->receivedBox()->toPlainText().startsWith(
        QStringLiteral("(demo1) Viel Glück\n(demo1) und Spaß!")));

    // Seven seconds pass on the server before White's first move.
    advanceServerClock(7);
    QTest::qWait(200);
    play(w1, w2, e2, e4);
    ASSERT_TRUE(waitFor([&] { return w2->whiteClock()->remaining() <= 53000; }));
    EXPECT_NEAR(seconds(w1->whiteClock()), 53, 1.0);
    EXPECT_NEAR(seconds(w2->whiteClock()), 53, 1.0);
    EXPECT_FALSE(w1->whiteClock()->Running());
    EXPECT_TRUE(w1->blackClock()->Running());
    EXPECT_TRUE(w2->blackClock()->Running());
    EXPECT_TRUE(w2->DarfZiehen());
    EXPECT_FALSE(w1->DarfZiehen());

    play(w2, w1, a7, a6);
    EXPECT_TRUE(w1->whiteClock()->Running());
    play(w1, w2, f1, c4);
    play(w2, w1, a6, a5);
    play(w1, w2, d1, f3);

    // demo2 offers a draw with h6 (confirmed in the window's question
    // panel); demo1 sees the offer in the draw panel and declines by moving,
    // which needs no question in a live game.
    w2->findChild<QToolButton*>(QStringLiteral("btnRemis"))->click();
    EXPECT_EQ(w2->liveQuestionText(), ui::Tr("remisfrage"));
    w2->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    EXPECT_EQ(w2->RemisStatus(), 2);
    play(w2, w1, h7, h6);
    EXPECT_EQ(w1->RemisStatus(), 1);
    EXPECT_EQ(w1->drawOfferText(), QStringLiteral("demo2 bietet Remis an."));
    play(w1, w2, b1, c3);
    EXPECT_FALSE(said.contains(ui::Tr("msgremismove")));
    EXPECT_TRUE(w1->drawOfferText().isEmpty());
    EXPECT_EQ(w1->RemisStatus(), 0);

    play(w2, w1, a5, a4);
    play(w1, w2, d2, d3);
    play(w2, w1, a4, a3);
    play(w1, w2, f3, f7); // Qxf7#

    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft() && !w2->SpielLaeuft(); }));
    EXPECT_TRUE(w1->noticeText().contains(QStringLiteral("Die Partie endet mit 1-0.")));
    EXPECT_TRUE(w1->noticeText().contains(QStringLiteral("Schach Matt.Sie haben gewonnen !")));
    EXPECT_TRUE(w2->noticeText().contains(QStringLiteral("Sie haben verloren !")));
    EXPECT_TRUE(w2->receivedBox()->toPlainText().contains(QStringLiteral("Sie haben verloren !")));
    for (ui::TfrmSchach1* w : {w1, w2}) {
        EXPECT_FALSE(w->whiteClock()->Running());
        EXPECT_FALSE(w->blackClock()->Running());
        EXPECT_EQ(w->Zugliste().size(), 11);
    }
    // After the end the window closes and the main window's entry goes.
    w1->closeNotice();
    EXPECT_TRUE(w1->close());
    EXPECT_FALSE(entry->isVisible());
}

TEST_F(LiveE2E, AFlagFallDecidedByTheServerReachesBothWindows)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 60);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    play(w1, w2, e2, e4);

    // While the game runs the window stays open.
    EXPECT_FALSE(w2->close());
    EXPECT_TRUE(said.contains(ui::Tr("liveläuft")));

    // Black's minute runs out on the server, no real waiting.
    advanceServerClock(61);
    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft() && !w2->SpielLaeuft(); }));
    EXPECT_TRUE(w1->noticeText().endsWith(
        QStringLiteral("Sie haben gewonnen !\ndemo2 hat die Zeit überschritten.")));
    EXPECT_TRUE(w2->noticeText().endsWith(
        QStringLiteral("Sie haben verloren ! - Durch Zeitüberschreitung")));
    EXPECT_FALSE(w2->blackClock()->Running());
    // Now it closes.
    w2->closeNotice();
    EXPECT_TRUE(w2->close());
}

TEST_F(LiveE2E, ADrawOfferStandsInThePanelWhileTheMemberMovesAtOnce)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 60);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    play(w1, w2, e2, e4);
    w2->findChild<QToolButton*>(QStringLiteral("btnRemis"))->click();
    w2->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    ASSERT_EQ(w2->RemisStatus(), 2);

    // The offer comes with Black's move; a box would show up in `said` or
    // among the windows. The server's clock stands still, so any time the
    // member's clock loses would be the client's.
    said.clear();
    play(w2, w1, a7, a6);
    ASSERT_EQ(w1->RemisStatus(), 1);
    ASSERT_EQ(w1->drawOfferText(), QStringLiteral("demo2 bietet Remis an."));
    EXPECT_TRUE(w1->DarfZiehen());
    EXPECT_TRUE(w1->whiteClock()->Running());
    const auto anyBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
        return false;
    };
    EXPECT_FALSE(anyBox());

    // White moves at once, the offer still shown: the move declines it.
    const bool offerShownAtTheMove = !w1->drawOfferText().isEmpty();
    play(w1, w2, f1, c4);
    EXPECT_TRUE(offerShownAtTheMove);
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(anyBox());
    EXPECT_EQ(w1->RemisStatus(), 0);
    EXPECT_TRUE(w1->drawOfferText().isEmpty());
    EXPECT_EQ(w2->RemisStatus(), 0);
    // No time passed on a question: White's minute is whole on both boards.
    ASSERT_TRUE(waitFor([&] { return !w2->whiteClock()->Running(); }));
    EXPECT_NEAR(seconds(w1->whiteClock()), 60, 1.0);
    EXPECT_NEAR(seconds(w2->whiteClock()), 60, 1.0);
    EXPECT_TRUE(w1->SpielLaeuft());
}

TEST_F(LiveE2E, AResignationAnsweredAfterTheGameEndedIsDroppedWithANotice)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 60);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    play(w1, w2, e2, e4);

    // demo1 is asked whether to resign; before the answer, demo2's flag falls.
    w1->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    ASSERT_EQ(w1->liveQuestionText(), ui::Tr("frageaufgeben"));
    advanceServerClock(61);
    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft() && !w2->SpielLaeuft(); }));
    const QString result = w1->noticeText();
    EXPECT_TRUE(result.contains(QStringLiteral("Sie haben gewonnen !")));

    // The member reads the end first; the Yes then belongs to a game that
    // is over: it is dropped, and the member reads why.
    EXPECT_EQ(w1->liveQuestionText(), ui::Tr("frageaufgeben"));
    w1->closeNotice();
    w1->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    EXPECT_TRUE(w1->liveQuestionText().isEmpty());
    EXPECT_TRUE(w1->receivedBox()->toPlainText().endsWith(ui::Tr("KeineweiterePartie")));
    QTest::qWait(300);
    // Nothing went to the server: no new end on either side.
    EXPECT_FALSE(w1->noticeVisible());
    EXPECT_TRUE(w2->noticeText().contains(QStringLiteral("Zeitüberschreitung")));
}

TEST_F(LiveE2E, AChess960GameStartsFromTheBackRankCodeOnBothBoards)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 300, true, QStringLiteral("BQNBRKNR"));
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    const std::string fen = chess::Chess960StartFen("BQNBRKNR");
    for (ui::TfrmSchach1* w : {w1, w2}) {
        chess::TSchachbrett board;
        w->board()->GetStellung(board);
        EXPECT_EQ(board[21], chess::kBishop);
        EXPECT_EQ(board[22], chess::kQueen);
        EXPECT_EQ(board[26], chess::kKing);
        EXPECT_EQ(board[91], -chess::kBishop);
        EXPECT_EQ(w->whiteClock()->SecTotal(), 300);
    }
    play(w1, w2, e2, e4);
    play(w2, w1, e7, e5);
    EXPECT_EQ(w1->Zugliste(), (QStringList{"14340", "64440"}));
}

TEST_F(LiveE2E, ARapidGameAsksAfterLoginShowsItsSettingsAndCountsItsClockFromTheTransfer)
{
    Client rapid1(QStringLiteral("rapid1"), server.port());
    ui::TForm1& form = rapid1.mainWindow();
    ui::CreateGameWindows(form, rapid1.session());
    form.show();
    ASSERT_TRUE(rapid1.sync());

    // The question after the synchronisation.
    auto* panel = form.findChild<QWidget*>(QStringLiteral("pnlMainDlg"));
    ASSERT_TRUE(waitFor([panel] { return panel->isVisible(); }));
    form.findChild<QPushButton*>(QStringLiteral("btnMainDlgJa"))->click();
    ui::TfrmSchach1* w = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (int slot = 1; slot <= 6 && !w; ++slot)
            if (auto* s = ui::GameWindowOfSlot(slot);
                s && s->isVisible() && s->SpielID() == QLatin1String("100007"))
                w = s;
        return w != nullptr;
    }));

    // The rapid settings come up over the game; the clocks already run.
    ASSERT_TRUE(w->rapidPanelVisible());
    EXPECT_FALSE(w->bigClocksShown());
    EXPECT_NEAR(seconds(w->whiteClock()), 1700, 3.0);
    EXPECT_EQ(w->blackClock()->remaining(), 1735000);
    EXPECT_TRUE(w->whiteClock()->Running());
    w->findChild<QCheckBox*>(QStringLiteral("cbBigClocks"))->setChecked(true);
    w->findChild<QPushButton*>(QStringLiteral("btnYesDelGame"))->click();
    EXPECT_FALSE(w->rapidPanelVisible());
    EXPECT_TRUE(rapid1.state().settings.BigClocks);
    ASSERT_TRUE(w->bigClocksShown());
    EXPECT_EQ(w->whiteClock(), w->bigClockWhite());
    EXPECT_NEAR(seconds(w->bigClockWhite()), 1700, 3.0);
    EXPECT_TRUE(w->bigClockWhite()->Running());
    EXPECT_EQ(w->bigClockBlack()->remaining(), 1735000);

    // Opened again ten minutes after the transfer, the ten minutes are gone.
    EXPECT_TRUE(w->close());
    store::TSpieleObj* game = rapid1.session().store().OwnGames.find("100007");
    ASSERT_NE(game, nullptr);
    game->fields.setDateTime("ubdat", game->fields.dateTime("ubdat") - 600.0 / 86400.0);
    ASSERT_EQ(ui::OpenStoredGame(rapid1.session(), QStringLiteral("100007"), false),
              ui::OpenGameResult::Opened);
    w = nullptr;
    for (int slot = 1; slot <= 6 && !w; ++slot)
        if (auto* s = ui::GameWindowOfSlot(slot);
            s && s->isVisible() && s->SpielID() == QLatin1String("100007"))
            w = s;
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(seconds(w->whiteClock()), 1100, 3.0);
}

TEST_F(LiveE2E, ADrawIsAcceptedAResignationAndADisconnectEndTheGame)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 300);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());

    // Not demo2's turn: no offer.
    w2->findChild<QToolButton*>(QStringLiteral("btnRemis"))->click();
    EXPECT_TRUE(said.contains(ui::Tr("gegnerzugnoremis")));
    EXPECT_EQ(w2->RemisStatus(), 0);
    // demo1 offers with e4; demo2 takes it on the answer panel.
    w1->findChild<QToolButton*>(QStringLiteral("btnRemis"))->click();
    w1->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    play(w1, w2, e2, e4);
    ASSERT_EQ(w2->RemisStatus(), 1);
    w2->findChild<QPushButton*>(QStringLiteral("btnRemisAntw"))->click();
    // Asked in the window's question panel, answered there.
    EXPECT_EQ(w2->liveQuestionText(), ui::Tr("frageremisangebot"));
    w2->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft() && !w2->SpielLaeuft(); }));
    EXPECT_TRUE(
        w1->noticeText().startsWith(QStringLiteral("Die Partie endet mit 1/2-1/2 (Remis).")));
    // Both close their windows after the end and meet again for the next game.
    auto nextGame = [&] {
        w1->closeNotice();
        w2->closeNotice();
        ASSERT_TRUE(w1->close());
        ASSERT_TRUE(w2->close());
        ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
        startThroughServices(*demo1, *demo2, 300);
    };

    // demo2 resigns the next game.
    nextGame();
    w2->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    EXPECT_EQ(w2->liveQuestionText(), ui::Tr("frageaufgeben"));
    w2->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft() && !w2->SpielLaeuft(); }));
    EXPECT_TRUE(
        w1->noticeText().endsWith(QStringLiteral("Sie haben gewonnen !\ndemo2 hat aufgegeben.")));
    EXPECT_TRUE(w2->noticeText().endsWith(QStringLiteral("Sie haben verloren ! - Durch Aufgabe.")));

    // demo2's connection goes in the third.
    nextGame();
    demo2->session().session().disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return !w1->SpielLaeuft(); }));
    EXPECT_TRUE(w1->noticeText().endsWith(
        QStringLiteral("Sie haben gewonnen !\ndemo2 hat die Verbindung getrennt.")));
}

TEST_F(LiveE2E, AWithdrawnChallengeClosesTheIncomingDialogAndARefusalIsShown)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    QWidget host;
    QWidget* page = ui::CreateLiveChallengePage(demo1->session(), &host);
    host.show();
    ui::PreselectLiveUser(page, QStringLiteral("demo2"));
    auto* send = page->findChild<QPushButton*>(QStringLiteral("btnLiveSenden"));

    // Withdrawn while demo2 still thinks about it.
    send->click();
    ui::TfrmAnfrageGet* get = nullptr;
    ASSERT_TRUE(waitFor([&] {
        get = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"));
        return get && get->isVisible();
    }));
    auto* waiting = findWidget<ui::TfrmAnfrage>(QStringLiteral("frmAnfrage"));
    ASSERT_NE(waiting, nullptr);
    waiting->findChild<QPushButton*>(QStringLiteral("btnAbbrechen"))->click();
    ASSERT_TRUE(waitFor([&] {
        auto* g = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"));
        return !g || g->isHidden();
    }));
    EXPECT_FALSE(demo2->session().live().challengePending());

    // Refused: the page says so.
    QTest::qWait(100);
    send->click();
    ASSERT_TRUE(waitFor([&] {
        get = findWidget<ui::TfrmAnfrageGet>(QStringLiteral("frmAnfrageGet"));
        return get && get->isVisible();
    }));
    get->findChild<QPushButton*>(QStringLiteral("btnAblehnen"))->click();
    ASSERT_TRUE(
        waitFor([&] { return said.contains(QStringLiteral("demo2 möchte nicht mitspielen.")); }));
    EXPECT_FALSE(host.isHidden());

    // Nobody challenges himself.
    ui::PreselectLiveUser(page, QStringLiteral("demo1"));
    send->click();
    EXPECT_TRUE(said.contains(ui::Tr("anfandich")));
}

TEST_F(LiveE2E, AFollowedGameShowsItsMovesClocksAndEndNotice)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 300);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    play(w1, w2, e2, e4);

    // demo3 follows the game (the first live game has number 1).
    auto demo3 = member("demo3");
    ASSERT_EQ(ui::ViewServerGame(demo3->session(), QStringLiteral("1"), QStringLiteral("demo1"),
                                 QStringLiteral("demo2"), true, true),
              ui::ViewServerResult::Started);
    ui::TfrmSchach1* f = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (int slot = 1; slot <= 6 && !f; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->SpielID() == QLatin1String("1") && w->Zugliste().size() == 1)
                f = w;
        return f != nullptr;
    }));
    EXPECT_EQ(f->FensterModus(), ui::fmLiveVerfolgen);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Live-Partie verfolgen zw. demo1 und demo2"));
    EXPECT_TRUE(f->findChild<QToolButton*>(QStringLiteral("btnWatch"))->isHidden());
    EXPECT_EQ(ui::ViewServerGame(demo3->session(), QStringLiteral("1"), QStringLiteral("demo1"),
                                 QStringLiteral("demo2"), true, true),
              ui::ViewServerResult::AlreadyFollowing);

    // Black thinks 40 seconds: the follower's clocks are the players'.
    advanceServerClock(40);
    QTest::qWait(500);
    play(w2, w1, e7, e5);
    ASSERT_TRUE(waitFor([&] { return f->Zugliste().size() == 2; }));
    EXPECT_TRUE(f->whiteClock()->isVisible());
    EXPECT_TRUE(f->blackClock()->isVisible());
    EXPECT_NEAR(seconds(f->blackClock()), seconds(w1->blackClock()), 1.5);
    EXPECT_NEAR(seconds(f->blackClock()), 260, 1.5);
    EXPECT_TRUE(f->whiteClock()->Running());
    EXPECT_FALSE(f->blackClock()->Running());

    // White resigns: the end notice with its reason and result, clocks stopped.
    w1->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    ASSERT_EQ(w1->liveQuestionText(), ui::Tr("frageaufgeben"));
    w1->findChild<QPushButton*>(QStringLiteral("btnLiveJa"))->click();
    ASSERT_TRUE(waitFor([&] { return f->noticeVisible(); }));
    EXPECT_EQ(f->noticeText(), QStringLiteral("Partieende durch Aufgabe\nErgebnis 0-1"));
    EXPECT_FALSE(f->whiteClock()->Running());
    EXPECT_FALSE(f->blackClock()->Running());
}

TEST_F(LiveE2E, ARepetitionIsAnnouncedAndNotedForTheMemberWhoReceivesTheMove)
{
    auto demo1 = member("demo1");
    auto demo2 = member("demo2");
    ASSERT_TRUE(waitFor([&] { return sees(*demo1, "demo2") && sees(*demo2, "demo1"); }));
    startThroughServices(*demo1, *demo2, 300);
    ui::TfrmSchach1* w1 = ui::LiveWindowOf(demo1->session());
    ui::TfrmSchach1* w2 = ui::LiveWindowOf(demo2->session());
    enum : int { g1 = 27, g8 = 97, f6 = 76 };
    // The knights out and back twice: Black's last Ng8 brings the start
    // position for the third time.
    for (int round = 0; round < 2; ++round) {
        play(w1, w2, g1, f3);
        play(w2, w1, g8, f6);
        play(w1, w2, f3, g1);
        if (round == 0) play(w2, w1, f6, g8);
    }
    said.clear();
    play(w2, w1, f6, g8);
    // Both hear it: the mover from the board, the receiver from the server's move.
    ASSERT_TRUE(waitFor([&] { return said.count(ui::Tr("msglive3fach")) == 2; }));
    for (ui::TfrmSchach1* w : {w1, w2}) {
        auto* notation = w->findChild<widgets::TNotation*>();
        ASSERT_NE(notation, nullptr);
        notation->Last();
        EXPECT_TRUE(notation->GetComment().contains(ui::Tr("msglive3fach")));
    }
}
