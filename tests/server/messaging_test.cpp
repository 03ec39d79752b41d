// Challenges, mail, the pinboard and the chat room over the wire.

#include "chessrules.h"
#include "serverharness.h"
#include "store/fields.h"
#include "vacations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace qv::server::test {
namespace {

std::string challenge(const std::string& target, const std::string& colour = "W",
                      const std::string& start = "", const std::string& c960 = "")
{
    // target; colour; P/O; text; days; moves; overruns; saving; theme; count;
    // rated; min Elo; max Elo; start; Chess960; total time
    return "SAN" + target + ";" + colour + ";O;Eine Partie\\; bitte;40;10;0;0;;1;1;1;5000;" +
           start + ";" + c960 + ";0;";
}

TEST(Challenges, SentListedAndAcceptedIntoAGame)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    EXPECT_EQ(lastFrame(a->request(challenge("demo2", "S"), "SOK")), "SOK");
    EXPECT_EQ(b->readFrame(), "NAN");
    const auto incoming = b->request("GAN", "ANE");
    ASSERT_EQ(incoming.size(), 2u);
    EXPECT_EQ(field(incoming[0], 1), "demo1");
    const std::string f2 = field(incoming[0], 2);
    ASSERT_EQ(f2.size(), 16u);
    EXPECT_EQ(f2[15], 'W'); // demo1 wants Black, so demo2 gets White
    EXPECT_EQ(field(incoming[0], 3), "O");
    EXPECT_EQ(field(incoming[0], 4), "Eine Partie; bitte");
    EXPECT_EQ(field(incoming[0], 6), "40"); // the conditions follow the start position
    EXPECT_EQ(field(incoming[0], 12), "");  // no theme
    const auto own = a->request("GAN", "ANE");
    // demo1's own challenge, and demo3's demo challenge to demo1.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].substr(0, 3), "OAN");
    EXPECT_EQ(own[1].substr(0, 3), "EAN");
    EXPECT_EQ(field(own[1], 1), "demo2");

    b->sendFrame("ANN" + store::PadRight("demo1", 15));
    const auto push = a->readFrame();
    ASSERT_TRUE(push);
    EXPECT_EQ(push->substr(0, 3), "NEZ");
    EXPECT_EQ(field(*push, 2), "S");
    EXPECT_EQ(field(*push, 4), "demo2");
    EXPECT_EQ(b->request("GAN", "ANE").size(), 1u);
    EXPECT_EQ(b->fullSync().headers.size(), 7u); // five with demo1, one with demo3, the new one
}

TEST(Challenges, AThemeGameStartsWithTheThemesMoves)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    // Theme 5 of the library: "e4 e5 Sf3 Sc6 Lc4 Lc5" (Italian game).
    std::string line = challenge("demo2", "W");
    line.replace(line.find(";0;0;;1;"), 8, ";0;0;5;1;");
    EXPECT_EQ(lastFrame(a->request(line, "SOK")), "SOK");
    EXPECT_EQ(b->readFrame(), "NAN");
    b->sendFrame("ANN" + store::PadRight("demo1", 15));
    const auto push = a->readFrame();
    ASSERT_TRUE(push);
    const std::string gameId = field(*push, 1);
    h.run([&](Database& db) {
        auto st = db.prepare("SELECT san, think FROM moves WHERE game_id = ? ORDER BY ply");
        st.bind(1, static_cast<std::int64_t>(std::stoll(gameId)));
        std::vector<std::string> sans;
        while (st.step()) {
            sans.push_back(st.text(0));
            EXPECT_EQ(st.integer(1), 0); // the theme costs nobody think time
        }
        EXPECT_EQ(sans, (std::vector<std::string>{"e4", "e5", "Sf3", "Sc6", "Lc4", "Lc5"}));
    });
}

TEST(Challenges, EveryThemeOfTheLibraryCanBePlayedIn)
{
    for (const Theme& theme : themeLibrary()) {
        auto pos = GamePosition::fromStart("");
        ASSERT_TRUE(pos);
        std::istringstream moves(theme.moves);
        std::string text;
        while (moves >> text) {
            const auto code = pos->codeOfText(text);
            ASSERT_TRUE(code && pos->play(*code)) << theme.name << ": " << text;
        }
    }
}

