// The think-time log against a real qvserver: opened from a game window's
// menu and from the game list's context menu, it shows the demo game's rows
// and the time line.

#include "e2efixture.h"

#include "app/language.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/zeitachse.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class ThinkTimeLogE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.output().toStdString(); }
    void TearDown() override { delete ui::BZPWindow(); }

    static bool loaded()
    {
        return waitFor([] { return ui::BZPWindow() && !ui::BZPWindow()->loading(); });
    }

    DemoServer server;
};

TEST_F(ThinkTimeLogE2E, FromTheGameWindowAndTheGameList)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100003"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* game = nullptr;
    for (int slot = 1; slot <= 6 && !game; ++slot)
        if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == QLatin1String("100003"))
            game = w;
    ASSERT_TRUE(game);
    auto* entry = game->findChild<QAction*>(QStringLiteral("mnuBZProt"));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
    entry->trigger();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(ui::BZPSpielID(), QStringLiteral("100003"));
    ui::TfrmBZP* log = ui::BZPWindow();
    // d4 d5 c4 (two days) e6 with the draw offer: two rows under the header.
    QTableWidget* moves = log->moveTable();
    ASSERT_EQ(moves->rowCount(), 3);
    EXPECT_TRUE(moves->item(1, 1)->text().endsWith(QLatin1String("d4")));
    EXPECT_TRUE(moves->item(2, 7)->text().endsWith(QLatin1String("e6")));
    EXPECT_EQ(moves->item(2, 4)->text(), QStringLiteral("2d 00:00"));
    EXPECT_EQ(log->timeline()->items().size(), 4u);
    EXPECT_EQ(log->NameWeiss(), QStringLiteral("demo1"));
    EXPECT_GE(log->InfoZeilen(), 3);
    EXPECT_FALSE(log->vacationPanel()->isVisibleTo(log));

    // The game list's entry opens the same window for the selected game.
    ui::TGameList* list = demo1.mainWindow().gameList();
    ASSERT_TRUE(list->selectTab(app::LookupText(QStringLiteral("AlleSpiele"))) ||
                list->selectTab(app::LookupText(QStringLiteral("freieSpiele"))));
    ASSERT_TRUE(list->selectGame(QStringLiteral("100001")));
    auto* listEntry = list->findChild<QAction*>(QStringLiteral("mnuPListBZProt"));
    ASSERT_TRUE(listEntry && listEntry->isEnabled());
    listEntry->trigger();
    ASSERT_TRUE(waitFor([] { return ui::BZPSpielID() == QLatin1String("100001"); }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(ui::BZPWindow(), log) << "one log window";
    EXPECT_EQ(log->moveTable()->rowCount(), 3);
    EXPECT_TRUE(log->moveTable()->item(1, 1)->text().endsWith(QLatin1String("e4")));
    EXPECT_EQ(log->timeline()->items().size(), 3u);
}

} // namespace
