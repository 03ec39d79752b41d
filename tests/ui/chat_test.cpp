// The chat room without a server: how lines are cut into styles, pictures,
// links and diagrams; the ignore filter; the user list's commands; the
// input box's keys; the view's bounded buffer, links and files.

#include "app/language.h"
#include "app/settings.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatstyles.h"
#include "ui/chat/chatview.h"
#include "ui/chat/smileys.h"
#include "ui/chat/userlist.h"

#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

// Fixture for every test below: the shared language table is reloaded from the built-in lines, and
// a fresh settings object has its ding signals set to type 0. Expected texts such as the user
// count therefore come from table index 0.
class ChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Language() returns one table shared by all tests. Clearing it and resetting
        // LanguageIndex to 0 before loading keeps texts from an earlier test or language out of
        // this one.
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        // Lookups such as the user list's count text resolve only after these built-in lines are
        // loaded.
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        for (app::TSignal& s : settings.ding)
            s.typ = 0; // silent
    }
    // Clearing the shared table again stops this suite's texts from leaking into tests that run
    // afterwards.
    void TearDown() override { app::Language().clear(); }
    // Owned by the fixture and handed by address to each TChatView through setSettings. It
    // outlives every view declared inside a test body.
    app::TSettings settings;
};

// Builds the in-line markup that switches to a style, so a case can be written as "a" + S(2) +
// "b".
QString S(int style)
{
    return StyleMarkup(style);
}

// Builds the in-line markup for a picture number. Out-of-range numbers are allowed here so the
// parser's handling of them can be tested.
QString P(int picture)
{
    return PictureMarkup(picture);
}

// The items of a line in a short readable form: text in its style
// "10:text", pictures "#n", links "4:text>target", diagrams "FEN<pos>".
QStringList shape(const QString& line)
{
    QStringList out;
    // The item's kind picks the form. Link items are always written with "4:", whatever their
    // style field, so link cases compare text and target but not style.
    for (const ChatItem& i : ParseChatLine(line).items) {
        switch (i.kind) {
        case ChatItem::Text:
            out << QString::number(i.style) + QLatin1Char(':') + i.text;
            break;
        case ChatItem::Picture:
            out << QLatin1Char('#') + QString::number(i.picture);
            break;
        case ChatItem::Link:
            out << QStringLiteral("4:") + i.text + QLatin1Char('>') + i.target;
            break;
        case ChatItem::Fen:
            out << QStringLiteral("FEN<") + i.text + QLatin1Char('>');
            break;
        }
    }
    return out;
}

} // namespace

TEST_F(ChatTest, SmileyTableAndPictures)
{
    // The text table has 211 entries, and two of them may map the same text to different pictures.
    EXPECT_EQ(SmileyTable().size(), 211u);
    EXPECT_EQ(SmileyOfText(u"[*]"), 171) << "the later of two equal texts wins";
    EXPECT_EQ(SmileyOfText(u":(("), 2);
    EXPECT_EQ(SmileyOfText(u"nope"), -1);
    // SmileyFirstText gives the first text listed for a picture. Picture 192 is the last one with
    // a text; 193 has none and gives an empty string.
    EXPECT_EQ(SmileyFirstText(0), QStringLiteral(":-)"));
    EXPECT_EQ(SmileyFirstText(192), QStringLiteral("[KST]"));
    EXPECT_TRUE(SmileyFirstText(193).isEmpty());
    // A sample spread over the picture range, each expected at kSmileySize square.
    for (int n : {0, 57, 144, 171, 192}) {
        const QImage img = SmileyPicture(n);
        EXPECT_EQ(img.size(), QSize(kSmileySize, kSmileySize)) << n;
    }
    // The board pictures are the diagram's tiles.
    EXPECT_EQ(SmileyPicture(150).size(), QSize(16, 16));
    // Indices below 0 or at 193 give a null image rather than failing.
    EXPECT_TRUE(SmileyPicture(-1).isNull());
    EXPECT_TRUE(SmileyPicture(193).isNull());
}

