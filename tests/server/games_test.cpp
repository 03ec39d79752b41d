// Correspondence games over the wire: the header run, move fetches, queued
// moves with their verdicts, think time, sequences and watched games.

#include "gamerow.h"
#include "serverharness.h"

#include <gtest/gtest.h>

namespace qv::server::test {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t newGame(ServerHarness& h, const std::string& white, const std::string& black,
                     std::int64_t days = 40, std::int64_t moves = 10, const std::string& start = "")
{
    std::int64_t id = 0;
    h.run([&](Database& db) {
        GameRow g;
        g.white = white;
        g.black = black;
        g.days = days;
        g.moves = moves;
        g.startPos = start;
        g.whiteAccount = g.blackAccount = days * kDay;
        g.turnSince = g.createdAt = h.clock().now();
        id = insertGame(db, g);
    });
    return id;
}

std::string headerOf(LeanClient& c, std::int64_t id)
{
    for (const auto& f : c.request("GSH", "GSX"))
        if (field(f, 1) == std::to_string(id) && f.compare(0, 3, "GSH") == 0) return f;
    return {};
}

std::string move(LeanClient& c, std::int64_t id, int halfMove, const std::string& code,
                 const std::string& actions = "", const std::string& rest = ";;;;;")
{
    const auto f = c.request("GSZ" + std::to_string(id) + ";" + std::to_string(halfMove) + ";" +
                                 code + ";;" + actions + ";" + rest,
                             "G", 3000);
    return f.empty() ? std::string() : f.back();
}

TEST(Games, DemoSyncListsEveryStateTheDemoPromises)
{
    ServerHarness h;
    auto c = h.login("demo1");
    const auto r = c->fullSync();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.headers.size(), 5u);
    ASSERT_EQ(r.watched.size(), 1u);
    EXPECT_EQ(r.moveLines, 3 + 1 + 4 + 4 + 0 + 3);
    EXPECT_EQ(r.challenges, 1);
    EXPECT_EQ(r.mails, 2);
    EXPECT_EQ(r.notes, 3);
    struct Row {
        const char* colour;
        const char* status;
        const char* opponent;
        const char* plies;
        const char* result;
        const char* start;
    };
    const Row expected[] = {
        {"W", "", "demo2", "3", "*", ""},         {"S", "", "demo2", "1", "*", ""},
        {"W", "R", "demo2", "4", "*", ""},        {"S", "X", "demo2", "4", "0-1", ""},
        {"W", "", "demo2", "0", "*", "BQNBRKNR"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string line = "GSH" + r.headers[i];
        EXPECT_EQ(field(line, 1), std::to_string(100001 + i));
        EXPECT_EQ(field(line, 2), expected[i].colour);
        EXPECT_EQ(field(line, 3), expected[i].status);
        EXPECT_EQ(field(line, 4), expected[i].opponent);
        EXPECT_EQ(field(line, 5), expected[i].plies);
        EXPECT_EQ(field(line, 17), expected[i].result);
        EXPECT_EQ(field(line, 20), expected[i].start);
        EXPECT_EQ(field(line, 8), "40");
        EXPECT_EQ(field(line, 9), "10");
        EXPECT_EQ(field(line, 25).size(), i == 4 ? 0u : 12u);
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 27);
    }
    // The finished game was fetched by the sync: from now on it is "E".
    EXPECT_EQ(field(headerOf(*c, 100004), 3), "E");
    EXPECT_EQ(field(headerOf(*c, 100004), 16), "2"); // mate
    const std::string watched = "GVG" + r.watched[0];
    EXPECT_EQ(field(watched, 2), "demo2");
    EXPECT_EQ(field(watched, 3), "demo3");
    EXPECT_EQ(field(watched, 4), "3");
}

TEST(Games, MoveLinesCarryCommentsAndHidePrivateOnes)
{
    ServerHarness h;
    const auto id = newGame(h, "demo1", "demo2");
    auto white = h.login("demo1");
    h.clock().advance(3 * 3600 + 120);
    EXPECT_EQ(move(*white, id, 1, "14340", "", "öffentlich;geheim\\;notiz;Hallo\\nWelt;;;"),
              "GOK" + std::to_string(id));
    auto black = h.login("demo2");
    const auto mine = white->request("GSK" + std::to_string(id), "GSE");
    const auto theirs = black->request("GSK" + std::to_string(id), "GSE");
    ASSERT_EQ(mine.size(), 2u);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(mine[0], "GSZ14340;0d 03:02;öffentlich;geheim\\;notiz;Hallo\\nWelt");
    EXPECT_EQ(theirs[0], "GSZ14340;0d 03:02;öffentlich;;Hallo\\nWelt");
    EXPECT_EQ(mine[1], "GSE" + std::to_string(id));
}

