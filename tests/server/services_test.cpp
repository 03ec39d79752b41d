// Searches, the rating list, viewing a game, and the services this server
// declines: every request the client may send gets the answer that ends
// the client's job.

#include "serverharness.h"

#include <gtest/gtest.h>

namespace qv::server::test {
namespace {

TEST(Services, MemberSearchMatchesPatternsLiterally)
{
    ServerHarness h;
    h.addUser("a_b");
    h.addUser("axb");
    auto c = h.login("demo1");
    struct Case {
        const char* request;
        std::vector<std::string> nicks;
    };
    const Case cases[] = {
        {"SNIdemo%;;;1;10;;1;5000;", {"demo1", "demo2", "demo3"}},
        {"SNId*2%;;;1;10;;1;5000;", {"demo2"}},
        {"SNI;Muster%;;1;10;;1;5000;", {"demo3"}},
        {"SNIa_b%;;;1;10;;1;5000;", {"a_b"}}, // "_" is no wildcard
        {"SNI;;;1;10;;1400;1460;", {"demo1"}},
        {"SNI' OR 1=1 --;;;1;10;;1;5000;", {}},
        {"SNIdemo%;;;2;10;;1;5000;", {}}, // without a profile the strength is 1
        {"SNIdemo%;;;1;1;;1;5000;", {"demo1", "demo2", "demo3"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        const auto frames = c->request(k.request, "SNE");
        ASSERT_FALSE(frames.empty());
        std::vector<std::string> nicks;
        for (std::size_t i = 0; i + 1 < frames.size(); ++i)
            nicks.push_back(field(frames[i], 1));
        EXPECT_EQ(nicks, k.nicks);
    }
}

TEST(Services, MemberSearchByEMailFindsAndShowsOnlySharedAddresses)
{
    ServerHarness h;
    auto c = h.login("demo2");
    struct Case {
        const char* email;
        std::vector<std::string> rows; // nick and e-mail
    };
    const Case cases[] = {
        {"demo1@example.org%", {"demo1:demo1@example.org"}},
        {"demo2@example.org%", {}}, // not shared: neither found nor shown
        {"example%", {}},           // the criterion matches from the start
        {"%example.org%", {"demo1:demo1@example.org", "demo3:demo3@example.org"}},
        {"", {"demo1:demo1@example.org", "demo2:", "demo3:demo3@example.org"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.email);
        const auto frames =
            c->request(std::string("SNIdemo%;;;1;10;") + k.email + ";1;5000;", "SNE");
        std::vector<std::string> rows;
        for (const auto& f : frames)
            if (f.rfind("SNF", 0) == 0) rows.push_back(field(f, 1) + ":" + field(f, 5));
        EXPECT_EQ(rows, k.rows);
    }
}

TEST(Services, GameSearchByPlayerPairIdAndResult)
{
    ServerHarness h;
    auto c = h.login("demo1");
    struct Case {
        const char* request;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"PSU1;1;demo3;0;", {"100006"}},
        {"PSU2;1;demo2;demo3;0;", {"100006"}},
        {"PSU3;1;100004;0;", {"100004"}},
        {"PSU1;1;demo1;2;", {"100004"}}, // finished
        {"PSU1;1;demo1;6;", {"100004"}}, // won
        {"PSU1;1;demo1;7;", {}},         // lost
        {"PSU1;1;demo1;1;", {"100005", "100003", "100002", "100001"}},
        {"PSU4;1;Sommerturnier;0;", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        const auto frames = c->request(k.request, k.ids.empty() ? "PSN" : "PSE");
        ASSERT_FALSE(frames.empty());
        std::vector<std::string> ids;
        for (const auto& f : frames)
            if (f.compare(0, 3, "PSS") == 0) ids.push_back(field(f, 1));
        EXPECT_EQ(ids, k.ids);
    }
    const auto one = c->request("PSU3;1;100004;0;", "PSE");
    EXPECT_EQ(one[0], "PSA1");
    EXPECT_EQ(one[1], "PSS100004;demo2;demo1;0-1;2;");
}

TEST(Services, RatingListAndViewedGames)
{
    ServerHarness h;
    auto c = h.login("demo1");
    const auto list = c->request("REL1;", "RLE");
    ASSERT_EQ(list.size(), 7u); // the three demo accounts, the two of the rapid game
    EXPECT_EQ(list[0], "REL1;demo3;1510;0;");
    EXPECT_EQ(list[1], "REL2;demo1;1450;1;");
    EXPECT_EQ(list[5], "RLA1");
    const auto view = c->request("PSG100006;1;", "PSX");
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[0].substr(0, 8), "PSZ12320");
    EXPECT_EQ(c->request("PSG999999;1;", "PSX").size(), 1u);
}

TEST(Services, UserInformationCountsTheMembersGames)
{
    ServerHarness h;
    auto c = h.login("demo2");
    const auto info = c->request("GUIdemo1", "UIX");
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(field(info[0], 1), "demo1");
    EXPECT_EQ(field(info[0], 3), "Dora"); // first name after the name, as the window reads them
    EXPECT_EQ(field(info[0], 7), "2");
    // The profile the web site keeps (the demo's), and what logins count.
    EXPECT_EQ(field(info[0], 5), "demo1@example.org"); // demo1 shares its address
    EXPECT_EQ(field(info[0], 8), "14.01.2027 08:00");  // the demo's last login
    EXPECT_EQ(field(info[0], 9), "42");
    EXPECT_EQ(field(info[0], 11), "11.12.2025");
    EXPECT_EQ(field(info[0], 17), "nein,nein");
    EXPECT_EQ(field(info[0], 18), "Spielt gern Spanisch.\\nAntwortet meist am Abend.");
    EXPECT_EQ(field(info[0], 19), "Neuling");
    const auto other = c->request("GUIdemo3", "UIX");
    EXPECT_EQ(field(other[0], 4), "FM");
    EXPECT_EQ(field(other[0], 9), "120");
    EXPECT_EQ(field(c->request("GUIdemo2", "UIX")[0], 5), "");  // demo2 does not share it
    EXPECT_EQ(field(c->request("GUIdemo2", "UIX")[0], 9), "8"); // seven and this login
    // demo1: four running games, one finished and won by mate.
    EXPECT_EQ(info[1].substr(0, 18), "UI2demo1;4;1;1;1;0");
    EXPECT_EQ(field(info[1], 15), "100");
    EXPECT_EQ(info[2], "UIX0;demo1");
    EXPECT_EQ(lastFrame(c->request("GUIniemand", "UIX")), "UIX1");
}

TEST(Services, RequestsOfServicesNotOfferedEndTheClientsJob)
{
    ServerHarness h;
    auto c = h.login("demo1");
    struct Case {
        const char* request;
        const char* last;
    };
    const Case cases[] = {
        {"THG1;;;", "THE"},
        {"GUR", "GUE"},
        {"GUS2027-01-01;2027-01-10;", "GUS1;"},
        {"BZR100001", "BZR1;"},
        {"GBP", "GBP"},
        {"MVE", "MVX"},
        {"MVS1;Gruß;Text;", "MVS"},
        {"LANW;demo2;300;1;0;;;", "LNOdemo2;"},
        {"LIS3;", "LIS1;;"},
        {"GUDniemand", "GUDniemand;;;;;;"}, // an unknown nick gets the empty form
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        const auto frames = c->request(k.request, k.last);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().rfind(k.last, 0), 0u);
    }
}

// A command that fails (here: its tables are gone) is rolled back and still
// answered, in the request's error form where it has one.
TEST(Services, FailedCommandsStillEndTheClientsJob)
{
    ServerHarness h;
    auto c = h.login("demo1");
    h.run([](Database& db) {
        for (const char* table :
             {"games", "watches", "challenges", "mails", "pinboard", "accounts", "vacations"})
            db.exec(std::string("ALTER TABLE ") + table + " RENAME TO gone_" + table);
    });
    struct Case {
        const char* request;
        const char* answer; // the last frame, or its beginning
    };
    const Case cases[] = {
        {"GSH", "GSX"},
        {"GSK100001", "GSE100001"},
        {"GSZ100001;4;06250;;;;;;;;", "GNO"},
        {"GVG", "GVX"},
        {"GSW100006", "GWX100006"},
        {"GBR100001", "GBA1;"},
        {"BZP100001", "BZP0;"},
        {"BZR100001", "BZR1;"},
        {"SANdemo2;W;O;Hallo;10;5;0;0;;1;1;0;5000;;;0;", "GBA1;"},
        {"GAN", "ANE"},
        {"OHG1;", "OHX"},
        {"OHQ1;", "OHA1;"},
        {"MAU0", "MAX"},
        {"PWA0", "PWE"},
        {"GUDdemo2", "GUDdemo2;;;;;;"},
        {"GUIdemo2", "UIX1"},
        {"SNIdemo%;;;1;10;;1;5000;", "SNE"},
        {"PSU1;1;demo3;0;", "PSN"},
        {"REL1;", "RLE"},
        {"PSG100006;1;", "PSX"},
        {"GFE100001", "GFE1"},
        {"GUR", "GUE"},
        {"GUS1;;2027-02-01;2027-02-02;0;x", "GUS1;"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        const std::string last = lastFrame(c->request(k.request, std::string(k.answer, 3)));
        EXPECT_EQ(last.rfind(k.answer, 0), 0u) << last;
    }
}

} // namespace
} // namespace qv::server::test
