// The correspondence game window against qvserver --demo: demo1 plays in
// real windows (mouse on the board, keys in the text fields); demo2 answers
// through its own session, or through the windows once they are handed over.

#include "e2efixture.h"

#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"
#include "widgets/notation.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Mailbox squares.
constexpr int e7 = 85, e5 = 65, e4 = 55, f3 = 46, d7 = 84, d5 = 64;

// Each test gets its own demo server and a dialog responder that records every question the game
// windows ask in asked, answering Yes where Yes is offered and Ok otherwise, so sends, draws and
// resignations are always confirmed.
class GameWindowE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server's output goes into the failure message, and the test stops here if the server
        // did not come up.
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                asked << text;
                if (buttons & QMessageBox::Yes) return QMessageBox::Yes;
                return QMessageBox::Ok;
            });
    }
    // The responder captures this, so it is reset before the fixture goes away.
    void TearDown() override { ui::SetGameDialogResponder({}); }

    // Hands the game windows to that client's session.
    static void windowsFor(Client& client)
    {
        // Tests call this for demo1 before opening its games, and for demo2 only after demo1's
        // part is finished.
        ui::CreateGameWindows(client.mainWindow(), client.session());
    }

    // Returns nullptr unless OpenStoredGame reports Opened and one of slots 1 to 6 holds a visible
    // window with that game id; the lowest such slot wins.
    static ui::TfrmSchach1* open(Client& client, const char* id, bool watched = false)
    {
        const auto result = ui::OpenStoredGame(client.session(), QString::fromLatin1(id), watched);
        if (result != ui::OpenGameResult::Opened) return nullptr;
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->SpielID() == QLatin1String(id) && w->isVisible())
                return w;
        return nullptr;
    }

    // Reads the move file from the client's own data directory; only the move lines are returned
    // and the sequences are dropped.
    static std::vector<std::string> moveFile(Client& client, const char* id)
    {
        std::vector<std::string> moves, sequences;
        store::LoadMoveFile(client.session().store().dataDir(), id, true, moves, sequences);
        return moves;
    }

    // True only once the connection has no task and the store's ZAU list is empty, so anything the
    // window queued has gone to the server.
    static bool idle(Client& client)
    {
        return waitFor([&] {
            return client.connection().task() == net::Task::Idle &&
                   client.session().store().ZAU.empty();
        });
    }

    DemoServer server;
    // Question texts in the order they were asked, compared against ui::Tr strings.
    QStringList asked;
};

} // namespace

TEST_F(GameWindowE2E, AMoveWithCommentAndMessageReachesTheOpponentAndTheAnswerRefreshesTheWindow)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    windowsFor(demo1);

    // In game 100002 demo2 (White) opened with d4; demo1 plays Black.
    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    // demo1 plays Black, so the board shows Black at the bottom, and it is demo1's turn after
    // White's opening move.
    EXPECT_FALSE(w->WeissUnten());
    EXPECT_TRUE(w->DarfZiehen());
    EXPECT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("memNachricht"))->toPlainText(),
              QStringLiteral("Hallo, auf eine gute Partie."));

    // Dragging e7 (85) to e5 (65) opens an action without sending it; AusgangZug holds the move
    // code that demo2's move file must show.
    dragPiece(*w->board(), e7, e5);
    ASSERT_TRUE(w->AktionOffen());
    EXPECT_EQ(w->AusgangZug(), QStringLiteral("64440"));
    QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edSend")),
                     QStringLiteral("Klar; solide"));
    QTest::keyClicks(w->findChild<QPlainTextEdit*>(QStringLiteral("edMessag")),
                     QStringLiteral("Danke, viel Erfolg!"));

    // Closing with an open action asks "zugsenden"; the Yes sends the move and the window hides.
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(asked.contains(ui::Tr("zugsenden")));
    EXPECT_TRUE(w->isHidden());
    ASSERT_TRUE(idle(demo1));

    ASSERT_TRUE(demo2.sync());
    const auto lines = moveFile(demo2, "100002");
    // White's opening move plus demo1's answer.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 5), "64440");
    EXPECT_NE(lines[1].find("Klar"), std::string::npos);
    EXPECT_NE(lines[1].find("solide"), std::string::npos);
    EXPECT_NE(lines[1].find("Danke, viel Erfolg!"), std::string::npos);

    // demo1 looks at the game again while demo2 answers with Nf3.
    w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->DarfZiehen());
    EXPECT_EQ(w->Zugliste().size(), 2);
    // demo2 answers without a window, through its store owner; sendNow pushes the move at once,
    // and demo1's open window must pick it up as the third list entry.
    demo2.session().storeOwner().queueMove("100002;3;06250;Sf3;;;;Dein Zug.;;;");
    demo2.session().games().sendNow();
    ASSERT_TRUE(waitFor([&] { return w->Zugliste().size() == 3; }));
    // The window applied exactly one incoming move to its board.
    EXPECT_EQ(w->appliedMoves(), 1);
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    // White pieces are positive and Black pieces negative on the board array.
    EXPECT_EQ(board[f3], chess::kKnight);
    EXPECT_EQ(board[e5], -chess::kPawn);
    EXPECT_TRUE(w->DarfZiehen());
    EXPECT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("memNachricht"))->toPlainText(),
              QStringLiteral("Dein Zug."));
}

