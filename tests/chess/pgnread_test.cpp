/*
 * Feeds PGN text to NotationModel::LoadGame and checks the tree it builds. It covers which tokens
 * count as moves, German and English letters and other move forms, captures, promotions and en
 * passant, disambiguation against pins and attacked squares, annotations, comments and nested
 * variations, errors, FEN starts and Chess960 castling. LoadGame returns 0 on success and -1 on
 * error, keeping the moves read before the error and reporting one code through lastReadError and
 * OnError. Many tests write the tree back with GameText, read it again and compare with
 * treeDifference, so reading and writing must agree. A fuzz loop and an optional reference file
 * test both directions at scale.
 */
#include "chess/notationmodel.h"

#include "notation_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace qv::chess {
namespace {

using testing::lineTexts;
using testing::sq;

// Builds a PGN game: the tag lines, a blank line, then the move text.
std::string game(std::string_view moves, std::string_view tags = "[Event \"x\"]\n")
{
    return std::string(tags) + "\n" + std::string(moves);
}

// Display texts of the main line.
std::vector<std::string> mainLine(NotationModel& m)
{
    return lineTexts(m, m.rootLine()->first);
}

// Tokens without move numbers are not read as moves, yet the game loads without error.
TEST(PgnRead, MoveTextWithoutNumbersHasNoMoves)
{
    NotationModel m;
    EXPECT_EQ(m.LoadGame(game("e4 e5 Nf3 *")), 0);
    EXPECT_FALSE(m.hasMoves());
}

// Text before the first tag is skipped, and so is a line starting with %, which hides the "2. xx"
// on it.
TEST(PgnRead, TextBeforeTheTagsAndPercentLinesAreSkipped)
{
    NotationModel m;
    EXPECT_EQ(m.LoadGame("{ a file comment. }\n\n[White \"W\"]\n[Black \"B\"]\n\n1. e4\n"
                         "% escaped line 2. xx\n e5 *"),
              0);
    EXPECT_EQ(m.Partie().eventData.white, "W");
    EXPECT_EQ(mainLine(m), (std::vector<std::string>{"1.e4", "e5"}));
}

// Each row plays to a move in some spelling and expects its German display text; castling is
// displayed with capital O for every input form.
TEST(PgnRead, GermanAndEnglishLettersAndCastlingForms)
{
    struct Row {
        const char* text;
        const char* shown;
    };
    const Row rows[] = {
        {"1. Nf3 Nf6 2. g3 g6 3. Bg2 Bg7 4. O-O O-O", "4.O-O"},
        {"1. Sf3 Sf6 2. g3 g6 3. Lg2 Lg7 4. 0-0 0-0", "4.O-O"},
        {"1. Nf3 Nf6 2. g3 g6 3. Bg2 Bg7 4. o-o o-o", "4.O-O"},
        {"1. d4 d5 2. Qd3 Qd6 3. Bd2 Bd7 4. Nc3 Nc6 5. O-O-O O-O-O", "5.O-O-O"},
        {"1. d4 d5 2. Dd3 Dd6 3. Ld2 Ld7 4. Sc3 Sc6 5. 0-0-0 0-0-0", "5.O-O-O"},
        {"1. h4 h5 2. Rh3 Rh6 3. Ra3 Ra6", "3.Ta3"},
        {"1. h4 h5 2. Th3 Th6 3. Ta3 Ta6", "3.Ta3"},
        {"1. e2-e4 e7-e5 2. Ng1-f3 Nb8-c6 3. Bf1-c4", "3.Lc4"},
        {"1. e2-e4 d7-d5 2. e4xd5 Ng8-f6", "2.exd5"},
        {"1. e4 d5 2. exd5 Nf6 3. g1f3", "3.Sf3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NotationModel m;
        const int rc = m.LoadGame(game(row.text));
        if (!row.shown) {
            EXPECT_EQ(rc, -1);
            continue;
        }
        // On failure the message names the error code and the offending token.
        ASSERT_EQ(rc, 0) << PgnErrorName(m.lastReadError().code) << " " << m.lastReadError().token;
        EXPECT_NE(m.DisplayText().find(row.shown), std::string::npos) << m.DisplayText();
    }
    // Both castlings move the rook, and the rights go.
    NotationModel c;
    // Row 3 castles long on both sides.
    ASSERT_EQ(c.LoadGame(game(rows[3].text)), 0);
    c.Last();
    // The rook lands on d1 and the black king on c8, and no bit of 0x1E remains in the rights.
    EXPECT_EQ(c.currentBoard()[sq("d1")], kRook);
    EXPECT_EQ(c.currentBoard()[sq("c8")], -kKing);
    EXPECT_EQ(c.currentZug().CastleRights & 0x1E, 0);
}

// Covers en passant, promotion with and without "=", and captures that promote.
TEST(PgnRead, PawnCapturesPromotionsAndEnPassant)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(game("1. e4 Nf6 2. e5 d5 3. exd6 e6 4. dxc7 Ke7 5. cxb8=Q Qe8 6. Qxa7 "
                              "Kd8 7. a4 Qd7 8. a5 b5 9. axb6 Qc6 10. b7 Qd7 11. bxc8N *")),
              0);
    // The fifth node, 3.exd6, takes en passant: the removed pawn sat on d5 and the target square
    // was empty, so Captured is 0.
    const TBaum* exd6 = m.rootLine()->first->next->next->next->next;
    EXPECT_EQ(exd6->zug.EpCaptureSq, sq("d5"));
    EXPECT_EQ(exd6->zug.Captured, 0);
    m.Last();
    EXPECT_EQ(m.currentBoard()[sq("a7")], kQueen);
    EXPECT_EQ(m.currentBoard()[sq("c8")], kKnight);
    EXPECT_EQ(m.currentBoard()[sq("b5")], kEmpty);
    const std::vector<std::string> moves = mainLine(m);
    // Index 8 is White's fifth move. Promotions are displayed with "=" and the German letter even
    // where the input wrote bxc8N.
    EXPECT_EQ(moves[8], "5.cxb8=D");
    EXPECT_EQ(moves[16], "9.axb6");
    // A plain double step has no en-passant capture square.
    EXPECT_EQ(m.rootLine()->first->zug.EpCaptureSq, 0);
    EXPECT_EQ(moves.back(), "11.bxc8=S");
}

