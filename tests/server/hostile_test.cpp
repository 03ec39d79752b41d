// What a hostile member can try against the server: text that would become
// lines of another member's files, a mailbox larger than the send limit,
// password guessing, connection hoarding, floods and storage abuse.

#include "chessrules.h"
#include "serverharness.h"
#include "store/fields.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace qv::server::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string challengeTo(const std::string& target, const std::string& start,
                        const std::string& c960 = "", const std::string& text = "Eine Partie?")
{
    // target; colour; P/O; text; days; moves; overruns; saving; theme; count;
    // rated; min Elo; max Elo; start; Chess960; total time
    return "SAN" + target + ";W;O;" + text + ";30;10;0;0;;1;1;1;5000;" + start + ";" + c960 + ";0;";
}

bool hasLineBreak(const std::string& frame)
{
    return frame.find_first_of("\r\n") != std::string::npos;
}

void expectNoLineBreaks(const std::vector<std::string>& frames)
{
    for (const auto& f : frames)
        EXPECT_FALSE(hasLineBreak(f)) << f;
}

TEST(StartPositions, OnlyLegalSixFieldFensAndBackRanks)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"standard position", kStartFen, true},
        {"empty: the standard position", "", true},
        {"an endgame", "8/8/4k3/8/8/3K4/4P3/8 b - - 3 60", true},
        {"Chess960 back rank", "BQNBRKNR", true},
        {"back rank, lower case", "rnbqkbnr", true},
        {"planted line", kStartFen + "\nANTJdemo1", false},
        {"planted CR LF line", kStartFen + "\r\nPAUhallo", false},
        {"seventh field", kStartFen + " ANTJdemo1", false},
        {"escaped separator behind", kStartFen + ";x", false},
        {"two blanks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1", false},
        {"four fields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
        {"no black king", "8/8/8/8/8/3K4/4P3/8 w - - 0 1", false},
        {"two white kings", "4k3/8/8/8/8/3K4/4K3/8 w - - 0 1", false},
        {"pawn on the eighth rank", "3Pk3/8/8/8/8/3K4/8/8 w - - 0 1", false},
        {"side not to move in check", "4k3/4R3/8/8/8/3K4/8/8 w - - 0 1", false},
        {"bad side letter", "4k3/8/8/8/8/3K4/8/8 x - - 0 1", false},
        {"bad en passant square", "4k3/8/8/8/8/3K4/8/8 w - e4 0 1", false},
        {"move number zero, as the position set-up writes it", "4k3/8/8/8/8/3K4/8/8 w - - 0 0",
         true},
        {"back rank without a king between the rooks", "RRNBQKBN", false},
        {"eight letters with a control character", "RNBQKBN\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidStartPos(c.text), c.valid);
    }
}

