// The main window's game list over a store filled by hand: tabs, rows,
// status texts, the summary, sorting, cell drawing, the preview, the hover
// card, ending a watch and the pending-question panel.

#include "app/language.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/spieleobj.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmmeldung.h"
#include "ui/main/frmstate.h"
#include "ui/main/frmwaitstate.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One game record for add(). Each field has a default, so a test names only what it varies. The
// defaults give an unfinished game, result "*", with tournament field "frei", no time control and
// no vacation, between demo1 as White and demo2.
struct GameSpec {
    const char* id;
    char farbe = 'W';
    const char* gegner = "demo2";
    int aktanzzug = 0;
    const char* status = "";
    const char* turnier = "frei";
    const char* ergebnis = "*";
    int tage = 0;  // anztagefuerzuege
    int zuege = 0; // anzzuegefuertage
    const char* urlaub = "";
};

// Each test gets its own temporary data root, the builtin texts at language index 0, a client
// session over that state, and a dialog responder that records every question. The members are
// declared dir, state, session, so the session is destroyed before the state it was built over,
// and the directory goes last.
class GameListTest : public ::testing::Test {
protected:
    // The state is completed (data root, nick, ini path, directories) before the session is made
    // from it. The dialog responder is installed last, so any question asked from then on lands in
    // asked.
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        state.DataRoot = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.iniPath = dir.filePath(QStringLiteral("q.ini"));
        // createDirectories runs after DataRoot is set, so the folders are created inside the
        // temporary directory.
        state.createDirectories();
        session = std::make_unique<net::ClientSession>(state);
        // The lambda keeps this fixture's this pointer. TearDown must clear it before the fixture
        // is gone, or a later dialog would write into a dead list.
        ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons buttons) {
            asked << text;
            // A test picks the reply by setting answer. If the box does not offer that button, the
            // reply is Ok. For example, answer Yes on an Ok-only box gives Ok.
            return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        });
    }
    // Clears the global responder and the language table so no test sees the previous one's texts
    // or callbacks.
    void TearDown() override
    {
        ui::SetDialogResponder({});
        app::Language().clear();
    }

    // Creates the record under g.id in OwnGames, or in WatchedGames when watched, and fills its
    // fields from the spec. For an own game, demo1 takes the side named by farbe and the opponent
    // the other side. A watched game always shows demo2 as White and demo3 as Black. No change is
    // announced, so a list already built must be refilled by the caller.
    store::TSpieleObj& add(const GameSpec& g, bool watched = false)
    {
        store::TLocalStore& st = session->store();
        store::TSpieleObj& r = (watched ? st.WatchedGames : st.OwnGames).add(g.id);
        r.IsWatched = watched;
        r.fields.setCharacter("farbe", g.farbe);
        r.fields.setText("gegner", g.gegner);
        r.fields.setText("namew", watched ? "demo2" : (g.farbe == 'W' ? "demo1" : g.gegner));
        r.fields.setText("names", watched ? "demo3" : (g.farbe == 'W' ? g.gegner : "demo1"));
        r.fields.setInteger("aktanzzug", g.aktanzzug);
        r.fields.setText("status", g.status);
        r.fields.setText("turnier", g.turnier);
        r.fields.setText("ergebnis", g.ergebnis);
        r.fields.setInteger("anztagefuerzuege", g.tage);
        r.fields.setInteger("anzzuegefuertage", g.zuege);
        r.fields.setText("urlaub", g.urlaub);
        // Called after every field is set, so the derived values are worked out from the finished
        // record. Fields set later on the returned reference, such as aktfen, are not included in
        // that pass.
        r.computeDerived();
        return r;
    }

    QStringList tabCaptions(ui::TGameList& list) const
    {
        QStringList out;
        for (int i = 0; i < list.tabs()->count(); ++i)
            out << list.tabs()->tabText(i);
        return out;
    }

    // Reads the source model's rows, so the order is the list's fill order, not the sorted order
    // the view shows.
    QStringList shownIds(ui::TGameList& list) const
    {
        QStringList out;
        for (const ui::GameRow& r : list.model()->rows())
            out << r.id;
        return out;
    }

    // Resolves a key through the loaded language table, so the expectations follow the table's
    // wording, not fixed strings.
    QString tr(const char* key) const { return app::LookupText(QString::fromUtf8(key)); }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

