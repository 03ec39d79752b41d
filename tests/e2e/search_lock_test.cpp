// The game search window never locks: "Partie anzeigen" with every game
// window in use says so and leaves the window as it was, a link that drops
// while a viewed game loads ends the wait, and the theme picker of the
// challenge dialog (the same window) still works afterwards.

#include "../support/boxresponder.h"
#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "ui/aux/frmsview.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/main/windowslots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class SearchLockE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        demo3 = std::make_unique<Client>(QStringLiteral("demo3"), server.port());
        ASSERT_TRUE(demo3->sync());
        ui::CreateGameWindows(demo3->mainWindow(), demo3->session());
        ui::InstallServerGameViewer(demo3->session());
    }
    void TearDown() override
    {
        delete ui::SearchWindow();
        ui::SetServerGameViewer({});
        demo3.reset();
        app::Language().clear();
    }

    ui::TfrmSView* search(const QString& nick, int rows)
    {
        ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3->session(), ui::TfrmSView::GameSearch);
        w->cbwahl->setCurrentIndex(0);
        w->ed1->setText(nick);
        w->btnSearch->click();
        return waitFor([w, rows] { return int(w->column(0).size()) == rows; }) ? w : nullptr;
    }

    // The theme picker of the challenge dialog still answers.
    int pickTheme()
    {
        QTimer::singleShot(0, [] {
            waitFor(
                [] { return ui::SearchWindow() && ui::SearchWindow()->column(0).size() == 20; });
            if (ui::TfrmSView* picker = ui::SearchWindow()) {
                picker->grid()->selectRow(0);
                picker->btnOK->click();
            }
        });
        QString name;
        return ui::PickTheme(nullptr, demo3->session(), &name);
    }

    WebDemoServer server;
    std::unique_ptr<Client> demo3;
};

TEST_F(SearchLockE2E, WithEveryGameWindowInUseTheWindowStaysFree)
{
    // Six of demo2's games fill the six game windows.
    ui::TfrmSView* w = search(QStringLiteral("demo2"), 6);
    ASSERT_NE(w, nullptr);
    for (int row = 0; row < 6; ++row) {
        w->grid()->selectRow(row);
        ASSERT_TRUE(w->btno->isEnabled()) << row;
        w->btno->click();
        ASSERT_TRUE(waitFor([w] { return !w->loading(); })) << row;
    }
    for (int slot = 1; slot <= 6; ++slot)
        ASSERT_TRUE(ui::GameWindowSlots[std::size_t(slot - 1)].inUse) << slot;

    // A seventh game: the member is told, and nothing waits for it.
    ASSERT_EQ(search(QStringLiteral("rapid1"), 1), w);
    w->grid()->selectRow(0);
    {
        // The notice opens without waiting; it is answered once it is up.
        QStringList texts;
        test::BoxResponder ok([&texts](const QString& text, QMessageBox::StandardButtons) {
            texts.append(text);
            return QMessageBox::Ok;
        });
        w->btno->click();
        EXPECT_TRUE(waitFor([&texts] { return !texts.isEmpty(); }));
        EXPECT_EQ(texts, QStringList{app::LookupText(QStringLiteral("msgmaxwin"))});
    }
    EXPECT_FALSE(w->loading());
    EXPECT_TRUE(w->btnclose->isEnabled());
    EXPECT_TRUE(w->btnSearch->isEnabled());
    w->btnclose->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_GT(pickTheme(), 0);
}

TEST_F(SearchLockE2E, ADroppedLinkWhileAGameLoadsEndsTheWait)
{
    ui::TfrmSView* w = search(QStringLiteral("demo1"), 5);
    ASSERT_NE(w, nullptr);
    w->grid()->selectRow(0);
    w->btno->click();
    ASSERT_TRUE(w->loading());
    // The link drops before the game arrived.
    demo3->connection().closeLink();
    ASSERT_TRUE(waitFor([w] { return !w->loading(); }));
    EXPECT_TRUE(w->btnclose->isEnabled());
    {
        DialogAnswers ok(QMessageBox::Ok);
        w->close();
        EXPECT_TRUE(ok.texts.isEmpty()) << ok.texts.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(w->isVisible());

    // Connected again, the picker works with the same window.
    ASSERT_TRUE(demo3->sync());
    EXPECT_GT(pickTheme(), 0);
}

} // namespace