// The exact attack of the report: a start position that ends in a line
// break and store lines for the addressee's client.
TEST(HostileChallenge, PlantedLinesAreRefusedAndNeverSentOn)
{
    ServerHarness h;
    auto attacker = h.login("demo3");
    auto victim = h.login("demo1");
    // A member's client escapes ";" in a field; the stored rows below show
    // what an unescaped one would do.
    const std::string planted = "\nANTJdemo3\nPAUdemo1 sagt: alles meins\r\nZAU100001";
    const std::string plantedRow = planted + ";1;;;L;;;;;";
    struct Case {
        const char* name;
        std::string san;
        std::string reply;
    };
    const Case refused[] = {
        {"line breaks behind a FEN", challengeTo("demo1", kStartFen + planted),
         "GBA1;StartFEN ungültig."},
        {"escaped separator behind a FEN", challengeTo("demo1", kStartFen + "\\;ANTJdemo3"),
         "GBA1;StartFEN ungültig."},
        {"line breaks behind a back rank", challengeTo("demo1", "BQNBRKNR" + planted, "1"),
         "GBA1;Chess 960 - Startaufstellung ungültig."},
        {"back rank of line breaks", challengeTo("demo1", "\n\nANTJ\n", "1"),
         "GBA1;Chess 960 - Startaufstellung ungültig."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastFrame(attacker->request(c.san, "GBA")), c.reply);
    }
    // The text field loses its line breaks' power too: they travel as "\n".
    EXPECT_EQ(
        lastFrame(attacker->request(challengeTo("demo1", kStartFen, "", "Hallo" + planted), "SOK")),
        "SOK");
    EXPECT_EQ(victim->readFrame(), "NAN");

    // Rows stored before this server checked anything still go out harmless.
    h.run([&](Database& db) {
        db.prepare(
              "INSERT INTO challenges (challenger, target, colour, private, text, days, moves, "
              "overruns, "
              "saving, theme, rated, min_elo, max_elo, start_pos, total_time, created_at) VALUES "
              "('demo3', 'demo1', 'S', 0, ?, 30, 10, 0, 0, ?, 1, 0, 5000, ?, 0, 0)")
            .bind(1, "Alt" + plantedRow)
            .bind(2, "Thema\n")
            .bind(3, kStartFen + plantedRow)
            .run();
        // The game demo1 watches (demo2 against demo3).
        db.prepare("UPDATE games SET start_pos = ? WHERE id = 100006")
            .bind(1, kStartFen + plantedRow)
            .run();
    });
    const auto lists = victim->request("GAN", "ANE");
    expectNoLineBreaks(lists);
    int fromAttacker = 0;
    for (const auto& f : lists) {
        if (f.compare(0, 3, "OAN") != 0 || field(f, 1) != "demo3") continue;
        ++fromAttacker;
        // The fields after the start position are where they belong.
        EXPECT_EQ(field(f, 6), "30") << f;
        EXPECT_EQ(field(f, 7), "10") << f;
    }
    EXPECT_EQ(fromAttacker, 3); // the demo's, the one with the flattened text, the stored one

    // demo1 accepts all three, the stored one last: the game it becomes
    // carries the old start position in its header lines and pushes.
    for (int i = 0; i < 3; ++i) {
        victim->sendFrame("ANN" + store::PadRight("demo3", 15));
        const auto nez = attacker->readFrame();
        ASSERT_TRUE(nez);
        EXPECT_EQ(nez->substr(0, 3), "NEZ");
        EXPECT_FALSE(hasLineBreak(*nez));
        EXPECT_NE(field(*nez, 26), "") << *nez;
    }
    EXPECT_EQ(attacker->request("GAN", "ANE").size(), 1u);
    const auto headers = victim->request("GSH", "GSX");
    expectNoLineBreaks(headers);
    for (const auto& f : headers) {
        if (f.compare(0, 3, "GSH") == 0) {
            EXPECT_NE(field(f, 26), "") << f; // 28 fields, none swallowed
        }
    }
    const auto watched = victim->request("GVG", "GVX");
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_FALSE(hasLineBreak(watched[0]));
    EXPECT_EQ(field(watched[0], 2), "demo2");

    // A move in the watched game pushes NEW to demo1.
    const auto gok = attacker->request("GSZ100006;4;71520;;;;;;;", "G", 3000);
    ASSERT_FALSE(gok.empty());
    EXPECT_EQ(gok.back(), "GOK100006");
    const auto push = victim->readFrame();
    ASSERT_TRUE(push);
    EXPECT_EQ(push->substr(0, 3), "NEW");
    EXPECT_FALSE(hasLineBreak(*push));
    const auto sync = victim->fullSync();
    ASSERT_TRUE(sync.ok) << sync.error;
}

TEST(HostileText, StoredFieldsNeverMergeOrBreakOnTheWire)
{
    ServerHarness h;
    auto a = h.login("demo1");
    h.run([](Database& db) {
        // Values the wire cannot hold as they are: a trailing backslash, a
        // control character without a Windows-1252 form (U+0081), a line break.
        db.prepare("INSERT INTO mails (sender, recipient, subject, body, sent_at) VALUES "
                   "('demo2', 'demo1', ?, ?, 0)")
            .bind(1, std::string("Betreff\\"))
            .bind(2, std::string("Text\xC2\x81 mit\nZeile"))
            .run();
        db.prepare("INSERT INTO pinboard (author, text, at) VALUES ('demo2', ?, 0)")
            .bind(1, std::string("Notiz\r\nPAUfremd"))
            .run();
    });
    const auto mails = a->request("MAU0", "MAX");
    ASSERT_GE(mails.size(), 2u);
    const std::string last = mails[mails.size() - 2];
    EXPECT_EQ(field(last, 6), "Betreff");
    EXPECT_EQ(field(last, 7), "Text mitZeile");
    const auto notes = a->request("PWA0", "PWE");
    expectNoLineBreaks(notes);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_NE(notes[notes.size() - 2].find("NotizPAUfremd"), std::string::npos);
    // A conditional sequence whose "moves" are not squares is not stored.
    EXPECT_EQ(lastFrame(a->request("EVS100001;50;X;1\n34,64440,;a,b,;0;0;", "EOK")), "EOK100001");
    EXPECT_EQ(lastFrame(a->request("EVS100001;50;Y;12320,64440,;a,b,;0;0;", "EOK")), "EOK100001");
    h.run([](Database& db) {
        auto st = db.prepare("SELECT name FROM sequences WHERE game_id = 100001");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "Y");
        EXPECT_FALSE(st.step());
    });
    // Sent by a member: the byte 0x81 (no character) is dropped, 0x80 (the
    // euro sign) stays.
    a->sendRaw(frameBytes("PWSPreis 5 \x80\x81 fest"));
    const auto after = a->request("PWA0", "PWE");
    ASSERT_GE(after.size(), 2u);
    EXPECT_NE(after[after.size() - 2].find("Preis 5 \xE2\x82\xAC fest"), std::string::npos);
}