TEST_F(GameWindowE2E, AnIllegalDragIsRefusedAndUndoRestoresThePosition)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    windowsFor(demo1);
    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    chess::TSchachbrett before;
    w->board()->GetStellung(before);

    // A pawn cannot go from e7 to e4 in one move, so the drag is refused: no action opens and the
    // position stays as it was.
    dragPiece(*w->board(), e7, e4);
    EXPECT_FALSE(w->AktionOffen());
    chess::TSchachbrett now;
    w->board()->GetStellung(now);
    EXPECT_EQ(now, before);

    // A legal d7-d5 opens an action, which the undo button then takes back.
    dragPiece(*w->board(), d7, d5);
    ASSERT_TRUE(w->AktionOffen());
    EXPECT_TRUE(w->findChild<QToolButton*>(QStringLiteral("btnUndo"))->isEnabled());
    w->findChild<QToolButton*>(QStringLiteral("btnUndo"))->click();
    EXPECT_FALSE(w->AktionOffen());
    EXPECT_TRUE(w->DarfZiehen());
    w->board()->GetStellung(now);
    EXPECT_EQ(now, before);
    // Only White's opening move remains in the list.
    EXPECT_EQ(w->Zugliste().size(), 1);

    ASSERT_TRUE(w->close());
    // With no open action, closing queues nothing and asks nothing.
    EXPECT_TRUE(demo1.session().store().ZAU.empty());
    EXPECT_FALSE(asked.contains(ui::Tr("zugsenden")));
}

TEST_F(GameWindowE2E, ADrawOfferedByDemo1IsAcceptedByDemo2)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    windowsFor(demo1);
    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    // A draw offer goes with a move, so the move is dragged first; the offer then marks the
    // outgoing action with an R.
    dragPiece(*w->board(), e7, e5);
    w->findChild<QToolButton*>(QStringLiteral("btnRemis"))->click();
    EXPECT_TRUE(asked.contains(ui::Tr("remisfrage")));
    EXPECT_TRUE(w->AusgangAktion().contains(QLatin1Char('R')));
    ASSERT_TRUE(w->close());
    ASSERT_TRUE(idle(demo1));

    ASSERT_TRUE(demo2.sync());
    windowsFor(demo2);
    // demo2 opens the same game only after demo1's offer has been sent and demo2 has synced.
    ui::TfrmSchach1* w2 = open(demo2, "100002");
    ASSERT_NE(w2, nullptr);
    // 1 marks a draw offer received from the opponent, which shows the answer button.
    EXPECT_EQ(w2->RemisStatus(), 1);
    auto* accept = w2->findChild<QPushButton*>(QStringLiteral("btnRemisAntw"));
    ASSERT_TRUE(accept->isVisible());
    // Cleared so that only demo2's questions are checked.
    asked.clear();
    accept->click();
    EXPECT_TRUE(asked.contains(ui::Tr("frageremisannehmen")));
    EXPECT_TRUE(w2->isHidden());
    ASSERT_TRUE(idle(demo2));

    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    EXPECT_EQ(demo1.session().store().OwnGames.find("100002")->text("ergebnis"), "1/2-1/2");
    EXPECT_EQ(demo2.session().store().OwnGames.find("100002")->text("ergebnis"), "1/2-1/2");
}

