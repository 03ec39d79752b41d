// The correspondence game window on a local store, without a server: the
// slot rules, what the window shows and allows, and bad stored data.

#include "app/secretstore.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelines.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/promotionwindow.h"
#include "widgets/schalter.h"
#include "widgets/timelabel.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qv;

namespace {

// Drags a piece as a user would. It presses on the centre of square from, sends four move events
// with the left button held, at 1/4, 2/4, 3/4 and the full way, then releases on square to. With
// centres 100 pixels apart, the moves land 25, 50, 75 and 100 pixels along. Board indices use the
// rank plus one as the tens digit and the file plus one as the units digit, so 35 is e2, 55 is e4
// and 94 is d8.
void drag(widgets::TBrett& board, int from, int to)
{
    const QPoint a = board.squareCentre(from);
    const QPoint b = board.squareCentre(to);
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = a + (b - a) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), board.mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &move);
    }
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, b);
}

// Game records and move files in a temporary data folder, and the windows
// created for that session.
class GameWindowTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, used as both DataRoot and settings.DIR, with demo1
    // as the member. The failure text from createDirectories is collected but not checked. The
    // responder replaces every game dialog: it records the text in said and returns the answer
    // stored in answers for that exact text, otherwise Yes when Yes is offered and Ok when it is
    // not.
    void SetUp() override
    {
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.iniPath = dir.filePath(QStringLiteral("quorvel.ini"));
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
        form = std::make_unique<ui::TForm1>(state, &secrets);
        ui::CreateGameWindows(*form, *session);
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                said << text;
                if (answers.contains(text)) return answers.value(text);
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
    }
    // GameWindowSlots is global, so each test ends by removing the responder, hiding any window in
    // slots 1 to 6 and marking every slot free. The next test then starts with six free slots.
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot)) w->hide();
        for (auto& slot : ui::GameWindowSlots)
            slot.inUse = false;
    }

    // An own game of demo1 with the given move lines.
    store::TSpieleObj& addGame(const std::string& id, bool white,
                               const std::vector<std::string>& moves,
                               const std::string& opponent = "demo2")
    {
        // demo1 takes the given colour, 'W' or 'S', and "namew" and "names" put demo1 on that
        // side. "aktanzzug" is set to the number of move lines so that the record and the move
        // file agree. The returned reference stays in OwnGames, so tests can change fields on it
        // afterwards.
        store::TSpieleObj& g = session->store().OwnGames.add(id);
        g.fields.setCharacter("farbe", white ? 'W' : 'S');
        g.fields.setText("gegner", opponent);
        g.fields.setText("namew", white ? "demo1" : opponent);
        g.fields.setText("names", white ? opponent : "demo1");
        g.fields.setText("ergebnis", "*");
        g.fields.setInteger("aktanzzug", int(moves.size()));
        g.fields.setDateTime("ubdat", store::NowDateTime());
        g.computeDerived();
        writeMoves(id, moves);
        return g;
    }
    // Writes the move file as an own game. Tests also call it to change a game's moves while its
    // window is open.
    void writeMoves(const std::string& id, const std::vector<std::string>& moves)
    {
        ASSERT_EQ(store::SaveMoveFile(session->store().dataDir(), moves, id, true),
                  store::StoreError::None);
    }
    // Closing a window hides it, so hidden windows are skipped. A nullptr result means no window
    // for that id is showing.
    ui::TfrmSchach1* windowOf(const QString& id)
    {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == id && !w->isHidden())
                return w;
        return nullptr;
    }
    // Reads a child label by its object name, such as the player names and the coordinate labels.
    QString label(ui::TfrmSchach1* w, const char* name)
    {
        return w->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    app::MemorySecretStore secrets;
    std::unique_ptr<ui::TForm1> form;
    // Every text the dialog responder was shown, in order. Tests clear it before the step they
    // check.
    QStringList said;
    QHash<QString, QMessageBox::StandardButton> answers; // by question, else Yes
};

} // namespace