TEST_F(ChatTest, LinesBecomeStylesPicturesLinksAndDiagrams)
{
    // A full six-field position, embedded below in a style-1 "fen(" section.
    const QString fen =
        QStringLiteral("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // Each case carries a name for SCOPED_TRACE, so a failing expectation names the line it came
    // from.
    struct Case {
        const char* name;
        QString line;
        QStringList items;
    };
    // Some traces. In ">:-o (:-)" the parser takes the longest smiley text starting at each place:
    // ">:-o" becomes picture 12 instead of ":-o", and "(:-)" becomes 41 instead of "(" plus ":-)".
    // Style number 200 falls back to style 0. A trailing marker with no number is dropped. Style-1
    // text is dropped unless it opens a "fen(" section. A link ends at ";" and the rest returns to
    // style 3.
    const Case cases[] = {
        {"plain text starts in style 10",
         QStringLiteral("(anna) hallo"),
         {QStringLiteral("10:(anna) hallo")}},
        {":-(( is one picture 2", QStringLiteral(":-(("), {QStringLiteral("#2")}},
        {"[*] is picture 171",
         QStringLiteral("a [*] b"),
         {QStringLiteral("10:a "), QStringLiteral("#171"), QStringLiteral("10: b")}},
        {"longest text at a place",
         QStringLiteral(">:-o (:-)"),
         {QStringLiteral("#12"), QStringLiteral("10: "), QStringLiteral("#41")}},
        {"style byte 200 is style 0", S(200) + QStringLiteral("x"), {QStringLiteral("0:x")}},
        {"style switches",
         QStringLiteral("a") + S(2) + QStringLiteral("b") + S(17) + QStringLiteral("c"),
         {QStringLiteral("10:a"), QStringLiteral("2:b"), QStringLiteral("17:c")}},
        {"picture byte",
         QStringLiteral("x") + P(8) + QStringLiteral("y"),
         {QStringLiteral("10:x"), QStringLiteral("#8"), QStringLiteral("10:y")}},
        {"picture out of range is dropped", QStringLiteral("x") + P(200), {QStringLiteral("10:x")}},
        {"style byte at the very end",
         QStringLiteral("x") + StyleMarker(),
         {QStringLiteral("10:x")}},
        {"picture byte without a number",
         QStringLiteral("x") + PictureMarker(),
         {QStringLiteral("10:x")}},
        {"style-1 text without FEN is not shown",
         QStringLiteral("a") + S(1) + QStringLiteral("geheim") + S(10) + QStringLiteral("b"),
         {QStringLiteral("10:a"), QStringLiteral("10:b")}},
        {"a diagram",
         QStringLiteral("(bo) ") + S(1) + QStringLiteral("fen(") + fen + QStringLiteral(")") +
             S(0) + QStringLiteral(" ok"),
         {QStringLiteral("10:(bo) "), QStringLiteral("FEN<") + fen + QLatin1Char('>'),
          QStringLiteral("0: ok")}},
        {"www. with a further dot is a link",
         QStringLiteral("see www.example.org now"),
         {QStringLiteral("10:see "), QStringLiteral("4:www.example.org>http://www.example.org"),
          QStringLiteral("10: now")}},
        {"www. and one word is none",
         QStringLiteral("see www.example now"),
         {QStringLiteral("10:see www.example now")}},
        {"HTTP:// alone is none", QStringLiteral("HTTP:// x"), {QStringLiteral("10:HTTP:// x")}},
        {"a link ends at ; and returns to the style before it",
         S(3) + QStringLiteral("http://a.de/x;y"),
         {QStringLiteral("4:http://a.de/x>http://a.de/x"), QStringLiteral("3:;y")}},
        {"no smileys inside a link",
         QStringLiteral("http://a.de/:-)"),
         {QStringLiteral("4:http://a.de/:-)>http://a.de/:-)")}},
        {"a link in brackets",
         QStringLiteral("[www.a.de]"),
         {QStringLiteral("10:["), QStringLiteral("4:www.a.de>http://www.a.de"),
          QStringLiteral("10:]")}},
    };
    // Each case is parsed on its own and flattened by shape; all items are compared in order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(c.line), c.items);
    }

    // A picture marker followed by markup character 28 at the start makes no picture item. Instead
    // it marks the line as centred and leaves one style-28 text item with picture 0 and an empty
    // target.
    const ChatLine centred =
        ParseChatLine(QString(PictureMarker()) + MarkupChar(28) + QStringLiteral("Titel"));
    EXPECT_TRUE(centred.centred);
    EXPECT_EQ(centred.items,
              (QList<ChatItem>{{ChatItem::Text, 28, QStringLiteral("Titel"), 0, {}}}));
    // Only a line of exactly one "-" is a separator; "--" stays ordinary text.
    EXPECT_TRUE(ParseChatLine(QStringLiteral("-")).separator);
    EXPECT_FALSE(ParseChatLine(QStringLiteral("--")).separator);
    // A lone picture marker with no number after it yields no items at all.
    EXPECT_TRUE(ParseChatLine(QString(PictureMarker())).items.isEmpty());
}

TEST_F(ChatTest, BadInputIsShownOrSkipped)
{
    // Long lines, unterminated links, garbage positions, markers everywhere.
    const QString longLine = QString(8000, QLatin1Char('a')) + QStringLiteral(":-)");
    // 8000 letters followed by a smiley stay two items: the text is neither split nor cut.
    const ChatLine l = ParseChatLine(longLine);
    ASSERT_EQ(l.items.size(), 2);
    EXPECT_EQ(l.items[0].text.size(), 8000);
    // A link with no end char runs to the end of the line and is still a single link item.
    const ChatLine link =
        ParseChatLine(QStringLiteral("http://") + QString(5000, QLatin1Char('x')));
    ASSERT_EQ(link.items.size(), 1);
    EXPECT_EQ(link.items[0].kind, ChatItem::Link);
    // Every third char is a style marker, then a picture marker, then any value from 0 to 255,
    // control chars included. Parsing this, and the unclosed "FEN(" below, only has to return.
    QString noise;
    for (int i = 0; i < 3000; ++i)
        noise += (i % 3 == 0 ? StyleMarker() : i % 3 == 1 ? PictureMarker() : QChar(i % 256));
    ParseChatLine(noise);
    ParseChatLine(S(1) + QStringLiteral("FEN(") + QString(3000, QLatin1Char('/')));
    // FenDiagram returns a null image for text that is not a readable position, including very
    // long runs of slashes.
    EXPECT_TRUE(TChatView::FenDiagram(QStringLiteral("not a position")).isNull());
    EXPECT_TRUE(TChatView::FenDiagram(QString(3000, QLatin1Char('/'))).isNull());
}

