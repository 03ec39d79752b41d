// Correspondence games: header runs, move fetches, queued moves with their
// draw and end letters, conditional sequences and watched games.

#include "chess/movetext.h"
#include "chessrules.h"
#include "gamerow.h"
#include "gameserver.h"
#include "serverutil.h"
#include "session.h"
#include "store/fields.h"
#include "vacations.h"

#include <algorithm>

namespace qv::server {

namespace {

struct StoredMove {
    std::string code;
    std::int64_t think = 0;
    std::string pub, priv, message;
};

std::vector<StoredMove> loadMoves(Database& db, std::int64_t gameId)
{
    std::vector<StoredMove> out;
    auto st = db.prepare(
        "SELECT code, think, public, private, message FROM moves WHERE game_id = ? ORDER BY ply");
    st.bind(1, gameId);
    while (st.step())
        out.push_back({st.text(0), st.integer(1), st.text(2), st.text(3), st.text(4)});
    return out;
}

// The position after all stored moves; nullopt when the record is damaged.
std::optional<GamePosition> replay(Database& db, const GameRow& g)
{
    auto pos = GamePosition::fromStart(g.startPos);
    if (!pos) return std::nullopt;
    for (const auto& m : loadMoves(db, g.id))
        if (!pos->play(m.code)) return std::nullopt;
    return pos;
}

std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        std::string item = trim(s.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

std::string joinList(const std::vector<std::string>& items, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < items.size(); ++i)
        out += items[i] + ",";
    return out;
}

// Move codes compare on squares and the promotion letter; the fifth character
// of an ordinary move is "0" by convention but anything else means the same.
std::string normalisedCode(const std::string& code)
{
    std::string c = code.substr(0, 4);
    const char k = code.size() > 4 ? code[4] : '0';
    c += chess::PromotionOfCodeChar(k, true) != chess::kEmpty || k == 'F' ? k : '0';
    return c;
}

bool hasOnly(const std::string& actions, const std::string& allowed)
{
    return !actions.empty() && actions.find_first_not_of(allowed) == std::string::npos;
}

} // namespace

// --- Header runs ------------------------------------------------------------

void GameServer::cmdHeaders(Session& s, const std::string&)
{
    // "GSH" and "GSH;1" (after a move sent at once) get the same full run: the
    // client deletes every game the run does not list. A finished game stays
    // listed for a while, or until the member takes it off with an end letter.
    const std::int64_t now = m_clock.now();
    std::vector<std::int64_t> ids;
    {
        auto st = m_db.prepare(
            "SELECT id FROM games WHERE ((white = ?1 COLLATE NOCASE AND white_hidden = 0) "
            "OR (black = ?1 COLLATE NOCASE AND black_hidden = 0)) AND (result = '*' OR ended_at >= "
            "?2) "
            "ORDER BY id");
        st.bind(1, s.nick).bind(2, now - m_options.finishedGameDays * 86400);
        while (st.step())
            ids.push_back(st.integer(0));
    }
    send(s, "GHS");
    for (auto id : ids)
        if (auto g = loadGame(m_db, id))
            send(s, "GSH" + ownHeaderLine(
                                *g, s.nick, now,
                                vacationMark(m_db, g->isWhite(s.nick) ? g->black : g->white, now)));
    send(s, "GSX");
}

void GameServer::cmdMoves(Session& s, const std::string& payload)
{
    const std::string id = trim(payload);
    if (!isGameId(id)) {
        send(s, "GSE" + wireField(cutUtf8(id, 6)));
        return;
    }
    Transaction tx(m_db);
    auto g = loadGame(m_db, *parseInt(id));
    if (g && g->isPlayer(s.nick)) {
        const bool me = g->isWhite(s.nick);
        const bool whiteFirst = g->startsWithWhite();
        const auto moves = loadMoves(m_db, g->id);
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const auto& m = moves[i];
            const bool moverWhite = (i % 2 == 0) == whiteFirst;
            // The private comment belongs to its author alone.
            send(s, "GSZ" + wireField(m.code) + ";" + wireField(thinkText(m.think)) + ";" +
                        wireField(m.pub) + ";" +
                        (moverWhite == me ? wireField(m.priv) : std::string()) + ";" +
                        wireField(m.message));
        }
        // The opponent's open sequences that start with the move now due.
        if (g->running() && g->whiteToMove() == me) {
            auto st = m_db.prepare(
                "SELECT id, name, moves, sans FROM sequences WHERE game_id = ? AND owner = ? "
                "COLLATE NOCASE AND start_ply = ? AND open = 1 AND pending = 0 ORDER BY id");
            st.bind(1, g->id).bind(2, me ? g->black : g->white).bind(3, g->plies + 1);
            while (st.step())
                send(s, "EVS" + std::to_string(st.integer(0)) + ";" + wireField(st.text(1)) + ";" +
                            wireField(st.text(2)) + ";" + wireField(st.text(3)) + ";");
        }
        if (!g->running()) {
            (me ? g->whiteSeenEnd : g->blackSeenEnd) = 1;
            saveGame(m_db, *g);
        }
    }
    tx.commit();
    send(s, "GSE" + id);
}