TEST_F(GameWindowE2E, AResignationEndsTheGameForBoth)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo1.sync());
    windowsFor(demo1);
    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    // demo1 resigns without a move on the board; the questions name the opponent in place of %s.
    w->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    // Two confirmations with aufg2Bestaet, then the send confirmation.
    EXPECT_EQ(asked.count(
                  ui::Tr("fragespielende").replace(QStringLiteral("%s"), QStringLiteral("demo2"))),
              2);
    EXPECT_TRUE(w->isHidden());
    ASSERT_TRUE(idle(demo1));

    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    // demo1 plays Black, so its resignation is recorded as 1-0 on both sides after a sync.
    EXPECT_EQ(demo1.session().store().OwnGames.find("100002")->text("ergebnis"), "1-0");
    EXPECT_EQ(demo2.session().store().OwnGames.find("100002")->text("ergebnis"), "1-0");
}

TEST_F(GameWindowE2E, AGameMatedOnTheBoardAsksToLeaveTheList)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    windowsFor(demo1);
    // Game 100004: demo2 walked into the fool's mate, demo1 won.
    ui::TfrmSchach1* w = open(demo1, "100004");
    ASSERT_NE(w, nullptr);
    // In a finished game the window shows the end notice and no longer lets demo1 move.
    EXPECT_TRUE(w->EndeGewonnen());
    EXPECT_FALSE(w->DarfZiehen());
    EXPECT_TRUE(w->noticeVisible());
    ASSERT_TRUE(w->close());
    // Closing a finished game asks "keineübertr"; the Yes takes the game off the list, which after
    // the next sync is gone from OwnGames.
    EXPECT_TRUE(asked.contains(ui::Tr("keineübertr")));
    ASSERT_TRUE(idle(demo1));
    ASSERT_TRUE(demo1.sync());
    EXPECT_EQ(demo1.session().store().OwnGames.find("100004"), nullptr);
}

TEST_F(GameWindowE2E, SendingWithTheWindowOpenShowsTheMoveAsTheServerHasIt)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    windowsFor(demo1);
    ui::TfrmSchach1* w = open(demo1, "100002");
    ASSERT_NE(w, nullptr);
    dragPiece(*w->board(), d7, d5);
    QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edSend")),
                     QStringLiteral("Symmetrisch"));
    // The send button sends at once while the window stays open, unlike closing, which hides it.
    w->findChild<QToolButton*>(QStringLiteral("btnSend"))->click();
    EXPECT_TRUE(asked.contains(ui::Tr("fragezugsenden")));
    EXPECT_FALSE(w->AktionOffen());
    EXPECT_TRUE(w->isVisible());
    // The server's copy of the move comes back and replaces the one shown.
    ASSERT_TRUE(waitFor([&] { return w->Zugliste().size() == 2; }));
    // The server's code for d7-d5, compared as the first five characters of the entry.
    EXPECT_EQ(w->Zugliste().at(1).left(5), QStringLiteral("63430"));
    EXPECT_TRUE(w->Zugliste().at(1).contains(QStringLiteral("Symmetrisch")));
    EXPECT_FALSE(w->DarfZiehen());
    // Once sent, the move can no longer be undone.
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("btnUndo"))->isEnabled());
    EXPECT_TRUE(idle(demo1));
}