TEST_F(ChatTest, IgnoreWakeAndWhisperLines)
{
    // The list holds a blank entry and a padded one. The cases require the padded entry to still
    // match its nick, and the blank entry to hide nothing.
    const QStringList ignored{QStringLiteral("  "), QStringLiteral("anna"),
                              QStringLiteral(" bert ")};
    // The word that follows "* DING!" before the sender's nick in wake lines.
    const QString von = QStringLiteral("von");
    struct Case {
        const char* plain;
        bool hidden;
    };
    // Hidden: lines said by, whispered by, waking from, or acting as (the "=>" lines) a listed
    // nick. Shown: nicks that only start with a listed one, a listed nick inside the text, and an
    // outgoing "(+nick+)" whisper.
    const Case cases[] = {
        {"(anna) hallo", true},     {"(bert) hallo", true},      {"(*bert*) psst", true},
        {"* DING! von bert", true}, {"=> bert winkt", true},     {"(berta) hallo", false},
        {"(carl) anna?", false},    {"(+bert+) an bert", false}, {"* DING! von bertram", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIgnoredLine(QString::fromUtf8(c.plain), ignored, von), c.hidden) << c.plain;

    // PlainChatText removes the markup, leaving the readable text.
    EXPECT_EQ(PlainChatText(S(17) + QStringLiteral("* DING! von x")),
              QStringLiteral("* DING! von x"));
    // A wake needs the style-17 marker in front; the same plain text without it is not one.
    EXPECT_TRUE(IsWakeLine(S(17) + QStringLiteral("* DING! von x")));
    EXPECT_FALSE(IsWakeLine(QStringLiteral("* DING! von x")));
    EXPECT_TRUE(IsWhisperLine(QStringLiteral("(*anna*) hi")));
    // A 20-character nick between "(*" and "*)" is rejected.
    EXPECT_FALSE(IsWhisperLine(QStringLiteral("(*") + QString(20, QLatin1Char('a')) +
                               QStringLiteral("*) hi")));
    // The whisper pattern counts only at the start of the line.
    EXPECT_FALSE(IsWhisperLine(QStringLiteral("(anna) (*x*)")));
    // ParseWhisper returns an optional. "(*nick*)" is an incoming whisper with own false,
    // "(+nick+)" is the user's own outgoing one, and anything else gives none.
    const auto in = ParseWhisper(QStringLiteral("(*anna*) gut gespielt"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->nick, QStringLiteral("anna"));
    EXPECT_EQ(in->text, QStringLiteral("gut gespielt"));
    EXPECT_FALSE(in->own);
    const auto out = ParseWhisper(QStringLiteral("(+bert+) danke"));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->own);
    EXPECT_FALSE(ParseWhisper(QStringLiteral("(anna) x")));
}

TEST_F(ChatTest, RoomsLevelsAndInputRules)
{
    // Leading zeros are dropped and the sign is kept: "-005" becomes "-5" and "00" becomes "0".
    // "-0" stays "-0", and empty stays empty.
    const std::pair<const char*, const char*> rooms[] = {
        {"007", "7"}, {"-05", "-5"},  {"0", "0"}, {"-0", "-0"},
        {"00", "0"},  {"-005", "-5"}, {"1", "1"}, {"", ""},
    };
    for (const auto& [in, out] : rooms)
        EXPECT_EQ(NormaliseRoom(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // The level each capability string maps to: "16" gives 2, "15" and "0D" give 1, "0C" and empty
    // give 0.
    EXPECT_EQ(CapabilityLevel(QStringLiteral("16")), 2);
    EXPECT_EQ(CapabilityLevel(QStringLiteral("15")), 1);
    EXPECT_EQ(CapabilityLevel(QStringLiteral("0D")), 1);
    EXPECT_EQ(CapabilityLevel(QStringLiteral("0C")), 0);
    EXPECT_EQ(CapabilityLevel(QString()), 0);

    // Twelve lines, each padded with spaces on both sides.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral(" line %1 ").arg(i);
    const QStringList sent = LinesToSend(twelve.join(QLatin1Char('\n')));
    ASSERT_EQ(sent.size(), 10);
    EXPECT_EQ(sent.first(), QStringLiteral("line 3"));
    EXPECT_EQ(sent.last(), QStringLiteral("line 12"));
    // Empty and all-blank lines are left out entirely.
    EXPECT_EQ(LinesToSend(QStringLiteral("a\n\n  \nb\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // The prefill keeps the command as typed, its case included, plus the nick and a trailing
    // space. It is empty when no nick follows or the text is not a whisper command.
    EXPECT_EQ(WhisperPrefill(QStringLiteral(".m anna hello")), QStringLiteral(".m anna "));
    EXPECT_EQ(WhisperPrefill(QStringLiteral("/MSG bert a b")), QStringLiteral("/MSG bert "));
    EXPECT_EQ(WhisperPrefill(QStringLiteral(".M anna")), QStringLiteral(".M anna "));
    EXPECT_TRUE(WhisperPrefill(QStringLiteral(".m")).isEmpty());
    EXPECT_TRUE(WhisperPrefill(QStringLiteral("hello anna")).isEmpty());
}

TEST_F(ChatTest, TabCompletion)
{
    // Two nicks sharing "an", plus the own nick "me", which completion must skip.
    const QStringList two{QStringLiteral("anna"), QStringLiteral("andreas"), QStringLiteral("me")};
    // Each prefix matches at most one nick here. "Bert" is capitalised to test case sensitivity.
    const QStringList one{QStringLiteral("anna"), QStringLiteral("me"), QStringLiteral("Bert")};
    struct Case {
        const char* name;
        QStringList nicks;
        const char* text;
        int caret; // -1: the end
        bool cs, shift;
        const char* result; // nullptr: a beep, nothing changed
        int resultCaret;
    };
    // Traces. "a" with two matches grows only to their common prefix "an", caret 2. A single match
    // that is the whole text becomes the addressed form "nick: ", or with Shift the whisper ".m
    // nick ". In "hi b there" with the caret at 4, "b" becomes "Bert " before the existing space,
    // so the caret lands at 8. After a line break the word is not the whole text, so it gets a
    // plain space.
    const Case cases[] = {
        {"common prefix already typed", two, "an", -1, false, false, "an", 2},
        {"several: longest common prefix", two, "a", -1, false, false, "an", 2},
        {"one, whole text: addressed", one, "an", -1, false, false, "anna: ", 6},
        {"one, whole text, Shift: whisper", one, "an", -1, false, true, ".m anna ", 8},
        {"one inside other text", one, "hi an", -1, false, false, "hi anna ", 8},
        {"at the caret, text after it", one, "hi b there", 4, false, false, "hi Bert  there", 8},
        {"case counts when asked", one, "b", -1, true, false, nullptr, 0},
        {"own nick never", one, "m", -1, false, false, nullptr, 0},
        {"no match beeps", one, "zz", -1, false, false, nullptr, 0},
        {"after a line break", one, "x\nan", -1, false, false, "x\nanna ", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        // A caret of -1 stands for the end of the text.
        const Completion r = CompleteNick(text, c.caret < 0 ? int(text.size()) : c.caret, c.nicks,
                                          QStringLiteral("me"), c.cs, c.shift);
        // On a beep the text must come back unchanged; the caret is not checked.
        if (!c.result) {
            EXPECT_TRUE(r.beep);
            EXPECT_EQ(r.text, text);
            continue;
        }
        EXPECT_FALSE(r.beep);
        EXPECT_EQ(r.text, QString::fromUtf8(c.result));
        EXPECT_EQ(r.caret, c.resultCaret);
    }
}

TEST_F(ChatTest, UserListFollowsTheServersCommands)
{
    // A fresh model; the own nick decides ownRoom and the colouring by room.
    TUserListModel m;
    m.setOwnNick(QStringLiteral("me"));
    // The spies count how often users are added and removed over the whole test.
    QSignalSpy added(&m, &TUserListModel::userAdded);
    QSignalSpy removed(&m, &TUserListModel::userRemoved);
    // After a clear the model keeps one placeholder row and shows the "not connected" text.
    m.ULClear();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.countText(), QStringLiteral("nicht verbunden"));

    // The first user fills the empty row; the count reads 1.
    m.ULAdd(QStringLiteral("J"), QStringLiteral("007"), QStringLiteral("anna"),
            QStringLiteral("16"));
    // The first ULAdd fills the placeholder row, so rowCount stays 1. Room "007" is normalised to
    // "7", live "J" shows as "ja", and capability "16" gives level 2.
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.countText(), QStringLiteral("1 Benutzer online"));
    EXPECT_EQ(m.rows()[0].room, QStringLiteral("7"));
    EXPECT_EQ(m.data(m.index(0, TUserListModel::ColLive)).toString(), QStringLiteral("ja"));
    EXPECT_EQ(m.data(m.index(0, TUserListModel::ColLive), TUserListModel::LevelRole).toInt(), 2);
    // The own user joins at room "1" with live "G", shown in row 1's column 1 as "spielt".
    m.ULAdd(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("me"), QStringLiteral("0C"));
    m.ULAdd(QStringLiteral("N"), QStringLiteral("-05"), QStringLiteral("bert"),
            QStringLiteral("0D"));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.ownRoom(), QStringLiteral("1"));
    // The following checks rely on the rows keeping the order in which they were added.
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), QStringLiteral("spielt"));
    EXPECT_EQ(m.data(m.index(2, 2)).toString(), QStringLiteral("-5"));
    // Row 0 sits in room 7 while the own room is 1, so it counts as another room; the own row
    // never does.
    EXPECT_TRUE(m.inOtherRoom(0));
    EXPECT_FALSE(m.inOtherRoom(1));
    // Three signals were emitted, the one for the placeholder fill included.
    EXPECT_EQ(added.count(), 3);

    // A second ULD for a listed nick updates it in place.
    m.ULAdd(QStringLiteral("N"), QStringLiteral("1"), QStringLiteral("ANNA"), QStringLiteral("16"));
    // "ANNA" matched the listed nick without regard to case and was updated in place, moving to
    // room 1, with no new row and no added signal.
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_FALSE(m.inOtherRoom(0));
    EXPECT_EQ(added.count(), 3);

    // Room and live changes; the own room colours the others.
    m.ULChangeStat(QStringLiteral("me"), std::nullopt, QStringLiteral("-05"));
    // A nullopt leaves live unchanged. The own room is stored normalised, so row 0 in room 1 is
    // now elsewhere, while row 2 at "-5" shares it.
    EXPECT_EQ(m.ownRoom(), QStringLiteral("-5"));
    EXPECT_TRUE(m.inOtherRoom(0));
    EXPECT_FALSE(m.inOtherRoom(2));
    // Only the live state changes; "J" maps to LiveState::Yes.
    m.ULChangeStat(QStringLiteral("bert"), QStringLiteral("J"), std::nullopt);
    EXPECT_EQ(m.rows()[2].live, LiveState::Yes);
    // Status changes for a nick that is not listed are accepted without effect on the rows.
    m.ULChangeStat(QStringLiteral("nobody"), QStringLiteral("J"), QStringLiteral("3"));

    // Leaving; an unknown nick only updates the count.
    m.ULDel(QStringLiteral("nobody"));
    // Deleting an unlisted nick emits no removed signal.
    EXPECT_EQ(removed.count(), 0);
    // The remaining rows keep their order after a delete.
    m.ULDel(QStringLiteral("anna"));
    EXPECT_EQ(m.nicks(), (QStringList{QStringLiteral("me"), QStringLiteral("bert")}));
    EXPECT_EQ(m.countText(), QStringLiteral("2 Benutzer online"));
    m.ULDel(QStringLiteral("bert"));
    m.ULDel(QStringLiteral("me"));
    // Removing the last user leaves one empty row again. The count now reads zero instead of "not
    // connected", and the own room is cleared.
    EXPECT_EQ(m.rowCount(), 1) << "one empty row stays";
    EXPECT_EQ(m.countText(), QStringLiteral("0 Benutzer online"));
    EXPECT_TRUE(m.ownRoom().isEmpty());
    EXPECT_EQ(removed.count(), 3);
}

TEST_F(ChatTest, InputBoxKeys)
{
    // The box drives the panel given to it. The panel starts hidden, so Ctrl+Space has something
    // to show.
    TChatInput box;
    TSmileyPanel panel;
    box.setSmileyPanel(&panel);
    panel.hide();
    // The box asks this source for nicks each time Tab completes.
    box.setNickSource([] { return QStringList{QStringLiteral("anna"), QStringLiteral("me")}; });
    box.setOwnNick(QStringLiteral("me"));
    // Ctrl with the digit key inserts the mapped text at the caret.
    box.setShortcutTexts({{'1', QStringLiteral("Gut gespielt!")}});
    box.show();
    QSignalSpy enter(&box, &TChatInput::enterPressed);

    // History: Up keeps what was typed, Down brings it back.
    box.history().add(QStringLiteral("first"));
    // The newest entry comes first: the first Up gives "second", and Up at the oldest entry stays
    // there.
    box.history().add(QStringLiteral("second"));
    QTest::keyClicks(&box, QStringLiteral("draft"));
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("second"));
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first"));
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first"));
    // Two Downs step back past the newest entry to the draft saved when browsing began, and
    // browsing ends.
    QTest::keyClick(&box, Qt::Key_Down);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("draft"));
    EXPECT_FALSE(box.history().browsing());
    // Twenty-five more entries leave only the newest twenty, with "24" first.
    for (int i = 0; i < 25; ++i)
        box.history().add(QString::number(i));
    EXPECT_EQ(box.history().entries().size(), 20);
    EXPECT_EQ(box.history().entries().first(), QStringLiteral("24"));

    // Enter and Tab never reach the box; Tab completes.
    box.clear();
    // "an" is the whole text and "me" is the own nick, so Tab gives the addressed form.
    QTest::keyClicks(&box, QStringLiteral("an"));
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("anna: "));
    // Return only emits enterPressed; the text keeps no line break.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("anna: "));

    // Shortcut texts at the caret.
    QTest::keyClick(&box, Qt::Key_1, Qt::ControlModifier);
    // The shortcut text goes in at the caret, which stood at the end.
    EXPECT_EQ(box.toPlainText(), QStringLiteral("anna: Gut gespielt!"));

    // The smiley picker: Ctrl+Space, arrows, Enter inserts the first text.
    box.clear();
    // While the panel is visible the arrows and Return go to the picker.
    QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.toPlainText(), QStringLiteral(":-("));
    EXPECT_FALSE(panel.isVisible());
    // Return chose a picture, so the first Return's enterPressed count stays at 1.
    EXPECT_EQ(enter.count(), 1);
    // Reopening keeps the earlier pick at picture 1; sixteen Right presses reach picture 17.
    QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
    for (int i = 0; i < 16; ++i)
        QTest::keyClick(&box, Qt::Key_Right);
    EXPECT_EQ(panel.first(), 3) << "the row follows the frame past its end";
    EXPECT_EQ(panel.selectedPicture(), 17);
    // Escape closes the picker without inserting anything.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // The arrows move the row by 14, never past either end.
    panel.scrollBy(-100);
    // scrollBy clamps at 0, moves by kStep, and stops at kSmileyPictures - kVisible.
    EXPECT_EQ(panel.first(), 0);
    panel.scrollBy(TSmileyPanel::kStep);
    EXPECT_EQ(panel.first(), 14);
    panel.scrollBy(1000);
    EXPECT_EQ(panel.first(), kSmileyPictures - TSmileyPanel::kVisible);
    // Button 0 is the first visible picture, so clicking it appends that picture's first text.
    QTest::mouseClick(panel.pictureButton(0), Qt::LeftButton);
    EXPECT_TRUE(
        box.toPlainText().endsWith(SmileyFirstText(kSmileyPictures - TSmileyPanel::kVisible)));
}