// --- Queued moves -------------------------------------------------------------

void GameServer::cmdQueuedMove(Session& s, const std::string& payload)
{
    const auto f = splitFields(payload, 10);
    std::string gameId;
    MoveVerdict verdict = MoveVerdict::Rejected;
    {
        Transaction tx(m_db);
        verdict = applyQueuedMove(s.nick, f, gameId);
        if (verdict == MoveVerdict::Accepted) tx.commit();
    }
    if (verdict != MoveVerdict::Accepted && verdict != MoveVerdict::AlreadyStored &&
        isGameId(gameId)) {
        // The sequences sent just before this move wait for it; with the
        // move refused they would answer a later move they were not made for.
        Transaction tx(m_db);
        m_db.prepare("DELETE FROM sequences WHERE game_id = ? AND owner = ? COLLATE NOCASE AND "
                     "pending = 1")
            .bind(1, *parseInt(gameId))
            .bind(2, s.nick)
            .run();
        tx.commit();
    }
    switch (verdict) {
    case MoveVerdict::Accepted:
        send(s, "GOK" + gameId);
        notifyGameChanged(*parseInt(gameId), s.nick);
        break;
    case MoveVerdict::AlreadyStored:
        send(s, "GOK" + gameId);
        break;
    case MoveVerdict::Rejected:
        send(s, "GNO");
        break;
    case MoveVerdict::GameOver:
        send(s, "GEN");
        break;
    }
}