TEST_F(GameWindowTest, AnOpenGameComesForwardAndASeventhWindowIsRefused)
{
    // Seven games but only six slots. Opening the same game a second time brings its window
    // forward instead of making another one.
    for (int i = 1; i <= 7; ++i)
        addGame(std::to_string(100000 + i), true, {});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100001"), false),
              ui::OpenGameResult::Opened);
    EXPECT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100001"), false),
              ui::OpenGameResult::BroughtForward);
    for (int i = 2; i <= 6; ++i)
        ASSERT_EQ(ui::OpenStoredGame(*session, QString::number(100000 + i), false),
                  ui::OpenGameResult::Opened);
    EXPECT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100007"), false),
              ui::OpenGameResult::NoFreeSlot);
    // Once games 1 to 6 fill all slots, the seventh is refused with NoFreeSlot and the
    // zuvieleFenster message.
    EXPECT_TRUE(said.contains(ui::Tr("zuvieleFenster")));
    // Closing one frees its slot for the refused game.
    ASSERT_TRUE(windowOf(QStringLiteral("100003"))->close());
    EXPECT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100007"), false),
              ui::OpenGameResult::Opened);
}

TEST_F(GameWindowTest, AFutureStartForbidsMovingAndARunningGameAllowsIt)
{
    store::TSpieleObj& later = addGame("100011", true, {});
    // A "ShowSek" of 3600, applied by computeDerived, makes 100011 a game that has not begun, so
    // the window forbids moving and says so in its notice. 100012 has no such value and allows
    // moving.
    later.fields.setInteger("ShowSek", 3600);
    later.computeDerived();
    addGame("100012", true, {});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100011"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100011"));
    EXPECT_FALSE(w->DarfZiehen());
    EXPECT_TRUE(w->noticeText().startsWith(QStringLiteral("Partie hat noch nicht begonnen")));
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100012"), false),
              ui::OpenGameResult::Opened);
    EXPECT_TRUE(windowOf(QStringLiteral("100012"))->DarfZiehen());
}

TEST_F(GameWindowTest, RotatingTwiceRestoresTheLayoutAndNamesInParenthesesAreShownAlone)
{
    // d4 e5 dxe5: a captured black pawn.
    addGame("100021", true, {"13330", "64440", "33440"}, "demo2 (Dieter Beispiel)");
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100021"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100021"));
    // The opponent's stored name "demo2 (Dieter Beispiel)" is shown as the part in parentheses
    // only. demo1 plays White and is shown below.
    EXPECT_EQ(label(w, "lblOben"), QStringLiteral("Dieter Beispiel"));
    EXPECT_EQ(label(w, "lblUnten"), QStringLiteral("demo1"));

    // Captures the layout as one list. Entries 0 to 3 are the upper and lower names and the first
    // file and rank labels. Entries 4 to 18 hold the visibility of igo1 to igo15, and 19 to 33
    // that of igu1 to igu15, with "x" for shown.
    auto layout = [&] {
        QStringList l{label(w, "lblOben"), label(w, "lblUnten"), label(w, "lblFile1"),
                      label(w, "lblRank1")};
        for (const char* prefix : {"igo", "igu"})
            for (int i = 1; i <= 15; ++i) {
                auto* img = w->findChild<QLabel*>(QString::fromLatin1(prefix) + QString::number(i));
                l << (img->isHidden() ? QStringLiteral("-") : QStringLiteral("x"));
            }
        return l;
    };
    const QStringList before = layout();
    EXPECT_EQ(before.mid(4, 15).count(QStringLiteral("x")),
              1); // the black pawn, next to Black above
    w->Brettdrehen1Click();
    const QStringList turned = layout();
    EXPECT_EQ(turned[0], QStringLiteral("demo1"));
    // After one turn, demo1 is above, the files start at H, and the single captured pawn has moved
    // to entries 19 to 33. A second turn must give back the first list entry for entry.
    EXPECT_EQ(turned[2], QStringLiteral("H"));
    EXPECT_EQ(turned.mid(19, 15).count(QStringLiteral("x")), 1);
    w->Brettdrehen1Click();
    EXPECT_EQ(layout(), before);
}

