// The think-time log: the date reader, the cell markup, and the window fed
// with server lines (the server's side is tested in tests/server, the whole
// way in tests/e2e).

#include "app/language.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "ui/aux/bzpmarkup.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/zeitachse.h"
#include "ui/main/dialogs.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

// Splits one server line into its fields with net::splitFields, so the window gets the same lists
// it would get from the session.
QStringList fields(const char* line)
{
    return net::splitFields(QString::fromUtf8(line));
}

// A white 120-by-20 image, the size the markup tests draw into and compare.
QImage canvas(int w = 120, int h = 20)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Draws the markup with offsets 2 and 2 inside the image, black being the default pen, so two
// drawings can be compared pixel for pixel.
QImage drawMarkup(const QString& text)
{
    QImage img = canvas();
    QPainter p(&img);
    p.setPen(Qt::black);
    ZeichneMarkup(p, img.rect(), 2, 2, text);
    return img;
}

} // namespace

TEST(ThinkTimeMarkup, DatesOfTheServer)
{
    // Only the date part counts: the dashed form, the dotted form and one with leading spaces and
    // a time all give the value of March 1.
    const store::TDateTime march1 = store::EncodeDateTime(2008, 3, 1);
    const std::pair<const char*, store::TDateTime> cases[] = {
        {"2008-03-01", march1},
        {"2008.03.01", march1},
        {"  2008-03-01 17:30", march1},
        {"", 0},
        {"0000-00-00", 0},
        {"2008-3-1", 0},
        {"2008-02-30", 0},
        {"abcd-ef-gh", 0},
        {"2008-13-01", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(LeseDatum(QString::fromLatin1(text)), value) << text;
}

TEST(ThinkTimeMarkup, ColoursByHexOrCssName)
{
    // Hex is read with or without '#', and names in any case; a name not known here, such as grey
    // or lightgray, and any malformed hex give black.
    const std::pair<const char*, QColor> cases[] = {
        {"#7093CA", QColor(0x70, 0x93, 0xCA)}, {"7093ca", QColor(0x70, 0x93, 0xCA)},
        {"WHITE", QColor(255, 255, 255)},      {"lightgrey", QColor(211, 211, 211)},
        {"DarkSlateGray", QColor(47, 79, 79)}, {"grey", QColor(0, 0, 0)},
        {"lightgray", QColor(0, 0, 0)},        {"#abc", QColor(0, 0, 0)},
        {"#zzzzzz", QColor(0, 0, 0)},          {"", QColor(0, 0, 0)},
        {"+1+2+3", QColor(0, 0, 0)},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(MarkupFarbe(QString::fromLatin1(text)), colour) << text;
}

TEST(ThinkTimeMarkup, TagsAreRemovedAndBrokenOnesDrawAsText)
{
    // Each complete tag vanishes, known or not; text without a closing bracket stays, and a lone
    // '>' before a tag is kept as text.
    EXPECT_EQ(StripTags(QStringLiteral("<b><zug>e4")), QStringLiteral("e4"));
    EXPECT_EQ(StripTags(QStringLiteral("<datum>01.03.2008 12:00</datum>")),
              QStringLiteral("01.03.2008 12:00"));
    EXPECT_EQ(StripTags(QStringLiteral("a<b")), QStringLiteral("a<b"));
    EXPECT_EQ(StripTags(QStringLiteral("a>b<c>d")), QStringLiteral("a>bd"));

    // A bold word, then a regular one right behind it, with no gap.
    QImage expected = canvas();
    {
        QPainter p(&expected);
        p.setPen(Qt::black);
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QPoint(2, 2 + QFontMetrics(bold).ascent()), QStringLiteral("Wort"));
        const int x = 2 + QFontMetrics(bold).horizontalAdvance(QStringLiteral("Wort"));
        p.setFont(QFont());
        p.drawText(QPoint(x, 2 + QFontMetrics(QFont()).ascent()), QStringLiteral("weiter"));
    }
    EXPECT_EQ(drawMarkup(QStringLiteral("<b>Wort</b>weiter")), expected);

    // An unclosed tag and unknown ones: the text stands as it is, the
    // unclosed "<b" included; a bad colour draws black like no colour.
    const QImage plain = drawMarkup(QStringLiteral("e4 <b"));
    // plain must differ from "e4 " to show that the unclosed "<b" is really drawn.
    EXPECT_NE(plain, drawMarkup(QStringLiteral("e4 ")));
    // <zug> and <noframe> draw nothing and leave the text where it was.
    EXPECT_EQ(drawMarkup(QStringLiteral("<zug><noframe>e4 <b")), plain);
    EXPECT_EQ(drawMarkup(QStringLiteral("<font-color=#xyz>e4 <b")), plain);

    // cell-color fills the cell; the font colour is used for the text.
    const QImage red = drawMarkup(QStringLiteral("<cell-color=red>"));
    EXPECT_EQ(red.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(red.pixelColor(119, 19), QColor(255, 0, 0));
    const QImage green = drawMarkup(QStringLiteral("<green>XXXX"));
    // Anti-aliased text has few pixels of the exact colour, so any clearly green pixel counts.
    bool anyGreen = false;
    for (int y = 0; y < green.height(); ++y)
        for (int x = 0; x < green.width(); ++x)
            anyGreen = anyGreen ||
                       (green.pixelColor(x, y).green() > 100 && green.pixelColor(x, y).red() < 60);
    EXPECT_TRUE(anyGreen);
}

class ThinkTimeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        // The window is held by a QPointer because an end line with a message closes and deletes
        // it; TearDown then deletes a null pointer, which does nothing.
        window = new TfrmBZP(*session);
        // Clearing and then marking it as loading puts the window into the state of a log being
        // opened, which the fed lines expect.
        window->clearLog();
        window->setLoading(true);
        window->show();
        SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            said << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetDialogResponder({});
        delete window.data();
        app::Language().clear();
    }
    // Feeds each line as a field list, in order, as the session would pass them on.
    void feed(std::initializer_list<const char*> lines)
    {
        for (const char* l : lines)
            window->BZPZeile(fields(l));
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    QPointer<TfrmBZP> window;
    QStringList said;
};

TEST_F(ThinkTimeWindow, LinesFillTablesAndTimeLine)
{
    // Type 1 lines are info rows, 2 gives start date and players, 5 a move row of twelve cells
    // after the type, 4 a vacation with name, first and last day, a flag and a reason.
    feed({"1;Partie;100001", "1;Bedenkzeit;40 Tage", "2;2008-02-20;anna;bert",
          "5;<b>1.;<zug>e4;<small>;<datum>21.02.2008 10:00;0d 03:00;39d 21:00;<noframe>;<zug>e5;;"
          "<datum>22.02.2008 11:30;1d 01:30;38d 22:30",
          "5;<b>2.;<zug>Sf3;;<datum>01.03.2008 08:00;;;<noframe>;;;;;",
          "4;carl;2008-03-01;2008-03-01;1;Kur", "4;anna;2008-02-25;2008-02-27;0;Ski"});
    EXPECT_TRUE(window->loading());
    // Loading ends only with the "0;" line; all lines before it leave the window loading.
    feed({"0;"});
    EXPECT_FALSE(window->loading());
    EXPECT_EQ(window->InfoZeilen(), 2);
    EXPECT_EQ(window->NameWeiss(), QStringLiteral("anna"));
    EXPECT_EQ(window->SpielStart(), store::EncodeDateTime(2008, 2, 20));
    // Header and the two move rows; the spare row was dropped.
    QTableWidget* moves = window->moveTable();
    ASSERT_EQ(moves->rowCount(), 3);
    // Column 7 holds Black's move; cells keep their markup tags in the text.
    EXPECT_EQ(moves->item(1, 7)->text(), QStringLiteral("<zug>e5"));
    EXPECT_EQ(moves->item(2, 1)->text(), QStringLiteral("<zug>Sf3"));
    // Vacations: a one-day special vacation of someone who is neither player.
    EXPECT_TRUE(window->vacationPanel()->isVisibleTo(window));
    EXPECT_FALSE(window->claimPanel()->isVisibleTo(window));
    QTableWidget* vac = window->vacationTable();
    ASSERT_EQ(vac->rowCount(), 3);
    // carl's vacation runs from 01.03 to 01.03 and counts 1 day: first and last day are both
    // counted, as anna's 25th to 27th counts 3. Flag 1 shows as Sonder.
    EXPECT_EQ(vac->item(1, 1)->text(), QStringLiteral("01.03.2008"));
    EXPECT_EQ(vac->item(1, 3)->text(), QStringLiteral("1"));
    EXPECT_EQ(vac->item(1, 4)->text(), QStringLiteral("Sonder"));
    EXPECT_EQ(vac->item(2, 3)->text(), QStringLiteral("3"));

    // Five items: the three moves, then the two vacations in the order they came.
    const auto& items = window->timeline()->items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].caption, QStringLiteral("e4"));
    EXPECT_EQ(items[0].level, 0);
    EXPECT_EQ(items[1].level, 1);
    EXPECT_EQ(items[2].caption, QStringLiteral("Sf3"));
    EXPECT_EQ(items[2].level, 0);
    EXPECT_EQ(items[3].level, 3); // carl is not White
    EXPECT_EQ(items[3].days, 1);
    // anna is White, so her vacation sits on level 2; moves sit on 0 for White and 1 for Black.
    EXPECT_EQ(items[4].level, 2);
    EXPECT_EQ(items[4].days, 3);
    // The latest move date comes from the Sf3 row, the last date given.
    EXPECT_EQ(window->LetztesZugDatum(), store::EncodeDateTime(2008, 3, 1, 8, 0));

    // Header clicks sort the rows by the column's text.
    window->sortByColumn(1);
    EXPECT_EQ(moves->item(1, 1)->text(), QStringLiteral("<zug>e4"));
    window->sortByColumn(3);
    EXPECT_EQ(moves->item(1, 3)->text(), QStringLiteral("<datum>01.03.2008 08:00"));

    // Opening again clears everything before the new data.
    window->clearLog();
    EXPECT_EQ(window->InfoZeilen(), 0);
    // Back to two rows, as after the clearLog in SetUp.
    EXPECT_EQ(moves->rowCount(), 2);
    EXPECT_TRUE(window->timeline()->items().empty());
}

