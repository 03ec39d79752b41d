/*
 * Tests the TNotation view through its public surface. Each test loads PGN into a view with fixed
 * DejaVu fonts, sends clicks and keys to its paint box and scroll bar, and checks the model's
 * current move, the signals the view emits, its line table and the rectangles it reports. View
 * owns one TNotation and offers the lookups the tests share: the first main-line node, a move's
 * centre, a screen point for a text position and a text position for a substring. The dialog tests
 * drive the view's questions in steps: AddMove or Forward returns Asking, the test fetches the
 * open dialog through pendingQuestion, answers it and reads MoveEntered or VariationChosen, and
 * settle pumps the event loop until closed dialogs are deleted. Each test builds its own view, so
 * only the QApplication is shared between tests.
 */
#include "widgets/notation.h"
#include "widgets/notationdialogs.h"
#include "widgets/pgnerrortext.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qv::widgets;
using qv::chess::AddMoveChoice;
using qv::chess::FontLevel;
using qv::chess::TBaum;

namespace {

// Sizes are set in pixels, not points, so widths and line heights in the checks below do not
// change with the screen's DPI; the colour defaults to black.
NotationFont mono(int px, QColor colour = Qt::black)
{
    NotationFont f;
    f.font = QFont(QStringLiteral("DejaVu Sans Mono"));
    f.font.setPixelSize(px);
    f.color = colour;
    return f;
}

// A notation with fixed fonts, so widths and lines do not depend on the
// desktop's default font.
struct View {
    // The view under test; every helper reaches the model and the child widgets through it.
    TNotation n;
    // Fonts are set before the size and the game. Font1Var and Font2Var are left alone: the
    // properties test shows that setFont0Var passes its face and size on to them.
    explicit View(int width = 320, int height = 200, const char* pgn = nullptr)
    {
        n.setFont0Var(mono(14));
        n.setFontComment(mono(12, QColor(128, 0, 0)));
        n.setFontHeadLine(mono(12));
        n.resize(width, height);
        // A load failure is recorded but the View is still built, so the test goes on with
        // whatever the view then holds.
        if (pgn) {
            EXPECT_EQ(n.LoadGame(QString::fromUtf8(pgn)), 0);
        }
    }
    qv::chess::NotationModel& m() { return n.model(); }
    // The first node of the main line, i.e. the game's first move, or the first move after
    // NewGame.
    const TBaum* root() { return m().rootLine()->first; }
    // Centre of the move's drawn rectangle in paint-box coordinates, which is where click() sends
    // its press.
    QPoint centre(const TBaum* node) { return n.moveRect(node).center(); }
    // A paint box point that stands for text position pos (searched through
    // the view's own mapping, row by row).
    QPoint pointOf(int pos)
    {
        const int line = n.lineIndexOf(pos);
        const int row = line + 1 - n.firstVisibleLine();
        const int y = row * n.lineHeight() + n.lineHeight() / 2;
        // Scans the row left to right and returns the first x that maps back to pos; a position on
        // a line scrolled out of view is never found.
        for (int x = 0; x < n.paintBox()->width(); ++x)
            if (n.positionAt({x, y}) == pos) return {x, y};
        // Non-fatal, so the test goes on and the caller clicks at (0,0).
        ADD_FAILURE() << "position " << pos << " not on screen";
        return {};
    }
    // A left-button press and release with no modifiers, sent to the paint box rather than the
    // TNotation itself.
    void click(QPoint p) { QTest::mouseClick(n.paintBox(), Qt::LeftButton, {}, p); }
    int posOf(const char* needle)
    {
        // DisplayText is UTF-8, so the offset found is in bytes, and so are the view's text
        // positions.
        const std::string& t = m().DisplayText();
        const auto at = t.find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        // Text positions start at 1 (the first line's pos is 1), hence the +1. For example, a
        // needle at byte offset 0 gives position 1.
        return static_cast<int>(at) + 1;
    }
};

// A comment with non-ASCII letters and a dash before 1...e5, and one variation (2.f4 exf4) after
// 2.Nf3.
const char* kVariationGame = "[Event \"Test\"]\n[White \"Anna\"]\n[Black \"Bernd\"]\n"
                             "[Result \"*\"]\n\n"
                             "1. e4 {Königsbauer – stark} e5 2. Nf3 (2. f4 exf4) Nc6 *";

// Builds a PGN of `moves` full moves from a four-ply knight cycle. For example, longGame(2) gives
// "[Result \"*\"]\n\n1. Nf3 Nf6 2. Ng1 Ng8 *".
std::string longGame(int moves)
{
    // Knights out and back: legal for any length.
    static const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string s = "[Result \"*\"]\n\n";
    // A move number precedes each even ply: ply 0 is "1.", ply 2 is "2.", ply 4 is "3.".
    for (int ply = 0; ply < 2 * moves; ++ply) {
        if (ply % 2 == 0) s += std::to_string(ply / 2 + 1) + ". ";
        s += cycle[ply % 4];
        s += ' ';
    }
    return s + "*";
}

// --- Clicks ----------------------------------------------------------------------

TEST(NotationClick, MovesInsideAndAfterAVariationCarryTheirPath)
{
    View v(320, 200, kVariationGame);
    const TBaum* e4 = v.root();
    // e4, then e5, then 2.Nf3, which carries the variation 2.f4 exf4.
    const TBaum* nf3 = e4->next->next;
    const TBaum* exf4 = nf3->variations->first->next;
    const TBaum* nc6 = nf3->next;
    // Records every OnMoveChange; cleared before each row so each click is counted alone.
    QSignalSpy changed(&v.n, &TNotation::OnMoveChange);

    struct Row {
        const char* name;
        const TBaum* node;
    } rows[] = {{"variation's second move", exf4},
                {"reply after the bracket", nc6},
                {"move after a comment with umlauts", e4->next},
                {"first move", e4}};
    // Each click must select exactly its node, emit once with a false fourth argument (Key_Right
    // in the keys test gives true), and move the highlight onto the move's rectangle.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        changed.clear();
        v.click(v.centre(r.node));
        EXPECT_EQ(v.m().currentMove(), r.node);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_FALSE(changed.at(0).at(3).toBool());
        EXPECT_EQ(v.n.highlightRect(), v.n.moveRect(r.node));
    }
    // The comment is measured by characters, not bytes, in its own font and
    // without its braces: 1...e5 starts where the drawn comment ends.
    QFont main = v.n.Font0Var().font;
    main.setBold(true); // the main line has a variation
    main.setKerning(false);
    QFont comment = v.n.FontComment().font;
    comment.setKerning(false);
    // Without kerning, advances add up. 2*A("1.e4 ") - A("1.e4") equals A("1.e4") plus two blanks,
    // one before the comment and one after it. With the comment's width added, x is where 1...e5
    // must start, within 2 pixels.
    const qreal x = v.n.Indent0Var() +
                    2 * QFontMetricsF(main).horizontalAdvance(QStringLiteral("1.e4 ")) -
                    QFontMetricsF(main).horizontalAdvance(QStringLiteral("1.e4")) +
                    QFontMetricsF(comment).horizontalAdvance(QStringLiteral("Königsbauer – stark"));
    EXPECT_NEAR(v.n.moveRect(e4->next).left(), x, 2.0);
}

