// The client's session against a real qvserver: login and the full
// synchronisation, the seam every window builds on.

#include "e2efixture.h"

#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// A fresh demo server starts for every test. Each test builds its own clients on the server's
// port, and they go away when the test ends. The tests drive the session services directly (sync,
// connect, moves, challenges, mail) and check the local store that results. Where the server
// answers asynchronously, they use waitFor to wait on signal spies, the connection's task or the
// store's contents.
class SessionE2E : public ::testing::Test {
protected:
    // The server's output goes into the failure message, so a start that fails shows why.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.output().toStdString(); }
    DemoServer server;
};

} // namespace

TEST_F(SessionE2E, LoginAndFullSyncBringTheDemoGames)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    // The spy is created before the first sync, so every change notification from it is counted.
    QSignalSpy changed(&demo1.session().storeOwner(), &net::StoreOwner::changed);
    ASSERT_TRUE(demo1.sync());
    EXPECT_TRUE(demo1.connection().loggedIn());
    // After one full sync the store holds demo1's five games, one watched game and a pending
    // challenge.
    EXPECT_EQ(demo1.session().store().OwnGames.count(), 5);
    EXPECT_EQ(demo1.session().store().WatchedGames.count(), 1);
    EXPECT_FALSE(demo1.session().store().AAN.empty()); // demo3's challenge
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(demo1.connection().dispatchReentries(), 0);
}

TEST_F(SessionE2E, TheConnectButtonConnectsAndDisconnects)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.show();
    // Created before the click, so the syncFinished that the connect starts is caught.
    QSignalSpy done(&demo1.session().session(), &net::SessionService::syncFinished);
    window.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return done.count() > 0; }));
    EXPECT_TRUE(window.isConnected());
    // A second click on the same button disconnects.
    window.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !window.isConnected(); }));
    EXPECT_FALSE(demo1.connection().loggedIn());
}

TEST_F(SessionE2E, AMoveSentNowReachesTheOpponentWhileConnected)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    // In the first demo game e4 e5 Nf3 were played and demo2 (Black) is to move.
    std::string id;
    // demo2's game against demo1 with three moves played, where demo2 is Black, is the one to move
    // in.
    for (const auto& g : demo2.session().store().OwnGames)
        if (g->integer("aktanzzug") == 3 && g->text("gegner") == "demo1" && !g->IAmWhite)
            id = g->id;
    ASSERT_FALSE(id.empty());

    QSignalSpy arrived(&demo1.session().games(), &net::GameService::gameMovesArrived);
    // The move is only queued; sendNow sends it at once rather than waiting for the next sync.
    demo2.session().storeOwner().queueMove(id + ";4;71520;Sc6;;;;;;;");
    demo2.session().games().sendNow();
    ASSERT_TRUE(waitFor([&] { return arrived.count() > 0; }));
    // The signal's first argument is the id of the game the move arrived for.
    EXPECT_EQ(arrived.first().first().toString().toStdString(), id);
    EXPECT_EQ(demo1.session().store().OwnGames.find(id)->integer("aktanzzug"), 4);
    ASSERT_TRUE(waitFor([&] { return demo2.connection().task() == net::Task::Idle; }));
    // Once the connection is idle again, ZAU must be empty.
    EXPECT_TRUE(demo2.session().store().ZAU.empty());
}

