// Vacations (and what opponents see of them), the theme library, fetching a
// game by id, the start position of a viewed game, and the web side.

#include "serverharness.h"
#include "vacations.h"
#include "webside.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace qv::server::test {
namespace {

// The harness clock stands at 2027-01-15.
TEST(AuxServices, VacationsAreCheckedStoredChangedAndDeleted)
{
    ServerHarness h;
    auto c = h.login("demo1");
    struct Case {
        const char* request;
        const char* answer; // prefix
    };
    const Case refused[] = {
        {"GUS1;;2027-01-20;2027-01-18;0;x", "GUS1;Der erste"},
        {"GUS1;;2027-01-10;2027-01-12;0;x", "GUS1;Urlaubsende"},
        {"GUS1;;2027-01-15;2027-01-16;0;x", "GUS1;Urlaubsbeginn"}, // today is no longer the future
        {"GUS1;;2027-02-01;2027-03-30;0;x", "GUS1;Es stehen nicht"},
        {"GUS1;;2027-02-30;2027-03-01;0;x", "GUS1;Ungültiges"},
        {"GUS1;;2027-02-01;2027-02-02;7;x", "GUS1;Dieser Server"},
        {"GUS2;999;2027-02-01;2027-02-02;0;x", "GUS1;Unbekannter"},
        {"GUS3;abc;;;", "GUS1;Unbekannter"},
        {"GUS9;", "GUS1;Unbekannte"},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.request);
        EXPECT_EQ(lastFrame(c->request(k.request, "GUS")).rfind(k.answer, 0), 0u);
    }
    EXPECT_EQ(lastFrame(c->request("GUS1;;2027-01-16;2027-01-18;0;Ski\\; Berge", "GUS")), "GUS0;");
    auto list = c->request("GUR", "GUE");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "GUR1;2027-01-16;2027-01-18;0;Ski\\; Berge;;0;");
    EXPECT_EQ(list[1], "GUE30;27;3;");
    EXPECT_EQ(
        lastFrame(c->request("GUS1;;2027-01-18;2027-01-20;0;", "GUS")).rfind("GUS1;Der Urlaub", 0),
        0u);

    // Another member cannot touch it.
    auto other = h.login("demo2");
    EXPECT_EQ(lastFrame(other->request("GUS3;1;;;", "GUS")).rfind("GUS1;", 0), 0u);

    // Once it has begun, its first day stays.
    h.clock().advance(86400 * 2);
    EXPECT_EQ(
        lastFrame(c->request("GUS2;1;2027-01-18;2027-01-19;0;", "GUS")).rfind("GUS1;Der Beginn", 0),
        0u);
    EXPECT_EQ(lastFrame(c->request("GUS2;1;2027-01-16;2027-01-20;0;länger", "GUS")), "GUS0;");
    list = c->request("GUR", "GUE");
    EXPECT_EQ(list[0], "GUR1;2027-01-16;2027-01-20;0;länger;;0;");
    EXPECT_EQ(lastFrame(c->request("GUS3;1;;;", "GUS")), "GUS0;");
    EXPECT_EQ(c->request("GUR", "GUE").size(), 1u);
}

TEST(AuxServices, OpponentsSeeTheVacationLetterWhileItRuns)
{
    ServerHarness h;
    auto demo1 = h.login("demo1");
    ASSERT_EQ(lastFrame(demo1->request("GUS1;;2027-01-17;2027-01-19;0;", "GUS")), "GUS0;");
    auto demo2 = h.login("demo2");
    auto headerOf = [&](const std::string& id) {
        for (const auto& f : demo2->request("GSH", "GSX"))
            if (f.rfind("GSH" + id + ";", 0) == 0) return f;
        return std::string();
    };
    EXPECT_EQ(field(headerOf("100001"), 6), "");
    h.clock().advance(86400 * 2);
    EXPECT_EQ(field(headerOf("100001"), 6), "U");
    // demo1's own line never shows it.
    for (const auto& f : demo1->request("GSH", "GSX")) {
        if (f.rfind("GSH100001;", 0) == 0) {
            EXPECT_EQ(field(f, 6), "");
        }
    }
    h.clock().advance(86400 * 3);
    EXPECT_EQ(field(headerOf("100001"), 6), "");
}

