// Live games over the wire: challenge, start, moves with clocks, the ways a
// live game ends.

#include "serverharness.h"

#include <gtest/gtest.h>

namespace qv::server::test {
namespace {

struct LivePair {
    std::unique_ptr<LeanClient> white;
    std::unique_ptr<LeanClient> black;
};

// demo1 (White) and demo2 in the chat, a live game of `seconds` per side.
LivePair startLiveGame(ServerHarness& h, const std::string& seconds = "300",
                       const std::string& timeout = "1")
{
    LivePair p{h.login("demo1"), h.login("demo2")};
    p.white->request("LIVW", "CHA");
    p.black->request("LIVW", "CHA");
    p.white->sendFrame("LANW;demo2;" + seconds + ";" + timeout + ";2;;");
    const auto offer = p.black->readUntil("LAN");
    EXPECT_FALSE(offer.empty());
    if (!offer.empty()) {
        EXPECT_EQ(offer.back().substr(0, 10), "LANW;demo1");
    }
    p.black->sendFrame("LOKdemo1");
    EXPECT_EQ(lastFrame(p.white->readUntil("STR")), "STRW;demo2;" + seconds + ";2;;");
    EXPECT_EQ(lastFrame(p.black->readUntil("STR")), "STRS;demo1;" + seconds + ";2;;");
    return p;
}

TEST(Live, MovesCarryBothClocksAndMateEndsTheGame)
{
    ServerHarness h;
    auto p = startLiveGame(h);
    h.clock().advance(10);
    p.white->sendFrame("ZUG15;25;0;;"); // f3
    EXPECT_EQ(lastFrame(p.white->readUntil("ZKO")), "ZKO15;25;0;;292;300");
    EXPECT_EQ(lastFrame(p.black->readUntil("ZUG")), "ZUG15;25;0;;300;292");
    // Out of turn and illegal moves are dropped.
    p.white->sendFrame("ZUG16;36;0;;");
    p.black->sendFrame("ZUG64;24;0;;");
    p.black->sendFrame("ZUG64;44;0;;"); // e5
    EXPECT_EQ(lastFrame(p.black->readUntil("ZKO")), "ZKO64;44;0;;302;292");
    p.white->readUntil("ZUG");
    p.white->sendFrame("ZUG16;36;0;;"); // g4
    p.black->readUntil("ZUG");
    p.black->sendFrame("ZUG73;37;0;SM;"); // Qh4#
    EXPECT_EQ(lastFrame(p.white->readUntil("ZUG")), "ZUG73;37;0;SM;294;304");
    EXPECT_EQ(lastFrame(p.white->readUntil("ZSE")), "ZSE0-1;2");
    EXPECT_EQ(lastFrame(p.black->readUntil("ZSE")), "ZSE0-1;2");
    // Both are free for the next game.
    p.white->sendFrame("LANS;demo2;0;0;0;;");
    EXPECT_EQ(lastFrame(p.black->readUntil("LAN")), "LANS;demo1;ohne Zeitbeschränkung;;");
}

TEST(Live, ResignationDrawFlagFallAndLeavingEndTheGame)
{
    ServerHarness h;
    {
        auto p = startLiveGame(h);
        // Switching live challenges off during the game counts after it.
        p.black->sendFrame("CHSN");
        p.black->sendFrame("ZAF");
        EXPECT_EQ(lastFrame(p.white->readUntil("ZSE")), "ZSE1-0;1");
        EXPECT_EQ(lastFrame(p.white->readUntil("ULCNdemo2")), "ULCNdemo2");
    }
    {
        auto p = startLiveGame(h);
        p.white->sendFrame("ZUG14;34;0;R;");
        p.black->readUntil("ZUG");
        p.black->sendFrame("ZRA");
        EXPECT_EQ(lastFrame(p.white->readUntil("ZSE")), "ZSE1/2-1/2;3");
    }
    {
        auto p = startLiveGame(h, "60");
        h.clock().advance(61);
        EXPECT_EQ(lastFrame(p.black->readUntil("ZSE", 3000)), "ZSE0-1;4");
    }
    {
        // "Spiel läuft weiter": a flag fall ends nothing.
        auto p = startLiveGame(h, "60", "0");
        h.clock().advance(61);
        p.white->sendFrame("ZUG14;34;0;;");
        EXPECT_EQ(lastFrame(p.white->readUntil("ZKO")), "ZKO14;34;0;;1;60");
        p.white.reset();
        EXPECT_EQ(lastFrame(p.black->readUntil("ZSE")), "ZSE0-1;6");
    }
}

TEST(Live, ChallengesCanBeDeclinedWithdrawnAndNeedAWillingPartner)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    // demo2 is not in the chat, so takes no live challenges.
    EXPECT_EQ(lastFrame(a->request("LANW;demo2;300;1;0;;", "LNO")).substr(0, 9), "LNOdemo2;");
    b->request("LIVW", "CHA");
    a->sendFrame("LAN?;demo2;300;1;0;1;");
    const auto offer = b->readUntil("LAN");
    ASSERT_FALSE(offer.empty());
    EXPECT_EQ(field(offer.back(), 4), "1");
    EXPECT_EQ(field(offer.back(), 5).size(), 8u); // a random Chess960 back rank
    b->sendFrame("LNOdemo1");
    EXPECT_EQ(lastFrame(a->readUntil("LNO")), "LNOdemo2;");
    a->sendFrame("LANW;demo2;300;1;0;;");
    b->readUntil("LAN");
    a->sendFrame("ABR");
    EXPECT_EQ(lastFrame(b->readUntil("ABR")), "ABR");
    // Accepting a withdrawn challenge starts nothing.
    b->sendFrame("LOKdemo1");
    EXPECT_EQ(a->readUntil("STR", 300).size(), 0u);
}

// The header line of game id in a full sync of c, empty when missing.
std::string rapidHeader(LeanClient& c, const std::string& id)
{
    for (const auto& h : c.fullSync().headers)
        if (field("GSH" + h, 1) == id) return "GSH" + h;
    return {};
}

TEST(Rapid, TheHeaderCarriesBothRemainingTimesAsTheyStandAndTheTotal)
{
    ServerHarness h;
    h.clock().set(h.clock().now());
    auto c = h.login("rapid1");
    // The demo's rapid game: 30 minutes each, 40 s used by White and 65 s by
    // Black, White thinking for a minute now (a second more when the demo
    // was made a tick before the clock stood still).
    const std::string before = rapidHeader(*c, "100007");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(field(before, 21), "1800");
    EXPECT_EQ(field(before, 15), "1735");
    const int white = std::stoi(field(before, 14));
    EXPECT_GE(white, 1698);
    EXPECT_LE(white, 1700);
    h.clock().advance(100);
    const std::string after = rapidHeader(*c, "100007");
    EXPECT_EQ(std::stoi(field(after, 14)), white - 100);
    EXPECT_EQ(field(after, 15), "1735");
    // Other games carry no rapid times.
    auto d = h.login("demo1");
    const std::string plain = rapidHeader(*d, "100001");
    EXPECT_EQ(field(plain, 14) + field(plain, 15) + field(plain, 21), "000");
}

TEST(Rapid, AChallengeWithATotalThinkingTimeMakesARapidGame)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    a->request("SANdemo2;W;P;Schnell?;;;;;;1;1;1;5000;;;0;900;", "SOK");
    b->sendFrame("ANN" + std::string("demo1") + std::string(10, ' '));
    a->readUntil("NEZ");
    std::string rapid;
    for (const auto& line : b->fullSync().headers)
        if (field("GSH" + line, 21) == "900") rapid = "GSH" + line;
    ASSERT_FALSE(rapid.empty());
    EXPECT_EQ(field(rapid, 4), "demo1");
    EXPECT_EQ(field(rapid, 14), "900");
    EXPECT_EQ(field(rapid, 15), "900");
}

