/*
 * Tests NotationModel's two text forms of a game tree. The display text uses German piece letters
 * unless English is set and can carry a heading. First-level variations appear in brackets on
 * their own line, deeper ones inline in parentheses. The PGN text has CRLF lines, ordered tags and
 * NAGs. Further tests cover mapping 1-based text positions back to tree nodes, stepping forward
 * out of a variation, error reporting and the glyph tables.
 */
#include "chess/notationmodel.h"

#include "chess/nag.h"
#include "notation_testutil.h"

#include <gtest/gtest.h>

namespace qv::chess {
namespace {

using testing::lineTexts;
using testing::mv;

constexpr std::string_view kVariationGame =
    "[Event \"x\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4) 2... Nc6 *";

// Model text positions are 1-based, so the span start is shifted down by one before cutting.
std::string at(NotationModel& m, const TextSpan& s)
{
    return m.DisplayText().substr(static_cast<std::size_t>(s.pos - 1),
                                  static_cast<std::size_t>(s.len));
}

// Returns the 1-based position of the nth occurrence of needle, counting from 0, or -1 when there
// are fewer occurrences.
int positionOf(NotationModel& m, std::string_view needle, std::size_t nth = 0)
{
    const std::string& t = m.DisplayText();
    std::size_t p = t.find(needle);
    while (nth-- > 0 && p != std::string::npos)
        p = t.find(needle, p + 1);
    return p == std::string::npos ? -1 : static_cast<int>(p) + 1;
}

TEST(GameText, DisplayTextLayout)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(kVariationGame), 0);
    // With no heading, the main line breaks before the bracketed variation and resumes with
    // "2...". The result "*" sits on a line of its own.
    EXPECT_EQ(m.DisplayText(), "1.e4 e5 2.Sf3\n[2.f4 exf4]\n2...Sc6 \n*");
    EXPECT_EQ(lineTexts(m, m.rootLine()->first),
              (std::vector<std::string>{"1.e4", "e5", "2.Sf3", "2...Sc6"}));
    // Nodes chain by next along a line (e4, e5, Nf3), and variations points to a node's first
    // variation line.
    const TBaum* nf3 = m.rootLine()->first->next->next;
    EXPECT_EQ(lineTexts(m, nf3->variations->first), (std::vector<std::string>{"2.f4", "exf4"}));
    // "1.e4 e5 2.Sf3\n" is 14 characters, so the bracket starts at 15. The 12-character variation
    // line puts "2...Sc6" at 27, and its 9 characters bring the result to 36.
    EXPECT_EQ(m.lineStarts(), (std::vector<LineStart>{{1, FontLevel::Main},
                                                      {15, FontLevel::Variation1},
                                                      {27, FontLevel::Main},
                                                      {36, FontLevel::HeadLine}}));
    EXPECT_TRUE(m.mainLineBold());
    EXPECT_EQ(nf3->moveNumber, 2);

    m.setEnglish(true);
    EXPECT_EQ(m.DisplayText(), "1.e4 e5 2.Nf3\n[2.f4 exf4]\n2...Nc6 \n*");
}

TEST(GameText, SecondLevelVariationsAreLinesOfTheirOwnFont)
{
    NotationModel m;
    ASSERT_EQ(
        m.LoadGame("[Event \"x\"]\n\n1. e4 (1. d4 d5 (1... Nf6 2. c4 (2. Nf3)) 2. c4) 1... e5 *"),
        0);
    const std::string& t = m.DisplayText();
    // Only the first variation level gets brackets and a line break. The second level stays inline
    // in parentheses but starts a run with its own font.
    EXPECT_EQ(t, "1.e4\n[1.d4 d5 (1...Sf6 2.c4 (2.Sf3)) 2.c4]\n1...e5 \n*");
    std::vector<std::pair<std::string, FontLevel>> lines;
    const auto& starts = m.lineStarts();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t from = static_cast<std::size_t>(starts[i].pos - 1);
        const std::size_t to =
            i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1].pos - 1) : t.size();
        lines.emplace_back(t.substr(from, to - from), starts[i].font);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, FontLevel>>{
                         {"1.e4\n", FontLevel::Main},
                         {"[1.d4 d5 ", FontLevel::Variation1},
                         {"(1...Sf6 2.c4 (2.Sf3)) ", FontLevel::Variation2},
                         {"2.c4]\n", FontLevel::Variation1},
                         {"1...e5 \n", FontLevel::Main},
                         {"*", FontLevel::HeadLine}}));
}

