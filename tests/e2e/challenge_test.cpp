// Challenges between members through a real qvserver: a rated Chess960
// challenge with a back rank from the Chess960 dialog accepted in the list
// at the end of a sync, a challenge from a set-up position declined with a
// reason that reaches the challenger as mail, and a public challenge
// accepted from the open challenges page.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "ui/aux/frmbrettaufbauen.h"
#include "ui/aux/frmc960aufbau.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/challenge/frmopen.h"
#include "ui/game/frmanfsenden.h"
#include "ui/game/frmgrund.h"
#include "ui/main/dialogs.h"
#include "ui/main/gamelist.h"
#include "ui/main/gamelistmodel.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Each test gets a fresh demo server; the language table is loaded before it starts, so every
// window text matches the German strings compared below.
class ChallengeE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    void TearDown() override
    {
        // Deletes leftover open, list, challenge and sending windows. Otherwise the next test's
        // findWidget or ChallengeListWindow could find a window from this one. The dialog hook is
        // also reset.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ui::TfrmOpen*>(w) || qobject_cast<ui::TfrmAnfList*>(w) ||
                qobject_cast<ui::TfrmFragen*>(w) || qobject_cast<ui::TfrmAnfSenden*>(w))
                delete w;
        ui::SetDialogResponder({});
    }

    // The text the sending dialog shows once the server answered.
    static QString sendingAnswer()
    {
        // The OK button is enabled once the server has answered, so its label is then the answer.
        // On a timeout the text "no answer" makes the comparison fail readably.
        ui::TfrmAnfSenden* sending = nullptr;
        if (!waitFor([&sending] {
                sending = findWidget<ui::TfrmAnfSenden>(QStringLiteral("frmAnfSenden"));
                return sending && sending->okButton()->isEnabled();
            }))
            return QStringLiteral("no answer");
        const QString text = sending->label();
        sending->okButton()->click();
        // Flushes deferred deletions, so a box closed with deleteLater is gone before the next
        // lookup by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }

    // The own game against opponent, or null.
    static const store::TSpieleObj* gameWith(Client& c, const std::string& opponent)
    {
        // Searches from the end, so the most recently stored game against that opponent is
        // returned.
        const auto& own = c.session().store().OwnGames;
        for (int i = own.count() - 1; i >= 0; --i)
            if (own.at(i).text("gegner") == opponent) return &own.at(i);
        return nullptr;
    }

    // The list window the end of a sync shows.
    static ui::TfrmAnfList* listAfterSync(Client& c)
    {
        // The list window is global, so this waits for one that is visible and bound to this
        // client's session rather than to another client.
        ui::TfrmAnfList* w = nullptr;
        waitFor([&] {
            w = ui::ChallengeListWindow();
            return w && &w->session() == &c.session() && w->isVisible();
        });
        return w;
    }

    DemoServer server;
};

