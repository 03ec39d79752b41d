// The main window's game list against qvserver --demo.

#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "store/localstore.h"
#include "store/spieleobj.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmstate.h"
#include "ui/main/frmwaitstate.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"

#include "../support/boxresponder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Each test gets a fresh fixture from gtest, and so a fresh demo server and a language table reset
// around it. Moves, watches and logins made in one test therefore never reach another, and every
// text compared through tr() comes from the built-in table.
class GameListE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        // Clearing first means each test starts from an empty table before the built-in lines
        // load. Index 0 selects the language whose German texts, such as the summary "5 Partien /
        // 3 Züge erwartet", the assertions below expect.
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        // An ASSERT failing in SetUp skips the test body. The server's captured output goes into
        // the failure message, so a server that did not start can be diagnosed.
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    // Clearing here also drops the LanguageIndex switch made by the unknown-nick test, so the next
    // test starts without a loaded table or a changed index.
    void TearDown() override { app::Language().clear(); }

    // Looks the key up in whatever table and language are active at call time, so expectations
    // follow the table rather than fixed wording.
    static QString tr(const char* key) { return app::LookupText(QString::fromUtf8(key)); }

    // id -> status text of the rows the list shows now.
    static QMap<QString, QString> rowsOf(ui::TGameList& list)
    {
        // Keyed by game id, so keys() comes back sorted, which the comparisons with sorted id
        // lists rely on. A duplicate id would keep only its last row. Cell 3 of a row holds its
        // status text.
        QMap<QString, QString> out;
        for (const ui::GameRow& r : list.model()->rows())
            out.insert(r.id, r.cells[3]);
        return out;
    }

    DemoServer server;
};

TEST_F(GameListE2E, DemoGamesLandInTheirTabsWithTheirStates)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    ui::TGameList& list = *window.gameList();
    // The list is filled from the store only after sync; the tab count is then awaited because
    // that update arrives queued.
    ASSERT_TRUE(demo1.sync());
    // The store's change reaches the list queued.
    ASSERT_TRUE(waitFor([&] { return list.tabs()->count() == 3; }));

    QStringList tabs;
    for (int i = 0; i < list.tabs()->count(); ++i)
        tabs << list.tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{tr("AmZug"), tr("freieSpiele"), tr("BeobachteteSpiele")}));
    // Five own games, three of which wait for demo1's move: the three rows of the AmZug tab
    // checked below (100002, 100003, 100005).
    EXPECT_EQ(list.summary()->text(), QStringLiteral("5 Partien / 3 Züge erwartet"));

    ASSERT_TRUE(list.selectTab(tr("freieSpiele")));
    const QMap<QString, QString> free = rowsOf(list);
    // The free-games tab holds all five own games. Finished games append the result in parentheses
    // to the status, as in "(0-1)" for 100004.
    EXPECT_EQ(free.size(), 5);
    EXPECT_EQ(free.value(QStringLiteral("100001")), tr("GegneramZug"));
    EXPECT_EQ(free.value(QStringLiteral("100002")), tr("AmZug"));
    EXPECT_EQ(free.value(QStringLiteral("100003")), tr("Remisangebot"));
    EXPECT_EQ(free.value(QStringLiteral("100004")), tr("beendet") + QStringLiteral(" (0-1)"));
    EXPECT_EQ(free.value(QStringLiteral("100005")), tr("AmZug"));

    ASSERT_TRUE(list.selectTab(tr("AmZug")));
    // 100003 appears here although its status shows the draw offer, so a game with an open draw
    // offer is counted among the moves the member owes.
    EXPECT_EQ(rowsOf(list).keys(), (QStringList{"100002", "100003", "100005"}));

    ASSERT_TRUE(list.selectTab(tr("BeobachteteSpiele")));
    const QMap<QString, QString> watched = rowsOf(list);
    EXPECT_EQ(watched.keys(), QStringList{"100006"});
    // For a watched game between two other members, the status names the colour to move, and cells
    // 1 and 2 hold the two players.
    EXPECT_EQ(watched.value(QStringLiteral("100006")), tr("SchwarzamZug"));
    EXPECT_EQ(list.model()->rows()[0].cells[1], QStringLiteral("demo2"));
    EXPECT_EQ(list.model()->rows()[0].cells[2], QStringLiteral("demo3"));

    // The preview shows the selected game: 1.d4 played, demo1 has Black.
    ASSERT_TRUE(list.selectTab(tr("AmZug")));
    ASSERT_TRUE(list.selectGame(QStringLiteral("100002")));
    EXPECT_TRUE(list.previewShown());
    EXPECT_EQ(list.miniprev().id, QStringLiteral("100002"));
    // The FEN after 1.d4 with Black to move. flipped is true because demo1 has Black, so the
    // preview is turned to show the board from his side.
    EXPECT_TRUE(list.miniprev().fen.startsWith(
        QStringLiteral("rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b")))
        << list.miniprev().fen.toStdString();
    EXPECT_EQ(list.miniprev().white, QStringLiteral("demo2"));
    EXPECT_EQ(list.miniprev().black, QStringLiteral("demo1"));
    EXPECT_TRUE(list.miniprev().flipped);
    EXPECT_FALSE(list.previewPicture()->pixmap().isNull());
    EXPECT_TRUE(list.openButton()->isEnabled());
    // Since it is demo1's turn, the open button offers making a move.
    EXPECT_EQ(list.openButton()->text(), tr("Spielzugmachen"));
}

