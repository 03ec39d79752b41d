#pragma once

// The local store "schach.dat": everything the client keeps between runs and
// everything prepared offline.
//
// MainList holds every store line as a three-letter tag directly followed by
// the line content:
//   SPJ own game records (record lines)      WAJ watched game records
//   ZAU queued moves ("GSZ" + line)           EZA queued conditional sequences
//   ANT queued challenge answers              AAN incoming challenges
//   EAN own challenges                        PAU pinboard notes to send
//
// File format (the protected text file, also used by the mail index): two
// lines, each ended by CR LF.
//   line 1: SHA-1, 40 lower-case hex digits, of (line 2 + CR LF) repeated
//           kDigestRepeat times;
//   line 2: the text of the list (every line + CR LF) as upper-case hex,
//           passed through StoreShift.
// An empty file is a valid empty store. Files are replaced atomically
// (temporary file + rename), so a crash during a save leaves the old file.
//
// A line that holds CR, LF or NUL would come back as several lines (or cut
// the file short), so it is written as "ESC" + the line with "\\" for a
// backslash, "\r", "\n" and "\0"; every other line is written as it is.
// Loading restores such a line before it is distributed; a reader that does
// not know the tag drops the line instead of splitting it.

#include "store/spieleobj.h"
#include "store/storeerror.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

inline constexpr std::string_view kTagSPJ = "SPJ";
inline constexpr std::string_view kTagWAJ = "WAJ";
inline constexpr std::string_view kTagZAU = "ZAU";
inline constexpr std::string_view kTagEZA = "EZA";
inline constexpr std::string_view kTagANT = "ANT";
inline constexpr std::string_view kTagAAN = "AAN";
inline constexpr std::string_view kTagEAN = "EAN";
inline constexpr std::string_view kTagPAU = "PAU";
inline constexpr std::string_view kTagEscaped = "ESC";

inline constexpr const char* kStoreFileName = "schach.dat";
inline constexpr int kDigestRepeat = 3;
inline constexpr int kMaxPendingNotes = 2;

// Keeps hexadecimal text printable while hiding it from a casual reader:
// characters "0" to "F" (48..70) move up by 40 when their code is even and by
// 30 when it is odd; the two results never collide because they keep their
// parity. StoreUnshift restores any text StoreShift produced from that range.
std::string StoreShift(std::string_view text);
std::string StoreUnshift(std::string_view text);

// The store line as written to the file, and back (see the top of this file).
std::string EscapeStoreLine(std::string_view line);
std::string UnescapeStoreLine(std::string_view fileLine);

// A challenge as the server describes it (OAN payload, list AAN; EAN
// payload, list EAN): field 1 the challenger's (AAN) or the addressee's (EAN)
// nick, 2 a text whose 16th character is the colour, 3 "P" for private,
// 4 the text, 5 the start position, then the game's numbers. The line is
// split into its fields, each cleaned (CleanField) and the line rebuilt, so
// that no field can hold a line break or end the line early; a clean line
// comes back unchanged. Nullopt when the nick is empty after cleaning.
std::optional<std::string> RebuildChallengeLine(std::string_view payload);
std::optional<std::string> RebuildOwnChallengeLine(std::string_view payload);

// The digest line for a shifted body line (without its CR LF).
std::string StoreDigest(std::string_view shiftedBody);

// Reads a protected text file. NotFound when it does not exist, Checksum when
// the digest does not match (lines is then empty), Io when unreadable.
StoreError LoadCodetFile(std::vector<std::string>& lines, const std::filesystem::path& path);
// Writes lines as a protected text file, atomically.
StoreError SaveCodetFile(const std::vector<std::string>& lines, const std::filesystem::path& path);
// The bytes SaveCodetFile writes (for tests and tools).
std::string CodetFileText(const std::vector<std::string>& lines);

struct LoadReport {
    enum class Status {
        Ok,      // loaded, or no store yet
        Damaged, // digest mismatch: the file was kept as keptAs, the store starts empty
        Io,      // the file could not be read; nothing was changed on disk
    };
    Status status = Status::Ok;
    std::filesystem::path keptAs;        // Damaged: where the damaged file now lies
    std::vector<std::string> lineErrors; // record lines that could not be read (dropped)
    int droppedUnknownTags = 0;
    // Damaged: the empty store that replaces the kept file could not be
    // written (the next save tries again).
    StoreError freshFileError = StoreError::None;
};

class TLocalStore {
public:
    explicit TLocalStore(std::filesystem::path dataDir = {});

    const std::filesystem::path& dataDir() const { return m_dataDir; }
    void setDataDir(std::filesystem::path dir) { m_dataDir = std::move(dir); }
    std::filesystem::path storePath() const { return m_dataDir / kStoreFileName; }

    // Loads "schach.dat" into MainList and distributes its lines. A damaged
    // file is renamed to "schach.dat.damaged-yyyymmdd-hhnnss" (kept for the
    // user), an empty store file is written and the lists stay empty. Record
    // lines that cannot be read are dropped and reported; lines with an
    // unknown tag are dropped.
    LoadReport LoadMainData();
    // Distributes store lines (as LoadMainData does after reading the file)
    // without touching the disk.
    LoadReport loadLines(std::vector<std::string> lines);

    // Replaces every MainList line of tag by the given lines (tag in front).
    void PutList2MainList(std::string_view tag, const std::vector<std::string>& lines);

    // The save of one tag: puts the list (for SPJ/WAJ the record lines of the
    // collection) into MainList and writes the file; for PAU and EAN only puts
    // it (their lines are written by the next save of another tag).
    StoreError save(std::string_view tag);
    // Puts the list of tag into MainList without writing; false for an
    // unknown tag.
    bool putList(std::string_view tag);
    // Writes MainList as it is.
    StoreError writeFile() const;

    // The list of ZAU, EZA, ANT, AAN, EAN or PAU; nullptr for another tag.
    std::vector<std::string>* list(std::string_view tag);

    // Adds a pinboard note to PAU and puts PAU into MainList; Refused when
    // kMaxPendingNotes notes are already waiting or the trimmed text is empty.
    StoreError addPendingNote(std::string_view text);

    TGameList OwnGames;
    TGameList WatchedGames;
    std::vector<std::string> MainList;
    std::vector<std::string> ZAU, EZA, ANT, AAN, EAN, PAU;

private:
    // Empties MainList, the game lists and every tag list.
    void clearAll();

    std::filesystem::path m_dataDir;
};

} // namespace qv::store