GameServer::MoveVerdict GameServer::applyQueuedMove(const std::string& nick,
                                                    const std::vector<std::string>& f,
                                                    std::string& gameId)
{
    gameId = trim(f[0]);
    if (!isGameId(gameId)) return MoveVerdict::Rejected;
    auto g = loadGame(m_db, *parseInt(gameId));
    if (!g || !g->isPlayer(nick)) return MoveVerdict::Rejected;
    const std::int64_t now = m_clock.now();
    const bool me = g->isWhite(nick);
    const std::string code = trim(f[2]);
    const std::string actions = trim(f[4]);

    // The member's last move sent again because its acknowledgement was lost
    // with the link: it is stored already, so it counts as delivered.
    if (!code.empty() && g->plies > 0 && g->whiteToMove() != me) {
        const auto halfMove = parseInt(trim(f[1]));
        const auto moves = loadMoves(m_db, g->id);
        if (halfMove && *halfMove == g->plies && !moves.empty() && moves.back().code == code)
            return MoveVerdict::AlreadyStored;
    }

    if (!g->running()) {
        // An end letter alone on a finished game: the member is done with it
        // and it leaves the header list.
        if (code.empty() && actions.size() == 1 && hasOnly(actions, "LGPE")) {
            (me ? g->whiteHidden : g->blackHidden) = 1;
            saveGame(m_db, *g);
            return MoveVerdict::Accepted;
        }
        return MoveVerdict::GameOver;
    }

    const std::int64_t oppSign = me ? -1 : 1;
    if (code.empty()) {
        if (actions.find('L') != std::string::npos) {
            g->finish(me ? "0-1" : "1-0", kEndResigned, now);
        } else if (actions == "R" && g->drawOffer == oppSign) {
            g->finish("1/2-1/2", kEndDrawAgreed, now);
        } else if (actions == "N" && g->drawOffer == oppSign) {
            g->drawOffer = 0;
        } else {
            // Mate, stalemate or "finished" claimed for a game the server
            // still sees running, or a draw accepted that nobody offered.
            return MoveVerdict::Rejected;
        }
        rateFinishedGame(m_db, *g);
        saveGame(m_db, *g);
        return MoveVerdict::Accepted;
    }

    if (g->whiteToMove() != me) return MoveVerdict::Rejected;
    const auto halfMove = parseInt(trim(f[1]));
    if (!halfMove || *halfMove != g->plies + 1) return MoveVerdict::Rejected;
    auto pos = replay(m_db, *g);
    if (!pos) return MoveVerdict::Rejected;

    // An accepted open sequence of the opponent: its moves up to the chosen
    // index are played first, the member's own move follows them.
    const std::string seqId = trim(f[8]);
    if (!seqId.empty()) {
        const auto sid = parseInt(seqId);
        const auto idx = parseInt(trim(f[9]));
        if (!sid || !idx) return MoveVerdict::Rejected;
        std::string movesText;
        {
            auto st = m_db.prepare(
                "SELECT moves FROM sequences WHERE id = ? AND game_id = ? AND owner = ? COLLATE "
                "NOCASE AND start_ply = ? AND open = 1 AND pending = 0");
            st.bind(1, *sid).bind(2, g->id).bind(3, me ? g->black : g->white).bind(4, g->plies + 1);
            if (!st.step()) return MoveVerdict::Rejected;
            movesText = st.text(0);
        }
        const auto seq = splitList(movesText);
        if (*idx < 1 || *idx % 2 == 0 || *idx >= static_cast<std::int64_t>(seq.size()))
            return MoveVerdict::Rejected;
        for (std::int64_t i = 0; i <= *idx; ++i) {
            const bool moverWhite = pos->whiteToMove();
            auto played = pos->play(seq[static_cast<std::size_t>(i)]);
            if (!played || played->end != GameEnd::None) return MoveVerdict::Rejected;
            recordMove(*g, normalisedCode(seq[static_cast<std::size_t>(i)]), played->san,
                       moverWhite, "", "", "");
        }
        // The rest of the accepted line stays in force: it answers the
        // member's own move when that is the line's next move.
        m_db.prepare(
                "DELETE FROM sequences WHERE game_id = ? AND owner = ? COLLATE NOCASE AND id <> ?")
            .bind(1, g->id)
            .bind(2, me ? g->black : g->white)
            .bind(3, *sid)
            .run();
        const auto rest = static_cast<std::size_t>(*idx + 1);
        if (seq.size() - rest >= 2)
            m_db.prepare("UPDATE sequences SET moves = ?, sans = '', start_ply = ? WHERE id = ?")
                .bind(1, joinList(seq, rest))
                .bind(2, g->plies + 1)
                .bind(3, *sid)
                .run();
        else
            m_db.prepare("DELETE FROM sequences WHERE id = ?").bind(1, *sid).run();
    }

    auto played = pos->play(code);
    if (!played) return MoveVerdict::Rejected;
    recordMove(*g, normalisedCode(code), played->san, me, cutUtf8(flattenText(f[5]), 150),
               cutUtf8(flattenText(f[6]), 150), cutUtf8(flattenText(f[7]), 800));

    // Moving answers an open draw offer with no; "R" with the move offers one.
    if (g->drawOffer == oppSign) g->drawOffer = 0;
    if (actions.find('R') != std::string::npos) g->drawOffer = me ? 1 : -1;
    switch (played->end) {
    case GameEnd::Mate:
        g->finish(me ? "1-0" : "0-1", kEndMate, now);
        break;
    case GameEnd::Stalemate:
        g->finish("1/2-1/2", kEndStalemate, now);
        break;
    case GameEnd::NoMaterial:
        g->finish("1/2-1/2", kEndNoMaterial, now);
        break;
    case GameEnd::None:
        break;
    }

    // The sequences sent just before this move now count; older ones of the
    // mover are spent.
    const std::string mover = me ? g->white : g->black;
    m_db.prepare("DELETE FROM sequences WHERE game_id = ? AND owner = ? COLLATE NOCASE AND "
                 "(pending = 0 OR start_ply <> ?)")
        .bind(1, g->id)
        .bind(2, mover)
        .bind(3, g->plies + 1)
        .run();
    m_db.prepare("UPDATE sequences SET pending = 0 WHERE game_id = ? AND owner = ? COLLATE NOCASE")
        .bind(1, g->id)
        .bind(2, mover)
        .run();
    if (g->running()) answerWithSequences(*g, *pos, me, static_cast<int>(g->plies));
    rateFinishedGame(m_db, *g);
    saveGame(m_db, *g);
    return MoveVerdict::Accepted;
}

