// The game list where it meets the server: the preview's ID box fetches a
// game the member does not have and opens a view of it, its user box opens
// the user information, the hover card asks once per nick and gives up
// waiting, and hides with the tab it belongs to; the first layout keeps
// every column in view and stores no width that filled the grid.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "store/localstore.h"
#include "ui/aux/frmuinfo.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class GameListFaultsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            said << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        ui::SetDialogResponder({});
        app::Language().clear();
    }

    WebDemoServer server;
    QStringList said;
};

} // namespace

TEST_F(GameListFaultsE2E, ThePreviewFetchesAnUnknownGameAndOpensAMembersInformation)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    ui::TForm1& main = demo3.mainWindow();
    main.show();
    ASSERT_TRUE(demo3.sync());
    ui::CreateGameWindows(main, demo3.session());
    ASSERT_EQ(demo3.session().store().OwnGames.find("100001"), nullptr);

    auto* id = main.gameList()->findChild<QLineEdit*>(QStringLiteral("edPrevId"));
    ASSERT_NE(id, nullptr);
    id->setText(QStringLiteral("100001"));
    QTest::keyClick(id, Qt::Key_Return);
    ui::TfrmSchach1* viewed = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (int slot = 1; slot <= 6 && !viewed; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->isVisible() && w->SpielID() == QLatin1String("100001"))
                viewed = w;
        return viewed != nullptr;
    }));
    EXPECT_EQ(viewed->FensterModus(), ui::fmAnsicht);
    EXPECT_FALSE(said.contains(app::LookupText(QStringLiteral("musspartieladen"))));

    auto* user = main.gameList()->findChild<QLineEdit*>(QStringLiteral("edPrevUser"));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isEnabled());
    user->setText(QStringLiteral("demo2"));
    QTest::keyClick(user, Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return ui::UserInfoWindow() && ui::UserInfoWindow()->isVisible(); }));
}

TEST_F(GameListFaultsE2E, TheHoverCardAsksOnceSaysTheNickIsUnknownAndHidesWithItsTab)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& main = demo1.mainWindow();
    main.resize(1100, 700);
    main.show();
    ASSERT_TRUE(demo1.sync());
    ui::TGameList& list = *main.gameList();
    // An opponent the server does not know (an account gone since).
    auto* game = demo1.session().store().OwnGames.find("100001");
    ASSERT_NE(game, nullptr);
    game->fields.setText("gegner", "ghost");
    list.Fill(false);
    const int row = list.model()->rowOf(QStringLiteral("100001"));
    ASSERT_GE(row, 0);
    QTableView* grid = list.grid();
    auto* proxy = grid->model();
    QModelIndex cell;
    for (int r = 0; r < proxy->rowCount(); ++r)
        if (proxy->index(r, 1).data().toString() == QLatin1String("ghost"))
            cell = proxy->index(r, 1);
    ASSERT_TRUE(cell.isValid());
    auto hover = [&] {
        QTest::mouseMove(grid->viewport(), grid->visualRect(cell).center());
        QApplication::processEvents();
    };
    const QString loading = app::LookupText(QStringLiteral("LadeDaten"));
    // The server answers an unknown nick with empty fields.
    const QString unknown = app::LookupText(QStringLiteral("KarteUnbekannt"));
    hover();
    ASSERT_TRUE(waitFor([&] { return list.hoverCardText().contains(loading); }, 3000));
    // The answer: the card stops waiting.
    EXPECT_TRUE(waitFor([&] { return list.hoverCardText().contains(unknown); }, 8000))
        << list.hoverCardText().toStdString();
    // Back over the nick later: the card does not ask and wait again.
    QTest::mouseMove(grid->viewport(), QPoint(2, grid->viewport()->height() - 2));
    QApplication::processEvents();
    hover();
    ASSERT_TRUE(waitFor([&] { return !list.hoverCardText().isEmpty(); }, 3000));
    EXPECT_TRUE(list.hoverCardText().contains(unknown)) << list.hoverCardText().toStdString();
    EXPECT_FALSE(list.hoverCardText().contains(loading));

    // Alt+Right walks to the next tab, and the card goes with the old one.
    QApplication::setActiveWindow(&main);
    const int tab = list.tabs()->currentIndex();
    QTest::keyClick(&main, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return list.tabs()->currentIndex() != tab; }, 3000));
    EXPECT_TRUE(list.hoverCardText().isEmpty());
}

TEST_F(GameListFaultsE2E, TheFirstLayoutShowsEveryColumnAndStoresNoStretchedWidth)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& main = demo1.mainWindow();
    main.resize(1200, 700);
    main.show();
    ui::TGameList& list = *main.gameList();
    QTableView* grid = list.grid();
    // The list was laid out before any game had times; a width stored by an
    // earlier version that stretched "curr. time" is healed too.
    demo1.state().settings.sgSpalten[5] = 570;
    ASSERT_TRUE(demo1.sync());
    list.Fill(false);
    list.Fill(false);
    ASSERT_EQ(list.model()->columnCount(), 10);
    EXPECT_LT(grid->columnWidth(5), 400);
    const int viewport = grid->viewport()->width();
    for (int c = 0; c < list.model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        EXPECT_LT(grid->columnViewportPosition(c), viewport) << "column " << c;
    }
    for (int c = 0; c < list.model()->columnCount(); ++c)
        EXPECT_LE(demo1.state().settings.sgSpalten[std::size_t(c)], 400) << "column " << c;
}
