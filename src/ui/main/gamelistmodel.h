#pragma once

// The game list's data: the tabs built from the game records, the rows of
// the selected tab (each cell's text and its hidden value as a role), and
// the sort proxy. No widgets here: the fill is a function of the store, so
// tests and the benchmark run it without a window.

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qv::store {
class TLocalStore;
class TSpieleObj;
} // namespace qv::store

namespace qv::ui {

enum class TabKind { Free, Tournament, MyMove, All, Watched };

struct GameListTab {
    QString caption;
    int number = 0; // the tournament id; 0 for the fixed tabs
    TabKind kind = TabKind::Free;
};

struct GameListTabs {
    std::vector<GameListTab> tabs;
    int freeIndex = 0;
    int myMoveIndex = -1;
    int allIndex = -1;
    int watchedIndex = -1;
};

// The texts the list shows, looked up once (the status texts at start, the
// rest per language): a fill then never searches the language table.
struct GameListTexts {
    QHash<QString, QString> texts;
    std::string statusText(std::string_view key) const;
    QString text(const char* key) const;
    // From the language table in the current language.
    static GameListTexts fromLanguage();
};

// The tournament of a `turnier` text "name,id": a free game for "frei" or an
// empty text; an unparsable id reads as 0.
struct Tournament {
    QString name;
    int number = 0;
    bool free = true;
};
Tournament ParseTurnier(const std::string& turnier);

// A nick from a cell or a record made plain: a text that begins with a
// "(...)" prefix (the vacation marker) gives what follows it ("(im Urlaub)
// demo2" gives "demo2"); another text with "(" gives its part after the
// first "(" without ")" and trimmed; other texts stay.
QString CleanNick(const QString& text);

// The game is the user's to move (colour and half-move count agree).
bool IsUsersTurn(const store::TSpieleObj& game);

// Steps 4 to 7 of the tab rebuild: the tabs for the game records.
GameListTabs BuildTabs(const store::TLocalStore& store, const GameListTexts& texts,
                       bool tabAlleSpiele);

inline constexpr int kGameListColumnCount = 10;

// One row of the grid: the cell texts and the hidden per-cell values.
struct GameRow {
    std::array<QString, kGameListColumnCount> cells;
    QString id; // column 0's record
    bool watched = false;
    bool iAmWhite = true;
    int statusCode = 0;           // column 3
    int queueIndex = -1;          // column 1, for status code 3
    bool vacation = false;        // column 2
    bool mayAbort = false;        // column 5
    std::array<QString, 3> moves; // columns 7 to 9
    bool hasTime = false;
};

// A rapid game the fill wants to ask about (kind 2 of the question queue).
struct RapidQuestion {
    QString id;
    QString opponent;
    QString date; // "dd.mm.yyyy hh:nn"
};

struct FillResult {
    std::vector<GameRow> rows;
    int ownGames = 0;
    int movesExpected = 0;
    bool hasTimeData = false;
    std::optional<RapidQuestion> rapid;
};

// Step 3 of the fill for one tab: every own game (and in the watched tab the
// watched games) that belongs to it, in store order. A record with faulty
// fields still gives its row with what it has.
FillResult FillRows(const store::TLocalStore& store, const GameListTab& tab,
                    const GameListTexts& texts, bool prompts);

// The summary: "N Partien / M Züge erwartet".
QString SummaryText(int ownGames, int movesExpected, const GameListTexts& texts);

// The text of a time cell: days + " Tage für " + moves + " Züge".
QString TimeCellText(const QString& days, const QString& moves, const GameListTexts& texts);

class TGameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RecordIdRole = Qt::UserRole + 1, // the game id (column 0's record)
        WatchedRole,
        StatusCodeRole,
        QueueIndexRole,
        VacationRole,
        MayAbortRole,
        MovesRole, // the hidden moves of columns 7 to 9
        IAmWhiteRole,
        SortRole, // numbers for columns 0, 4, 7, 8, 9; text otherwise
    };

    explicit TGameListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Replaces the rows in one reset; with no rows the grid keeps one empty
    // data row.
    void setRows(std::vector<GameRow> rows, bool timeColumns, bool watchedTab,
                 const GameListTexts& texts);
    const std::vector<GameRow>& rows() const { return m_rows; }
    bool watchedTab() const { return m_watchedTab; }
    // The model row of a game id, -1 when absent.
    int rowOf(const QString& id) const;

private:
    std::vector<GameRow> m_rows;
    QStringList m_headers;
    int m_columns = 6;
    bool m_watchedTab = false;
};

// Sorts by SortRole; numbers compare as numbers.
class TGameListProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TGameListProxy(QObject* parent = nullptr);
    // "Gitterordnung": + (column + 1) ascending, - (column + 1) descending.
    void ordneGitter(int gitterordnung);
    // The sort value after a click on a header.
    static int clickSort(int gitterordnung, int column);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace qv::ui