TEST(GameText, HeadingCommentsAndGlyphs)
{
    NotationModel m;
    m.setUeberschrift(true);
    ASSERT_EQ(m.LoadGame("[Event \"Open\"]\n[Site \"Bern\"]\n[Date \"2004.05.01\"]\n"
                         "[White \"Anna\"]\n[Black \"Bert\"]\n\n"
                         "{ Before } 1. e4 $1 $14 { A good move } e5 $140 $998 $999 2. Nf3 $4 *"),
              0);
    const std::string& t = m.DisplayText();
    // The heading shows the players, then event, site and the year only. Comments lose their
    // padding spaces, and NAGs turn into glyphs next to the move.
    EXPECT_EQ(t, "Anna - Bert\nOpen, Bern, 2004\n{Before} 1.e4!m {A good move} >|e5<"
                 " 2.Sf3?? \n*");
    // The heading is "Anna - Bert\n" (12) plus "Open, Bern, 2004\n" (17), which makes 29, so the
    // main line starts at 30.
    EXPECT_EQ(m.headingLength(), 29);
    ASSERT_EQ(m.commentSpans().size(), 2u);
    EXPECT_EQ(at(m, m.commentSpans()[0]), "{Before}");
    EXPECT_EQ(at(m, m.commentSpans()[1]), "{A good move}");
    EXPECT_EQ(lineTexts(m, m.rootLine()->first),
              (std::vector<std::string>{"1.e4!m", ">|e5<", "2.Sf3??"}));
    EXPECT_EQ(m.lineStarts().front(), (LineStart{1, FontLevel::HeadLine}));
    EXPECT_EQ(m.lineStarts()[2], (LineStart{30, FontLevel::Main}));

    // Site without event, and no year.
    m.eventData().event = "?";
    m.eventData().dateYear = 0;
    // An event of "?" is left out along with a zero year, which leaves the site alone on the
    // second line.
    EXPECT_EQ(m.DisplayText().substr(0, 17), "Anna - Bert\nBern\n");
}

TEST(GameText, PgnWriting)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(kVariationGame), 0);
    m.eventData().white = "Anna";
    m.eventData().round = 0;
    // Tags missing from the input get defaults: "?" for the site, an unknown date, "-" for round
    // 0, and "N.N." for the absent black player.
    EXPECT_EQ(m.GameText(), "[Event \"x\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n"
                            "[Round \"-\"]\r\n[White \"Anna\"]\r\n[Black \"N.N.\"]\r\n"
                            "[Result \"*\"]\r\n\r\n"
                            "1. e4 e5 2. Nf3 (2. f4 exf4) 2... Nc6 *");

    // Annotations become NAGs; markers stay after the move; German letters become English.
    NotationModel a;
    ASSERT_EQ(a.LoadGame("[Event \"x\"]\n\n1. e4! e5 $998 $14 2. Sf3 $140 $999 Sc6 $2 "
                         "{ comment } 3. Lb5 *"),
              0);
    const std::string pgn = a.GameText();
    // The suffix "!" becomes $1. Assessment $14 is written before the $998 marker even though the
    // input had it after, and the comment loses its padding.
    EXPECT_NE(pgn.find("\r\n\r\n1. e4 $1 e5 $14 $998 2. Nf3 $140 $999 Nc6 $2 {comment} 3. Bb5 *"),
              std::string::npos)
        << pgn;

    // A marker on the last move of a variation stays inside it.
    NotationModel v;
    ASSERT_EQ(v.LoadGame("[Event \"x\"]\n\n1. e4 e5 (1... c5 $998) 2. Nf3 *"), 0);
    EXPECT_NE(v.GameText().find("1. e4 e5 (1... c5 $998) 2. Nf3 *"), std::string::npos);
}