TEST_F(GameWindowTest, RefreshAppliesOnlyNewMovesAndReplaysAChangedOne)
{
    // demo1 plays Black and White's first move is stored, so demo1 is to move.
    store::TSpieleObj& g = addGame("100031", false, {"14340"});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100031"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100031"));
    ASSERT_TRUE(w->DarfZiehen());

    // Two new moves arrive (an own one sent elsewhere, and the answer).
    writeMoves("100031", {"14340", "64440;;;;;Hallo", "06250"});
    g.fields.setInteger("aktanzzug", 3);
    // announce on OwnGames makes the open window reload. It lists all three moves but applies only
    // the two new ones to its board.
    session->storeOwner().announce({net::StoreList::OwnGames});
    EXPECT_EQ(w->Zugliste().size(), 3);
    EXPECT_EQ(w->appliedMoves(), 2);

    // The first move was stored differently: the game is built again.
    writeMoves("100031", {"13330", "64440", "06250", "71520"});
    g.fields.setInteger("aktanzzug", 4);
    // The stored first move now differs (d2-d4 instead of e2-e4), so the window cannot simply
    // append. All four moves are applied from the start, as appliedMoves shows.
    Q_EMIT session->games().gameMovesArrived(QStringLiteral("100031"), true);
    EXPECT_EQ(w->Zugliste().size(), 4);
    EXPECT_EQ(w->appliedMoves(), 4);
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[54], chess::kPawn); // d4
    EXPECT_EQ(board[35], chess::kPawn); // e2: the e-pawn stayed at home in the stored game
    EXPECT_EQ(board[55], chess::kEmpty);
}

TEST_F(GameWindowTest, BadStoredDataGivesAClearMessageAndDamagesNothing)
{
    // 100041 contains an unreadable move line. 100042 plays e2-e4 twice, which cannot be legal.
    // 100043 is well formed and is used after the loop.
    addGame("100041", true, {"14340", "9944x", "06250"});
    addGame("100042", true, {"14340", "14340"});
    addGame("100043", true, {"14340"});
    // The store is saved first so that its bytes on disk can be compared after the refused opens.
    ASSERT_EQ(session->storeOwner().save(store::kTagSPJ), store::StoreError::None);
    const auto storeBytes = [&] {
        std::ifstream in(session->store().storePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = storeBytes();

    struct Case {
        const char* id;
        ui::OpenGameResult result;
    };
    for (const Case& c : {Case{"100041", ui::OpenGameResult::OutOfStep},
                          Case{"100042", ui::OpenGameResult::OutOfStep}}) {
        SCOPED_TRACE(c.id);
        said.clear();
        EXPECT_EQ(ui::OpenStoredGame(*session, QString::fromLatin1(c.id), false), c.result);
        EXPECT_EQ(windowOf(QString::fromLatin1(c.id)), nullptr);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(
            said.first().startsWith(ui::Tr("msgzugfehler").section(QLatin1Char('%'), 0, 0)));
        // A refused game must give back its slot, so no slot may stay in use.
        for (const auto& slot : ui::GameWindowSlots)
            EXPECT_FALSE(slot.inUse);
    }
    EXPECT_EQ(storeBytes(), before);

    // A move file with fewer lines than the record: out of step, the record
    // is reset so that the next synchronisation loads the game again.
    session->store().OwnGames.find("100043")->fields.setInteger("aktanzzug", 5);
    said.clear();
    EXPECT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100043"), false),
              ui::OpenGameResult::OutOfStep);
    EXPECT_TRUE(said.contains(ui::Tr("SpielstandErr")));
    // Worked: the record claims 5 moves but the file holds 1. The open is refused with
    // SpielstandErr and "aktanzzug" is reset to 0.
    EXPECT_EQ(session->store().OwnGames.find("100043")->integer("aktanzzug"), 0);
}

TEST_F(GameWindowTest, CommentsWithSeparatorsAndLineBreaksStayOneOutboxLine)
{
    addGame("100051", true, {});
    state.settings.SendBestaet = false;
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100051"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100051"));
    drag(*w->board(), 35, 55); // e2-e4
    ASSERT_TRUE(w->AktionOffen());
    auto* pub = w->findChild<QLineEdit*>(QStringLiteral("edSend"));
    // setText does not emit textEdited, which Qt sends only for user edits, so the signal is
    // emitted here by hand for the window to take the comment.
    pub->setText(QStringLiteral("a;b\\c"));
    Q_EMIT pub->textEdited(pub->text());
    w->findChild<QPlainTextEdit*>(QStringLiteral("edMessag"))
        ->setPlainText(QStringLiteral("Zeile 1;\r\nZeile 2\nEnde"));
    // Closing with a pending move queues it in ZAU as a single line. The checks read its fields by
    // number: the game id, "1", the move code, the comment with its ';' and '\' intact, and the
    // message with each CRLF or LF written as \n.
    ASSERT_TRUE(w->close());
    ASSERT_EQ(session->store().ZAU.size(), 1u);
    const std::string line = session->store().ZAU.front();
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(store::SplitField(line, ';', 1), "100051");
    EXPECT_EQ(store::SplitField(line, ';', 2), "1");
    EXPECT_EQ(store::SplitField(line, ';', 3), "14340");
    EXPECT_EQ(store::SplitField(line, ';', 6), "a;b\\c");
    EXPECT_EQ(store::SplitField(line, ';', 8), "Zeile 1;\\nZeile 2\\nEnde");
    EXPECT_EQ(store::SplitField(line, ';', 11), "");
    // The store file takes it back as the same line.
    store::TLocalStore reread(session->store().dataDir());
    ASSERT_EQ(reread.LoadMainData().status, store::LoadReport::Status::Ok);
    EXPECT_EQ(reread.ZAU, session->store().ZAU);
}

