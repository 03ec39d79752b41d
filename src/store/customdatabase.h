#pragma once

// An indexed record file: the storage under the game database.
//
// Main file: records one after the other, each ended by a 0 byte (so a
// record never holds one). A deleted record keeps its length, its bytes
// overwritten with 7.
// Index file (main extension + "idx"): 8-byte little-endian values.
//   0 magic 1234567890        1 bytes held by deleted records (length + 1 each)
//   2 number of valid records 3 0
//   4 kind: 1286608618 in the low 32 bits, 2 in the high 32 bits   5..7 0
//   8 + n: start offset of record n plus 1, negated when deleted
// Lock file (main extension + "tmp"): exists and is locked while a process
// has the database open.
//
// The index is rewritten atomically after every change; a record is written
// to the main file (and flushed) before the index names it, so a crash leaves
// at worst an unnamed record that the next index rebuild finds again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// Receives the progress 0..100; returning 2 cancels the operation.
using ProgressFn = std::function<int(int percent)>;

inline constexpr std::int64_t kDatabaseMagic = 1234567890;
inline constexpr std::int64_t kDatabaseKind = (std::int64_t{2} << 32) | 1286608618;

class TCustomDatabase {
public:
    // Last-error codes.
    enum Error : int {
        kNoError = 0,
        kIndexCreation = 1,
        kWriteProtection = 2,
        kOpen = 3,
        kIndexRange = 4,
        kRemove = 5,
        kRead = 6,
        kReplace = 7,
        kAdd = 8,
        kCompress = 9,
        kExtensions = 10,
    };
    static const char* ErrorText(int code);

    // What open() had to report; the caller shows the message.
    enum class OpenNote {
        None,
        IndexRecreated, // "Error in database. Index file will be recreated - it could take a longer
                        // while."
        SeriousError,   // "Serious error while reading file " + main file name
    };

    explicit TCustomDatabase(std::string mainExtension = ".ccf");
    ~TCustomDatabase();
    TCustomDatabase(const TCustomDatabase&) = delete;
    TCustomDatabase& operator=(const TCustomDatabase&) = delete;

    // True when path may be opened as a database of this main extension:
    // the extension matches and the index is missing or carries the magic or
    // kind value.
    bool isDatabaseFile(const std::filesystem::path& path) const;

    // Opens (creating missing files), takes the lock, verifies the index and
    // rebuilds it when it does not match the main file.
    bool open(const std::filesystem::path& mainFile, const ProgressFn& progress = {});
    void close();
    bool isOpen() const { return m_fd >= 0; }
    OpenNote openNote() const { return m_note; }
    const std::filesystem::path& mainPath() const { return m_main; }
    std::filesystem::path indexPath() const;
    std::filesystem::path lockPath() const;

    int recordCount() const
    {
        return m_index.size() < 8 ? 0 : static_cast<int>(m_index.size() - 8);
    }
    int validCount() const { return m_index.size() < 8 ? 0 : static_cast<int>(m_index[2]); }
    bool isDeleted(int n) const;

    // The record must not contain a 0 byte. number receives its record number.
    bool add(std::string_view record, int* number = nullptr);
    bool replace(int n, std::string_view record);
    bool read(int n, std::string& record) const;

    // Checks the index against the main file (gives up after 30 seconds).
    bool verifyIndex(const ProgressFn& progress = {}) const;
    bool rebuildIndex(const ProgressFn& progress = {});

    int lastError() const { return m_lastError; }

private:
    bool writeIndex();
    bool appendRecord(std::string_view record, std::int64_t& start);

    std::string m_mainExt;
    std::filesystem::path m_main;
    int m_fd = -1;
    int m_lockFd = -1;
    std::vector<std::int64_t> m_index;
    mutable int m_lastError = kNoError;
    OpenNote m_note = OpenNote::None;
};

} // namespace qv::store
