#pragma once

// Live games as the server keeps them: in memory, for as long as both
// players stay. Internal to the server.

#include "chessrules.h"
#include "gameserver.h"

namespace qv::server {

struct GameServer::LiveChallenge {
    std::string from;           // challenger
    std::string to;             // challenged member
    std::string colour;         // the challenger's wish: W, S or ?
    std::int64_t seconds = 0;   // per side; 0 = no clock
    std::int64_t increment = 0; // seconds added after each move
    bool timeoutLoses = true;   // else the game runs on after a flag fall
    bool chess960 = false;
    std::string backRank;
};

struct GameServer::LiveGame {
    std::string white;
    std::string black;
    GamePosition position;
    std::int64_t seconds = 0;
    std::int64_t increment = 0;
    bool timeoutLoses = true;
    std::int64_t whiteLeft = 0;
    std::int64_t blackLeft = 0;
    std::int64_t turnSince = 0;
    int drawOffer = 0; // 1 White, -1 Black
    char whiteFlag = 'J';
    char blackFlag = 'J';
    // Followed by other members (livefollow.cpp): the game's number, its
    // start, the move codes so far and who follows.
    std::int64_t id = 0;
    std::string startPos;
    std::vector<std::string> moves;
    std::vector<std::string> followers;

    bool whiteToMove() const { return position.whiteToMove(); }
    // Seconds left for a side, the running turn included.
    std::int64_t left(bool white, std::int64_t now) const
    {
        std::int64_t l = white ? whiteLeft : blackLeft;
        if (whiteToMove() == white && now > turnSince) l -= now - turnSince;
        return l;
    }
};

} // namespace qv::server
