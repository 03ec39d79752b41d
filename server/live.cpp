// Live games: the challenge, the start, moves with clocks, draw, resignation,
// stop, flag fall and a player who leaves. Nothing of it is stored.

#include "live.h"

#include "chess/movetext.h"
#include "serverutil.h"
#include "session.h"
#include "store/fields.h"

#include <cstdio>
#include <random>

namespace qv::server {

namespace {

// The live end reasons of the protocol.
constexpr int kLiveResigned = 1;
constexpr int kLiveMate = 2;
constexpr int kLiveDraw = 3;
// Also the reason used when a clock is found below zero, either on a move or by checkLiveClocks.
constexpr int kLiveTime = 4;
constexpr int kLiveStalemate = 5;
constexpr int kLiveDisconnected = 6;

} // namespace

// Case-insensitive scan of the running games; the first game with nick on either side is returned.
// The pointer stays owned by m_liveGames and dangles once endLiveGame removes that game.
GameServer::LiveGame* GameServer::liveGameOf(const std::string& nick)
{
    const std::string n = lower(nick);
    for (auto& g : m_liveGames)
        if (lower(g->white) == n || lower(g->black) == n) return g.get();
    return nullptr;
}

// A nick can have several sessions, and each one is set. The change is announced as ULC to every
// session in chat, but only when a session that is itself in chat changed.
void GameServer::setLiveFlag(const std::string& nick, char flag)
{
    std::vector<std::string> changed;
    for (auto& [id, s] : m_sessions) {
        if (lower(s->nick) == lower(nick) && s->live != flag) {
            s->live = flag;
            if (s->inChat) changed.push_back(s->nick);
        }
    }
    if (changed.empty()) return;
    for (auto& [id, other] : m_sessions)
        if (other->inChat) send(*other, "ULC" + std::string(1, flag) + changed.front());
}

void GameServer::cmdLiveChallenge(Session& s, const std::string& payload)
{
    // colour; nick; seconds; timeout choice (1 = the game is lost); increment;
    // Chess960 flag; back rank
    const auto f = splitFields(payload, 7);
    const std::string wanted = cutUtf8(trim(f[1]), 15);
    auto refuse = [&](const std::string& why) { send(s, "LNO" + wireField(wanted) + ";" + why); };
    std::string target;
    // Only a Ready session whose live flag is 'J' can be challenged. The session's own spelling of
    // the nick is kept for later messages.
    for (auto& [id, other] : m_sessions)
        if (other->stage == Session::Stage::Ready && lower(other->nick) == lower(wanted) &&
            other->live == 'J')
            target = other->nick;
    if (target.empty() || lower(target) == lower(s.nick)) {
        refuse("Der Benutzer nimmt gerade keine Live-Anfragen an.");
        return;
    }
    if (liveGameOf(s.nick) || liveGameOf(target)) {
        refuse("Es läuft bereits eine Live-Partie.");
        return;
    }
    auto c = std::make_unique<LiveChallenge>();
    c->from = s.nick;
    c->to = target;
    c->colour = trim(f[0]);
    // Any colour other than W or S means random, decided on acceptance.
    if (c->colour != "W" && c->colour != "S") c->colour = "?";
    // Unparsable numbers become 0. Seconds are held to 0..14400 and the increment to 0..600; 0
    // seconds means no clock.
    c->seconds = std::clamp<std::int64_t>(parseInt(trim(f[2])).value_or(0), 0, 4 * 3600);
    c->timeoutLoses = trim(f[3]) != "0";
    c->increment = std::clamp<std::int64_t>(parseInt(trim(f[4])).value_or(0), 0, 600);
    c->chess960 = trim(f[5]) == "1";
    c->backRank = trim(f[6]);
    // A Chess960 request without a back rank gets a random one. A normal game keeps none, so
    // fromStart later receives an empty string.
    if (c->chess960 && c->backRank.empty()) c->backRank = randomBackRank();
    if (c->chess960 && !isValidBackRank(c->backRank)) {
        refuse("Chess 960 - Startaufstellung ungültig.");
        return;
    }
    if (!c->chess960) c->backRank.clear();
    // One open request per challenger.
    std::erase_if(m_liveChallenges, [&](const auto& o) { return lower(o->from) == lower(s.nick); });
    // Minutes are whole: 300 s with a 5 s increment reads "5 Min. + 5 Sek.", while 90 s reads "1
    // Min.".
    const std::string description = c->seconds > 0 ? std::to_string(c->seconds / 60) + " Min. + " +
                                                         std::to_string(c->increment) + " Sek."
                                                   : std::string("ohne Zeitbeschränkung");
    sendTo(target, "LAN" + c->colour + ";" + wireField(s.nick) + ";" + description + ";" +
                       (c->chess960 ? "1" : "") + ";" + wireField(c->backRank));
    m_liveChallenges.push_back(std::move(c));
}

void GameServer::cmdLiveWithdraw(Session& s, const std::string&)
{
    // Removes the sender's open challenge and tells its target ABR. Returning right after erase
    // avoids using the invalidated iterator.
    for (auto it = m_liveChallenges.begin(); it != m_liveChallenges.end(); ++it) {
        if (lower((*it)->from) == lower(s.nick)) {
            const std::string to = (*it)->to;
            m_liveChallenges.erase(it);
            sendTo(to, "ABR");
            return;
        }
    }
}

void GameServer::cmdLiveDecline(Session& s, const std::string& payload)
{
    // Only a challenge from that nick to this session's nick is declined. The challenger gets LNO
    // with an empty reason.
    const std::string from = lower(trim(splitFields(payload, 1)[0]));
    for (auto it = m_liveChallenges.begin(); it != m_liveChallenges.end(); ++it) {
        if (lower((*it)->to) == lower(s.nick) && lower((*it)->from) == from) {
            const std::string challenger = (*it)->from;
            m_liveChallenges.erase(it);
            sendTo(challenger, "LNO" + wireField(s.nick) + ";");
            return;
        }
    }
}

void GameServer::cmdLiveAccept(Session& s, const std::string& payload)
{
    const std::string from = lower(trim(splitFields(payload, 1)[0]));
    auto it = std::find_if(m_liveChallenges.begin(), m_liveChallenges.end(), [&](const auto& c) {
        return lower(c->to) == lower(s.nick) && lower(c->from) == from;
    });
    // A challenge that cannot become a game still gets its answers: the
    // challenger's waiting dialog a refusal, the acceptor the withdrawal.
    auto drop = [&](const std::string& challenger, const std::string& why) {
        // An empty challenger means no refusal is sent; only the acceptor gets ABR.
        if (!challenger.empty() && isOnline(challenger))
            sendTo(challenger, "LNO" + wireField(s.nick) + ";" + why);
        send(s, "ABR");
    };
    if (it == m_liveChallenges.end()) {
        drop({}, {});
        return;
    }
    // Copied before erase, which destroys the challenge the iterator points to.
    const LiveChallenge c = **it;
    m_liveChallenges.erase(it);
    if (!isOnline(c.from)) {
        drop({}, {});
        return;
    }
    if (liveGameOf(c.from) || liveGameOf(s.nick)) {
        drop(c.from, "Es läuft bereits eine Live-Partie.");
        return;
    }
    auto position = GamePosition::fromStart(c.backRank);
    if (!position) {
        drop(c.from, "Chess 960 - Startaufstellung ungültig.");
        return;
    }
    std::string colour = c.colour;
    if (colour == "?") {
        // Seeded once per process; one bit picks white or black for a challenge with colour '?'.
        static std::mt19937 rng{std::random_device{}()};
        colour = (rng() & 1) ? "W" : "S";
    }
    auto g = std::make_unique<LiveGame>();
    g->white = colour == "W" ? c.from : s.nick;
    g->black = colour == "W" ? s.nick : c.from;
    g->position = *position;
    g->seconds = c.seconds;
    g->increment = c.increment;
    g->timeoutLoses = c.timeoutLoses;
    // Both clocks start with the full seconds, and turnSince marks when white's time began
    // running.
    g->whiteLeft = g->blackLeft = c.seconds;
    g->turnSince = m_clock.now();
    g->id = m_nextLiveId++;
    g->startPos = c.backRank;
    // Each side's flag before the game is kept so that endLiveGame can restore it.
    for (auto& [id, other] : m_sessions) {
        if (lower(other->nick) == lower(g->white)) g->whiteFlag = other->live;
        if (lower(other->nick) == lower(g->black)) g->blackFlag = other->live;
    }
    // colour of the receiver; opponent; seconds per side; increment;
    // Chess960 flag; back rank
    const std::string rest = ";" + std::to_string(c.seconds) + ";" + std::to_string(c.increment) +
                             ";" + (c.chess960 ? "1" : "") + ";" + wireField(c.backRank);
    // STR is followed by the receiver's own colour, so each side gets its own W or S.
    sendTo(g->white, "STRW;" + wireField(g->black) + rest);
    sendTo(g->black, "STRS;" + wireField(g->white) + rest);
    // The names are copied because g is moved into the list.
    const std::string white = g->white;
    const std::string black = g->black;
    m_liveGames.push_back(std::move(g));
    setLiveFlag(white, 'G');
    setLiveFlag(black, 'G');
}

void GameServer::cmdLiveMove(Session& s, const std::string& payload)
{
    // from; to; promotion code; flags — squares as numbers without padding.
    LiveGame* g = liveGameOf(s.nick);
    if (!g) return;
    const bool me = lower(g->white) == lower(s.nick);
    // Moves out of turn are ignored without an answer.
    if (g->whiteToMove() != me) return;
    const auto f = splitFields(payload, 4);
    const auto from = parseInt(trim(f[0]));
    const auto to = parseInt(trim(f[1]));
    // Square numbers outside 0..77 are dropped before the move code is built.
    if (!from || !to || *from < 0 || *from > 77 || *to < 0 || *to > 77) return;
    const std::string promotion = trim(f[2]).substr(0, 1);
    const std::string flags = cutUtf8(trim(f[3]), 8);
    const std::int64_t now = m_clock.now();
    // With a losing time-out, a mover whose clock is already below zero loses on time instead of
    // having the move played.
    if (g->seconds > 0 && g->timeoutLoses && g->left(me, now) < 0) {
        endLiveGame(g, me ? "0-1" : "1-0", kLiveTime);
        return;
    }
    const std::string code = chess::MoveCodeText({static_cast<int>(*from), static_cast<int>(*to),
                                                  promotion.empty() ? '0' : promotion.front()});
    auto played = g->position.play(code);
    if (!played) {
        log("illegal live move of " + s.nick);
        return;
    }
    std::int64_t& mine = me ? g->whiteLeft : g->blackLeft;
    // The mover pays the time since turnSince and gets the increment back. For example, 300 left,
    // 12 elapsed and increment 2 gives 290. Without a clock, both values stay at 0.
    if (g->seconds > 0) mine = mine - (now - g->turnSince) + g->increment;
    liveFollowMove(*g, code);
    g->turnSince = now;
    // drawOffer is 1 for white's offer and -1 for black's. Moving while the opponent's offer
    // stands declines it, and an R flag then makes a new offer of one's own.
    if (g->drawOffer == (me ? -1 : 1)) g->drawOffer = 0;
    if (flags.find('R') != std::string::npos) g->drawOffer = me ? 1 : -1;
    const std::string opponent = me ? g->black : g->white;
    const std::int64_t theirs = me ? g->blackLeft : g->whiteLeft;
    const std::string move = std::to_string(*from) + ";" + std::to_string(*to) + ";" +
                             (promotion.empty() ? "0" : wireField(promotion)) + ";" +
                             wireField(flags) + ";";
    // Field 5 is always the receiver's own time, field 6 the other side's.
    send(s, "ZKO" + move + std::to_string(mine) + ";" + std::to_string(theirs));
    sendTo(opponent, "ZUG" + move + std::to_string(theirs) + ";" + std::to_string(mine));
    // The move reaches both sides before the end message, so the mating or drawing move is seen
    // first.
    switch (played->end) {
    case GameEnd::Mate:
        endLiveGame(g, me ? "1-0" : "0-1", kLiveMate);
        break;
    case GameEnd::Stalemate:
        endLiveGame(g, "1/2-1/2", kLiveStalemate);
        break;
    case GameEnd::NoMaterial:
        endLiveGame(g, "1/2-1/2", kLiveDraw);
        break;
    case GameEnd::None:
        break;
    }
}

// The resigning side loses; without a running game nothing happens.
void GameServer::cmdLiveResign(Session& s, const std::string&)
{
    if (LiveGame* g = liveGameOf(s.nick))
        endLiveGame(g, lower(g->white) == lower(s.nick) ? "0-1" : "1-0", kLiveResigned);
}

void GameServer::cmdLiveDrawAccept(Session& s, const std::string&)
{
    LiveGame* g = liveGameOf(s.nick);
    // Only the opponent's standing offer can be accepted, never one's own.
    if (g && g->drawOffer == (lower(g->white) == lower(s.nick) ? -1 : 1))
        endLiveGame(g, "1/2-1/2", kLiveDraw);
}

void GameServer::cmdLiveStop(Session& s, const std::string&)
{
    LiveGame* g = liveGameOf(s.nick);
    if (!g) return;
    // The opponent is read before endLiveGame frees the game. With an empty result no ZSE goes
    // out, so the opponent gets STP instead.
    const std::string opponent = lower(g->white) == lower(s.nick) ? g->black : g->white;
    endLiveGame(g, "", 0);
    sendTo(opponent, "STP");
}

void GameServer::endLiveGame(LiveGame* game, const std::string& result, int reason)
{
    // Returns silently for a game that has already ended. The game is taken out of the list before
    // the notifications, so it stays alive while liveFollowEnd and the sends use it.
    auto it = std::find_if(m_liveGames.begin(), m_liveGames.end(),
                           [game](const auto& g) { return g.get() == game; });
    if (it == m_liveGames.end()) return;
    const std::unique_ptr<LiveGame> g = std::move(*it);
    m_liveGames.erase(it);
    liveFollowEnd(*g, result, reason);
    if (!result.empty()) {
        const std::string line = "ZSE" + result + ";" + std::to_string(reason);
        sendTo(g->white, line);
        sendTo(g->black, line);
    }
    // Restores the flag each player had at the start, turning an earlier 'G' into 'J'.
    setLiveFlag(g->white, g->whiteFlag == 'G' ? 'J' : g->whiteFlag);
    setLiveFlag(g->black, g->blackFlag == 'G' ? 'J' : g->blackFlag);
}

void GameServer::checkLiveClocks()
{
    const std::int64_t now = m_clock.now();
    std::vector<LiveGame*> fallen;
    // Fallen games are gathered first because endLiveGame erases from m_liveGames, which the loop
    // would still be iterating. The side to move loses.
    for (auto& g : m_liveGames)
        if (g->seconds > 0 && g->timeoutLoses && g->left(g->whiteToMove(), now) < 0)
            fallen.push_back(g.get());
    for (LiveGame* g : fallen)
        endLiveGame(g, g->whiteToMove() ? "0-1" : "1-0", kLiveTime);
}

void GameServer::leaveLive(const std::string& nick)
{
    const std::string n = lower(nick);
    std::vector<std::string> withdrawnTo;
    std::vector<std::string> declinedFrom;
    // Challenges sent by the leaver are withdrawn, and their targets get ABR. Challenges sent to
    // the leaver are declined, and their challengers get LNO. The messages go out only after
    // erase_if has finished.
    std::erase_if(m_liveChallenges, [&](const auto& c) {
        if (lower(c->from) == n) {
            withdrawnTo.push_back(c->to);
            return true;
        }
        if (lower(c->to) == n) {
            declinedFrom.push_back(c->from);
            return true;
        }
        return false;
    });
    for (const auto& to : withdrawnTo)
        sendTo(to, "ABR");
    for (const auto& from : declinedFrom)
        sendTo(from, "LNO" + wireField(nick) + ";");
    // A running game ends with the leaver losing for disconnection.
    if (LiveGame* g = liveGameOf(nick))
        endLiveGame(g, lower(g->white) == n ? "0-1" : "1-0", kLiveDisconnected);
}

} // namespace qv::server