TEST_F(ChallengeE2E, AChess960ChallengeIsAcceptedInTheListAndBothSeeTheGame)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());

    // demo1 finds demo2 in the member search and challenges from the result.
    ui::TfrmOpen* open = ui::ShowOpenWindow(demo1.session());
    // Types the name key by key, as a member would, into the search field.
    QTest::keyClicks(open->edNick, QStringLiteral("demo2"));
    open->btnSuche->click();
    ASSERT_TRUE(waitFor([open] { return open->resultCount() > 0 && open->status().isEmpty(); }));
    EXPECT_EQ(open->sg->item(0, 0)->text(), QStringLiteral("demo2"));
    open->sg->selectRow(0);
    ASSERT_TRUE(open->btnAnfrage->isEnabled());
    open->btnAnfrage->click();
    auto* dlg = findWidget<ui::TfrmFragen>(QStringLiteral("frmFragen"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->lbnam->text(), QStringLiteral("demo2"));

    // The back rank is put together in the Chess960 dialog, file by file.
    dlg->cb960->click();
    dlg->btnStellung->click();
    auto* c960 = qobject_cast<ui::TfrmC960Aufbau*>(dlg->setupDialog());
    ASSERT_NE(c960, nullptr);
    const QString rank = QStringLiteral("RKRNBBQN");
    const QString letters = QStringLiteral("RNBQK");
    // Each file is opened and then given its piece by the chooser button at the letter's place in
    // "RNBQK". For example, file 0 'R' picks button 0, and file 1 'K' picks button 4.
    for (int f = 0; f < 8; ++f) {
        c960->fileButtons[std::size_t(f)]->click();
        ASSERT_TRUE(c960->chooserOpen());
        c960->chooserButtons[std::size_t(letters.indexOf(rank.at(f)))]->click();
    }
    // OK is expected to be enabled only once all eight files are filled.
    ASSERT_TRUE(c960->btnOK->isEnabled());
    c960->btnOK->click();
    EXPECT_EQ(dlg->edStellung->text(), rank);
    EXPECT_TRUE(dlg->rbStellung->isChecked());
    // The challenge is expected to be rated even though nothing here ticks the box.
    EXPECT_TRUE(dlg->cbELO->isChecked());
    dlg->memText->setPlainText(QStringLiteral("Lust auf Chess960?"));
    dlg->btnSchick->click();
    EXPECT_EQ(sendingAnswer(), QStringLiteral("gesendet"));

    // demo2's next sync shows the challenge in the list.
    Client demo2(QStringLiteral("demo2"), server.port());
    // The main window is built before the sync, so the new-challenges button and toolbar looked up
    // below are already there when the challenge arrives.
    demo2.mainWindow();
    ASSERT_TRUE(demo2.sync());
    ui::TfrmAnfList* list = listAfterSync(demo2);
    ASSERT_NE(list, nullptr);
    // demo1 drew White, so the entry shows the colour demo2 would play: Black.
    ASSERT_EQ(list->entries(), QStringList{QStringLiteral("demo1 mit Schwarz")});
    EXPECT_EQ(list->detailText(), QStringLiteral("Lust auf Chess960?"));
    EXPECT_TRUE(list->startPositionShown());
    EXPECT_EQ(list->startPosition(), rank);
    auto* btnNeu = demo2.mainWindow().findChild<QToolButton*>(QStringLiteral("btnNeueAnfragen"));
    ASSERT_NE(btnNeu, nullptr);
    auto* bar = demo2.mainWindow().findChild<QToolBar*>(QStringLiteral("tbMain"));
    ASSERT_NE(bar, nullptr);
    // A widget in a QToolBar is shown and hidden through its QAction, so visibility is checked on
    // the action found by widgetForAction.
    QAction* neu = nullptr;
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == btnNeu) neu = a;
    ASSERT_NE(neu, nullptr);
    EXPECT_TRUE(neu->isVisible());

    list->btnAnnehmen->click();
    EXPECT_TRUE(list->entries().isEmpty());
    // Accepting only queues the answer in ANT; nothing goes to the server until the list is
    // closed.
    EXPECT_EQ(demo2.session().store().ANT, std::vector<std::string>{"Jdemo1          "});
    list->btnSchliessen->click();

    // Closing the list sends the answer; the short sync brings the game.
    ASSERT_TRUE(waitFor([&] {
        // gameWith is called twice so that a missing game is never dereferenced.
        return gameWith(demo2, "demo1") && gameWith(demo2, "demo1")->text("startfen") == "RKRNBBQN";
    }));
    EXPECT_TRUE(demo2.session().store().ANT.empty());
    EXPECT_FALSE(neu->isVisible());
    // demo1 only sees the new game after its own sync; both sides must then hold the same id with
    // opposite colours.
    ASSERT_TRUE(demo1.sync());
    const store::TSpieleObj* g1 = gameWith(demo1, "demo2");
    const store::TSpieleObj* g2 = gameWith(demo2, "demo1");
    ASSERT_TRUE(g1 && g2);
    EXPECT_EQ(g1->id, g2->id);
    EXPECT_EQ(g1->text("startfen"), "RKRNBBQN");
    EXPECT_TRUE(g1->IsChess960);
    EXPECT_EQ(g1->text("farbe"), "W");
    EXPECT_EQ(g2->text("farbe"), "S");

    // demo2's game list shows the game.
    ui::TGameListModel* model = demo2.mainWindow().gameList()->model();
    // The game list model updates later than the store, hence the wait for the row.
    EXPECT_TRUE(waitFor([&] { return model->rowOf(QString::fromStdString(g2->id)) >= 0; }));
}