TEST_F(GameWindowTest, AMoveForAGameThatLeftTheStoreIsNotQueued)
{
    addGame("100061", true, {});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100061"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100061"));
    drag(*w->board(), 35, 55);
    ASSERT_TRUE(w->AktionOffen());
    // The game leaves OwnGames while its move is pending. On close the move is dropped instead of
    // queued, and msgpartieweg names the game in place of %s.
    session->store().OwnGames.remove("100061");
    said.clear();
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(session->store().ZAU.empty());
    EXPECT_TRUE(said.contains(
        ui::Tr("msgpartieweg").replace(QStringLiteral("%s"), QStringLiteral("100061"))));
}

TEST(GameLines, OutboxMessageAndLabels)
{
    // Each of CRLF, CR and LF becomes the two characters \n, and ';' becomes \;.
    EXPECT_EQ(ui::OutboxMessage(QStringLiteral("a\r\nb\rc\nd;e")),
              QStringLiteral("a\\nb\\nc\\nd\\;e"));
    // Cut to 800 characters, never between a backslash and what it escapes.
    const QString semis = QString(900, QLatin1Char(';'));
    // Worked: 900 semicolons would escape to 1800 characters. The cut to 800 must not split a "\;"
    // pair, so the length stays even. 900 plain letters are simply cut to 800.
    const QString cut = ui::OutboxMessage(semis);
    EXPECT_LE(cut.size(), 800);
    EXPECT_EQ(cut.size() % 2, 0);
    EXPECT_EQ(ui::OutboxMessage(QString(900, QLatin1Char('x'))).size(), 800);
    EXPECT_EQ(ui::PlayerLabelName(QStringLiteral("demo2 (Dieter Beispiel)")),
              QStringLiteral("Dieter Beispiel"));
    EXPECT_EQ(ui::PlayerLabelName(QStringLiteral("demo2")), QStringLiteral("demo2"));
    // After the empty move field come think time, public comment, private comment and message, and
    // the message's \n turns back into a line break.
    const ui::MoveComment c =
        ui::ParseMoveComment(QStringLiteral(";1d 02:00;gut;geheim;Hallo\\nDu"));
    EXPECT_EQ(c.message, QStringLiteral("Hallo\nDu"));
    // With these flags the think time appears in parentheses and the private comment in brackets
    // after the given label.
    EXPECT_EQ(ui::ShownComment(c, true, true, false, QStringLiteral("privat")),
              QStringLiteral("(1d 02:00) gut [ privat: geheim ]"));
    // A private part can also sit in braces inside the public comment.
    EXPECT_EQ(ui::ShownComment(ui::ParseMoveComment(QStringLiteral("offen{verdeckt}")), true, true,
                               false, QStringLiteral("privat")),
              QStringLiteral("offen [ privat: verdeckt ]"));
}

TEST_F(GameWindowTest, AMoveWaitingInTheOutboxIsShownAndUndoTakesItBack)
{
    addGame("100071", true, {});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100071"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100071"));
    drag(*w->board(), 35, 55);
    // Not connected: sending keeps the move pending, closing queues it.
    w->DoBtnSend(false);
    EXPECT_TRUE(said.contains(ui::Tr("nichtverbunden")));
    EXPECT_TRUE(w->AktionOffen());
    ASSERT_TRUE(w->close());
    ASSERT_EQ(session->store().ZAU.size(), 1u);

    said.clear();
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100071"), false),
              ui::OpenGameResult::Opened);
    w = windowOf(QStringLiteral("100071"));
    // On reopening, the queued move is shown on the board with SyncZüge, and moving is blocked.
    // btnUndoClick removes it from ZAU and restores the position before it.
    EXPECT_TRUE(said.contains(ui::Tr("SyncZüge")));
    EXPECT_FALSE(w->DarfZiehen());
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[55], chess::kPawn);
    ASSERT_TRUE(w->btnUndoClick());
    EXPECT_TRUE(session->store().ZAU.empty());
    EXPECT_TRUE(w->DarfZiehen());
    w->board()->GetStellung(board);
    EXPECT_EQ(board[35], chess::kPawn);
    EXPECT_EQ(board[55], chess::kEmpty);
}

