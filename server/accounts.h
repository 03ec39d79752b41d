#pragma once

// Accounts and the demo data. Accounts are created by the operator (command
// line) or by --demo; the protocol has no registration.

#include "database.h"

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
};

// A nick is 1 to 15 letters, digits, "-", "." or "_".
bool isValidNick(const std::string& nick);
// False when the nick is taken or invalid.
bool createAccount(Database& db, const NewAccount& account);

// Creates demo1, demo2 and demo3 (password = nick) with games in several
// states, a challenge, mails and pinboard notes. Does nothing when demo1
// exists already. Returns whether it created anything.
bool createDemoData(Database& db, const ServerClock& clock, int iterations = 0);

// Creates `count` accounts load001.. (password = nick) for the load run, each
// with a game against its neighbour, a mail and a challenge.
void createLoadData(Database& db, const ServerClock& clock, int count, int iterations);

} // namespace qv::server
