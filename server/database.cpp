/*
 * Opens one SQLite connection, brings its schema up through numbered migration steps, and wraps
 * statements and transactions around it. Database::prepare compiles each SQL text once, keeps the
 * handle in m_cache, and hands out Statement objects that borrow that handle. When a Statement is
 * destroyed it resets and clears its handle, so the next prepare of the same text starts clean.
 * Two Statements of one text alive at once would share a single handle, so each must end before
 * the same text is prepared again. SQLite failures become DatabaseError, and Transaction rolls
 * back unless commit ran.
 */
#include "database.h"

#include <sqlite3.h>

#include <iterator>

namespace qv::server {

namespace {

// Version 1 of the schema (with what earlier servers added on the way, which
// step 2 adds to their databases). Later changes are steps of migrate().
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  nick TEXT NOT NULL UNIQUE COLLATE NOCASE,
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  iterations INTEGER NOT NULL,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  elo INTEGER NOT NULL DEFAULT 1200,
  game_licences INTEGER NOT NULL DEFAULT -1,
  tournament_licences INTEGER NOT NULL DEFAULT -1,
  member_until TEXT NOT NULL DEFAULT '',
  admin INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS games (
  id INTEGER PRIMARY KEY,
  white TEXT NOT NULL,
  black TEXT NOT NULL,
  start_pos TEXT NOT NULL DEFAULT '',
  days INTEGER NOT NULL DEFAULT 0,
  moves INTEGER NOT NULL DEFAULT 0,
  overruns INTEGER NOT NULL DEFAULT 0,
  saving INTEGER NOT NULL DEFAULT 0,
  total_time INTEGER NOT NULL DEFAULT 0,
  rated INTEGER NOT NULL DEFAULT 1,
  private INTEGER NOT NULL DEFAULT 0,
  tournament TEXT NOT NULL DEFAULT '',
  plies INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT '*',
  end_state INTEGER NOT NULL DEFAULT 0,
  draw_offer INTEGER NOT NULL DEFAULT 0,
  white_account INTEGER NOT NULL DEFAULT 0,
  black_account INTEGER NOT NULL DEFAULT 0,
  white_used INTEGER NOT NULL DEFAULT 0,
  black_used INTEGER NOT NULL DEFAULT 0,
  turn_since INTEGER NOT NULL DEFAULT 0,
  last_move_at INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT 0,
  ended_at INTEGER NOT NULL DEFAULT 0,
  elo_w INTEGER NOT NULL DEFAULT 0,
  elo_s INTEGER NOT NULL DEFAULT 0,
  white_hidden INTEGER NOT NULL DEFAULT 0,
  black_hidden INTEGER NOT NULL DEFAULT 0,
  white_seen_end INTEGER NOT NULL DEFAULT 0,
  black_seen_end INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS games_white ON games(white COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS games_black ON games(black COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS moves (
  game_id INTEGER NOT NULL,
  ply INTEGER NOT NULL,
  code TEXT NOT NULL,
  san TEXT NOT NULL DEFAULT '',
  think INTEGER NOT NULL DEFAULT 0,
  public TEXT NOT NULL DEFAULT '',
  private TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (game_id, ply)
);
CREATE TABLE IF NOT EXISTS sequences (
  id INTEGER PRIMARY KEY,
  game_id INTEGER NOT NULL,
  owner TEXT NOT NULL,
  start_ply INTEGER NOT NULL,
  name TEXT NOT NULL,
  moves TEXT NOT NULL,
  sans TEXT NOT NULL,
  open INTEGER NOT NULL,
  standard INTEGER NOT NULL,
  pending INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS sequences_game ON sequences(game_id);
CREATE TABLE IF NOT EXISTS watches (
  nick TEXT NOT NULL COLLATE NOCASE,
  game_id INTEGER NOT NULL,
  in_client INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (nick, game_id)
);
CREATE INDEX IF NOT EXISTS watches_game ON watches(game_id);
CREATE TABLE IF NOT EXISTS challenges (
  id INTEGER PRIMARY KEY,
  challenger TEXT NOT NULL,
  target TEXT NOT NULL,
  colour TEXT NOT NULL,
  private INTEGER NOT NULL,
  text TEXT NOT NULL,
  days INTEGER NOT NULL,
  moves INTEGER NOT NULL,
  overruns INTEGER NOT NULL,
  saving INTEGER NOT NULL,
  theme TEXT NOT NULL,
  rated INTEGER NOT NULL,
  min_elo INTEGER NOT NULL,
  max_elo INTEGER NOT NULL,
  start_pos TEXT NOT NULL,
  total_time INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS mails (
  id INTEGER PRIMARY KEY,
  sender TEXT NOT NULL,
  recipient TEXT NOT NULL COLLATE NOCASE,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  read_at INTEGER NOT NULL DEFAULT 0,
  fetched INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS mails_recipient ON mails(recipient, id);
CREATE INDEX IF NOT EXISTS mails_sender ON mails(sender, sent_at);
CREATE TABLE IF NOT EXISTS pinboard (
  id INTEGER PRIMARY KEY,
  author TEXT NOT NULL,
  text TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS pinboard_author ON pinboard(author, at);
CREATE TABLE IF NOT EXISTS profiles (
  nick TEXT PRIMARY KEY COLLATE NOCASE,
  birth TEXT NOT NULL DEFAULT '',
  gender TEXT NOT NULL DEFAULT '-',
  strength INTEGER NOT NULL DEFAULT 1,
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  mail_on_move INTEGER NOT NULL DEFAULT 0,
  homepage TEXT NOT NULL DEFAULT '',
  newsletter INTEGER NOT NULL DEFAULT 0,
  skype TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS mail_choices (
  nick TEXT NOT NULL COLLATE NOCASE,
  event INTEGER NOT NULL,
  template INTEGER NOT NULL,
  pgn INTEGER NOT NULL,
  PRIMARY KEY (nick, event)
);
CREATE TABLE IF NOT EXISTS thinktime_claims (
  game_id INTEGER NOT NULL,
  nick TEXT NOT NULL COLLATE NOCASE,
  at INTEGER NOT NULL,
  PRIMARY KEY (game_id, nick)
);
CREATE TABLE IF NOT EXISTS vacations (
  id INTEGER PRIMARY KEY,
  nick TEXT NOT NULL COLLATE NOCASE,
  first TEXT NOT NULL,
  last TEXT NOT NULL,
  type INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  tournament INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS vacations_nick ON vacations(nick, first);
)SQL";

// Builds the message from the failed action plus the connection's own error text. A null
// connection gives "no database". [[noreturn]] lets step() end without a return after calling it.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

// The Statement only borrows the handle; Database finalizes it in its destructor.
Statement::Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}

Statement::~Statement()
{
    // Resetting lets the cached statement be stepped from the start by its next user. Clearing the
    // bindings keeps that user from inheriting values bound here.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    // Parameter indexes count from 1, as in SQLite.
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value)
{
    // The explicit length means no terminating nul is needed. SQLITE_TRANSIENT makes SQLite copy
    // the bytes, so the view need not outlive this call.
    if (sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(sqlite3_db_handle(m_stmt), "bind");
    return *this;
}

bool Statement::step()
{
    // Only a row or normal completion are results. A busy wait that runs out, a constraint failure
    // or any other code throws.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(sqlite3_db_handle(m_stmt), "step");
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::text(int column) const
{
    // The raw bytes are read without text conversion, and the length is taken after the pointer as
    // SQLite requires. A NULL column or an empty value can give a null pointer, which becomes an
    // empty string.
    const auto* p = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}

bool Statement::isNull(int column) const
{
    // integer() and text() read NULL as 0 and "", so only this call tells NULL apart from those
    // values.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Database::~Database()
{
    // Every cached statement is finalized before closing, because sqlite3_close refuses a
    // connection that still has unfinalized statements.
    for (auto& [sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    if (m_db) sqlite3_close(m_db);
}

void Database::open(const std::string& path)
{
    // The file is created when missing. On failure fail() still reads the error text from m_db.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail(m_db, "open " + path);
    // Waits up to 5000 ms for locks held by other connections before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Write-ahead logging lets readers continue while a write is in progress.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // This setting belongs to the connection and is off by default, so it has to be set at every
    // open.
    exec("PRAGMA foreign_keys=ON");
    migrate();
}

namespace {

// Adds a column unless it is there (the databases from before the schema
// version may have any of them).
void addColumn(sqlite3* db, Database& owner, const char* table, const char* name,
               const char* declaration)
{
    bool present = false;
    sqlite3_stmt* st = nullptr;
    const std::string sql =
        std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = '" + name + "'";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        present = sqlite3_step(st) == SQLITE_ROW;
    // If prepare failed, st is still null and finalizing it does nothing. present then stays false
    // and the ALTER is attempted.
    sqlite3_finalize(st);
    if (!present)
        owner.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + name + " " + declaration);
}

} // namespace

int Database::schemaVersion()
{
    auto st = prepare("PRAGMA user_version");
    // A new file reports user_version 0, so every step runs.
    return st.step() ? int(st.integer(0)) : 0;
}

void Database::migrate()
{
    // Each step brings the schema from the version before it to its own;
    // the version is kept in SQLite's user_version. New changes are new
    // steps at the end, never edits of old ones. Steps 1 and 2 also meet the
    // databases from before the version was kept (user_version 0), so they
    // only create what is missing.
    struct Step {
        // The schema version this step leaves the database at.
        int version;
        // A plain function pointer; the lambdas below have no captures, so they convert to it.
        void (*apply)(sqlite3*, Database&);
    };
    // Steps must stay in ascending version order, because latest is read from the last entry.
    static constexpr Step kSteps[] = {
        {1, [](sqlite3*, Database& d) { d.exec(kSchema); }},
        {2,
         [](sqlite3* db, Database& d) {
             // loadGame reads rapid_time as the last column of games.
             addColumn(db, d, "games", "rapid_time", "INTEGER NOT NULL DEFAULT 0");
             addColumn(db, d, "challenges", "rapid_time", "INTEGER NOT NULL DEFAULT 0");
             // The public profile the web site keeps: the e-mail address is
             // given out only when its owner shares it.
             addColumn(db, d, "accounts", "email", "TEXT NOT NULL DEFAULT ''");
             addColumn(db, d, "accounts", "share_email", "INTEGER NOT NULL DEFAULT 0");
             addColumn(db, d, "accounts", "title", "TEXT NOT NULL DEFAULT ''");
             addColumn(db, d, "accounts", "last_login", "INTEGER NOT NULL DEFAULT 0");
             addColumn(db, d, "accounts", "visits", "INTEGER NOT NULL DEFAULT 0");
             addColumn(db, d, "accounts", "created_at", "INTEGER NOT NULL DEFAULT 0");
             addColumn(db, d, "accounts", "computer_use", "TEXT NOT NULL DEFAULT ''");
             addColumn(db, d, "accounts", "description", "TEXT NOT NULL DEFAULT ''");
             addColumn(db, d, "accounts", "rank_text", "TEXT NOT NULL DEFAULT ''");
         }},
        {3,
         [](sqlite3*, Database& d) {
             // Tournaments as the game list and the vacation window see them:
             // a game's tournament text is the name, "," and the id.
             d.exec("CREATE TABLE IF NOT EXISTS tournaments (id INTEGER PRIMARY KEY, name TEXT "
                    "NOT NULL, vacation_days INTEGER NOT NULL DEFAULT 0)");
         }},
    };
    // Example: a database at 1 runs steps 2 and 3 and ends at user_version 3.
    const int current = schemaVersion();
    const int latest = kSteps[std::size(kSteps) - 1].version;
    // A database written by a newer server is refused rather than opened with a schema this code
    // does not know.
    if (current > latest)
        throw DatabaseError("the database has schema version " + std::to_string(current) +
                            ", newer than this server's " + std::to_string(latest));
    for (const Step& step : kSteps) {
        if (step.version <= current) continue;
        // Each step and its version bump commit together. A failing step rolls back both, and the
        // database stays at the last step that completed.
        Transaction tx(*this);
        step.apply(m_db, *this);
        exec("PRAGMA user_version = " + std::to_string(step.version));
        tx.commit();
    }
}

void Database::exec(const std::string& sql)
{
    char* err = nullptr;
    // sqlite3_exec runs every statement in a semicolon-separated text, which is how all of kSchema
    // runs in one call.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        // The message is allocated by SQLite. It is copied first and then freed with sqlite3_free.
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

Statement Database::prepare(const std::string& sql)
{
    // The cache is keyed by the exact SQL text. Texts that differ only in spacing are compiled and
    // cached separately, and no entry is removed before the destructor.
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail(m_db, "prepare");
        it = m_cache.emplace(sql, stmt).first;
    }
    return Statement(it->second);
}

std::int64_t Database::lastInsertId() const
{
    // The rowid of the latest successful INSERT on this connection.
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    // The number of rows changed by the latest INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(m_db);
}

Transaction::Transaction(Database& db) : m_db(db)
{
    // IMMEDIATE takes the write lock at the start, so a competing writer is waited for here under
    // the busy timeout. Without it the wait would come later, when a read lock is upgraded partway
    // through.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // A destructor must not throw, so a failing ROLLBACK is swallowed. This also covers a
    // transaction that SQLite has already ended on its own.
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // Nothing left to undo when the statement already ended it.
        }
    }
}

void Transaction::commit()
{
    // m_done is set only after COMMIT succeeds. If COMMIT throws, the destructor still tries
    // ROLLBACK.
    m_db.exec("COMMIT");
    m_done = true;
}

} // namespace qv::server
