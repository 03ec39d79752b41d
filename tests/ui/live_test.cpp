// The live window and the clocks without a server: the start, the move
// lines and their clocks, stray lines, the end texts, the private chat box,
// the low-time tone, and the clocks of rapid correspondence games.

#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "store/saveobj.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelive.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/timelabel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Presses on the centre of one square, sends four mouse-move events at quarter steps towards the
// other with the left button held, then releases there, so the board sees a drag and not a plain
// click. sendEvent delivers each move at once, so the move is finished when the call returns.
void drag(widgets::TBrett& board, int from, int to)
{
    const QPoint a = board.squareCentre(from);
    const QPoint b = board.squareCentre(to);
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = a + (b - a) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), board.mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &move);
    }
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, b);
}

// Fixture with a fresh data folder, the built-in language table, a session and the main form with
// its game windows. Dialog texts and clock tones go into lists that the tests check.
class LiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language table is shared by all tests and the expected texts are German, so each
        // test reloads it at index 0.
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.iniPath = dir.filePath(QStringLiteral("quorvel.ini"));
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
        form = std::make_unique<ui::TForm1>(state, &secrets);
        ui::CreateGameWindows(*form, *session);
        live = ui::LiveWindowOf(*session);
        // Records each dialog text and answers Yes when Yes is offered, otherwise Ok. No box ever
        // waits for a click.
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                said << text;
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        ui::SetLiveSignalHandler([](int) {});
        ui::SetClockToneHandler(
            [this](int hz, int ms) { tones << QStringLiteral("%1,%2").arg(hz).arg(ms); });
    }
    // The handlers capture this fixture and the game window slots outlive it. All of them are
    // reset so the next test starts with no handler pointing at a destroyed fixture and no slot
    // marked in use.
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        ui::SetLiveSignalHandler({});
        ui::SetClockToneHandler({});
        for (int slot = 0; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot)) w->hide();
        for (auto& slot : ui::GameWindowSlots)
            slot.inUse = false;
    }

    // remaining() is in milliseconds. Dividing by 1000 gives seconds, so 300000 becomes 300.0.
    static double secs(widgets::TTimeLabel* c) { return double(c->remaining()) / 1000.0; }

    // An own rapid game of demo1 (White, to move) transferred `ago` seconds ago.
    ui::TfrmSchach1* openRapid(int ago, int white, int black)
    {
        // The transfer time is stored in days: ago / 86400.0 turns 7200 seconds into about 0.083
        // days before now.
        store::TSpieleObj& g = session->store().OwnGames.add("100201");
        g.fields.setCharacter("farbe", 'W');
        g.fields.setText("gegner", "demo2");
        g.fields.setText("namew", "demo1");
        g.fields.setText("names", "demo2");
        g.fields.setText("ergebnis", "*");
        g.fields.setInteger("aktanzzug", 0);
        g.fields.setInteger("rapid_gesamtzeit", 1800);
        g.fields.setInteger("rapid_restzeitw", white);
        g.fields.setInteger("rapid_restzeits", black);
        g.fields.setDateTime("ubdat", store::NowDateTime() - ago / 86400.0);
        g.computeDerived();
        // An empty move file is saved first so the game can be opened from the store. The checks
        // use EXPECT because ASSERT cannot return from a function that returns a pointer.
        EXPECT_EQ(store::SaveMoveFile(session->store().dataDir(), {}, "100201", true),
                  store::StoreError::None);
        EXPECT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100201"), false),
                  ui::OpenGameResult::Opened);
        // Returns the first visible window in slots 1 to 6 that shows game 100201, or nullptr when
        // none does.
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->SpielID() == QLatin1String("100201") && !w->isHidden())
                return w;
        return nullptr;
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    app::MemorySecretStore secrets;
    std::unique_ptr<ui::TForm1> form;
    ui::TfrmSchach1* live = nullptr;
    QStringList said;
    QStringList tones;
};

} // namespace

