/*
 * Keeps one row of the games table in memory, together with each player's clock-stop spans, and
 * turns it into protocol lines. loadGame reads the columns in the order of kColumns, and bindAll
 * writes them for both saveGame and insertGame. The row's methods work out the side to move, move
 * counts and remaining time from plies, the start text and the two time accounts. After the
 * mover's ply has been counted, chargeMove books that move's think time. rateFinishedGame adjusts
 * both players' elo once a game has a result.
 */
#include "gamerow.h"

#include "chess/fen.h"
#include "serverutil.h"
#include "store/fields.h"
#include "vacations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace qv::server {

namespace {

// Seconds per day; all accounts and times here are in seconds.
constexpr std::int64_t kDay = 86400;

// The order must match the reads in loadGame one for one. rapid_time comes last because migration
// step 2 added it.
constexpr const char* kColumns =
    "id, white, black, start_pos, days, moves, overruns, saving, total_time, rated, private, "
    "tournament, plies, result, end_state, draw_offer, white_account, black_account, white_used, "
    "black_used, turn_since, last_move_at, created_at, ended_at, elo_w, elo_s, white_hidden, "
    "black_hidden, white_seen_end, black_seen_end, rapid_time";

// Rounds toward negative infinity, where C++ division truncates toward zero. Examples: 86399 gives
// 0, -1 gives -1, -86401 gives -2.
std::int64_t floorDays(std::int64_t seconds)
{
    return seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
}

} // namespace

bool GameRow::startsWithWhite() const
{
    // Eight characters are taken as a Chess960 back rank, checked only by length. An empty text or
    // such a rank starts with White; any other text is read as a FEN.
    if (startPos.size() == 8 || startPos.empty()) return true;
    return chess::WhiteToMoveInFen(startPos);
}

bool GameRow::whiteToMove() const
{
    // Example: a FEN with Black to move and plies 1 gives false == false, so White is to move.
    return startsWithWhite() == (plies % 2 == 0);
}

bool GameRow::isWhite(const std::string& nick) const
{
    // Nicks compare case-insensitively, matching the NOCASE columns.
    return lower(nick) == lower(white);
}

bool GameRow::isPlayer(const std::string& nick) const
{
    const std::string n = lower(nick);
    return n == lower(white) || n == lower(black);
}

std::int64_t GameRow::movesMadeBy(bool w) const
{
    // Example with plies 5: if White started, White has 3 moves and Black 2; if Black started,
    // White has 2 and Black 3.
    const std::int64_t whiteMoves = startsWithWhite() ? (plies + 1) / 2 : plies / 2;
    return w ? whiteMoves : plies - whiteMoves;
}

std::int64_t GameRow::thinkSeconds(bool w, std::int64_t from, std::int64_t to) const
{
    if (to <= from) return 0;
    std::int64_t think = to - from;
    // Each stop span is clipped to [from, to] and its overlap removed. Example: from 0 to 100 with
    // a stop from 40 to 60 gives 80.
    for (const TimeSpan& stop : w ? whiteStops : blackStops) {
        const std::int64_t a = std::max(from, stop.from);
        const std::int64_t b = std::min(to, stop.to);
        if (b > a) think -= b - a;
    }
    return think;
}

std::int64_t GameRow::runningThink(std::int64_t now) const
{
    // Only a running game has a turn in progress, and it is timed from turnSince for the side to
    // move.
    return running() ? thinkSeconds(whiteToMove(), turnSince, now) : 0;
}

std::int64_t GameRow::timeLeft(bool w, std::int64_t now) const
{
    std::int64_t left = w ? whiteAccount : blackAccount;
    // The stored account was last updated at a charge, so only the side to move also loses its
    // running think time.
    if (whiteToMove() == w) left -= runningThink(now);
    return left;
}

std::int64_t GameRow::movesLeftInPeriod(bool w) const
{
    // Example: with moves 10 and 23 moves made, 10 - 3 = 7 moves remain in this period.
    if (moves <= 0) return 0;
    return moves - movesMadeBy(w) % moves;
}

void GameRow::chargeMove(bool w, std::int64_t now)
{
    // The caller must already have raised plies, so that movesMadeBy includes this move.
    const std::int64_t think = thinkSeconds(w, turnSince, now);
    std::int64_t& account = w ? whiteAccount : blackAccount;
    (w ? whiteUsed : blackUsed) += think;
    account -= think;
    // movesMadeBy already counts this move: the caller raised plies first.
    if (days > 0 && moves > 0 && movesMadeBy(w) % moves == 0) {
        // At the end of a period the balance carries over as follows. With saving 0, only a
        // deficit carries. With saving 999, all of it carries. Otherwise a surplus carries up to
        // saving days. Then days are added. Example: days 30, saving 5, 8 days left gives 5 + 30 =
        // 35 days.
        std::int64_t carried = account;
        if (saving == 0)
            carried = std::min<std::int64_t>(carried, 0);
        else if (saving != 999)
            carried = std::min(carried, saving * kDay);
        account = carried + days * kDay;
    }
    // Resetting turnSince starts the next turn's clock from this moment.
    turnSince = now;
    lastMoveAt = now;
}