TEST_F(SessionE2E, AHostileChallengePlantsNothingInTheAddresseesClient)
{
    // The challenger logs in as demo3 and challenges demo1.
    Client mallory(QStringLiteral("demo3"), server.port());
    Client victim(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(mallory.sync());
    // A start position that ends in store lines: an answer accepting the
    // challenge, a note to post in the victim's name, a resignation.
    const QString start =
        QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
                       "\r\nANTJdemo3;1\r\nPAUim Namen des Opfers\r\nZAU100002;2;;;L;;;;;;");
    // Replies are collected from sendingReply, since the refusal comes only as a reply key.
    QList<net::NetText> replies;
    QObject::connect(&mallory.session().challenges(), &net::ChallengeService::sendingReply,
                     [&](const net::NetText& t) { replies.append(t); });
    mallory.session().challenges().sendChallenge(
        QStringLiteral("demo1;W;;Partie?;30;10;0;0;;;;;;") + start + QStringLiteral(";0"));
    ASSERT_TRUE(waitFor([&] { return !replies.isEmpty(); }));
    EXPECT_NE(replies.first().key, QStringLiteral("gesendet")); // refused by the server

    // Five own games, as after the plain sync in the first test.
    const int gamesBefore = 5;
    // Each of the two runs syncs and reloads the main data, which must load Ok, so a line planted
    // in either pass would show up.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(victim.sync());
        ASSERT_EQ(victim.session().store().LoadMainData().status, store::LoadReport::Status::Ok);
        EXPECT_TRUE(victim.session().store().ANT.empty());
        EXPECT_TRUE(victim.session().store().PAU.empty());
        EXPECT_TRUE(victim.session().store().ZAU.empty());
    }
    EXPECT_EQ(victim.session().store().OwnGames.count(), gamesBefore);
    // No stored challenge line may contain CR or LF.
    for (const std::string& line : victim.session().store().AAN)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

TEST_F(SessionE2E, FifteenHundredLargeMailsAllArriveAndNoneIsLost)
{
    Client sender(QStringLiteral("demo2"), server.port());
    Client reader(QStringLiteral("demo1"), server.port());
    // 1500 bodies of 4000 bytes, 6,000,000 bytes in all, far more than one reply carries.
    const std::string body(4000, 'x');
    for (int i = 0; i < 1500; ++i)
        ASSERT_FALSE(
            sender.session().mail().compose("demo1", "Nr. " + std::to_string(i), body).empty());
    ASSERT_TRUE(sender.sync(60000));
    // outCount 0 means every composed mail left the sender.
    ASSERT_EQ(sender.session().mail().stat().outCount, 0);

    // More than one reply can carry: the server sends what fits and says
    // there is more, and the client fetches on until everything is here.
    const auto received = [&reader] {
        int n = 0;
        for (const auto& e : reader.session().mail().entries())
            n += e.subject.rfind("Nr. ", 0) == 0 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(reader.sync(60000));
    // Both the count and an idle connection are required, since fetching may go on after the sync
    // has returned.
    ASSERT_TRUE(waitFor(
        [&] { return received() == 1500 && reader.connection().task() == net::Task::Idle; }, 60000))
        << received();
    // A second run finds nothing new and loses nothing.
    ASSERT_TRUE(reader.sync(60000));
    EXPECT_EQ(received(), 1500);
}

TEST_F(SessionE2E, TheMainWindowOpensTheMailAndSearchWindowsAndOffersVacationOnlyOnline)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    window.show();
    auto* vacation = window.findChild<QAction*>(QStringLiteral("mnuUrlaub"));
    ASSERT_NE(vacation, nullptr);
    // The vacation entry stays disabled until a sync has connected the window.
    EXPECT_FALSE(vacation->isEnabled());
    ASSERT_TRUE(demo1.sync());
    EXPECT_TRUE(vacation->isEnabled());

    // btnPost opens the mail window, found by its object name.
    auto* post = findWidget<QToolButton>(QStringLiteral("btnPost"), &window);
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(post->isEnabled());
    post->click();
    EXPECT_TRUE(
        waitFor([] { return findWidget<QWidget>(QStringLiteral("frmMail")) != nullptr; }, 3000));

    auto* games = findWidget<QToolButton>(QStringLiteral("btnSuche"), &window);
    ASSERT_NE(games, nullptr);
    ASSERT_NE(games->menu(), nullptr);
    // The rating list entry sits in the menu of the search button and opens the search window.
    auto* rating = games->menu()->findChild<QAction*>(QStringLiteral("mnuRangliste"));
    ASSERT_NE(rating, nullptr);
    rating->trigger();
    EXPECT_TRUE(
        waitFor([] { return findWidget<QWidget>(QStringLiteral("frmSView")) != nullptr; }, 3000));
}
