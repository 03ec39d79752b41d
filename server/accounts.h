#pragma once

// Accounts and the demo data. Accounts are created by the operator (command
// line) or by --demo; the protocol has no registration.

#include "database.h"
#include "passwords.h"

#include <cstdint>
#include <string>

namespace qv::server {

class ServerClock;

struct NewAccount {
    std::string nick;
    std::string password;
    std::string firstName;
    std::string lastName;
    std::int64_t elo = 1200;
    bool admin = false;
    int iterations = 0;         // 0: the default PBKDF2 count
    std::int64_t createdAt = 0; // 0: now by the system clock
    // A hash made already (the load accounts share one); else the password's.
    const PasswordHash* hash = nullptr;
};

// A nick is 1 to 15 letters, digits, "-", "." or "_".
bool isValidNick(const std::string& nick);
// False when the nick is taken or invalid.
bool createAccount(Database& db, const NewAccount& account);

// Creates demo1, demo2 and demo3 (password = nick) with games in several
// states, a challenge, mails and pinboard notes. Does nothing when demo1
// exists already. Returns whether it created anything.
bool createDemoData(Database& db, const ServerClock& clock, int iterations = 0);

// The password of every load account.
inline constexpr const char* kLoadPassword = "lasttest";

// Creates `count` accounts load001.. (password kLoadPassword, one hash of
// the given count made once, so that thousands are created in a moment while
// every login check costs what a member's does) for the load run, each with
// a game against its neighbour (White in game 100000 + its number in a fresh
// database), a mail and a pinboard note.
void createLoadData(Database& db, const ServerClock& clock, int count, int iterations);

} // namespace qv::server
