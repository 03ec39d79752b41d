// The test board, the external engine in it and the printed game, with a
// real qvserver: a game window's test board takes the game, gets moves and
// a variation and saves a PGN file that qvtool reads back; Stockfish's
// analysis of a mate in two is played on the board; the printed page is a
// PDF whose text names the players and the moves.

#include "e2efixture.h"

#include "app/language.h"
#include "ui/aux/frmschachprobe.h"
#include "ui/chat/chatarea.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatview.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gameprint.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/engineadapter.h"
#include "widgets/notation.h"
#include "widgets/notationdialogs.h"
#include "widgets/uciengine.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Mailbox squares.
constexpr int b8 = 92, c6 = 73, f1 = 26, b5 = 62, c4 = 53, a1 = 21, a6 = 71;

// Each test loads the built-in language table with index 0 and starts a server. Both dialog
// responders append the shown text to said and answer Yes when Yes is offered, otherwise Ok, so no
// dialog blocks and the tests can check what was asked. TearDown deletes every test board still
// held in TestWindowSlots, resets the slots, removes the responders and clears the table. open
// creates a client's game windows, opens a stored game and returns the slot window with that id,
// or null.
class TestBoardE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            said << text;
            return QMessageBox::Ok;
        });
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                said << text;
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
    }
    void TearDown() override
    {
        // delete through data() on an empty pointer does nothing. Resetting each slot leaves every
        // test board slot free for the next test.
        for (auto& slot : ui::TestWindowSlots) {
            delete slot.window.data();
            slot = {};
        }
        ui::SetDialogResponder({});
        ui::SetGameDialogResponder({});
        app::Language().clear();
    }

    static ui::TfrmSchach1* open(Client& client, const char* id)
    {
        ui::CreateGameWindows(client.mainWindow(), client.session());
        if (ui::OpenStoredGame(client.session(), QString::fromLatin1(id), false) !=
            ui::OpenGameResult::Opened)
            return nullptr;
        // Unlike the search tests, visibility is not required: any slot with the id is returned.
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot); w && w->SpielID() == QLatin1String(id))
                return w;
        return nullptr;
    }

    DemoServer server;
    QStringList said;
};

TEST_F(TestBoardE2E, GameWindowsTestBoardTakesMovesAndAVariationAndSavesPgn)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmSchach1* game = open(demo1, "100001");
    ASSERT_TRUE(game);
    auto* btnTest = game->findChild<QToolButton*>(QStringLiteral("btnTest"));
    ASSERT_TRUE(btnTest && btnTest->isEnabled());
    btnTest->click();
    // GameTestBoard gives the test board that belongs to this game window.
    ui::TfrmSchachProbe* test = ui::GameTestBoard(*game);
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->isVisible());
    // 1.e4 e5 2.Sf3, Black to move; demo1 plays White, so White is at the bottom.
    EXPECT_TRUE(test->notation()->GameText().contains(QStringLiteral("Nf3")));
    EXPECT_TRUE(test->WeissUnten());
    EXPECT_FALSE(test->AmZugWeiss());
    chess::TZug zug;
    test->board()->GetZug(zug);
    // -1 is Black to move, which agrees with AmZugWeiss being false.
    EXPECT_EQ(zug.SideToMove, -1);

    // Both sides move by hand.
    dragPiece(*test->board(), b8, c6);
    dragPiece(*test->board(), f1, b5);
    ASSERT_TRUE(test->notation()->GameText().contains(QStringLiteral("Bb5")));
    // One move back, another move: a new variation.
    test->notation()->Back();
    // A different move after stepping back leaves a pending question whose answer decides between
    // a new variation and other handling.
    dragPiece(*test->board(), f1, c4);
    auto* question = qobject_cast<widgets::NewMoveDialog*>(test->notation()->pendingQuestion());
    ASSERT_TRUE(question);
    question->newVariationButton()->click();
    // The variation appears after the answer is handled, so the test waits for it.
    ASSERT_TRUE(
        waitFor([&] { return test->notation()->GameText().contains(QStringLiteral("Bc4")); }));
    const QString text = test->notation()->GameText();
    EXPECT_TRUE(text.contains(QStringLiteral("Bb5")));
    // A parenthesis in the game text marks the new variation.
    EXPECT_TRUE(text.contains(QLatin1Char('(')));
    // The game itself is untouched.
    EXPECT_FALSE(game->notation()->GameText().contains(QStringLiteral("Nc6")));

    // Saved twice to a PGN file, which qvtool reads back without errors.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("probe.pgn"));
    ASSERT_TRUE(test->saveAsPgn(file));
    // Saving twice to the same file yields two games, which the "2 games" check below confirms.
    ASSERT_TRUE(test->saveAsPgn(file));
    QProcess qvtool;
    // QV_QVTOOL_BIN supplies the tool's path as a string literal, and its pgn command reads the
    // file.
    qvtool.start(QStringLiteral(QV_QVTOOL_BIN), {QStringLiteral("pgn"), file});
    ASSERT_TRUE(qvtool.waitForFinished(30000));
    // Standard output and error are joined, so every failure message shows both.
    const QString out =
        QString::fromUtf8(qvtool.readAllStandardOutput() + qvtool.readAllStandardError());
    EXPECT_EQ(qvtool.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("2 games"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("0 errors"))) << out.toStdString();

    // Opening it again while it is shown only brings it forward.
    btnTest->click();
    EXPECT_EQ(ui::GameTestBoard(*game), test);
    EXPECT_TRUE(test->notation()->GameText().contains(QStringLiteral("Bc4")));
    // The game window asks before it closes with its test board open.
    said.clear();
    // The responder answers the close question, and said records its text.
    game->close();
    EXPECT_TRUE(said.contains(app::LookupText(QStringLiteral("testfeldschl"))));
}