TEST_F(GameWindowTest, AMateOnTheBoardIsSentWithItsLetterAndCommentsWaitForTheOwnTurn)
{
    // 1.f3 e5 2.g4: demo1 (Black) mates with Qh4.
    addGame("100081", false, {"15250", "64440", "16360"});
    addGame("100082", false, {});
    // In 100082, demo1 is Black and no move is stored, so White is to move. Text typed into the
    // comment field is then refused with msggegneramzugnocom.
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100082"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* waiting = windowOf(QStringLiteral("100082"));
    ASSERT_FALSE(waiting->DarfZiehen());
    auto* comment = waiting->findChild<QLineEdit*>(QStringLiteral("edSend"));
    QTest::keyClicks(comment, QStringLiteral("abc"));
    EXPECT_TRUE(comment->text().isEmpty());
    EXPECT_TRUE(said.contains(ui::Tr("msggegneramzugnocom")));

    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100081"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100081"));
    ASSERT_TRUE(w->DarfZiehen());
    // d8 to h4 (94 to 58) mates. The window reports mattwon and sets action "SM" with move code
    // "73370": the rank and file digits of the from and to squares, counted from 0 (d8 is 7,3 and
    // h4 is 3,7).
    drag(*w->board(), 94, 58);
    ASSERT_TRUE(w->AktionOffen());
    EXPECT_TRUE(said.contains(ui::Tr("mattwon")));
    EXPECT_EQ(w->AusgangAktion(), QStringLiteral("SM"));
    EXPECT_EQ(w->AusgangZug(), QStringLiteral("73370"));
    // Braces are dropped from typed text, so "{Matt}" arrives as "Matt".
    QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edSend")), QStringLiteral("{Matt}"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edSend"))->text(), QStringLiteral("Matt"));
}

TEST_F(GameWindowTest, DecliningADrawWithoutMovingAsksBeforeClosing)
{
    store::TSpieleObj& g = addGame("100091", true, {"14340", "64440"});
    // "status" R gives RemisStatus 1. Answering No to frageremisannehmen declines the draw, which
    // sets action "N".
    g.fields.setText("status", "R");
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100091"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100091"));
    ASSERT_EQ(w->RemisStatus(), 1);
    answers[ui::Tr("frageremisannehmen")] = QMessageBox::No;
    w->btnRemisClick();
    EXPECT_TRUE(w->AktionOffen());
    EXPECT_EQ(w->AusgangAktion(), QStringLiteral("N"));

    // "remisabl": Yes means the member still wants to move, the window stays.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(said.contains(ui::Tr("remisabl")));
    // No drops the decline; "remisclose" No keeps the window open too.
    answers[ui::Tr("remisabl")] = QMessageBox::No;
    answers[ui::Tr("remisclose")] = QMessageBox::No;
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->AktionOffen());
    answers[ui::Tr("remisclose")] = QMessageBox::Yes;
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(session->store().ZAU.empty());
}

TEST_F(GameWindowTest, ARapidGameShowsItsClocksAndRotationCarriesThem)
{
    store::TSpieleObj& g = addGame("100101", false, {"14340"});
    g.fields.setInteger("rapid_gesamtzeit", 1800);
    g.fields.setInteger("rapid_restzeitw", 600);
    g.fields.setInteger("rapid_restzeits", 300);
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100101"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100101"));
    // demo1 plays Black: Black's clock below, running, as Black is to move.
    ASSERT_TRUE(w->clockBelow()->isVisibleTo(w));
    // The stored seconds are shown in milliseconds: 300 s gives 300000. Black's clock runs from
    // the moment of opening, hence the 2000 ms tolerance. White's stopped clock shows exactly
    // 600000.
    EXPECT_NEAR(double(w->clockBelow()->remaining()), 300000.0, 2000.0);
    EXPECT_TRUE(w->clockBelow()->Running());
    EXPECT_EQ(w->clockAbove()->remaining(), 600000);
    EXPECT_FALSE(w->clockAbove()->Running());
    // Turning the board swaps the clocks with the sides, including which one runs.
    w->Brettdrehen1Click();
    EXPECT_TRUE(w->clockAbove()->Running());
    EXPECT_FALSE(w->clockBelow()->Running());
    EXPECT_EQ(w->clockBelow()->remaining(), 600000);
    w->Brettdrehen1Click();
    EXPECT_TRUE(w->clockBelow()->Running());
    EXPECT_EQ(w->clockAbove()->remaining(), 600000);
}

