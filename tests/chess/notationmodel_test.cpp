/*
 * Drives NotationModel through its public calls. It covers adding moves at the end or inside the
 * tree, the two-step question and answer protocol with revisions, navigation across variations,
 * rebuilt positions, notation flags, the repetition and fifty-move callbacks, move numbers,
 * comments, Chess960 detection and very deep trees. Games come either from AddMove with mailbox
 * squares from the testutil helpers or from LoadGame with PGN text. Several tests install the
 * chooser callbacks, which the model calls when adding a move or moving forward is ambiguous, and
 * check both what was offered and what the model did with the answer. Tree walks use explicit work
 * lists instead of recursion.
 */
#include "chess/notationmodel.h"

#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/rules.h"
#include "notation_testutil.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::chess {
namespace {

using testing::mv;
using testing::sq;

// Replaces the model's start with a FEN position. On a bad FEN the ASSERT returns from this helper
// only, so the calling test continues with the previous start.
void startFrom(NotationModel& m, std::string_view fen)
{
    TSchachbrett b;
    TZug z{};
    std::int16_t number = 1;
    ASSERT_TRUE(ReadFen(fen, b, z, nullptr, number));
    // number carries the FEN's full-move number into the model, which numbers the first move from
    // it.
    m.SetStartPosition(b, z, number);
}

// Counts every node of the main line and of all variations at any depth. It keeps an explicit
// stack of line heads, so the 100000-deep test cannot overflow the call stack.
int countNodes(const NotationModel& m)
{
    int count = 0;
    std::vector<const TBaum*> work{m.rootLine()->first};
    while (!work.empty()) {
        const TBaum* n = work.back();
        work.pop_back();
        for (; n; n = n->next) {
            ++count;
            // A node's variations are alternative lines to that node; their heads are queued and
            // walked after the current line.
            for (const MoveLine* v = n->variations; v; v = v->next)
                work.push_back(v->first);
        }
    }
    return count;
}

// NewGame must discard the moves, clear the changed state and report the standard start once
// through OnMoveChange.
TEST(NotationModel, NewGameIsTheStandardStart)
{
    NotationModel m;
    int changes = 0;
    m.OnMoveChange = [&](const TZug& z, const TSchachbrett& b, bool next) {
        ++changes;
        EXPECT_EQ(b, StartBoard);
        EXPECT_EQ(z.CastleRights, 0x1E);
        // NewGame passes next as false; the navigation test shows a Forward step passing true.
        EXPECT_FALSE(next);
    };
    m.AddMove(mv("e2", "e4"));
    m.NewGame();
    // One call in total shows that AddMove did not report a move change here; the single call
    // comes from NewGame.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(m.hasMoves());
    EXPECT_FALSE(m.Changed());
    EXPECT_EQ(m.currentBoard(), StartBoard);
    EXPECT_EQ(m.Partie().eventData.result, "*");
    // -1 is the position with no current move, before the first one.
    EXPECT_EQ(m.CurrentMovePosition(), -1);
}

// At the end of the line, a move is appended without consulting chooseAddMove, and OnGameChanged
// fires once per move.
TEST(NotationModel, AddingAtTheEndAppendsWithoutAsking)
{
    NotationModel m;
    int asked = 0;
    int changed = 0;
    m.chooseAddMove = [&](const std::vector<std::string>&) {
        ++asked;
        // Cancel would refuse the move, so asked staying 0 proves that the chooser was never
        // called.
        return AddMoveChoice::Cancel;
    };
    m.OnGameChanged = [&] { ++changed; };
    EXPECT_TRUE(m.AddMove(mv("e2", "e4")));
    EXPECT_TRUE(m.AddMove(mv("e7", "e5")));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(m.Changed());
    EXPECT_TRUE(m.IsAtEnd());
    EXPECT_TRUE(m.WhiteToMove());
    const TBaum* e4 = m.rootLine()->first;
    ASSERT_TRUE(e4 && e4->next);
    // Each appended node links back to the node before it.
    EXPECT_EQ(e4->next->prev, e4);
    EXPECT_EQ(m.currentMove(), e4->next);
    EXPECT_EQ(m.currentBoard()[sq("e5")], -kPawn);
    // A double step records the square behind the pawn on its own node: e3, mailbox 45.
    EXPECT_EQ(e4->zug.EpSquare, sq("e3"));

    // A move of nothing is refused rather than recorded.
    EXPECT_FALSE(m.AddMove(mv("e2", "e4")));
    // A value-initialised move is refused as well, and neither refusal moves the current node.
    EXPECT_FALSE(m.AddMove(TZug{}));
    EXPECT_EQ(m.currentMove(), e4->next);
}

// Adding away from the end asks chooseAddMove, offering the move that would be displaced; each
// answer changes the tree in its own way.
TEST(NotationModel, AddingAtAnEarlierMoveAsksAndObeysTheChoice)
{
    NotationModel m;
    std::vector<std::string> offered;
    AddMoveChoice answer = AddMoveChoice::Cancel;
    m.chooseAddMove = [&](const std::vector<std::string>& items) {
        offered = items;
        return answer;
    };
    m.AddMove(mv("e2", "e4"));
    m.AddMove(mv("e7", "e5"));
    // First leaves no current move, so a new move would compete with 1.e4.
    m.First();

    // Cancel changes nothing.
    EXPECT_FALSE(m.AddMove(mv("d2", "d4")));
    // Items are lettered from A, each with its move number and move.
    EXPECT_EQ(offered, (std::vector<std::string>{"A) 1.e4"}));
    // Nothing was added: still only e4 and e5.
    EXPECT_EQ(countNodes(m), 2);

    // A new variation from the start hangs at the first move.
    answer = AddMoveChoice::NewVariation;
    EXPECT_TRUE(m.AddMove(mv("d2", "d4")));
    const TBaum* e4 = m.rootLine()->first;
    ASSERT_NE(e4->variations, nullptr);
    const TBaum* d4 = e4->variations->first;
    // A variation's first node points back to the node it is an alternative to, not to the move
    // before it.
    EXPECT_EQ(d4->prev, e4);
    EXPECT_EQ(m.currentMove(), d4);
    // realPrevious looks past that link: a variation starting at the first move has no move before
    // it.
    EXPECT_EQ(NotationModel::realPrevious(d4), nullptr);

    // Forward from the start offers both, and follows the choice.
    m.First();
    std::vector<std::string> choices;
    // At a node with variations, Forward asks chooseVariation with the main move first; the
    // returned index picks the line, 1 being the first variation.
    m.chooseVariation = [&](const std::vector<std::string>& items) {
        choices = items;
        return 1;
    };
    bool forwardFlag = false;
    m.OnMoveChange = [&](const TZug&, const TSchachbrett&, bool next) { forwardFlag = next; };
    EXPECT_TRUE(m.Forward());
    EXPECT_EQ(choices, (std::vector<std::string>{"A) 1.e4", "B) 1.d4"}));
    EXPECT_EQ(m.currentMove(), d4);
    EXPECT_TRUE(forwardFlag);
    // -1 declines the choice: Forward fails and stays before the first move.
    m.chooseVariation = [](const std::vector<std::string>&) { return -1; };
    m.First();
    EXPECT_FALSE(m.Forward());
    EXPECT_EQ(m.currentMove(), nullptr);

    // Overwrite after 1.e4 replaces 1...e5 and all that follows.
    m.chooseVariation = nullptr;
    m.First();
    m.Forward();
    answer = AddMoveChoice::Overwrite;
    // Overwrite drops 1...e5 and everything after it; the d4 variation on e4 survives, which makes
    // three nodes.
    EXPECT_TRUE(m.AddMove(mv("c7", "c5")));
    // 1...c5 carries its number because the d4 variation is printed between it and 1.e4.
    EXPECT_EQ(testing::lineTexts(m, m.rootLine()->first),
              (std::vector<std::string>{"1.e4", "1...c5"}));
    EXPECT_EQ(countNodes(m), 3);
}

// A chooser runs the user's dialog, and whatever the program does meanwhile
// (a new game from the server, a click in the notation) runs inside it. The
// answer must then be dropped, with nothing of the old tree touched (this
// test is the one to run under AddressSanitizer).
TEST(NotationModel, AnAnswerToAGameThatChangedMeanwhileIsDropped)
{
    // Each row names what happens while the dialog is open and the answer the dialog then returns.
    struct Row {
        const char* name;
        AddMoveChoice answer;
        void (*meanwhile)(NotationModel&);
    };
    const Row rows[] = {
        {"new game, new variation", AddMoveChoice::NewVariation,
         [](NotationModel& m) { m.NewGame(); }},
        {"new game, overwrite", AddMoveChoice::Overwrite, [](NotationModel& m) { m.NewGame(); }},
        {"new game, replace", AddMoveChoice::ReplaceMove, [](NotationModel& m) { m.NewGame(); }},
        {"another game read", AddMoveChoice::Overwrite,
         [](NotationModel& m) { EXPECT_EQ(m.LoadGame("[Result \"*\"]\n\n1. c4 *"), 0); }},
        {"current move moved", AddMoveChoice::NewVariation, [](NotationModel& m) { m.Last(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NotationModel m;
        // Each row starts from a freshly loaded game, so rows share no state.
        ASSERT_EQ(m.LoadGame("[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *"), 0);
        m.Forward(); // after 1.e4: 1...e5 follows
        int asked = 0;
        m.chooseAddMove = [&](const std::vector<std::string>& items) {
            ++asked;
            EXPECT_EQ(items, (std::vector<std::string>{"A) 1...e5"}));
            // The interference runs inside the chooser, before the model receives the answer.
            r.meanwhile(m);
            return r.answer;
        };
        // Whatever the choice, the stale answer is dropped and the call fails.
        EXPECT_FALSE(m.AddMove(mv("c7", "c5")));
        EXPECT_EQ(asked, 1);
        // The game as the handler left it, without the move.
        m.chooseAddMove = nullptr;
        // No main-line node may end on c5, whether the handler left another game or the original
        // one.
        for (const TBaum* n = m.rootLine()->first; n; n = n->next)
            EXPECT_NE(n->zug.ToSq, sq("c5"));
        // Rebuilding the text walks every node of the tree the handler left behind, which a memory
        // checker then inspects.
        m.DisplayText();
    }

    // The same for the variation question.
    NotationModel m;
    // At the start 1.e4 and 1.d4 compete, so Forward asks chooseVariation.
    ASSERT_EQ(m.LoadGame("[Result \"*\"]\n\n1. e4 (1. d4 d5) e5 *"), 0);
    m.chooseVariation = [&](const std::vector<std::string>& items) {
        EXPECT_EQ(items.size(), 2u);
        m.NewGame();
        return 1;
    };
    // Forward must fail because the game it asked about is gone; the new game has no moves and no
    // current node.
    EXPECT_FALSE(m.Forward());
    EXPECT_EQ(m.currentMove(), nullptr);
    EXPECT_FALSE(m.hasMoves());
}

// addMoveQuestion and forwardQuestion only compute the items and the current revision.
// AddMoveAnswered and ForwardAnswered apply an answer only when given the revision the model still
// has.
TEST(NotationModel, TwoStepQuestionsCarryTheRevisionTheyWereAskedOn)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame("[Result \"*\"]\n\n1. e4 (1. d4) e5 *"), 0);
    // At the end nothing needs asking.
    m.Last();
    // At the end of the line neither question has any items.
    EXPECT_TRUE(m.addMoveQuestion(mv("g1", "f3")).items.empty());
    EXPECT_TRUE(m.forwardQuestion().items.empty());
    // A move of nothing is no question either, and is refused.
    m.First();
    // e4 is empty at the start, so this is a move of nothing: there are no items, and the answer
    // is refused even with its own revision.
    const auto nothing = m.addMoveQuestion(mv("e4", "e5"));
    EXPECT_TRUE(nothing.items.empty());
    EXPECT_FALSE(m.AddMoveAnswered(mv("e4", "e5"), AddMoveChoice::NewVariation, nothing.revision));

    // Asking changes nothing; the answer on the same revision is applied.
    const auto q = m.addMoveQuestion(mv("c2", "c4"));
    EXPECT_EQ(q.items, (std::vector<std::string>{"A) 1.e4", "B) 1.d4"}));
    // Asking does not change the revision.
    EXPECT_EQ(q.revision, m.revision());
    EXPECT_TRUE(m.AddMoveAnswered(mv("c2", "c4"), AddMoveChoice::NewVariation, q.revision));
    // c4 becomes the second variation of 1.e4, after d4, and the current move.
    EXPECT_EQ(m.currentMove(), m.rootLine()->first->variations->next->first);

    // An answer given after the game moved on is refused.
    m.First();
    // Last and First leave the tree as it was but move the current node, which is enough to make
    // this answer stale; 1.e4 stays first.
    const auto stale = m.addMoveQuestion(mv("f2", "f4"));
    m.Last();
    m.First();
    EXPECT_FALSE(m.AddMoveAnswered(mv("f2", "f4"), AddMoveChoice::Overwrite, stale.revision));
    EXPECT_EQ(m.rootLine()->first->zug.ToSq, sq("e4"));

    // Three items now: the main move and the two variations in the order they were added.
    const auto fq = m.forwardQuestion();
    EXPECT_EQ(fq.items, (std::vector<std::string>{"A) 1.e4", "B) 1.d4", "C) 1.c4"}));
    m.NewGame();
    // NewGame makes the forward question stale too.
    EXPECT_FALSE(m.ForwardAnswered(1, fq.revision));
    ASSERT_EQ(m.LoadGame("[Result \"*\"]\n\n1. e4 (1. d4) e5 *"), 0);
    const auto again = m.forwardQuestion();
    // A question asked on the reloaded game is accepted: index 1 goes to the first variation, d4.
    EXPECT_TRUE(m.ForwardAnswered(1, again.revision));
    EXPECT_EQ(m.currentMove(), m.rootLine()->first->variations->first);
}

// ReplaceMove swaps one move and replays what followed it; when the replay fails, the tree stays
// as it was. In both cases AddMove returns false.
TEST(NotationModel, ReplaceMoveReplaysTheRestOrPutsTheOldMoveBack)
{
    NotationModel m;
    m.chooseAddMove = [](const std::vector<std::string>&) { return AddMoveChoice::ReplaceMove; };
    // 1.e4 e5 2.Nf3 Nc6 3.Ng5
    for (auto [f, t] :
         {std::pair{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}, {"f3", "g5"}})
        m.AddMove(mv(f, t));
    // First and two Forwards put the current node on 1...e5, so the next move competes with 2.Nf3.
    m.First();
    m.Forward();
    m.Forward();
    // 2.Nh3 instead of 2.Nf3: the knight's later move now starts on h3.
    EXPECT_FALSE(m.AddMove(mv("g1", "h3")));
    // Still five nodes: the replacement took 2.Nf3's place and no variation was made.
    EXPECT_EQ(countNodes(m), 5);
    EXPECT_EQ(testing::lineTexts(m, m.rootLine()->first),
              (std::vector<std::string>{"1.e4", "e5", "2.Sh3", "Sc6", "3.Sg5"}));
    // The current node stays on 1...e5 rather than moving to the replacement.
    EXPECT_EQ(m.currentMove(), m.rootLine()->first->next);

    // 1.e4 d5 2.exd5: 1...e5 instead makes 2.exd5 impossible, so nothing changes.
    NotationModel k;
    k.chooseAddMove = m.chooseAddMove;
    for (auto [f, t] : {std::pair{"e2", "e4"}, {"d7", "d5"}, {"e4", "d5"}})
        k.AddMove(mv(f, t));
    k.First();
    k.Forward();
    const std::string before = k.GameText();
    EXPECT_FALSE(k.AddMove(mv("e7", "e5")));
    // The whole game text is compared, so any partial change would show.
    EXPECT_EQ(k.GameText(), before);
}

// Loads a main line with one variation on 2.Nf3, then checks stepping, jumping to branches and
// moving in and out of the variation.
TEST(NotationModel, NavigationAndBranches)
{
    NotationModel m;
    ASSERT_EQ(m.LoadGame("[Event \"x\"]\n\n1. e4 e5 2. Nf3 (2. f4 exf4 3. Nf3) 2... Nc6 3. Bb5 *"),
              0);
    // Right after loading there is no current node, so neither Back nor First can move.
    EXPECT_FALSE(m.Back());
    EXPECT_FALSE(m.First());
    // Last goes to the end of the main line, after 3.Bb5, so the next number is Black's third.
    EXPECT_TRUE(m.Last());
    EXPECT_EQ(m.NextMoveNumberText(), "3...");
    EXPECT_TRUE(m.IsAtEnd());
    EXPECT_FALSE(m.Forward());
    // Two steps back reach the position after 2.Nf3, with the knight on f3.
    EXPECT_TRUE(m.Back());
    EXPECT_TRUE(m.Back());
    EXPECT_EQ(m.NextMoveNumberText(), "2...");
    EXPECT_EQ(m.currentBoard()[sq("f3")], kKnight);

    // Page up from 2...Nc6: to the position before 2.Nf3, the move with variations.
    m.Forward();
    // BackToBranch from 2...Nc6 stops on e5, the node before 2.Nf3, which is the move carrying
    // variations; the knight is off f3 again.
    EXPECT_TRUE(m.BackToBranch());
    const TBaum* e5 = m.rootLine()->first->next;
    EXPECT_EQ(m.currentMove(), e5);
    EXPECT_EQ(m.currentBoard()[sq("e5")], -kPawn);
    EXPECT_EQ(m.currentBoard()[sq("f3")], kEmpty);

    // Page down from the start: up to the position before that move.
    m.First();
    // ForwardToBranch from the start stops on the same node, just before the branching move.
    EXPECT_TRUE(m.ForwardToBranch());
    EXPECT_EQ(m.currentMove(), e5);
    m.chooseVariation = [](const std::vector<std::string>&) { return 1; };
    // Forward at the branch asks, and index 1 enters the f4 line.
    EXPECT_TRUE(m.Forward());
    const TBaum* f4 = e5->next->variations->first;
    EXPECT_EQ(m.currentMove(), f4);
    // With no further branch in the variation, ForwardToBranch runs to its last move.
    EXPECT_TRUE(m.ForwardToBranch());
    EXPECT_EQ(m.currentMove()->next, nullptr);
    // Inside the variation page up stops where the variation branches off.
    EXPECT_TRUE(m.BackToBranch());
    EXPECT_EQ(m.currentMove(), e5);
    // Back from a variation's first move goes to the move before the replaced one.
    m.setCurrentMove(f4);
    EXPECT_TRUE(m.Back());
    EXPECT_EQ(m.currentMove(), e5);
    // The main line and the variation both end on a White move, so WhiteToMoveAtEnd is false while
    // the current position has White to move.
    EXPECT_TRUE(m.WhiteToMove());
    EXPECT_FALSE(m.WhiteToMoveAtEnd());
}

TEST(NotationModel, EveryPositionMatchesAReplayFromTheStart)
{
    // Back and setCurrentMove rebuild positions; they must agree with the
    // rules replaying the moves, castling, en passant and promotion included.
    NotationModel m;
    ASSERT_EQ(m.LoadGame("[Event \"x\"]\n\n1. e4 d5 2. exd5 c5 3. dxc6 Nf6 4. cxb7 e5 5. bxa8=Q "
                         "Bc5 6. Nf3 O-O 7. Bc4 Nc6 8. O-O *"),
              0);
    // The reference replay starts from the standard board and the model's start data and applies
    // each main-line move with MakeMove.
    TSchachbrett board = StartBoard;
    TZug zug = m.Partie().startZug;
    for (const TBaum* n = m.rootLine()->first; n; n = n->next) {
        MakeMove(board, zug, n->zug.FromSq, n->zug.ToSq, n->zug.Promotion, false, nullptr);
        // Jumping to each node must rebuild the same board, including the en-passant dxc6, the
        // promotion bxa8=Q and each side's castling.
        m.setCurrentMove(n);
        EXPECT_EQ(m.currentBoard(), board) << n->textPos;
    }
    // Stepping back to the start, each position must equal positionBefore of the next node, or of
    // the first node when no move is current.
    while (m.Back()) {
        TSchachbrett b;
        TZug z;
        m.positionBefore(m.currentMove() ? m.currentMove()->next : m.rootLine()->first, b, z);
        EXPECT_EQ(m.currentBoard(), b);
    }
    // Back ends on the start board.
    EXPECT_EQ(m.currentBoard(), StartBoard);
}

// AddMove must store the same notation flags that the text layer computes.
TEST(NotationModel, AddMoveSetsDisambiguationAndCheck)
{
    NotationModel m;
    startFrom(m, "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1");
    m.AddMove(mv("b1", "d2"));
    // 0x10 is what ComputeNotationFlags gives for this position, kFlagFromFile in the move-text
    // tests.
    EXPECT_EQ(m.currentMove()->zug.NotationFlags, 0x10);
    EXPECT_EQ(testing::lineTexts(m, m.rootLine()->first), (std::vector<std::string>{"1.Sbd2"}));

    NotationModel c;
    for (auto [f, t] : {std::pair{"e2", "e4"}, {"f7", "f6"}, {"d1", "h5"}})
        c.AddMove(mv(f, t));
    // 1.e4 f6 2.Qh5 gives check; within the 0xC0 bits, 0x40 marks it.
    EXPECT_EQ(c.currentMove()->zug.NotationFlags & 0xC0, 0x40);
    // MarkMate turns the current move's check into mate, 0x80, and the display shows #.
    c.MarkMate();
    EXPECT_EQ(c.currentMove()->zug.NotationFlags & 0xC0, 0x80);
    EXPECT_NE(c.DisplayText().find("2.Dh5#"), std::string::npos);
}

// On3Repetition must fire exactly once, when a position occurs for the third time, and the
// fifty-move callback not at all.
TEST(NotationModel, ThreefoldRepetitionFiresOnTheEighthKnightMove)
{
    NotationModel m;
    int repetitions = 0;
    int fifty = 0;
    m.On3Repetition = [&] { ++repetitions; };
    m.On50MovesRule = [&] { ++fifty; };
    // Four knight moves bring back the start position, so it occurs after plies 0, 4 and 8.
    const std::pair<const char*, const char*> dance[] = {
        {"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            m.AddMove(mv(dance[i].first, dance[i].second));
            // It fires on the eighth ply only, not before and not twice.
            EXPECT_EQ(repetitions, round == 1 && i == 3 ? 1 : 0);
        }
    EXPECT_EQ(fifty, 0);

    // A position first reached by a pawn move counts as well (single steps:
    // a double step leaves an en-passant square, which makes it another position).
    NotationModel p;
    int reps = 0;
    p.On3Repetition = [&] { ++reps; };
    p.AddMove(mv("e2", "e3"));
    p.AddMove(mv("e7", "e6"));
    for (int round = 0; round < 2; ++round)
        for (const auto& d : dance)
            p.AddMove(mv(d.first, d.second));
    // After e3 e6, the position repeats after the fourth and eighth dance plies, which is its
    // third occurrence.
    EXPECT_EQ(reps, 1);
}

TEST(NotationModel, FiftyMoveRuleFiresOnTheHundredthReversibleMove)
{
    // Rooks and kings wander without capture, pawn move or a repeated position.
    NotationModel m;
    // Bare kings and rooks give enough quiet moves, with no pawns to push.
    startFrom(m, "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    int fifty = 0;
    int fiftyAt = 0;
    m.On50MovesRule = [&] {
        ++fifty;
        fiftyAt = fiftyAt ? fiftyAt : -1;
    };
    // Positions seen so far, keyed by board and side to move; the start is entered with 1, the
    // value used for White here.
    std::set<std::pair<TSchachbrett, int>> seen{{m.currentBoard(), 1}};
    for (int ply = 1; ply <= 100; ++ply) {
        MoveList list;
        GenerateLegalMoves(m.currentBoard(), m.currentZug(), nullptr, list);
        bool added = false;
        for (const Move& candidate : list) {
            // Captures and castling are skipped, so every ply is a plain piece move.
            if (m.currentBoard()[candidate.to] != kEmpty || candidate.castleKind != Castling::None)
                continue;
            TSchachbrett b = m.currentBoard();
            TZug z = m.currentZug();
            // The move is tried on a copy; a move leading to a position already seen is skipped,
            // so no repetition can occur.
            MakeMove(b, z, candidate.from, candidate.to, 0, false, nullptr);
            if (!seen.insert({b, z.SideToMove}).second) continue;
            TZug add{};
            add.FromSq = candidate.from;
            add.ToSq = candidate.to;
            m.AddMove(add);
            added = true;
            break;
        }
        // Fails when every quiet move leads back to a seen position.
        ASSERT_TRUE(added) << ply;
        // The callback must fire on the hundredth ply and not earlier.
        EXPECT_EQ(fifty, ply == 100 ? 1 : 0) << ply;
    }
}

// NextMoveNumberText gives the number of the coming move: "n." for White and "n..." for Black.
TEST(NotationModel, MoveNumberTexts)
{
    NotationModel m;
    EXPECT_EQ(m.NextMoveNumberText(), "1.");
    m.AddMove(mv("e2", "e4"));
    EXPECT_EQ(m.NextMoveNumberText(), "1...");
    m.AddMove(mv("e7", "e5"));
    EXPECT_EQ(m.NextMoveNumberText(), "2.");

    NotationModel b;
    // A FEN with Black to move at move 23 numbers from there.
    startFrom(b, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 23");
    EXPECT_EQ(b.NextMoveNumberText(), "23...");
    EXPECT_FALSE(b.WhiteToMove());
    b.AddMove(mv("e7", "e5"));
    EXPECT_EQ(b.NextMoveNumberText(), "24.");
    // The first move of a game that starts with Black carries its number with three dots.
    EXPECT_EQ(testing::lineTexts(b, b.rootLine()->first), (std::vector<std::string>{"23...e5"}));
}

// SetComment stores a comment in braces, with line breaks turned to spaces, inner braces removed
// and outer blanks trimmed; GetComment returns it without the braces. Before any move it sets the
// pre-game comment.
TEST(NotationModel, Comments)
{
    NotationModel m;
    // "\r\n" becomes two spaces, so "before" and "the" end up two blanks apart.
    m.SetComment("  before\r\nthe {game}  ");
    EXPECT_EQ(m.Partie().preGameComment, "{before  the game}");
    EXPECT_EQ(m.GetComment(), "before  the game");
    m.AddMove(mv("e2", "e4"));
    m.SetComment("best by test");
    EXPECT_EQ(m.currentMove()->comment, "{best by test}");
    EXPECT_EQ(m.GetComment(), "best by test");
    // An empty comment clears the field instead of storing empty braces.
    m.SetComment("");
    EXPECT_EQ(m.currentMove()->comment, "");
    EXPECT_EQ(m.GetComment(), "");
}

// SetStartPosition reports through OnFischerInfo whether the start is a Chess960 arrangement,
// together with the king and king-side rook squares.
TEST(NotationModel, Chess960StartIsDetected)
{
    NotationModel m;
    TFischerInfo reported{};
    int calls = 0;
    m.OnFischerInfo = [&](const TFischerInfo& fi) {
        reported = fi;
        ++calls;
    };
    startFrom(m, "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w - - 0 1");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reported.Active);
    EXPECT_EQ(reported.WhiteKing, sq("f1"));
    EXPECT_EQ(reported.WhiteKingRook, sq("g1"));
    // Castle rights are granted although the FEN gives none, the same value as the standard start.
    EXPECT_EQ(m.Partie().startZug.CastleRights, 0x1E);
    ASSERT_NE(m.FischerInfo(), nullptr);

    // Every new start is reported again; the standard one switches the mode off, and FischerInfo
    // returns null.
    startFrom(m, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(reported.Active);
    EXPECT_EQ(m.FischerInfo(), nullptr);
}

TEST(NotationModel, VeryLongGamesAndDeepNestingNeedNoCallStack)
{
    // 100000 plies of knight moves, then 100000 variations each nested in
    // the one before: building, rebuilding the text and freeing must all
    // work in constant stack space.
    NotationModel m;
    const std::pair<const char*, const char*> dance[] = {
        {"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    // 100000 plies appended at the end, all on the main line.
    for (int i = 0; i < 100000; ++i)
        m.AddMove(mv(dance[i % 4].first, dance[i % 4].second));
    EXPECT_EQ(countNodes(m), 100000);
    // More than five characters per ply on average.
    EXPECT_GT(m.DisplayText().size(), 500000u);

    // Each "(" opens a variation inside the one before, alternating 1.c4 and 1.d4; all of them are
    // closed at the end.
    std::string text = "[Event \"deep\"]\n\n1. e4 ";
    for (int i = 0; i < 100000; ++i)
        text += (i % 2) ? "(1. d4 " : "(1. c4 ";
    text += std::string(100000, ')');
    text += " *";
    NotationModel deep;
    ASSERT_EQ(deep.LoadGame(text), 0);
    // 1.e4 plus one node for each variation.
    EXPECT_EQ(countNodes(deep), 100001);
    const std::string pgn = deep.GameText();
    NotationModel again;
    ASSERT_EQ(again.LoadGame(pgn), 0);
    // Writing and rereading must keep the deep structure intact.
    EXPECT_EQ(testing::treeDifference(deep, again), "");
    // NewGame frees the deep tree, which must also run without recursion.
    deep.NewGame();
}

} // namespace
} // namespace qv::chess