TEST_F(ThinkTimeWindow, EmptyLogBadDateAndEndMessage)
{
    // One move row with an unreadable date, one unknown line type and the end line.
    feed({"2;2008-02-20;anna;bert", "5;<b>1.;<zug>e4;;<datum>kein Datum;;;;;;;;", "9;unbekannt",
          "0;"});
    // One notice after the log ended, counting the bad rows and naming the first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !said.isEmpty(); }, 2000));
    QTest::qWait(50);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("1 "))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("'kein Datum' ist kein gültiges Datum")))
        << said[0].toStdString();
    // The row stays as far as it came; no vacation, no claims.
    EXPECT_EQ(window->moveTable()->rowCount(), 2);
    EXPECT_FALSE(window->vacationPanel()->isVisibleTo(window));
    EXPECT_FALSE(window->claimPanel()->isVisibleTo(window));

    // An end line with a text shows that text and closes the window, which deletes itself.
    feed({"0;Partie nicht gefunden."});
    ASSERT_TRUE(QTest::qWaitFor([this] { return window.isNull(); }, 2000));
    EXPECT_EQ(said.last(), QStringLiteral("Partie nicht gefunden."));
}

TEST_F(ThinkTimeWindow, ZoomStopsAtItsLimits)
{
    // 400 steps in and 800 out are more than enough to reach both ends, 6500 and 500.
    for (int i = 0; i < 400; ++i)
        window->zoomStep(true);
    EXPECT_EQ(window->timeline()->yearWidth(), 6500);
    for (int i = 0; i < 800; ++i)
        window->zoomStep(false);
    EXPECT_EQ(window->timeline()->yearWidth(), 500);

    // Any key on "Zoom Out" is one step; Space held on "Zoom In" runs the timer.
    window->timeline()->setYearWidth(5100);
    QTest::keyClick(window->zoomOutButton(), Qt::Key_A);
    // One step from 5100 takes off 51, a hundredth of it, giving 5049.
    EXPECT_EQ(window->timeline()->yearWidth(), 5049);
    // Held Space repeats the step from a timer; after the release and 100 ms more the width must
    // no longer change.
    QTest::keyPress(window->zoomInButton(), Qt::Key_Space);
    QTest::qWait(200);
    QTest::keyRelease(window->zoomInButton(), Qt::Key_Space);
    const int grown = window->timeline()->yearWidth();
    EXPECT_GT(grown, 5049);
    QTest::qWait(100);
    EXPECT_EQ(window->timeline()->yearWidth(), grown);
}