TEST_F(GameWindowTest, APromotionToAKnightIsWrittenWithS)
{
    store::TSpieleObj& g = addGame("100111", true, {});
    // startfen sets up a White pawn on a7 and the two kings.
    g.fields.setText("startfen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    g.computeDerived();
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100111"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100111"));
    ASSERT_TRUE(w->DarfZiehen());
    drag(*w->board(), 81, 91); // a7-a8
    ASSERT_NE(w->board()->pendingPromotion(), nullptr);
    // Releasing on a8 opens the promotion chooser, and no move is taken until a piece is chosen.
    EXPECT_FALSE(w->AktionOffen()); // nothing happens before the piece is chosen
    // Button 2 picks the knight, which the move code writes as S: "6070S" for a7-a8.
    w->board()->pendingPromotion()->button(2)->click();
    // The action is set only after the chooser is answered, so the test waits up to 2 seconds for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->AktionOffen(); }, 2000));
    EXPECT_EQ(w->AusgangZug(), QStringLiteral("6070S"));
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[91], chess::kKnight);
}

TEST_F(GameWindowTest, CursorKeysInAnEmptyTextFieldNavigateAndTypingAJumpsBack)
{
    addGame("100121", true, {"14340", "64440", "06250", "71520"});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100121"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100121"));
    auto* message = w->findChild<QPlainTextEdit*>(QStringLiteral("edMessag"));
    auto* navi = w->findChild<QLabel*>(QStringLiteral("lblNavi"));
    // Each Left press in the empty message field steps back one move and shows lblNavi. From four
    // moves, two presses give the position after 1.e4 e5, with the knights still on g1 (27) and b8
    // (92).
    QTest::keyClick(message, Qt::Key_Left);
    QTest::keyClick(message, Qt::Key_Left);
    EXPECT_FALSE(navi->isHidden());
    // Two moves back: after 1.e4 e5.
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[27], chess::kKnight);
    EXPECT_EQ(board[92], -chess::kKnight);
    EXPECT_EQ(board[65], -chess::kPawn);
    // A legal move while looking back is refused with "navimsg".
    drag(*w->board(), 34, 54); // d2-d4
    EXPECT_FALSE(w->AktionOffen());
    EXPECT_TRUE(said.contains(ui::Tr("navimsg")));
    // Typing a comment goes to the last move first.
    QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edSend")), QStringLiteral("x"));
    EXPECT_TRUE(navi->isHidden());
}

TEST_F(GameWindowTest, AnOverdueOpponentOffersAbortOrThinkTimeClaimOnlyOnline)
{
    struct Case {
        const char* id;
        bool mayAbort;       // darfabbrechen
        int opponentDays;    // gegresttage
        const char* caption; // of the menu item, a language key; null: not offered
    };
    // With "gegresttage" -1 and darfabbrechen set, the button offers abbrverd. With -2 and
    // darfabbrechen unset, it offers BZReklam. With 3 the button is hidden.
    for (const Case& c :
         {Case{"100131", true, -1, "abbrverd"}, Case{"100132", false, -2, "BZReklam"},
          Case{"100133", false, 3, nullptr}}) {
        SCOPED_TRACE(c.id);
        store::TSpieleObj& g = addGame(c.id, true, {"14340"});
        g.fields.setInteger("anztagefuerzuege", 10);
        g.fields.setInteger("anzzuegefuertage", 5);
        g.fields.setInteger("gegresttage", c.opponentDays);
        g.fields.setBoolean("darfabbrechen", c.mayAbort);
        g.computeDerived();
        said.clear();
        ASSERT_EQ(ui::OpenStoredGame(*session, QString::fromLatin1(c.id), false),
                  ui::OpenGameResult::Opened);
        ui::TfrmSchach1* w = windowOf(QString::fromLatin1(c.id));
        auto* button = w->findChild<QToolButton*>(QStringLiteral("btnAbbrechen"));
        auto* item = w->findChild<QAction*>(QStringLiteral("mnuAbbrechen"));
        EXPECT_EQ(!button->isHidden(), c.caption != nullptr);
        if (c.caption) {
            EXPECT_EQ(item->text(), ui::Tr(c.caption));
            // Any notice from opening is closed first. Without a connection, clicking the button
            // only brings up msgoptonlyonline.
            w->closeNotice();
            button->click();
            EXPECT_TRUE(said.contains(ui::Tr("msgoptonlyonline")));
        }
        ASSERT_TRUE(w->close());
    }
}

