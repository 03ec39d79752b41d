// The think-time log (BZP): rows replayed from the stored move times, the
// players' vacations and claims, and the refusals.

#include "serverharness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::server::test {
namespace {

std::vector<std::string> ofKind(const std::vector<std::string>& frames, char kind)
{
    std::vector<std::string> out;
    for (const auto& f : frames)
        if (f.size() > 3 && f[3] == kind) out.push_back(f);
    return out;
}

TEST(ThinkTimeLog, RowsCarryBothMovesWithTheirDatesTimesAndAccounts)
{
    ServerHarness h;
    auto c = h.login("demo3"); // anybody may read the log of a public game
    const auto frames = c->request("BZP100001", "BZP0");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), "BZP0;");
    const auto info = ofKind(frames, '1');
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info[0], "BZP1;Partie;100001  demo1 - demo2");
    EXPECT_EQ(info[1], "BZP1;Bedenkzeit;40 Tage für 10 Züge");
    const auto start = ofKind(frames, '2');
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(field(start[0], 3), "demo1");
    EXPECT_EQ(field(start[0], 4), "demo2");
    EXPECT_EQ(field(start[0], 2).size(), 10u); // yyyy-mm-dd

    // e4 (3 hours), e5 (20 hours), Sf3 (5 hours): two rows, the second
    // with an empty Black half.
    const auto rows = ofKind(frames, '5');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(field(rows[0], 2), "<b>1.");
    EXPECT_EQ(field(rows[0], 3), "<b><zug>e4");
    EXPECT_EQ(field(rows[0], 5).rfind("<datum>", 0), 0u);
    EXPECT_EQ(field(rows[0], 6), "0d 03:00");
    EXPECT_EQ(field(rows[0], 7), "39d 21:00");
    EXPECT_EQ(field(rows[0], 8), "<noframe>");
    EXPECT_EQ(field(rows[0], 9), "<cell-color=#EDEDED><b><zug>e5");
    EXPECT_EQ(field(rows[0], 12), "<cell-color=#EDEDED>0d 20:00");
    EXPECT_EQ(field(rows[0], 13), "<cell-color=#EDEDED>39d 04:00");
    EXPECT_EQ(field(rows[1], 3), "<b><zug>Sf3");
    EXPECT_EQ(field(rows[1], 9), "<cell-color=#EDEDED>");
    EXPECT_TRUE(ofKind(frames, '4').empty());
    EXPECT_TRUE(ofKind(frames, '6').empty());
}

TEST(ThinkTimeLog, VacationsAndClaimsOfTheGameAreListed)
{
    ServerHarness h;
    auto demo2 = h.login("demo2");
    ASSERT_EQ(lastFrame(demo2->request("GUS1;;2027-01-16;2027-01-18;0;Ski", "GUS")), "GUS0;");
    // demo2 lets the account run out (the three vacation days do not count); demo1 claims.
    h.clock().advance(44 * 86400);
    auto demo1 = h.login("demo1");
    ASSERT_EQ(lastFrame(demo1->request("BZR100001", "BZR")).rfind("BZR0;", 0), 0u);

    const auto frames = demo1->request("BZP100001", "BZP0");
    const auto vacations = ofKind(frames, '4');
    ASSERT_EQ(vacations.size(), 1u);
    EXPECT_EQ(vacations[0], "BZP4;demo2;2027-01-16;2027-01-18;0;Ski");
    const auto claims = ofKind(frames, '6');
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(field(claims[0], 2), "2...");
    EXPECT_EQ(field(claims[0], 3), "demo1");
    EXPECT_EQ(field(claims[0], 4).rfind("<red>-", 0), 0u); // overdrawn
    EXPECT_EQ(field(claims[0], 7), "offen");
    // Another game of demo2's knows nothing of the claim.
    EXPECT_TRUE(ofKind(demo1->request("BZP100002", "BZP0"), '6').empty());
}

TEST(ThinkTimeLog, UnknownAndPrivateGamesAreRefused)
{
    ServerHarness h;
    h.run([](Database& db) { db.prepare("UPDATE games SET private = 1 WHERE id = 100001").run(); });
    auto demo3 = h.login("demo3");
    for (const char* request : {"BZP999999", "BZPabc", "BZP"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(lastFrame(demo3->request(request, "BZP0")), "BZP0;Partie nicht gefunden.");
    }
    EXPECT_EQ(lastFrame(demo3->request("BZP100001", "BZP0")), "BZP0;Diese Partie ist privat.");
    auto demo2 = h.login("demo2");
    EXPECT_EQ(lastFrame(demo2->request("BZP100001", "BZP0")), "BZP0;");
}

} // namespace
} // namespace qv::server::test
