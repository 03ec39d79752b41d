// Member and game searches, the rating list, viewing a game by id, and the
// answers to requests of services this server does not offer.

#include "gamerow.h"
#include "gameserver.h"
#include "serverutil.h"
#include "session.h"
#include "store/fields.h"

namespace qv::server {

namespace {

constexpr std::int64_t kPageSize = 20;

// A search text of the client ("%" appended to a given field, "*" allowed in
// nicks) as a LIKE pattern with "\" as escape character: "%" and "*" match
// anything, every other character only itself.
std::string likePattern(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '*')
            out += '%';
        else if (c == '_' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out.empty() ? "%" : out;
}

// A time as the member windows show it ("dd.MM.yyyy hh:mm"); nothing for 0.
std::string shownDate(std::int64_t t, const char* format = "dd.MM.yyyy hh:mm")
{
    return t > 0 ? formatTime(t, format) : std::string();
}

// The rank text by the number of finished games, for members whose profile
// names none.
std::string rankText(std::int64_t finished)
{
    return finished >= 200  ? "Großmeister"
           : finished >= 50 ? "Meister"
           : finished >= 10 ? "Fortgeschrittener"
                            : "Neuling";
}

std::int64_t pages(std::int64_t total)
{
    return std::max<std::int64_t>(1, (total + kPageSize - 1) / kPageSize);
}

} // namespace

void GameServer::cmdUserSearch(Session& s, const std::string& payload)
{
    // nick; last name; first name; min strength; max strength; e-mail; min Elo; max Elo
    const auto f = splitFields(payload, 8);
    // An address is searched, and shown, only where its owner shares it.
    const std::string email = cutUtf8(trim(f[5]), 51);
    // The self-rated strength lives in the profile; a member without one
    // counts as 1, as the profile page shows.
    auto st = m_db.prepare(
        "SELECT a.nick, a.last_name, a.first_name, a.elo, COALESCE(p.strength, 1) AS strength, "
        "CASE WHEN a.share_email = 1 THEN a.email ELSE '' END, a.last_login FROM accounts a "
        "LEFT JOIN profiles p ON p.nick = a.nick WHERE a.nick LIKE ? ESCAPE '\\' "
        "AND a.last_name LIKE ? ESCAPE '\\' AND a.first_name LIKE ? ESCAPE '\\' AND a.elo "
        "BETWEEN ? AND ? AND COALESCE(p.strength, 1) BETWEEN ? AND ? "
        "AND (? = '' OR (a.share_email = 1 AND a.email <> '' AND a.email LIKE ? ESCAPE '\\')) "
        "ORDER BY a.nick COLLATE NOCASE LIMIT ?");
    st.bind(1, likePattern(cutUtf8(trim(f[0]), 16)))
        .bind(2, likePattern(cutUtf8(trim(f[1]), 31)))
        .bind(3, likePattern(cutUtf8(trim(f[2]), 31)))
        .bind(4, parseInt(trim(f[6])).value_or(0))
        .bind(5, parseInt(trim(f[7])).value_or(5000))
        .bind(6, parseInt(trim(f[3])).value_or(1))
        .bind(7, parseInt(trim(f[4])).value_or(10))
        .bind(8, email)
        .bind(9, likePattern(email))
        .bind(10, kPageSize);
    // nick; last name; first name; strength; e-mail; last login; Elo
    while (st.step())
        send(s, "SNF" + wireField(st.text(0)) + ";" + wireField(st.text(1)) + ";" +
                    wireField(st.text(2)) + ";" + std::to_string(st.integer(4)) + ";" +
                    wireField(st.text(5)) + ";" + shownDate(st.integer(6)) + ";" +
                    std::to_string(st.integer(3)) + ";");
    send(s, "SNE");
}

void GameServer::cmdUserInfo(Session& s, const std::string& payload)
{
    const std::string wanted = cutUtf8(trim(payload), 30);
    std::string nick, first, last, email, title, computer, description, rankName;
    std::int64_t elo = 0, lastLogin = 0, visits = 0, since = 0;
    {
        auto st = m_db.prepare(
            "SELECT nick, first_name, last_name, elo, CASE WHEN share_email = 1 THEN email ELSE '' "
            "END, title, last_login, visits, created_at, computer_use, description, rank_text "
            "FROM accounts WHERE nick = ?");
        st.bind(1, wanted);
        if (!st.step()) {
            send(s, "UIX1");
            return;
        }
        nick = st.text(0);
        first = st.text(1);
        last = st.text(2);
        elo = st.integer(3);
        email = st.text(4);
        title = st.text(5);
        lastLogin = st.integer(6);
        visits = st.integer(7);
        since = st.integer(8);
        computer = st.text(9);
        description = st.text(10);
        rankName = st.text(11);
    }
    std::int64_t rank = 0;
    {
        auto st = m_db.prepare("SELECT COUNT(*) + 1 FROM accounts WHERE elo > ?");
        st.bind(1, elo);
        st.step();
        rank = st.integer(0);
    }
    // running, finished, won (mate, resignation, time, abort), lost (the
    // same), drawn; the opponents' ratings for their average.
    std::int64_t running = 0, finished = 0, won[4] = {}, lost[4] = {}, wonAll = 0, lostAll = 0,
                 drawn = 0;
    std::int64_t rated = 0, oppEloSum = 0, oppCount = 0;
    {
        auto st = m_db.prepare(
            "SELECT white = ?1 COLLATE NOCASE, result, end_state, elo_w, elo_s, rated FROM games "
            "WHERE (white = ?1 COLLATE NOCASE OR black = ?1 COLLATE NOCASE) AND private = 0");
        st.bind(1, nick);
        while (st.step()) {
            const bool white = st.integer(0) != 0;
            const std::string result = st.text(1);
            const std::int64_t end = st.integer(2);
            oppEloSum += white ? st.integer(4) : st.integer(3);
            ++oppCount;
            if (result == "*") {
                ++running;
                continue;
            }
            ++finished;
            rated += st.integer(5);
            // Index by how it ended: mate, resignation, time, abort.
            const int how = end == kEndMate       ? 0
                            : end == kEndResigned ? 1
                            : end == kEndAborted  ? 3
                                                  : -1;
            if (result == "1/2-1/2") {
                ++drawn;
            } else if ((result == "1-0") == white) {
                ++wonAll;
                if (how >= 0) ++won[how];
            } else {
                ++lostAll;
                if (how >= 0) ++lost[how];
            }
        }
    }
    // What the member entered in the profile, when there is one.
    std::string birth, gender, city, country, homepage, strength;
    {
        auto st = m_db.prepare(
            "SELECT birth, gender, strength, city, country, homepage FROM profiles WHERE nick = ?");
        st.bind(1, nick);
        if (st.step()) {
            birth = st.text(0);
            gender = st.text(1);
            strength = std::to_string(st.integer(2));
            city = st.text(3);
            country = st.text(4);
            homepage = st.text(5);
        }
    }
    // Profile: 1 nick; 2 name; 3 first name (the window shows 3 before 2);
    // 4 title; 5 e-mail (when shared); 6 rating and rated games; 7 rank in
    // the rating list; 8 last login; 9 visits; 10 strength; 11 member since;
    // 12 gender; 13 birth date; 14 homepage; 15 city; 16 country; 17 computer
    // use (own,opponents'); 18 description ("\n" for line breaks); 19 rank
    // text with emblems.
    if (rankName.empty()) rankName = rankText(finished);
    std::string line = "UI1";
    for (const std::string& v :
         {nick, last, first, title, email, std::to_string(elo) + "," + std::to_string(rated),
          std::to_string(rank), shownDate(lastLogin), std::to_string(visits), strength,
          shownDate(since, "dd.MM.yyyy"), gender, birth, homepage, city, country, computer,
          description})
        line += wireField(v) + ";";
    line += wireField(rankName) + ";";
    send(s, line);
    std::string stats = "UI2" + wireField(nick) + ";" + std::to_string(running) + ";" +
                        std::to_string(finished) + ";" + std::to_string(wonAll) + ";";
    for (auto n : won)
        stats += std::to_string(n) + ";";
    stats += std::to_string(lostAll) + ";";
    for (auto n : lost)
        stats += std::to_string(n) + ";";
    stats += std::to_string(drawn) + ";";
    stats += std::to_string(finished > 0 ? wonAll * 100 / finished : 0) + ";";
    stats += std::to_string(oppCount > 0 ? oppEloSum / oppCount : 0) + ";";
    send(s, stats);
    // The picture name is the nick in lower case; the web side serves
    // "/images/fotos/pf" + name + ".jpg" when its folder has that file.
    send(s, "UIX0;" + wireField(lower(nick)));
}

void GameServer::cmdGameSearch(Session& s, const std::string& payload)
{
    // selection; page; first field; [second field;] result filter;
    const auto f = splitFields(payload, 5);
    const std::int64_t selection = parseInt(trim(f[0])).value_or(1);
    const std::int64_t page = std::max<std::int64_t>(1, parseInt(trim(f[1])).value_or(1));
    const std::string a = trim(f[2]);
    const std::string b = selection == 2 ? trim(f[3]) : std::string();
    const std::int64_t filter = parseInt(trim(selection == 2 ? f[4] : f[3])).value_or(0);

    // Every query names all three parameters, so that binding them is valid
    // whichever conditions follow.
    std::string where = "(?1 || ?2 || ?3) IS NOT NULL AND private = 0";
    switch (selection) {
    case 1:
        where += " AND (white = ?1 COLLATE NOCASE OR black = ?1 COLLATE NOCASE)";
        break;
    case 2:
        where += " AND ((white = ?1 COLLATE NOCASE AND black = ?2 COLLATE NOCASE) OR "
                 "(white = ?2 COLLATE NOCASE AND black = ?1 COLLATE NOCASE))";
        break;
    case 3:
        where += " AND id = ?3";
        break;
    case 4:
        where += " AND tournament = ?1";
        break;
    default:
        where += " AND 0";
        break;
    }
    switch (filter) {
    case 1:
        where += " AND result = '*'";
        break;
    case 2:
        where += " AND result <> '*'";
        break;
    case 3:
        where += " AND result = '1-0'";
        break;
    case 4:
        where += " AND result = '1/2-1/2'";
        break;
    case 5:
        where += " AND result = '0-1'";
        break;
    case 6:
        where += " AND ((white = ?1 COLLATE NOCASE AND result = '1-0') OR "
                 "(black = ?1 COLLATE NOCASE AND result = '0-1'))";
        break;
    case 7:
        where += " AND ((white = ?1 COLLATE NOCASE AND result = '0-1') OR "
                 "(black = ?1 COLLATE NOCASE AND result = '1-0'))";
        break;
    default:
        break;
    }
    // The filter and selection texts above are fixed; the member's texts are
    // bound as parameters.
    auto bindAll = [&](Statement& st) {
        st.bind(1, a).bind(2, b).bind(3, parseInt(a).value_or(-1));
    };
    std::int64_t total = 0;
    {
        auto st = m_db.prepare("SELECT COUNT(*) FROM games WHERE " + where);
        bindAll(st);
        st.step();
        total = st.integer(0);
    }
    if (total == 0) {
        send(s, "PSN");
        return;
    }
    send(s, "PSA" + std::to_string(pages(total)));
    auto st = m_db.prepare("SELECT id, white, black, result, plies FROM games WHERE " + where +
                           " ORDER BY id DESC LIMIT ?4 OFFSET ?5");
    bindAll(st);
    st.bind(4, kPageSize).bind(5, (page - 1) * kPageSize);
    while (st.step())
        send(s, "PSS" + std::to_string(st.integer(0)) + ";" + wireField(st.text(1)) + ";" +
                    wireField(st.text(2)) + ";" + st.text(3) + ";" +
                    std::to_string((st.integer(4) + 1) / 2) + ";");
    send(s, "PSE");
}

void GameServer::cmdRatingList(Session& s, const std::string& payload)
{
    const std::int64_t page =
        std::max<std::int64_t>(1, parseInt(trim(splitFields(payload, 1)[0])).value_or(1));
    std::int64_t total = 0;
    {
        auto st = m_db.prepare("SELECT COUNT(*) FROM accounts");
        st.step();
        total = st.integer(0);
    }
    auto st = m_db.prepare("SELECT a.nick, a.elo, (SELECT COUNT(*) FROM games g WHERE g.rated = 1 "
                           "AND g.result <> '*' AND "
                           "(g.white = a.nick OR g.black = a.nick)) FROM accounts a ORDER BY a.elo "
                           "DESC, a.nick LIMIT ? OFFSET ?");
    st.bind(1, kPageSize).bind(2, (page - 1) * kPageSize);
    std::int64_t rank = (page - 1) * kPageSize;
    while (st.step())
        send(s, "REL" + std::to_string(++rank) + ";" + wireField(st.text(0)) + ";" +
                    std::to_string(st.integer(1)) + ";" + std::to_string(st.integer(2)) + ";");
    send(s, "RLA" + std::to_string(pages(total)));
    send(s, "RLE");
}

void GameServer::cmdViewGame(Session& s, const std::string& payload)
{
    const std::string id = trim(splitFields(payload, 1)[0]);
    if (isGameId(id)) {
        auto g = loadGame(m_db, *parseInt(id));
        if (g && (!g->isPrivate || g->isPlayer(s.nick))) {
            // The start position comes before the moves: a Chess960 back
            // rank as "C960", a set-up position as "FEN".
            if (g->startPos.size() == 8)
                send(s, "PSZC960;" + wireField(g->startPos) + ";");
            else if (!g->startPos.empty())
                send(s, "PSZFEN;" + wireField(g->startPos) + ";");
            auto st = m_db.prepare(
                "SELECT code, think, public FROM moves WHERE game_id = ? ORDER BY ply");
            st.bind(1, g->id);
            while (st.step())
                send(s, "PSZ" + wireField(st.text(0)) + ";" + wireField(thinkText(st.integer(1))) +
                            ";" + wireField(st.text(2)) + ";;");
        }
    }
    send(s, "PSX");
}

void GameServer::cmdNotOffered(Session& s, const std::string&)
{
    const std::string& cmd = m_currentCommand;
    if (cmd == "THG")
        send(s, "THE");
    else if (cmd == "GUR") {
        send(s, "GUT0");
        send(s, "GUE");
    } else if (cmd == "GUS")
        send(s, "GUS1;Urlaub wird von diesem Server nicht verwaltet.");
}

} // namespace qv::server
