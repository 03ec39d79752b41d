#pragma once

// A collection of saved games: a PGN text file (".pgn") or, for any other
// extension, a game database (TChessDatabase, ".ccf").
//
// Text mode keeps one entry per game in file order: its ordinal (a running
// number given when the game was found or added) and its byte range. A game
// starts at a line beginning "[Event " (the first game may also start
// anywhere in the first 16 KiB, e.g. after a byte-order mark) and ends where
// the next one starts, or at the end of the file. Games written here are
// separated by CR LF CR LF. The list of items is the subset of entries that
// passed OnFilterRequest (all entries without a filter); the UI shows it.
//
// Replacing or inserting in place first copies the file's tail, from the
// game's start to the end, to a backup file beside the collection
// ("backup" + "dd.mm." + letter + "_game" + (index + 1) + "-" + games + "_" +
// file name, the first free letter of a..y, else z); without a complete
// backup nothing is written. The tail is then rewritten from the backup and
// the backup deleted. Replacing the last game copies only that game.

#include "store/chessdatabase.h"
#include "store/customdatabase.h"
#include "store/storeerror.h"

#include "chess/pgnerror.h"
#include "chess/pgntags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// 16 bytes per game: a 200 MB file of 250 000 games needs 4 MB of entries.
struct TPgnEntry {
    std::int64_t start = 0;
    std::uint32_t length = 0;
    std::int32_t ordinal = 0;

    std::int64_t end() const { return start + length; }
    bool operator==(const TPgnEntry&) const = default;
};
static_assert(sizeof(TPgnEntry) == 16);

enum class PgnWriteKind { Append = 1, InsertBefore = 2, Replace = 3 };

// The collection's failures are codes of the one PGN error list (CannotRead,
// NotFound, BadPgn, NoFile, CannotSave); the windows word them.
using chess::PgnError;

// Counts the game starts of a PGN file without keeping them (the fast path
// of `qvtool pgn --scan` and the scanner's own core). -1 when unreadable.
std::int64_t CountPgnGames(const std::string& fileName);

class TPGN {
public:
    TPGN();
    ~TPGN();
    TPGN(const TPGN&) = delete;
    TPGN& operator=(const TPGN&) = delete;

    // Progress 0..100 while scanning, backing up or copying, 0 at the end of
    // a scan; returning 2 cancels.
    std::function<int(int percent)> OnPGNTrace;
    // Decides whether a game gets a list item; without it every game does.
    std::function<bool(const chess::TEventData& header)> OnFilterRequest;
    // Asked before a missing file is created; false keeps it from being made.
    std::function<bool(const std::string& fileName)> BeforeCreatePGNFile;

    // Opens, creates or (empty name) closes the collection. A ".pgn" file
    // must look like PGN; another extension opens a game database. Returns
    // whether a collection is open afterwards. Ignored while a write runs.
    bool setFileName(const std::string& name);
    const std::string& fileName() const { return m_fileName; }
    bool isOpen() const { return m_fd >= 0 || m_db != nullptr; }
    bool isDatabase() const { return m_db != nullptr; }
    bool scanComplete() const { return !m_scanIncomplete; }
    TChessDatabase* database() { return m_db.get(); }

    // Text mode: number of entries; database mode: number of valid records.
    int gameCount() const;
    const std::vector<TPgnEntry>& entries() const { return m_entries; }
    // The list items: indexes into entries() (database: record numbers).
    const std::vector<std::int32_t>& items() const { return m_items; }

    // The game at entry index (database: record number), trimmed, with its
    // ordinal; false, -1 and empty text when it cannot be read. header, when
    // given, receives the game's tags.
    bool readGame(int index, int& ordinal, std::string& text, chess::TEventData* header = nullptr);
    // Replaces the game with that ordinal; an unknown ordinal (-1) appends,
    // and ordinal then receives the new game's ordinal.
    bool replaceGame(int& ordinal, std::string_view text);
    // position: an entry index, -1 append, -2 find by ordinal.
    bool writeGame(int position, int& ordinal, PgnWriteKind kind, std::string_view text);
    // Appends and returns the new ordinal (-1 on failure).
    int addGame(std::string_view text);

    // The name the next tail backup of that entry would get (for tests and
    // messages); dayMonth is "dd.mm.", today when empty.
    std::string backupNameFor(int index, const std::string& dayMonth = {}) const;
    const std::string& lastBackupName() const { return m_backupName; }
    PgnError lastError() const { return m_lastError; }

private:
    void closeAll();
    bool scanText();
    bool openDatabase(const std::string& name);
    bool appendText(std::string_view text, int& ordinal);
    bool rewriteInPlace(int index, PgnWriteKind kind, std::string_view text, int& ordinal);
    void offerToFilter(int entryIndex, int itemPos);
    bool readEntry(const TPgnEntry& entry, std::string& text) const;
    std::int64_t fileSize() const;
    int report(int percent);

    std::string m_fileName;
    int m_fd = -1;
    std::unique_ptr<TChessDatabase> m_db;
    std::vector<TPgnEntry> m_entries;
    std::vector<std::int32_t> m_items;
    std::int32_t m_nextOrdinal = 0;
    bool m_scanIncomplete = false;
    bool m_busy = false;
    int m_lastPercent = -1;
    std::string m_backupName;
    PgnError m_lastError = PgnError::None;
};

// Saves a game the way the game window and the test board do: the first game
// of the collection whose White, Black and MetaKeywords (the window's game
// number) match is replaced, otherwise the game is appended. stripComments
// removes brace comments first.
bool SaveCurrentGame(TPGN& pgn, const std::string& fileName, std::string_view gameText,
                     bool stripComments);

} // namespace qv::store