void GameRow::finish(const std::string& r, std::int64_t state, std::int64_t now)
{
    result = r;
    endState = state;
    endedAt = now;
    drawOffer = 0;
    // Both seen-end flags are cleared, so ownHeaderLine shows X to each player until their flag is
    // set again.
    whiteSeenEnd = 0;
    blackSeenEnd = 0;
}

std::optional<GameRow> loadGame(Database& db, std::int64_t id)
{
    auto st = db.prepare(std::string("SELECT ") + kColumns + " FROM games WHERE id = ?");
    st.bind(1, id);
    // An unknown id gives nullopt.
    if (!st.step()) return std::nullopt;
    GameRow g;
    int c = 0;
    g.id = st.integer(c++);
    g.white = st.text(c++);
    g.black = st.text(c++);
    g.startPos = st.text(c++);
    g.days = st.integer(c++);
    g.moves = st.integer(c++);
    g.overruns = st.integer(c++);
    g.saving = st.integer(c++);
    g.totalTime = st.integer(c++);
    g.rated = st.integer(c++);
    g.isPrivate = st.integer(c++);
    g.tournament = st.text(c++);
    g.plies = st.integer(c++);
    g.result = st.text(c++);
    g.endState = st.integer(c++);
    g.drawOffer = st.integer(c++);
    g.whiteAccount = st.integer(c++);
    g.blackAccount = st.integer(c++);
    g.whiteUsed = st.integer(c++);
    g.blackUsed = st.integer(c++);
    g.turnSince = st.integer(c++);
    g.lastMoveAt = st.integer(c++);
    g.createdAt = st.integer(c++);
    g.endedAt = st.integer(c++);
    g.eloW = st.integer(c++);
    g.eloS = st.integer(c++);
    g.whiteHidden = st.integer(c++);
    g.blackHidden = st.integer(c++);
    g.whiteSeenEnd = st.integer(c++);
    g.blackSeenEnd = st.integer(c++);
    g.rapidTime = st.integer(c++);
    // Clock stops are loaded only while the game is running, because runningThink is 0 for any
    // other game.
    if (g.running()) {
        g.whiteStops = clockStops(db, g.white);
        g.blackStops = clockStops(db, g.black);
    }
    return g;
}

namespace {

// The binding order is the SET list with id last. This fits both the UPDATE's WHERE id=? and the
// INSERT's column list, which also ends with id, so all three texts must keep the same order.
void bindAll(Statement& st, const GameRow& g)
{
    int c = 1;
    st.bind(c++, g.white);
    st.bind(c++, g.black);
    st.bind(c++, g.startPos);
    st.bind(c++, g.days);
    st.bind(c++, g.moves);
    st.bind(c++, g.overruns);
    st.bind(c++, g.saving);
    st.bind(c++, g.totalTime);
    st.bind(c++, g.rated);
    st.bind(c++, g.isPrivate);
    st.bind(c++, g.tournament);
    st.bind(c++, g.plies);
    st.bind(c++, g.result);
    st.bind(c++, g.endState);
    st.bind(c++, g.drawOffer);
    st.bind(c++, g.whiteAccount);
    st.bind(c++, g.blackAccount);
    st.bind(c++, g.whiteUsed);
    st.bind(c++, g.blackUsed);
    st.bind(c++, g.turnSince);
    st.bind(c++, g.lastMoveAt);
    st.bind(c++, g.createdAt);
    st.bind(c++, g.endedAt);
    st.bind(c++, g.eloW);
    st.bind(c++, g.eloS);
    st.bind(c++, g.whiteHidden);
    st.bind(c++, g.blackHidden);
    st.bind(c++, g.whiteSeenEnd);
    st.bind(c++, g.blackSeenEnd);
    st.bind(c++, g.rapidTime);
    st.bind(c++, g.id);
}

} // namespace