TEST(GameText, TagOrderAndOptionalTags)
{
    NotationModel m;
    ASSERT_EQ(
        m.LoadGame("[Event \"E\"]\n[Round \"1.2\"]\n[WhiteElo \"2100\"]\n[BlackElo \"2000\"]\n"
                   "[ECO \"C60\"]\n[Annotator \"Ann\"]\n[EventDate \"2004.06.??\"]\n"
                   "[TimeControl \"40+5\"]\n[Opening \"Ruy\"]\n\n1. e4 *"),
        0);
    // After the seven required tags, the optional ones come out in this fixed order rather than
    // the input order.
    EXPECT_EQ(m.HeaderText(),
              "[Event \"E\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n[Round \"-\"]\r\n"
              "[White \"N.N.\"]\r\n[Black \"N.N.\"]\r\n[Result \"*\"]\r\n[Annotator \"Ann\"]\r\n"
              "[BlackElo \"2000\"]\r\n[ECO \"C60\"]\r\n[EventDate \"2004.06.??\"]\r\n"
              "[TimeControl \"40+5\"]\r\n[WhiteElo \"2100\"]\r\n[Opening \"Ruy\"]");

    // Black to move from the standard board still needs FEN and SetUp.
    NotationModel b;
    ASSERT_EQ(
        b.LoadGame(
            "[Event \"E\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]"
            "\n\n1... e5 *"),
        0);
    // A FEN tag followed by SetUp is written even when only the side to move differs from the
    // standard start. The first game gets neither tag.
    EXPECT_NE(
        b.HeaderText().find("[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\r\n"
                            "[SetUp \"1\"]"),
        std::string::npos);
    EXPECT_EQ(m.HeaderText().find("[FEN"), std::string::npos);

    // Long meta texts are cut into tag lines of 150 characters.
    m.eventData().metaKeywords = std::string(320, 'k');
    const std::string h = m.HeaderText();
    // The 320 characters split into 150, 150 and 20, each in its own MetaKeywords tag.
    EXPECT_NE(h.find("[MetaKeywords \"" + std::string(150, 'k') + "\"]\r\n[MetaKeywords \"" +
                     std::string(150, 'k') + "\"]\r\n[MetaKeywords \"" + std::string(20, 'k') +
                     "\"]"),
              std::string::npos);
}