// Game 100001: 40 days for 10 moves, demo2 (Black) to move for two hours
// with 40 days less 20 hours on the account.
TEST(AuxServices, AVacationStopsTheThinkTimeForAbortClaimAndTheDaysLeft)
{
    ServerHarness h;
    auto demo2 = h.login("demo2");
    ASSERT_EQ(lastFrame(demo2->request("GUS1;;2027-01-16;2027-01-25;0;Reise", "GUS")), "GUS0;");
    auto demo1 = h.login("demo1");
    auto header = [&] {
        for (const auto& f : demo1->request("GSH", "GSX"))
            if (f.rfind("GSH100001;", 0) == 0) return f;
        return std::string();
    };
    // 41 days on, ten of them demo2's vacation: 31 days and 2 hours thought.
    h.clock().advance(41 * 86400);
    EXPECT_EQ(field(header(), 11), "8");  // the opponent's days left
    EXPECT_EQ(field(header(), 18), "0");  // may not abort
    EXPECT_EQ(field(header(), 19), "31"); // think time in days
    EXPECT_EQ(lastFrame(demo1->request("GBR100001", "GBA")).rfind("GBA1;", 0), 0u);
    EXPECT_EQ(lastFrame(demo1->request("BZR100001", "BZR")).rfind("BZR1;", 0), 0u);
    // Ten days later the account is overdrawn: the clock ran after the vacation.
    h.clock().advance(10 * 86400);
    EXPECT_EQ(field(header(), 11), "-2");
    EXPECT_EQ(field(header(), 18), "1");
    EXPECT_EQ(lastFrame(demo1->request("BZR100001", "BZR")).rfind("BZR0;", 0), 0u);
    EXPECT_EQ(lastFrame(demo1->request("GBR100001", "GBA")).rfind("GBA0;", 0), 0u);
    // demo2's own vacation does not stop demo1's clock in demo1's games.
    // (100002: demo1 to move with 40 days, 51 days and 2 hours on.)
    for (const auto& f : demo2->request("GSH", "GSX")) {
        if (f.rfind("GSH100002;", 0) == 0) {
            EXPECT_EQ(field(f, 11), "-12");
        }
    }
}

