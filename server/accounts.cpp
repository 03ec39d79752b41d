/*
 * Creates member accounts and fills a database with fixed demo data or with generated load-test
 * data. createAccount checks the nick and hashes the password unless a finished hash is handed in,
 * and both seeders build on it. The seeders write games through addGame, which replays each move
 * through GamePosition so every stored move is legal and carries its SAN, then inserts the game
 * row and one moves row per ply. createDemoData and createLoadData each run inside one Transaction
 * and commit it only at their end.
 */
#include "accounts.h"

#include "chessrules.h"
#include "gamerow.h"
#include "passwords.h"
#include "servclock.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace qv::server {

// Only ASCII letters, digits, '-', '.' and '_' pass, and the length is 1 to 15 bytes; every byte
// of a multibyte UTF-8 letter fails the range tests, so "Jörg" is refused while "j.o-e_1" is
// accepted.
bool isValidNick(const std::string& nick)
{
    if (nick.empty() || nick.size() > 15) return false;
    for (char c : nick) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Returns false and writes nothing for an invalid or taken nick; otherwise inserts one row and
// returns true.
bool createAccount(Database& db, const NewAccount& a)
{
    if (!isValidNick(a.nick)) return false;
    {
        auto st = db.prepare("SELECT 1 FROM accounts WHERE nick = ?");
        st.bind(1, a.nick);
        if (st.step()) return false;
    }
    // A hash passed in is stored as it is, with its own iteration count; otherwise the password is
    // hashed with the given count, or with the default when that count is zero or negative.
    const PasswordHash h =
        a.hash
            ? *a.hash
            : hashPassword(a.password, a.iterations > 0 ? a.iterations : kDefaultPbkdf2Iterations);
    // created_at falls back to the system clock through std::time, not to a ServerClock, when
    // createdAt is zero or negative.
    db.prepare("INSERT INTO accounts (nick, salt, hash, iterations, first_name, last_name, elo, "
               "admin, created_at) VALUES (?,?,?,?,?,?,?,?,?)")
        .bind(1, a.nick)
        .bind(2, h.salt)
        .bind(3, h.digest)
        .bind(4, h.iterations)
        .bind(5, a.firstName)
        .bind(6, a.lastName)
        .bind(7, a.elo)
        .bind(8, a.admin ? 1 : 0)
        .bind(9, a.createdAt > 0 ? a.createdAt : std::int64_t(std::time(nullptr)))
        .run();
    return true;
}

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// One move of a demo game: its move code, the seconds spent before it, and an optional public
// comment and message stored with it.
struct DemoMove {
    const char* code;
    std::int64_t think; // seconds
    const char* comment = "";
    const char* message = "";
};

// Plays the moves through the rules (so the demo can never hold an illegal
// game) with the given think times, finishing at `now`.
std::int64_t addGame(Database& db, GameRow g, const std::vector<DemoMove>& moves, std::int64_t now)
{
    // Counting back from now: the game is created before all the think times plus two hours, so
    // the last move lands two hours before now. With thinks of 3, 20 and 5 hours the game starts
    // at now minus 30 hours, and the moves fall at minus 27, minus 7 and minus 2 hours.
    std::int64_t t = now;
    for (const auto& m : moves)
        t -= m.think;
    t -= 2 * kHour;
    g.createdAt = t;
    g.turnSince = t;
    // Each side's time account starts at the game's days in seconds; timedGame's 40 days give
    // 3456000.
    g.whiteAccount = g.days * kDay;
    g.blackAccount = g.days * kDay;
    auto pos = GamePosition::fromStart(g.startPos);
    // An unreadable start or an illegal move throws a DatabaseError, which leaves the caller
    // before its tx.commit.
    if (!pos) throw DatabaseError("demo start position unreadable");
    struct Row {
        std::string code, san;
        std::int64_t think, at;
        std::string comment, message;
    };
    // Rows are collected first because the moves table needs the game id, which exists only once
    // insertGame has run.
    std::vector<Row> rows;
    GameEnd end = GameEnd::None;
    for (const auto& m : moves) {
        const bool white = pos->whiteToMove();
        auto played = pos->play(m.code);
        if (!played) throw DatabaseError(std::string("demo move illegal: ") + m.code);
        t += m.think;
        ++g.plies;
        // Each move is charged to the mover with the time it was made, after plies has counted it.
        g.chargeMove(white, t);
        rows.push_back({m.code, played->san, m.think, t, m.comment, m.message});
        end = played->end;
    }
    // After a mating move the mated side is to move, so White to move means Black won ("0-1"); no
    // other end is recorded here.
    if (end == GameEnd::Mate) g.finish(pos->whiteToMove() ? "0-1" : "1-0", kEndMate, t);
    const std::int64_t id = insertGame(db, g);
    int ply = 0;
    for (const auto& r : rows) {
        // Plies are numbered from 1; the private column is always empty and each row keeps the
        // time its move was made.
        db.prepare(
              "INSERT INTO moves (game_id, ply, code, san, think, public, private, message, at) "
              "VALUES (?,?,?,?,?,?,'',?,?)")
            .bind(1, id)
            .bind(2, ++ply)
            .bind(3, r.code)
            .bind(4, r.san)
            .bind(5, r.think)
            .bind(6, r.comment)
            .bind(7, r.message)
            .bind(8, r.at)
            .run();
    }
    return id;
}

// A correspondence game with 40 days, 10 moves and both ratings 1200; every other field keeps
// GameRow's defaults, including the standard start.
GameRow timedGame(const char* white, const char* black)
{
    GameRow g;
    g.white = white;
    g.black = black;
    g.days = 40;
    g.moves = 10;
    g.eloW = 1200;
    g.eloS = 1200;
    return g;
}

// A mail counted as read gets a read time one hour after sending; an unread one stores 0.
void addMail(Database& db, const char* from, const char* to, const char* subject, const char* body,
             std::int64_t at, bool read)
{
    db.prepare("INSERT INTO mails (sender, recipient, subject, body, sent_at, read_at) VALUES "
               "(?,?,?,?,?,?)")
        .bind(1, from)
        .bind(2, to)
        .bind(3, subject)
        .bind(4, body)
        .bind(5, at)
        .bind(6, read ? at + kHour : 0)
        .run();
}

} // namespace

