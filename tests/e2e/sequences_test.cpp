// Conditional move sequences end to end against qvserver --demo: demo1
// records them in its game window with the mouse, names them in the naming
// dialog and sends them with its move; demo2 answers through its session or
// accepts an open one in its own window through the sequence dialog.

#include "e2efixture.h"

#include "app/language.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/chat/frmchatask.h"
#include "ui/game/frmeventual.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"
#include "widgets/notation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Mailbox squares.
constexpr int b8 = 92, c1 = 23, c6 = 73, d4 = 54, d8 = 94, e5 = 65, e7 = 85, f3 = 46, f4 = 56,
              g1 = 27;

// Answers the naming page the next time it asks: how it is filled in, then
// "Ja" (or "Nein").
class NameDialogDriver {
public:
    NameDialogDriver(QString name, bool secret, bool standard = false, bool yes = true)
    {
        ui::SetChatAskAnswerer([=, this](ui::TfrmChatAsk& dialog) {
            seen = true;
            presetName = dialog.nameBox()->text();
            offeredStandard = dialog.standardBox()->isVisibleTo(&dialog);
            secrecyFixed = !dialog.openButton()->isVisibleTo(&dialog) ||
                           !dialog.secretButton()->isVisibleTo(&dialog);
            if (!name.isEmpty()) {
                dialog.nameBox()->selectAll();
                QTest::keyClicks(dialog.nameBox(), name);
            }
            QRadioButton* choice = secret ? dialog.secretButton() : dialog.openButton();
            if (choice->isEnabled() && choice->isVisibleTo(&dialog)) choice->click();
            if (dialog.standardBox()->isVisibleTo(&dialog) &&
                dialog.standardBox()->isChecked() != standard)
                dialog.standardBox()->click();
            return yes;
        });
    }
    ~NameDialogDriver() { ui::SetChatAskAnswerer({}); }
    bool seen = false;
    bool offeredStandard = false;
    bool secrecyFixed = false;
    QString presetName;
};

class SequencesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        // German, so that the refusals are checked as the member reads them.
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                asked << text;
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
    }
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        app::Language().clear();
    }

    static void windowsFor(Client& client)
    {
        ui::CreateGameWindows(client.mainWindow(), client.session());
    }

    static ui::TfrmSchach1* open(Client& client, const char* id)
    {
        if (ui::OpenStoredGame(client.session(), QString::fromLatin1(id), false) !=
            ui::OpenGameResult::Opened)
            return nullptr;
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->SpielID() == QLatin1String(id) && w->isVisible())
                return w;
        return nullptr;
    }

    static std::vector<std::string> moveFile(Client& client, const char* id,
                                             std::vector<std::string>* ezf = nullptr)
    {
        std::vector<std::string> moves, sequences;
        store::LoadMoveFile(client.session().store().dataDir(), id, true, moves, sequences);
        if (ezf) *ezf = sequences;
        return moves;
    }

    static bool idle(Client& client)
    {
        return waitFor([&] {
            return client.connection().task() == net::Task::Idle &&
                   client.session().store().ZAU.empty() && client.session().store().EZA.empty();
        });
    }

    static void sendMove(Client& client, const std::string& line)
    {
        client.session().storeOwner().queueMove(line);
        client.session().games().sendNow();
    }

    // demo1, Black in game 100002 after 1.d4, plays 1...e5 and records
    // 2.dxe5 Nc6 3.Nf3 Qe7 in its window.
    void recordLine(ui::TfrmSchach1* w, const QString& name, bool secret)
    {
        dragPiece(*w->board(), e7, e5);
        ASSERT_TRUE(w->AktionOffen());
        w->findChild<QToolButton*>(QStringLiteral("btnZFstart"))->click();
        ASSERT_TRUE(w->ZFAufnahme());
        dragPiece(*w->board(), d4, e5);
        dragPiece(*w->board(), b8, c6);
        dragPiece(*w->board(), g1, f3);
        dragPiece(*w->board(), d8, e7);
        NameDialogDriver driver(name, secret);
        w->findChild<QPushButton*>(QStringLiteral("btnZFEnd"))->click();
        ASSERT_TRUE(driver.seen);
        EXPECT_FALSE(w->ZFAufnahme());
    }

    // demo1 records the line in its window and sends it with 1...e5.
    void recordAndSend(Client& demo1, const QString& name, bool secret)
    {
        ASSERT_TRUE(demo1.sync());
        windowsFor(demo1);
        ui::TfrmSchach1* w = open(demo1, "100002");
        ASSERT_NE(w, nullptr);
        recordLine(w, name, secret);
        ASSERT_EQ(w->MeineZugfolgen().size(), 1);
        ASSERT_TRUE(w->close());
        ASSERT_TRUE(idle(demo1));
    }

    // After a synchronisation, whether demo1 may move in game 100002.
    static bool demo1ToMove(Client& demo1)
    {
        ui::TfrmSchach1* w = open(demo1, "100002");
        const bool toMove = w && w->DarfZiehen();
        if (w) w->close();
        return toMove;
    }

    DemoServer server;
    QStringList asked;
};

} // namespace

