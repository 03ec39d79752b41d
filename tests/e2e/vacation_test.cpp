// The vacation window against a real qvserver: a vacation entered through
// the dialog, refused and deleted ones, and the opponent's game list once
// the server's clock stands inside the vacation.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "store/localstore.h"
#include "ui/aux/frmurlaub.h"
#include "ui/main/gamelist.h"
#include "ui/main/gamelistmodel.h"
#include "ui/main/mainwindow.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class VacationE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The German table is loaded because the assertions compare German texts such as "3 Tage".
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    void TearDown() override
    {
        delete ui::VacationWindow();
        app::Language().clear();
    }

    // Enters a vacation through the window's dialog and returns the text
    // the sending dialog shows once the server answered.
    static QString enter(ui::TfrmUrlaub& w, QDate first, QDate last, const QString& reason)
    {
        // btnNeu opens the edit dialog, which editDialog() then returns; a missing dialog gives
        // the text "no dialog".
        w.findChild<QPushButton*>(QStringLiteral("btnNeu"))->click();
        ui::TfrmUrlEdit* dlg = w.editDialog();
        if (!dlg) return QStringLiteral("no dialog");
        // The end date is set before and after the start date, so it holds last once both are set.
        dlg->dtBis->setDate(last);
        dlg->dtVon->setDate(first);
        dlg->dtBis->setDate(last);
        dlg->edGrund->setText(reason);
        dlg->btnOK->click();
        // A QPointer becomes null if the sending dialog is deleted, so "not sent" is returned
        // instead of touching a deleted object.
        QPointer<QDialog> sending = w.sendingDialog();
        if (!sending) return QStringLiteral("not sent");
        auto* ok = sending->findChild<QPushButton*>(QStringLiteral("btnOK"));
        // The OK button turns enabled once the server has answered, and "no answer" is returned if
        // that does not happen within the wait.
        if (!waitFor([ok] { return ok->isEnabled(); })) return QStringLiteral("no answer");
        const QString text = sending->findChild<QLabel*>(QStringLiteral("lblText"))->text();
        ok->click();
        return text;
    }

    WebDemoServer server;
};

TEST_F(VacationE2E, AVacationEnteredShowsInTheOpponentsListWhileItRuns)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmUrlaub* w = ui::ShowVacation(nullptr, demo1.session());
    // The general text begins with '|' until the first field has arrived, so this waits for the
    // account data.
    ASSERT_TRUE(waitFor([w] { return !w->generalText().startsWith(QLatin1Char('|')); }));
    // The three fields read 30 days, 0 days and 30 days; after a three-day vacation they become
    // 30, 3 and 27, since 30 − 3 = 27.
    EXPECT_EQ(w->generalText(), QStringLiteral("30 Tage|0 Tage|30 Tage"));
    EXPECT_EQ(w->grid()->rowCount(), 0);

    const QDate today = QDate::currentDate();
    EXPECT_EQ(enter(*w, today.addDays(1), today.addDays(3), QStringLiteral("Ski; Berge")),
              QStringLiteral("Urlaub wurde gespeichert."));
    ASSERT_TRUE(waitFor([w] { return w->grid()->rowCount() == 1; }));
    EXPECT_EQ(w->grid()->item(0, 2)->text(),
              today.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    // Days +1 to +3 count both ends, so the length is 3 days, and the semicolon in the reason
    // comes back intact in column 6.
    EXPECT_EQ(w->grid()->item(0, 4)->text(), QStringLiteral("3 Tage"));
    EXPECT_EQ(w->grid()->item(0, 5)->text(), QStringLiteral("Regulär"));
    EXPECT_EQ(w->grid()->item(0, 6)->text(), QStringLiteral("Ski; Berge"));
    ASSERT_TRUE(
        waitFor([w] { return w->generalText() == QStringLiteral("30 Tage|3 Tage|27 Tage"); }));

    // An overlapping one is refused with the server's reason.
    EXPECT_TRUE(
        enter(*w, today.addDays(2), today.addDays(4), {}).startsWith(QStringLiteral("Der Urlaub")));
    EXPECT_EQ(w->grid()->rowCount(), 1);

    // The server's clock moves into the vacation; demo2 sees demo1 on vacation.
    Client admin(QStringLiteral("admin"), server.port());
    ASSERT_TRUE(admin.sync());
    // 172800 seconds are two days, so the server's day lands at today + 2, inside the vacation
    // from day +1 to day +3.
    ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMADV;172800")));
    Client demo2(QStringLiteral("demo2"), server.port());
    ui::TForm1& window = demo2.mainWindow();
    ASSERT_TRUE(waitFor([&] { return admin.connection().loggedIn(); }));
    // The short pause gives the server time to apply the clock jump before demo2 synchronises.
    QTest::qWait(300);
    ASSERT_TRUE(demo2.sync());
    const auto* game = demo2.session().store().OwnGames.find("100001");
    ASSERT_NE(game, nullptr);
    // The game's "urlaub" field is "U" while the opponent is on vacation.
    EXPECT_EQ(game->text("urlaub"), "U");
    ASSERT_TRUE(waitFor([&] {
        for (const ui::GameRow& r : window.gameList()->model()->rows())
            if (r.cells[1] == QStringLiteral("(") + app::LookupText(QStringLiteral("imUrlaub")) +
                                  QStringLiteral(") demo1"))
                return true;
        return false;
    }));
}