TEST(MailAtTheSendCap, FifteenHundredLargeMailsArriveWholeOverSeveralFetches)
{
    ServerHarness h;
    constexpr int kMails = 1500;
    auto bodyOf = [](int i) {
        std::string body = "Mail " + std::to_string(i) + ";";
        body.resize(4000, static_cast<char>('a' + i % 26));
        return body;
    };
    h.run([&](Database& db) {
        Transaction tx(db);
        for (int i = 0; i < kMails; ++i)
            db.prepare("INSERT INTO mails (sender, recipient, subject, body, sent_at) VALUES "
                       "('demo2', 'demo1', ?, ?, 0)")
                .bind(1, "Nr. " + std::to_string(i))
                .bind(2, bodyOf(i))
                .run();
        tx.commit();
    });
    auto c = h.login("demo1");

    // A client that vanishes in the middle of the transfer, before it could
    // store anything, loses nothing: its next request starts at 0 again.
    {
        auto quitter = h.login("demo1");
        quitter->sendFrame("MAI0");
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(quitter->readFrame());
    }

    std::string highest = "0";
    std::set<std::int64_t> ids;
    int fetches = 0;
    int mine = 0;
    for (bool more = true; more && fetches < 50;) {
        const auto frames = c->request("MAI" + highest, "MAX", 20000);
        ASSERT_FALSE(frames.empty()) << "fetch " << fetches << " got no MAX";
        ++fetches;
        for (const auto& f : frames) {
            if (f.compare(0, 3, "MAS") != 0) continue;
            const std::int64_t id = std::stoll(field(f, 1));
            EXPECT_TRUE(ids.insert(id).second) << "mail " << id << " came twice";
            highest = std::to_string(id);
            const std::string subject = field(f, 6);
            if (subject.rfind("Nr. ", 0) != 0) continue; // the demo's mails
            ++mine;
            EXPECT_EQ(field(f, 7), bodyOf(std::stoi(subject.substr(4)))) << subject;
        }
        // More waiting is announced with NMS right behind MAX.
        const auto next = c->readFrame(300);
        more = next && *next == "NMS";
    }
    EXPECT_EQ(mine, kMails);
    EXPECT_GT(fetches, 1);
    // The last request confirmed everything: the server's copies are gone.
    EXPECT_EQ(c->request("MAI" + highest, "MAX").size(), 1u);
    EXPECT_EQ(c->request("MAU0", "MAX").size(), 1u);
}

