// Game windows where they meet the server and the list: an aborted game
// ends in the window and the list at once, the notice panel closes with
// Enter, the game's web page opens with the web login, two games with the
// same opponent are told apart in the window menu, the move message takes
// Tab and Ctrl+Enter as keys, and a client started without connecting
// shows the list's tabs.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "net/webclient.h"
#include "store/localstore.h"
#include "ui/game/frmanfsenden.h"
#include "ui/game/frmgrund.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/clientwiring.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"
#include "widgets/notation.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Runs a server that also serves the web side. A game-dialog responder records every text and
// answers Yes wherever Yes is offered, so confirmation questions such as the claim go ahead;
// otherwise it answers Ok.
class GameWindowFaultsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                texts << text;
                return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
    }
    void TearDown() override
    {
        // The responder captures this, so it is cleared before the fixture dies; a later dialog
        // would otherwise write into freed memory.
        ui::SetGameDialogResponder({});
        app::Language().clear();
    }

    // Looks through the six game-window slots for a visible window on this game. Hidden windows
    // are skipped, so a closed window still holding the id does not match; returns null when none
    // does.
    static ui::TfrmSchach1* windowOf(const QString& id)
    {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == id && w->isVisible())
                return w;
        return nullptr;
    }

    WebDemoServer server;
    QStringList texts;
};

TEST_F(GameWindowFaultsE2E, AnAbortedGameEndsInTheWindowAndTheList)
{
    // demo2 lets the think time of game 100001 run out.
    Client admin(QStringLiteral("admin"), server.port());
    ASSERT_TRUE(admin.sync());
    // 41 * 86400 = 3,542,400 seconds, which moves the server's clock on by 41 days, past demo2's
    // think time in 100001.
    ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMADV;%1").arg(41 * 86400)));
    // Gives the server time to apply the clock change before demo1 syncs.
    QTest::qWait(300);

    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100001"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100001"));
    ASSERT_NE(w, nullptr);

    // The window says the game can be ended; Enter on the notice closes it.
    ASSERT_TRUE(w->noticeVisible());
    QApplication::setActiveWindow(w);
    auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnDialogOk"));
    ASSERT_NE(ok, nullptr);
    // The OK button must hold the focus for the Enter key below to reach it; activating the window
    // first lets the focus land.
    EXPECT_TRUE(waitFor([ok] { return ok->hasFocus(); }, 2000));
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_FALSE(w->noticeVisible());

    auto* abort = w->findChild<QToolButton*>(QStringLiteral("btnAbbrechen"));
    ASSERT_NE(abort, nullptr);
    ASSERT_TRUE(abort->isVisible());
    abort->click();
    ui::TfrmAnfSenden* sending = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sending = w->findChild<ui::TfrmAnfSenden*>();
        return sending && sending->okButton()->isEnabled();
    }));
    // The server answers that the game was aborted and scored for demo1; the dialog's OK becomes
    // enabled only once that answer is there.
    EXPECT_EQ(sending->label(),
              QStringLiteral("Die Partie wurde abgebrochen und für Sie gewertet."));
    sending->okButton()->click();

    // Without a sync the record, the window and the list know the game ended.
    ASSERT_TRUE(waitFor([&] {
        const auto* g = demo1.session().store().OwnGames.find("100001");
        return g && g->text("ergebnis") != "*";
    }));
    EXPECT_FALSE(abort->isVisible());
    // No second try is offered, in the menu either.
    auto* entry = w->findChild<QAction*>(QStringLiteral("mnuAbbrechen"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());
}

TEST_F(GameWindowFaultsE2E, WebLinkWithLoginAndWindowMenuEntriesWithTheGameId)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    server.useFor(demo1.state());
    ASSERT_TRUE(demo1.sync());
    ui::TForm1& main = demo1.mainWindow();
    ui::CreateGameWindows(main, demo1.session());
    // Both games are against demo2, so only the id suffix tells their window-menu captions apart.
    for (const char* id : {"100001", "100002"})
        ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QString::fromLatin1(id), false),
                  ui::OpenGameResult::Opened);
    QStringList entries;
    for (const char* id : {"100001", "100002"})
        entries << windowOf(QString::fromLatin1(id))->property("menuCaption").toString();
    EXPECT_NE(entries[0], entries[1]);
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral("(ID:100001)"))) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].endsWith(QStringLiteral("(ID:100002)"))) << entries[1].toStdString();

    ui::TfrmSchach1* w = windowOf(QStringLiteral("100001"));
    QUrl opened;
    // Replacing the URL opener records the link instead of launching a browser.
    w->web()->setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    auto* link = w->findChild<QAction*>(QStringLiteral("mnuLink"));
    ASSERT_NE(link, nullptr);
    link->trigger();
    ASSERT_TRUE(waitFor([&opened] { return !opened.isEmpty(); }));
    // The link carries the game id and a qvsid parameter, the web login that lets the page open
    // without a separate sign-in.
    EXPECT_TRUE(opened.toString().contains(QStringLiteral("matchview.php3?id=100001&")));
    EXPECT_TRUE(opened.toString().contains(QStringLiteral("qvsid=")))
        << opened.toString().toStdString();
}