// Each row is a one-move game from a FEN tag. The reader must find the one legal piece for the
// move, respecting pins, checks and attacked squares, or report the given error with the move as
// its token.
TEST(PgnRead, DisambiguationAndPins)
{
    struct Row {
        const char* fen;
        const char* move;
        const char* from; // expected from-square, or null for an error
        PgnError error;
        std::int32_t flags;
    };
    const Row rows[] = {
        // Two rooks reach c2, the e2 rook is pinned: the a2 rook moves.
        {"4r2k/8/8/8/8/8/R3R3/4K3 w - - 0 1", "Rc2", "a2", PgnError::None, 0},
        // Without the pin the move is ambiguous.
        {"7k/8/8/8/8/8/R3R3/4K3 w - - 0 1", "Rc2", nullptr, PgnError::AmbiguousMove, 0},
        {"7k/8/8/8/8/8/R3R3/4K3 w - - 0 1", "Rac2", "a2", PgnError::None, 0x10},
        {"7k/8/8/8/R7/8/8/R3K3 w - - 0 1", "R1a3", "a1", PgnError::None, 0x20},
        {"7k/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nbd2", "b1", PgnError::None, 0x10},
        {"7k/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nb1d2", "b1", PgnError::None, 0x30},
        // Over-specified but unique: accepted, written plainly.
        {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "Nbd2", "b1", PgnError::None, 0},
        {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "Nfd2", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "Ne5", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "Xe5", nullptr, PgnError::BadToken, 0},
        {"7k/8/8/8/8/8/8/1N2K3 w - - 0 1", "Ni9", nullptr, PgnError::BadToken, 0},
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", nullptr, PgnError::BadToken, 0},
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a8=K", nullptr, PgnError::BadToken, 0},
        {"7k/8/8/8/8/8/8/4K2R w - - 0 1", "O-O", nullptr, PgnError::NoSuchMove, 0},
        // Pawns and kings: pins, checks and the squares a king may not enter.
        {"4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", "e2", PgnError::None, 0},
        {"7k/8/8/8/8/8/8/b3K3 w - - 0 1", "Kd1", "e1", PgnError::None, 0},
        {"7k/8/8/8/8/2p5/8/4K3 w - - 0 1", "Kd2", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/8/8/3P4/4K2b w - - 0 1", "d3", "d2", PgnError::None, 0},
        {"7k/8/8/8/8/8/5P2/4K2r w - - 0 1", "f3", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/b7/8/2P5/3K4 w - - 0 1", "c3", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/b7/8/2P5/3K4 w - - 0 1", "c4", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/b7/3p4/2P5/3K4 w - - 0 1", "cxd3", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/8/1b6/2P5/3K4 w - - 0 1", "cxb3", "c2", PgnError::None, 0},
        {"7k/8/8/8/8/1p6/2P5/4K3 w - - 0 1", "cxb3", "c2", PgnError::None, 0},
        {"7k/8/8/8/8/8/2P5/2n1K3 w - - 0 1", "c3", "c2", PgnError::None, 0},
        {"7k/8/8/8/8/2p5/2P5/4K3 w - - 0 1", "c3", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/2p5/8/2P5/4K3 w - - 0 1", "c4", nullptr, PgnError::NoSuchMove, 0},
        {"7k/8/8/8/8/8/3q4/4K3 w - - 0 1", "Kxd2", "e1", PgnError::None, 0},
        {"7k/8/8/8/8/4q3/3q4/4K3 w - - 0 1", "Kxd2", nullptr, PgnError::NoSuchMove, 0},
        {"4k3/8/8/8/8/8/8/4KR2 b - - 0 1", "Kf7", nullptr, PgnError::NoSuchMove, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", "Kd7", "e8", PgnError::None, 0},
        {"4k3/3p4/8/8/8/8/8/4K2B b - - 0 1", "d5", "d7", PgnError::None, 0},
        {"4k3/3p4/8/8/B7/8/8/4K3 b - - 0 1", "d5", nullptr, PgnError::NoSuchMove, 0},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE adds the position and the move to every failure in the row.
        SCOPED_TRACE(std::string(row.fen) + " " + row.move);
        NotationModel m;
        const std::string text = "[FEN \"" + std::string(row.fen) + "\"]\n\n1. " + row.move + " *";
        const int rc = m.LoadGame(text);
        EXPECT_EQ(m.lastReadError().code, row.error);
        if (!row.from) {
            EXPECT_EQ(rc, -1);
            // The error carries the whole move token.
            EXPECT_EQ(m.lastReadError().token, row.move);
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(m.hasMoves());
        EXPECT_EQ(m.rootLine()->first->zug.FromSq, sq(row.from));
        // 0x10 and 0x20 are kFlagFromFile and kFlagFromRank. A spelled-out square is kept as a
        // flag only where another piece could make the move, so Nbd2 with a single knight gets
        // none.
        EXPECT_EQ(m.rootLine()->first->zug.NotationFlags & 0x30, row.flags);
    }
}

// Checks how comments merge, where NAGs and suffixes land in the move's fields, and how nested and
// sibling variations are linked.
TEST(PgnRead, AnnotationsCommentsAndVariations)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(game("{Intro} {more} 1. e4!? {first} {second} e5 $2 $14 $140 $77 "
                              "2. Nf3+ (2. f4 (2. d4 exd4) exf4 (2... d5)) (2. Bc4) "
                              "2... Nc6 $998 $999 ) 3. Bb5+# 1-0")),
              0);
    // Adjacent comments merge into one pair of braces, joined by " | ".
    EXPECT_EQ(m.Partie().preGameComment, "{Intro | more}");
    const TBaum* e4 = m.rootLine()->first;
    // "!?" and the $ numbers are sorted into MoveAssessment, PositionNag and PrefixNag: $14 goes
    // to the position field and $140 to the prefix field.
    EXPECT_EQ(e4->zug.MoveAssessment, 5);
    EXPECT_EQ(e4->comment, "{first | second}");
    const TZug& e5 = e4->next->zug;
    EXPECT_EQ(e5.MoveAssessment, 3);
    EXPECT_EQ(e5.PositionNag, 14);
    EXPECT_EQ(e5.PrefixNag, 140);
    const TBaum* nf3 = e4->next->next;
    // Nf3+ sets the check bit 0x40.
    EXPECT_EQ(nf3->zug.NotationFlags & 0xC0, 0x40);
    ASSERT_NE(nf3->variations, nullptr);
    const TBaum* f4 = nf3->variations->first;
    // A variation's head points back to the move it replaces.
    EXPECT_EQ(f4->prev, nf3);
    // Black's reply after a variation carries its number.
    EXPECT_EQ(lineTexts(m, f4), (std::vector<std::string>{"2.f4", "2...exf4"}));
    // The nested variation hangs on 2.f4, and the one after it on 2...exf4.
    EXPECT_EQ(lineTexts(m, f4->variations->first), (std::vector<std::string>{"2.d4", "exd4"}));
    EXPECT_EQ(lineTexts(m, f4->next->variations->first), (std::vector<std::string>{"2...d5"}));
    EXPECT_EQ(lineTexts(m, nf3->variations->next->first), (std::vector<std::string>{"2.Lc4"}));
    // A second variation on the same move has a prev that points to the first variation.
    EXPECT_EQ(nf3->variations->next->prev, nf3->variations);
    EXPECT_EQ(nf3->next->zug.NotationFlags & 0x03, 0x03);
    // "+#" is read as mate and displayed as #.
    EXPECT_EQ(mainLine(m).back(), "3.Lb5#");
    // The result of the move text stands in for the missing Result tag.
    EXPECT_EQ(m.Partie().eventData.result, "1-0");
    NotationModel again;
    // The text written back must read into the same tree.
    ASSERT_EQ(again.LoadGame(m.GameText()), 0);
    EXPECT_EQ(testing::treeDifference(m, again), "");
}

// Empty parentheses produce no variation, and variations still open at the end of the text are
// closed.
TEST(PgnRead, OpenVariationsCloseAndEmptyOnesVanish)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame(game("1. e4 () e5 (1... c5 2. Nf3 (2. c3")), 0);
    const TBaum* e4 = m.rootLine()->first;
    EXPECT_EQ(e4->variations, nullptr);
    ASSERT_NE(e4->next->variations, nullptr);
    EXPECT_EQ(lineTexts(m, e4->next->variations->first),
              (std::vector<std::string>{"1...c5", "2.Sf3"}));
    NotationModel again;
    ASSERT_EQ(again.LoadGame(m.GameText()), 0);
    EXPECT_EQ(testing::treeDifference(m, again), "");
}