// demo2 (to move in 100001 with 40 days less 20 hours) books ten days of
// vacation; 41 days later the vacation has stopped its clock, so demo1 may
// not abort; ten days further on it may.
TEST_F(VacationE2E, TheOpponentsVacationStopsAnAbort)
{
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo2.sync());
    ui::TfrmUrlaub* w = ui::ShowVacation(nullptr, demo2.session());
    ASSERT_TRUE(waitFor([w] { return !w->generalText().startsWith(QLatin1Char('|')); }));
    const QDate today = QDate::currentDate();
    ASSERT_EQ(enter(*w, today.addDays(1), today.addDays(10), QStringLiteral("Reise")),
              QStringLiteral("Urlaub wurde gespeichert."));

    Client admin(QStringLiteral("admin"), server.port());
    ASSERT_TRUE(admin.sync());
    // 3542400 / 86400 = 41 days, which moves the clock past the whole vacation from day +1 to day
    // +10.
    ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMADV;3542400"))); // 41 days
    QTest::qWait(300);
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    ASSERT_TRUE(demo1.sync());
    const auto* game = demo1.session().store().OwnGames.find("100001");
    ASSERT_NE(game, nullptr);
    // 40 days less 20 hours is 39 d 4 h; the 10 vacation days make it 49 d 4 h, and after 41 days
    // 8 d 4 h remain, so 8 whole days.
    EXPECT_EQ(game->integer("gegresttage"), 8);
    EXPECT_FALSE(game->fields.boolean("darfabbrechen"));
    // The list row: -1 missing, 0 no abort, 1 abort offered.
    auto rowState = [&] {
        for (const ui::GameRow& r : window.gameList()->model()->rows())
            if (r.id == QStringLiteral("100001")) return r.mayAbort ? 1 : 0;
        return -1;
    };
    // The first wait lets the row appear in the list before its abort state is checked.
    ASSERT_TRUE(waitFor([&] { return rowState() >= 0; }));
    EXPECT_EQ(rowState(), 0);

    // Ten more days turn the 8 d 4 h into −1 d 20 h, so the remaining days fall below zero and
    // demo1 may abort.
    ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMADV;864000"))); // ten more days
    QTest::qWait(300);
    ASSERT_TRUE(demo1.sync());
    game = demo1.session().store().OwnGames.find("100001");
    ASSERT_NE(game, nullptr);
    EXPECT_LT(game->integer("gegresttage"), 0);
    EXPECT_TRUE(game->fields.boolean("darfabbrechen"));
    EXPECT_TRUE(waitFor([&] { return rowState() == 1; }));
}

TEST_F(VacationE2E, AFutureVacationIsDeletedAfterTheQuestion)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmUrlaub* w = ui::ShowVacation(nullptr, demo1.session());
    ASSERT_TRUE(waitFor([w] { return !w->generalText().startsWith(QLatin1Char('|')); }));
    const QDate today = QDate::currentDate();
    // A vacation with the same start and end day lasts one day, shown in the singular as "1 Tag".
    ASSERT_EQ(enter(*w, today.addDays(5), today.addDays(5), {}),
              QStringLiteral("Urlaub wurde gespeichert."));
    ASSERT_TRUE(waitFor([w] { return w->grid()->rowCount() == 1; }));
    EXPECT_EQ(w->grid()->item(0, 4)->text(), QStringLiteral("1 Tag"));
    auto* del = w->findChild<QPushButton*>(QStringLiteral("btnLoeschen"));
    // Deletion stays disabled until a row is selected.
    EXPECT_FALSE(del->isEnabled());
    w->grid()->selectRow(0);
    ASSERT_TRUE(del->isEnabled());
    {
        DialogAnswers yes(QMessageBox::Yes);
        del->click();
        // The confirmation is answered Yes, and value(0) gives an empty text rather than failing
        // when no message was shown.
        ASSERT_EQ(yes.texts.value(0), app::LookupText(QStringLiteral("msgurldel")));
    }
    QPointer<QDialog> sending = w->sendingDialog();
    ASSERT_TRUE(sending);
    auto* ok = sending->findChild<QPushButton*>(QStringLiteral("btnOK"));
    ASSERT_TRUE(waitFor([ok] { return ok->isEnabled(); }));
    // The deletion has its own answer, not the one of a saved vacation.
    QLabel* answer = sending->findChild<QLabel*>(QStringLiteral("lblText"));
    EXPECT_EQ(answer->text(), QStringLiteral("Urlaub wurde gelöscht."));
    // The label must be at least as tall as its text needs at its width, so the answer is not
    // clipped.
    EXPECT_GE(answer->height(), answer->heightForWidth(answer->width())) << "nothing cut off";
    ok->click();
    ASSERT_TRUE(
        waitFor([w] { return w->generalText() == QStringLiteral("30 Tage|0 Tage|30 Tage"); }));
    EXPECT_EQ(w->grid()->rowCount(), 0);
}

} // namespace