// With no games the model still keeps a single empty row. Nothing is selected, so the open button
// stays disabled and no preview is shown. The summary counts zero in the plural.
TEST_F(GameListTest, NoGamesKeepOneEmptyRowAndHideTheTabStrip)
{
    ui::TGameList list(state);
    list.setSession(session.get());
    EXPECT_EQ(tabCaptions(list), QStringList{tr("freieSpiele")});
    EXPECT_TRUE(list.tabPanel()->isHidden());
    EXPECT_EQ(list.model()->rowCount(), 1);
    EXPECT_TRUE(list.selectedId().isEmpty());
    EXPECT_FALSE(list.openButton()->isEnabled());
    EXPECT_FALSE(list.previewShown());
    EXPECT_EQ(list.summary()->text(), QStringLiteral("0 Partien / 0 Züge erwartet"));
}

TEST_F(GameListTest, TabsFollowTheGamesStateAndTournaments)
{
    // With the default farbe W, aktanzzug 1 is read as the opponent's turn and 2 as demo1's turn,
    // as the tab contents below confirm.
    add({.id = "11", .aktanzzug = 1});                           // opponent to move
    add({.id = "12", .aktanzzug = 1, .status = "R"});            // draw offer: "Am Zug" anyway
    add({.id = "13", .aktanzzug = 2, .turnier = "Herbstcup,7"}); // my move in a tournament
    add({.id = "14", .aktanzzug = 2});                           // my move, already queued
    // Queues a ZAU entry that begins with game 14's id. The checks below expect game 14 to be
    // shown as synchronising and to drop out of the games to move.
    session->store().ZAU.push_back("14;12340;;");
    add({.id = "15", .aktanzzug = 2, .turnier = "Kurz,1"});
    // Turns on the all-games tab, which only appears because tournaments exist here.
    state.settings.TabAlleSpiele = true;

    ui::TGameList list(state);
    list.setSession(session.get());
    // "Alle Partien" sits directly before "freie Partien".
    EXPECT_EQ(tabCaptions(list),
              (QStringList{tr("AmZug"), tr("AlleSpiele"), tr("freieSpiele"),
                           QStringLiteral("Herbstcup"), QStringLiteral("Kurz")}));
    // The list opens on index 2, the free-games tab, and not on the first tab.
    EXPECT_EQ(list.tabs()->currentIndex(), 2);
    // The free tab holds only games whose tournament is "frei". Games 13 and 15 go to their
    // tournament tabs.
    EXPECT_EQ(shownIds(list), (QStringList{"11", "12", "14"}));
    EXPECT_FALSE(list.tabPanel()->isHidden());

    ASSERT_TRUE(list.selectTab(tr("AmZug")));
    // The to-move tab takes 12 for its draw offer, plus 13 and 15 from tournaments. It leaves out
    // 14, whose move is already queued.
    EXPECT_EQ(shownIds(list), (QStringList{"12", "13", "15"}));
    ASSERT_TRUE(list.selectTab(tr("AlleSpiele")));
    EXPECT_EQ(shownIds(list).size(), 5);
    // The queued move is not expected any more and says so.
    const auto& rows = list.model()->rows();
    const auto queued =
        std::find_if(rows.begin(), rows.end(), [](const ui::GameRow& r) { return r.id == "14"; });
    ASSERT_NE(queued, rows.end());
    EXPECT_EQ(queued->statusCode, store::kStatSynchronisieren);
    EXPECT_EQ(queued->cells[3], tr("Synchronisieren"));
    EXPECT_EQ(queued->queueIndex, 0);
    EXPECT_EQ(list.movesExpected(), 2); // 13 and 15; 14 is queued, 12 is the opponent's turn

    // Tournament links: ids 1 and 2 have none.
    ASSERT_TRUE(list.selectTab(QStringLiteral("Herbstcup")));
    EXPECT_FALSE(list.tournamentLink()->isHidden());
    ASSERT_TRUE(list.selectTab(QStringLiteral("Kurz")));
    EXPECT_TRUE(list.tournamentLink()->isHidden());
}

TEST_F(GameListTest, AllGamesTabNeedsTheSettingAndATournament)
{
    // One free game with the setting on still gives a single tab. The all-games tab also needs a
    // tournament tab beside it.
    add({.id = "21", .aktanzzug = 1});
    state.settings.TabAlleSpiele = true;
    ui::TGameList list(state);
    list.setSession(session.get());
    EXPECT_EQ(tabCaptions(list), QStringList{tr("freieSpiele")});

    add({.id = "22", .aktanzzug = 1, .turnier = "Cup,9"});
    state.settings.TabAlleSpiele = false;
    // add() announces nothing, so the tabs are rebuilt by hand. They are now built with the
    // setting off, so the tournament tab appears but the all-games tab does not.
    list.FillTabs(false);
    EXPECT_EQ(tabCaptions(list), (QStringList{tr("freieSpiele"), QStringLiteral("Cup")}));
}

