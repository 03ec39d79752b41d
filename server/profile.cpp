// The member's profile (GBP, SBP) and the choice of notification mails
// (MVE, MVS). Every value is cut to the client's limits here as well: a
// client of another make, or a hostile one, may send anything.

#include "gameserver.h"
#include "serverutil.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv::server {

namespace {

struct Template {
    int number;
    const char* name;
};

struct MailEvent {
    int number;
    const char* name;
    std::array<Template, 2> templates;
};

// The notification mails this server offers; template numbers are unique
// over all events, as the client pairs them with the event only for display.
constexpr std::array<MailEvent, 4> kMailEvents{{
    {1, "Neuer Zug in einer Fernpartie", {{{1, "Kurzfassung"}, {2, "Mit Stellung"}}}},
    {2, "Neue Herausforderung", {{{3, "Kurzfassung"}, {4, "Ausführlich"}}}},
    {3, "Neue private Nachricht", {{{5, "Kurzfassung"}, {6, "Mit Nachrichtentext"}}}},
    {4, "Partie beendet", {{{7, "Kurzfassung"}, {8, "Mit Ergebnis"}}}},
}};

const MailEvent* findEvent(std::int64_t number)
{
    for (const auto& e : kMailEvents)
        if (e.number == number) return &e;
    return nullptr;
}

bool offersTemplate(const MailEvent& e, std::int64_t number)
{
    if (number == 0) return true; // no mail
    for (const auto& t : e.templates)
        if (t.number == number) return true;
    return false;
}

std::string flag(const std::string& s)
{
    return trim(s) == "1" ? "1" : "0";
}

std::string gender(const std::string& s)
{
    const std::string g = trim(s);
    return g == "m" || g == "w" ? g : "-";
}

// Three ASCII letters in upper case, or nothing.
std::string countryCode(const std::string& s)
{
    std::string c = trim(s);
    if (c.size() != 3) return {};
    for (char& ch : c) {
        if (!std::isalpha(static_cast<unsigned char>(ch))) return {};
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return c;
}

// "yyyy-mm-dd" (dots allowed, as the client's date reader takes them) or nothing.
std::string birthDate(const std::string& s)
{
    std::string d = cutUtf8(trim(s), 10);
    if (d.size() != 10) return {};
    for (std::size_t i = 0; i < d.size(); ++i) {
        const bool sep = i == 4 || i == 7;
        if (sep ? (d[i] != '-' && d[i] != '.') : !std::isdigit(static_cast<unsigned char>(d[i])))
            return {};
    }
    return d;
}

constexpr std::size_t kHomepageLimit = 200;
constexpr std::int64_t kStrengthClasses = 10;

} // namespace

void GameServer::cmdGetProfile(Session& s, const std::string&)
{
    std::string first, last;
    {
        auto st = m_db.prepare("SELECT first_name, last_name FROM accounts WHERE nick = ?");
        st.bind(1, s.nick);
        if (st.step()) {
            first = st.text(0);
            last = st.text(1);
        }
    }
    std::string birth, sex = "-", city, country, homepage, skype;
    std::int64_t strength = 1, mailOnMove = 0, newsletter = 0;
    {
        auto st =
            m_db.prepare("SELECT birth, gender, strength, city, country, mail_on_move, homepage, "
                         "newsletter, skype FROM profiles WHERE nick = ?");
        st.bind(1, s.nick);
        if (st.step()) {
            birth = st.text(0);
            sex = st.text(1);
            strength = st.integer(2);
            city = st.text(3);
            country = st.text(4);
            mailOnMove = st.integer(5);
            homepage = st.text(6);
            newsletter = st.integer(7);
            skype = st.text(8);
        }
    }
    std::string out = "GBP";
    for (const std::string& f :
         {last, first, birth, sex, std::to_string(strength), city, country,
          std::to_string(mailOnMove), homepage, std::to_string(newsletter), skype})
        out += wireField(f) + ";";
    send(s, out);
}

void GameServer::cmdSetProfile(Session& s, const std::string& payload)
{
    // surname; first name; birth; gender; strength; city; country; mail on
    // move; homepage; newsletter; Skype name. The job needs no answer.
    const auto f = splitFields(payload, 11);
    const std::int64_t strength =
        std::clamp<std::int64_t>(parseInt(trim(f[4])).value_or(1), 1, kStrengthClasses);
    Transaction tx(m_db);
    m_db.prepare("UPDATE accounts SET last_name = ?, first_name = ? WHERE nick = ?")
        .bind(1, cutUtf8(cleanLine(f[0]), 30))
        .bind(2, cutUtf8(cleanLine(f[1]), 30))
        .bind(3, s.nick)
        .run();
    m_db.prepare("INSERT OR REPLACE INTO profiles (nick, birth, gender, strength, city, country, "
                 "mail_on_move, "
                 "homepage, newsletter, skype) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, s.nick)
        .bind(2, birthDate(f[2]))
        .bind(3, gender(f[3]))
        .bind(4, strength)
        .bind(5, cutUtf8(cleanLine(f[5]), 50))
        .bind(6, countryCode(f[6]))
        .bind(7, flag(f[7]))
        .bind(8, cutUtf8(cleanLine(f[8]), kHomepageLimit))
        .bind(9, flag(f[9]))
        .bind(10, cutUtf8(cleanLine(f[10]), 50))
        .run();
    tx.commit();
}

void GameServer::cmdMailChoices(Session& s, const std::string&)
{
    for (const auto& e : kMailEvents) {
        std::int64_t chosen = 0, pgn = 0;
        auto st =
            m_db.prepare("SELECT template, pgn FROM mail_choices WHERE nick = ? AND event = ?");
        st.bind(1, s.nick).bind(2, e.number);
        if (st.step()) {
            chosen = st.integer(0);
            pgn = st.integer(1);
        }
        send(s, "MVE" + std::to_string(e.number) + ";" + wireField(e.name) + ";" +
                    std::to_string(chosen) + ";" + std::to_string(pgn) + ";");
        for (const auto& t : e.templates)
            send(s, "MVV" + std::to_string(e.number) + ";" + std::to_string(t.number) + ";" +
                        wireField(t.name) + ";");
    }
    send(s, "MVX");
}

void GameServer::cmdSaveMailChoices(Session& s, const std::string& payload)
{
    // "event,template,pgn;" per changed event. An entry naming an event or
    // template this server does not offer is skipped, the others still count.
    Transaction tx(m_db);
    std::size_t start = 0;
    int entries = 0;
    while (start < payload.size() && entries < 64) {
        std::size_t end = payload.find(';', start);
        if (end == std::string::npos) end = payload.size();
        const auto f = splitFields(std::string_view(payload).substr(start, end - start), 3, ',');
        start = end + 1;
        ++entries;
        const auto event = parseInt(trim(f[0]));
        const auto tpl = parseInt(trim(f[1]));
        const MailEvent* e = event ? findEvent(*event) : nullptr;
        if (!e || !tpl || !offersTemplate(*e, *tpl)) continue;
        m_db.prepare("INSERT OR REPLACE INTO mail_choices (nick, event, template, pgn) VALUES (?, "
                     "?, ?, ?)")
            .bind(1, s.nick)
            .bind(2, e->number)
            .bind(3, *tpl)
            .bind(4, flag(f[2]) == "1" ? 1 : 0)
            .run();
    }
    tx.commit();
    send(s, "MVS");
}

} // namespace qv::server
