// The think-time log of a correspondence game (BZP): information lines, the
// start, one table row per move number with both players' moves, their dates,
// the time each took and the account left after it, the players' vacations
// during the game and the think-time claims, then the end line.
//
// The client lays the lines out and computes nothing itself, so everything it
// shows is decided here: the accounts are replayed from the stored move times
// with the same booking the header lines use (GameRow::chargeMove).

#include "gamerow.h"
#include "gameserver.h"
#include "serverutil.h"
#include "session.h"

#include <QDate>
#include <QDateTime>

#include <string>
#include <vector>

namespace qv::server {

namespace {

constexpr std::int64_t kDay = 86400;

// The date formats of the log: kinds 2 and 4 are read by the client's server
// date reader ("yyyy-mm-dd"); the dates inside the table cells are the
// "regional" ones, which client and server both take as "dd.mm.yyyy hh:mm".
std::string isoDay(std::int64_t t)
{
    return formatTime(t, "yyyy-MM-dd");
}
std::string cellDate(std::int64_t t)
{
    return formatTime(t, "dd.MM.yyyy hh:mm");
}

// Days and hours left on an account; an overdrawn one in red.
std::string restCell(std::int64_t seconds)
{
    if (seconds < 0) return "<red>-" + thinkText(-seconds);
    return thinkText(seconds);
}

struct LoggedMove {
    std::string san;
    std::int64_t at = 0;
    std::int64_t think = 0;
    std::int64_t left = 0;
    bool newPeriod = false;
};

// The six cells of one player's half of a row (columns 1..5, or 7..11).
void addHalf(std::string& line, const LoggedMove* m, bool white)
{
    // Black's half is shaded a little, as the legend shows Black's moves dark.
    const std::string shade = white ? std::string() : std::string("<cell-color=#EDEDED>");
    if (!m) {
        for (int i = 0; i < 5; ++i)
            line += ";" + wireField(shade);
        return;
    }
    line += ";" + wireField(shade + "<b><zug>" + m->san);
    line += ";" + wireField(shade + "<small>" + (m->newPeriod ? "<green><b>+" : ""));
    line += ";" + wireField(shade + "<datum>" + cellDate(m->at));
    line += ";" + wireField(shade + thinkText(m->think));
    line += ";" + wireField(shade + restCell(m->left));
}

} // namespace

void GameServer::cmdThinkTimeLog(Session& s, const std::string& payload)
{
    const std::string id = trim(payload);
    auto g = isGameId(id) ? loadGame(m_db, *parseInt(id)) : std::nullopt;
    if (!g) {
        send(s, "BZP0;Partie nicht gefunden.");
        return;
    }
    if (g->isPrivate && !g->isPlayer(s.nick)) {
        send(s, "BZP0;Diese Partie ist privat.");
        return;
    }
    const std::int64_t now = m_clock.now();

    send(s, "BZP1;" + wireField("Partie") + ";" +
                wireField(std::to_string(g->id) + "  " + g->white + " - " + g->black));
    const bool timed = g->days > 0 && g->moves > 0;
    send(s, "BZP1;" + wireField("Bedenkzeit") + ";" +
                wireField(timed ? std::to_string(g->days) + " Tage für " +
                                      std::to_string(g->moves) + " Züge"
                                : std::string("ohne Zeitkontrolle")));
    send(s, "BZP1;" + wireField("Ergebnis") + ";" +
                wireField(g->running() ? std::string("läuft") : g->result));
    send(s, "BZP1;" + wireField("Stand") + ";" + wireField(cellDate(now)));
    send(s, "BZP2;" + isoDay(g->createdAt) + ";" + wireField(g->white) + ";" + wireField(g->black));

    // Replay the accounts move by move from the start of the game.
    GameRow replay = *g;
    replay.plies = 0;
    replay.whiteAccount = g->days * kDay;
    replay.blackAccount = g->days * kDay;
    replay.turnSince = g->createdAt;
    std::vector<LoggedMove> moves;
    {
        auto st = m_db.prepare("SELECT san, think, at FROM moves WHERE game_id = ? ORDER BY ply");
        st.bind(1, g->id);
        while (st.step()) {
            const bool white = replay.whiteToMove();
            ++replay.plies;
            replay.chargeMove(white, st.integer(2));
            LoggedMove m;
            m.san = st.text(0);
            m.think = st.integer(1);
            m.at = st.integer(2);
            m.left = white ? replay.whiteAccount : replay.blackAccount;
            m.newPeriod = timed && replay.movesMadeBy(white) % g->moves == 0;
            moves.push_back(m);
        }
    }

    // One row per move number; a game from a position with Black to move
    // starts with an empty White half.
    std::size_t i = 0;
    int number = 1;
    const bool whiteFirst = g->startsWithWhite();
    while (i < moves.size()) {
        const LoggedMove* w = nullptr;
        const LoggedMove* b = nullptr;
        if (i > 0 || whiteFirst) w = &moves[i++];
        if (i < moves.size()) b = &moves[i++];
        std::string line = "BZP5;" + wireField("<b>" + std::to_string(number++) + ".");
        addHalf(line, w, true);
        line += ";" + wireField("<noframe>");
        addHalf(line, b, false);
        send(s, line);
    }

    // Vacations of both players that touch the game's time.
    const std::string from = isoDay(g->createdAt);
    const std::string to = isoDay(g->running() ? now : g->endedAt);
    {
        auto st = m_db.prepare(
            "SELECT nick, first, last, type, reason FROM vacations WHERE (nick = ? OR nick = ?) "
            "AND last >= ? AND first <= ? ORDER BY first, id");
        st.bind(1, g->white).bind(2, g->black).bind(3, from).bind(4, to);
        while (st.step()) {
            // The canonical spelling, so that the client tells White's from Black's.
            const std::string nick = lower(st.text(0)) == lower(g->white) ? g->white : g->black;
            send(s, "BZP4;" + wireField(nick) + ";" + wireField(st.text(1)) + ";" +
                        wireField(st.text(2)) + ";" + std::to_string(st.integer(3)) + ";" +
                        wireField(st.text(4)));
        }
    }

    // Claims: the move number they were made at, the claimed account then.
    {
        auto st =
            m_db.prepare("SELECT nick, at FROM thinktime_claims WHERE game_id = ? ORDER BY at");
        st.bind(1, g->id);
        while (st.step()) {
            const std::string claimer = lower(st.text(0)) == lower(g->white) ? g->white : g->black;
            const std::int64_t at = st.integer(1);
            std::size_t made = 0;
            while (made < moves.size() && moves[made].at <= at)
                ++made;
            const int plyNumber = static_cast<int>(made) + (whiteFirst ? 0 : 1);
            const std::string moveNo =
                std::to_string(plyNumber / 2 + 1) + (plyNumber % 2 == 0 ? "." : "...");
            // The claimed side's account at the claim: its last booking less
            // the time it has been thinking since the last move.
            const bool claimedWhite = !g->isWhite(claimer);
            std::int64_t account = g->days * kDay;
            for (std::size_t k = 0; k < made; ++k)
                if (((k % 2 == 0) == whiteFirst) == claimedWhite) account = moves[k].left;
            const std::int64_t since = made > 0 ? moves[made - 1].at : g->createdAt;
            account -= at - since;
            send(s, "BZP6;" + wireField(moveNo) + ";" + wireField(claimer) + ";" +
                        wireField(restCell(account)) + ";" + wireField(cellDate(at)) + ";;" +
                        wireField("offen"));
        }
    }
    send(s, "BZP0;");
}

} // namespace qv::server