TEST(NotationClick, SecondOfTwoVariationsTakesThePathZeroOne)
{
    View v(320, 220, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4) (2. Bc4 Nf6 3. d3) Nc6 *");
    // Nf3's second variation is 2.Bc4 Nf6 3.d3; nf6 is its second node.
    const TBaum* nf3 = v.root()->next->next;
    const TBaum* nf6 = nf3->variations->next->first->next;
    v.click(v.centre(nf6));
    EXPECT_EQ(v.m().currentMove(), nf6);
    // Clicking the move after Nf6 inside the second variation must build the board along that
    // variation, not along the first one or the main line.
    v.click(v.centre(nf6->next));
    EXPECT_EQ(v.m().currentMove(), nf6->next);
    // The board follows the path: the bishop stands on c4, no pawn on f4.
    EXPECT_EQ(v.m().currentBoard()[53], qv::chess::kBishop); // c4
    EXPECT_EQ(v.m().currentBoard()[36], qv::chess::kPawn);   // f2
}

TEST(NotationClick, ACommentSelectsNothingButWithHeadingReturnsToTheStart)
{
    View v(320, 200, kVariationGame);
    // The current move is 1...e5, so a click that changes nothing leaves it there.
    v.m().setCurrentMove(v.root()->next);
    const int inComment = v.posOf("nigsbauer");
    QSignalSpy changed(&v.n, &TNotation::OnMoveChange);

    // Without a heading, a click inside the comment selects nothing and emits nothing.
    v.click(v.pointOf(inComment));
    EXPECT_EQ(v.m().currentMove(), v.root()->next);
    EXPECT_EQ(changed.count(), 0);

    // The heading adds lines at the top, so both the text position and the screen point are looked
    // up again below.
    v.n.setUeberschrift(true);
    ASSERT_EQ(v.n.lineTable().front().font, FontLevel::HeadLine);
    v.click(v.pointOf(v.posOf("nigsbauer")));
    EXPECT_EQ(v.m().currentMove(), nullptr);
    ASSERT_EQ(changed.count(), 1);
    // With no current move there is nothing to highlight, so the rectangle is the empty default.
    EXPECT_EQ(v.n.highlightRect(), QRect());
    // A click on the heading behaves the same.
    v.m().setCurrentMove(v.root());
    changed.clear();
    // x=30 in the top row, which is the heading's first line, since the view is scrolled to the
    // top.
    v.click({30, v.n.lineHeight() / 2});
    EXPECT_EQ(v.m().currentMove(), nullptr);
    EXPECT_EQ(changed.count(), 1);
}

TEST(NotationClick, BelowTheLastLineOrRightOfALineStaysOnThatLine)
{
    View v(320, 300, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 *");
    v.m().setCurrentMove(v.root());
    QSignalSpy changed(&v.n, &TNotation::OnMoveChange);
    const int lines = static_cast<int>(v.n.lineTable().size());
    // Requires at least one empty row below the text plus a 4-pixel margin, so the click below
    // really lands below the last line.
    ASSERT_LT((lines + 1) * v.n.lineHeight(), v.n.paintBox()->height() - 4);
    v.click({20, v.n.paintBox()->height() - 2});
    EXPECT_EQ(v.m().currentMove(), v.root());
    EXPECT_EQ(changed.count(), 0);
    // Right of the main line's text: its last move, not the result below.
    v.click({v.n.paintBox()->width() - 3, v.n.lineHeight() / 2});
    EXPECT_EQ(v.m().currentMove(), v.root()->next->next);
    // The keyboard focus went to the scroll bar, where the keys are read.
    QTest::keyClick(v.n.scrollBar(), Qt::Key_Left);
    EXPECT_EQ(v.m().currentMove(), v.root()->next);
}

TEST(NotationClick, DisabledControlIgnoresClicksAndKeys)
{
    View v(320, 200, kVariationGame);
    // Clicks, scroll-bar keys and a direct NotatKeyDown call must all leave the current move as it
    // was after loading, which is nullptr.
    v.n.setEnabled(false);
    v.click(v.centre(v.root()->next));
    QTest::keyClick(v.n.scrollBar(), Qt::Key_End);
    v.n.NotatKeyDown(Qt::Key_Down);
    EXPECT_EQ(v.m().currentMove(), nullptr);
}

// --- Lines -----------------------------------------------------------------------

TEST(NotationLines, WrapsBeforeTheWordAndCutsAWordWiderThanTheView)
{
    // A 60-letter word in a comment, in a 180-pixel view: too wide for one line, so it must be cut
    // inside the word.
    const std::string word(60, 'a');
    const std::string pgn = "[Result \"*\"]\n\n1. e4 {" + word + "} e5 2. Nf3 Nc6 3. Bb5 a6 *";
    View v(180, 300, pgn.c_str());
    const auto& lines = v.n.lineTable();
    const std::string& t = v.m().DisplayText();
    const int wordStart = v.posOf("aaaa");
    // wordEnd is the position just past the last 'a', i.e. the closing brace.
    const int wordEnd = wordStart + 60;
    // Every character of the monospace comment font has this advance, so a line's capacity is
    // avail/cw characters.
    const qreal cw = QFontMetricsF(v.n.FontComment().font).horizontalAdvance(QLatin1Char('a'));
    const int avail = v.n.paintBox()->width() - v.n.Indent0Var();
    int insideWord = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int p = lines[i].pos;
        SCOPED_TRACE(p);
        if (p > wordStart && p < wordEnd) {
            ++insideWord;
            // A line wholly inside the word ends two characters before the
            // one that overflowed.
            if (i + 1 < lines.size() && lines[i + 1].pos < wordEnd) {
                // full is the character count that first overflows; the line is expected to hold
                // three fewer. For example, avail/cw = 23.4 gives full = 24, and the next line
                // starts 21 characters later.
                const int full = static_cast<int>(std::ceil(avail / cw));
                EXPECT_EQ(lines[i + 1].pos - p, full - 3);
            }
        } else if (t[static_cast<std::size_t>(p - 2)] != '\n' && p != wordEnd) {
            // Elsewhere lines break after a blank, before a word.
            EXPECT_EQ(t[static_cast<std::size_t>(p - 2)], ' ');
        }
    }
    // Sixty letters need at least two cuts inside the word at this width.
    EXPECT_GE(insideWord, 2);
    // Every line fits the view.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LT(lines[i + 1].pos - lines[i].pos, 60);
}

