// The client's session against a real qvserver: login and the full
// synchronisation, the seam every window builds on.

#include "e2efixture.h"

#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/main/mainwindow.h"

#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class SessionE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.output().toStdString(); }
    DemoServer server;
};

} // namespace

TEST_F(SessionE2E, LoginAndFullSyncBringTheDemoGames)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    QSignalSpy changed(&demo1.session().storeOwner(), &net::StoreOwner::changed);
    ASSERT_TRUE(demo1.sync());
    EXPECT_TRUE(demo1.connection().loggedIn());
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
    QSignalSpy done(&demo1.session().session(), &net::SessionService::syncFinished);
    window.connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return done.count() > 0; }));
    EXPECT_TRUE(window.isConnected());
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
    for (const auto& g : demo2.session().store().OwnGames)
        if (g->integer("aktanzzug") == 3 && g->text("gegner") == "demo1" && !g->IAmWhite)
            id = g->id;
    ASSERT_FALSE(id.empty());

    QSignalSpy arrived(&demo1.session().games(), &net::GameService::gameMovesArrived);
    demo2.session().storeOwner().queueMove(id + ";4;71520;Sc6;;;;;;;");
    demo2.session().games().sendNow();
    ASSERT_TRUE(waitFor([&] { return arrived.count() > 0; }));
    EXPECT_EQ(arrived.first().first().toString().toStdString(), id);
    EXPECT_EQ(demo1.session().store().OwnGames.find(id)->integer("aktanzzug"), 4);
    ASSERT_TRUE(waitFor([&] { return demo2.connection().task() == net::Task::Idle; }));
    EXPECT_TRUE(demo2.session().store().ZAU.empty());
}