TEST_F(LiveWindowTest, AStartWith300SecondsShowsThemOnBothClocksAndRunsWhites)
{
    ASSERT_NE(live, nullptr);
    live->LiveShowWith(QStringLiteral("demo2"), true, {}, false, 300);
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->FensterModus(), ui::fmLive);
    EXPECT_EQ(live->whiteClock()->remaining(), 300000);
    EXPECT_EQ(live->blackClock()->remaining(), 300000);
    // Playing White, the White clock sits below the board.
    EXPECT_EQ(live->whiteClock(), live->clockBelow());
    EXPECT_TRUE(live->whiteClock()->Running());
    EXPECT_FALSE(live->blackClock()->Running());
    EXPECT_TRUE(live->DarfZiehen());
    EXPECT_EQ(live->windowTitle(), QStringLiteral("Livepartie mit demo2"));

    // Playing Black: the board turns, and the member waits for White.
    live->hide();
    // The window was only hidden, so a new start line is taken again, this time with the member as
    // Black.
    live->LiveShowWith(QStringLiteral("demo3"), false, {}, false, 300);
    EXPECT_FALSE(live->WeissUnten());
    EXPECT_EQ(live->whiteClock(), live->clockAbove());
    EXPECT_TRUE(live->whiteClock()->Running());
    EXPECT_FALSE(live->DarfZiehen());
}

TEST_F(LiveWindowTest, TheOpponentsMoveLineSetsBothClocksAndStartsTheMembers)
{
    live->LiveShowWith(QStringLiteral("demo2"), false, {}, false, 300);
    // Zugliste keeps the first three fields run together ("14340"). Here the 250 ends up on
    // Black's clock and the 240 on White's.
    live->OtherZug(QStringLiteral("14;34;0;R;250;240"));
    EXPECT_EQ(live->Zugliste(), QStringList{QStringLiteral("14340")});
    EXPECT_NEAR(secs(live->blackClock()), 250, 0.5);
    EXPECT_TRUE(live->blackClock()->Running());
    EXPECT_EQ(live->whiteClock()->remaining(), 240000);
    EXPECT_FALSE(live->whiteClock()->Running());
    EXPECT_TRUE(live->DarfZiehen());
    // The move came with a draw offer.
    EXPECT_EQ(live->RemisStatus(), 1);
    // Told in the window's draw panel, not in a box over the running clock.
    EXPECT_EQ(live->drawOfferText(), QStringLiteral("demo2 bietet Remis an."));
    chess::TSchachbrett board;
    live->board()->GetStellung(board);
    EXPECT_EQ(board[55], chess::kPawn);
}

TEST_F(LiveWindowTest, StrayAndGarbledLinesAreDroppedAndTheRunningGameIsKept)
{
    // No live game yet: nothing happens.
    live->OtherZug(QStringLiteral("14;34;0;;300;300"));
    // Without a running live game, a move line and an end line are both ignored, and the window
    // stays hidden.
    live->LiveSpielEnde(QStringLiteral("1-0"), 1);
    EXPECT_TRUE(live->isHidden());

    live->LiveShowWith(QStringLiteral("demo2"), false, {}, false, 300);
    live->OtherZug(QStringLiteral("14;34;0;;280;290"));
    ASSERT_EQ(live->Zugliste().size(), 1);
    // Each stray line leaves one move in the list, the game running and Black's clock running.
    // Own-move echoes go through CheckMyZug, and opponent lines go through OtherZug.
    const struct {
        const char* what;
        const char* line;
        bool own;
    } stray[] = {
        {"squares that are none", "x;34;0;;280;290", false},
        {"a square off the board", "18;34;0;;280;290", false},
        {"a move of another game (not legal here)", "13;33;0;;280;290", false},
        {"an echo of a move never made", "64;44;0;;280;290", true},
    };
    for (const auto& s : stray) {
        SCOPED_TRACE(s.what);
        if (s.own)
            live->CheckMyZug(QString::fromLatin1(s.line));
        else
            live->OtherZug(QString::fromLatin1(s.line));
        EXPECT_EQ(live->Zugliste().size(), 1);
        EXPECT_TRUE(live->SpielLaeuft());
        EXPECT_TRUE(live->blackClock()->Running());
    }
    // A second start line while the game runs changes nothing.
    live->LiveShowWith(QStringLiteral("demo3"), true, {}, false, 60);
    EXPECT_EQ(live->Gegner(), QStringLiteral("demo2"));
    EXPECT_EQ(live->Zugliste().size(), 1);
    EXPECT_NEAR(secs(live->blackClock()), 280, 0.5);

    // The member answers e5; the echo's clock fields are garbled: the move
    // stands, the clocks keep the times they had.
    const qint64 white = live->whiteClock()->remaining();
    drag(*live->board(), 85, 65); // e7-e5
    // The clock fields cannot be read as numbers, so only the move is taken. The White clock value
    // taken before the drag stays exactly the same.
    live->CheckMyZug(QStringLiteral("64;44;0;;zwei;drei"));
    EXPECT_EQ(live->Zugliste().size(), 2);
    EXPECT_EQ(live->whiteClock()->remaining(), white);
}