void GameServer::recordMove(GameRow& g, const std::string& code, const std::string& san, bool white,
                            const std::string& pub, const std::string& priv,
                            const std::string& message)
{
    const std::int64_t now = m_clock.now();
    // Vacation days are not think time.
    const std::int64_t think = g.runningThink(now);
    ++g.plies;
    g.chargeMove(white, now);
    m_db.prepare("INSERT INTO moves (game_id, ply, code, san, think, public, private, message, at) "
                 "VALUES (?,?,?,?,?,?,?,?,?)")
        .bind(1, g.id)
        .bind(2, g.plies)
        .bind(3, code)
        .bind(4, san)
        .bind(5, think)
        .bind(6, pub)
        .bind(7, priv)
        .bind(8, message)
        .bind(9, now)
        .run();
}

void GameServer::answerWithSequences(GameRow& g, GamePosition& pos, bool moverWhite, int ply)
{
    // The side that did not move may have sequences starting with the move
    // just played (at `ply`); the standard one among those with that first
    // move, else the oldest, answers. The answer may in turn be expected by
    // a sequence of the other side, so this repeats, boundedly.
    for (int round = 0; round < 400 && g.running(); ++round) {
        const std::string responder = moverWhite ? g.black : g.white;
        std::string lastCode;
        {
            auto st = m_db.prepare("SELECT code FROM moves WHERE game_id = ? AND ply = ?");
            st.bind(1, g.id).bind(2, ply);
            if (!st.step()) return;
            lastCode = st.text(0);
        }
        struct Candidate {
            std::vector<std::string> moves;
            std::vector<std::string> sans;
            std::string name;
            std::int64_t open;
            bool standard;
        };
        std::vector<Candidate> matches;
        {
            auto st = m_db.prepare(
                "SELECT moves, sans, name, open, standard FROM sequences WHERE game_id = ? AND "
                "owner = ? COLLATE NOCASE AND start_ply = ? AND pending = 0 ORDER BY id");
            st.bind(1, g.id).bind(2, responder).bind(3, ply);
            while (st.step()) {
                auto moves = splitList(st.text(0));
                if (moves.size() >= 2 && normalisedCode(moves[0]) == lastCode)
                    matches.push_back({moves, splitList(st.text(1)), st.text(2), st.integer(3),
                                       st.integer(4) != 0});
            }
        }
        auto chosen = std::find_if(matches.begin(), matches.end(),
                                   [](const Candidate& c) { return c.standard; });
        if (chosen == matches.end() && !matches.empty()) chosen = matches.begin();
        // Every sequence of the responder that waited for this ply is spent,
        // except the remainder of the chosen one (rewritten below).
        m_db.prepare("DELETE FROM sequences WHERE game_id = ? AND owner = ? COLLATE NOCASE AND "
                     "pending = 0 AND start_ply <= ?")
            .bind(1, g.id)
            .bind(2, responder)
            .bind(3, ply)
            .run();
        if (chosen == matches.end()) return;
        const bool responderWhite = !moverWhite;
        auto played = pos.play(chosen->moves[1]);
        if (!played) return;
        recordMove(g, normalisedCode(chosen->moves[1]), played->san, responderWhite, "", "", "");
        if (g.drawOffer == (responderWhite ? -1 : 1)) g.drawOffer = 0;
        switch (played->end) {
        case GameEnd::Mate:
            g.finish(responderWhite ? "1-0" : "0-1", kEndMate, m_clock.now());
            break;
        case GameEnd::Stalemate:
            g.finish("1/2-1/2", kEndStalemate, m_clock.now());
            break;
        case GameEnd::NoMaterial:
            g.finish("1/2-1/2", kEndNoMaterial, m_clock.now());
            break;
        case GameEnd::None:
            break;
        }
        if (chosen->moves.size() >= 4) {
            m_db.prepare("INSERT INTO sequences (game_id, owner, start_ply, name, moves, sans, "
                         "open, standard, pending) VALUES (?,?,?,?,?,?,?,?,0)")
                .bind(1, g.id)
                .bind(2, responder)
                .bind(3, ply + 2)
                .bind(4, chosen->name)
                .bind(5, joinList(chosen->moves, 2))
                .bind(6, joinList(chosen->sans, std::min<std::size_t>(2, chosen->sans.size())))
                .bind(7, chosen->open)
                .bind(8, chosen->standard ? 1 : 0)
                .run();
        }
        moverWhite = responderWhite;
        ply = ply + 1;
    }
}