TEST(NotationLines, AnyWidthGivesOrderedLinesAndClicksStayInTheText)
{
    const std::string pgn = "[Result \"*\"]\n\n{Vorher: Übung macht den Meister} 1. e4 $14 "
                            "{Königsbauer, ein weißer Zug mit Ärger} e5 2. Nf3 (2. f4 exf4 "
                            "(2... d5 {Gegengambit ÄÖÜäöüß}) 3. Bc4 $36) Nc6 3. Bb5 a6 *";
    View v(300, 200, pgn.c_str());
    const std::string& t = v.m().DisplayText();
    const int len = static_cast<int>(t.size());
    // Widths down to 1 pixel, where no move fits, must still give a usable table; the same view is
    // resized each time, and the table is taken after the resize.
    for (int width : {1, 8, 20, 33, 47, 60, 95, 140, 230, 600}) {
        SCOPED_TRACE(width);
        v.n.resize(width, 160);
        const auto& lines = v.n.lineTable();
        ASSERT_FALSE(lines.empty());
        // The first line always begins at the start of the text.
        EXPECT_EQ(lines.front().pos, 1);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_GE(lines[i].pos, 1);
            EXPECT_LE(lines[i].pos, len);
            // Never inside a character of several bytes.
            EXPECT_NE(static_cast<unsigned char>(t[static_cast<std::size_t>(lines[i].pos - 1)]) &
                          0xC0,
                      0x80);
            if (i > 0) {
                EXPECT_GT(lines[i].pos, lines[i - 1].pos);
            }
        }
        // A grid of points every 7 pixels down and every 5 across. Each must map to 0 or a valid
        // position, and clicking each one must leave the view working for the keys below.
        for (int y = 0; y < 160; y += 7)
            for (int x = 0; x < v.n.paintBox()->width(); x += 5) {
                const int p = v.n.positionAt({x, y});
                EXPECT_TRUE(p == 0 || (p >= 1 && p <= len));
                v.click({x, y});
            }
        QTest::keyClick(v.n.scrollBar(), Qt::Key_Down);
        QTest::keyClick(v.n.scrollBar(), Qt::Key_Up);
    }
}

TEST(NotationLines, VariationLinesTakeTheirFontsAndIndents)
{
    View v(400, 300, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4 (2... d5) 3. Nf3) Nc6 *");
    // Set after loading, so the view must lay its lines out again with the new indent.
    v.n.setIndent1Var(30);
    const auto& lines = v.n.lineTable();
    std::vector<FontLevel> fonts;
    for (const auto& l : lines)
        fonts.push_back(l.font);
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), FontLevel::Variation1), fonts.end());
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), FontLevel::Variation2), fonts.end());
    // 2.f4, the first move of the first-level variation.
    const TBaum* f4 = v.root()->next->next->variations->first;
    // The variation begins with '[' in Font1Var at the 30-pixel indent, so its first move starts
    // one bracket width further right; the cast drops the fraction.
    EXPECT_EQ(v.n.moveRect(f4).left(),
              30 + static_cast<int>(
                       QFontMetricsF(v.n.Font1Var().font).horizontalAdvance(QLatin1Char('['))));
}

// --- Scrolling and keys ---------------------------------------------------------------

TEST(NotationScroll, LastShowsTheEndFirstGoesBackAndFarMovesComeToTheMiddle)
{
    View v(200, 120);
    ASSERT_EQ(v.n.LoadGame(QString::fromStdString(longGame(80))), 0);
    const int lines = static_cast<int>(v.n.lineTable().size());
    // Whole rows only; a part row at the bottom is not counted.
    const int rows = v.n.paintBox()->height() / v.n.lineHeight();
    // More than four screens of lines, so End has to scroll far.
    ASSERT_GT(lines, 4 * rows) << "line height " << v.n.lineHeight();
    EXPECT_EQ(v.n.firstVisibleLine(), 1);

    QTest::keyClick(v.n.scrollBar(), Qt::Key_End);
    const TBaum* last = v.m().currentMove();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->next, nullptr);
    // +1 turns the 0-based line index into the 1-based numbering of firstVisibleLine and
    // lastVisibleLine.
    const int lastLine = v.n.lineIndexOf(last->textPos) + 1;
    EXPECT_GE(lastLine, v.n.firstVisibleLine());
    EXPECT_LE(lastLine, v.n.lastVisibleLine());
    EXPECT_FALSE(v.n.highlightRect().isNull());

    QTest::keyClick(v.n.scrollBar(), Qt::Key_Home);
    EXPECT_EQ(v.m().currentMove(), nullptr);
    EXPECT_EQ(v.n.firstVisibleLine(), 1);

    // A move far below the view comes to the middle row.
    const TBaum* far = v.root();
    // 90 steps from the first ply reach ply 91, far below the view.
    for (int i = 0; i < 90; ++i)
        far = far->next;
    // Set through the model, not by a key, so the view must follow the model's change on its own.
    v.m().setCurrentMove(far);
    const int row = v.n.lineIndexOf(far->textPos) + 1 - v.n.firstVisibleLine();
    EXPECT_NEAR(row, (v.n.lastVisibleLine() - v.n.firstVisibleLine()) / 2, 1);
}