TEST_F(GameListTest, SummaryCountsOneGameAndOneMoveInTheSingular)
{
    // aktanzzug 0 with demo1 as White counts as demo1's turn. That yields one game and one
    // expected move, and the open button offers to make the move.
    add({.id = "31", .aktanzzug = 0});
    ui::TGameList list(state);
    list.setSession(session.get());
    EXPECT_EQ(list.summary()->text(), QStringLiteral("1 Partie / 1 Zug erwartet"));
    EXPECT_TRUE(list.openButton()->isEnabled());
    EXPECT_EQ(list.openButton()->text(), tr("Spielzugmachen"));
}

TEST_F(GameListTest, RowsCarryTheirTextsAndHiddenValues)
{
    // A vacation letter S on a Black game against demo3 with time control. It should produce the
    // special-vacation prefix, the black colour text and the time flag.
    add({.id = "41",
         .farbe = 'S',
         .gegner = "demo3",
         .aktanzzug = 3,
         .tage = 30,
         .zuege = 10,
         .urlaub = "S"});
    // Urlaub T gives the tournament-vacation prefix, and game 43's "x" gives the plain vacation
    // prefix. Each prefix is put in brackets before the nick.
    add({.id = "42", .aktanzzug = 1, .urlaub = "T"});
    add({.id = "43", .aktanzzug = 5, .ergebnis = "1-0", .tage = 30, .zuege = 10, .urlaub = "x"});
    ui::TGameList list(state);
    list.setSession(session.get());
    const auto& rows = list.model()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells[1],
              QLatin1Char('(') + tr("imSonderurlaub") + QStringLiteral(") demo3"));
    EXPECT_EQ(rows[0].cells[2], tr("schwarz"));
    // Column 4 shows "2" for aktanzzug 3. The sorting check below expects 2, 15 and 100 for
    // aktanzzug 4, 30 and 200.
    EXPECT_EQ(rows[0].cells[4], QStringLiteral("2"));
    EXPECT_TRUE(rows[0].vacation);
    EXPECT_TRUE(rows[0].hasTime);
    EXPECT_EQ(rows[1].cells[1], QStringLiteral("(im Turnierurlaub) demo2"));
    EXPECT_EQ(rows[2].cells[1], QLatin1Char('(') + tr("imUrlaub") + QStringLiteral(") demo2"));
    // A finished game has no time columns even with time control.
    EXPECT_EQ(rows[2].statusCode, store::kStatBeendet);
    EXPECT_TRUE(rows[2].cells[7].isEmpty());
    // Ten columns, because at least one game has time control. CleanNick then strips a bracketed
    // prefix back to the bare nick.
    EXPECT_EQ(list.model()->columnCount(), 10);
    EXPECT_EQ(ui::CleanNick(rows[1].cells[1]), QStringLiteral("demo2"));
}

TEST_F(GameListTest, FaultyRecordsStillFillTheirRows)
{
    // Each record is broken in one way, and all four must still be listed and kept in the store.
    add({.id = "51", .turnier = "Cup,abc"});          // unparsable tournament id
    add({.id = "52", .gegner = ""});                  // empty opponent
    add({.id = "53", .aktanzzug = 1, .status = "Q"}); // unknown status letter
    add({.id = "54", .aktanzzug = 40});               // no move file at all
    state.settings.TabAlleSpiele = true;
    ui::TGameList list(state);
    list.setSession(session.get());
    ASSERT_TRUE(list.selectTab(tr("AlleSpiele")));
    EXPECT_EQ(shownIds(list), (QStringList{"51", "52", "53", "54"}));
    const ui::GameListTab& cup = list.tabInfo().tabs.back();
    EXPECT_EQ(cup.caption, QStringLiteral("Cup"));
    // The caption is the part before the comma. A number that cannot be parsed ends up as 0.
    EXPECT_EQ(cup.number, 0);
    // Row 2 is game 53. Its unknown status letter falls back to the text for aktanzzug 1, the
    // opponent's turn.
    EXPECT_EQ(list.model()->rows()[2].cells[3], tr("GegneramZug"));
    // The preview of a game without moves on disk shows its start position.
    ASSERT_TRUE(list.selectGame(QStringLiteral("54")));
    EXPECT_EQ(list.miniprev().id, QStringLiteral("54"));
    EXPECT_TRUE(list.miniprev().fen.startsWith(QStringLiteral("rnbqkbnr/pppppppp")));
    EXPECT_EQ(session->store().OwnGames.count(), 4);
}