TEST_F(GameWindowTest, ShowCommentsAndThinkTimesRebuildTheNotationComments)
{
    addGame("100141", true, {"14340;0d 01:00;Eröffnung;Plan A;", "64440;0d 02:00;;;"});
    ASSERT_EQ(ui::OpenStoredGame(*session, QStringLiteral("100141"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = windowOf(QStringLiteral("100141"));
    // GameText renders the whole notation with its comments, so each toggle is checked on that
    // text.
    auto text = [&] { return QString::fromStdString(w->notation()->model().GameText()); };
    const QString privat = ui::Tr("privat");
    EXPECT_TRUE(text().contains(QStringLiteral("(0d 01:00) Eröffnung [ ") + privat +
                                QStringLiteral(": Plan A ]")));
    EXPECT_TRUE(text().contains(QStringLiteral("(0d 02:00)")));

    auto* comments = w->findChild<QAction*>(QStringLiteral("mnuZeigeKomm"));
    auto* times = w->findChild<QAction*>(QStringLiteral("mnuZeigeBZ"));
    // Turning comments off keeps the think times, and turning times off removes those too. Turning
    // both back on restores the full text, and the notation stays at its last move.
    comments->trigger(); // off
    EXPECT_FALSE(state.settings.ShowComments);
    EXPECT_FALSE(text().contains(QStringLiteral("Eröffnung")));
    EXPECT_TRUE(text().contains(QStringLiteral("(0d 01:00)")));
    times->trigger(); // off
    EXPECT_FALSE(text().contains(QStringLiteral("0d 01:00")));
    comments->trigger();
    times->trigger();
    EXPECT_TRUE(text().contains(QStringLiteral("(0d 01:00) Eröffnung [ ") + privat +
                                QStringLiteral(": Plan A ]")));
    EXPECT_TRUE(w->notation()->IsAtEnd());
}

TEST_F(GameWindowTest, CastlingIsWrittenWithFOnlyInAChess960Game)
{
    // 1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5: White may castle king side.
    const std::vector<std::string> moves = {"14340", "64440", "06250", "71520", "05320", "75420"};
    struct Case {
        const char* id;
        const char* start; // eight letters: a Chess960 game
        int target;        // a Chess960 king castles by moving onto its rook
        const char* code;
    };
    // In a normal game the king moves two squares, e1 to g1 (27), and the code ends in 0. In
    // Chess960 the king is dragged onto its rook on h1 (28), and the code ends in F. Both leave
    // the king on g1 and the rook on f1.
    for (const Case& c :
         {Case{"100151", "", 27, "04060"}, Case{"100152", "RNBQKBNR", 28, "0406F"}}) {
        SCOPED_TRACE(c.id);
        store::TSpieleObj& g = addGame(c.id, true, moves);
        g.fields.setText("startfen", c.start);
        g.computeDerived();
        ASSERT_EQ(ui::OpenStoredGame(*session, QString::fromLatin1(c.id), false),
                  ui::OpenGameResult::Opened);
        ui::TfrmSchach1* w = windowOf(QString::fromLatin1(c.id));
        ASSERT_TRUE(w->DarfZiehen());
        drag(*w->board(), 25, c.target);
        ASSERT_TRUE(w->AktionOffen());
        EXPECT_EQ(w->AusgangZug(), QString::fromLatin1(c.code));
        chess::TSchachbrett board;
        w->board()->GetStellung(board);
        EXPECT_EQ(board[27], chess::kKing);
        EXPECT_EQ(board[26], chess::kRook);
        // Undo takes the move back so closing finds no pending move.
        w->btnUndoClick();
        ASSERT_TRUE(w->close());
    }
}
