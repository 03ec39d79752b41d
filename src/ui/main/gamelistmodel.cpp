/*
 * Turns the local store's games into the game list's tabs, grid rows and summary, and serves them
 * to a view through a table model and a sorting proxy. Texts are looked up once by key into
 * GameListTexts, and every label and status string goes through that snapshot. BuildTabs picks the
 * tabs from the own and watched games. FillRows then walks the games for the chosen tab, builds
 * one GameRow each and counts games and expected moves. setRows swaps the rows into TGameListModel
 * in one reset. TGameListProxy sorts on SortRole by a signed column number that ordneGitter
 * applies and clickSort updates.
 */
#include "ui/main/gamelistmodel.h"

#include "app/language.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/spieleobj.h"

#include <QDateTime>

#include <cmath>

namespace qv::ui {

namespace {

QString qs(const std::string& s)
{
    // The explicit length copies the whole string, including any embedded NUL, and decodes it as
    // UTF-8.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The keys fromLanguage loads; text() on any other key shows the key itself.
const char* const kTextKeys[] = {
    "GegneramZug",
    "AmZug",
    "Synchronisieren",
    "beendet",
    "Remisangebot",
    "Remisangeboten",
    "WeissamZug",
    "SchwarzamZug",
    "freieSpiele",
    "AlleSpiele",
    "BeobachteteSpiele",
    "Partie",
    "Partien",
    "Zug",
    "Züge",
    "erwartet",
    "weiss",
    "schwarz",
    "imSonderurlaub",
    "imUrlaub",
    "Tagefür",
    "NoBZVerw",
    "ID",
    "Mitspieler",
    "Farbe",
    "Status",
    "aktBZ",
    "Turnier",
    "eigeneZeitübrig",
    "ZeitübrigGegner",
    "Bedenkzeitverfügbar",
};

// True when any queue line's field 1, split at ';', equals the id; an empty queue gives false.
bool InQueue(const std::vector<std::string>& zau, const std::string& id)
{
    for (const std::string& line : zau)
        if (store::SplitField(line, ';', 1) == id) return true;
    return false;
}

QString Number(std::int32_t n)
{
    return QString::number(n);
}

} // namespace

// Serves as the lookup GetSpielStat receives; an unknown key comes back unchanged.
std::string GameListTexts::statusText(std::string_view key) const
{
    const QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    return texts.value(k, k).toStdString();
}

QString GameListTexts::text(const char* key) const
{
    const QString k = QString::fromUtf8(key);
    return texts.value(k, k);
}

// A snapshot of the current language; a language change needs a new call.
GameListTexts GameListTexts::fromLanguage()
{
    GameListTexts t;
    for (const char* key : kTextKeys) {
        const QString k = QString::fromUtf8(key);
        t.texts.insert(k, app::LookupText(k));
    }
    return t;
}

// Empty or "frei" returns the default Tournament; otherwise field 1 is the name and field 2 the
// number, 0 when it does not parse.
Tournament ParseTurnier(const std::string& turnier)
{
    Tournament t;
    if (turnier.empty() || turnier == "frei") return t;
    t.free = false;
    t.name = qs(store::SplitField(turnier, ',', 1));
    t.number = store::IntOr(store::SplitField(turnier, ',', 2), 0);
    return t;
}

// Examples: "(im Urlaub) Hans" gives "Hans"; "(Hans)" has nothing after ')' and gives "Hans";
// "Hans (Gast)" gives "Gast"; text without '(' is returned unchanged.
QString CleanNick(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0) return text;
    // The list's own vacation prefix "(...) " comes before the nick: the
    // nick is what follows it, not the prefix's words.
    const qsizetype close = text.indexOf(QLatin1Char(')'), open);
    if (open == 0 && close > 0 && !text.mid(close + 1).trimmed().isEmpty())
        return text.mid(close + 1).remove(QLatin1Char(')')).trimmed();
    QString rest = text.mid(open + 1);
    rest.remove(QLatin1Char(')'));
    return rest.trimmed();
}

// An even aktanzzug means white is to move, so aktanzzug 4 with farbe 'W' gives true, and
// aktanzzug 5 with any other farbe also gives true.
bool IsUsersTurn(const store::TSpieleObj& game)
{
    const bool white = game.fields.character("farbe") == 'W';
    const bool even = game.fields.integer("aktanzzug") % 2 == 0;
    return white == even;
}

// Free comes first and tournament tabs follow in the order first seen, one per name. MyMove goes
// to the front once, on the first game with status "R" or the user's turn and no queue entry.
// Traced case: a tournament game, then a game to move, with tabAlleSpiele, gives [AmZug, frei, T]
// after the loop, then All at index 1, so freeIndex is 2.
GameListTabs BuildTabs(const store::TLocalStore& store, const GameListTexts& texts,
                       bool tabAlleSpiele)
{
    GameListTabs r;
    r.tabs.push_back({texts.text("freieSpiele"), 0, TabKind::Free});
    bool tournamentAdded = false;
    for (const auto& game : store.OwnGames) {
        const Tournament t = ParseTurnier(game->text("turnier"));
        if (!t.free) {
            bool known = false;
            for (const GameListTab& tab : r.tabs)
                known = known || (tab.kind == TabKind::Tournament && tab.caption == t.name);
            if (!known) {
                r.tabs.push_back({t.name, t.number, TabKind::Tournament});
                tournamentAdded = true;
            }
        }
        if (r.myMoveIndex < 0) {
            const bool qualifies = game->text("status") == "R" ||
                                   (IsUsersTurn(*game) && !InQueue(store.ZAU, game->id));
            if (qualifies) {
                r.tabs.insert(r.tabs.begin(), {texts.text("AmZug"), 0, TabKind::MyMove});
                r.myMoveIndex = 0;
                r.freeIndex = 1;
            }
        }
    }
    // All is added only when at least one tournament tab exists and tabAlleSpiele is set.
    if (tournamentAdded && tabAlleSpiele) {
        r.tabs.insert(r.tabs.begin() + r.freeIndex, {texts.text("AlleSpiele"), 0, TabKind::All});
        r.allIndex = r.freeIndex;
        ++r.freeIndex;
    }
    // Watched is always last, and only when there is a watched game.
    if (store.WatchedGames.count() > 0) {
        r.tabs.push_back({texts.text("BeobachteteSpiele"), 0, TabKind::Watched});
        r.watchedIndex = static_cast<int>(r.tabs.size()) - 1;
    }
    return r;
}

QString TimeCellText(const QString& days, const QString& moves, const GameListTexts& texts)
{
    return days + QLatin1Char(' ') + texts.text("Tagefür") + QLatin1Char(' ') + moves +
           QLatin1Char(' ') + texts.text("Züge");
}

// The singular word is used only for exactly 1, e.g. 3 games and 1 move give "3 Partien / 1 Zug
// erwartet" in the looked-up words.
QString SummaryText(int ownGames, int movesExpected, const GameListTexts& texts)
{
    return QString::number(ownGames) + QLatin1Char(' ') +
           texts.text(ownGames == 1 ? "Partie" : "Partien") + QStringLiteral(" / ") +
           QString::number(movesExpected) + QLatin1Char(' ') +
           texts.text(movesExpected == 1 ? "Zug" : "Züge") + QLatin1Char(' ') +
           texts.text("erwartet");
}

namespace {

// Cells 1 and 2 hold the white and black names for a watched game, and the prefixed opponent and
// the user's colour for an own game. Cells 7 to 9 and moves[0..2] stay empty unless the time
// condition below holds.
GameRow MakeRow(const store::TSpieleObj& game, const store::TSpielStat& stat,
                const GameListTexts& texts)
{
    GameRow row;
    const auto& f = game.fields;
    row.id = qs(game.id);
    row.watched = game.IsWatched;
    row.iAmWhite = f.character("farbe") == 'W';
    row.statusCode = stat.code;
    row.queueIndex = stat.queueIndex;
    row.cells[0] = row.id;
    if (game.IsWatched) {
        row.cells[1] = qs(f.text("namew"));
        row.cells[2] = qs(f.text("names"));
    } else {
        const std::string& urlaub = f.text("urlaub");
        QString prefix;
        // The first letter of urlaub, uppercased, picks the prefix: S, T or any other. CleanNick
        // later strips this prefix again.
        if (!urlaub.empty()) {
            const QChar first = qs(urlaub).at(0).toUpper();
            if (first == QLatin1Char('S'))
                prefix = QLatin1Char('(') + texts.text("imSonderurlaub") + QStringLiteral(") ");
            else if (first == QLatin1Char('T'))
                prefix = QStringLiteral("(im Turnierurlaub) ");
            else
                prefix = QLatin1Char('(') + texts.text("imUrlaub") + QStringLiteral(") ");
            row.vacation = true;
        }
        row.cells[1] = prefix + qs(f.text("gegner"));
        row.cells[2] = texts.text(row.iAmWhite ? "weiss" : "schwarz");
    }
    row.cells[3] = qs(stat.text);
    // Move number from the half-move count: aktanzzug 0 gives 0, 1 and 2 give 1, 3 gives 2.
    row.cells[4] = Number((f.integer("aktanzzug") + 1) / 2);
    row.cells[5] = Number(f.integer("aktbedenkzeit"));
    row.mayAbort = f.boolean("darfabbrechen");
    const std::string& turnier = f.text("turnier");
    if (turnier == "frei")
        row.cells[6] = texts.text("freieSpiele");
    else
        row.cells[6] = qs(store::SplitField(turnier, ',', 1));
    // Time columns need both counts of the time control to be positive and the game not to be
    // finished.
    if (f.integer("anztagefuerzuege") > 0 && f.integer("anzzuegefuertage") > 0 &&
        stat.code != store::kStatBeendet) {
        row.hasTime = true;
        row.cells[7] = Number(f.integer("eigresttage"));
        row.moves[0] = Number(f.integer("eigrestzuege"));
        row.cells[8] = Number(f.integer("gegresttage"));
        row.moves[1] = Number(f.integer("gegrestzuege"));
        row.cells[9] = Number(f.integer("anztagefuerzuege"));
        row.moves[2] = Number(f.integer("anzzuegefuertage"));
    }
    return row;
}

// Watched games belong only to the Watched tab, and own games never do. MyMove here goes by the
// computed status code, not by the rule BuildTabs uses.
bool BelongsTo(const store::TSpieleObj& game, const store::TSpielStat& stat, const GameListTab& tab)
{
    if (game.IsWatched) return tab.kind == TabKind::Watched;
    switch (tab.kind) {
    case TabKind::Watched:
        return false;
    case TabKind::All:
        return true;
    case TabKind::MyMove:
        return stat.code == store::kStatAmZug || stat.code == store::kStatRemisangebot;
    case TabKind::Free:
        return ParseTurnier(game.text("turnier")).free;
    case TabKind::Tournament: {
        const Tournament t = ParseTurnier(game.text("turnier"));
        return !t.free && t.name == tab.caption;
    }
    }
    return false;
}

QString DeadlineText(const store::TSpieleObj& game)
{
    // ShowSek is seconds added as a fraction of a day: 43200 adds 0.5, which is 12 hours.
    const store::TDateTime at =
        game.fields.dateTime("ubdat") + game.fields.integer("ShowSek") / 86400.0;
    const store::DateTimeParts p = store::DecodeDateTime(at);
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

} // namespace

// Games and expected moves are counted over all own games, whatever the tab, so the summary does
// not change with the tab. Watched games are walked only for the Watched tab.
FillResult FillRows(const store::TLocalStore& store, const GameListTab& tab,
                    const GameListTexts& texts, bool prompts)
{
    FillResult r;
    const store::StateTextLookup lookup = [&texts](std::string_view key) {
        return texts.statusText(key);
    };
    auto walk = [&](const store::TGameList& list) {
        for (const auto& game : list) {
            const bool own = !game->IsWatched;
            bool expected = false;
            if (own) {
                ++r.ownGames;
                // Status "E" games never count as expected, and neither does a Synchronisieren
                // status below.
                expected = IsUsersTurn(*game) && game->text("status") != "E";
            }
            const store::TSpielStat stat = store::GetSpielStat(*game, store.ZAU, lookup);
            if (expected && stat.code != store::kStatSynchronisieren) ++r.movesExpected;
            // Clearing prompts limits the rapid question to the first own unfinished rapid game
            // ("*" result).
            if (prompts && own && game->integer("rapid_gesamtzeit") > 0 &&
                game->text("ergebnis") == "*") {
                r.rapid =
                    RapidQuestion{qs(game->id), qs(game->text("gegner")), DeadlineText(*game)};
                prompts = false;
            }
            if (!BelongsTo(*game, stat, tab)) continue;
            r.rows.push_back(MakeRow(*game, stat, texts));
            r.hasTimeData = r.hasTimeData || r.rows.back().hasTime;
        }
    };
    walk(store.OwnGames);
    if (tab.kind == TabKind::Watched) walk(store.WatchedGames);
    return r;
}

// --- model -------------------------------------------------------------------

TGameListModel::TGameListModel(QObject* parent) : QAbstractTableModel(parent) {}

// An empty list still reports one row, so the grid shows a blank line instead of nothing.
int TGameListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_rows.empty() ? 1 : static_cast<int>(m_rows.size());
}

int TGameListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TGameListModel::data(const QModelIndex& index, int role) const
{
    // That placeholder row answers display, sort and id with an empty string, so selecting it
    // yields no id.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return role == Qt::DisplayRole || role == SortRole || role == RecordIdRole
                   ? QVariant(QString())
                   : QVariant();
    const GameRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[static_cast<std::size_t>(col)];
    case RecordIdRole:
        return row.id;
    case WatchedRole:
        return row.watched;
    case StatusCodeRole:
        return row.statusCode;
    case QueueIndexRole:
        return row.queueIndex;
    case VacationRole:
        return row.vacation;
    case MayAbortRole:
        return row.mayAbort;
    case IAmWhiteRole:
        return row.iAmWhite;
    case MovesRole:
        // Columns 7 to 9 map to moves[0] to moves[2]; other columns have no moves.
        return col >= 7 && col <= 9 ? QVariant(row.moves[static_cast<std::size_t>(col - 7)])
                                    : QVariant();
    case SortRole: {
        const QString& text = row.cells[static_cast<std::size_t>(col)];
        // ID, moves and the time columns sort as numbers. A cell that does not parse, such as an
        // empty time cell, gets the lowest value and sorts first when ascending.
        if (col == 0 || col == 4 || col >= 7) {
            bool ok = false;
            const qlonglong n = text.toLongLong(&ok);
            return ok ? n : std::numeric_limits<qlonglong>::min();
        }
        return text;
    }
    default:
        return {};
    }
}