TEST_F(GameListE2E, TheHoverCardAsksTheServerForTheOpponent)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    ui::TGameList& list = *window.gameList();
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(waitFor([&] { return list.tabs()->count() == 3; }));
    ASSERT_TRUE(list.selectTab(tr("freieSpiele")));
    // showHoverCard takes a row of the proxy, which can be sorted differently from the model. The
    // model row of 100001 is therefore mapped through the proxy first; column 1 holds the
    // opponent's nick.
    const int row =
        list.proxy()
            ->mapFromSource(list.model()->index(list.model()->rowOf(QStringLiteral("100001")), 0))
            .row();
    list.showHoverCard(row, 1, QPoint(20, 20));
    // The card opens at once with the loading text and only fills in when the server's answer
    // arrives; waitFor keeps the event loop running for that.
    EXPECT_TRUE(list.hoverCardText().contains(tr("LadeDaten")));
    // demo2 has finished one rated game: the fool's mate.
    ASSERT_TRUE(
        waitFor([&] { return list.hoverCardText().contains(QStringLiteral("Dieter Beispiel")); }));
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("1380 (1 ") + tr("KartePartien") +
                                              QLatin1Char(')')))
        << list.hoverCardText().toStdString();
}

// A game whose opponent the server no longer knows (an account closed since):
// the card says so in the user's language instead of "Elo  ( Partien)",
// and the nick is asked for once however often the mouse passes.
TEST_F(GameListE2E, TheHoverCardOfANickTheServerDoesNotKnowSaysSoAndAsksOnce)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    ui::TGameList& list = *window.gameList();
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(waitFor([&] { return list.tabs()->count() == 3; }));
    // Adds game 199999 to the own games from a raw header line. Its opponent is the nick "geist",
    // which the demo server does not know. FillTabs then puts the new game into the list.
    ASSERT_TRUE(store::GetGamesHeader(demo1.session().store().OwnGames,
                                      "199999;W;;geist;2;;;40;10;30;30;9;10;0;0;0;;0;1;;0;0;"
                                      "1200;1200;;0;0;0",
                                      true, "demo1"));
    list.FillTabs(false);
    ASSERT_TRUE(list.selectTab(tr("freieSpiele")));
    const int row =
        list.proxy()
            ->mapFromSource(list.model()->index(list.model()->rowOf(QStringLiteral("199999")), 0))
            .row();
    ASSERT_GE(row, 0);
    // Each answer from the server emits userDetails once, so the signal count shows how often the
    // nick was asked for.
    QSignalSpy answers(&demo1.session().chat(), &net::ChatService::userDetails);
    // The mouse passes twice before the answer can have come.
    list.showHoverCard(row, 1, QPoint(20, 20));
    EXPECT_TRUE(list.hoverCardText().contains(tr("LadeDaten")));
    // Column 3 holds the status, not a nick, so the card empties while the first request is still
    // outstanding.
    list.showHoverCard(row, 3, QPoint(20, 20));
    EXPECT_TRUE(list.hoverCardText().isEmpty());
    // Back on the nick before the answer: the card shows the loading text again, and the count
    // checked later proves that no second request went out.
    list.showHoverCard(row, 1, QPoint(20, 20));
    EXPECT_TRUE(list.hoverCardText().contains(tr("LadeDaten")));
    ASSERT_TRUE(waitFor([&] { return list.hoverCardText().contains(tr("KarteUnbekannt")); }))
        << list.hoverCardText().toStdString();
    // Pins the German wording, so a changed table entry shows up here.
    EXPECT_EQ(tr("KarteUnbekannt"), QStringLiteral("- unbekanntes Mitglied -"));
    EXPECT_FALSE(list.hoverCardText().contains(QStringLiteral("Elo")));
    // Gives any second answer 300 ms to arrive before the count is read.
    QTest::qWait(300);
    EXPECT_EQ(answers.count(), 1) << "asked once";

    // In English, from what is known already.
    app::Language().LanguageIndex = 1;
    // Leaving the nick and coming back renders the card again from the answer already held, now in
    // English, without a new request; the count after 200 ms is still 1.
    list.showHoverCard(row, 3, QPoint(20, 20));
    list.showHoverCard(row, 1, QPoint(20, 20));
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("- unknown member -")))
        << list.hoverCardText().toStdString();
    app::Language().LanguageIndex = 0;
    QTest::qWait(200);
    EXPECT_EQ(answers.count(), 1);
}