TEST_F(TestBoardE2E, PrintedGameIsAnA4PdfWithPlayersAndMoves)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // Without pdftotext and pdfinfo the PDF cannot be read back, so the test is skipped instead of
    // failing.
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed (apt install poppler-utils); the PDF test "
                        "is skipped";
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmSchach1* game = open(demo1, "100002");
    ASSERT_TRUE(game);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("partie.pdf"));
    // The second argument is true; the page records which side sits at the bottom.
    const ui::GamePage page = ui::GamePageOf(*game, true);
    EXPECT_FALSE(page.whiteAtBottom); // demo1 plays Black here
    ASSERT_TRUE(ui::PrintGameToPdf(page, file));

    QProcess info;
    info.start(pdfinfo, {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains(QStringLiteral("(A4)"))) << meta.toStdString();
    // The regex requires exactly one page, not a count that merely starts with 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(meta).hasMatch())
        << meta.toStdString();
    QProcess text;
    text.start(pdftotext, {file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    // QV_KEEP_PDF copies the file out before QTemporaryDir removes it at scope end.
    if (getenv("QV_KEEP_PDF")) QFile::copy(file, QString::fromLocal8Bit(getenv("QV_KEEP_PDF")));
    // White's name comes first, so demo2 plays White in game 100002.
    EXPECT_TRUE(words.contains(QStringLiteral("demo2 - demo1"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("100002")));
    EXPECT_TRUE(words.contains(QStringLiteral("d4"))) << words.toStdString();

    // The menu entry asks about the comments and opens the preview.
    said.clear();
    auto* entry = game->findChild<QAction*>(QStringLiteral("mnuDrucken"));
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_TRUE(said.contains(app::LookupText(QStringLiteral("fragefiltercom"))));
    QWidget* preview = game->findChild<QWidget*>(QStringLiteral("qrptPreview"));
    ASSERT_TRUE(preview);
    // The preview is deleted here so that it does not outlive the test.
    delete preview;
}

TEST_F(TestBoardE2E, ChatPositionLinkWithAnImpossiblePosition)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& main = demo1.mainWindow();
    // The diagram's "test window" link in the chat opens it.
    ASSERT_TRUE(main.chat());
    ui::TChatView* view = main.chat()->view();
    // Readable, so the chat draws it, but no position: no kings.
    const QString fen = QStringLiteral("8/pppppppp/8/8/8/8/PPPPPPPP/8 w - - 0 1");
    // Style markup 1 plus FEN(...) makes the chat draw a diagram with a "testfen;" link.
    view->addLine(QStringLiteral("(demo2) ") + ui::StyleMarkup(1) + QStringLiteral("FEN(") + fen +
                  QStringLiteral(")"));
    // The link's index in the view's list is what rvJump expects.
    const int link = int(view->linkList().indexOf(QStringLiteral("testfen;") + fen));
    ASSERT_GE(link, 0) << view->linkList().join(QLatin1Char('|')).toStdString();
    // The jump opens the test board in slot 0.
    view->rvJump(link);
    ui::TfrmSchachProbe* w =
        qobject_cast<ui::TfrmSchachProbe*>(ui::TestWindowSlots[0].window.data());
    ASSERT_TRUE(w);
    EXPECT_TRUE(said.contains(QStringLiteral("Fehler fen")));
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    // The rejected position leaves every square empty; only the border cells keep kBorder.
    EXPECT_TRUE(std::all_of(board.begin(), board.end(),
                            [](int p) { return p == 0 || p == chess::kBorder; }));
    // Its window-menu entry, gone again with the window.
    auto entry = [&main] { return main.windowMenu()->findChild<QAction*>(QStringLiteral("FT1")); };
    bool listed = false;
    // The window menu lists the open board under the action name FT1.
    for (QAction* a : main.windowMenu()->actions())
        listed = listed || a->objectName() == QLatin1String("FT1");
    EXPECT_TRUE(listed);
    (void)entry;
    w->close();
    // The slot is freed only after the close has been handled, hence the wait.
    ASSERT_TRUE(waitFor([] { return !ui::TestWindowSlots[0].inUse; }));
    listed = false;
    for (QAction* a : main.windowMenu()->actions())
        listed = listed || a->objectName() == QLatin1String("FT1");
    EXPECT_FALSE(listed);

    // The toolbar's button and the window menu's entry open empty ones.
    auto* btnTestbrett = main.findChild<QToolButton*>(QStringLiteral("btnTestbrett"));
    ASSERT_TRUE(btnTestbrett && btnTestbrett->isEnabled());
    btnTestbrett->click();
    auto* empty = main.windowMenu()->findChild<QAction*>(QStringLiteral("mnuLeeresTestfenster"));
    ASSERT_TRUE(empty);
    empty->trigger();
    // The button and the menu entry each open one board, in slots 0 and 1, both set to the
    // standard start.
    for (int slot : {0, 1}) {
        auto* board = qobject_cast<ui::TfrmSchachProbe*>(ui::TestWindowSlots[slot].window.data());
        ASSERT_TRUE(board) << slot;
        EXPECT_EQ(board->currentFen(),
                  QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    }
}

TEST_F(TestBoardE2E, StockfishAnalysesAMateInTwoAndItsMoveIsPlayed)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    // White mates in two in this position; the engine must find the first rook move.
    ui::TfrmSchachProbe* w = ui::OpenFreeTestBoard(
        &demo1.session(), QStringLiteral("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1"));
    ASSERT_TRUE(w);

    // An engine path that is no engine: a clear message, and the built-in
    // engine still answers.
    demo1.state().settings.UciEngine = QStringLiteral("/bin/true");
    w->setUciHandshakeTimeout(2000);
    said.clear();
    w->startUci();
    ASSERT_TRUE(waitFor([&] { return !said.isEmpty(); }, 15000));
    EXPECT_TRUE(said.last().startsWith(app::LookupText(QStringLiteral("uciKeineEngine"))))
        << said.last().toStdString();
    // The built-in analysis must still run to its end and leave text.
    w->startBuiltInAnalysis();
    ASSERT_TRUE(waitFor([&] { return !w->engine()->running(); }, 60000));
    EXPECT_FALSE(w->engineText().isEmpty());

    demo1.state().settings.UciEngine.clear();
    // An empty default path means no engine is installed, and only the UCI part below is skipped.
    if (widgets::DefaultUciEnginePath(QString()).isEmpty())
        GTEST_SKIP()
            << "stockfish is not installed (apt install stockfish); the UCI part is skipped";
    // A real engine gets 20 s to start and answer the handshake.
    w->setUciHandshakeTimeout(20000);
    QElapsedTimer clock;
    clock.start();
    w->startUci();
    ASSERT_TRUE(waitFor(
        [&] {
            // The mate score may be followed by a non-breaking or a plain space, so both forms are
            // accepted.
            return w->uciText().contains(QStringLiteral("#2\u00a0")) ||
                   w->uciText().contains(QStringLiteral("#2 "));
        },
        60000))
        << w->uciText().toStdString() << w->currentFen().toStdString();
    std::printf("UCI mate in two found after %lld ms (engine start included)\n",
                static_cast<long long>(clock.elapsed()));
    // The engine's text uses the German letter T for the rook, while the notation below uses the
    // English Ra6.
    EXPECT_TRUE(w->uciText().contains(QStringLiteral("1.Ta6"))) << w->uciText().toStdString();
    auto* best = w->findChild<QPushButton*>(QStringLiteral("btnBest"));
    ASSERT_TRUE(best && best->isEnabled());
    // btnBest plays the engine's best move, taking the rook from a1 to a6.
    best->click();
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[a6], chess::kRook);
    EXPECT_EQ(board[a1], 0);
    EXPECT_TRUE(w->notation()->GameText().contains(QStringLiteral("Ra6")));
    // The engine follows the new position: Black is mated next move.
    ASSERT_TRUE(waitFor([&] { return w->uciText().contains(QStringLiteral("#1")); }, 60000))
        << w->uciText().toStdString();
    w->close();
    // The slot counts as free only once the close has been handled.
    ASSERT_TRUE(waitFor([] { return !ui::TestWindowSlots[0].inUse; }));
}

} // namespace