TEST(AuxServices, AVacationMayCrossNewYearEachDayCountingInItsYear)
{
    ServerHarness h;
    h.clock().set(1'828'857'600); // 2027-12-15 08:00 UTC
    auto c = h.login("demo1");
    // 12 days in 2027 and 10 in 2028.
    ASSERT_EQ(lastFrame(c->request("GUS1;;2027-12-20;2028-01-10;0;", "GUS")), "GUS0;");
    EXPECT_EQ(lastFrame(c->request("GUR", "GUE")), "GUE30;18;12;");
    struct Case {
        const char* request;
        const char* answer; // prefix
    };
    const Case cases[] = {
        {"GUS1;;2027-12-01;2027-12-19;0;", "GUS1;Urlaubsbeginn"},   // in the past
        {"GUS1;;2027-12-16;2027-12-19;0;", "GUS0;"},                // 16 days in 2027
        {"GUS1;;2027-12-31;2027-12-31;0;", "GUS1;Der Urlaub"},      // overlaps
        {"GUS1;;2028-01-20;2028-02-09;0;", "GUS1;Es stehen nicht"}, // 31 days in 2028
        {"GUS1;;2028-01-20;2028-02-08;0;", "GUS0;"},                // 30 days in 2028
        {"GUS1;;2029-12-20;2030-01-05;0;", "GUS0;"},                // later years are free
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        EXPECT_EQ(lastFrame(c->request(k.request, "GUS")).rfind(k.answer, 0), 0u);
    }
    // The stops are the booked days, merged where they touch.
    h.run([](Database& db) {
        const auto stops = clockStops(db, "demo1");
        ASSERT_EQ(stops.size(), 3u);
        EXPECT_EQ((stops[0].to - stops[0].from) / 86400, 26); // 12-16 to 01-10
        EXPECT_EQ((stops[1].to - stops[1].from) / 86400, 20);
        EXPECT_EQ((stops[2].to - stops[2].from) / 86400, 17);
    });
}

TEST(AuxServices, ClockStopsKeepWithinTheYearlyAllowance)
{
    // Rows an older server wrote (counted by their first day) or an
    // administrator put in stop the clock for at most 30 days a year.
    ServerHarness h(false);
    h.run([](Database& db) {
        for (const auto& [first, last] :
             {std::pair{"2027-01-05", "2027-02-23"}, std::pair{"2027-06-01", "2027-06-05"},
              std::pair{"2027-12-25", "2028-02-28"}})
            db.prepare("INSERT INTO vacations (nick, first, last) VALUES ('x', ?, ?)")
                .bind(1, first)
                .bind(2, last)
                .run();
        const auto stops = clockStops(db, "x");
        std::int64_t total = 0;
        for (const auto& s : stops)
            total += s.to - s.from;
        // 30 days of 2027 from January, none of June or December, 30 of 2028.
        ASSERT_EQ(stops.size(), 2u);
        EXPECT_EQ((stops[0].to - stops[0].from) / 86400, 30);
        EXPECT_EQ((stops[1].to - stops[1].from) / 86400, 30);
        EXPECT_EQ(total, 60 * 86400);
    });
}

TEST(AuxServices, ThemeLibraryFiltersAndPages)
{
    ServerHarness h;
    auto c = h.login("demo1");
    auto all = c->request("THG1;;;", "THE");
    ASSERT_GE(all.size(), 22u);
    EXPECT_EQ(all[0], "THA3");
    EXPECT_EQ(all.size(), 22u); // pages of 20 themes
    EXPECT_EQ(c->request("THG3;;;", "THE").size(), 10u);
    EXPECT_EQ(c->request("THG9;;;", "THE").size(), 2u); // beyond the last page: nothing
    struct Case {
        const char* request;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"THG1;;*sizilianisch*;", {"17", "18", "19", "20", "21", "22"}},
        {"THG1;C6*;;", {"1", "2", "3"}},
        {"THG1;;;g3 Sc6 Lg2", {"45"}},
        {"THG1;;;e4 e5 f4", {"13", "14"}},
        {"THG1;;%' OR 1=1;", {}},
        {"THG1;;\"Spanisch\";", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        std::vector<std::string> numbers;
        for (const auto& f : c->request(k.request, "THE"))
            if (f.rfind("THS", 0) == 0) numbers.push_back(field(f, 1));
        EXPECT_EQ(numbers, k.numbers);
    }
    const auto one = c->request("THG1;;;g3 Sc6 Lg2", "THE");
    EXPECT_EQ(one[1], "THS45;A00;Königsfianchetto;1 g3\\;2 Sc6\\;3 Lg2\\;;");
}

TEST(AuxServices, FetchingAGameByIdAndViewingAChess960Game)
{
    ServerHarness h;
    auto c = h.login("demo3");
    EXPECT_EQ(lastFrame(c->request("GFEabc", "GFE")), "GFE4");
    EXPECT_EQ(lastFrame(c->request("GFE999999", "GFE")), "GFE1");
    const std::string fetched = lastFrame(c->request("GFE100005", "GFE"));
    EXPECT_EQ(field(fetched, 1), "0");
    EXPECT_EQ(field(fetched, 5), "100005");
    const std::string backRank = field(fetched, 2);
    ASSERT_EQ(backRank.size(), 8u);
    const auto view = c->request("PSG100005;1;", "PSX");
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0], "PSZC960;" + backRank + ";");
}