TEST_F(LiveWindowTest, StopAndEndFreeTheBoardAndOnlyThenTheWindowCloses)
{
    live->LiveShowWith(QStringLiteral("demo2"), true, {}, false, 300);
    // While the game runs, close() is refused and the responder records the running-game warning.
    EXPECT_FALSE(live->close());
    EXPECT_TRUE(said.contains(ui::Tr("liveläuft")));
    live->StopSpiel();
    EXPECT_TRUE(said.contains(ui::Tr("usergamesbreak")));
    EXPECT_FALSE(live->SpielLaeuft());
    // After the stop the clocks no longer run, but the board accepts moves again.
    EXPECT_TRUE(live->DarfZiehen());
    EXPECT_FALSE(live->whiteClock()->Running());
    EXPECT_TRUE(live->close());
}

// The reason codes map to these texts: 1 resignation, 2 mate, 3 draw, 4 time, 5 stalemate, 6 lost
// connection.
TEST(LiveEndText, EveryReasonGivesItsText)
{
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
    const struct {
        const char* result;
        int reason;
        const char* nick;
        const char* text;
    } cases[] = {
        {"1-0", 1, "me", "Die Partie endet mit 1-0.\nSie haben gewonnen !\nyou hat aufgegeben."},
        {"0-1", 1, "me", "Die Partie endet mit 0-1.\nSie haben verloren ! - Durch Aufgabe."},
        {"1-0", 2, "me", "Die Partie endet mit 1-0.\nSchach Matt.Sie haben gewonnen !"},
        {"1/2-1/2", 3, "me", "Die Partie endet mit 1/2-1/2 (Remis).\n"},
        {"0-1", 4, "you",
         "Die Partie endet mit 0-1.\nSie haben gewonnen !\nme hat die Zeit überschritten."},
        {"1-0", 4, "you",
         "Die Partie endet mit 1-0.\nSie haben verloren ! - Durch Zeitüberschreitung"},
        {"1/2-1/2", 5, "me", "Die Partie endet mit 1/2-1/2 (Patt).\n"},
        {"1-0", 6, "ME",
         "Die Partie endet mit 1-0.\nSie haben gewonnen !\nyou hat die Verbindung getrennt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString nick = QString::fromLatin1(c.nick);
        // The opponent is whichever of me and you is not nick, compared without case. So "ME"
        // counts as me and its opponent is you.
        const QString opponent = nick.compare(QStringLiteral("me"), Qt::CaseInsensitive) == 0
                                     ? QStringLiteral("you")
                                     : QStringLiteral("me");
        // With nick you and reason 4, "0-1" is a win for you: the text names me as the one who
        // overstepped the time.
        EXPECT_EQ(ui::LiveEndText(QString::fromLatin1(c.result), c.reason, nick,
                                  QStringLiteral("me"), QStringLiteral("you"), opponent),
                  QString::fromUtf8(c.text));
    }
}

TEST(PrivateChat, EnterSendsEachLineOfTheLastTenToTheOpponent)
{
    // Lines that are empty or only spaces are dropped, and trailing spaces are cut. Each remaining
    // line becomes ".m <opponent> <line>".
    EXPECT_EQ(ui::PrivateChatRequests(QStringLiteral("Hallo\n  \nviel Glück \nauch so"),
                                      QStringLiteral("demo2")),
              (QStringList{".m demo2 Hallo", ".m demo2 viel Glück", ".m demo2 auch so"}));
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("Zeile %1").arg(i);
    const QStringList sent =
        ui::PrivateChatRequests(twelve.join(QLatin1Char('\n')), QStringLiteral("demo2"));
    ASSERT_EQ(sent.size(), 10);
    EXPECT_EQ(sent.first(), QStringLiteral(".m demo2 Zeile 3"));
    EXPECT_EQ(sent.last(), QStringLiteral(".m demo2 Zeile 12"));
}

TEST_F(LiveWindowTest, EnterAndTabAreNeverTypedIntoTheLiveMessageBox)
{
    live->LiveShowWith(QStringLiteral("demo2"), true, {}, false, 300);
    QPlainTextEdit* box = live->messageBox();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("gut gespielt"));
    // Tab does not go into the text. Return sends the text and empties the box.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("gut gespielt"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->toPlainText().isEmpty());
    // Whispers with the opponent are listed in the window; others' are not.
    live->PrivatChatZeile(QStringLiteral("demo2"), QStringLiteral(" hallo"), false);
    live->PrivatChatZeile(QStringLiteral("demo3"), QStringLiteral("psst"), false);
    live->PrivatChatZeile(QStringLiteral("demo2"), QStringLiteral("servus"), true);
    live->PrivatChatZeile(QStringLiteral("demo3"), QStringLiteral("an wen anders"), true);
    EXPECT_EQ(live->receivedBox()->toPlainText(), QStringLiteral("(demo2) hallo\n(demo1) servus"));
}