TEST(Challenges, DeclineWithAReasonNotifiesTheChallengerByMail)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    a->request(challenge("demo2"), "SOK");
    b->readFrame(); // NAN
    b->sendFrame("ABL" + store::PadRight("demo1", 15) + "keine Zeit");
    EXPECT_EQ(a->readFrame(), "NMS");
    const auto mails = a->request("MAU0", "MAX");
    ASSERT_GE(mails.size(), 2u);
    const std::string last = mails[mails.size() - 2];
    EXPECT_EQ(field(last, 3), "Quorvel");
    EXPECT_NE(field(last, 7).find("keine Zeit"), std::string::npos);
    EXPECT_EQ(b->request("GAN", "ANE").size(), 1u);
}

TEST(Challenges, InvalidChallengesAreAnsweredWithGba)
{
    ServerHarness h;
    auto a = h.login("demo1");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"unknown nick", challenge("niemand")},
        {"oneself", challenge("demo1")},
        {"bad colour", challenge("demo2", "X")},
        {"bad FEN", challenge("demo2", "W", "8/8/8/8 w - - 0 1")},
        {"bad Chess960 rank", challenge("demo2", "W", "RRKQNNBB", "1")},
        {"no text", "SANdemo2;W;O;;40;10;0;0;;1;1;1;5000;;;0;"},
        {"bad time control", "SANdemo2;W;O;x;0;10;0;0;;1;1;1;5000;;;0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = a->request(c.text, "", 3000);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply.back().substr(0, 4), "GBA1");
    }
    // A Chess960 challenge without a position gets a random back rank.
    EXPECT_EQ(lastFrame(a->request(challenge("demo2", "W", "", "1"), "SOK")), "SOK");
    const auto own = a->request("GAN", "ANE");
    EXPECT_EQ(field(own[1], 5).size(), 8u);
}

TEST(Challenges, FiftyOpenChallengesAreTheLimit)
{
    ServerHarness h;
    auto a = h.login("demo1");
    // Ten public challenges of five each fill the fifty.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(lastFrame(a->request("SAN;?;O;Offen;40;10;0;0;;5;1;0;5000;;;0;", "SOK")), "SOK")
            << i;
    const auto refused = a->request(challenge("demo2"), "", 3000);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back(), "GBA1;Zu viele offene Herausforderungen.");
}

TEST(Challenges, PublicChallengesArePagedAcceptedAndWithdrawn)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    a->request("SAN;?;O;Offen für alle;40;10;0;0;;2;1;0;5000;;;0;", "SOK");
    const auto page = b->request("OHG1;", "OHX");
    ASSERT_EQ(page.size(), 4u); // two challenges, page count, end
    EXPECT_EQ(field(page[0], 2), "demo1");
    EXPECT_EQ(page[2], "OHE1");
    EXPECT_EQ(lastFrame(b->request("OHQ" + field(page[0], 1) + ";", "OHA")).substr(0, 4), "OHA0");
    EXPECT_EQ(a->readFrame().value_or(std::string()).substr(0, 3), "NEZ");
    EXPECT_EQ(lastFrame(a->request("OHQ" + field(page[1], 1) + ";", "OHA")).substr(0, 4), "OHA0");
    EXPECT_EQ(b->request("OHG1;", "OHX").size(), 2u);
    EXPECT_EQ(lastFrame(b->request("OHQ" + field(page[1], 1) + ";", "OHA")).substr(0, 4), "OHA1");
}

TEST(Challenges, WithoutTimeControlTheTimeFieldsStayEmpty)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    a->request("SAN;W;O;Ohne Uhr;;;;;;1;0;0;5000;;;0;", "SOK");
    a->request("SANdemo2;W;O;Ohne Uhr;;;;;;1;0;0;5000;;;0;", "SOK");
    std::vector<std::string> page;
    for (const auto& f : b->request("OHG1;", "OHX")) // (after the NAN of the second one)
        if (f.rfind("OHS", 0) == 0) page.push_back(f);
    ASSERT_EQ(page.size(), 1u);
    // id; challenger; colour; days; moves; overruns; saving; theme; greeting
    EXPECT_EQ(page[0].substr(page[0].find(";demo1;")), ";demo1;W;;;;;;Ohne Uhr;");
    for (const auto& f : b->request("GAN", "ANE")) {
        if (f.rfind("OANdemo1;", 0) != 0) continue;
        for (int n = 6; n <= 9; ++n)
            EXPECT_EQ(field(f, n), "") << n;
        EXPECT_EQ(field(f, 10), "0"); // unrated
    }
}