QVariant TGameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers.at(section);
}

// Column count is 10 with time data, else 6; the headers always hold all 10, and headerData uses
// only the sections asked for.
void TGameListModel::setRows(std::vector<GameRow> rows, bool timeColumns, bool watchedTab,
                             const GameListTexts& texts)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_columns = timeColumns ? 10 : 6;
    m_watchedTab = watchedTab;
    m_headers = {texts.text("ID"),
                 texts.text(watchedTab ? "weiss" : "Mitspieler"),
                 texts.text(watchedTab ? "schwarz" : "Farbe"),
                 texts.text("Status"),
                 texts.text("Züge"),
                 texts.text("aktBZ"),
                 texts.text("Turnier"),
                 texts.text("eigeneZeitübrig"),
                 texts.text("ZeitübrigGegner"),
                 texts.text("Bedenkzeitverfügbar")};
    endResetModel();
}

int TGameListModel::rowOf(const QString& id) const
{
    // An empty id never matches, so it can't pick a row whose id is empty.
    if (id.isEmpty()) return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id) return static_cast<int>(i);
    return -1;
}

// --- sorting -----------------------------------------------------------------

TGameListProxy::TGameListProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TGameListModel::SortRole);
    // With dynamic sorting off, a refill keeps model order until ordneGitter sorts again.
    setDynamicSortFilter(false);
}

void TGameListProxy::ordneGitter(int gitterordnung)
{
    // gitterordnung is column + 1 with its sign as the direction: 3 sorts column 2 ascending and
    // -3 descending. Zero, or 9 when only 6 columns are shown, falls back to column 0 ascending.
    int column = std::abs(gitterordnung) - 1;
    if (column < 0 || column >= columnCount()) column = 0;
    sort(column, gitterordnung < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int TGameListProxy::clickSort(int gitterordnung, int column)
{
    // Clicking the current column flips the direction (3 becomes -3); another column starts
    // ascending (clicking column 4 gives 5).
    if (std::abs(gitterordnung) - 1 == column) return -gitterordnung;
    return column + 1;
}

bool TGameListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // Numeric columns always give LongLong, including the lowest-value fallback, so they compare
    // as numbers; everything else compares as text, ignoring case.
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() < b.toLongLong();
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

} // namespace qv::ui