TEST_F(GameListE2E, EndingAWatchInTheClientOnlyKeepsItOutOfTheNextSync)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    ui::TGameList& list = *window.gameList();
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(waitFor([&] { return list.tabs()->count() == 3; }));
    ASSERT_TRUE(list.selectTab(tr("BeobachteteSpiele")));
    ASSERT_TRUE(list.selectGame(QStringLiteral("100006")));
    QStringList asked;
    {
        // The second choice: "Nur im Client, nicht auf der Webseite".
        test::BoxResponder person([&asked](const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::No;
        });
        list.watchEndPanel()->findChild<QPushButton*>(QStringLiteral("btnWatchEnd"))->click();
        ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); }, 5000));
    }
    ASSERT_EQ(asked.size(), 1);
    // The store drops the watch asynchronously after the answer. The list then loses its watched
    // tab, going from three tabs to two.
    ASSERT_TRUE(waitFor([&] { return demo1.session().store().WatchedGames.count() == 0; }));
    EXPECT_EQ(demo1.session().store().WatchedGames.count(), 0);
    ASSERT_TRUE(waitFor([&] { return list.tabs()->count() == 2; }));
    // The server keeps the watch for its web site but no longer lists it
    // for the client.
    ASSERT_TRUE(demo1.sync());
    // Lets the queued store change reach the list before the tab count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(demo1.session().store().WatchedGames.count(), 0);
    EXPECT_EQ(list.tabs()->count(), 2);
}

TEST_F(GameListE2E, TheLoginCheckWaitsInTheWaitDialog)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    // First a wrong password, then the right one. answer starts as the opposite of the expected
    // value, so a callback that never sets it fails the check.
    for (const auto& [password, expected] :
         {std::pair{"falsch", false}, std::pair{"demo1", true}}) {
        SCOPED_TRACE(password);
        int answers = 0;
        bool answer = !expected;
        window.loginCheck()(QStringLiteral("demo1"), QString::fromUtf8(password),
                            [&](bool ok, const QString&) {
                                ++answers;
                                answer = ok;
                            });
        // loginCheck opens the wait dialog at once as a child of the main window, showing the
        // connecting status before any answer.
        auto* wait = window.findChild<ui::TfrmWaitState*>();
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->status(), tr("connectstart"));
        // The QPointer turns null once the dialog is deleted, which shows that it closed after the
        // answer.
        QPointer<ui::TfrmWaitState> guard(wait);
        ASSERT_TRUE(waitFor([&] { return answers > 0; }, 20000));
        EXPECT_EQ(answer, expected);
        // Deferred deletes run only when the event loop handles them; sending them now makes the
        // dialog's deleteLater take effect before the guard is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
        // The disconnect between rounds lets the second check start from a logged-out connection
        // rather than reuse the first login.
        demo1.session().session().disconnectFromServer();
        waitFor([&] { return !demo1.connection().loggedIn(); }, 3000);
    }
}

TEST_F(GameListE2E, AFailedConnectionEndsInTheStatusWindow)
{
    // A port nobody listens on.
    quint16 deadPort = 0;
    {
        // The probe takes a free loopback port and releases it when it leaves scope, leaving a
        // port nobody listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    Client demo1(QStringLiteral("demo1"), deadPort);
    ui::TForm1& window = demo1.mainWindow();
    window.retranslate();
    demo1.session().session().connectAndSync();
    ui::TfrmState* status = nullptr;
    // The 30-second limit leaves room for the failed attempt to be reported before the status
    // window marks itself finished.
    ASSERT_TRUE(waitFor(
        [&] {
            status = window.findChild<ui::TfrmState*>();
            return status && status->finished();
        },
        30000));
    EXPECT_TRUE(status->memoText().contains(tr("Verbindungsfehler")))
        << status->memoText().toStdString();
    EXPECT_TRUE(status->isVisible());
}

} // namespace