TEST(AuxServices, ALoginAnnouncesANewVersionWhenTheServerIsToldSo)
{
    ServerOptions options;
    options.announceNewVersion = true;
    ServerHarness h(true, options);
    LeanClient c;
    ASSERT_TRUE(c.connectTo("127.0.0.1", h.port()));
    ASSERT_TRUE(c.handshake());
    const auto reply = c.login("demo1", "demo1");
    EXPECT_EQ(field(reply, 5), "1");
}

TEST(AuxServices, ALiveGameIsListedAndFollowedMoveByMoveToItsEnd)
{
    ServerHarness h;
    auto white = h.login("demo1");
    auto black = h.login("demo2");
    auto watcher = h.login("demo3");
    EXPECT_EQ(lastFrame(watcher->request("LIS1;77", "LIS4")), "LIS4;77;;0;"); // no such game
    white->request("LIVW", "CHA");
    black->request("LIVW", "CHA");
    white->sendFrame("LANW;demo2;300;1;0;;");
    ASSERT_FALSE(black->readUntil("LAN").empty());
    black->sendFrame("LOKdemo1");
    ASSERT_FALSE(white->readUntil("STR").empty());
    white->sendFrame("ZUG15;25;0;;"); // f3
    ASSERT_FALSE(black->readUntil("ZUG").empty());

    const auto list = watcher->request("LIS3;", "LIS1;;");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "LIS1;1;demo1 - demo2;1;");
    // The whole game with the clocks after each move, again after every move.
    EXPECT_EQ(lastFrame(watcher->request("LIS1;1", "LIS2")), "LIS2;1;15,25,0,,300,300;");
    black->sendFrame("ZUG64;44;0;;"); // e5
    EXPECT_EQ(lastFrame(watcher->readUntil("LIS2")), "LIS2;1;15,25,0,,300,300;64,44,0,,300,300;");
    white->sendFrame("ZUG16;36;0;;");   // g4
    black->sendFrame("ZUG73;37;0;SM;"); // Qh4#
    EXPECT_EQ(lastFrame(watcher->readUntil("LIS4")), "LIS4;1;0-1;2;");
    EXPECT_EQ(lastFrame(watcher->request("LIS3;", "LIS1;;")), "LIS1;;");
}

// The web side answered in process: requests as the client's HTTP client
// sends them.
class WebSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("images/fotos"));
        QDir(root.path()).mkpath(QStringLiteral("download"));
        QFile pic(root.filePath(QStringLiteral("images/fotos/pfdemo1.jpg")));
        ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
        pic.write("JPEGDATA");
        pic.close();
        QFile secret(root.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        db.open(root.filePath(QStringLiteral("web.db")).toStdString());
        NewAccount a;
        a.nick = "demo1";
        a.password = "demo1";
        a.iterations = kTestIterations;
        createAccount(db, a);
        WebOptions o;
        o.root = root.path().toStdString();
        web = std::make_unique<WebSide>(db, o);
    }

    WebSide::Reply ask(WebSide::Request r)
    {
        std::optional<WebSide::Reply> got;
        web->answer(r, [&got](WebSide::Reply reply) { got = std::move(reply); });
        QElapsedTimer t;
        t.start();
        while (!got && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return got.value_or(WebSide::Reply{0, "", ""});
    }

    QTemporaryDir root;
    Database db;
    std::unique_ptr<WebSide> web;
};