void saveGame(Database& db, const GameRow& g)
{
    auto st = db.prepare(
        "UPDATE games SET white=?, black=?, start_pos=?, days=?, moves=?, overruns=?, saving=?, "
        "total_time=?, rated=?, private=?, tournament=?, plies=?, result=?, end_state=?, "
        "draw_offer=?, white_account=?, black_account=?, white_used=?, black_used=?, "
        "turn_since=?, last_move_at=?, created_at=?, ended_at=?, elo_w=?, elo_s=?, "
        "white_hidden=?, black_hidden=?, white_seen_end=?, black_seen_end=?, rapid_time=? WHERE "
        "id=?");
    bindAll(st, g);
    // An id that matches no row changes nothing and raises no error.
    st.run();
}

std::int64_t insertGame(Database& db, GameRow g)
{
    {
        // The new id is one above the highest. An empty table gives 100001.
        auto st = db.prepare("SELECT COALESCE(MAX(id), 100000) + 1 FROM games");
        st.step();
        g.id = st.integer(0);
    }
    // Ids are capped at 999999. Freed ids below the maximum are never reused.
    if (g.id > 999999) throw DatabaseError("game ids exhausted");
    {
        auto st = db.prepare(
            "INSERT INTO games (white, black, start_pos, days, moves, overruns, saving, "
            "total_time, rated, private, tournament, plies, result, end_state, draw_offer, "
            "white_account, black_account, white_used, black_used, turn_since, last_move_at, "
            "created_at, ended_at, elo_w, elo_s, white_hidden, black_hidden, white_seen_end, "
            "black_seen_end, rapid_time, id) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        bindAll(st, g);
        st.run();
    }
    return g.id;
}

void rateFinishedGame(Database& db, const GameRow& g)
{
    // The score is from White's side: "1-0" is 1, "0-1" is 0, and any other result counts as 0.5.
    if (!g.rated || g.running()) return;
    const double score = g.result == "1-0" ? 1.0 : g.result == "0-1" ? 0.0 : 0.5;
    auto eloOf = [&db](const std::string& nick) -> std::optional<std::int64_t> {
        auto st = db.prepare("SELECT elo FROM accounts WHERE nick = ?");
        st.bind(1, nick);
        if (!st.step()) return std::nullopt;
        return st.integer(0);
    };
    const auto w = eloOf(g.white);
    const auto b = eloOf(g.black);
    // If either account is missing, neither rating changes.
    if (!w || !b) return;
    const double expected = 1.0 / (1.0 + std::pow(10.0, double(*b - *w) / 400.0));
    // The change uses factor 20 and is zero-sum. Example: White 1600 against Black 1400 expects
    // about 0.76. A White win gives round(4.8) = 5, so White becomes 1605 and Black 1395.
    const auto change = static_cast<std::int64_t>(std::lround(20.0 * (score - expected)));
    db.prepare("UPDATE accounts SET elo = ? WHERE nick = ?")
        .bind(1, *w + change)
        .bind(2, g.white)
        .run();
    db.prepare("UPDATE accounts SET elo = ? WHERE nick = ?")
        .bind(1, *b - change)
        .bind(2, g.black)
        .run();
}

std::string ownHeaderLine(const GameRow& g, const std::string& nick, std::int64_t now,
                          const std::string& vacation)
{
    // The view is White's when the nick is White; any other nick gets Black's view.
    const bool me = g.isWhite(nick);
    const bool timed = g.days > 0 && g.moves > 0;
    // A view, not a string assigned in branches: GCC 12 warns falsely
    // (-Wrestrict) on that form once the function is inlined.
    std::string_view status;
    // For a finished game the status is E once the viewer has seen the end, otherwise X. For an
    // offer, drawOffer 1 pairs with White: P when the value fits the viewer's colour, R when it
    // fits the opponent's. Otherwise the status is empty.
    if (!g.running())
        status = (me ? g.whiteSeenEnd : g.blackSeenEnd) ? "E" : "X";
    else if (g.drawOffer != 0)
        status = (g.drawOffer == 1) == me ? "P" : "R";
    // A game counts as timed only when both days and moves are positive; otherwise the time fields
    // are sent as 0.
    const std::int64_t myLeft = timed ? g.timeLeft(me, now) : 0;
    const std::int64_t oppLeft = timed ? g.timeLeft(!me, now) : 0;
    const bool oppToMove = g.running() && g.whiteToMove() != me;
    // Example: the opponent is to move with oppLeft at -3600, so field 18 is "1".
    const bool mayAbort = timed && oppToMove && oppLeft < 0;
    const std::int64_t think = g.runningThink(now);
    // The client reads field 22 as the seconds from the header's arrival to
    // the game's start and forbids moving before it; a game starts when it
    // is created, so only a game dated ahead shows a wait.
    const std::int64_t showSek = g.running() && g.createdAt > now ? g.createdAt - now : 0;
    std::int64_t myPlay = 0;
    std::int64_t oppPlay = 0;
    // Remaining play time is the total minus what is used, minus the running think time for
    // whichever side is to move.
    if (g.totalTime > 0) {
        myPlay = g.totalTime - (me ? g.whiteUsed : g.blackUsed);
        oppPlay = g.totalTime - (me ? g.blackUsed : g.whiteUsed);
        if (g.running()) {
            if (g.whiteToMove() == me)
                myPlay -= think;
            else
                oppPlay -= think;
        }
    }
    // A rapid game's clocks as they stand now: the side to move's running
    // think time is already gone.
    std::int64_t rapidW = 0;
    std::int64_t rapidS = 0;
    // These two fields are White's and Black's times, not own and opponent's as in most other
    // fields.
    if (g.rapidTime > 0) {
        rapidW = g.rapidTime - g.whiteUsed;
        rapidS = g.rapidTime - g.blackUsed;
        if (g.running()) (g.whiteToMove() ? rapidW : rapidS) -= think;
    }
    // Each field ends in ';' except the last, field 28.
    std::string line;
    auto add = [&line](const std::string& v) {
        line += v;
        line += ';';
    };
    auto num = [&add](std::int64_t v) { add(std::to_string(v)); };
    add(std::to_string(g.id));                 // 1 id
    add(me ? "W" : "S");                       // 2 colour
    add(std::string(status));                  // 3 status
    add(wireField(me ? g.black : g.white));    // 4 opponent
    num(g.plies);                              // 5 plies
    add(vacation);                             // 6 the opponent's vacation
    add(wireField(g.tournament));              // 7 tournament
    num(timed ? g.days : 0);                   // 8 days ...
    num(timed ? g.moves : 0);                  // 9 ... for moves
    // Because of floorDays, an account overdrawn by a single second already shows -1 day.
    num(timed ? floorDays(myLeft) : 0);        // 10 own days left
    num(timed ? floorDays(oppLeft) : 0);       // 11 opponent's days left
    num(timed ? g.movesLeftInPeriod(me) : 0);  // 12 own moves left
    num(timed ? g.movesLeftInPeriod(!me) : 0); // 13 opponent's moves left
    num(rapidW);                               // 14 rapid: White's time
    num(rapidS);                               // 15 rapid: Black's time
    num(g.endState);                           // 16 end state
    add(g.result);                             // 17 result
    add(mayAbort ? "1" : "0");                 // 18 may abort
    num(floorDays(think));                     // 19 current think time (whole days)
    add(wireField(g.startPos));                // 20 start position
    num(g.rapidTime);                          // 21 rapid total time
    num(showSek);                              // 22 seconds until the game starts
    num(g.eloW);                               // 23
    num(g.eloS);                               // 24
    // Empty when no move has been made yet.
    add(g.lastMoveAt > 0 ? formatTime(g.lastMoveAt, "yyMMddhhmmss") : ""); // 25
    num(g.totalTime);                                                      // 26 total play time
    num(myPlay);                                                           // 27
    line += std::to_string(oppPlay);                                       // 28
    return line;
}

// A view for onlookers, with White before Black: 15 fields, the last one, the start position,
// without a trailing ';'.
std::string watchHeaderLine(const GameRow& g, std::int64_t now)
{
    const bool timed = g.days > 0 && g.moves > 0;
    const std::int64_t think = g.runningThink(now);
    std::string line;
    auto add = [&line](const std::string& v) {
        line += v;
        line += ';';
    };
    auto num = [&add](std::int64_t v) { add(std::to_string(v)); };
    add(std::to_string(g.id));
    add(wireField(g.white));
    add(wireField(g.black));
    num(g.plies);
    add(wireField(g.tournament));
    add(g.result);
    num(g.endState);
    num(timed ? g.days : 0);
    num(timed ? g.moves : 0);
    num(timed ? floorDays(g.timeLeft(true, now)) : 0);
    num(timed ? floorDays(g.timeLeft(false, now)) : 0);
    num(timed ? g.movesLeftInPeriod(true) : 0);
    num(timed ? g.movesLeftInPeriod(false) : 0);
    num(floorDays(think));
    line += wireField(g.startPos);
    return line;
}

// Negative input counts as 0, and seconds are dropped. Example: 93784 gives 1 day, 2 hours and 3
// minutes, written "1d 02:03".
std::string thinkText(std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    const std::int64_t d = seconds / kDay;
    const std::int64_t h = seconds % kDay / 3600;
    const std::int64_t m = seconds % 3600 / 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lldd %02lld:%02lld", static_cast<long long>(d),
                  static_cast<long long>(h), static_cast<long long>(m));
    return buf;
}

} // namespace qv::server