TEST_F(GameWindowFaultsE2E, TheMoveMessageTakesTabAndCtrlEnterAsKeys)
{
    struct Case {
        const char* name;
        QKeyCombination keys;
        bool accepted;
    } cases[] = {
        {"Ctrl+Return sends", Qt::CTRL | Qt::Key_Return, true},
        {"Ctrl+Enter sends", Qt::CTRL | Qt::Key_Enter, true},
    };
    // Each combination gets a fresh dialog, so an earlier accept cannot decide the later result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TfrmGrund dialog(ui::Tr("zugmsg"), 200, true);
        dialog.show();
        // Key events from QTest go to the focused widget of the active window, so the dialog is
        // activated first.
        QApplication::setActiveWindow(&dialog);
        auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memGrund"));
        ASSERT_NE(memo, nullptr);
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Gut gespielt"));
        // Tab leaves the text alone and moves on.
        QTest::keyClick(memo, Qt::Key_Tab);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("Gut gespielt"));
        EXPECT_FALSE(memo->hasFocus());
        memo->setFocus();
        QTest::keyClick(memo, c.keys.key(), c.keys.keyboardModifiers());
        // Both combinations accept the dialog, and text() still equals the typed words, so the key
        // added no newline.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.text(), QStringLiteral("Gut gespielt"));
    }
}

TEST_F(GameWindowFaultsE2E, StartedWithoutConnectingTheListShowsItsTabs)
{
    QString dataRoot;
    {
        Client demo1(QStringLiteral("demo1"), server.port());
        ASSERT_TRUE(demo1.sync());
        ASSERT_FALSE(demo1.session().store().OwnGames.count() == 0);
        // The next start, without connecting: a new session on the same data.
        auto session = std::make_unique<net::ClientSession>(demo1.state());
        session->loadLists();
        ui::TForm1 window(demo1.state());
        window.setSession(session.get());
        ui::WireClient(window, *session, demo1.state(), nullptr);
        ui::WireWindows(window, *session, demo1.state(), nullptr);
        window.show();
        auto* tabs = window.gameList()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        // More than one visible tab, one of them the watched games, shows that the list was filled
        // from stored data alone.
        EXPECT_GT(tabs->count(), 1);
        EXPECT_TRUE(tabs->isVisible());
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        EXPECT_TRUE(captions.join(QLatin1Char('|'))
                        .contains(app::LookupText(QStringLiteral("BeobachteteSpiele"))))
            << captions.join(QLatin1Char('|')).toStdString();
    }
}

// Both sides' moves go out through their outboxes, as the windows send them.
bool sendMove(Client& client, const char* id, int ply, const char* code, const char* san)
{
    // Builds the outbox line: id, ply, move code and SAN, followed by empty fields. sendNow pushes
    // it out at once.
    client.session().storeOwner().queueMove(QStringLiteral("%1;%2;%3;%4;;;;;;;")
                                                .arg(QLatin1String(id))
                                                .arg(ply)
                                                .arg(QLatin1String(code), QLatin1String(san))
                                                .toStdString());
    client.session().games().sendNow();
    // Returns true once the connection is idle and ZAU is empty, and false if waitFor times out
    // first.
    return waitFor([&] {
        return client.connection().task() == net::Task::Idle &&
               client.session().store().ZAU.empty();
    });
}