// Only demo1 is looked for; if it exists, false is returned before any write. All times are taken
// from the server clock, so the games look current when the server starts.
bool createDemoData(Database& db, const ServerClock& clock, int iterations)
{
    Transaction tx(db);
    {
        auto st = db.prepare("SELECT 1 FROM accounts WHERE nick = 'demo1'");
        if (st.step()) return false;
    }
    const std::int64_t now = clock.now();
    createAccount(db,
                  {"demo1", "demo1", "Dora", "Demo", 1450, false, iterations, now - 400 * kDay});
    createAccount(
        db, {"demo2", "demo2", "Dieter", "Beispiel", 1380, false, iterations, now - 90 * kDay});
    createAccount(db,
                  {"demo3", "demo3", "Dana", "Muster", 1510, false, iterations, now - 30 * kDay});
    // What the web site's profile page holds; demo2 keeps the address to itself.
    struct Profile {
        const char* nick;
        const char* email;
        int share;
        const char* title;
        const char* computer;
        const char* description;
        std::int64_t visits;
    };
    for (const Profile& p :
         {Profile{"demo1", "demo1@example.org", 1, "", "nein,nein",
                  "Spielt gern Spanisch.\\nAntwortet meist am Abend.", 42},
          Profile{"demo2", "demo2@example.org", 0, "", "ja,nein", "", 7},
          Profile{"demo3", "demo3@example.org", 1, "FM", "nein,ja", "Fernschach seit 1990.", 120}})
        db.prepare("UPDATE accounts SET email = ?, share_email = ?, title = ?, computer_use = ?, "
                   "description = ?, visits = ?, last_login = ? WHERE nick = ?")
            .bind(1, p.email)
            .bind(2, p.share)
            .bind(3, p.title)
            .bind(4, p.computer)
            .bind(5, p.description)
            .bind(6, p.visits)
            .bind(7, now - kDay)
            .bind(8, p.nick)
            .run();

    // demo1 has moved, demo2 is to move.
    addGame(db, timedGame("demo1", "demo2"),
            {{"14340", 3 * kHour, "Königsbauer"},
             {"64440", 20 * kHour},
             {"06250", 5 * kHour, "", "Viel Spaß!"}},
            now);
    // demo1 is to move.
    addGame(db, timedGame("demo2", "demo1"),
            {{"13330", 30 * kHour, "", "Hallo, auf eine gute Partie."}}, now);
    // demo2 offered a draw with its last move; demo1 must answer.
    {
        GameRow g = timedGame("demo1", "demo2");
        // The offer is set on the row before addGame stores it, so the game is saved with it
        // already standing.
        g.drawOffer = -1;
        addGame(
            db, g,
            {{"13330", kDay}, {"63430", kDay}, {"12320", 2 * kDay}, {"64540", kDay, "", "Remis?"}},
            now);
    }
    // Finished: demo2 walked into the fool's mate.
    addGame(db, timedGame("demo2", "demo1"),
            {{"15250", kHour}, {"64440", kHour}, {"16360", kHour}, {"73370", kHour, "Matt!"}}, now);
    // Chess960, nothing played yet, demo1 (White) to move.
    {
        GameRow g = timedGame("demo1", "demo2");
        g.startPos = "BQNBRKNR";
        // With no moves, creation and turn time both fall two hours before now.
        addGame(db, g, {}, now);
    }
    // A game demo1 watches.
    const std::int64_t watched =
        addGame(db, timedGame("demo2", "demo3"),
                {{"12320", kHour}, {"64440", 2 * kHour}, {"01220", kHour}}, now);
    // The watches row needs the id that addGame returns.
    db.prepare("INSERT INTO watches (nick, game_id) VALUES ('demo1', ?)").bind(1, watched).run();

    // A rapid correspondence game of two accounts of its own (so the demo
    // accounts' games stay as they are): 30 minutes each in all, rapid1
    // (White) to move for a minute now.
    createAccount(db, {"rapid1", "rapid1", "Rita", "Rasch", 1300, false, iterations});
    createAccount(db, {"rapid2", "rapid2", "Robert", "Flink", 1250, false, iterations});
    {
        GameRow g;
        g.white = "rapid1";
        g.black = "rapid2";
        g.rapidTime = 30 * 60;
        g.eloW = 1300;
        g.eloS = 1250;
        // addGame ends its moves two hours before the time it is given.
        addGame(db, g, {{"14340", 40}, {"64440", 65}}, now - 60 + 2 * kHour);
    }

    // The only bound parameter is created_at; the quoted '?' for colour is literal text, not a
    // placeholder.
    db.prepare("INSERT INTO challenges (challenger, target, colour, private, text, days, moves, "
               "overruns, saving, theme, rated, min_elo, max_elo, start_pos, total_time, "
               "created_at) VALUES ('demo3', 'demo1', '?', 0, 'Lust auf eine Partie?', 30, 10, 0, "
               "0, '', 1, 0, 5000, '', 0, ?)")
        .bind(1, now - kHour)
        .run();
    addMail(db, "demo2", "demo1", "Willkommen", "Hallo demo1,\\n\\nschön, dass du da bist!",
            now - 2 * kDay, false);
    addMail(db, "demo2", "demo1", "Unsere Partien", "Die Remis-Frage steht noch aus.", now - kDay,
            false);
    addMail(db, "demo1", "demo2", "Re: Willkommen", "Danke!", now - kDay, true);
    for (const auto& [author, text] : {std::pair{"demo2", "Wer spielt eine Fernpartie mit mir?"},
                                       std::pair{"demo3", "Das neue Turnier beginnt am Montag."},
                                       std::pair{"demo1", "Grüße an alle!"}})
        db.prepare("INSERT INTO pinboard (author, text, at) VALUES (?,?,?)")
            .bind(1, author)
            .bind(2, text)
            .bind(3, now - kDay)
            .run();
    tx.commit();
    return true;
}