TEST(NotationScroll, AddedMovesAreScrolledIntoView)
{
    View v(200, 120);
    ASSERT_EQ(v.n.LoadGame(QString::fromStdString(longGame(60))), 0);
    // 60 moves are 120 plies, a multiple of the four-ply cycle, so the knights stand at home and
    // White is to move; e2-e4 is legal here.
    v.n.Last();
    qv::chess::TZug z{};
    z.FromSq = 35; // e2
    z.ToSq = 55;   // e4
    ASSERT_EQ(v.n.AddMove(z), TNotation::Entry::Done);
    // Lets queued work run before the visible range is read.
    QApplication::processEvents();
    const int line = v.n.lineIndexOf(v.m().currentMove()->textPos) + 1;
    EXPECT_GE(line, v.n.firstVisibleLine());
    EXPECT_LE(line, v.n.lastVisibleLine());
}

TEST(NotationKeys, UpAndDownMoveBetweenLines)
{
    // A narrow, tall view, so each line holds few moves and all the lines are on screen.
    View v(150, 400);
    ASSERT_EQ(v.n.LoadGame(QString::fromStdString(longGame(20))), 0);
    const auto lineOf = [&](const TBaum* n) { return v.n.lineIndexOf(n->textPos); };
    // Four steps past the first ply: ply 4, White's third move.
    const TBaum* start = v.root()->next->next->next->next; // 3.Ng1 on some line
    v.m().setCurrentMove(start);
    const int startLine = lineOf(start);
    QSignalSpy changed(&v.n, &TNotation::OnMoveChange);

    QTest::keyClick(v.n.scrollBar(), Qt::Key_Down);
    ASSERT_NE(v.m().currentMove(), start);
    // Down selects a move on the next line, with one OnMoveChange.
    EXPECT_EQ(lineOf(v.m().currentMove()), startLine + 1);
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(v.n.scrollBar(), Qt::Key_Down);
    EXPECT_EQ(lineOf(v.m().currentMove()), startLine + 2);
    QTest::keyClick(v.n.scrollBar(), Qt::Key_Up);
    QTest::keyClick(v.n.scrollBar(), Qt::Key_Up);
    EXPECT_EQ(lineOf(v.m().currentMove()), startLine);
    // The board follows the selected move.
    EXPECT_EQ(v.m().currentZug(), v.m().currentMove()->zug);

    // At the start there is no current move: Up and Down do nothing.
    v.n.First();
    // Called directly rather than through the scroll bar; with no current move, Down has nothing
    // to move from.
    v.n.NotatKeyDown(Qt::Key_Down);
    EXPECT_EQ(v.m().currentMove(), nullptr);
}

TEST(NotationKeys, ArrowAndPageKeysNavigate)
{
    View v(320, 200, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4) Nc6 3. Bb5 a6 *");
    // The model's variation question always answers 0 here, so no dialog appears if one of the
    // keys asks which line to follow.
    v.m().chooseVariation = [](const std::vector<std::string>&) { return 0; };
    QSignalSpy changed(&v.n, &TNotation::OnMoveChange);
    QWidget* keys = v.n.scrollBar();

    // From the start (no current move), Right selects 1.e4, and the fourth signal argument is
    // true.
    QTest::keyClick(keys, Qt::Key_Right);
    EXPECT_EQ(v.m().currentMove(), v.root());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(3).toBool());
    // PageDown stops at 1...e5, the move before the branch at 2.Nf3, instead of going on.
    QTest::keyClick(keys, Qt::Key_PageDown); // to the move before the branch
    EXPECT_EQ(v.m().currentMove(), v.root()->next);
    QTest::keyClick(keys, Qt::Key_End);
    EXPECT_EQ(v.m().currentMove()->next, nullptr);
    // PageUp from the end also stops before the branch.
    QTest::keyClick(keys, Qt::Key_PageUp); // back before the branch
    EXPECT_EQ(v.m().currentMove(), v.root()->next);
    QTest::keyClick(keys, Qt::Key_Left);
    EXPECT_EQ(v.m().currentMove(), v.root());
    QTest::keyClick(keys, Qt::Key_Home);
    EXPECT_EQ(v.m().currentMove(), nullptr);
    // Home returns to the start with a false fourth argument.
    EXPECT_FALSE(changed.last().at(3).toBool());
}

// --- Properties -------------------------------------------------------------------------

