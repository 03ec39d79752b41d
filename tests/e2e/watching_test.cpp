// Viewing and watching other members' games end to end: a game viewed from
// the game search is a viewed game (its own caption, buttons and menu), its
// "Beobachten" puts it on the watch list that the next sync brings into the
// watched tab, and ending the watch from the watched game's window takes it
// off the server's list too.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "store/localstore.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/main/dialogs.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class WatchingE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                asked << text;
                return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        // The end-watching choice: the first button, off the server's list.
        ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        ui::SetDialogResponder({});
        app::Language().clear();
    }

    static ui::TfrmSchach1* windowOf(const QString& id)
    {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == id && w->isVisible())
                return w;
        return nullptr;
    }

    static QStringList watchedRows(ui::TGameList& list)
    {
        QStringList ids;
        if (!list.selectTab(ui::Tr("BeobachteteSpiele"))) return ids;
        for (const ui::GameRow& r : list.model()->rows())
            ids << r.id;
        return ids;
    }

    DemoServer server;
    QStringList asked;
};

} // namespace

TEST_F(WatchingE2E, AViewedGameIsWatchedFromItsWindowAndTheWatchEndsOnTheServerToo)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    ui::TForm1& main = demo3.mainWindow();
    ASSERT_TRUE(demo3.sync());
    ui::CreateGameWindows(main, demo3.session());
    ASSERT_FALSE(watchedRows(*main.gameList()).contains(QStringLiteral("100001")));

    // Viewed as from the game search: mode 2, its caption, no moving.
    ASSERT_EQ(ui::ViewServerGame(demo3.session(), QStringLiteral("100001"), QStringLiteral("demo1"),
                                 QStringLiteral("demo2"), false, false),
              ui::ViewServerResult::Started);
    ui::TfrmSchach1* w = nullptr;
    ASSERT_TRUE(waitFor([&] { return (w = windowOf(QStringLiteral("100001"))) != nullptr; }));
    EXPECT_EQ(w->FensterModus(), ui::fmAnsicht);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Partie zw. demo1 und demo2 anschauen, ID 100001"));
    EXPECT_EQ(w->property("menuCaption").toString(), w->windowTitle());
    auto* watch = w->findChild<QToolButton*>(QStringLiteral("btnWatch"));
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isVisible() && watch->isEnabled());
    EXPECT_TRUE(w->findChild<QAction*>(QStringLiteral("mnuBZProt"))->isVisible());
    for (const char* hidden : {"btnabbr", "btnUndo", "btnRemis", "btnSend"}) {
        auto* b = w->findChild<QToolButton*>(QString::fromLatin1(hidden));
        EXPECT_TRUE(!b || b->isHidden()) << hidden;
    }
    EXPECT_FALSE(w->Zugliste().isEmpty());

    // "Beobachten" asks to add it, and the next sync has it in the watched tab.
    watch->click();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), ui::Tr("fragePartiewatch"));
    ASSERT_TRUE(demo3.sync());
    EXPECT_TRUE(watchedRows(*main.gameList()).contains(QStringLiteral("100001")));
    w->close();
    ASSERT_TRUE(waitFor([w] { return w->isHidden(); }));

    // Opened from the watched tab it is a watched game; ending the watch
    // there removes it on the server: the next sync does not bring it back.
    ASSERT_EQ(ui::OpenStoredGame(demo3.session(), QStringLiteral("100001"), true),
              ui::OpenGameResult::Opened);
    w = windowOf(QStringLiteral("100001"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FensterModus(), ui::fmFernBeobachten);
    asked.clear();
    w->findChild<QToolButton*>(QStringLiteral("btnWatch"))->click();
    EXPECT_EQ(asked.value(0), QStringLiteral("Wollen Sie die Partie aus der Beobachtungsliste "
                                             "entfernen ?"));
    EXPECT_TRUE(waitFor([w] { return w->isHidden(); }));
    EXPECT_EQ(demo3.session().store().WatchedGames.find("100001"), nullptr);
    ASSERT_TRUE(demo3.sync());
    EXPECT_FALSE(watchedRows(*main.gameList()).contains(QStringLiteral("100001")));
    EXPECT_EQ(demo3.session().store().WatchedGames.find("100001"), nullptr);
}

TEST_F(WatchingE2E, OwnGamesAreNotWatchedFromAViewedGame)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    ASSERT_EQ(ui::ViewServerGame(demo1.session(), QStringLiteral("100004"), QStringLiteral("demo2"),
                                 QStringLiteral("demo1"), false, false),
              ui::ViewServerResult::Started);
    ui::TfrmSchach1* w = nullptr;
    ASSERT_TRUE(waitFor([&] { return (w = windowOf(QStringLiteral("100004"))) != nullptr; }));
    EXPECT_EQ(w->FensterModus(), ui::fmAnsicht);
    w->findChild<QToolButton*>(QStringLiteral("btnWatch"))->click();
    EXPECT_EQ(asked, QStringList{ui::Tr("noownwatch")});
}