TEST(Games, QueuedMoveIsAcceptedAndPushedToTheOnlineOpponent)
{
    ServerHarness h;
    auto demo1 = h.login("demo1");
    auto demo2 = h.login("demo2");
    EXPECT_EQ(move(*demo2, 100001, 4, "63530"), "GOK100001"); // 2... d6
    const auto push = demo1->readFrame();
    ASSERT_TRUE(push);
    EXPECT_EQ(push->substr(0, 3), "NEZ");
    EXPECT_EQ(field(*push, 1), "100001");
    EXPECT_EQ(field(*push, 5), "4");
    EXPECT_EQ(demo1->request("GSK100001", "GSE").size(), 5u);
    // The mover gets no push of its own move.
    EXPECT_EQ(demo2->readFrame(200), std::nullopt);
}

TEST(Games, QueuedMovesThatCannotBePlayedAreRefused)
{
    ServerHarness h;
    auto demo1 = h.login("demo1");
    auto demo3 = h.login("demo3");
    struct Case {
        const char* name;
        LeanClient* client;
        std::int64_t game;
        int halfMove;
        const char* code;
        const char* verdict;
    };
    const Case cases[] = {
        {"not my turn", demo1.get(), 100001, 4, "13330", "GNO"},
        {"illegal move", demo1.get(), 100002, 2, "64240", "GNO"},
        {"stale half-move number", demo1.get(), 100002, 1, "63430", "GNO"},
        {"not my game", demo3.get(), 100001, 4, "63530", "GNO"},
        {"unknown game", demo1.get(), 999999, 1, "14340", "GNO"},
        {"garbage id", demo1.get(), -5, 1, "14340", "GNO"},
        {"finished game", demo1.get(), 100004, 5, "14340", "GEN"},
        {"nonsense code", demo1.get(), 100002, 2, "9x9x0", "GNO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move(*c.client, c.game, c.halfMove, c.code), c.verdict);
    }
    h.run([](Database& db) {
        auto st = db.prepare("SELECT COUNT(*) FROM moves");
        st.step();
        EXPECT_EQ(st.integer(0), 17); // the demo's moves, nothing more
    });
}

TEST(Games, MateStalemateAndResignationEndTheGame)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto ratedGames = [&](const char* nick) {
        return std::stoi(field(lastFrame(a->request(std::string("GUD") + nick, "GUD")), 5));
    };
    const int ratedBefore = ratedGames("demo1");
    // Fool's mate with colours reversed: demo1 (White) mates.
    const auto mate = newGame(h, "demo2", "demo1");
    EXPECT_EQ(move(*b, mate, 1, "15250"), "GOK" + std::to_string(mate));
    EXPECT_EQ(move(*a, mate, 2, "64440"), "GOK" + std::to_string(mate));
    EXPECT_EQ(move(*b, mate, 3, "16360"), "GOK" + std::to_string(mate));
    EXPECT_EQ(move(*a, mate, 4, "73370", "SM"), "GOK" + std::to_string(mate));
    const std::string h1 = headerOf(*a, mate);
    EXPECT_EQ(field(h1, 17), "0-1");
    EXPECT_EQ(field(h1, 16), "2");
    EXPECT_EQ(field(h1, 3), "X");
    EXPECT_EQ(move(*b, mate, 5, "14340"), "GEN");
    // A rated game moves the ratings: 1450 beat 1380, an expected result.
    EXPECT_EQ(field(lastFrame(a->request("GUDdemo1", "GUD")), 4), "1458");
    EXPECT_EQ(field(lastFrame(a->request("GUDdemo2", "GUD")), 4), "1372");
    // Field 5 counts the finished rated games: the mate is one more.
    EXPECT_EQ(ratedGames("demo1"), ratedBefore + 1);

    // Resigning needs no move and may come at any time.
    const auto resign = newGame(h, "demo1", "demo2");
    EXPECT_EQ(move(*b, resign, 1, "", "L"), "GOK" + std::to_string(resign));
    EXPECT_EQ(field(headerOf(*a, resign), 17), "1-0");
    EXPECT_EQ(field(headerOf(*a, resign), 16), "1");

    // Stalemate from a set-up position: Qb6 stalemates the king on a8.
    const auto stale = newGame(h, "demo1", "demo2", 40, 10, "k7/8/8/2Q5/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(move(*a, stale, 1, "42510", "P"), "GOK" + std::to_string(stale));
    EXPECT_EQ(field(headerOf(*a, stale), 17), "1/2-1/2");
    EXPECT_EQ(field(headerOf(*a, stale), 16), "5");

    // A mate claimed for a game that is still running is refused.
    const auto claim = newGame(h, "demo1", "demo2");
    EXPECT_EQ(move(*a, claim, 1, "", "G"), "GNO");

    // An end letter on a finished game takes it off the member's list.
    EXPECT_EQ(move(*a, resign, 1, "", "G"), "GOK" + std::to_string(resign));
    EXPECT_TRUE(headerOf(*a, resign).empty());
    EXPECT_FALSE(headerOf(*b, resign).empty());
    // A month later finished games have left every list; running ones stay.
    h.clock().advance(31 * 86400);
    EXPECT_TRUE(headerOf(*b, resign).empty());
    EXPECT_TRUE(headerOf(*b, mate).empty());
    EXPECT_FALSE(headerOf(*b, claim).empty());
}

TEST(Games, DrawOffersAreAcceptedDeclinedOrAnsweredByAMove)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    // Accepting demo2's offer in 100003.
    EXPECT_EQ(move(*a, 100003, 5, "", "R"), "GOK100003");
    EXPECT_EQ(field(headerOf(*a, 100003), 17), "1/2-1/2");
    EXPECT_EQ(field(headerOf(*a, 100003), 16), "3");

    // An offer with a move; the opponent sees "R", the offerer "P".
    const auto g = newGame(h, "demo1", "demo2");
    EXPECT_EQ(move(*a, g, 1, "14340", "R"), "GOK" + std::to_string(g));
    EXPECT_EQ(field(headerOf(*a, g), 3), "P");
    EXPECT_EQ(field(headerOf(*b, g), 3), "R");
    // Moving on declines it.
    EXPECT_EQ(move(*b, g, 2, "64440", "N"), "GOK" + std::to_string(g));
    EXPECT_EQ(field(headerOf(*a, g), 3), "");
    EXPECT_EQ(field(headerOf(*a, g), 17), "*");
    // Accepting an offer that does not exist is refused.
    EXPECT_EQ(move(*a, g, 3, "", "R"), "GNO");
}