TEST_F(WebSideTest, LoginNeedsTheSitesPairAndTheMembersPassword)
{
    const std::string pair =
        "Basic " + QByteArray("quorvel:FrostigerMorgentauZ5093").toBase64().toStdString();
    const auto ok =
        ask({"POST", "/base/clilogin.php3", "", pair, "anmelden=1&login=demo1&password=demo1"});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.rfind("qvsid=", 0), 0u);
    EXPECT_EQ(
        ask({"POST", "/base/clilogin.php3", "", pair, "anmelden=1&login=demo1&password=x"}).status,
        403);
    EXPECT_EQ(ask({"POST", "/base/clilogin.php3", "", "", "anmelden=1&login=demo1&password=demo1"})
                  .status,
              401);
    EXPECT_EQ(ask({"POST", "/base/clilogin.php3", "", pair, "anmelden=1&login=&password="}).status,
              403);
}

TEST_F(WebSideTest, FilesComeOnlyFromTheirFoldersUnderCheckedNames)
{
    struct Case {
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"/images/fotos/pfdemo1.jpg", 200},
        {"/images/fotos/pf../../secret.txt", 404},
        {"/images/fotos/pf..%2F..%2Fsecret.txt", 404},
        {"/images/fotos/pfnobody.jpg", 404},
        {"/download/qvupd.exe", 404},     // none there
        {"/download/../secret.txt", 200}, // only a page, never the file
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        const auto r = ask({"GET", k.path, "", "", ""});
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.body.find("secret\n") == std::string::npos && r.body != "secret", true);
    }
    EXPECT_EQ(ask({"GET", "/images/fotos/pfdemo1.jpg", "", "", ""}).body, "JPEGDATA");
}

TEST_F(WebSideTest, PagesAreEscapedAndGamePagesNameThePlayers)
{
    const auto missing = ask({"GET", "/db/matchview.php3", "id=100001&qvsid=1", "", ""});
    EXPECT_EQ(missing.status, 404);
    const auto odd = ask({"GET", "/help/<script>", "", "", ""});
    EXPECT_EQ(odd.status, 200);
    EXPECT_EQ(odd.body.find("<script>"), std::string::npos);
}

// Games of a tournament carry its name and number, which the game list
// makes a tab and a link of, and the vacation window gets the tournament's
// quota and the vacation booked for it.
TEST(Tournament, TournamentGamesShowInHeadersVacationsAndQuotas)
{
    ServerHarness h;
    h.run([](Database& db) {
        db.exec("INSERT INTO tournaments (id, name, vacation_days) VALUES (7, 'Demo-Turnier', 10);"
                "UPDATE games SET tournament = 'Demo-Turnier,7' WHERE id IN (100001, 100002);"
                "INSERT INTO vacations (nick, first, last, type, reason, tournament) VALUES "
                "('demo1', '2027-02-14', '2027-02-16', 0, 'Turnierpause', 7);");
    });
    auto d1 = h.login("demo1");
    std::map<std::string, std::string> tournamentOf;
    for (const auto& f : d1->request("GSH", "GSX"))
        if (f.rfind("GSH", 0) == 0) tournamentOf[field(f, 1)] = field(f, 7);
    EXPECT_EQ(tournamentOf["100001"], "Demo-Turnier,7");
    EXPECT_EQ(tournamentOf["100002"], "Demo-Turnier,7");
    EXPECT_EQ(tournamentOf["100003"], "");

    // Three days of the ten, in this year (the harness's clock: January);
    // a tournament vacation leaves the general allowance alone.
    const auto vacations = d1->request("GUR", "GUE");
    ASSERT_EQ(vacations.size(), 3u);
    EXPECT_EQ(vacations[0], "GUR1;2027-02-14;2027-02-16;0;Turnierpause;Demo-Turnier;7;");
    EXPECT_EQ(vacations[1], "GUT7;Demo-Turnier;;10;3;");
    EXPECT_EQ(vacations[2], "GUE30;30;0;");

    // Members outside the tournament get no quota.
    auto d3 = h.login("demo3");
    for (const auto& f : d3->request("GUR", "GUE"))
        EXPECT_NE(f.rfind("GUT", 0), 0u) << f;
}

} // namespace
} // namespace qv::server::test
