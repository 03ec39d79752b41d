#pragma once

// The private mail store: one body file per message and one index of all
// messages.
//
// Files: mailDir/{in,out,send,trash}/ID.qvm hold the bodies; mailDir/
// "qvmailindx.dat" is the index in the protected format of the local store
// (see localstore.h), its first line the highest received ID, then one line
// per message: folder;ID;partner;first name;last name;date;subject with ";"
// escaped as "\;" in every field (older indexes left the date unescaped; a
// date without ";" reads the same either way). Control characters are
// removed from every field when the entry is made (CleanField), so no field
// can split the index. dataDir/"qvmails.dat" is an
// optional import file of server mail lines, read and deleted at load.
//
// Folder values (an optional ",status" follows): "new" received unread,
// "in" received and read, "out" waiting to be sent, "send" sent and
// confirmed, "send,read" read by the recipient, "read" a pending read notice
// (ID and date only, no body), "trash" deleted.
//
// Server mail line (MAS payload and import lines): ID (a leading "0," or
// "1," is dropped); date; sender; first name; last name; subject; text.
// Received bodies keep a line break as the two characters "\n" ("\n\n" a
// paragraph); messages written here keep real line breaks.
//
// IDs become file names, so only digits (1 to kMaxMailIdLength) are
// accepted; anything else is refused without touching the disk.

#include "store/saveobj.h"
#include "store/storeerror.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

inline constexpr const char* kMailIndexFileName = "qvmailindx.dat";
inline constexpr const char* kMailImportFileName = "qvmails.dat";
inline constexpr std::size_t kMaxMailIdLength = 20;
// The read-status request stops collecting IDs once it is this long.
inline constexpr std::size_t kReadStatusRequestLimit = 1000;

bool IsValidMailId(std::string_view id);

struct TMailStat {
    std::int64_t highestId = 0; // highest received ID
    int outCount = 0;           // "out" entries
    int readNotices = 0;        // pending "read" notices
    int newCount = 0;           // "new" entries

    bool operator==(const TMailStat&) const = default;
};

struct TMailEntry {
    std::string folder; // with the optional ",status"
    std::string id;
    std::string partner;
    std::string firstName;
    std::string lastName;
    std::string date;
    std::string subject;
    std::int64_t numericId = -1; // the ID as a number when it has at most 9 digits

    // The folder without its status ("send" for "send,read").
    std::string box() const;
    std::string indexLine() const;
    static TMailEntry fromIndexLine(std::string_view line);

    bool operator==(const TMailEntry&) const = default;
};

// Received body text for display: "\n\n" becomes a blank line, "\n" a line break.
std::string MailBodyForDisplay(std::string_view body);

class TMailStore {
public:
    TMailStore(std::filesystem::path mailDir, std::filesystem::path dataDir);

    // Reads the index (a damaged index is kept beside it under a dated name
    // and read as empty), imports "qvmails.dat" as "in" messages, saves the
    // index, deletes the import file and recomputes the counters. A missing
    // index is an empty one.
    StoreError load();
    // Writes the index with the highest-ID line in front, atomically.
    StoreError save() const;

    // Writes the body (not for "read"), appends the index line, updates the
    // counters; for "in"/"new" the highest ID rises to id when larger. The
    // text fields are cleaned (CleanField). A received message ("new", "in")
    // whose ID is already received is refused with Duplicate: the first
    // body stays as it was.
    StoreError addMessage(std::string_view folder, std::string_view id, std::string_view date,
                          std::string_view body, std::string_view subject,
                          std::string_view firstName, std::string_view lastName,
                          std::string_view partner);
    // An incoming MAS line, stored as "new": split into its fields, each
    // cleaned; in the text CRs are removed and line feeds become "\n".
    // Duplicate when that ID was already received.
    StoreError addIncoming(std::string_view masLine);
    // A message written here, put into "out" with the ID yymmddhhnnss of now
    // and the date "yyyy-mm-dd hh:nn". Returns the new ID (empty on failure).
    std::string compose(std::string_view recipient, std::string_view subject, std::string_view body,
                        TDateTime now = NowDateTime());
    // MST payload: IDs separated by ";"; each sent message found becomes
    // "send,read". Returns how many changed.
    int applyReadStatus(std::string_view payload);
    // MOK payload "old ID;new ID": the "out" message becomes "send" under
    // the new ID and its body moves from "out" to "send".
    StoreError confirmSent(std::string_view payload);
    // MAX: the end of a mail transfer saves the index.
    StoreError endOfTransfer() { return save(); }

    // The unread message at index was read: it becomes "in" and a read
    // notice (folder "read", date now as "yyyy-mm-dd hh:nn") is added.
    StoreError markRead(int index, TDateTime now = NowDateTime());
    // Moves the message to "trash" (body file too); Duplicate, and nothing
    // moved, when the trash already holds a message with that ID.
    StoreError moveToTrash(int index);
    // Deletes a message of the trash for good (body file and line).
    StoreError deleteForever(int index);

    // The body file's text; empty when the file is missing.
    std::string body(int index) const;
    std::filesystem::path bodyPath(const TMailEntry& entry) const;

    // Index of the line with that ID (optionally only in that box), -1 when none.
    int findById(std::string_view id, std::string_view box = {}) const;
    // The line a list row stands for: by its numeric ID when it has one (>= 0),
    // else by its remembered position when that line still has the row's ID,
    // else by searching for the ID. -1 when the line is gone.
    int locate(std::int64_t numericId, int position, std::string_view id) const;

    // --- What the synchronisation sends -----------------------------------
    // "MAS" + ID;recipient;subject;text for every "out" line whose body file
    // exists; lines without their file are dropped from the index.
    std::vector<std::string> outgoingRequests();
    // "MRE" + ID for every pending read notice; the notices are removed.
    std::vector<std::string> takeReadNotices();
    // The IDs (shorter than 10 characters) of sent messages not yet read,
    // each followed by ";", while the text is shorter than the limit. Empty
    // when there are none.
    std::string readStatusIds() const;

    const std::vector<TMailEntry>& entries() const { return m_entries; }
    const TMailStat& stat() const { return m_stat; }
    const std::filesystem::path& mailDir() const { return m_mailDir; }
    // Set when load() found a damaged index; where it was kept.
    const std::filesystem::path& damagedIndexKeptAs() const { return m_damagedKeptAs; }

private:
    void recount();

    std::filesystem::path m_mailDir;
    std::filesystem::path m_dataDir;
    std::vector<TMailEntry> m_entries;
    TMailStat m_stat;
    std::filesystem::path m_damagedKeptAs;
};

} // namespace qv::store
