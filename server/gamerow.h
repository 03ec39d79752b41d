#pragma once

// One correspondence game as the database keeps it, with the think-time
// accounting and the two header lines the protocol sends about it.
// Internal to the server.
//
// Think time: each player has an account in seconds, days * 86400 at the
// start. Every own move takes its think time from the account; after every
// `moves` own moves a new period adds days * 86400 again, after the carried
// balance has been capped by the saving rule (0: nothing carried, 999:
// everything, N: at most N days). A negative account is an overstepped
// deadline; the opponent may then abort the game.

#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::server {

// A stretch of time in seconds since the epoch, [from, to).
struct TimeSpan {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct GameRow {
    std::int64_t id = 0;
    std::string white, black, startPos;
    std::int64_t days = 0, moves = 0, overruns = 0, saving = 0, totalTime = 0;
    // A rapid correspondence game: seconds each side may think in all
    // (header fields 14, 15 and 21); 0 for other games.
    std::int64_t rapidTime = 0;
    std::int64_t rated = 1, isPrivate = 0;
    std::string tournament;
    std::int64_t plies = 0;
    std::string result = "*";
    std::int64_t endState = 0;
    std::int64_t drawOffer = 0; // 1 White offered, -1 Black offered
    std::int64_t whiteAccount = 0, blackAccount = 0, whiteUsed = 0, blackUsed = 0;
    std::int64_t turnSince = 0, lastMoveAt = 0, createdAt = 0, endedAt = 0;
    std::int64_t eloW = 0, eloS = 0;
    std::int64_t whiteHidden = 0, blackHidden = 0, whiteSeenEnd = 0, blackSeenEnd = 0;

    // When each side's clock stands still (its vacation days), sorted and
    // disjoint; not stored with the game but read from the vacations.
    std::vector<TimeSpan> whiteStops, blackStops;

    bool running() const { return result == "*"; }
    bool startsWithWhite() const;
    bool whiteToMove() const;
    bool isWhite(const std::string& nick) const;
    bool isPlayer(const std::string& nick) const;
    std::int64_t movesMadeBy(bool white) const;
    // Seconds of [from, to) that count as that side's think time.
    std::int64_t thinkSeconds(bool white, std::int64_t from, std::int64_t to) const;
    // The think time of the running turn so far; 0 in a finished game.
    std::int64_t runningThink(std::int64_t now) const;
    // Seconds left on the account, the running turn included.
    std::int64_t timeLeft(bool white, std::int64_t now) const;
    std::int64_t movesLeftInPeriod(bool white) const;
    // Books a move of that side made at `now`.
    void chargeMove(bool white, std::int64_t now);
    void finish(const std::string& result, std::int64_t endState, std::int64_t now);
};

// End codes of a correspondence game (header field 16), the same numbers the
// live games use for their end reasons.
inline constexpr std::int64_t kEndResigned = 1;
inline constexpr std::int64_t kEndMate = 2;
inline constexpr std::int64_t kEndDrawAgreed = 3;
inline constexpr std::int64_t kEndAborted = 4;
inline constexpr std::int64_t kEndStalemate = 5;
inline constexpr std::int64_t kEndNoMaterial = 7;

// Loads a game; a running one with its players' clock stops.
std::optional<GameRow> loadGame(Database& db, std::int64_t id);
void saveGame(Database& db, const GameRow& g);
// Inserts g (its id chosen here: six digits, from 100001 on) and returns the id.
std::int64_t insertGame(Database& db, GameRow g);

// Moves both players' ratings after a rated game ended (Elo, K = 20).
void rateFinishedGame(Database& db, const GameRow& g);

// The 28-field header line of an own game, seen by nick; vacation is the
// opponent's running vacation letter (field 6), empty when none runs.
std::string ownHeaderLine(const GameRow& g, const std::string& nick, std::int64_t now,
                          const std::string& vacation = {});
// The 15-field header line of a watched game ("own" fields are White's).
std::string watchHeaderLine(const GameRow& g, std::int64_t now);
// Think time as the move lines show it, e.g. "1d 02:13".
std::string thinkText(std::int64_t seconds);

} // namespace qv::server
