// Other members' live games: the list of running ones (LIS3;), following one
// move by move (LIS1;id) and leaving it (LIS2;id).
//
// Lines to a follower, all "LIS" + kind;game id;...:
//   2 the game so far, sent again after every move: one field per move,
//     "from,to,promotion,,White's seconds,Black's seconds" (squares as two
//     digits, the clocks as they stood after the move), led by
//     "C960,back rank" for a Chess960 game
//   4 the end: result ("1-0", "0-1", "1/2-1/2", empty when the players
//     stopped it or the game is unknown); the live end reason
// A game that is not running answers LIS1;id with kind 4 at once.

#include "gameserver.h"
#include "live.h"
#include "serverutil.h"
#include "session.h"

#include <algorithm>

namespace qv::server {

namespace {

std::string positionLine(std::int64_t id, const std::string& startPos,
                         const std::vector<std::string>& moves)
{
    std::string line = "LIS2;" + std::to_string(id) + ";";
    if (!startPos.empty()) line += "C960," + wireField(startPos) + ";";
    for (const auto& m : moves)
        line += m + ";";
    return line;
}

} // namespace

void GameServer::cmdLiveList(Session& s, const std::string& payload)
{
    const auto f = splitFields(payload, 2);
    const std::string kind = trim(f[0]);
    if (kind == "3") {
        for (const auto& g : m_liveGames)
            send(s, "LIS1;" + std::to_string(g->id) + ";" + wireField(g->white) + " - " +
                        wireField(g->black) + ";" + std::to_string((g->moves.size() + 1) / 2) +
                        ";");
        // The empty id ends the list.
        send(s, "LIS1;;");
        return;
    }
    const auto id = parseInt(trim(f[1]));
    auto it = std::find_if(m_liveGames.begin(), m_liveGames.end(),
                           [&id](const auto& g) { return id && g->id == *id; });
    LiveGame* g = it == m_liveGames.end() ? nullptr : it->get();
    if (kind == "2") {
        if (g)
            std::erase_if(g->followers,
                          [&s](const std::string& n) { return lower(n) == lower(s.nick); });
        return;
    }
    if (kind != "1") return;
    if (!g) {
        send(s, "LIS4;" + (id ? std::to_string(*id) : std::string()) + ";;0;");
        return;
    }
    if (std::none_of(g->followers.begin(), g->followers.end(),
                     [&s](const std::string& n) { return lower(n) == lower(s.nick); }))
        g->followers.push_back(s.nick);
    send(s, positionLine(g->id, g->startPos, g->moves));
}

void GameServer::liveFollowMove(LiveGame& game, const std::string& code)
{
    // Called once the mover's clock is settled, so the times are those
    // after the move.
    game.moves.push_back(code.substr(0, 2) + "," + code.substr(2, 2) + "," + code.substr(4, 1) +
                         ",," + std::to_string(game.whiteLeft) + "," +
                         std::to_string(game.blackLeft));
    const std::string line = positionLine(game.id, game.startPos, game.moves);
    for (const auto& nick : game.followers)
        sendTo(nick, line);
}

void GameServer::liveFollowEnd(LiveGame& game, const std::string& result, int reason)
{
    for (const auto& nick : game.followers)
        sendTo(nick, "LIS4;" + std::to_string(game.id) + ";" + result + ";" +
                         std::to_string(reason) + ";");
    game.followers.clear();
}

} // namespace qv::server