TEST_F(GameListTest, SortingIsNumericForNumberColumnsAndFlipsOnASecondClick)
{
    add({.id = "9", .aktanzzug = 30});
    add({.id = "100", .aktanzzug = 4});
    add({.id = "20", .aktanzzug = 200});
    // A stored order of 1 sorts column 0 ascending. Clicking 0 again turns it into -1, and
    // clicking column 4 gives 5. So the value is the column plus one, negative for descending.
    state.settings.Gitterordnung = 1;
    ui::TGameList list(state);
    list.setSession(session.get());
    // Reads a column through the sorting proxy, that is, in the order the grid shows.
    auto order = [&](int column) {
        QStringList out;
        for (int r = 0; r < list.proxy()->rowCount(); ++r)
            out << list.proxy()->index(r, column).data().toString();
        return out;
    };
    // Sorted as numbers, 9 comes before 20 before 100. Sorted as text, the order would be "100",
    // "20", "9".
    EXPECT_EQ(order(0), (QStringList{"9", "20", "100"}));
    // Emits the header signal directly, the same as a click on the column header.
    list.grid()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(state.settings.Gitterordnung, -1);
    EXPECT_EQ(order(0), (QStringList{"100", "20", "9"}));
    list.grid()->horizontalHeader()->sectionClicked(4);
    EXPECT_EQ(state.settings.Gitterordnung, 5);
    EXPECT_EQ(order(4), (QStringList{"2", "15", "100"}));
    // The saved order survives a refill.
    list.FillTabs(false);
    EXPECT_EQ(order(4), (QStringList{"2", "15", "100"}));
}

// Paints one cell into an image and says whether the diagonal stroke of
// an empty time cell is there.
bool HasStroke(ui::TGameList& list, int row, int column)
{
    // The cell is painted into a white 200×20 image with the grid's font and palette. The row is a
    // proxy row, as the delegate sees it.
    QImage img(200, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.font = list.grid()->font();
    option.palette = list.grid()->palette();
    list.grid()->itemDelegate()->paint(&p, option, list.proxy()->index(row, column));
    p.end();
    // A point on the line from (right-3, top+2) to (left+3, bottom-2), at a
    // third of its way, right of any text.
    const QPoint on(196 - (193 - 3) / 3, 2 + (17 - 2) / 3);
    // The probe point works out to (133, 7): 190/3 is 63 and 196−63 is 133; 15/3 is 5 and 2+5 is
    // 7. The background is read at y 1 in the same column, above the stroke.
    const QColor background = img.pixelColor(on.x(), 1);
    // Looks at x 131 to 135, so an antialiased or slightly shifted stroke still counts.
    for (int dx = -2; dx <= 2; ++dx)
        if (img.pixelColor(on.x() + dx, on.y()) != background) return true;
    return false;
}

TEST_F(GameListTest, TimeCellsWithoutTimeControlShowStrokesAndNoThinkTimeText)
{
    add({.id = "61", .aktanzzug = 1, .tage = 30, .zuege = 10}); // gives the grid its time columns
    add({.id = "62", .aktanzzug = 1});                          // no time control
    add({.id = "63", .aktanzzug = 3, .ergebnis = "0-1"});       // finished
    ui::TGameList list(state);
    list.setSession(session.get());
    // Gives the grid room for all ten columns before its cells are painted.
    list.grid()->resize(900, 200);
    ASSERT_EQ(list.model()->columnCount(), 10);
    // Turns a game id into its row in the proxy, since sorting can place the source rows
    // elsewhere.
    auto rowOf = [&](const char* id) {
        return list.proxy()
            ->mapFromSource(list.model()->index(list.model()->rowOf(QString::fromUtf8(id)), 0))
            .row();
    };
    EXPECT_TRUE(HasStroke(list, rowOf("62"), 7));
    EXPECT_TRUE(HasStroke(list, rowOf("62"), 8));
    EXPECT_FALSE(HasStroke(list, rowOf("62"), 9)); // "keine BZ-Verwaltung" instead
    EXPECT_TRUE(HasStroke(list, rowOf("63"), 9));
    EXPECT_FALSE(HasStroke(list, rowOf("61"), 7));
    // The time text is the days, the "Tagefür" word, the move count and the "Züge" word, joined by
    // single spaces.
    EXPECT_EQ(ui::TimeCellText("12", "5", list.texts()),
              QStringLiteral("12 ") + tr("Tagefür") + QStringLiteral(" 5 ") + tr("Züge"));
    EXPECT_EQ(tr("NoBZVerw"), QStringLiteral("keine BZ-Verwaltung"));
}

TEST_F(GameListTest, ColourColumnStyleOneFillsTheCellByColour)
{
    add({.id = "64", .farbe = 'S', .aktanzzug = 1});
    add({.id = "65", .farbe = 'W', .aktanzzug = 1});
    state.settings.zeigcol = true;
    state.settings.colstype = 1;
    ui::TGameList list(state);
    list.setSession(session.get());
    EXPECT_FALSE(list.grid()->isColumnHidden(2));
    auto cornerOf = [&](int row) {
        QImage img(60, 20, QImage::Format_ARGB32);
        // Red is used as the starting fill, so a corner the delegate leaves unpainted would still
        // read red.
        img.fill(Qt::red);
        QPainter p(&img);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 20);
        option.palette = list.grid()->palette();
        list.grid()->itemDelegate()->paint(&p, option, list.proxy()->index(row, 2));
        p.end();
        // Sampled near the bottom-right corner, away from any text the cell draws.
        return img.pixelColor(58, 18);
    };
    auto proxyRow = [&](const char* id) {
        return list.proxy()
            ->mapFromSource(list.model()->index(list.model()->rowOf(QString::fromUtf8(id)), 0))
            .row();
    };
    EXPECT_EQ(cornerOf(proxyRow("64")), QColor(36, 36, 36));
    EXPECT_EQ(cornerOf(proxyRow("65")), QColor(245, 245, 245));
    // Turning the column off takes effect on the next fill, which hides column 2 again.
    state.settings.zeigcol = false;
    list.FillTabs(false);
    EXPECT_TRUE(list.grid()->isColumnHidden(2));
}