TEST(NotationProperties, Font0VarGivesFaceAndSizeAndShrinksTheCommentFont)
{
    TNotation n;
    NotationFont var1 = mono(10, Qt::blue);
    var1.font.setFamily(QStringLiteral("DejaVu Serif"));
    var1.font.setItalic(true);
    // The variation font is given a different face, size, colour and slant; only colour and slant
    // are kept.
    n.setFont1Var(var1);
    // Only colour and style are taken from a variation font.
    EXPECT_EQ(n.Font1Var().color, QColor(Qt::blue));
    EXPECT_TRUE(n.Font1Var().font.italic());
    EXPECT_NE(n.Font1Var().font.family(), QStringLiteral("DejaVu Serif"));

    // With a 20-pixel move font, an 18-pixel comment font is smaller and is kept.
    n.setFont0Var(mono(20));
    n.setFontComment(mono(18));
    EXPECT_EQ(n.FontComment().font.pixelSize(), 18);
    // Lowering Font0Var to 16 gives both variation fonts its face and size, keeps their slant and
    // colour, and pulls the 18-pixel comment font down to 16.
    n.setFont0Var(mono(16));
    for (const NotationFont* f : {&n.Font1Var(), &n.Font2Var()}) {
        EXPECT_EQ(f->font.family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(f->font.pixelSize(), 16);
    }
    EXPECT_TRUE(n.Font1Var().font.italic());
    EXPECT_EQ(n.Font1Var().color, QColor(Qt::blue));
    EXPECT_EQ(n.FontComment().font.pixelSize(), 16);
    // A smaller comment font stays as it is; a larger one is held down.
    n.setFontComment(mono(11));
    EXPECT_EQ(n.FontComment().font.pixelSize(), 11);
    // A 40-pixel comment font is limited to Font0Var's 16 pixels.
    n.setFontComment(mono(40));
    EXPECT_EQ(n.FontComment().font.pixelSize(), 16);
    // The line height follows Font0Var and the spacing.
    const int h = n.lineHeight();
    // The line height is expected to grow by exactly 7 when the spacing goes from its default to
    // 10.
    n.setZeilenabstand(10);
    EXPECT_EQ(n.lineHeight(), h + 7);
}

TEST(NotationProperties, BevelWidthZeroIsIgnoredAndChildrenSitInsideTheBorders)
{
    TNotation n;
    // Resized before the border checks so the child geometry below has a known size to start from.
    n.resize(300, 200);
    EXPECT_EQ(n.BevelWidthNotat(), 1);
    n.setBevelWidthNotat(3);
    // Zero is rejected and the previous width of 3 stays.
    n.setBevelWidthNotat(0);
    EXPECT_EQ(n.BevelWidthNotat(), 3);
    n.setBorderWidthNotat(2);
    // Bevel 3 plus border 2 gives a 5-pixel inset: the paint box starts at (5,5) and is 200 - 2*5
    // = 190 high.
    EXPECT_EQ(n.paintBox()->geometry().topLeft(), QPoint(5, 5));
    EXPECT_EQ(n.paintBox()->height(), 190);
    EXPECT_EQ(n.scrollBar()->geometry().left(), n.paintBox()->geometry().right() + 1);
    // The scroll bar sits right of the paint box and ends at 300 - 5 - 1 = 294, the last pixel
    // inside the inset.
    EXPECT_EQ(n.scrollBar()->geometry().right(), 294);
}

TEST(NotationProperties, EnglishLettersAndGlyphsAsSigns)
{
    View v(400, 200, "[Result \"*\"]\n\n1. e4 $1 e5 $14 2. Nf3 $140 *");
    // German piece letters by default, so the knight is written S.
    EXPECT_NE(v.n.DisplayText().indexOf(QStringLiteral("Sf3")), -1);
    v.n.setEnglish(true);
    EXPECT_NE(v.n.DisplayText().indexOf(QStringLiteral("Nf3")), -1);
    // The glyph letter of $14 is drawn as its sign (or the typed "+=" where
    // the font lacks the sign), and the move's highlight covers it.
    const TBaum* e5 = v.root()->next;
    // Measured while glyphs are drawn as signs, before that is turned off.
    const int withSign = v.n.moveRect(e5).width();
    v.n.setGlyphsAsSymbols(false);
    const qreal cw = QFontMetricsF(v.n.Font0Var().font).horizontalAdvance(QLatin1Char('e'));
    // Monospace font: "e5" plus the glyph letter are three character advances, within 1.5 pixels.
    EXPECT_NEAR(v.n.moveRect(e5).width(), 3 * cw, 1.5); // "e5" and the letter
    EXPECT_GT(withSign, 2 * cw + 2);
}

TEST(NotationEvents, ModelEventsArriveAsSignalsWithTheSender)
{
    View v(320, 200);
    QSignalSpy error(&v.n, &TNotation::OnError);
    QSignalSpy changedGame(&v.n, &TNotation::OnGameChanged);
    QSignalSpy repetition(&v.n, &TNotation::On3Repetition);
    QSignalSpy fischer(&v.n, &TNotation::OnFischerInfo);

    // An unterminated comment fails the load with -1 and one OnError whose first argument is the
    // view itself.
    EXPECT_EQ(v.n.LoadGame(QStringLiteral("[Result \"*\"]\n\n1. e4 {offen *")), -1);
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error.at(0).at(0).value<TNotation*>(), &v.n);
    EXPECT_EQ(error.at(0).at(1).toString(),
              QStringLiteral("Beim Einlesen der Züge ist ein Fehler aufgetreten."));
    EXPECT_GE(fischer.count(), 1);
    // The model reports a code; the view words it in the control's language,
    // for every reading error alike.
    v.n.setEnglish(true);
    // An illegal king move gives a different reading error but the same text, now in English.
    EXPECT_EQ(v.n.LoadGame(QStringLiteral("[Result \"*\"]\n\n1. e4 e5 2. Ke3 *")), -1);
    ASSERT_EQ(error.count(), 2);
    EXPECT_EQ(error.at(1).at(1).toString(), QStringLiteral("Error reading moves."));
    v.n.setEnglish(false);

    // NewGame starts from the start position, so the four hops of each round are legal.
    v.n.NewGame();
    // Knights out and back twice: the start position stands a third time.
    const int hops[][2] = {{27, 46}, {97, 76}, {46, 27}, {76, 97}};
    for (int round = 0; round < 2; ++round)
        for (const auto& h : hops) {
            qv::chess::TZug z{};
            z.FromSq = h[0];
            z.ToSq = h[1];
            ASSERT_EQ(v.n.AddMove(z), TNotation::Entry::Done);
        }
    // The start position stands initially, after four hops and after eight, so exactly one
    // repetition signal; each of the eight moves emits OnGameChanged once.
    EXPECT_EQ(repetition.count(), 1);
    EXPECT_EQ(changedGame.count(), 8);

    // A comment shows after the queued rebuild, in the comment font.
    v.m().setCurrentMove(v.root());
    v.n.SetComment(QStringLiteral("Ruhig"));
    // The game-changed signal comes at once, but the comment text only shows after the event loop
    // has run.
    EXPECT_EQ(changedGame.count(), 9);
    QApplication::processEvents();
    EXPECT_NE(v.n.DisplayText().indexOf(QStringLiteral("{Ruhig}")), -1);
    EXPECT_EQ(v.n.GetComment(), QStringLiteral("Ruhig"));
    // The next move starts right of the first move plus the comment's width in the comment font.
    EXPECT_GT(v.n.moveRect(v.root()->next).left(),
              v.n.moveRect(v.root()).right() +
                  QFontMetricsF(v.n.FontComment().font).horizontalAdvance(QStringLiteral("Ruhig")));
}

