// The handshake, the login and what the server does with clients that
// misbehave: other clients must never notice.

#include "net/protocol.h"
#include "passwords.h"
#include "serverharness.h"
#include "wire.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <thread>

namespace qv::server::test {
namespace {

// Two hashes of one password get different salts, so their digests differ too; verification still
// accepts only that exact password, and case and the empty string both count as different.
TEST(Passwords, SaltedDigestVerifiesOnlyTheRightPassword)
{
    const PasswordHash a = hashPassword("geheim");
    const PasswordHash b = hashPassword("geheim");
    EXPECT_EQ(a.iterations, kDefaultPbkdf2Iterations);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.digest, b.digest);
    EXPECT_TRUE(verifyPassword("geheim", a));
    EXPECT_FALSE(verifyPassword("Geheim", a));
    EXPECT_FALSE(verifyPassword("", a));
}

// Each case uses a fresh connection through handshake and login. An accepted login must then
// answer GSH with frames up to GSX. A refused one must be closed by the server.
TEST(Login, RepliesByAccountAndPassword)
{
    ServerHarness h;
    struct Case {
        const char* nick;
        const char* password;
        const char* reply;
        bool staysOpen;
    };
    // Both demo accounts get the same COK reply. The DEMO2 row shows the nick lookup ignores case,
    // while the password keeps it. An empty nick is treated like an unknown one (CNI), not as a
    // wrong password.
    const Case cases[] = {
        {"demo1", "demo1", "COK1;-1;-1;;0", true},
        {"DEMO2", "demo2", "COK1;-1;-1;;0", true}, // nicks ignore case
        {"demo1", "falsch", "CPW", false},
        {"niemand", "x", "CNI", false},
        {"", "", "CNI", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        LeanClient client;
        ASSERT_TRUE(client.connectTo("127.0.0.1", h.port()));
        ASSERT_TRUE(client.handshake());
        EXPECT_EQ(client.login(c.nick, c.password), c.reply);
        if (c.staysOpen)
            EXPECT_EQ(client.request("GSH", "GSX").empty(), false);
        else
            EXPECT_TRUE(client.waitClosed());
    }
}

// Each case breaks the protocol at a different stage and expects the server to close the link. The
// stages are before the handshake, after the handshake but before login, and in the frame header
// itself.
TEST(Link, ClientsThatBreakTheProtocolAreDisconnected)
{
    ServerHarness h;
    struct Case {
        const char* name;
        bool handshake;
        std::string bytes;
    };
    // The last two cases send only a four-byte frame header with no body. The case names say what
    // the server must read in it: a zero length and a length it refuses.
    const Case cases[] = {
        {"wrong handshake answer", false, "QVCLIENT9\n"},
        {"command before login", true, frameBytes("GSH")},
        {"empty frame", true, std::string("\0\0\0\0", 4)},
        {"announced length too long", true, std::string("\x00\x01\x00\x00", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeanClient client;
        ASSERT_TRUE(client.connectTo("127.0.0.1", h.port()));
        if (c.handshake) {
            ASSERT_TRUE(client.handshake());
        } else {
            // Without a handshake the client sends the wrong answer straight away. Before that it
            // only checks that nothing frame-shaped arrives within 100 ms.
            ASSERT_EQ(client.readFrame(100), std::nullopt); // the greeting is not a frame
        }
        client.sendRaw(c.bytes);
        EXPECT_TRUE(client.waitClosed());
    }
    // A logged-in client that loses the framing goes the same way.
    auto c = h.login("demo1");
    // Unlike the table above, this header reaches a session that is already logged in, so the
    // length check must also hold after login.
    c->sendRaw(std::string("\x7f\xff\xff\xff", 4));
    EXPECT_TRUE(c->waitClosed());
}

// Twelve threads send noise while demo1 syncs five times and expects five headers each time. Once
// the threads are joined, demo1 and a fresh demo2 must still sync, and every game's ply count must
// still match its move rows.
TEST(Link, ArbitraryBytesNeverDisturbOtherClients)
{
    ServerHarness h;
    std::vector<std::thread> noise;
    for (int i = 0; i < 12; ++i) {
        noise.emplace_back([&h, i] {
            // Seeding with the thread index makes each thread's byte stream the same on every run,
            // so a failure can be repeated.
            std::mt19937 rng(static_cast<unsigned>(i));
            LeanClient c;
            if (!c.connectTo("127.0.0.1", h.port())) return;
            // Half of them get past the handshake and the login first.
            if (i % 2 == 0 && (!c.handshake() || c.login("demo3", "demo3").substr(0, 3) != "COK"))
                return;
            for (int round = 0; round < 40; ++round) {
                std::string bytes;
                // Each round builds 0 to 299 random bytes. Every third round (0, 3, 6, …) replaces
                // them with a well-formed frame. Its command is cut from the string at offset
                // rng()%7*3; for example, remainder 2 gives offset 6, which is "MAS". The body is
                // at most the first 60 random bytes.
                const int n = static_cast<int>(rng() % 300);
                for (int k = 0; k < n; ++k)
                    bytes += static_cast<char>(rng() & 0xFF);
                // Now and then a well-formed frame with a random body.
                if (round % 3 == 0)
                    bytes =
                        frameBytes(std::string("GSZSAYMASEVSGVWPWSOHQ").substr(rng() % 7 * 3, 3) +
                                   bytes.substr(0, 60));
                // A failed send means the server has already closed this link, so the thread stops
                // early.
                if (!c.sendRaw(bytes)) return;
            }
            c.waitClosed(200);
        });
    }
    auto good = h.login("demo1");
    for (int i = 0; i < 5; ++i) {
        const auto r = good->fullSync();
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.headers.size(), 5u);
    }
    for (auto& t : noise)
        t.join();
    EXPECT_TRUE(good->fullSync().ok);
    auto later = h.login("demo2");
    EXPECT_TRUE(later->fullSync().ok);
    // The noise left every game whole.
    h.run([](Database& db) {
        // This counts the games whose stored plies differ from their number of move rows. Zero
        // means no move was left half-written.
        auto st = db.prepare("SELECT COUNT(*) FROM games g WHERE plies <> (SELECT COUNT(*) FROM "
                             "moves m WHERE m.game_id = g.id)");
        st.step();
        EXPECT_EQ(st.integer(0), 0);
    });
}

TEST(Link, RandomPayloadsForEveryCommandLeaveServerAndDataSound)
{
    // Every listed command, plus the unknown XYZ, is fed 60 frames of random pieces. After each
    // command a GSH round trip must still succeed within 10 s.
    ServerHarness h;
    const char* commands[] = {
        "NOP", "QVL", "ADM", "GSH", "GSK", "GSZ", "EVS", "GVW", "GVG", "GSW", "GBR", "SAN", "GAN",
        "ANN", "ABL", "OHG", "OHQ", "MAS", "MAU", "MAI", "MRE", "MST", "PWS", "PWA", "LIV", "SAY",
        "CHS", "GUD", "SNI", "PSU", "REL", "PSG", "LAN", "LIS", "THG", "GUR", "GUS", "BZR", "GBP",
        "MVE", "MVS", "CON", "XYZ", "GUI", "LOK", "LNO", "ABR", "ZUG", "ZAF", "ZRA", "STP", "SEN"};
    // Pieces that reach deep into the parsers: real ids, move codes, nicks,
    // separators, escapes, long and non-ASCII text.
    const std::string pieces[] = {"100001",
                                  "100002",
                                  "100004",
                                  "999999",
                                  "-1",
                                  "1",
                                  "2",
                                  "0",
                                  "63530",
                                  "14340",
                                  "9999F",
                                  "demo2",
                                  "demo1",
                                  "niemand",
                                  ";",
                                  ";",
                                  ";",
                                  "\\",
                                  "\\;",
                                  ",",
                                  "R",
                                  "L",
                                  "N",
                                  "G",
                                  "W",
                                  "S",
                                  "?",
                                  "%",
                                  "*",
                                  "_",
                                  " ",
                                  "Grüße",
                                  "\xE2\x80\xBA",
                                  std::string(300, 'z'),
                                  "1;",
                                  ".m demo2 x",
                                  ".c -5",
                                  ".W demo2",
                                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"};
    // The fixed seed makes the sequence of payloads the same on every run.
    std::mt19937 rng(20261213);
    auto fuzzer = h.login("demo1");
    auto witness = h.login("demo2");
    // A live game between the two, so that live moves reach their checks.
    fuzzer->request("LIVW", "CHA");
    witness->request("LIVW", "CHA");
    fuzzer->sendFrame("LANW;demo2;300;1;0;;");
    witness->readUntil("LAN");
    witness->sendFrame("LOKdemo1");
    ASSERT_FALSE(fuzzer->readUntil("STR").empty());
    int sent = 0;
    for (const char* cmd : commands) {
        for (int i = 0; i < 60; ++i) {
            std::string text = cmd;
            // Each frame is the command name followed by 0 to 11 pieces. A piece like ";" appears
            // three times in the table, so separators are picked more often.
            const int n = static_cast<int>(rng() % 12);
            for (int k = 0; k < n; ++k)
                text += pieces[rng() % std::size(pieces)];
            ASSERT_TRUE(fuzzer->sendFrame(text)) << text;
            ++sent;
        }
        // Keep the two in step so that the server's answers never pile up.
        ASSERT_FALSE(fuzzer->request("GSH", "GSX", 10000).empty()) << "after " << cmd;
    }
    // There are 52 commands at 60 frames each, so 3120 frames are sent when no assert has stopped
    // the loop.
    EXPECT_GT(sent, 2000);
    const auto r = witness->fullSync();
    EXPECT_TRUE(r.ok) << r.error;
    h.run([](Database& db) {
        auto st = db.prepare("SELECT COUNT(*) FROM games g WHERE plies <> (SELECT COUNT(*) FROM "
                             "moves m WHERE m.game_id = g.id)");
        st.step();
        EXPECT_EQ(st.integer(0), 0);
    });
}

// The idle timeout is 400 ms. The busy client sends a NOP every 150 ms for about 900 ms, so the
// gap never reaches the timeout. The idle client sends nothing and must be closed within the
// one-second wait.
TEST(Link, IdleClientsAreDroppedAndNopKeepsThemAlive)
{
    ServerOptions options;
    options.idleTimeoutMs = 400;
    ServerHarness h(true, options);
    auto busy = h.login("demo1");
    auto idle = h.login("demo2");
    for (int i = 0; i < 6; ++i) {
        busy->sendFrame("NOP");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_TRUE(idle->waitClosed(1000));
    EXPECT_FALSE(busy->request("GSH", "GSX").empty());
}

TEST(Link, ClientThatStopsReadingIsDroppedAndOthersCarryOn)
{
    ServerOptions options;
    // The 150 notes of 190 bytes make each PWA0 answer large. So 400 unread answers exceed the 256
    // KB unsent cap many times over, and the server must drop greedy while demo2 still syncs.
    options.maxUnsentBytes = 256 * 1024;
    ServerHarness h(true, options);
    h.run([](Database& db) {
        for (int i = 0; i < 150; ++i)
            db.prepare("INSERT INTO pinboard (author, text, at) VALUES ('demo3', ?, 0)")
                .bind(1, std::string(190, 'x'))
                .run();
    });
    auto greedy = h.login("demo1");
    auto other = h.login("demo2");
    // About 36 KB of answer per request, none of it read.
    std::string burst;
    for (int i = 0; i < 400; ++i)
        burst += frameBytes("PWA0");
    greedy->sendRaw(burst);
    EXPECT_TRUE(greedy->waitClosed(10000));
    const auto r = other->fullSync();
    EXPECT_TRUE(r.ok) << r.error;
}

// The account made with addUser("chef", true) sends ADM orders. QVL is forwarded to demo1 alone,
// and the message addressed to "*" reaches demo1 as MSG.
TEST(Link, AdministratorOrdersReachTheMember)
{
    ServerHarness h;
    h.addUser("chef", true);
    auto admin = h.login("chef");
    auto member = h.login("demo1");
    auto plain = h.login("demo2");
    EXPECT_FALSE(admin->request("ADMQVL;demo1;DISCONNECT;", "ADMOK").empty());
    EXPECT_EQ(member->readFrame(), "QVLDISCONNECT;");
    EXPECT_FALSE(admin->request("ADMMSG;*;Wartung um 3 Uhr", "ADMOK").empty());
    EXPECT_EQ(member->readFrame(), "MSGWartung um 3 Uhr");
    // The clock moves for everybody: demo1 has been thinking a day longer.
    const auto before = member->request("GSH", "GSX");
    // ADV moves the server clock by 86400 seconds. Field 19 of the third GSH frame, counted in
    // days, must grow by exactly 1.
    EXPECT_FALSE(admin->request("ADMADV;86400", "ADMOK").empty());
    const auto after = member->request("GSH", "GSX");
    EXPECT_EQ(std::stoll(field(after[2], 19)) - std::stoll(field(before[2], 19)), 1); // in days
    // A member without the right gets no answer and changes nothing.
    plain->sendFrame("ADMQVL;demo1;QUIT;");
    EXPECT_EQ(member->readFrame(300), std::nullopt);
}

// The half frame for 100001 must leave its three plies untouched. The whole move for 100002 may or
// may not be stored, but in either case plies and move rows must agree for every game.
TEST(Link, ClientVanishingMidExchangeLeavesTheDatabaseConsistent)
{
    ServerHarness h;
    {
        auto c = h.login("demo2");
        // Half a frame of a move, then gone.
        const std::string frame = frameBytes("GSZ100001;4;63530;d6;;;;;;;");
        c->sendRaw(frame.substr(0, frame.size() / 2));
    }
    {
        auto c = h.login("demo1");
        // A whole move, gone before the answer.
        c->sendFrame("GSZ100002;2;63430;d5;;;;;;;");
    }
    auto check = h.login("demo1");
    const auto r = check->fullSync();
    ASSERT_TRUE(r.ok) << r.error;
    h.run([](Database& db) {
        auto st = db.prepare(
            "SELECT id, plies, (SELECT COUNT(*) FROM moves m WHERE m.game_id = g.id) FROM games g");
        while (st.step()) {
            SCOPED_TRACE(st.integer(0));
            EXPECT_EQ(st.integer(1), st.integer(2));
            if (st.integer(0) == 100001) {
                EXPECT_EQ(st.integer(1), 3); // the half frame did nothing
            }
        }
    });
}

// The schema carries a version: an old database (from before the version, or
// from an earlier step) is brought up to date with its rows kept, and a
// database of a newer server is refused rather than misread.
TEST(Database, SchemaStepsBringOldDatabasesUpAndRefuseNewerOnes)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("old.db")).toStdString();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        // The accounts and games of a first release: none of the later columns.
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE accounts (id INTEGER PRIMARY KEY, nick TEXT NOT NULL "
                               "UNIQUE COLLATE NOCASE, salt BLOB NOT NULL, hash BLOB NOT NULL, "
                               "iterations INTEGER NOT NULL, first_name TEXT NOT NULL DEFAULT '', "
                               "last_name TEXT NOT NULL DEFAULT '', elo INTEGER NOT NULL DEFAULT "
                               "1200, game_licences INTEGER NOT NULL DEFAULT -1, "
                               "tournament_licences INTEGER NOT NULL DEFAULT -1, member_until "
                               "TEXT NOT NULL DEFAULT '', admin INTEGER NOT NULL DEFAULT 0);"
                               "INSERT INTO accounts (nick, salt, hash, iterations) VALUES "
                               "('alt', 'x', 'y', 1000);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    {
        Database db;
        db.open(path);
        EXPECT_EQ(db.schemaVersion(), 3);
        // After the upgrade, the old row must read email as an empty string and visits as zero.
        auto st = db.prepare("SELECT nick, email, visits FROM accounts");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "alt");
        EXPECT_EQ(st.text(1), "");
        EXPECT_EQ(st.integer(2), 0);
        // Each statement names a column or table that only the upgrade adds.
        db.prepare("SELECT rapid_time FROM games").run();
        db.prepare("SELECT nick FROM vacations").run();
        db.prepare("SELECT id, name, vacation_days FROM tournaments").run();
    }
    {
        Database again; // a second start changes nothing
        again.open(path);
        EXPECT_EQ(again.schemaVersion(), 3);
        // Raising user_version to 99 makes the file look like the database of a newer server, so
        // the next open must throw DatabaseError.
        again.exec("PRAGMA user_version = 99");
    }
    Database newer;
    EXPECT_THROW(newer.open(path), DatabaseError);
}

} // namespace
} // namespace qv::server::test