// Leaving a tab saves the widths of the set being left. Own-game widths go into sgSpalten, watched
// widths into sgBreiten. Entering a set restores that set's widths.
TEST_F(GameListTest, ColumnWidthsAreKeptPerSetAcrossTheWatchedTab)
{
    add({.id = "66", .aktanzzug = 1});
    add({.id = "67", .aktanzzug = 1}, true);
    ui::TGameList list(state);
    list.setSession(session.get());
    list.grid()->setColumnWidth(1, 222);
    ASSERT_TRUE(list.selectTab(tr("BeobachteteSpiele")));
    EXPECT_EQ(state.settings.sgSpalten[1], 222);
    list.grid()->setColumnWidth(1, 111);
    ASSERT_TRUE(list.selectTab(tr("freieSpiele")));
    EXPECT_EQ(state.settings.sgBreiten[1], 111);
    EXPECT_EQ(list.grid()->columnWidth(1), 222);
    ASSERT_TRUE(list.selectTab(tr("BeobachteteSpiele")));
    EXPECT_EQ(list.grid()->columnWidth(1), 111);
    // In the watched tab the colour column (Black's nick) is as wide as White's.
    EXPECT_EQ(list.grid()->columnWidth(2), 111);
    // A width dragged by hand survives the refill of a store change.
    list.grid()->setColumnWidth(3, 177);
    list.FillTabs(false);
    EXPECT_EQ(list.grid()->columnWidth(3), 177);
}