// With count 3 the accounts are load001 to load003, and load003's game goes to load001; a count of
// zero or less creates nothing.
void createLoadData(Database& db, const ServerClock& clock, int count, int iterations)
{
    Transaction tx(db);
    const std::int64_t now = clock.now();
    // "%03d" pads to three digits but keeps longer numbers whole, so 1000 gives load1000; the
    // 16-byte buffer holds "load" and any int's digits.
    auto nameOf = [](int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "load%03d", i);
        return std::string(buf);
    };
    // Hashed once before the loop; every NewAccount points at this one hash, which lives until the
    // function returns.
    const PasswordHash shared =
        hashPassword(kLoadPassword, iterations > 0 ? iterations : kDefaultPbkdf2Iterations);
    for (int i = 1; i <= count; ++i) {
        NewAccount a;
        a.nick = nameOf(i);
        a.hash = &shared;
        createAccount(db, a);
    }
    for (int i = 1; i <= count; ++i) {
        const std::string me = nameOf(i);
        // i % count + 1 wraps the last account round to the first, so each account is White in its
        // own game and Black in its predecessor's.
        const std::string next = nameOf(i % count + 1);
        addGame(db, timedGame(me.c_str(), next.c_str()), {{"14340", kHour}, {"64440", kHour}}, now);
        // The mail comes from the same neighbour, one hour before now, unread.
        addMail(db, next.c_str(), me.c_str(), "Hallo", "Eine Nachricht für den Lasttest.",
                now - kHour, false);
        db.prepare("INSERT INTO pinboard (author, text, at) VALUES (?,?,?)")
            .bind(1, me)
            .bind(2, "Zettel von " + me)
            .bind(3, now)
            .run();
    }
    tx.commit();
}

} // namespace qv::server