// --- Conditional sequences ---------------------------------------------------

void GameServer::cmdSequence(Session& s, const std::string& payload)
{
    // game id; half-move of the first move; name; moves; SANs; secrecy; standard
    const auto f = splitFields(payload, 7);
    const std::string gameId = trim(f[0]);
    // The client waits for EOK whatever happens, so a sequence that cannot be
    // used is dropped with an EOK too.
    Transaction tx(m_db);
    const auto g = isGameId(gameId) ? loadGame(m_db, *parseInt(gameId)) : std::nullopt;
    const auto start = parseInt(trim(f[1]));
    const auto moves = splitList(f[3]);
    bool usable = g && g->isPlayer(s.nick) && g->running() && start && *start > g->plies &&
                  moves.size() >= 2 && moves.size() % 2 == 0 && moves.size() <= 200;
    // Two squares as digits 0-7 (the fifth character is normalised below),
    // so that nothing else is ever stored as a move.
    for (const auto& m : moves)
        usable = usable && m.size() >= 4 && m.size() <= 5 &&
                 std::all_of(m.begin(), m.begin() + 4, [](char c) { return c >= '0' && c <= '7'; });
    if (usable) {
        auto count = m_db.prepare(
            "SELECT COUNT(*) FROM sequences WHERE game_id = ? AND owner = ? COLLATE NOCASE");
        count.bind(1, g->id).bind(2, s.nick);
        count.step();
        usable = count.integer(0) < 50;
    }
    if (usable) {
        std::vector<std::string> normal;
        for (const auto& m : moves)
            normal.push_back(normalisedCode(m));
        m_db.prepare("INSERT INTO sequences (game_id, owner, start_ply, name, moves, sans, open, "
                     "standard, pending) VALUES (?,?,?,?,?,?,?,?,1)")
            .bind(1, g->id)
            .bind(2, g->isWhite(s.nick) ? g->white : g->black)
            .bind(3, *start)
            .bind(4, cutUtf8(flattenText(f[2]), 60))
            .bind(5, joinList(normal, 0))
            .bind(6, cutUtf8(flattenText(f[4]), 2000))
            .bind(7, trim(f[5]) == "1" ? 1 : 0)
            .bind(8, trim(f[6]) == "1" ? 1 : 0)
            .run();
    } else {
        log("sequence dropped for game " + cutUtf8(gameId, 10) + " of " + s.nick);
    }
    tx.commit();
    send(s, "EOK" + wireField(cutUtf8(gameId, 6)));
}

// --- Aborting for silent withdrawal --------------------------------------------

void GameServer::cmdAbort(Session& s, const std::string& payload)
{
    const std::string id = trim(payload);
    Transaction tx(m_db);
    auto g = isGameId(id) ? loadGame(m_db, *parseInt(id)) : std::nullopt;
    const std::int64_t now = m_clock.now();
    if (!g || !g->isPlayer(s.nick) || !g->running()) {
        send(s, "GBA1;Partie nicht gefunden oder bereits beendet.");
        return;
    }
    const bool me = g->isWhite(s.nick);
    const bool timed = g->days > 0 && g->moves > 0;
    if (!timed || g->whiteToMove() == me || g->timeLeft(!me, now) >= 0) {
        send(s, "GBA1;Abbruch noch nicht möglich, der Gegner hat noch Bedenkzeit.");
        return;
    }
    g->finish(me ? "1-0" : "0-1", kEndAborted, now);
    rateFinishedGame(m_db, *g);
    saveGame(m_db, *g);
    tx.commit();
    send(s, "GBA0;Die Partie wurde abgebrochen und für Sie gewertet.");
    notifyGameChanged(g->id, s.nick);
}