TEST_F(GameListTest, ContextMenuNeedsASelectedGame)
{
    ui::TGameList list(state);
    list.setSession(session.get());
    // The spy records each message the list asks its owner to show.
    QSignalSpy message(&list, &ui::TGameList::messageWanted);
    // With no game selected, copying the position does not touch the clipboard. It asks for a
    // single "no game selected" message instead.
    list.contextMenu()->findChild<QAction*>(QStringLiteral("mnuPListFen"))->trigger();
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toString(), tr("KeinSpielGew"));
    EXPECT_FALSE(
        list.contextMenu()->findChild<QAction*>(QStringLiteral("mnuPListOpen"))->isEnabled());
    EXPECT_FALSE(
        list.contextMenu()->findChild<QAction*>(QStringLiteral("mnuPListSkype"))->isVisible());

    // After the refill a game is selected, so the action copies its aktfen to the clipboard and
    // sends no further message.
    add({.id = "68", .aktanzzug = 1}).fields.setText("aktfen", "8/8/8/8/8/8/8/K6k w - - 0 1");
    list.FillTabs(false);
    list.contextMenu()->findChild<QAction*>(QStringLiteral("mnuPListFen"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1"));
    EXPECT_EQ(message.count(), 1);
}

TEST_F(GameListTest, OwnAndWatchedGameWithOneIdOpenInTwoWindows)
{
    // The same id 500 is stored once as an own game and once as a watched game. The list must keep
    // the two apart.
    add({.id = "500", .aktanzzug = 0});
    add({.id = "500", .aktanzzug = 0}, true);
    ui::TForm1 form(state);
    form.setSession(session.get());
    // Sets up the global game window slots the list opens into, so they must exist before
    // btnSpiel.
    ui::CreateGameWindows(form, *session);
    // The second argument picks the watched record over the own one with the same id.
    form.gameList()->btnSpiel(QStringLiteral("500"), false);
    form.gameList()->btnSpiel(QStringLiteral("500"), true);
    QList<QWidget*> open;
    // GameWindowSlots is global, so only slots in use and holding a window are counted.
    for (const ui::WindowSlot& slot : ui::GameWindowSlots)
        if (slot.inUse && slot.window) open << slot.window;
    ASSERT_EQ(open.size(), 2);
    EXPECT_NE(open[0], open[1]);
    // The window menu lists both.
    QStringList entries;
    for (QAction* a : form.windowMenu()->actions())
        if (a->objectName().startsWith(QStringLiteral("SF"))) entries << a->objectName();
    EXPECT_EQ(entries.size(), 2);
    // Opening one again brings its window forward instead of a third.
    form.gameList()->btnSpiel(QStringLiteral("500"), true);
    int used = 0;
    for (const ui::WindowSlot& slot : ui::GameWindowSlots)
        used += slot.inUse ? 1 : 0;
    EXPECT_EQ(used, 2);
    // Closes the windows so they do not stay open past this test.
    for (QWidget* w : open)
        w->close();
}

TEST_F(GameListTest, StoreChangesRefillTheList)
{
    ui::TGameList list(state);
    list.setSession(session.get());
    add({.id = "71", .aktanzzug = 0});
    // The list refills only when the store owner announces a change to the own-games list.
    session->storeOwner().announce({net::StoreList::OwnGames});
    // Lets any queued delivery of the announcement reach the list before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownIds(list), QStringList{"71"});
    EXPECT_EQ(tabCaptions(list).first(), tr("AmZug"));
}

TEST_F(GameListTest, EndingAWatchDropsTheRecordAndItsTab)
{
    add({.id = "81", .aktanzzug = 1});
    add({.id = "82", .aktanzzug = 3}, true);
    ui::TGameList list(state);
    list.setSession(session.get());
    ASSERT_TRUE(list.selectTab(tr("BeobachteteSpiele")));
    // In the watched tab the end-watch panel shows. Column 1 is headed White, since there is no
    // opponent column.
    EXPECT_FALSE(list.watchEndPanel()->isHidden());
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), tr("weiss"));
    EXPECT_EQ(list.model()->rows()[0].cells[3], tr("SchwarzamZug"));
    // Not connected: nothing is removed.
    auto* end = list.findChild<QPushButton*>(QStringLiteral("btnWatchEnd"));
    QSignalSpy message(&list, &ui::TGameList::messageWanted);
    // While offline, the button only sends the "not connected" message and the record stays in the
    // store.
    end->click();
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toString(), tr("nichtverbunden"));
    EXPECT_EQ(session->store().WatchedGames.count(), 1);

    // Ending the watch removes the record. With no watched game left, only the free tab remains.
    list.endWatch(QStringLiteral("82"), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(session->store().WatchedGames.count(), 0);
    EXPECT_EQ(tabCaptions(list), QStringList{tr("freieSpiele")});
}

TEST_F(GameListTest, HoverCardWaitsForTheServerOrSaysItIsOffline)
{
    // The stored opponent carries a vacation prefix, but the card shows the bare nick in bold.
    add({.id = "91", .gegner = "(im Urlaub) demo3", .aktanzzug = 2});
    ui::TGameList list(state);
    list.setSession(session.get());
    list.showHoverCard(0, 1, QPoint(10, 10));
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("<b>demo3</b>")));
    EXPECT_TRUE(list.hoverCardText().contains(tr("KarteNichtVerbunden")));
    // Cells without a name show no card.
    list.showHoverCard(0, 3, QPoint(10, 10));
    EXPECT_TRUE(list.hoverCardText().isEmpty());

    // The details of the server fill a card that still shows that nick.
    list.showHoverCard(0, 1, QPoint(10, 10));
    // The details name demo3, the nick on the open card, so they are merged into it. A NICK of
    // another user would not match that card.
    Q_EMIT session->chat().userDetails({QStringLiteral("NICK=demo3"), QStringLiteral("VNAME=Dana"),
                                        QStringLiteral("NAME=Muster"), QStringLiteral("ELO=1510"),
                                        QStringLiteral("ELOP=12")});
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("Dana Muster")));
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("1510 (12 ") + tr("KartePartien") +
                                              QLatin1Char(')')));
    EXPECT_TRUE(list.hoverCardText().contains(QStringLiteral("1. ... ")));
}

