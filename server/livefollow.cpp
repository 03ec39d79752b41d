// Other members' live games: the list of running ones (LIS3;), following one
// move by move (LIS1;id) and leaving it (LIS2;id).
//
// Lines to a follower, all "LIS" + kind;game id;...:
//   2 the position: start position (empty or a Chess960 back rank); the move
//     codes so far, blank-separated; White; Black
//   4 a move: its five-character move code
//   5 the end: result ("1-0", "0-1", "1/2-1/2", empty when the players
//     stopped it or the game is unknown); the live end reason
// A game that is not running answers LIS1;id with kind 5 at once.

#include "gameserver.h"
#include "live.h"
#include "serverutil.h"
#include "session.h"

#include <algorithm>

namespace qv::server {

namespace {

std::string joined(const std::vector<std::string>& moves)
{
    std::string out;
    for (const auto& m : moves)
        out += (out.empty() ? "" : " ") + m;
    return out;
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
        send(s, "LIS5;" + (id ? std::to_string(*id) : std::string()) + ";;0;");
        return;
    }
    if (std::none_of(g->followers.begin(), g->followers.end(),
                     [&s](const std::string& n) { return lower(n) == lower(s.nick); }))
        g->followers.push_back(s.nick);
    send(s, "LIS2;" + std::to_string(g->id) + ";" + wireField(g->startPos) + ";" +
                joined(g->moves) + ";" + wireField(g->white) + ";" + wireField(g->black) + ";");
}

void GameServer::liveFollowMove(LiveGame& game, const std::string& code)
{
    game.moves.push_back(code);
    for (const auto& nick : game.followers)
        sendTo(nick, "LIS4;" + std::to_string(game.id) + ";" + wireField(code) + ";");
}

void GameServer::liveFollowEnd(LiveGame& game, const std::string& result, int reason)
{
    for (const auto& nick : game.followers)
        sendTo(nick, "LIS5;" + std::to_string(game.id) + ";" + result + ";" +
                         std::to_string(reason) + ";");
    game.followers.clear();
}

} // namespace qv::server