TEST_F(SequencesE2E, ASecretSequenceIsPlayedByTheServerAndDroppedWhenTheReplyDiffers)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    windowsFor(demo1);

    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    recordLine(w, QStringLiteral("Abtausch"), true);
    ASSERT_EQ(w->MeineZugfolgen().size(), 1);
    EXPECT_TRUE(w->MeineZugfolgen().first().secret);
    // The recording is gone from the board: only the own move is shown.
    EXPECT_EQ(w->notation()->model().currentZug().SideToMove, 1);
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[e5], -chess::kPawn);
    EXPECT_EQ(board[d4], chess::kPawn);

    ASSERT_TRUE(w->close());
    ASSERT_TRUE(idle(demo1));

    // demo2 plays the expected reply: the server answers 2...Nc6 at once.
    ASSERT_TRUE(demo2.sync());
    sendMove(demo2, "100002;3;33440;dxe5;;;;;;;");
    ASSERT_TRUE(idle(demo2));
    ASSERT_TRUE(demo1.sync());
    auto lines = moveFile(demo1, "100002");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 5), "71520");
    w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Zugliste().size(), 4);
    w->board()->GetStellung(board);
    EXPECT_EQ(board[c6], -chess::kKnight);
    EXPECT_FALSE(w->DarfZiehen());
    ASSERT_TRUE(w->close());

    // The rest of the line waits for 3.Nf3; demo2 plays 3.Nc3 instead, which
    // spends it: no answer comes.
    ASSERT_TRUE(demo2.sync());
    sendMove(demo2, "100002;5;01220;Sc3;;;;;;;");
    ASSERT_TRUE(idle(demo2));
    ASSERT_TRUE(demo1.sync());
    lines = moveFile(demo1, "100002");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(demo1ToMove(demo1));
}

TEST_F(SequencesE2E, ADifferentFirstReplyDiscardsTheSecretSequence)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    recordAndSend(demo1, QString(), true);

    ASSERT_TRUE(demo2.sync());
    sendMove(demo2, "100002;3;12320;c4;;;;;;;");
    ASSERT_TRUE(idle(demo2));
    ASSERT_TRUE(demo1.sync());
    ASSERT_EQ(moveFile(demo1, "100002").size(), 3u);
    EXPECT_TRUE(demo1ToMove(demo1));
}

TEST_F(SequencesE2E, AnOpenSequenceIsAcceptedUpToAMoveOfItsAuthorAndThenAnswered)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    recordAndSend(demo1, QStringLiteral("Damengambit; abgelehnt"), false);

    // demo2 sees the proposal in its window.
    ASSERT_TRUE(demo2.sync());
    std::vector<std::string> ezf;
    moveFile(demo2, "100002", &ezf);
    ASSERT_EQ(ezf.size(), 1u);
    windowsFor(demo2);
    ui::TfrmSchach1* w2 = open(demo2, "100002");
    ASSERT_NE(w2, nullptr);
    auto* proposals = w2->findChild<QPushButton*>(QStringLiteral("btnZFs"));
    ASSERT_TRUE(proposals->isVisible());
    proposals->click();
    ui::TfrmEventual* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = w2->findChild<ui::TfrmEventual*>()) && dialog->isVisible(); }));
    ASSERT_EQ(dialog->rowCount(), 1);
    auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("sgZugfolgen"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Damengambit, abgelehnt"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("dxe5 Sc6 Sf3"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualItemRect(grid->item(0, 1)).center());
    EXPECT_EQ(dialog->selectedIndex(), 3);

    // One move back is demo2's own 3.Nf3: accepting up to it is refused, and
    // the game board shows the position the dialog is at.
    dialog->findChild<QToolButton*>(QStringLiteral("btnPrev"))->click();
    chess::TSchachbrett board;
    w2->board()->GetStellung(board);
    EXPECT_EQ(board[f3], chess::kKnight);
    EXPECT_EQ(board[d8], -chess::kQueen);
    asked.clear();
    dialog->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
    EXPECT_TRUE(asked.contains(
        QStringLiteral("Sie können Zugfolgen nur bis gegnerischen Zug annehmen, Sie müssen "
                       "danach wieder am Zug sein.")));
    ASSERT_TRUE(dialog->isVisible());

    // Up to demo1's second answer, 3...Qe7.
    dialog->findChild<QToolButton*>(QStringLiteral("btnLast"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
    ASSERT_TRUE(waitFor([&] {
        return w2->ZFAngenommen() == QString::fromStdString(ezf[0]).section(QLatin1Char(';'), 0, 0);
    }));
    EXPECT_EQ(w2->ZFBisZug(), QStringLiteral("3"));
    // 2.dxe5 took a pawn: it joins the captured pieces beside Black.
    EXPECT_FALSE(w2->findChild<QLabel*>(QStringLiteral("igo1"))->isHidden());
    EXPECT_TRUE(w2->findChild<QLabel*>(QStringLiteral("igo2"))->isHidden());
    w2->board()->GetStellung(board);
    EXPECT_EQ(board[e7], -chess::kQueen);
    EXPECT_TRUE(w2->DarfZiehen());

    // demo2's own move, 4.Bf4, goes with the acceptance.
    dragPiece(*w2->board(), c1, f4);
    ASSERT_TRUE(w2->AktionOffen());
    ASSERT_TRUE(w2->close());
    ASSERT_TRUE(idle(demo2));

    ASSERT_TRUE(demo1.sync());
    const auto lines = moveFile(demo1, "100002");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5].substr(0, 5), "73640");
    EXPECT_EQ(lines[6].substr(0, 5), "02350");
}