TEST_F(GameListTest, PreviewFollowsTheSelectionUnlessLocked)
{
    add({.id = "101", .farbe = 'S', .aktanzzug = 1})
        .fields.setText("aktfen", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    add({.id = "102", .aktanzzug = 1});
    ui::TGameList list(state);
    list.setSession(session.get());
    // Game 101 is demo1 playing Black, so the preview puts demo2 as White and is drawn flipped.
    ASSERT_TRUE(list.selectGame(QStringLiteral("101")));
    EXPECT_TRUE(list.previewShown());
    EXPECT_EQ(list.miniprev().white, QStringLiteral("demo2"));
    EXPECT_EQ(list.miniprev().black, QStringLiteral("demo1"));
    EXPECT_TRUE(list.miniprev().flipped); // the user plays Black
    EXPECT_FALSE(list.previewPicture()->pixmap().isNull());
    // While locked, selecting game 102 leaves the preview on 101. Unlocking catches it up with the
    // current selection.
    list.setPreviewLocked(true);
    ASSERT_TRUE(list.selectGame(QStringLiteral("102")));
    EXPECT_EQ(list.miniprev().id, QStringLiteral("101"));
    list.setPreviewLocked(false);
    EXPECT_EQ(list.miniprev().id, QStringLiteral("102"));
    list.showPreview(false);
    EXPECT_FALSE(list.previewShown());
}

TEST_F(GameListTest, AnAnswerAppliesToTheGameAskedAboutThoughTheListChangedMeanwhile)
{
    add({.id = "101", .aktanzzug = 0});
    add({.id = "102", .aktanzzug = 0});
    ui::TForm1 form(state);
    form.setSession(session.get());
    ui::CreateGameWindows(form, *session);
    ui::TGameList& list = *form.gameList();
    // The list counts as connected, so the watch button asks its question instead of reporting
    // that it is offline.
    list.setConnected(true);
    ASSERT_TRUE(list.selectGame(QStringLiteral("101")));

    // The preview's watch button asks what to do with game 101. While the
    // box is open a synchronisation refills the list and the preview moves
    // to game 102; then the member chooses "open in a game window".
    bool answered = false;
    // Stands in for a person. Every 10 ms it looks for a visible message box, so it fires inside
    // any modal loop the box runs as well as during the waits below.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // answered makes sure the refill and the click happen once, even if the timer fires
            // again or finds several boxes.
            if (!box || !box->isVisible() || answered) continue;
            // A new game plus an announcement refills the list while the question is still open.
            // Then the selection and preview are moved to game 102.
            add({.id = "103", .aktanzzug = 0});
            session->storeOwner().announce({net::StoreList::OwnGames});
            QCoreApplication::processEvents();
            ASSERT_TRUE(list.selectGame(QStringLiteral("102")));
            ASSERT_EQ(list.miniprev().id, QStringLiteral("102"));
            answered = true;
            // The box carries the choice buttons as properties. qvChoice1 is the one that opens
            // the game in a window.
            const QVariant open = box->property("qvChoice1");
            ASSERT_TRUE(open.isValid());
            open.value<QAbstractButton*>()->click();
        }
    });
    person.start(10);
    list.findChild<QToolButton*>(QStringLiteral("btnPrevWatch"))->click();
    // Waits at most 5 s for the simulated person to answer. Without an answer the test fails here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));

    QStringList opened;
    // Opening the window can happen after the box closes, so this polls the slots until one holds
    // a game window.
    QTest::qWaitFor(
        [&] {
            opened.clear();
            for (const ui::WindowSlot& slot : ui::GameWindowSlots)
                if (slot.inUse && slot.window)
                    if (auto* g = qobject_cast<ui::TfrmSchach1*>(slot.window.data()))
                        opened << g->SpielID();
            return !opened.isEmpty();
        },
        5000);
    // The answer must open game 101, the game asked about, even though 102 is selected now.
    EXPECT_EQ(opened, QStringList{QStringLiteral("101")});
    for (const ui::WindowSlot& slot : ui::GameWindowSlots)
        if (slot.inUse && slot.window) slot.window->close();
}

TEST_F(GameListTest, RapidGameQuestionHoldsTheWindowUntilAnswered)
{
    // Two rapid games, so the fill could ask twice. Only one question may be pending.
    add({.id = "111", .aktanzzug = 0}).fields.setInteger("rapid_gesamtzeit", 600);
    add({.id = "112", .aktanzzug = 0}).fields.setInteger("rapid_gesamtzeit", 600);
    ui::TForm1 form(state);
    form.setSession(session.get());
    form.show();
    form.gameList()->FillTabs(true);
    QCoreApplication::processEvents();
    // At most one rapid question per fill.
    EXPECT_EQ(form.questionText(), tr("RapidOeffnen"));
    // While the question is open the central area is disabled. Answering no clears the question
    // and enables the area again.
    EXPECT_FALSE(form.centralWidget()->isEnabled());
    form.answerQuestion(false);
    EXPECT_TRUE(form.questionText().isEmpty());
    EXPECT_TRUE(form.centralWidget()->isEnabled());
    // Buttons of windows that do not exist yet stay disabled afterwards.
    EXPECT_FALSE(form.findChild<QToolButton*>(QStringLiteral("btnPost"))->isEnabled());
    EXPECT_TRUE(form.connectButton()->isEnabled());
}