TEST_F(ChatTest, ViewRebuildsAtTheEightHundredAndFirstLine)
{
    TChatView view;
    // setSettings rebuilds once, which is the rebuild count of 1 checked below.
    view.setSettings(&settings);
    view.resize(500, 300);
    // For 800 lines the document only grows, while the buffer already keeps just the newest 551.
    for (int i = 1; i <= 800; ++i)
        view.addLine(QStringLiteral("(anna) line %1").arg(i));
    EXPECT_EQ(view.rebuildCount(), 1) << "only the one of setSettings";
    EXPECT_EQ(view.paragraphCount(), 800);
    EXPECT_EQ(view.buffer().size(), 551);
    view.addLine(QStringLiteral("(anna) line 801"));
    EXPECT_EQ(view.rebuildCount(), 2);
    EXPECT_EQ(view.paragraphCount(), 551);
    EXPECT_EQ(view.document()->firstBlock().text(), QStringLiteral("(anna) line 251"));
    EXPECT_EQ(view.document()->lastBlock().text(), QStringLiteral("(anna) line 801"));
    EXPECT_EQ(view.linesSinceRebuild(), kChatBufferLines);
    // The next rebuild comes 250 lines later.
    for (int i = 802; i <= 1051; ++i)
        view.addLine(QStringLiteral("(anna) line %1").arg(i));
    EXPECT_EQ(view.rebuildCount(), 2);
    view.addLine(QStringLiteral("(anna) line 1052"));
    EXPECT_EQ(view.rebuildCount(), 3);
    EXPECT_EQ(view.paragraphCount(), 551);
}

