// The game search window against a real qvserver: finding and viewing
// games (a Chess960 game with its true back rank), the watch list, the
// theme library with its picker, the rating list, and bad search input.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "store/localstore.h"
#include "ui/aux/frmsview.h"
#include "ui/aux/frmuinfo.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "widgets/brett.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Each test gets a fresh server, started in SetUp with the German table loaded. TearDown deletes
// the search and user information windows and clears the game viewer and the language table, so
// nothing one test opened reaches the next. The tests drive the search window through its public
// widgets and use waitFor to wait for the server's replies, counting rows with rowsOf. The
// Chess960 test reads the dealt back rank through a separate demo1 client before it compares that
// rank with the board the viewer shows. The picker test answers PickTheme from a queued
// single-shot, so the blocking call can return.
class SearchE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before any window exists, so the texts compared through app::LookupText come from
        // the same table the windows read.
        LoadGermanTable();
        // The server's own output goes into the failure message, so a start that fails shows why.
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so tests that never opened these windows pass
        // through safely; the others get rid of the global window here.
        delete ui::SearchWindow();
        delete ui::UserInfoWindow();
        ui::SetServerGameViewer({});
        app::Language().clear();
    }

    // The row count is the length of the first column, so an empty result gives 0.
    static int rowsOf(ui::TfrmSView& w) { return int(w.column(0).size()); }

    WebDemoServer server;
};

// Piece code of a back-rank letter in either language.
int pieceOf(QChar c)
{
    // Uppercasing first lets Black's lowercase FEN letters give the same code as White's; the
    // caller adds the sign. English and German letters share each code, and any other letter, a
    // pawn's included, gives 0.
    switch (c.toUpper().toLatin1()) {
    case 'R':
    case 'T':
        return 2;
    case 'B':
    case 'L':
        return 3;
    case 'N':
    case 'S':
        return 4;
    case 'Q':
    case 'D':
        return 5;
    case 'K':
        return 6;
    default:
        return 0;
    }
}

TEST_F(SearchE2E, FindsAPlayersGamesViewsTheChess960OneAndWatchesAnother)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    ASSERT_TRUE(demo3.sync());
    ui::CreateGameWindows(demo3.mainWindow(), demo3.session());
    ui::InstallServerGameViewer(demo3.session());

    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::GameSearch);
    w->cbwahl->setCurrentIndex(0);
    // The spaces around the name check that the search trims ed1 in place before it sends the
    // query.
    w->ed1->setText(QStringLiteral("  demo1 "));
    w->btnSearch->click();
    EXPECT_EQ(w->ed1->text(), QStringLiteral("demo1"));
    // demo1's five games arrive newest id first, all on one page.
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 5; }));
    EXPECT_EQ(w->column(0), (QStringList{"100005", "100004", "100003", "100002", "100001"}));
    EXPECT_EQ(w->pageText(), QStringLiteral("1 / 1"));

    // View the Chess960 game: the board shows the back rank the server dealt.
    QString backRank;
    {
        // A second client logged in as demo1 reads the start position from demo1's own store; the
        // block ends before the viewer opens the game.
        Client probe(QStringLiteral("demo1"), server.port());
        ASSERT_TRUE(probe.sync());
        const auto* g = probe.session().store().OwnGames.find("100005");
        ASSERT_NE(g, nullptr);
        const std::string fen = g->startPositionText();
        // The FEN's first rank, read from its last row.
        const QString rows = QString::fromStdString(fen).section(QLatin1Char(' '), 0, 0);
        // The placement field lists rank 8 first, so field 7 is rank 1. For the standard start
        // this is "RNBQKBNR", which gives board[21] == 2 and board[91] == -2 below.
        backRank = rows.section(QLatin1Char('/'), 7, 7);
    }
    // Eight letters make backRank[file] valid for every file in the loop below.
    ASSERT_EQ(backRank.size(), 8);
    w->grid()->selectRow(0);
    ASSERT_TRUE(w->btno->isEnabled());
    w->btno->click();
    // loading() must be true right after the click. Waiting for it to drop makes sure the fetch
    // has ended before the windows are scanned.
    EXPECT_TRUE(w->loading());
    ASSERT_TRUE(waitFor([w] { return !w->loading(); }));
    ui::TfrmSchach1* view = nullptr;
    // The viewer may put the game in any of the six game window slots, so each slot is checked for
    // this id and for being visible.
    ASSERT_TRUE(waitFor([&view] {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* g = ui::GameWindowOfSlot(slot);
                g && g->SpielID() == QLatin1String("100005") && g->isVisible())
                view = g;
        return view != nullptr;
    }));
    chess::TSchachbrett board{};
    view->board()->GetStellung(board);
    for (int file = 0; file < 8; ++file) {
        SCOPED_TRACE(file);
        // In this mailbox layout 21 + file is rank 1 and 91 + file is rank 8. White's piece is
        // positive and Black's mirrored piece is its negative.
        EXPECT_EQ(board[std::size_t(21 + file)], pieceOf(backRank[file]));
        EXPECT_EQ(board[std::size_t(91 + file)], -pieceOf(backRank[file]));
    }

    // Watch demo1's finished game; it is in the watched list after the next sync.
    EXPECT_EQ(demo3.session().store().WatchedGames.find("100004"), nullptr);
    // Row 1 is game 100004, by the descending order checked above.
    w->grid()->selectRow(1);
    {
        // Answers Yes to the confirmation and records its text, which must be the watch question.
        DialogAnswers yes(QMessageBox::Yes);
        w->watchSelected();
        ASSERT_EQ(yes.texts.value(0), app::LookupText(QStringLiteral("FragWatch")));
    }
    // The watch shows in the local store only once a later sync has brought it back.
    ASSERT_TRUE(demo3.sync());
    EXPECT_NE(demo3.session().store().WatchedGames.find("100004"), nullptr);
}