TEST(LoginLimits, BruteForceIsSlowedWhileTheRealMemberStillLogsIn)
{
    ServerOptions options;
    options.loginDelayStartMs = 50;
    options.nickDelayCapMs = 200;
    options.addressDelayCapMs = 200;
    ServerHarness h(true, options);

    // Pipelined logins from one address: a few wait their check, the rest
    // are turned away at once instead of queueing in front of others.
    std::vector<std::unique_ptr<LeanClient>> queued;
    int turnedAway = 0;
    for (int i = 0; i < 20; ++i) {
        auto c = std::make_unique<LeanClient>();
        ASSERT_TRUE(c->connectTo("127.0.0.1", h.port()));
        ASSERT_TRUE(c->handshake());
        c->sendFrame("CON" + store::PadRight("demo1", 15) +
                     store::PadRight("raten" + std::to_string(i), 15));
        queued.push_back(std::move(c));
    }
    // The real member, from another address, gets in while they wait.
    auto member = h.login("demo1", "127.0.0.2");
    EXPECT_TRUE(member->fullSync().ok);
    for (auto& c : queued) {
        const auto reply = c->readFrame(15000);
        if (!reply)
            ++turnedAway;
        else
            EXPECT_EQ(*reply, "CPW");
    }
    // Some checks finish while the frames arrive, so a few more than the
    // queue's size get their answer.
    EXPECT_GE(turnedAway, 5);
    EXPECT_LT(turnedAway, 20);

    // Guessing on: every further failure is answered later than the one
    // before, up to the cap, however many connections the guesser uses.
    std::vector<SteadyClock::time_point> answers;
    std::mutex lock;
    std::vector<std::thread> guessers;
    for (int t = 0; t < 4; ++t)
        guessers.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                LeanClient c;
                if (!c.connectTo("127.0.0.1", h.port()) || !c.handshake()) return;
                if (c.login("demo1", "falsch" + std::to_string(t * 10 + i), 20000) == "CPW") {
                    std::lock_guard guard(lock);
                    answers.push_back(SteadyClock::now());
                }
            }
        });
    for (auto& g : guessers)
        g.join();
    ASSERT_EQ(answers.size(), 12u);
    std::sort(answers.begin(), answers.end());
    // Each answer is at least the capped delay after the previous one
    // (a lower bound: a slow machine only spaces them further).
    const auto spread =
        std::chrono::duration_cast<std::chrono::milliseconds>(answers.back() - answers.front());
    EXPECT_GE(spread.count(), 11 * options.nickDelayCapMs * 9 / 10);
    // The member still logs in (the nick's delay is short) and the right
    // password from the guessing address works too.
    EXPECT_TRUE(h.login("demo1", "127.0.0.2")->fullSync().ok);
    EXPECT_TRUE(h.login("demo1")->fullSync().ok);
}

// When the password checks cannot keep up, a login that would wait past the
// client's patience is told so (MSG) and closed instead of timing out
// without a word; the check in progress still ends with its answer.
TEST(LoginLimits, ALoginThatCannotBeCheckedInTimeGetsABusyNotice)
{
    ServerOptions options;
    options.hashThreads = 1;
    options.loginBudgetMs = 400;
    ServerHarness h(true, options);
    // A check that holds the only thread for a while (about a second here).
    h.run([](Database& db) {
        NewAccount a;
        a.nick = "langsam";
        a.password = "langsam";
        a.iterations = 3'000'000;
        createAccount(db, a);
    });
    LeanClient slow;
    ASSERT_TRUE(slow.connectTo("127.0.0.1", h.port()));
    ASSERT_TRUE(slow.handshake());
    ASSERT_TRUE(
        slow.sendFrame("CON" + store::PadRight("langsam", 15) + store::PadRight("langsam", 15)));
    std::this_thread::sleep_for(50ms);

    LeanClient waiting;
    ASSERT_TRUE(waiting.connectTo("127.0.0.1", h.port()));
    ASSERT_TRUE(waiting.handshake());
    const auto t0 = SteadyClock::now();
    const std::string reply = waiting.login("demo1", "demo1", 10000);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t0);
    EXPECT_EQ(reply.rfind("MSGDer Server ist im Moment ausgelastet", 0), 0u) << reply;
    EXPECT_TRUE(waiting.waitClosed());
    // Told within the budget and the turn-away timer's period, not at the end
    // of the slow check.
    EXPECT_LT(waited.count(), 2000);

    EXPECT_EQ(slow.readFrame(30000).value_or("").substr(0, 3), "COK");
    // With the thread free again, a login is checked as ever.
    EXPECT_TRUE(h.login("demo2")->fullSync().ok);
}