// Answers carry only the challenger's nick: each one meets that member's
// oldest open challenge, so a client that sends a member's answers in the
// order the challenges came gets each answer to its own challenge.
TEST(Challenges, AnAnswerMeetsTheOldestOpenChallengeOfThatNick)
{
    // The challenges differ in their days (11, 12, 13, oldest first); an
    // answer sequence answers the oldest ones in order and leaves the rest.
    for (int count : {2, 3}) {
        for (int answered = 0; answered <= count; ++answered) {
            for (int mask = 0; mask < (1 << answered); ++mask) {
                std::string answers;
                for (int i = 0; i < answered; ++i)
                    answers += (mask >> i & 1) ? 'A' : 'D';
                SCOPED_TRACE(std::to_string(count) + " challenges, answers " + answers);
                ServerHarness h;
                auto a = h.login("demo1");
                auto b = h.login("demo2");
                for (int i = 0; i < count; ++i)
                    a->request("SANdemo2;W;O;Nr. " + std::to_string(i) + ";" +
                                   std::to_string(11 + i) + ";5;0;0;;1;1;0;5000;;;0;",
                               "SOK");
                std::vector<std::int64_t> accepted, declined, open;
                for (int i = 0; i < answered; ++i) {
                    const bool accept = answers[std::size_t(i)] == 'A';
                    b->sendFrame((accept ? "ANN" : "ABL") + store::PadRight("demo1", 15) +
                                 (accept ? "" : "nein"));
                    (accept ? accepted : declined).push_back(11 + i);
                }
                for (int i = answered; i < count; ++i)
                    open.push_back(11 + i);
                b->request("GAN", "ANE"); // the answers have been handled
                h.run([&](Database& db) {
                    std::vector<std::int64_t> games, left;
                    auto st = db.prepare("SELECT days FROM games WHERE white = 'demo1' AND black "
                                         "= 'demo2' AND days BETWEEN 11 AND 13 ORDER BY id");
                    while (st.step())
                        games.push_back(st.integer(0));
                    auto ch = db.prepare("SELECT days FROM challenges WHERE challenger = "
                                         "'demo1' ORDER BY id");
                    while (ch.step())
                        left.push_back(ch.integer(0));
                    auto mails = db.prepare("SELECT COUNT(*) FROM mails WHERE sender = "
                                            "'Quorvel' AND recipient = 'demo1'");
                    mails.step();
                    EXPECT_EQ(games, accepted);
                    EXPECT_EQ(left, open);
                    EXPECT_EQ(mails.integer(0), std::int64_t(declined.size()));
                });
            }
        }
    }
}

TEST(Mail, SentDeliveredFetchedAndReportedRead)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    const auto ok =
        a->request("MAS261213093000;demo2;Frage;Zeile 1\\nZeile 2 mit \\; Semikolon", "MOK");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(field(ok[0], 1), "261213093000");
    const std::string id = field(ok[0], 2);
    EXPECT_EQ(b->readFrame(), "NMS");
    const auto mails = b->request("MAU0", "MAX");
    ASSERT_EQ(mails.size(), 3u); // the demo's "Re: Willkommen" and this one
    const std::string mine = mails[1];
    EXPECT_EQ(field(mine, 1), id);
    EXPECT_EQ(field(mine, 3), "demo1");
    EXPECT_EQ(field(mine, 4), "Dora");
    EXPECT_EQ(field(mine, 6), "Frage");
    EXPECT_EQ(field(mine, 7), "Zeile 1\\nZeile 2 mit ; Semikolon");
    EXPECT_EQ(b->request("MAU" + id, "MAX").size(), 1u); // nothing newer
    EXPECT_EQ(lastFrame(a->request("MST" + id + ";", "MST")), "MST");
    b->sendFrame("MRE" + id);
    b->request("MST", "MST"); // a round trip: the read notice has been handled
    EXPECT_EQ(lastFrame(a->request("MST" + id + ";12345;x;", "MST")), "MST" + id + ";");
    // MAI hands the mail over; the server's copies go once a later request
    // shows, by its highest id, that the client holds them.
    EXPECT_EQ(b->request("MAI0", "MAX").size(), 3u);
    EXPECT_EQ(b->request("MAU0", "MAX").size(), 3u);
    EXPECT_EQ(b->request("MAI" + id, "MAX").size(), 1u);
    EXPECT_EQ(b->request("MAU0", "MAX").size(), 1u);
}

