// The member's profile and the notification mail choices: what the server
// keeps, and that it cuts what a client sends to the client's own limits.

#include "serverharness.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::server::test {
namespace {

TEST(Profile, SavedFieldsComeBackAndLimitsHold)
{
    ServerHarness h;
    auto c = h.login("demo1");
    // A new member: the names from the account, the rest not stated.
    const auto fresh = c->request("GBP", "GBP");
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0], "GBPDemo;Dora;;-;1;;;0;;0;;");

    ASSERT_TRUE(c->sendFrame(
        "SBPMüller;Anna;1980-02-29;w;4;Köln\\;Porz;GER;1;https://example.org;1;anna.m;"));
    EXPECT_EQ(c->request("GBP", "GBP").back(),
              "GBPMüller;Anna;1980-02-29;w;4;Köln\\;Porz;GER;1;https://example.org;1;anna.m;");

    // Too long, wrong shape, out of range: cut or not stated, never refused.
    const std::string longName(40, 'x');
    const std::string longCity(70, 'c');
    ASSERT_TRUE(c->sendFrame("SBP" + longName + ";" + longName + ";29.2.1980;q;99;" + longCity +
                             ";Germany;7;;yes;" + std::string(60, 's') + ";"));
    EXPECT_EQ(c->request("GBP", "GBP").back(),
              "GBP" + std::string(30, 'x') + ";" + std::string(30, 'x') + ";;-;10;" +
                  std::string(50, 'c') + ";;0;;0;" + std::string(50, 's') + ";");
    // Another member sees nothing of it.
    auto other = h.login("demo2");
    EXPECT_EQ(field(other->request("GBP", "GBP").back(), 6), "");
}

TEST(Profile, MailChoicesListEventsTemplatesAndKeepChanges)
{
    ServerHarness h;
    auto c = h.login("demo1");
    const auto rows = c->request("MVE", "MVX");
    ASSERT_FALSE(rows.empty());
    int events = 0, templates = 0;
    for (const auto& r : rows) {
        if (r.compare(0, 3, "MVE") == 0) {
            ++events;
            EXPECT_EQ(field(r, 3), "0") << r; // no mail chosen yet
        } else if (r.compare(0, 3, "MVV") == 0) {
            ++templates;
        }
    }
    EXPECT_EQ(events, 4);
    EXPECT_EQ(templates, 8);
    EXPECT_EQ(rows[0], "MVE1;Neuer Zug in einer Fernpartie;0;0;");
    EXPECT_EQ(rows[1], "MVV1;1;Kurzfassung;");

    // Event 2 gets template 4 with PGN; a template of another event, an
    // unknown event and rubbish are skipped.
    EXPECT_EQ(c->request("MVS2,4,1;1,3,0;9,1,1;x;3,6,0;", "MVS").back(), "MVS");
    std::map<std::string, std::pair<std::string, std::string>> chosen;
    for (const auto& r : c->request("MVE", "MVX"))
        if (r.compare(0, 3, "MVE") == 0) chosen[field(r, 1)] = {field(r, 3), field(r, 4)};
    EXPECT_EQ(chosen["1"], std::make_pair(std::string("0"), std::string("0")));
    EXPECT_EQ(chosen["2"], std::make_pair(std::string("4"), std::string("1")));
    EXPECT_EQ(chosen["3"], std::make_pair(std::string("6"), std::string("0")));
    EXPECT_EQ(chosen["4"], std::make_pair(std::string("0"), std::string("0")));
}

} // namespace
} // namespace qv::server::test