TEST_F(GameListTest, WindowMenuListsTheTabsAndTheViewSwitchSwapsCaptions)
{
    add({.id = "121", .aktanzzug = 0});
    add({.id = "122", .aktanzzug = 1}, true);
    ui::TForm1 form(state);
    form.setSession(session.get());
    // Builds the menus' texts, so the PS_ entries list the tabs in tab order.
    form.retranslate();
    QStringList entries;
    for (QAction* a : form.gameListMenu()->actions())
        if (a->objectName().startsWith(QStringLiteral("PS_"))) entries << a->text();
    EXPECT_EQ(entries, (QStringList{tr("AmZug"), tr("freieSpiele"), tr("BeobachteteSpiele")}));

    EXPECT_EQ(form.switchButton()->text(), tr("Chatfenster") + QStringLiteral(" >>"));
    EXPECT_EQ(form.areaTitle(), tr("laufendePartien"));
    // Switching enlarges the chat, hides the list and swaps both the button caption and the area
    // title.
    form.btnUmschaltClick();
    EXPECT_TRUE(form.chatEnlarged());
    EXPECT_TRUE(form.gameList()->isHidden());
    EXPECT_EQ(form.switchButton()->text(), tr("Partieliste") + QStringLiteral(" >>"));
    EXPECT_EQ(form.areaTitle(), tr("Chatfenster"));
    // Choosing a tab from the menu brings the list back on that tab.
    for (QAction* a : form.gameListMenu()->actions())
        if (a->text() == tr("BeobachteteSpiele")) a->trigger();
    EXPECT_FALSE(form.chatEnlarged());
    EXPECT_EQ(form.gameList()->tabs()->tabText(form.gameList()->tabs()->currentIndex()),
              tr("BeobachteteSpiele"));
    // Windows of later issues are there but disabled.
    auto* mail = form.findChild<QToolButton*>(QStringLiteral("btnPost"));
    ASSERT_NE(mail, nullptr);
    EXPECT_FALSE(mail->isEnabled());
}

TEST_F(GameListTest, TabKeysWalkThroughTheTabs)
{
    add({.id = "131", .aktanzzug = 0});
    add({.id = "132", .aktanzzug = 1}, true);
    ui::TForm1 form(state);
    form.setSession(session.get());
    form.show();
    // The form is made active so the Alt+arrow shortcuts reach it. Right then Left must come back
    // to the starting tab.
    QApplication::setActiveWindow(&form);
    QTabBar* tabs = form.gameList()->tabs();
    const int start = tabs->currentIndex();
    QTest::keyClick(&form, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), start + 1);
    QTest::keyClick(&form, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), start);
}

TEST(ConnectionWindows, StatusWindowShowsLinesAndClosesOnlyBeforeItsOk)
{
    // Made with new and no parent. The QPointer shows whether closeWindow has deleted it.
    auto* w = new ui::TfrmState;
    QPointer<ui::TfrmState> guard(w);
    w->setLine(QStringLiteral("Verbinde ..."));
    // append adds its text as a new line under the current one.
    w->append(QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(w->line(), QStringLiteral("Verbinde ...\nVerbindungsfehler"));
    EXPECT_TRUE(w->memoText().contains(QStringLiteral("Verbinde ...")));
    w->finish();
    EXPECT_TRUE(w->finished());
    // After finish, closing waits for the OK, so the window stays up. A new line clears the
    // finished state, and then closing works.
    w->closeWindow(); // waits for its OK
    EXPECT_TRUE(w->isVisible());
    w->setLine(QStringLiteral("Neuer Versuch"));
    EXPECT_FALSE(w->finished());
    w->closeWindow();
    // Runs the deferred deletes so the window's deleteLater takes effect before the guard is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(ConnectionWindows, NoticesGatherAndWaitDialogEndsWithTheAnswer)
{
    ui::TfrmMeldung notice;
    notice.addNotice(QStringLiteral("Wartung um 22 Uhr"));
    // Notices are joined by newlines, and markup is kept as literal text.
    notice.addNotice(QStringLiteral("<b>kein Markup</b>"));
    EXPECT_EQ(notice.text(), QStringLiteral("Wartung um 22 Uhr\n<b>kein Markup</b>"));

    ui::TfrmWaitState wait;
    QSignalSpy finished(&wait, &QDialog::finished);
    wait.setStatus(QStringLiteral("connectstart"));
    wait.open();
    // Answering no ends the wait dialog once, with Rejected as the result.
    wait.answer(false);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

} // namespace