TEST(Mail, UnknownRecipientIsConfirmedAndBouncedToTheSender)
{
    ServerHarness h;
    auto a = h.login("demo1");
    const auto ok = a->request("MAS1;niemand;Hallo;Text", "MOK");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(a->readFrame(), "NMS");
    const auto mails = a->request("MAU2", "MAX");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(field(mails[0], 6), "Unzustellbar: Hallo");
}

TEST(Pinboard, NotesComeBackInTheirFixedColumns)
{
    ServerHarness h;
    auto a = h.login("demo1");
    a->sendFrame("PWSErster Zettel\\nmit zwei Zeilen");
    a->sendFrame("PWS   ");
    const auto all = a->request("PWA0", "PWE");
    ASSERT_EQ(all.size(), 5u);
    const std::string note = all[3].substr(3);
    EXPECT_EQ(note.substr(0, 6), "4     ");
    EXPECT_EQ(note.substr(6, 16).size(), 16u);
    EXPECT_EQ(note.substr(22, 15), "demo1          ");
    EXPECT_EQ(note.substr(37), "Erster Zettel\\nmit zwei Zeilen");
    EXPECT_EQ(a->request("PWA3     ", "PWE").size(), 2u);
    EXPECT_EQ(a->request("PWA4     ", "PWE").size(), 1u);
}

TEST(Chat, UserListAndLinesFollowTheRoom)
{
    ServerHarness h;
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    auto enterA = a->request("LIVW", "CHA");
    ASSERT_EQ(enterA.size(), 3u);
    EXPECT_EQ(enterA[0], "ULN");
    EXPECT_EQ(enterA[1], "ULDJ;1;demo1;16;");
    auto enterB = b->request("LIVN", "CHA");
    EXPECT_EQ(enterB.size(), 4u);
    EXPECT_EQ(a->readFrame(), "ULDN;1;demo2;16;");
    EXPECT_NE(a->readFrame().value_or(std::string()).find(" betritt den Chat"), std::string::npos);

    // Own lines and whispers come in the named styles of the chat view
    // (marker "›" and the style number: 16/15 own, 12/11 to me, 14/15 mine).
    const std::string m = "\xE2\x80\xBA";
    b->sendFrame("SAYHallo zusammen");
    EXPECT_EQ(a->readFrame(), "CHA(demo2) Hallo zusammen");
    EXPECT_EQ(b->readFrame(), "CHA" + m + "\x10(demo2)" + m + "\x0f Hallo zusammen");
    b->sendFrame("SAY.m demo1 nur für dich");
    EXPECT_EQ(a->readFrame(), "CHA" + m + "\x0c(*demo2*)" + m + "\x0b nur für dich");
    EXPECT_EQ(b->readFrame(), "CHA" + m + "\x0e(+demo1+)" + m + "\x0f nur für dich");
    b->sendFrame("SAY.W demo1");
    const auto ding = a->readFrame();
    ASSERT_TRUE(ding);
    EXPECT_EQ(ding->substr(7), "* DING! von demo2"); // after "CHA", the style marker and its number
    b->sendFrame("CHSW");
    EXPECT_EQ(a->readFrame(), "ULCJdemo2");
    b->readFrame();
    b->sendFrame("SAY.c 7");
    EXPECT_NE(a->readFrame().value_or(std::string()).find("wechselt"), std::string::npos);
    EXPECT_EQ(a->readFrame(), "ULR7;demo2");
    b->sendFrame("SAYim anderen Raum");
    a->sendFrame("NOP");
    b.reset();
    EXPECT_EQ(a->readFrame(), "ULWdemo2");
    // Field 5: demo2 has finished one rated demo game.
    EXPECT_EQ(lastFrame(a->request("GUDdemo2", "GUD")), "GUDdemo2;Dieter;Beispiel;1380;1;;");
}