TEST(GameText, LongGamesWrapAndReadBack)
{
    NotationModel m;
    const std::pair<const char*, const char*> dance[] = {
        {"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    // 400 knight moves out and back keep the game legal while making the move text far longer than
    // one line.
    for (int i = 0; i < 400; ++i)
        m.AddMove(mv(dance[i % 4].first, dance[i % 4].second));
    m.SetComment(std::string(30, 'w') + " " + std::string(30, 'v') + " " + std::string(30, 'u'));
    auto lines = [](const std::string& pgn) {
        std::vector<std::string> out;
        std::size_t start = pgn.find("\r\n\r\n") + 4;
        while (start < pgn.size()) {
            std::size_t end = pgn.find("\r\n", start);
            if (end == std::string::npos) end = pgn.size();
            out.push_back(pgn.substr(start, end - start));
            start = end + 2;
        }
        return out;
    };
    for (const std::string& line : lines(m.GameText()))
        EXPECT_LE(line.size(), 80u) << line;
    NotationModel again;
    ASSERT_EQ(again.LoadGame(m.GameText()), 0);
    // Reading the wrapped text back must give a tree in which treeDifference finds nothing.
    EXPECT_EQ(testing::treeDifference(m, again), "");

    // No line of the move text may look like a tag line or an escaped line.
    m.SetComment(std::string(70, 'w') + " %" + std::string(60, 't') + " [" + std::string(60, 's'));
    for (const std::string& line : lines(m.GameText()))
        EXPECT_TRUE(line.front() != '%' && line.front() != '[') << line;
    ASSERT_EQ(again.LoadGame(m.GameText()), 0);
    EXPECT_EQ(testing::treeDifference(m, again), "");
}

TEST(GameText, SelectMoveAtFollowsTheTextPath)
{
    NotationModel m;
    m.setUeberschrift(true);
    ASSERT_EQ(m.LoadGame("[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4) (2. d4 "
                         "exd4 {take} 3. c3) 2... Nc6 3. Bb5 *"),
              0);
    const TBaum* e4 = m.rootLine()->first;
    const TBaum* nf3 = e4->next->next;
    const TBaum* f4 = nf3->variations->first;
    const TBaum* d4 = nf3->variations->next->first;
    struct Row {
        const char* name;
        int pos;
        const TBaum* expected; // null: nothing selected
    };
    // Positions land on move numbers, inside words, after brackets and after a comment. Positions
    // inside a comment, on its brace or in the heading select nothing.
    const Row rows[] = {
        {"first move", positionOf(m, "e4"), e4},
        {"on the move number", positionOf(m, "2.Sf3"), nf3},
        {"second move of a variation", positionOf(m, "exf4") + 2, f4->next},
        {"reply after the brackets", positionOf(m, "Sc6"), nf3->next},
        {"inside the second variation", positionOf(m, "exd4"), d4->next},
        {"after a comment", positionOf(m, "3.c3") + 3, d4->next->next},
        {"main line after all", positionOf(m, "Lb5"), nf3->next->next},
        {"in a comment", positionOf(m, "take") + 1, nullptr},
        {"on a brace", positionOf(m, "{take}"), nullptr},
        {"in the heading", 2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the selection first shows that SelectMoveAt itself set each node.
        m.setCurrentMove(nullptr);
        ASSERT_GT(row.pos, 0);
        EXPECT_EQ(m.SelectMoveAt(row.pos), row.expected != nullptr);
        EXPECT_EQ(m.currentMove(), row.expected);
        if (row.expected) {
            TSchachbrett b;
            TZug z;
            // The current board must differ from the position before the node, which shows it
            // stands after the selected move. nodeAt must return the same node for that position.
            m.positionBefore(row.expected, b, z);
            EXPECT_NE(b, m.currentBoard());
            EXPECT_EQ(m.nodeAt(row.pos), row.expected);
        }
    }
}

TEST(GameText, ForwardAtTheEndOfAVariationContinuesWithTheNextNumber)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(kVariationGame), 0);
    const TBaum* nf3 = m.rootLine()->first->next->next;
    m.setCurrentMove(nf3->variations->first->next); // exf4
    int beeps = 0;
    m.onBeep = [&] { ++beeps; };
    // From exf4, the last move of the variation, Forward returns false and beeps once. It still
    // moves to the main-line reply 2...Sc6 and updates the board and the text position.
    EXPECT_FALSE(m.Forward());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(m.currentMove(), nf3->next);
    EXPECT_EQ(m.currentBoard()[testing::sq("c6")], -kKnight);
    EXPECT_EQ(m.CurrentMovePosition(), nf3->next->textPos);
}

TEST(GameText, ATreeThatNoLongerFitsItsStartReportsOnce)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(kVariationGame), 0);
    std::vector<PgnError> errors;
    m.OnError = [&](const PgnReadError& e) { errors.push_back(e.code); };
    // Change the start under the tree the way a careless owner could.
    const_cast<TPartiedaten&>(m.Partie()).startBoard[25 + 10] = kEmpty; // e2
    m.setUeberschrift(false);
    m.DisplayText();
    m.setEnglish(true);
    m.DisplayText();
    // Two rebuilds of the display text report the unplayable move only once.
    EXPECT_EQ(errors, (std::vector<PgnError>{PgnError::NoSuchMove}));
}

TEST(GameText, GlyphTableRoundTrips)
{
    // Each glyph NAG lands in the prefix or position slot its entry names, shows its glyph, and is
    // written back as the same NAG.
    for (const auto& g : kNagGlyphs) {
        SCOPED_TRACE(g.nag);
        NotationModel m;
        ASSERT_EQ(m.LoadGame("[Event \"x\"]\n\n1. e4 $" + std::to_string(g.nag) + " *"), 0);
        const TZug& z = m.rootLine()->first->zug;
        EXPECT_EQ(g.prefix ? z.PrefixNag : z.PositionNag, g.nag);
        EXPECT_NE(m.DisplayText().find(g.glyph), std::string::npos);
        EXPECT_NE(m.GameText().find("e4 $" + std::to_string(g.nag) + " *"), std::string::npos);
    }
    // Each assessment NAG becomes a move-assessment code whose symbol follows the move directly in
    // the display text.
    for (const auto& a : kAssessments) {
        SCOPED_TRACE(a.nag);
        NotationModel m;
        ASSERT_EQ(m.LoadGame("[Event \"x\"]\n\n1. e4 $" + std::to_string(a.nag) + " *"), 0);
        EXPECT_EQ(m.rootLine()->first->zug.MoveAssessment, a.code);
        EXPECT_EQ(m.DisplayText(), "1.e4" + std::string(a.symbol) + " \n*");
        EXPECT_NE(m.GameText().find("1. e4 $" + std::to_string(a.nag) + " *"), std::string::npos);
    }
}

} // namespace
} // namespace qv::chess
