#pragma once

// The local copy of the public pinboard, "qvpinw.dat" in the data directory:
// plain text, one note per line, newest first, at most kPinboardMaxLines.
//
// Note line columns (characters, counted as code points):
//   1-6   note ID, a decimal number padded with blanks
//   7-22  date and time (16 characters)
//   23-37 author's nick, padded to 15
//   38-   note text; a line break is the two characters "\n"
//
// The notes written here and not yet sent live in the local store under PAU
// (TLocalStore::addPendingNote).

#include "store/storeerror.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

inline constexpr const char* kPinboardFileName = "qvpinw.dat";
inline constexpr int kPinboardMaxLines = 150;

struct TPinnNote {
    std::string id;   // trimmed
    std::string date; // trimmed
    std::string nick; // trimmed
    std::string text; // trimmed
};
TPinnNote ParsePinnLine(std::string_view line);

class TPinboard {
public:
    explicit TPinboard(std::filesystem::path dataDir);

    // A missing file is an empty pinboard.
    StoreError load();
    StoreError save() const;

    // PWZ: a note line as received, appended. A line holding control
    // characters is rebuilt column by column without them (each column padded
    // back to its width), so a note can never become two lines of the file;
    // any other line is kept exactly.
    void append(std::string_view line);
    // Sorts by ID, largest first (equal IDs keep their order); drops a line
    // equal to one above it; keeps at most kPinboardMaxLines. n log n, so a
    // flood of notes costs little.
    void OrdnePinn();
    // "PWA" + the untrimmed ID field of the newest note, "PWA0" when empty.
    std::string pwaRequest() const;

    const std::vector<std::string>& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    std::filesystem::path m_dataDir;
    std::vector<std::string> m_lines;
};

} // namespace qv::store