TEST_F(SearchE2E, FollowsALiveGameMoveByMoveUntilItEnds)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    Client demo3(QStringLiteral("demo3"), server.port());
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(demo2.sync());
    ASSERT_TRUE(demo3.sync());
    ui::CreateGameWindows(demo3.mainWindow(), demo3.session());
    ui::InstallServerGameViewer(demo3.session());

    // demo1 and demo2 start a live game as their clients would.
    ASSERT_TRUE(demo1.connection().Sende(QStringLiteral("LIVW")));
    ASSERT_TRUE(demo2.connection().Sende(QStringLiteral("LIVW")));
    QTest::qWait(300);
    // The spy exists before demo2 accepts, so a gameStarted emitted on the acceptance is not
    // missed.
    QSignalSpy started(&demo2.session().live(), &net::LiveService::gameStarted);
    ASSERT_TRUE(demo1.connection().Sende(QStringLiteral("LANW;demo2;300;1;0;;")));
    QTest::qWait(300);
    ASSERT_TRUE(demo2.connection().Sende(QStringLiteral("LOKdemo1")));
    ASSERT_TRUE(waitFor([&started] { return started.count() > 0; }));
    ASSERT_TRUE(demo1.connection().Sende(QStringLiteral("ZUG15;25;0;;"))); // f3

    // LiveGames mode lists only running games, here the one just started.
    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::LiveGames);
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 1; }));
    EXPECT_EQ(w->column(1), QStringList{QStringLiteral("demo1")});
    EXPECT_EQ(w->column(2), QStringList{QStringLiteral("demo2")});
    w->grid()->selectRow(0);
    w->btno->click();
    ui::TfrmSchach1* view = nullptr;
    // The followed game is found by the single move it holds so far, in whichever slot shows it.
    ASSERT_TRUE(waitFor([&view] {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* g = ui::GameWindowOfSlot(slot);
                g && g->isVisible() && g->Zugliste().size() == 1)
                view = g;
        return view != nullptr;
    }));
    // Following it a second time is refused.
    {
        MessageBoxAnswerer ok(QMessageBox::Ok);
        w->btno->click();
        // The wait is capped at 5000 ms and its result is ignored; if the message never comes, the
        // expectation below fails instead.
        waitFor([&ok] { return !ok.texts.isEmpty(); }, 5000);
        EXPECT_EQ(ok.texts, QStringList{app::LookupText(QStringLiteral("msgviewschon"))});
    }

    const char* moves[][2] = {
        {"demo2", "ZUG64;44;0;;"}, {"demo1", "ZUG16;36;0;;"}, {"demo2", "ZUG73;37;0;SM;"}};
    int expected = 1;
    // Each move must reach the followed window before the next is sent, so expected runs 2, 3, 4.
    for (const auto& [who, line] : moves) {
        Client& mover = QLatin1String(who) == QLatin1String("demo1") ? demo1 : demo2;
        ASSERT_TRUE(mover.connection().Sende(QString::fromLatin1(line)));
        ++expected;
        ASSERT_TRUE(waitFor([view, expected] { return view->Zugliste().size() == expected; }))
            << line;
    }
    chess::TSchachbrett board{};
    view->board()->GetStellung(board);
    EXPECT_EQ(board[58], -5); // the black queen mates on h4
    // The game is over: the list has no running game any more.
    ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::LiveGames);
    // The message comes only with the server's reply, so an answerer set up after the call still
    // catches it.
    DialogAnswers none(QMessageBox::Ok);
    ASSERT_TRUE(waitFor([&none] { return !none.texts.isEmpty(); }));
    EXPECT_EQ(none.texts.first(), app::LookupText(QStringLiteral("nolivgam")));
}

TEST_F(SearchE2E, TheUsersOwnGamesAreNotWatched)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo1.session(), ui::TfrmSView::GameSearch);
    w->cbwahl->setCurrentIndex(0);
    w->ed1->setText(QStringLiteral("demo1"));
    w->btnSearch->click();
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 5; }));
    w->grid()->selectRow(0);
    DialogAnswers answers(QMessageBox::Yes);
    // Row 0 is one of demo1's own games, so the single watch is refused with msgnoownwat and never
    // asks.
    w->watchSelected();
    EXPECT_EQ(answers.texts, QStringList{app::LookupText(QStringLiteral("msgnoownwat"))});
    answers.texts.clear();
    w->watchAll(); // asks once, then skips all of them silently
    EXPECT_EQ(answers.texts, QStringList{app::LookupText(QStringLiteral("FragAllWat"))});
}