TEST(Games, ThinkTimeIsChargedAndAnOverdueOpponentMayBeAborted)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto g = newGame(h, "demo1", "demo2", 2, 2);
    const std::string gid = std::to_string(g);
    h.clock().advance(kDay);
    EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
    std::string hw = headerOf(*a, g);
    EXPECT_EQ(field(hw, 10), "1"); // own days left
    EXPECT_EQ(field(hw, 11), "2");
    EXPECT_EQ(field(hw, 12), "1"); // own moves left in the period
    EXPECT_EQ(field(hw, 18), "0");
    h.clock().advance(kDay / 2);
    EXPECT_EQ(field(headerOf(*b, g), 19), "0"); // half a day thought: whole days, rounded down
    h.clock().advance(kDay);
    EXPECT_EQ(field(headerOf(*b, g), 19), "1");
    h.clock().advance(-kDay);
    EXPECT_EQ(move(*b, g, 2, "64440"), "GOK" + gid);
    h.clock().advance(kDay / 2);
    EXPECT_EQ(move(*a, g, 3, "06250"), "GOK" + gid);
    // Two moves made: a new period of two days; the half day left over is
    // not carried ("nicht ansparen").
    hw = headerOf(*a, g);
    EXPECT_EQ(field(hw, 10), "2");
    EXPECT_EQ(field(hw, 12), "2");
    // Black lets the deadline pass.
    EXPECT_EQ(lastFrame(a->request("GBR" + gid, "GBA")).substr(0, 4), "GBA1");
    h.clock().advance(2 * kDay);
    hw = headerOf(*a, g);
    EXPECT_EQ(field(hw, 11), "-1");
    EXPECT_EQ(field(hw, 18), "1");
    EXPECT_EQ(lastFrame(a->request("GBR" + gid, "GBA")).substr(0, 4), "GBA0");
    EXPECT_EQ(field(headerOf(*a, g), 17), "1-0");
    EXPECT_EQ(field(headerOf(*a, g), 16), "4");
}