// A member claims the opponent's think time: the opponent is to move and has
// overstepped the account. There is no tournament director here, so the
// claim is recorded (once per member and game) for an administrator to act
// on; the game runs on.
void GameServer::cmdClaimThinkTime(Session& s, const std::string& payload)
{
    const std::string id = trim(payload);
    auto g = isGameId(id) ? loadGame(m_db, *parseInt(id)) : std::nullopt;
    const std::int64_t now = m_clock.now();
    if (!g || !g->isPlayer(s.nick) || !g->running()) {
        send(s, "BZR1;Partie nicht gefunden oder bereits beendet.");
        return;
    }
    const bool me = g->isWhite(s.nick);
    const bool timed = g->days > 0 && g->moves > 0;
    if (!timed || g->whiteToMove() == me || g->timeLeft(!me, now) >= 0) {
        send(s, "BZR1;Reklamation nicht möglich, der Gegner hat noch Bedenkzeit.");
        return;
    }
    m_db.prepare("INSERT OR IGNORE INTO thinktime_claims (game_id, nick, at) VALUES (?,?,?)")
        .bind(1, g->id)
        .bind(2, s.nick)
        .bind(3, now)
        .run();
    send(s, "BZR0;Ihre Reklamation wurde aufgenommen und an den Turnierleiter weitergeleitet.");
}

// --- Pushes ---------------------------------------------------------------------

void GameServer::notifyGameChanged(std::int64_t gameId, const std::string& exceptNick)
{
    auto g = loadGame(m_db, gameId);
    if (!g) return;
    const std::int64_t now = m_clock.now();
    for (const std::string& player : {g->white, g->black})
        if (lower(player) != lower(exceptNick) && isOnline(player))
            sendTo(player,
                   "NEZ" + ownHeaderLine(
                               *g, player, now,
                               vacationMark(m_db, g->isWhite(player) ? g->black : g->white, now)));
    if (g->isPrivate) return;
    std::vector<std::string> watchers;
    {
        auto st = m_db.prepare("SELECT nick FROM watches WHERE game_id = ? AND in_client = 1");
        st.bind(1, gameId);
        while (st.step())
            watchers.push_back(st.text(0));
    }
    const std::string line = "NEW" + watchHeaderLine(*g, now);
    for (const auto& w : watchers)
        if (isOnline(w)) sendTo(w, line);
}

// --- Watched games ---------------------------------------------------------------

void GameServer::cmdWatch(Session& s, const std::string& payload)
{
    // "1;id" watch, "3;id" stop watching everywhere, "2;id" drop from the
    // client's list only (the web site's list keeps it). No answer.
    const auto f = splitFields(payload, 2);
    const std::string id = trim(f[1]);
    if (!isGameId(id)) return;
    const std::int64_t gid = *parseInt(id);
    Transaction tx(m_db);
    if (f[0] == "1") {
        auto g = loadGame(m_db, gid);
        if (!g || g->isPrivate || g->isPlayer(s.nick)) return;
        m_db.prepare("INSERT INTO watches (nick, game_id, in_client) VALUES (?, ?, 1) "
                     "ON CONFLICT(nick, game_id) DO UPDATE SET in_client = 1")
            .bind(1, s.nick)
            .bind(2, gid)
            .run();
    } else if (f[0] == "3") {
        m_db.prepare("DELETE FROM watches WHERE nick = ? AND game_id = ?")
            .bind(1, s.nick)
            .bind(2, gid)
            .run();
    } else if (f[0] == "2") {
        m_db.prepare("UPDATE watches SET in_client = 0 WHERE nick = ? AND game_id = ?")
            .bind(1, s.nick)
            .bind(2, gid)
            .run();
    } else {
        return;
    }
    tx.commit();
}

void GameServer::cmdWatchedHeaders(Session& s, const std::string&)
{
    const std::int64_t now = m_clock.now();
    std::vector<std::int64_t> ids;
    {
        auto st = m_db.prepare(
            "SELECT game_id FROM watches WHERE nick = ? AND in_client = 1 ORDER BY game_id");
        st.bind(1, s.nick);
        while (st.step())
            ids.push_back(st.integer(0));
    }
    for (auto id : ids)
        if (auto g = loadGame(m_db, id); g && !g->isPrivate)
            send(s, "GVG" + watchHeaderLine(*g, now));
    send(s, "GVX");
}

void GameServer::cmdWatchedMoves(Session& s, const std::string& payload)
{
    const std::string id = trim(payload);
    if (isGameId(id)) {
        auto g = loadGame(m_db, *parseInt(id));
        if (g && (!g->isPrivate || g->isPlayer(s.nick))) {
            // Watchers see the public comments only; messages and private
            // comments stay between the players.
            for (const auto& m : loadMoves(m_db, g->id))
                send(s, "GSW" + wireField(m.code) + ";" + wireField(thinkText(m.think)) + ";" +
                            wireField(m.pub) + ";;");
        }
    }
    send(s, "GWX" + wireField(cutUtf8(id, 6)));
}

} // namespace qv::server