// --- Dialogs ------------------------------------------------------------------------------------

// Runs the event loop until done() holds (at most a second), deleting what
// was left for deletion on the way.
template <typename Pred> void settle(Pred done)
{
    // At most 100 rounds of up to 10 ms each. sendPostedEvents with DeferredDelete delivers
    // deleteLater requests that processEvents alone can leave queued, so a QPointer to a closed
    // dialog becomes null.
    for (int i = 0; i < 100 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents();
}

// The open question of the view as the dialog it is.
template <typename Dialog> Dialog* question(TNotation& n)
{
    // Returns null if no question is open or it is another dialog type, so callers must check
    // before using it.
    auto* d = qobject_cast<Dialog*>(n.pendingQuestion());
    EXPECT_NE(d, nullptr);
    EXPECT_TRUE(d && d->isVisible());
    return d;
}

// Enters a move, answers the dialog with act, and returns whether the move
// was added as MoveEntered reports it.
template <typename Act> bool enterAndAnswer(TNotation& n, const qv::chess::TZug& z, Act act)
{
    // The spy exists before AddMove, so an emit during the answer is caught.
    QSignalSpy entered(&n, &TNotation::MoveEntered);
    EXPECT_EQ(n.AddMove(z), TNotation::Entry::Asking);
    auto* d = question<NewMoveDialog>(n);
    if (!d) return false;
    act(d);
    EXPECT_EQ(n.pendingQuestion(), nullptr);
    EXPECT_EQ(entered.count(), 1);
    // MoveEntered's second argument tells whether the move went into the game; a missing signal
    // counts as not added.
    return entered.count() == 1 && entered.at(0).at(1).toBool();
}

TEST(NotationDialogs, NewMoveDialogListsTheAlternativesAndItsButtonsDecide)
{
    View v(320, 200, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4) Nc6 *");
    // With 1...e5 current, the next move already has a variation, so a new move opens the
    // question.
    v.m().setCurrentMove(v.root()->next); // before 2.Sf3
    // The move the test calls d4: from square 34 to 54.
    qv::chess::TZug d4{};
    d4.FromSq = 34;
    d4.ToSq = 54;

    QStringList seen;
    QString title;
    EXPECT_FALSE(enterAndAnswer(v.n, d4, [&](NewMoveDialog* d) {
        title = d->windowTitle();
        for (int i = 0; i < d->list()->count(); ++i)
            seen << d->list()->item(i)->text();
        EXPECT_FALSE(d->list()->isEnabled());
        // The alternatives list is shown but disabled, and the dialog has a fixed size.
        EXPECT_EQ(d->size(), QSize(255, 147));
        d->cancelButton()->click();
    }));
    EXPECT_EQ(title, QStringLiteral("Neuen Zug eingeben"));
    // Alternatives are lettered in order (main line first) and written with German piece letters.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A) 2.Sf3"), QStringLiteral("B) 2.f4")}));
    EXPECT_EQ(v.m().currentMove(), v.root()->next);

    // New variation adds a second variation to 2.Nf3 and selects its first node, d4.
    EXPECT_TRUE(
        enterAndAnswer(v.n, d4, [](NewMoveDialog* d) { d->newVariationButton()->click(); }));
    const TBaum* nf3 = v.root()->next->next;
    ASSERT_NE(nf3->variations->next, nullptr);
    EXPECT_EQ(v.m().currentMove(), nf3->variations->next->first);

    // Closing the window is Cancel; English texts with English.
    v.n.setEnglish(true);
    v.m().setCurrentMove(v.root()->next);
    EXPECT_FALSE(enterAndAnswer(v.n, d4, [&](NewMoveDialog* d) {
        title = d->windowTitle();
        EXPECT_EQ(d->overwriteButton()->text(), QStringLiteral("Overwrite"));
        d->close();
    }));
    EXPECT_EQ(title, QStringLiteral("Enter new move"));

    // Replacing keeps the rest of the line when it stays legal and adds no node.
    EXPECT_FALSE(enterAndAnswer(v.n, d4, [](NewMoveDialog* d) { d->replaceButton()->click(); }));
    EXPECT_EQ(v.root()->next->next->zug.ToSq, 54);
    ASSERT_NE(v.root()->next->next->next, nullptr);

    // Overwrite reports the move as entered and makes it the last move of the main line, with no
    // variations and nothing after it.
    EXPECT_TRUE(enterAndAnswer(v.n, d4, [](NewMoveDialog* d) { d->overwriteButton()->click(); }));
    EXPECT_EQ(v.root()->next->next, v.m().currentMove());
    EXPECT_EQ(v.m().currentMove()->variations, nullptr);
    EXPECT_EQ(v.m().currentMove()->next, nullptr);
}

// The dialog no longer runs a loop of its own, yet the program goes on while
// it is open: a new game from the server, a game read, a click elsewhere.
// The answer must not reach the new game, and nothing of the old tree may be
// used; the sanitizer build (-fsanitize=address,undefined) runs it clean.
TEST(NotationDialogs, AGameReplacedWhileTheQuestionIsOpenDropsTheAnswer)
{
    // Plain function pointers: the lambdas below capture nothing, so they convert; a null answer
    // leaves the dialog to close on its own.
    struct Row {
        const char* name;
        void (*meanwhile)(TNotation&);
        void (*answer)(QDialog*);
    };
    const Row rows[] = {
        {"new game, then overwrite", [](TNotation& n) { n.NewGame(); },
         [](QDialog* d) { static_cast<NewMoveDialog*>(d)->overwriteButton()->click(); }},
        {"new game, then new variation", [](TNotation& n) { n.NewGame(); },
         [](QDialog* d) { static_cast<NewMoveDialog*>(d)->newVariationButton()->click(); }},
        {"game read, then replace",
         [](TNotation& n) {
             EXPECT_EQ(n.LoadGame(QStringLiteral("[Result \"*\"]\n\n1. c4 *")), 0);
         },
         [](QDialog* d) { static_cast<NewMoveDialog*>(d)->replaceButton()->click(); }},
        {"new game, dialog closes by itself", [](TNotation& n) { n.NewGame(); }, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh view per row, so what one row leaves behind cannot affect the next.
        View v(320, 200, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4) Nc6 *");
        v.m().setCurrentMove(v.root()->next);
        qv::chess::TZug d4{};
        d4.FromSq = 34;
        d4.ToSq = 54;
        QSignalSpy entered(&v.n, &TNotation::MoveEntered);
        ASSERT_EQ(v.n.AddMove(d4), TNotation::Entry::Asking);
        // QPointer turns null once the dialog is deleted, which settle waits for.
        QPointer<QDialog> d = v.n.pendingQuestion();
        ASSERT_TRUE(d);
        // One question at a time.
        EXPECT_EQ(v.n.AddMove(d4), TNotation::Entry::Refused);
        // The game is replaced while the dialog is still open.
        r.meanwhile(v.n);
        // Answers the old dialog after the replacement; the QPointer converts to the raw dialog.
        if (r.answer) r.answer(d);
        // Otherwise the stale question closes by itself once the change is done.
        // (and is answered once only, whatever is still queued for it).
        settle([&] { return d.isNull(); });
        EXPECT_TRUE(d.isNull());
        // Exactly one MoveEntered, reporting nothing added.
        ASSERT_EQ(entered.count(), 1);
        EXPECT_FALSE(entered.at(0).at(1).toBool());
        EXPECT_EQ(v.n.pendingQuestion(), nullptr);
        // The new game is untouched: no d4 anywhere, and it still draws.
        for (const TBaum* n = v.m().rootLine()->first; n; n = n->next)
            EXPECT_NE(n->zug.ToSq, 54);
        QApplication::processEvents();
        // Rebuilding the text and drawing must work on the new tree after the stale answer.
        v.n.DisplayText();
        v.n.paintBox()->repaint();
    }

    // The variation question likewise.
    View v(320, 200, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4) Nc6 *");
    v.m().setCurrentMove(v.root()->next);
    QSignalSpy chosen(&v.n, &TNotation::VariationChosen);
    // Forward at the branch after 1...e5 opens the variation question.
    ASSERT_EQ(v.n.Forward(), TNotation::Entry::Asking);
    auto* vd = question<VariationDialog>(v.n);
    ASSERT_NE(vd, nullptr);
    // The game is replaced before the keys reach the dialog, so the choice must be dropped.
    v.n.NewGame();
    QTest::keyClick(vd->list(), Qt::Key_Down);
    QTest::keyClick(vd->list(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_FALSE(chosen.at(0).at(1).toBool());
    EXPECT_EQ(v.m().currentMove(), nullptr);
    EXPECT_FALSE(v.m().hasMoves());
}

TEST(NotationDialogs, VariationDialogKeys)
{
    // Two variations make three items: the main line and two lettered alternatives.
    View v(320, 200, "[Result \"*\"]\n\n1. e4 e5 2. Nf3 (2. f4) (2. Bc4) Nc6 *");
    const TBaum* e5 = v.root()->next;
    const TBaum* nf3 = e5->next;
    struct Row {
        const char* name;
        std::vector<Qt::Key> keys;
        // Null marks a cancelled choice, after which the current move stays 1...e5.
        const TBaum* expected; // null: cancelled, stays on 1...e5
    } rows[] = {
        {"Enter takes the main line", {Qt::Key_Return}, nf3},
        {"Down, Right takes B", {Qt::Key_Down, Qt::Key_Right}, nf3->variations->first},
        {"Down, Down, blank takes C",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space},
         nf3->variations->next->first},
        {"Escape cancels", {Qt::Key_Escape}, nullptr},
        {"Left cancels", {Qt::Key_Down, Qt::Key_Left}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Reset for every row; new spies per row count only that row's signals.
        v.m().setCurrentMove(e5);
        QSignalSpy changed(&v.n, &TNotation::OnMoveChange);
        QSignalSpy chosen(&v.n, &TNotation::VariationChosen);
        ASSERT_EQ(v.n.Forward(), TNotation::Entry::Asking);
        auto* d = question<VariationDialog>(v.n);
        ASSERT_NE(d, nullptr);
        const QString title = d->windowTitle();
        const int items = d->list()->count();
        for (Qt::Key k : r.keys)
            QTest::keyClick(d->list(), k);
        ASSERT_EQ(chosen.count(), 1);
        const bool moved = chosen.at(0).at(1).toBool();
        EXPECT_EQ(title, QStringLiteral("Variante wählen"));
        EXPECT_EQ(items, 3);
        // VariationChosen's second argument is true exactly when a line was taken.
        EXPECT_EQ(moved, r.expected != nullptr);
        EXPECT_EQ(v.m().currentMove(), r.expected ? r.expected : e5);
        EXPECT_EQ(changed.count(), r.expected ? 1 : 0);
    }
    // A click takes the clicked item.
    v.m().setCurrentMove(e5);
    ASSERT_EQ(v.n.Forward(), TNotation::Entry::Asking);
    auto* d = question<VariationDialog>(v.n);
    ASSERT_NE(d, nullptr);
    // Item 2 is the third entry, the second variation; a single click must choose it.
    const QRect rect = d->list()->visualItemRect(d->list()->item(2));
    QTest::mouseClick(d->list()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(v.m().currentMove(), nf3->variations->next->first);
}

TEST(NotationDialogs, PgnErrorCodesInBothLanguages)
{
    using qv::chess::PgnError;
    const struct {
        PgnError code;
        const char* german;
        const char* english;
    } rows[] = {
        {PgnError::NoSuchMove, "Beim Einlesen der Züge ist ein Fehler aufgetreten.",
         "Error reading moves."},
        {PgnError::BadFen, "Beim Einlesen der Züge ist ein Fehler aufgetreten.",
         "Error reading moves."},
        {PgnError::BadMoves, "Beim Einlesen der Züge ist ein Fehler aufgetreten.",
         "Error reading moves."},
        {PgnError::CannotRead, "Kann Datei nicht lesen.", "Cannot read file."},
        {PgnError::NotFound, "Partie nicht gefunden.", "Game not found."},
        {PgnError::BadPgn, "Fehler im PGN-Format.", "Error in PGN."},
        {PgnError::NoFile, "Datei nicht gefunden.", "File not found."},
        {PgnError::CannotSave, "Partie konnte nicht gespeichert werden.", "Could not save game."},
        {PgnError::None, "", ""},
    };
    // The three reading errors share one message; PgnError::None gives an empty text in both
    // languages.
    for (const auto& r : rows) {
        SCOPED_TRACE(qv::chess::PgnErrorName(r.code));
        EXPECT_EQ(PgnErrorText(r.code, false), QString::fromUtf8(r.german));
        EXPECT_EQ(PgnErrorText(r.code, true), QString::fromUtf8(r.english));
    }
}

TEST(NotationDialogs, StayOnTheScreen)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // A dialog placed at the bottom-right corner is shifted so its last pixel column and row fall
    // on the screen's last ones; QRect's right() is left + width - 1, hence the +1.
    const QPoint p = placeOnScreen(screen.bottomRight(), {255, 147});
    EXPECT_EQ(p, QPoint(screen.right() + 1 - 255, screen.bottom() + 1 - 147));
    // A point already inside the screen, with room for the dialog, is kept.
    EXPECT_EQ(placeOnScreen(screen.topLeft() + QPoint(5, 5), {255, 147}),
              screen.topLeft() + QPoint(5, 5));
}

// Draws a game with two levels of variations, comments and glyphs as the
// game window dresses the control: into the file QV_NOTATION_SCREENSHOT
// names (run under Xvfb for the README picture), else into a scratch file.
TEST(NotationScreenshot, GameWindowLook)
{
    // Removed along with its contents when the test ends, so the default output leaves no file
    // behind.
    QTemporaryDir scratch;
    QByteArray file = qgetenv("QV_NOTATION_SCREENSHOT");
    if (file.isEmpty()) file = scratch.filePath(QStringLiteral("notation.png")).toLocal8Bit();
    TNotation n;
    NotationFont var = mono(15);
    n.setFont0Var(var);
    NotationFont v1 = var;
    v1.color = QColor(0, 0, 128);
    n.setFont1Var(v1);
    NotationFont v2 = var;
    v2.color = QColor(0, 96, 0);
    n.setFont2Var(v2);
    NotationFont head;
    head.font = QFont(QStringLiteral("DejaVu Sans"));
    head.font.setPixelSize(13);
    head.font.setBold(true);
    n.setFontHeadLine(head);
    NotationFont comment;
    comment.font = QFont(QStringLiteral("DejaVu Sans"));
    comment.font.setPixelSize(12);
    comment.font.setItalic(true);
    comment.color = QColor(128, 0, 0);
    n.setFontComment(comment);
    // Background colour of the control.
    n.setColor(QColor(0xDB, 0xD1, 0xC2));
    n.setBevelWidthNotat(2);
    n.setUeberschrift(true);
    n.resize(420, 320);
    const char* pgn =
        "[Event \"Fernturnier\"]\n[Site \"Quorvel\"]\n[Date \"2026.11.02\"]\n"
        "[White \"Anna Becker\"]\n[Black \"Bernd Kraus\"]\n[Result \"1-0\"]\n\n"
        "{Ein lehrreiches Königsgambit.} 1. e4 e5 2. f4 exf4 3. Nf3 $1 g5 "
        "(3... d5 4. exd5 Nf6 (4... Qxd5 $6 5. Nc3 Qe6+ 6. Kf2 $36) 5. Bb5+ c6 $132) "
        "(3... Be7 4. Bc4 $14) 4. h4 g4 5. Ne5 {Das Kieseritzky-Gambit.} Nf6 "
        "(5... h5 6. Bc4 Rh7 $6 7. d4 $16) 6. Bc4 d5 7. exd5 Bd6 8. d4 Nh5 $5 9. O-O $40 "
        "Qxh4 10. Qe1 Qxe1 11. Rxe1 O-O 12. Nc3 $18 {Weiß steht klar besser.} 1-0";
    ASSERT_EQ(n.LoadGame(QString::fromUtf8(pgn)), 0);
    // 5.Se5 as the current move.
    const TBaum* ne5 = n.model().rootLine()->first;
    for (int i = 0; i < 8; ++i)
        ne5 = ne5->next;
    n.model().setCurrentMove(ne5);
    // Shown and laid out before grab, so the picture holds the laid-out control.
    n.show();
    QApplication::processEvents();
    const QString out = QString::fromLocal8Bit(file);
    EXPECT_TRUE(n.grab().save(out));

    QString base = out;
    // Drops the last four characters, so the dialog pictures are named after the main one.
    base.chop(4); // ".png"
    // Built directly with a fixed list, without asking through the view.
    NewMoveDialog newMove(QStringList{QStringLiteral("A) 6.Lc4"), QStringLiteral("B) 6.d4"),
                                      QStringLiteral("C) 6.Sxg4")},
                          false);
    newMove.show();
    QApplication::processEvents();
    EXPECT_TRUE(newMove.grab().save(base + QStringLiteral("-newmove.png")));
    VariationDialog choose(QStringList{QStringLiteral("A) 6.Lc4"), QStringLiteral("B) 6.d4"),
                                       QStringLiteral("C) 6.Sxg4")},
                           false);
    choose.show();
    QApplication::processEvents();
    EXPECT_TRUE(choose.grab().save(base + QStringLiteral("-variation.png")));
}

} // namespace