TEST_F(ChatTest, ViewFiltersLinksDiagramsAndFiles)
{
    QTemporaryDir dir;
    TChatView view;
    view.setSettings(&settings);
    // Lines said or whispered by these nicks are dropped before they reach the buffer.
    view.setIgnoreList({QStringLiteral("anna"), QStringLiteral("bert")});
    QList<QUrl> opened;
    // Links go to this lambda instead of a browser, so the test can see which URL was opened.
    view.setUrlOpener([&](const QUrl& u) { opened << u; });
    QSignalSpy whispers(&view, &TChatView::whisperLine);
    QSignalSpy wakes(&view, &TChatView::wakeReceived);

    // Both lines matched the ignore list and never entered the buffer.
    view.addLine(QStringLiteral("(bert) versteckt"));
    view.addLine(QStringLiteral("(*anna*) auch"));
    EXPECT_TRUE(view.buffer().isEmpty()) << "ignored lines are dropped";
    // A style-17 DING line from a nick not ignored emits wakeReceived once.
    view.addLine(S(17) + QStringLiteral("* DING! von carl"));
    EXPECT_EQ(wakes.count(), 1);
    // The nick is the first argument of whisperLine.
    view.addLine(QStringLiteral("(*carl*) psst"));
    ASSERT_EQ(whispers.count(), 1);
    EXPECT_EQ(whispers[0][0].toString(), QStringLiteral("carl"));

    // A link, then a diagram: without a test-board opener three actions.
    const QString fen = QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1");
    // One line with a web link, a smiley and a diagram.
    view.addLine(QStringLiteral("(carl) www.example.org :-) ") + S(1) + QStringLiteral("FEN(") +
                 fen + QStringLiteral(")"));
    // Links follow the line's order: the web URL, then the diagram's show, save and copy actions,
    // each prefixed and carrying the position.
    EXPECT_EQ(view.linkList(),
              (QStringList{QStringLiteral("http://www.example.org"), QStringLiteral("fen;") + fen,
                           QStringLiteral("savefen;") + fen, QStringLiteral("copyfen;") + fen}));
    // rvJump takes an index into linkList; index 0 goes to the URL opener.
    view.rvJump(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.example.org"));
    // An index past the end is tolerated.
    view.rvJump(99);

    // With an opener the test-board link joins and leads there.
    QStringList boards;
    // Setting the opener is enough for the diagram's "testfen;" entry to show up in linkList.
    view.setTestBoardOpener([&](const QString& f) { boards << f; });
    EXPECT_TRUE(view.linkList().contains(QStringLiteral("testfen;") + fen));
    view.rvJump(int(view.linkList().indexOf(QStringLiteral("testfen;") + fen)));
    EXPECT_EQ(boards, QStringList{fen});

    // The position for copying, and the picture on the clipboard.
    view.rvJump(int(view.linkList().indexOf(QStringLiteral("fen;") + fen)));
    // The "fen;" action opens a child dialog named frmFen, whose read-only edFen holds the
    // position.
    auto* fenDialog = view.findChild<QDialog*>(QStringLiteral("frmFen"));
    ASSERT_TRUE(fenDialog);
    EXPECT_EQ(fenDialog->windowTitle(), QStringLiteral("FEN"));
    EXPECT_EQ(fenDialog->findChild<QLineEdit*>(QStringLiteral("edFen"))->text(), fen);
    EXPECT_TRUE(fenDialog->findChild<QLineEdit*>(QStringLiteral("edFen"))->isReadOnly());
    fenDialog->close();
    view.rvJump(int(view.linkList().indexOf(QStringLiteral("copyfen;") + fen)));
    // "copyfen;" puts the 130 by 130 diagram picture on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(130, 130));

    // Save the diagram as a picture.
    const QString bmp = dir.filePath(QStringLiteral("d"));
    // The chooser returns a path with no extension; the saved file appears under it with ".bmp"
    // added.
    view.setSaveFileChooser([&](const QString&, const QString&) { return bmp; });
    view.rvJump(int(view.linkList().indexOf(QStringLiteral("savefen;") + fen)));
    EXPECT_EQ(QImage(bmp + QStringLiteral(".bmp")).size(), QSize(130, 130));

    // Text: pictures as their texts, wrapped at 70.
    view.addLine(QStringLiteral("(carl) ") + QString(30, QLatin1Char('x')) + QLatin1Char(' ') +
                 QString(50, QLatin1Char('y')));
    // "(carl) " plus 30 x, a space and 50 y is 7+30+1+50 = 88 chars. That is more than 70, so the
    // break falls at the space and the y run stands alone.
    const QString txt = dir.filePath(QStringLiteral("chat.txt"));
    ASSERT_TRUE(view.saveText(txt));
    QFile t(txt);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(t.readAll()).split(QLatin1Char('\n'));
    // The smiley is written back as its text ":-)".
    EXPECT_TRUE(lines.contains(QStringLiteral("(carl) www.example.org :-) ")));
    for (const QString& l : lines)
        EXPECT_LE(l.size(), 70) << l.toStdString();
    EXPECT_TRUE(lines.contains(QString(50, QLatin1Char('y'))));

    // HTML: a title, the pictures inside, web links kept, others not.
    const QString html = dir.filePath(QStringLiteral("chat.html"));
    // In the HTML, pictures become inline PNG data, web links keep their href, and the view's
    // internal schemes do not appear.
    ASSERT_TRUE(view.saveHtml(html));
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(h.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Quorvel-Chat ")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_FALSE(page.contains(QStringLiteral("qvsmiley:")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"http://www.example.org\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("qvlink:")));

    // The log gets the plain text of every shown line.
    const QString log = dir.filePath(QStringLiteral("chat.log"));
    // From here until stopLog, every shown line goes to the log as plain text.
    ASSERT_TRUE(view.startLog(log));
    view.addLine(S(18) + QStringLiteral("*** dora betritt den Chat."));
    // An ignored line is not shown, so it is not logged either; the line after stopLog is not
    // logged.
    view.addLine(QStringLiteral("(anna) nicht im Log"));
    view.stopLog();
    view.addLine(QStringLiteral("(carl) nach dem Log"));
    QFile lf(log);
    ASSERT_TRUE(lf.open(QIODevice::ReadOnly));
    const QStringList logLines =
        QString::fromUtf8(lf.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Of the three lines, only the shown one added while logging reached the file.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].endsWith(QStringLiteral(":*** dora betritt den Chat.")));
    // Each log line starts with a prefix whose first ten chars hold no space, and a colon comes
    // right before the text.
    EXPECT_EQ(logLines[0].indexOf(QLatin1Char(' ')), 10);
}

TEST_F(ChatTest, ViewStaysResponsiveOnHugeLines)
{
    TChatView view;
    view.setSettings(&settings);
    QElapsedTimer t;
    t.start();
    view.addLine(QString(8000, QLatin1Char('w')) + QStringLiteral(" www.") +
                 QString(3000, QLatin1Char('x')) + QStringLiteral(".de :-) ") + S(1) +
                 QStringLiteral("FEN(garbage)"));
    // A bare style marker, a bare picture marker, and an unclosed uppercase "FEN(" each still take
    // a buffer slot.
    view.addLine(S(1));
    view.addLine(QString(PictureMarker()));
    view.addLine(QStringLiteral("FEN(") + S(1));
    EXPECT_EQ(view.buffer().size(), 4);
    // The unreadable position is shown as its plain text instead of a diagram.
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("FEN(garbage)")))
        << "a bad position shows as its text";
}