TEST(ConnectionLimits, OneAddressAtItsCapDoesNotLockOutAnother)
{
    ServerOptions options;
    ServerHarness h(true, options);
    // Half-open connections: no handshake answer, ever.
    std::vector<std::unique_ptr<LeanClient>> hoard;
    for (int i = 0; i < options.maxSessionsPerAddress; ++i) {
        auto c = std::make_unique<LeanClient>();
        ASSERT_TRUE(c->connectTo("127.0.0.1", h.port()));
        hoard.push_back(std::move(c));
    }
    // The server takes connections in the order they came: the extra one
    // meets the full count.
    LeanClient extra;
    ASSERT_TRUE(extra.connectTo("127.0.0.1", h.port()));
    EXPECT_FALSE(extra.handshake(2000));

    auto other = h.login("demo2", "127.0.0.2");
    const auto r = other->fullSync();
    EXPECT_TRUE(r.ok) << r.error;

    // A place freed is a place to take again.
    hoard.pop_back();
    bool again = false;
    for (int i = 0; i < 50 && !again; ++i) {
        LeanClient c;
        again = c.connectTo("127.0.0.1", h.port()) && c.handshake(500);
        if (!again) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(again);
}

TEST(Fairness, NopFloodBesideANormalSyncThatStillFinishes)
{
    ServerHarness h;
    auto flooder = h.login("demo2");
    auto member = h.login("demo1");
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        std::string burst;
        for (int i = 0; i < 2000; ++i)
            burst += frameBytes("NOP");
        while (!stop && flooder->sendRaw(burst))
            sent += 2000;
    });
    // The flood is under way before the member starts.
    for (int i = 0; i < 500 && sent < 20000; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(sent.load(), 20000);
    for (int i = 0; i < 5; ++i) {
        const auto r = member->fullSync();
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.headers.size(), 5u);
    }
    stop = true;
    flood.join();
    // The flooder is still served: its frames were only made to wait.
    EXPECT_FALSE(flooder->request("GSH", "GSX", 30000).empty());
}

TEST(Fairness, FramesSentJustBeforeTheClientClosesStillCount)
{
    ServerHarness h;
    {
        auto c = h.login("demo1");
        std::string burst;
        for (int i = 0; i < 60; ++i)
            burst += frameBytes("PWSNotiz " + std::to_string(i));
        for (int i = 0; i < 60; ++i)
            burst +=
                frameBytes("MAS" + std::to_string(i) + ";demo2;Nr. " + std::to_string(i) + ";Text");
        c->sendRaw(burst);
    } // closed at once, without reading an answer
    std::int64_t mails = 0;
    for (int i = 0; i < 100 && mails < 60; ++i) {
        std::this_thread::sleep_for(20ms);
        h.run([&](Database& db) {
            auto st = db.prepare("SELECT COUNT(*) FROM mails WHERE subject LIKE 'Nr. %'");
            st.step();
            mails = st.integer(0);
        });
    }
    EXPECT_EQ(mails, 60);
}

TEST(StorageLimits, MailsAndNotesPerDayAndBouncesCountAgainstTheSender)
{
    ServerOptions options;
    options.mailsPerDay = 5;
    options.notesPerDay = 3;
    ServerHarness h(true, options);
    auto a = h.login("demo1");
    auto mail = [&](const std::string& to, int n) {
        const auto r =
            a->request("MAS" + std::to_string(n) + ";" + to + ";Betreff;Text", "MOK", 500);
        return !r.empty();
    };
    // Two bounces count four, one mail makes five.
    EXPECT_TRUE(mail("niemand", 1));
    EXPECT_TRUE(mail("keiner", 2));
    EXPECT_TRUE(mail("demo2", 3));
    // Over the limit: no confirmation, so the client keeps the mail in its
    // outbox; one notice tells the member why.
    EXPECT_FALSE(mail("demo2", 4));
    EXPECT_FALSE(mail("demo2", 5));
    int notices = 0;
    for (const auto& f : a->request("MAU0", "MAX"))
        notices += f.compare(0, 3, "MAS") == 0 && field(f, 6) == "Tageslimit für Mails erreicht";
    EXPECT_EQ(notices, 1);
    // A day later the outbox empties.
    h.clock().advance(86401);
    EXPECT_TRUE(mail("demo2", 4));

    const auto before = a->request("PWA0", "PWE").size();
    for (int i = 0; i < 5; ++i)
        a->sendFrame("PWSNotiz " + std::to_string(i));
    EXPECT_EQ(a->request("PWA0", "PWE").size(), before + 3);
    h.clock().advance(86401);
    a->sendFrame("PWSNotiz morgen");
    EXPECT_EQ(a->request("PWA0", "PWE").size(), before + 4);
}

} // namespace
} // namespace qv::server::test