// An accepted live challenge that cannot become a game is answered on both
// sides: the challenger's waiting dialog hears a refusal, the acceptor that
// the request is gone.
TEST(Live, AnAcceptedChallengeThatCannotStartIsAnsweredOnBothSides)
{
    ServerHarness h;
    auto demo1 = h.login("demo1");
    auto demo2 = h.login("demo2");
    auto demo3 = h.login("demo3");
    for (auto* c : {demo1.get(), demo2.get(), demo3.get()})
        c->request("LIVW", "CHA");
    // Nothing to accept.
    demo2->sendFrame("LOKniemand");
    EXPECT_EQ(lastFrame(demo2->readUntil("ABR")), "ABR");
    // demo1 challenges demo2, then starts a game with demo3 before demo2 accepts.
    demo1->sendFrame("LANW;demo2;300;1;0;;");
    ASSERT_FALSE(demo2->readUntil("LAN").empty());
    demo3->sendFrame("LANW;demo1;300;1;0;;");
    ASSERT_FALSE(demo1->readUntil("LAN").empty());
    demo1->sendFrame("LOKdemo3");
    ASSERT_FALSE(demo1->readUntil("STR").empty());
    demo2->sendFrame("LOKdemo1");
    EXPECT_EQ(lastFrame(demo2->readUntil("ABR")), "ABR");
    EXPECT_EQ(lastFrame(demo1->readUntil("LNO")), "LNOdemo2;Es läuft bereits eine Live-Partie.");
}

} // namespace
} // namespace qv::server::test