// A flooding room: 600 lines of 22 diagrams or 166 smileys each. Every
// distinct smiley and position is one image however often it shows, a line
// carries a bounded number of pictures (the rest as text), and the view
// still answers its links afterwards.
TEST_F(ChatTest, ViewStaysBoundedUnderPictureFloods)
{
    TChatView view;
    view.setSettings(&settings);
    QStringList boards;
    view.setTestBoardOpener([&](const QString& f) { boards << f; });
    view.resize(600, 400);
    // The view is shown so that the flood is laid out while it is added.
    view.show();
    // Two kings on distinct squares: 64*63 readable positions.
    const auto position = [](int n) {
        // n picks the white king's square modulo 64 and the black king's from the remaining 63.
        // Incrementing b when b >= w skips w's square, so the two squares always differ.
        const int w = n % 64;
        int b = (n / 64) % 63;
        // Worked number: n = 5 gives w = 5 and b = 0, so b stays 0 and the rank string reads
        // "k4K2".
        if (b >= w) ++b;
        QString board;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                // Ranks are written in FEN order, with runs of empty squares collapsed into
                // digits.
                const int sq = rank * 8 + file;
                if (sq == w || sq == b) {
                    if (empty) board += QString::number(empty);
                    empty = 0;
                    board += sq == w ? QLatin1Char('K') : QLatin1Char('k');
                } else {
                    ++empty;
                }
            }
            if (empty) board += QString::number(empty);
            if (rank < 7) board += QLatin1Char('/');
        }
        return board + QStringLiteral(" w - - 0 1");
    };
    // The first diagram of every diagram line uses this same position.
    const QString repeated = position(5);
    // Pre-incremented, so the varying diagrams use positions 101 onward; after the loop it holds
    // the last one used.
    int distinct = 100;
    for (int i = 0; i < 600; ++i) {
        QString line = QStringLiteral("(mallory) ");
        // Even lines carry 22 diagrams; odd lines carry 166 picture markers, pictures 0 to 165.
        if (i % 2 == 0) {
            for (int d = 0; d < 22; ++d)
                line += S(1) + QStringLiteral("FEN(") + (d == 0 ? repeated : position(++distinct)) +
                        QStringLiteral(")") + S(0);
        } else {
            for (int k = 0; k < 166; ++k)
                line += P(k % 190);
        }
        view.addLine(line);
    }
    // Images stay bounded: one per smiley picture plus at most kChatDiagramImages diagrams,
    // however often each shows.
    EXPECT_LE(view.imageResourceCount(), kChatDiagramImages + 193);
    // Placed pictures are capped per line, times the lines the buffer keeps plus one.
    EXPECT_LE(view.placedPictureCount(),
              (kChatBufferLines + 1) * std::max(kChatLineSmileys, kChatLineDiagrams));
    EXPECT_GT(view.placedPictureCount(), 0);
    // Every line kept its content: pictures beyond the bound as their text.
    const QString shown = view.toPlainText();
    // The newest varying position is still readable, here as its text; picture 165 likewise
    // survives past the per-line bound.
    EXPECT_TRUE(shown.contains(QStringLiteral("FEN(") + position(distinct) + QLatin1Char(')')));
    EXPECT_TRUE(shown.contains(SmileyFirstText(165 % 190)));

    // A position the document already draws still shows as a picture,
    // sharing its image.
    const int images = view.imageResourceCount();
    view.addLine(QStringLiteral("(carl) ") + S(1) + QStringLiteral("FEN(") + repeated +
                 QStringLiteral(")"));
    EXPECT_EQ(view.imageResourceCount(), images);
    EXPECT_TRUE(view.linkList().contains(QStringLiteral("testfen;") + repeated));

    // The view still answers: the last diagram's test-board link opens it.
    view.rvJump(int(view.linkList().lastIndexOf(QStringLiteral("testfen;") + repeated)));
    // lastIndexOf picks the newest line's test-board link; it leads to the repeated position.
    EXPECT_EQ(boards, QStringList{repeated});
    // The view still appends normally after the flood.
    view.addLine(QStringLiteral("(carl) noch da?"));
    EXPECT_EQ(view.document()->lastBlock().text(), QStringLiteral("(carl) noch da?"));

    // A rebuild draws the kept positions again, within the same bounds.
    view.rebuild();
    // A full rebuild keeps within the same image bound and restores the diagram links.
    EXPECT_LE(view.imageResourceCount(), kChatDiagramImages + 193);
    EXPECT_TRUE(view.linkList().contains(QStringLiteral("testfen;") + repeated));
}