TEST_F(ChallengeE2E, AChallengeFromASetUpPositionIsDeclinedWithAReasonByMail)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmFragen* dlg = ui::Challenge(nullptr, demo1.session(), QStringLiteral("demo3"));
    ASSERT_NE(dlg, nullptr);
    dlg->btnStellung->click();
    auto* setup = qobject_cast<ui::TfrmBrettAufbauen*>(dlg->setupDialog());
    ASSERT_NE(setup, nullptr);
    // The board is emptied first, so the expected FEN contains only the five pieces put below.
    setup->btnLeeren->click();
    widgets::TBrett* board = setup->Brett1;
    // The sign chooses the colour: a positive piece is placed with the left button, a negative one
    // with the right, after SetupPiece is set to its absolute value. Squares count ten per rank,
    // for example 25 for e1 and 95 for e8.
    const auto put = [board](int piece, int square) {
        widgets::SetupPiece = std::abs(piece);
        QTest::mouseClick(board, piece > 0 ? Qt::LeftButton : Qt::RightButton, Qt::NoModifier,
                          board->squareCentre(square));
    };
    setup->pieceButtons[5]->click(); // the White king
    put(6, 25);                      // Ke1
    put(2, 28);                      // Rh1
    put(1, 35);                      // Pe2
    put(-6, 95);                     // ke8
    put(-1, 84);                     // pd7
    // Ticking White's short castling is what puts "K" into the FEN's castling field.
    setup->cbWK->click();
    EXPECT_TRUE(setup->cbWK->isChecked());
    setup->btnOK->click();
    const QString fen = QStringLiteral("4k3/3p4/8/8/8/8/4P3/4K2R w K - 0 0");
    EXPECT_EQ(dlg->edStellung->text(), fen);
    // demo1 takes Black, so demo3's entry below says "mit Weiss".
    dlg->rbSchwarz->click();
    dlg->memText->setPlainText(QStringLiteral("Aus dieser Stellung?"));
    dlg->btnSchick->click();
    EXPECT_EQ(sendingAnswer(), QStringLiteral("gesendet"));

    Client demo3(QStringLiteral("demo3"), server.port());
    demo3.mainWindow();
    ASSERT_TRUE(demo3.sync());
    ui::TfrmAnfList* list = listAfterSync(demo3);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries(), QStringList{QStringLiteral("demo1 mit Weiss")});
    EXPECT_TRUE(list->startPositionShown());
    EXPECT_EQ(list->startPosition(), fen);

    // Yes, with a reason: the reason dialog is answered as a user would.
    ui::SetDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    // btnAblehnenClick blocks in the modal reason dialog, so the text is entered by a timer that
    // fires inside that dialog's event loop. A failing ASSERT here only leaves the lambda.
    QTimer::singleShot(50, [] {
        auto* grund = qobject_cast<ui::TfrmGrund*>(QApplication::activeModalWidget());
        if (!grund)
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((grund = qobject_cast<ui::TfrmGrund*>(w)) && w->isVisible()) break;
        ASSERT_NE(grund, nullptr);
        grund->setText(QStringLiteral("keine Zeit"));
        grund->accept();
    });
    list->btnAblehnenClick();
    ui::SetDialogResponder({});
    // The refusal is queued as "N", the padded name, then the reason; closing the list sends it.
    EXPECT_EQ(demo3.session().store().ANT, std::vector<std::string>{"Ndemo1          keine Zeit"});
    list->btnSchliessen->click();
    ASSERT_TRUE(waitFor([&] { return demo3.session().store().ANT.empty(); }));

    // The reason reaches demo1 as a mail.
    ASSERT_TRUE(waitFor(
                    [&] {
                        const auto& entries = demo1.session().mail().entries();
                        return std::any_of(entries.begin(), entries.end(),
                                           [](const store::TMailEntry& e) {
                                               return e.subject == "Herausforderung abgelehnt";
                                           });
                    },
                    15000) ||
                demo1.sync());
    const auto& mail = demo1.session().mail();
    // Keeps the last matching mail, so a later refusal mail wins over an older one.
    int found = -1;
    for (std::size_t i = 0; i < mail.entries().size(); ++i)
        if (mail.entries()[i].subject == "Herausforderung abgelehnt") found = int(i);
    ASSERT_GE(found, 0);
    EXPECT_EQ(mail.entries()[std::size_t(found)].partner, "Quorvel");
    EXPECT_NE(mail.body(found).find("keine Zeit"), std::string::npos);
    // No game may exist against demo3; an empty start position stands for "no game" in this
    // comparison.
    EXPECT_EQ(gameWith(demo1, "demo3") ? gameWith(demo1, "demo3")->text("startfen") : std::string(),
              "")
        << "no game from a declined challenge";
}