TEST(Games, SecretSequenceAnswersOnTheMembersBehalf)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto g = newGame(h, "demo1", "demo2");
    const std::string gid = std::to_string(g);
    // Sent before the move it follows, as the synchronisation does.
    EXPECT_EQ(
        lastFrame(a->request(
            "EVS" + gid + ";2;Zugfolge 1;64440,06250,63530,05320,;e5,Sf3,d6,Lc4,;0;0;", "EOK")),
        "EOK" + gid);
    EXPECT_EQ(lastFrame(a->request("EVS" + gid + ";2;Zugfolge 2;62420,13330,;c5,d4,;0;0;", "EOK")),
              "EOK" + gid);
    EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
    EXPECT_EQ(b->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
    // Black sees no secret sequence.
    const auto seen = b->request("GSK" + gid, "GSE");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(move(*b, g, 2, "64440"), "GOK" + gid);
    EXPECT_EQ(field(headerOf(*b, g), 5), "3"); // Nf3 came at once
    const auto moves = b->request("GSK" + gid, "GSE");
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[2].substr(0, 8), "GSZ06250");
    // The rest of the line waits for ...d6.
    EXPECT_EQ(move(*b, g, 4, "63530"), "GOK" + gid);
    EXPECT_EQ(field(headerOf(*b, g), 5), "5");
    // The other line (1...c5) is spent; a different reply gets no answer.
    EXPECT_EQ(move(*b, g, 6, "71520"), "GOK" + gid);
    EXPECT_EQ(field(headerOf(*b, g), 5), "6");
}

TEST(Games, OpenSequenceIsShownToTheOpponentAndCanBeAccepted)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto g = newGame(h, "demo1", "demo2");
    const std::string gid = std::to_string(g);
    a->request("EVS" + gid + ";2;Spanisch;64440,06250,71520,05410,;e5,Sf3,Sc6,Lb5,;1;0;", "EOK");
    EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
    EXPECT_EQ(b->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
    const auto lines = b->request("GSK" + gid, "GSE");
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].substr(0, 3), "EVS");
    const std::string seqId = field(lines[1], 1);
    EXPECT_EQ(field(lines[1], 2), "Spanisch");
    EXPECT_EQ(field(lines[1], 3), "64440,06250,71520,05410,");
    // Black accepts 1...e5 2.Nf3 and plays 2...Nc6 itself.
    EXPECT_EQ(move(*b, g, 2, "71520", "", ";;;" + seqId + ";1;"), "GOK" + gid);
    // Nc6 was the line's next move: the sequence answers with Bb5.
    EXPECT_EQ(field(headerOf(*b, g), 5), "5");
    const auto moves = b->request("GSK" + gid, "GSE");
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_EQ(moves[4].substr(0, 8), "GSZ05410");
    // Accepting up to a move after which the opponent is to move is refused.
    const auto g2 = newGame(h, "demo1", "demo2");
    a->request("EVS" + std::to_string(g2) + ";2;X;64440,06250,;e5,Sf3,;1;0;", "EOK");
    move(*a, g2, 1, "14340");
    EXPECT_EQ(b->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
    const auto l2 = b->request("GSK" + std::to_string(g2), "GSE");
    EXPECT_EQ(move(*b, g2, 2, "71520", "", ";;;" + field(l2[1], 1) + ";0;"), "GNO");
}

TEST(Games, AmongSequencesWithTheSameFirstMoveTheStandardOneAnswers)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    // 1.e4, and two answers to 1...e5: Nf3 (the older) and Bc4 (standard);
    // then the same without a standard flag, where the older one answers.
    for (const bool standard : {true, false}) {
        const auto g = newGame(h, "demo1", "demo2");
        const std::string gid = std::to_string(g);
        a->request("EVS" + gid + ";2;A;64440,06250,;e5,Sf3,;0;0;", "EOK");
        a->request("EVS" + gid + ";2;B;64440,05320,;e5,Lc4,;0;" + (standard ? "1" : "0") + ";",
                   "EOK");
        EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
        EXPECT_EQ(b->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
        EXPECT_EQ(move(*b, g, 2, "64440"), "GOK" + gid);
        const auto moves = b->request("GSK" + gid, "GSE");
        ASSERT_EQ(moves.size(), 4u);
        EXPECT_EQ(moves[2].substr(0, 8), standard ? "GSZ05320" : "GSZ06250");
    }
}