TEST_F(ChatTest, StyleTableAndStyleFile)
{
    app::TSettings s;
    // The defaults fill kNamedChatStyles named colours, each packed as red | green << 8 | blue <<
    // 16.
    EnterChatStyleDefaults(s);
    EXPECT_EQ(s.fontColors.size(), kNamedChatStyles);
    EXPECT_EQ(s.fontColors.value(QStringLiteral("abFluesterNick")), 255 | (0 << 8) | (128 << 16));
    // In that packing 0x0000FF is pure red.
    s.fontColors[QStringLiteral("NormalerText")] = 0x0000FF; // red
    const auto f = ChatStyleFormats(s, 10);
    // Style 0 and style 10 both follow the colour stored under NormalerText.
    EXPECT_EQ(f[0].foreground().color(), QColor(255, 0, 0))
        << "style 0 takes the colour of NormalerText";
    EXPECT_EQ(f[10].foreground().color(), QColor(255, 0, 0));
    // Among the defaults, style 17 (the wake lines) is bold, style 4 (links) underlined, and style
    // 28 (centred titles) 12 points.
    EXPECT_EQ(f[17].fontWeight(), QFont::Bold);
    EXPECT_TRUE(f[4].fontUnderline());
    EXPECT_EQ(f[28].font().pointSize(), 12);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qvstyle.ini"));
    // The file has one "default" group. It holds FontsCount set to kChatStyles and per-style keys
    // suffixed with the style number; colours use the same packing, and flags are written as
    // "Yes".
    ASSERT_TRUE(WriteStyleFile(path, s, 10));
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("default/FontsCount")).toInt(), kChatStyles);
    EXPECT_EQ(ini.value(QStringLiteral("default/FontName10")).toString(),
              QStringLiteral("Courier New"));
    EXPECT_EQ(ini.value(QStringLiteral("default/FontColor10")).toInt(), 0x0000FF);
    EXPECT_EQ(ini.value(QStringLiteral("default/FontBold27")).toString(), QStringLiteral("Yes"));
    EXPECT_EQ(ini.value(QStringLiteral("default/FontItalic3")).toString(), QStringLiteral("Yes"));
    EXPECT_EQ(ini.value(QStringLiteral("default/FontSize28")).toInt(), 12);
}