TEST_F(SearchE2E, BadSearchInputLosesNothingAndFindsNothing)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::GameSearch);
    DialogAnswers answers(QMessageBox::Ok);

    // "zwischen" with one name only: nothing is sent.
    w->cbwahl->setCurrentIndex(1);
    // Choice 1 needs a second name. With ed2 empty the input check fails first, so msgdatagef is
    // the only text shown.
    w->ed1->setText(QStringLiteral("demo1"));
    w->ed2->clear();
    w->btnSearch->click();
    EXPECT_EQ(answers.texts, QStringList{app::LookupText(QStringLiteral("msgdatagef"))});
    answers.texts.clear();

    w->cbwahl->setCurrentIndex(0);
    // Quotes, percent signs and semicolons, and a 200-character name, must each come back as an
    // ordinary search with no result.
    for (const QString& text : {QStringLiteral("\"demo1\" ' OR 1=1"), QStringLiteral("100%; DROP"),
                                QString(200, QLatin1Char('x'))}) {
        SCOPED_TRACE(text.toStdString());
        w->ed1->setText(text);
        w->btnSearch->click();
        ASSERT_TRUE(waitFor([&answers] { return !answers.texts.isEmpty(); }));
        EXPECT_EQ(answers.texts.first(), app::LookupText(QStringLiteral("msgNogamesfound")));
        // The field keeps what was typed, only trimmed, so the user's input is not lost.
        EXPECT_EQ(w->ed1->text(), text.trimmed());
        EXPECT_EQ(rowsOf(*w), 0);
        answers.texts.clear();
    }
    // The session is still logged in after all three inputs.
    ASSERT_TRUE(demo3.connection().loggedIn());
}

TEST_F(SearchE2E, ThemeLibraryPagesAndThePicker)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::Themes);
    // Pages hold 20 themes and there are three, the last with 8, so 48 in all.
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 20; }));
    EXPECT_EQ(w->pageText(), QStringLiteral("1 / 3"));
    // Column 3 holds the theme's moves, stored with a trailing space.
    EXPECT_EQ(w->column(3).first(), QStringLiteral("e4 e5 Sf3 Sc6 Lb5 "));
    w->btnNextClick();
    ASSERT_TRUE(
        waitFor([w] { return w->pageText() == QStringLiteral("2 / 3") && rowsOf(*w) == 20; }));
    w->btnNextClick();
    ASSERT_TRUE(
        waitFor([w] { return w->pageText() == QStringLiteral("3 / 3") && rowsOf(*w) == 8; }));
    w->btnNextClick(); // the last page: nothing is sent
    // The short wait gives any reply time to arrive before the row count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(rowsOf(*w), 8);
    w->edName->setText(QStringLiteral("*sizilianisch*"));
    // This search is asked for page 3, which the filter's single page does not have.
    w->btnSearchClick();
    // A filter with fewer pages than the page asked for: the last page.
    ASSERT_TRUE(waitFor([w] { return w->pageText() == QStringLiteral("1 / 1"); }));
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 0; }));
    w->btnSearchClick();
    // Searching again on the same filter, now from page 1, brings its 6 matches.
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 6; }));
    // Deleted so that PickTheme opens its own window, which the queued lambda finds through
    // ui::SearchWindow.
    delete w;

    // The picker: the second theme is taken.
    QTimer::singleShot(0, [] {
        ASSERT_TRUE(waitFor(
            [] { return ui::SearchWindow() && ui::SearchWindow()->column(0).size() == 20; }));
        ui::TfrmSView* picker = ui::SearchWindow();
        picker->grid()->selectRow(1);
        picker->btnOK->click();
    });
    QString name;
    // Row 1 is the second theme, so PickTheme returns 2 and writes its name into name.
    EXPECT_EQ(ui::PickTheme(nullptr, demo3.session(), &name), 2);
    EXPECT_EQ(name, QStringLiteral("Spanisch, Berliner Verteidigung"));
    // The picker window is gone once PickTheme returns.
    EXPECT_EQ(ui::SearchWindow(), nullptr);
}

TEST_F(SearchE2E, RatingListOpensTheUserInformation)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmSView* w = ui::ShowGameSearch(nullptr, demo3.session(), ui::TfrmSView::RatingList);
    ASSERT_TRUE(waitFor([w] { return rowsOf(*w) == 6; }));
    // The list is in rating order, with demo3 first.
    EXPECT_EQ(w->column(1), (QStringList{"demo3", "demo1", "demo2", "rapid1", "rapid2", "admin"}));
    // Row 1 is demo1, whose information window must open.
    w->grid()->selectRow(1);
    ASSERT_TRUE(w->btno->isEnabled());
    w->btno->click();
    ASSERT_TRUE(waitFor([] {
        return ui::UserInfoWindow() &&
               ui::UserInfoWindow()->value(QStringLiteral("edn")) == QLatin1String("demo1");
    }));
}

} // namespace