// Each row must return -1 and report exactly one error through OnError and lastReadError. The
// model must return to the start position once and keep the moves read before the error as a valid
// tree.
TEST(PgnRead, ErrorsReportOnceKeepTheMovesReadAndReturnMinusOne)
{
    struct Row {
        const char* name;
        const char* moves;
        PgnError error;
        int movesKept;
    };
    const Row rows[] = {
        {"unclosed comment", "1. e4 e5 {open 2. Nf3 *", PgnError::UnclosedComment, 2},
        {"unclosed pre-game comment", "{open 1. e4 *", PgnError::UnclosedComment, 0},
        {"illegal move", "1. e4 e5 2. Ke3 *", PgnError::NoSuchMove, 2},
        {"truncated token", "1. e4 e5 2. N", PgnError::BadToken, 2},
        {"variation at the start", "1. ( e4 ) d4 *", PgnError::VariationWithoutMove, 0},
        {"variation at a variation start", "1. e4 ( ( 1. d4 ) ) *", PgnError::VariationWithoutMove,
         1},
        {"move in a variation", "1. e4 e5 (1... e6 2. Ke3) *", PgnError::NoSuchMove, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotationModel m;
        std::vector<PgnError> errors;
        m.OnError = [&](const PgnReadError& e) { errors.push_back(e.code); };
        int moveChanges = 0;
        m.OnMoveChange = [&](const TZug&, const TSchachbrett& b, bool) {
            ++moveChanges;
            EXPECT_EQ(b, StartBoard);
        };
        EXPECT_EQ(m.LoadGame(game(row.moves)), -1);
        EXPECT_EQ(m.lastReadError().code, row.error);
        // The code goes out with its argument; the view words it (the
        // notation tests check the German and English texts).
        EXPECT_EQ(errors, (std::vector<PgnError>{row.error}));
        // OnMoveChange fires once, with the start board, and no move is current.
        EXPECT_EQ(moveChanges, 1);
        EXPECT_EQ(m.currentMove(), nullptr);
        // Counts the kept nodes over the main line and all variations, in the same way as
        // countNodes in the model tests.
        int kept = 0;
        std::vector<const TBaum*> work{m.rootLine()->first};
        while (!work.empty()) {
            const TBaum* n = work.back();
            work.pop_back();
            for (; n; n = n->next, ++kept)
                for (const MoveLine* v = n->variations; v; v = v->next)
                    work.push_back(v->first);
        }
        // In the "move in a variation" row, three nodes survive: e4, e5 and the variation's e6.
        EXPECT_EQ(kept, row.movesKept);
        // The tree read so far is a valid game.
        m.DisplayText();
        // Rebuilding the text must not report another error.
        EXPECT_EQ(errors.size(), 1u);
    }
    NotationModel e;
    // With English wording set, the callback still receives the error code and the move token.
    e.setEnglish(true);
    PgnReadError reported;
    e.OnError = [&](const PgnReadError& r) { reported = r; };
    EXPECT_EQ(e.LoadGame(game("1. e4 e5 2. Ke3 *")), -1);
    EXPECT_EQ(reported.code, PgnError::NoSuchMove);
    EXPECT_EQ(reported.token, "Ke3");
    // An unmatched ")" is ignored.
    EXPECT_EQ(e.LoadGame(game("1. e4 ) e5 *")), 0);
    EXPECT_EQ(mainLine(e).size(), 2u);
}

// A FEN tag sets the start position, the side to move and the first move number.
TEST(PgnRead, FenTagsSetTheStart)
{
    NotationModel m;
    // The FEN has Black to move at move 40, so the game starts with "40..." and White's reply is
    // numbered 41.
    ASSERT_EQ(m.LoadGame("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 40\"]\n\n40... Kd7 41. e4 *"), 0);
    EXPECT_EQ(m.Partie().firstMoveNumber, 40);
    // -1 is Black as the side to move.
    EXPECT_EQ(m.Partie().startZug.SideToMove, -1);
    EXPECT_EQ(mainLine(m), (std::vector<std::string>{"40...Kd7", "41.e4"}));

    // An en-passant square the side to move cannot use is dropped, so the
    // FEN written back reads the same again.
    ASSERT_EQ(m.LoadGame("[FEN \"4k3/8/8/8/8/8/4P3/4K3 e6 b - 0 1\"]\n\n1... Kd7 *"), 0);
    EXPECT_EQ(m.Partie().startZug.EpSquare, 0);
    NotationModel again;
    ASSERT_EQ(again.LoadGame(m.GameText()), 0);
    // The headers must survive the round trip unchanged.
    EXPECT_EQ(again.HeaderText(), m.HeaderText());

    // An unreadable FEN fails the load with BadFen and leaves no moves.
    EXPECT_EQ(m.LoadGame("[FEN \"not a position\"]\n\n1. e4 *"), -1);
    EXPECT_EQ(m.lastReadError().code, PgnError::BadFen);
    EXPECT_FALSE(m.hasMoves());
}

// Here the kings stand on b1 and b8 between rooks in the corners. Black's long castling must end
// with the king on c8 and the rook on d8, leaving a8 and b8 empty.
TEST(PgnRead, Chess960CastlingFollowsTheStartArrangement)
{
    NotationModel m;
    TFischerInfo seen{};
    m.OnFischerInfo = [&](const TFischerInfo& fi) { seen = fi; };
    ASSERT_EQ(m.LoadGame("[FEN \"rknnbbqr/pppppppp/8/8/8/8/PPPPPPPP/RKNNBBQR w - - 0 1\"]\n\n"
                         "1. Nb3 Nb6 2. Nc3 Nc6 3. O-O-O O-O-O *"),
              0);
    EXPECT_TRUE(seen.Active);
    // Castle rights are granted although the FEN gives none.
    EXPECT_EQ(m.Partie().startZug.CastleRights, 0x1E);
    m.Last();
    const TZug& z = m.currentMove()->zug;
    // The castling move is recorded with the Chess960 queen-side kind.
    EXPECT_EQ(z.CastleKind, Castling::QueenSide960);
    EXPECT_EQ(m.currentBoard()[sq("c8")], -kKing);
    EXPECT_EQ(m.currentBoard()[sq("d8")], -kRook);
    EXPECT_EQ(m.currentBoard()[sq("b8")], kEmpty);
    EXPECT_EQ(m.currentBoard()[sq("a8")], kEmpty);
    NotationModel again;
    // Writing back must reproduce the same moves and castle kinds.
    ASSERT_EQ(again.LoadGame(m.GameText()), 0) << m.GameText();
    EXPECT_EQ(testing::treeDifference(m, again), "");
}

// Loads random text after a valid start 2000 times, reusing one model. The result must be 0 or -1,
// and anything read must round-trip unchanged.
TEST(PgnRead, GarbageNeverCrashesAndWhatReadsWritesBackTheSame)
{
    // The fixed seed makes every run use the same inputs, so a failure can be replayed.
    std::mt19937 rng(7);
    const std::string alphabet = "{}()[]$*-.0123456789abcdefghKQRBNPOSTLDxX=+#!? \n\r\t\"%;";
    NotationModel m;
    for (int round = 0; round < 2000; ++round) {
        std::string text = "[Event \"f\"]\n\n1. ";
        const int len = static_cast<int>(rng() % 200);
        // Every third round uses arbitrary bytes; the other rounds use characters that PGN move
        // text contains.
        for (int i = 0; i < len; ++i)
            text +=
                round % 3 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        const int rc = m.LoadGame(text);
        EXPECT_TRUE(rc == 0 || rc == -1);
        if (rc == 0) {
            NotationModel again;
            // The input that failed is printed with the failure.
            ASSERT_EQ(again.LoadGame(m.GameText()), 0) << text;
            ASSERT_EQ(testing::treeDifference(m, again), "") << text;
        }
    }
}

// Reads a large opening file if it is installed, splits it into games, and checks that each game
// loads, has moves and writes back to identical text.
TEST(PgnRead, EcoFileReadsAndRoundTrips)
{
    std::ifstream in("/usr/share/pgn-extract/eco.pgn", std::ios::binary);
    // The test is skipped rather than failed when the file is absent.
    if (!in) GTEST_SKIP() << "pgn-extract's eco.pgn is not installed";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string all = buffer.str();
    // Games start at "[ECO" in this file; the file comment rides with the first.
    std::vector<std::string_view> games;
    std::size_t start = 0;
    // A game starts at each line beginning with [ECO; a chunk runs up to and including the newline
    // before the next one.
    for (std::size_t p = all.find("\n[ECO", 1); p != std::string::npos;
         p = all.find("\n[ECO", p + 1)) {
        if (all.compare(start, 1, "{") != 0 && start != 0)
            games.push_back(std::string_view(all).substr(start, p + 1 - start));
        else if (start == 0)
            games.push_back(std::string_view(all).substr(0, p + 1));
        start = p + 1;
    }
    // The text after the last [ECO line is the final game.
    games.push_back(std::string_view(all).substr(start));
    games.erase(games.begin()); // the file comment alone
    ASSERT_GT(games.size(), 2000u);
    int variations = 0;
    for (std::size_t i = 0; i < games.size(); ++i) {
        NotationModel m;
        ASSERT_EQ(m.LoadGame(games[i]), 0) << i << "\n" << games[i];
        ASSERT_TRUE(m.hasMoves()) << i;
        NotationModel again;
        ASSERT_EQ(again.LoadGame(m.GameText()), 0) << m.GameText();
        ASSERT_EQ(testing::treeDifference(m, again), "") << i;
        // Besides the tree, a second write must produce the same text byte for byte.
        EXPECT_EQ(again.GameText(), m.GameText());
        variations += m.rootLine()->first->variations != nullptr;
    }
    // The test expects that no game's first move carries a variation.
    EXPECT_EQ(variations, 0);
}

} // namespace
} // namespace qv::chess