TEST_F(GameWindowFaultsE2E, ARepetitionIsAnnouncedToTheReceiverWhoseTurnedBoardStaysTurned)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());

    // Game 100002: 1.d4, then the knights go out and back; demo2's Nf3 at
    // ply 11 brings the position after 2.Nf3 for the third time.
    struct Move {
        Client* by;
        const char* code;
        const char* san;
    } const moves[] = {
        {&demo1, "76550", "Sf6"}, {&demo2, "06250", "Sf3"}, {&demo1, "55760", "Sg8"},
        {&demo2, "25060", "Sg1"}, {&demo1, "76550", "Sf6"}, {&demo2, "06250", "Sf3"},
        {&demo1, "55760", "Sg8"}, {&demo2, "25060", "Sg1"}, {&demo1, "76550", "Sf6"}};
    // Ply 1 is the 1.d4 already played. The nine moves take plies 2 to 10, leaving ply at 11 for
    // the repeating Nf3 sent below.
    int ply = 2;
    for (const Move& m : moves)
        ASSERT_TRUE(sendMove(*m.by, "100002", ply++, m.code, m.san)) << m.code;
    ASSERT_TRUE(demo1.sync());

    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100002"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100002"));
    ASSERT_NE(w, nullptr);
    // Ten moves: 1.d4 plus the nine sent above.
    ASSERT_EQ(w->Zugliste().size(), 10);
    // demo1 plays Black and turns the board to see it from White's side.
    EXPECT_FALSE(w->WeissUnten());
    w->findChild<QToolButton*>(QStringLiteral("btnDrehen"))->click();
    EXPECT_TRUE(w->WeissUnten());
    // Clearing leaves only the texts caused by the last move.
    texts.clear();

    ASSERT_TRUE(sendMove(demo2, "100002", ply, "06250", "Sf3"));
    // Eleven entries: the repeating move has reached the open window without a sync.
    ASSERT_TRUE(waitFor([w] { return w->Zugliste().size() == 11; }));
    EXPECT_TRUE(w->WeissUnten()) << "the member's turn of the board stays";
    ASSERT_TRUE(waitFor([this] { return texts.contains(ui::Tr("msglive3fach")); }));
    auto* notation = w->findChild<widgets::TNotation*>();
    ASSERT_NE(notation, nullptr);
    // The announcement also lands as a comment in the notation, not only in a message box.
    EXPECT_TRUE(notation->GetComment().contains(ui::Tr("msglive3fach")));
    // Once, to the receiver: the window does not repeat it.
    EXPECT_EQ(texts.count(ui::Tr("msglive3fach")), 1);
}

TEST_F(GameWindowFaultsE2E, TheThinkTimeClaimIsOfferedWhereTheServerTakesIt)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    // Opens the game, reads whether the claim entry is shown, and closes the notice before
    // returning.
    auto claimOffered = [&](const char* id) {
        EXPECT_EQ(ui::OpenStoredGame(demo1.session(), QString::fromLatin1(id), false),
                  ui::OpenGameResult::Opened);
        ui::TfrmSchach1* w = windowOf(QString::fromLatin1(id));
        if (!w) return false;
        const bool offered = w->findChild<QAction*>(QStringLiteral("mnuBZReklam"))->isVisible();
        w->closeNotice();
        return offered;
    };
    // Closes every visible game window so that, after the clock change and sync, the games are
    // opened afresh.
    auto closeAll = [] {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->isVisible()) {
                w->closeNotice();
                w->close();
            }
    };
    // demo2 is to move in 100001, demo1 in 100002; both have time.
    EXPECT_FALSE(claimOffered("100001"));
    EXPECT_FALSE(claimOffered("100002"));
    closeAll();

    // 41 days later both think times are gone; only demo2's counts for demo1.
    Client admin(QStringLiteral("admin"), server.port());
    ASSERT_TRUE(admin.sync());
    ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMADV;%1").arg(41 * 86400)));
    QTest::qWait(300);
    ASSERT_TRUE(demo1.sync());
    // In 100002 it is demo1's own think time that ran out, so no claim is offered. In 100001 it is
    // demo2's, so demo1 can claim.
    EXPECT_FALSE(claimOffered("100002"));
    ASSERT_TRUE(claimOffered("100001"));
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100001"));
    texts.clear();
    // Triggering the entry asks the claim question first. The fixture answers Yes, so the claim
    // goes to the server.
    w->findChild<QAction*>(QStringLiteral("mnuBZReklam"))->trigger();
    EXPECT_EQ(texts.value(0), ui::Tr("fragebzreklam"));
    ui::TfrmAnfSenden* sending = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sending = w->findChild<ui::TfrmAnfSenden*>();
        return sending && sending->okButton()->isEnabled();
    }));
    EXPECT_EQ(sending->label(), QStringLiteral("Ihre Reklamation wurde aufgenommen und an den "
                                               "Turnierleiter weitergeleitet."));
    sending->okButton()->click();
}

} // namespace