TEST(Chat, AFloodIsCutToABurstAndThenOneLineAnIntervalWithANoticeForEachRefusedLine)
{
    ServerOptions options;
    options.sayBurst = 5; // five lines at once, then one line in two seconds
    options.sayIntervalMs = 2000;
    ServerHarness h(true, options);
    auto a = h.login("demo1");
    auto b = h.login("demo2");
    a->request("LIVW", "CHA");
    b->request("LIVW", "CHA");
    a->readFrame(300); // demo2 entering
    const auto flood = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        b->sendFrame("SAYZeile " + std::to_string(i));
    // The sender sees its own five lines and a notice naming each refused one.
    const auto own = b->request("GUDdemo1", "GUD"); // all twenty handled
    int notices = 0;
    std::string last;
    for (const auto& f : own) {
        if (f.find("Zeile nicht gesendet") != std::string::npos) {
            ++notices;
            last = f;
        }
    }
    int delivered = 0;
    while (auto f = a->readFrame(300))
        delivered += f->rfind("CHA(demo2) Zeile", 0) == 0 ? 1 : 0;
    EXPECT_EQ(delivered, 5);
    EXPECT_EQ(notices, 15);
    EXPECT_NE(last.find("Zeile 19"), std::string::npos) << last;
    // After an interval one more line goes out, the next is refused again.
    std::this_thread::sleep_until(flood + std::chrono::milliseconds(2200));
    b->sendFrame("SAYspäter");
    b->sendFrame("SAYzu früh");
    EXPECT_EQ(a->readFrame(1000).value_or(""), "CHA(demo2) später");
    EXPECT_EQ(a->readFrame(300), std::nullopt);
}

TEST(Chat, DiagramsArriveMarkedAndTypedMarkupIsDefused)
{
    ServerHarness h;
    auto a = h.login("demo1");
    a->request("LIVW", "CHA");
    // Frames of the harness are UTF-8; on the wire "›" is byte 155, "œ" 156.
    const std::string style = "\xE2\x80\xBA";
    const std::string normal = std::string(1, '\0');
    struct Case {
        const char* typed;
        std::string shown;
    };
    const Case cases[] = {
        // A readable position becomes a diagram, then the normal style again.
        {"sieh fen(8/8/8/8/8/8/8/K6k w - - 0 1) an", "sieh " + style +
                                                         "\x01"
                                                         "fen(8/8/8/8/8/8/8/K6k w - - 0 1)" +
                                                         style + normal + " an"},
        // Not a position, or not closed: left as typed.
        {"FEN(garbage) und FEN(8/8", "FEN(garbage) und FEN(8/8"},
        // Typed markup bytes cannot switch styles or insert pictures.
        {"\xE2\x80\xBA"
         "2rot \xC5\x93"
         "5 c\xC5\x93ur",
         ">2rot oe5 coeur"},
    };
    for (const Case& c : cases) {
        a->sendFrame(std::string("SAY") + c.typed);
        EXPECT_EQ(a->readFrame(), "CHA" + style + "\x10(demo1)" + style + "\x0f " + c.shown)
            << c.typed;
    }
    // Whispers and actions go the same way; a secret room is below 0.
    a->sendFrame("SAY.m demo1 FEN(8/8/8/8/8/8/8/K6k w - - 0 1)");
    EXPECT_EQ(a->readFrame(), "CHA" + style + "\x0c(*demo1*)" + style + "\x0b " + style +
                                  "\x01"
                                  "FEN(8/8/8/8/8/8/8/K6k w - - 0 1)" +
                                  style + normal);
    a->readFrame();
    a->sendFrame("SAY.c -05");
    a->readFrame();
    EXPECT_EQ(a->readFrame(), "ULR-5;demo1");
}

} // namespace
} // namespace qv::server::test