TEST_F(LiveWindowTest, TheLowTimeToneSoundsOncePerFullMinuteSecond)
{
    live->LiveShowWith(QStringLiteral("demo2"), true, {}, false, 300);
    widgets::TTimeLabel* clock = live->whiteClock();
    std::int64_t now = 1000000;
    clock->Stop();
    // An injected clock function lets the test move time by hand. Starting at 60.4 s, 300 ms later
    // 60.1 s is shown as 01:00.
    clock->setClock([&now] { return now; });
    clock->SetRemaining(60400);
    clock->Start();
    now += 300; // 60.1 s: shown as 01:00
    clock->tick();
    now += 50;
    // A second tick within the same shown second, at 60.05 s, gives no second tone, so there is
    // still exactly one.
    clock->tick();
    EXPECT_EQ(tones, QStringList{QStringLiteral("200,15")});
    now += 1000; // 59 s
    clock->tick();
    EXPECT_EQ(tones.size(), 1);
    // Jumping to 120.2 s reaches another full minute, so a second tone sounds.
    clock->SetRemaining(120200);
    clock->tick();
    EXPECT_EQ(tones.size(), 2);
    // A stopped clock is silent.
    clock->Stop();
    clock->SetRemaining(60000);
    clock->tick();
    EXPECT_EQ(tones.size(), 2);
}

TEST_F(LiveWindowTest, ARapidGameOpenedTwoHoursAfterItsTransferHasThemCounted)
{
    // White had 9000 s at the transfer and 7200 s have passed, so 1800 s remain and that clock
    // runs. Black, not to move, keeps its 5000 s unchanged.
    ui::TfrmSchach1* w = openRapid(7200, 9000, 5000);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(secs(w->whiteClock()), 1800, 2.0);
    EXPECT_TRUE(w->whiteClock()->Running());
    EXPECT_EQ(w->blackClock()->remaining(), 5000000);
    EXPECT_TRUE(w->rapidPanelVisible());
}

TEST_F(LiveWindowTest, TheRapidPanelSwitchesToTheBigClocksWithoutLosingTime)
{
    // 1000 s minus the 60 s since the transfer leaves about 940 s on White's clock.
    ui::TfrmSchach1* w = openRapid(60, 1000, 800);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->rapidPanelVisible());
    EXPECT_FALSE(w->bigClocksShown());
    const double before = secs(w->whiteClock());
    EXPECT_NEAR(before, 940, 2.0);

    // Nothing changed: nothing is stored.
    w->findChild<QPushButton*>(QStringLiteral("btnYesDelGame"))->click();
    EXPECT_FALSE(w->rapidPanelVisible());
    EXPECT_FALSE(state.settings.BigClocks);

    w->ZeigeRapidEinstellungen();
    // cbRapNichtFragen checked clears RapAskZugOpt. The big clocks then replace the small one
    // below the board, keep White's time within 2 s and go on running.
    w->findChild<QCheckBox*>(QStringLiteral("cbBigClocks"))->setChecked(true);
    w->findChild<QCheckBox*>(QStringLiteral("cbRapNichtFragen"))->setChecked(true);
    w->findChild<QPushButton*>(QStringLiteral("btnYesDelGame"))->click();
    EXPECT_TRUE(state.settings.BigClocks);
    EXPECT_FALSE(state.settings.RapAskZugOpt);
    ASSERT_TRUE(w->bigClocksShown());
    EXPECT_FALSE(w->clockBelow()->isVisibleTo(w));
    EXPECT_NEAR(secs(w->bigClockWhite()), before, 2.0);
    EXPECT_TRUE(w->bigClockWhite()->Running());
    EXPECT_EQ(w->bigClockBlack()->remaining(), 800000);
    // Written to the settings file.
    auto ini = state.openSettings();
    EXPECT_TRUE(ini->value(QStringLiteral("Option/BigClocks")).toBool());
}