TEST(Games, SequencesSentWithARefusedMoveAreDropped)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto g = newGame(h, "demo1", "demo2");
    const std::string gid = std::to_string(g);
    a->request("EVS" + gid + ";2;A;64440,06250,;e5,Sf3,;0;0;", "EOK");
    // The move is refused (wrong half-move number); the member moves again
    // without sequences, and 1...e5 gets no answer from the old line.
    EXPECT_EQ(move(*a, g, 5, "14340"), "GNO");
    EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
    EXPECT_EQ(b->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
    EXPECT_EQ(move(*b, g, 2, "64440"), "GOK" + gid);
    EXPECT_EQ(field(headerOf(*b, g), 5), "2");
}

TEST(Games, WatchedGamesAreListedFetchedAndPushed)
{
    ServerHarness h;
    auto w = h.login("demo1");
    auto p2 = h.login("demo2");
    auto p3 = h.login("demo3");
    auto list = w->request("GVG", "GVX");
    ASSERT_EQ(list.size(), 2u);
    const std::string gid = field(list[0], 1);
    EXPECT_EQ(field(list[0], 14), "0"); // demo3 has thought two hours: days, rounded down
    h.clock().advance(3 * kDay);
    EXPECT_EQ(field(w->request("GVG", "GVX")[0], 14), "3");
    const auto moves = w->request("GSW" + gid, "GWX");
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0], "GSW12320;0d 01:00;;;");
    EXPECT_EQ(moves[3], "GWX" + gid);
    EXPECT_EQ(move(*p3, std::stoll(gid), 4, "71520"), "GOK" + gid);
    const auto push = w->readFrame();
    ASSERT_TRUE(push);
    EXPECT_EQ(push->substr(0, 3), "NEW");
    EXPECT_EQ(field(*push, 4), "4");
    // Own games cannot be watched; "2" drops a game from the client's list only.
    w->sendFrame("GVW1;100001");
    w->sendFrame("GVW2;" + gid);
    EXPECT_EQ(w->request("GVG", "GVX").size(), 1u);
    w->sendFrame("GVW1;" + gid);
    EXPECT_EQ(w->request("GVG", "GVX").size(), 2u);
    w->sendFrame("GVW3;" + gid);
    EXPECT_EQ(w->request("GVG", "GVX").size(), 1u);
}

TEST(Games, HeaderField22IsTheWaitUntilTheStartAndAThinkTimeClaimIsRecorded)
{
    ServerHarness h;
    auto a = h.login("demo1");
    const auto g = newGame(h, "demo1", "demo2", 2, 2);
    const auto later = newGame(h, "demo1", "demo2", 2, 2);
    const std::string gid = std::to_string(g);
    h.run([&](Database& db) {
        db.prepare("UPDATE games SET created_at = ? WHERE id = ?")
            .bind(1, h.clock().now() + 3600)
            .bind(2, later)
            .run();
    });
    EXPECT_EQ(field(headerOf(*a, g), 22), "0");        // running: the member may move
    EXPECT_EQ(field(headerOf(*a, later), 22), "3600"); // starts in an hour

    auto claims = [&] {
        std::int64_t n = 0;
        h.run([&](Database& db) {
            auto st = db.prepare("SELECT COUNT(*) FROM thinktime_claims WHERE game_id = ?");
            st.bind(1, g);
            if (st.step()) n = st.integer(0);
        });
        return n;
    };
    EXPECT_EQ(lastFrame(a->request("BZR" + gid, "BZR")).substr(0, 4), "BZR1"); // own move
    EXPECT_EQ(move(*a, g, 1, "14340"), "GOK" + gid);
    EXPECT_EQ(lastFrame(a->request("BZR" + gid, "BZR")).substr(0, 4),
              "BZR1"); // the opponent has time
    h.clock().advance(3 * kDay);
    EXPECT_EQ(lastFrame(a->request("BZR" + gid, "BZR")).substr(0, 4), "BZR0");
    EXPECT_EQ(lastFrame(a->request("BZR" + gid, "BZR")).substr(0, 4), "BZR0");
    EXPECT_EQ(claims(), 1);
    EXPECT_EQ(field(headerOf(*a, g), 17), "*"); // the game runs on
    EXPECT_EQ(lastFrame(a->request("BZR999999", "BZR")).substr(0, 4), "BZR1");
}

} // namespace
} // namespace qv::server::test