TEST_F(ChallengeE2E, APublicChallengeIsAcceptedFromTheOpenPage)
{
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo2.sync());
    ui::TfrmOpen* open2 = ui::ShowOpenWindow(demo2.session());
    // Key presses only reach an active window, so the window is activated and waited for first.
    QApplication::setActiveWindow(open2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(open2));
    pressKey(open2->sg, Qt::Key_3);
    ASSERT_EQ(open2->page(), ui::TfrmOpen::OpenPage);
    ASSERT_TRUE(waitFor([open2] { return open2->sgOpenAnf->rowCount() > 0; }));
    // From the open page, this button starts a public challenge, which the dialog reports through
    // isPublic.
    open2->btnAusschreiben->click();
    auto* dlg = findWidget<ui::TfrmFragen>(QStringLiteral("frmFragen"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isPublic());
    dlg->memText->setPlainText(QStringLiteral("Wer spielt mit?"));
    dlg->btnSchick->click();
    EXPECT_EQ(sendingAnswer(), QStringLiteral("gesendet"));
    // The challenger's open window goes before demo3 looks, so only demo3's window takes the key
    // presses below.
    delete open2;

    Client demo3(QStringLiteral("demo3"), server.port());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmOpen* open3 = ui::ShowOpenWindow(demo3.session());
    QApplication::setActiveWindow(open3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(open3));
    // A digit typed into a search field stays there.
    pressKey(open3->edNick, Qt::Key_3);
    EXPECT_EQ(open3->page(), ui::TfrmOpen::SearchPage);
    EXPECT_EQ(open3->edNick->text(), QStringLiteral("3"));
    pressKey(open3->sg, Qt::Key_3);
    ASSERT_EQ(open3->page(), ui::TfrmOpen::OpenPage);
    ASSERT_TRUE(waitFor([open3] { return !open3->openChallengeIds().isEmpty(); }));
    int row = -1;
    // Finds the row by challenger name in column 0 and the message text in column 6, since the
    // demo data can hold other public challenges.
    for (int r = 0; r < open3->sgOpenAnf->rowCount(); ++r)
        if (open3->sgOpenAnf->item(r, 0)->text() == QLatin1String("demo2") &&
            open3->sgOpenAnf->item(r, 6)->text() == QLatin1String("Wer spielt mit?"))
            row = r;
    ASSERT_GE(row, 0);
    open3->sgOpenAnf->selectRow(row);
    EXPECT_EQ(open3->btnAnnehmen->text(), QStringLiteral("Herausforderung annehmen"));
    ASSERT_TRUE(open3->btnAnnehmen->isEnabled());
    open3->btnAnnehmen->click();
    EXPECT_EQ(sendingAnswer(), QStringLiteral("gesendet"));

    // The acceptor's games catch up by themselves; the challenger syncs.
    ASSERT_TRUE(waitFor([&] { return gameWith(demo3, "demo2") != nullptr; }));
    ASSERT_TRUE(demo2.sync());
    ASSERT_NE(gameWith(demo2, "demo3"), nullptr);
    EXPECT_EQ(gameWith(demo2, "demo3")->id, gameWith(demo3, "demo2")->id);
}

} // namespace
