// Vacations, the theme library and fetching a game by id.

#include "gamerow.h"
#include "gameserver.h"
#include "serverutil.h"
#include "session.h"
#include "vacations.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <map>

namespace qv::server {

namespace {

// Twenty themes per page; the 48 library themes make three pages.
constexpr std::int64_t kThemePageSize = 20;

// The calendar day of a Unix time in the server's local time zone.
QDate today(std::int64_t now)
{
    return QDateTime::fromSecsSinceEpoch(now).date();
}

// "yyyy-MM-dd" or "yyyy.MM.dd", nothing else.
QDate parseDay(const std::string& text)
{
    std::string t = trim(text);
    // Dots become dashes, so both separators end up in one strict format; the length test refuses
    // forms without leading zeros, and anything else yields an invalid QDate.
    std::replace(t.begin(), t.end(), '.', '-');
    if (t.size() != 10) return {};
    return QDate::fromString(QString::fromStdString(t), QStringLiteral("yyyy-MM-dd"));
}

std::string dayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Seconds at local midnight starting that day; clockStops uses it for the half-open bounds of a
// stop.
std::int64_t dayStart(const QDate& d)
{
    return d.startOfDay().toSecsSinceEpoch();
}

// The days of [first, last] that fall in year.
std::int64_t daysInYear(const QDate& first, const QDate& last, int year)
{
    // Clamps the range to the year and counts inclusively: a vacation from the last two days of
    // one year into the first three of the next counts 2 in the first year and 3 in the second,
    // and a range outside the year counts 0.
    const QDate a = std::max(first, QDate(year, 1, 1));
    const QDate b = std::min(last, QDate(year, 12, 31));
    return a <= b ? a.daysTo(b) + 1 : 0;
}

// Days of general vacation nick has booked in that year, without the one
// being changed; a vacation across New Year counts its days in each year.
std::int64_t generalDaysUsed(Database& db, const std::string& nick, int year, std::int64_t exceptId)
{
    // Comparing days as text works because dayText writes zero-padded yyyy-MM-dd, where string
    // order is date order; the query picks rows overlapping the year and daysInYear counts only
    // the days inside it. Type 1 rows and tournament vacations are left out.
    auto st = db.prepare(
        "SELECT first, last FROM vacations WHERE nick = ? AND tournament = 0 AND type <> 1 "
        "AND id <> ? AND first <= ? AND last >= ?");
    st.bind(1, nick)
        .bind(2, exceptId)
        .bind(3, dayText(QDate(year, 12, 31)))
        .bind(4, dayText(QDate(year, 1, 1)));
    std::int64_t used = 0;
    while (st.step()) {
        const QDate a = parseDay(st.text(0));
        const QDate b = parseDay(st.text(1));
        if (a.isValid() && b.isValid()) used += daysInYear(a, b, year);
    }
    return used;
}

// Case-insensitive for ASCII through tolower, '*' is the only wildcard, and the whole text must be
// matched.
bool globMatch(const char* t, const char* p)
{
    // Iterative "*" matching with one back-track point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*t) {
        // A star records where to resume: matching goes on after it, and on a later mismatch the
        // star swallows one more text character and the pattern restarts after the star.
        if (*p == '*') {
            star = p++;
            resume = t;
        } else if (*p && std::tolower(static_cast<unsigned char>(*p)) ==
                             std::tolower(static_cast<unsigned char>(*t))) {
            ++p;
            ++t;
        } else if (star) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left after the text is used up match the empty rest; any other pattern character left
    // means no match.
    while (*p == '*')
        ++p;
    return *p == 0;
}

} // namespace

// Turns the member's general vacations into merged time spans during which the clock stops, each
// from the start of the first day to the start of the day after the last.
std::vector<TimeSpan> clockStops(Database& db, const std::string& nick)
{
    std::vector<TimeSpan> stops;
    std::map<int, std::int64_t> usedInYear;
    // Ordered by first day, so earlier vacations use up a year's allowance first and a new span
    // can only touch or overlap the last one pushed.
    auto st = db.prepare(
        "SELECT first, last FROM vacations WHERE nick = ? AND tournament = 0 AND type <> 1 "
        "ORDER BY first, id");
    st.bind(1, nick);
    while (st.step()) {
        const QDate a = parseDay(st.text(0));
        const QDate b = parseDay(st.text(1));
        // Unreadable rows and rows whose last day is before their first stop nothing.
        if (!a.isValid() || !b.isValid() || b < a) continue;
        // Booking keeps within the allowance; rows written otherwise (an older
        // server counted a vacation by its first day) stop the clock no longer
        // than the allowance of each year.
        QDate d = a;
        while (d <= b) {
            std::int64_t& used = usedInYear[d.year()];
            // Once a year's allowance is spent, the rest of the vacation in that year is skipped
            // and counting goes on from the first day of the next year.
            if (used >= kVacationDaysPerYear) {
                d = QDate(d.year() + 1, 1, 1);
                continue;
            }
            const QDate yearEnd = std::min(b, QDate(d.year(), 12, 31));
            // Each step ends at the year's end, the vacation's last day or the last day the
            // allowance still covers, whichever comes first; with allowance A and A-2 days used, a
            // ten-day vacation stops the clock for 2 days.
            const QDate end = std::min(yearEnd, d.addDays(kVacationDaysPerYear - used - 1));
            used += d.daysTo(end) + 1;
            const TimeSpan span{dayStart(d), dayStart(end.addDays(1))};
            // Spans are half-open, so a vacation starting the day after another ended has a from
            // equal to the previous to and is merged into it.
            if (!stops.empty() && stops.back().to >= span.from)
                stops.back().to = std::max(stops.back().to, span.to);
            else
                stops.push_back(span);
            d = end.addDays(1);
        }
    }
    return stops;
}

std::string vacationMark(Database& db, const std::string& nick, std::int64_t now)
{
    const std::string day = dayText(today(now));
    auto st = db.prepare(
        "SELECT type, tournament FROM vacations WHERE nick = ? AND first <= ? AND last >= ? "
        "ORDER BY type DESC LIMIT 1");
    st.bind(1, nick).bind(2, day).bind(3, day);
    // With no vacation covering today the mark is empty; among several, the row with the highest
    // type is taken, type 1 giving "S" and any other "T" for a tournament vacation or "U" for a
    // general one.
    if (!st.step()) return {};
    if (st.integer(0) == 1) return "S";
    return st.integer(1) > 0 ? "T" : "U";
}

// A blank filter matches every text; otherwise the filter must match the whole text, with '*' as
// wildcard.
bool matchesThemeFilter(const std::string& text, const std::string& filter)
{
    const std::string f = trim(filter);
    return f.empty() || globMatch(text.c_str(), f.c_str());
}

const std::vector<Theme>& themeLibrary()
{
    // Built once on the first call and kept for the program's life; cmdThemes keeps pointers into
    // it.
    static const std::vector<Theme> themes = {
        {1, "C60", "Spanische Partie", "e4 e5 Sf3 Sc6 Lb5"},
        {2, "C65", "Spanisch, Berliner Verteidigung", "e4 e5 Sf3 Sc6 Lb5 Sf6"},
        {3, "C68", "Spanisch, Abtauschvariante", "e4 e5 Sf3 Sc6 Lb5 a6 Lxc6"},
        {4, "C78", "Spanisch, Archangelsk", "e4 e5 Sf3 Sc6 Lb5 a6 La4 Sf6 O-O b5 Lb3 Lb7"},
        {5, "C50", "Italienische Partie", "e4 e5 Sf3 Sc6 Lc4 Lc5"},
        {6, "C54", "Italienisch, Giuoco Piano", "e4 e5 Sf3 Sc6 Lc4 Lc5 c3 Sf6 d4"},
        {7, "C51", "Evansgambit", "e4 e5 Sf3 Sc6 Lc4 Lc5 b4"},
        {8, "C55", "Zweispringerspiel im Nachzug", "e4 e5 Sf3 Sc6 Lc4 Sf6"},
        {9, "C57", "Zweispringerspiel, Fegatello", "e4 e5 Sf3 Sc6 Lc4 Sf6 Sg5 d5 exd5 Sxd5 Sxf7"},
        {10, "C44", "Schottische Partie", "e4 e5 Sf3 Sc6 d4 exd4"},
        {11, "C42", "Russische Verteidigung", "e4 e5 Sf3 Sf6"},
        {12, "C41", "Philidor-Verteidigung", "e4 e5 Sf3 d6"},
        {13, "C30", "Königsgambit", "e4 e5 f4"},
        {14, "C33", "Königsgambit, angenommen", "e4 e5 f4 exf4"},
        {15, "C25", "Wiener Partie", "e4 e5 Sc3"},
        {16, "C47", "Vierspringerspiel", "e4 e5 Sf3 Sc6 Sc3 Sf6"},
        {17, "B20", "Sizilianische Verteidigung", "e4 c5"},
        {18, "B90", "Sizilianisch, Najdorf", "e4 c5 Sf3 d6 d4 cxd4 Sxd4 Sf6 Sc3 a6"},
        {19, "B70", "Sizilianisch, Drachenvariante", "e4 c5 Sf3 d6 d4 cxd4 Sxd4 Sf6 Sc3 g6"},
        {20, "B33", "Sizilianisch, Sweschnikow", "e4 c5 Sf3 Sc6 d4 cxd4 Sxd4 Sf6 Sc3 e5"},
        {21, "B22", "Sizilianisch, Alapin", "e4 c5 c3"},
        {22, "B23", "Sizilianisch, geschlossen", "e4 c5 Sc3"},
        {23, "C00", "Französische Verteidigung", "e4 e6"},
        {24, "C11", "Französisch, klassisch", "e4 e6 d4 d5 Sc3 Sf6"},
        {25, "C15", "Französisch, Winawer", "e4 e6 d4 d5 Sc3 Lb4"},
        {26, "C02", "Französisch, Vorstoßvariante", "e4 e6 d4 d5 e5"},
        {27, "B10", "Caro-Kann-Verteidigung", "e4 c6"},
        {28, "B12", "Caro-Kann, Vorstoßvariante", "e4 c6 d4 d5 e5"},
        {29, "B01", "Skandinavische Verteidigung", "e4 d5"},
        {30, "B07", "Pirc-Verteidigung", "e4 d6 d4 Sf6 Sc3 g6"},
        {31, "B02", "Aljechin-Verteidigung", "e4 Sf6"},
        {32, "D06", "Damengambit", "d4 d5 c4"},
        {33, "D30", "Damengambit, abgelehnt", "d4 d5 c4 e6"},
        {34, "D20", "Damengambit, angenommen", "d4 d5 c4 dxc4"},
        {35, "D10", "Slawische Verteidigung", "d4 d5 c4 c6"},
        {36, "E20", "Nimzowitsch-Indisch", "d4 Sf6 c4 e6 Sc3 Lb4"},
        {37, "E60", "Königsindische Verteidigung", "d4 Sf6 c4 g6 Sc3 Lg7 e4 d6"},
        {38, "D80", "Grünfeld-Indisch", "d4 Sf6 c4 g6 Sc3 d5"},
        {39, "E12", "Damenindische Verteidigung", "d4 Sf6 c4 e6 Sf3 b6"},
        {40, "A80", "Holländische Verteidigung", "d4 f5"},
        {41, "A57", "Wolga-Gambit", "d4 Sf6 c4 c5 d5 b5"},
        {42, "A60", "Benoni-Verteidigung", "d4 Sf6 c4 c5 d5 e6"},
        {43, "A10", "Englische Eröffnung", "c4"},
        {44, "A04", "Réti-Eröffnung", "Sf3"},
        {45, "A00", "Königsfianchetto", "g3 Sc6 Lg2"},
        {46, "A02", "Bird-Eröffnung", "f4"},
        {47, "D00", "Londoner System", "d4 d5 Sf3 Sf6 Lf4"},
        {48, "C21", "Nordisches Gambit", "e4 e5 d4 exd4 c3"},
    };
    return themes;
}

void GameServer::cmdThemes(Session& s, const std::string& payload)
{
    // page; short name; name; moves
    const auto f = splitFields(payload, 4);
    // A missing, unreadable, zero or negative page becomes page 1.
    const std::int64_t page = std::max<std::int64_t>(1, parseInt(trim(f[0])).value_or(1));
    const std::string moves = trim(f[3]);
    std::vector<const Theme*> found;
    for (const Theme& t : themeLibrary()) {
        // The moves filter matches the beginning of the theme, move by move.
        const bool movesMatch = moves.empty() || matchesThemeFilter(t.moves, moves + "*");
        if (matchesThemeFilter(t.eco, f[1]) && matchesThemeFilter(t.name, f[2]) && movesMatch)
            found.push_back(&t);
    }
    // Rounded up and at least 1: 48 matches give 3 pages and no match still gives 1. A page beyond
    // the last sends THA and THE with no THS lines.
    const std::int64_t pages = std::max<std::int64_t>(
        1, (std::int64_t(found.size()) + kThemePageSize - 1) / kThemePageSize);
    send(s, "THA" + std::to_string(pages));
    // Page p covers match indices (p-1)*20 up to p*20-1, in library order.
    for (std::size_t i = std::size_t((page - 1) * kThemePageSize);
         i < found.size() && i < std::size_t(page * kThemePageSize); ++i) {
        const Theme& t = *found[i];
        // Field 4 is a list of its own: "ply move" items, ";" escaped.
        std::string list;
        int ply = 0;
        std::string rest = t.moves;
        std::size_t pos = 0;
        // Empty pieces from repeated spaces are skipped without using a ply number; "e4 e5 f4"
        // becomes "1 e4\;2 e5\;3 f4\;".
        while (pos < rest.size()) {
            std::size_t end = rest.find(' ', pos);
            if (end == std::string::npos) end = rest.size();
            if (end > pos)
                list += std::to_string(++ply) + " " + rest.substr(pos, end - pos) + "\\;";
            pos = end + 1;
        }
        // The reply is THA with the page count, one THS per theme on the page, then THE.
        send(s, "THS" + std::to_string(t.number) + ";" + wireField(t.eco) + ";" +
                    wireField(t.name) + ";" + list + ";");
    }
    send(s, "THE");
}

void GameServer::cmdVacationList(Session& s, const std::string&)
{
    const QDate now = today(m_clock.now());
    {
        auto st =
            m_db.prepare("SELECT v.id, v.first, v.last, v.type, v.reason, v.tournament, "
                         "COALESCE(t.name, '') FROM vacations v LEFT JOIN tournaments t ON t.id = "
                         "v.tournament WHERE v.nick = ? AND v.last >= ? ORDER BY v.first, v.id");
        // Last year's vacations are of no interest any more.
        st.bind(1, s.nick).bind(2, dayText(QDate(now.year() - 1, 1, 1)));
        while (st.step())
            send(s, "GUR" + std::to_string(st.integer(0)) + ";" + st.text(1) + ";" + st.text(2) +
                        ";" + std::to_string(st.integer(3)) + ";" + wireField(st.text(4)) + ";" +
                        wireField(st.text(6)) + ";" + std::to_string(st.integer(5)) + ";");
    }
    // A quota per tournament the member plays in: its allowance and the
    // days of this year's vacations booked for it.
    {
        // A tournament is listed when the member has a game whose tournament column is the
        // tournament's name, a comma and its id.
        auto st = m_db.prepare(
            "SELECT t.id, t.name, t.vacation_days FROM tournaments t WHERE EXISTS (SELECT 1 "
            "FROM games g WHERE (g.white = ? OR g.black = ?) AND g.tournament = t.name || ',' || "
            "t.id) ORDER BY t.id");
        st.bind(1, s.nick).bind(2, s.nick);
        while (st.step()) {
            // This year's days of vacations booked against that tournament, counted as
            // generalDaysUsed counts general ones.
            std::int64_t used = 0;
            auto days = m_db.prepare("SELECT first, last FROM vacations WHERE nick = ? AND "
                                     "tournament = ? AND first <= ? AND last >= ?");
            days.bind(1, s.nick)
                .bind(2, st.integer(0))
                .bind(3, dayText(QDate(now.year(), 12, 31)))
                .bind(4, dayText(QDate(now.year(), 1, 1)));
            while (days.step()) {
                const QDate a = parseDay(days.text(0));
                const QDate b = parseDay(days.text(1));
                if (a.isValid() && b.isValid()) used += daysInYear(a, b, now.year());
            }
            // GUT fields: id, name, an empty field, the tournament's allowance and the days used.
            send(s, "GUT" + std::to_string(st.integer(0)) + ";" + wireField(st.text(1)) + ";;" +
                        std::to_string(st.integer(2)) + ";" + std::to_string(used) + ";");
        }
    }
    // Passing -1 counts all general vacations overlapping this year; the days left never go below
    // 0, even when stored rows exceed the allowance.
    const std::int64_t used = generalDaysUsed(m_db, s.nick, now.year(), -1);
    // GUE fields: allowance, days left, days used.
    send(s, "GUE" + std::to_string(kVacationDaysPerYear) + ";" +
                std::to_string(std::max<std::int64_t>(0, kVacationDaysPerYear - used)) + ";" +
                std::to_string(used) + ";");
}

void GameServer::cmdVacationChange(Session& s, const std::string& payload)
{
    // kind (1 new, 2 change, 3 delete); id; first; last; tournament; reason
    const auto f = splitFields(payload, 6);
    const auto kind = parseInt(trim(f[0]));
    const QDate now = today(m_clock.now());
    // Every refusal is a GUS1 with a German message; success answers GUS0.
    auto refuse = [&](const char* text) { send(s, std::string("GUS1;") + text); };

    std::int64_t id = -1;
    QDate oldFirst, oldLast;
    // Change and delete need an existing vacation of this member, so another member's id is
    // refused as unknown; an unreadable kind falls through to an unknown request.
    if (kind == 2 || kind == 3) {
        const auto parsed = parseInt(trim(f[1]));
        if (!parsed) {
            refuse("Unbekannter Urlaub.");
            return;
        }
        auto st = m_db.prepare("SELECT id, first, last FROM vacations WHERE id = ? AND nick = ?");
        st.bind(1, *parsed).bind(2, s.nick);
        if (!st.step()) {
            refuse("Unbekannter Urlaub.");
            return;
        }
        id = st.integer(0);
        oldFirst = parseDay(st.text(1));
        oldLast = parseDay(st.text(2));
    } else if (kind != 1) {
        refuse("Unbekannte Anfrage.");
        return;
    }
    if (kind == 3) {
        // Only a vacation whose last day is before today is kept; one running or ending today can
        // be deleted.
        if (oldLast.isValid() && oldLast < now) {
            refuse("Ein vergangener Urlaub kann nicht gelöscht werden.");
            return;
        }
        m_db.prepare("DELETE FROM vacations WHERE id = ?").bind(1, id).run();
        send(s, "GUS0;");
        return;
    }

    const QDate first = parseDay(f[2]);
    const QDate last = parseDay(f[3]);
    // An unreadable tournament counts as 0, and the reason goes through cleanLine and cutUtf8 with
    // 200.
    const std::int64_t tournament = parseInt(trim(f[4])).value_or(0);
    const std::string reason = cutUtf8(cleanLine(f[5]), 200);
    if (!first.isValid() || !last.isValid()) {
        refuse("Ungültiges Datum.");
        return;
    }
    if (first > last) {
        refuse("Der erste Urlaubstag muss vor dem letzten liegen.");
        return;
    }
    if (last < now) {
        refuse("Urlaubsende darf nicht in der Vergangenheit liegen");
        return;
    }
    // A vacation that has begun keeps its first day: the days already taken
    // cannot be given back.
    const bool begun = kind == 2 && oldFirst.isValid() && oldFirst <= now;
    // For a new vacation or one not yet begun the first day must be after today; for a begun one,
    // where today already counts as begun, it must stay as stored.
    if (begun ? first != oldFirst : first <= now) {
        refuse(begun ? "Der Beginn eines laufenden Urlaubs kann nicht geändert werden."
                     : "Urlaubsbeginn muß in der Zukunft liegen");
        return;
    }
    // Checked after the dates, so a bad date is reported first.
    if (tournament != 0) {
        refuse("Dieser Server veranstaltet keine Turniere.");
        return;
    }
    {
        // Inclusive overlap against every other vacation of the member, of any type or tournament,
        // so sharing even one day is refused; for a new vacation id is -1.
        auto st = m_db.prepare(
            "SELECT 1 FROM vacations WHERE nick = ? AND id <> ? AND first <= ? AND last >= ?");
        st.bind(1, s.nick).bind(2, id).bind(3, dayText(last)).bind(4, dayText(first));
        if (st.step()) {
            refuse("Der Urlaub überschneidet sich mit einem anderen.");
            return;
        }
    }
    // Each day counts against the allowance of the year it falls in.
    for (int year = first.year(); year <= last.year(); ++year) {
        // With allowance A and A-3 days used in that year, a 4-day vacation is refused and a 3-day
        // one accepted.
        if (generalDaysUsed(m_db, s.nick, year, id) + daysInYear(first, last, year) >
            kVacationDaysPerYear) {
            send(s, "GUS1;Es stehen nicht mehr genug Urlaubstage zur Verfügung (" +
                        std::to_string(kVacationDaysPerYear) + " im Jahr).");
            return;
        }
    }
    // New rows are always general, with type 0 and tournament 0; a change keeps type and
    // tournament and rewrites only days and reason.
    if (kind == 1)
        m_db.prepare("INSERT INTO vacations (nick, first, last, type, reason, tournament) VALUES "
                     "(?,?,?,0,?,0)")
            .bind(1, s.nick)
            .bind(2, dayText(first))
            .bind(3, dayText(last))
            .bind(4, reason)
            .run();
    else
        m_db.prepare("UPDATE vacations SET first = ?, last = ?, reason = ? WHERE id = ?")
            .bind(1, dayText(first))
            .bind(2, dayText(last))
            .bind(3, reason)
            .bind(4, id)
            .run();
    send(s, "GUS0;");
}

void GameServer::cmdFetchGame(Session& s, const std::string& payload)
{
    // Only the first field of the payload is used.
    const std::string id = trim(splitFields(payload, 1)[0]);
    if (!isGameId(id)) {
        send(s, "GFE4");
        return;
    }
    // parseInt's result is dereferenced only after isGameId has accepted the text.
    const auto g = loadGame(m_db, *parseInt(id));
    if (!g) {
        send(s, "GFE1");
        return;
    }
    // A private game goes only to its players; a public one to anyone.
    if (g->isPrivate && !g->isPlayer(s.nick)) {
        send(s, "GFE2");
        return;
    }
    // 2 start position, 3 Black, 4 White, 5 id: the client opens its view
    // with fields 5, 4, 3 and 2.
    send(s, "GFE0;" + wireField(g->startPos) + ";" + wireField(g->black) + ";" +
                wireField(g->white) + ";" + std::to_string(g->id) + ";");
}

} // namespace qv::server
