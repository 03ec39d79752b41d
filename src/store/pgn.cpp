/*
 * Indexes a PGN text file, or wraps a TChessDatabase for any other extension, and reads, appends
 * and rewrites games in either. For text, scanStarts finds each "[Event " start. Each game becomes
 * a TPgnEntry: its byte offset, its length up to the next start, and an ordinal that survives
 * later inserts. m_items lists, in ascending entry order, the entries the optional OnFilterRequest
 * accepted. writeGame, guarded by m_busy, appends at the file's end, or copies the file's tail to
 * a backup and rewrites it in place, shifting later offsets. OnPGNTrace gets progress percentages
 * and can cancel by returning 2.
 */
#include "store/pgn.h"

#include "store/fileio.h"

#include "chess/movetext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::store {
namespace {

constexpr std::string_view kEventTag = "[Event ";
// Length of kEventTag; the first-stretch search and the tail carried between blocks rely on it.
constexpr std::size_t kTagLen = 7;
// After the first stretch a start needs a line feed right before its '['; a CR before that line
// feed does not matter.
constexpr std::string_view kLineStart = "\n[Event ";
// Blocks of 256 KiB stay in the L2 cache between the copy out of the page
// cache and the search; 16 KiB blocks spent most of their time in read().
constexpr std::size_t kScanBlock = 256 * 1024;
// The first game may start anywhere in this first stretch (a byte-order
// mark, a stray line before it); later starts must begin a line.
constexpr std::size_t kFirstStretch = 16384;
constexpr std::size_t kCopyBlock = 1 << 20;
// Put between an appended game and the game before it, giving one blank line in CRLF text.
constexpr std::string_view kSeparator = "\r\n\r\n";

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lets setFileName treat a different spelling of the open file's name as the same file.
bool equalsNoCase(const std::string& a, const std::string& b)
{
    return lower(a) == lower(b);
}

// Reads fd from its current position to the end and calls onStart(offset)
// for every game start, in file order, and onBlock(bytesRead) after every
// block; onBlock returning false stops the scan (result false).
template <typename OnStart, typename OnBlock>
bool scanStarts(int fd, OnStart&& onStart, OnBlock&& onBlock)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Room for a full read behind the at most kTagLen + 1 bytes carried over from the last block.
    std::vector<char> buffer(kScanBlock + kTagLen + 1);
    char* const buf = buffer.data();
    std::size_t carry = 0; // bytes of the previous block kept in front
    std::int64_t readSoFar = 0;
    // Starts at 1 because a line start needs the line feed in front of its '['; offset 0 is found
    // only by the first-stretch search.
    std::int64_t checkedUpTo = 1; // every '[' before this file offset was looked at
    std::int64_t lastStart = -1;
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf + carry, kScanBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        const std::size_t total = carry + static_cast<std::size_t>(n);
        const std::int64_t base =
            readSoFar - static_cast<std::int64_t>(carry); // file offset of buf[0]
        readSoFar += n;
        if (first) {
            first = false;
            const std::size_t stretch = std::min(total, kFirstStretch);
            // Only the first hit in the stretch is taken here; a file starting with a three-byte
            // byte-order mark gets its first start at offset 3.
            const void* hit = ::memmem(buf, stretch, kEventTag.data(), kTagLen);
            if (hit) {
                lastStart = static_cast<const char*>(hit) - buf;
                onStart(lastStart);
            }
        }
        // p: the first '[' position not looked at yet; a start is the line
        // break before it and the tag after it, searched as one pattern
        // (every tag line begins with '[', so a search for '[' alone stopped
        // ten times a game).
        std::size_t p = static_cast<std::size_t>(std::max<std::int64_t>(1, checkedUpTo - base));
        while (p + kTagLen <= total) {
            // Searching from p - 1 takes in the line feed in front of the '[' at p.
            const void* hit =
                ::memmem(buf + p - 1, total - (p - 1), kLineStart.data(), kLineStart.size());
            if (!hit) break;
            const std::size_t idx =
                static_cast<std::size_t>(static_cast<const char*>(hit) - buf) + 1;
            const std::int64_t off = base + static_cast<std::int64_t>(idx);
            // Skips a start already reported, such as the first-stretch hit when a line feed also
            // comes before it.
            if (off > lastStart) {
                onStart(off);
                lastStart = off;
            }
            p = idx + 1;
        }
        // Every '[' that has a whole tag after it in this block was looked at.
        p = std::max(p, total + 1 - std::min(total, kTagLen));
        checkedUpTo = base + static_cast<std::int64_t>(p);
        // Keep the tail so that a start split over two blocks is still found.
        const std::size_t keep = std::min<std::size_t>(total, kTagLen + 1);
        std::memmove(buf, buf + total - keep, keep);
        carry = keep;
        // Stopping leaves the starts already reported with the caller and makes the result false.
        if (!onBlock(readSoFar)) return false;
    }
    return true;
}

void readHeader(std::string_view text, chess::TEventData& header)
{
    chess::ResetEventData(header);
    std::size_t pos = 0;
    bool any = false;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        any = true;
        // The first empty line, or the first line not starting with '[', ends the header.
        if (line.empty() || line[0] != '[') break;
        chess::ReadTagLine(header, line);
    }
    // any is false only for empty text, which gets the placeholder players "Error" and "...".
    if (!any) {
        header.white = "Error";
        header.black = "...";
    }
}

std::string dayMonthToday()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    // Day and month such as "07.03.", used in backup names.
    std::strftime(buf, sizeof buf, "%d.%m.", &tm);
    return buf;
}

} // namespace

std::int64_t CountPgnGames(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    // -1 both when the file cannot be opened and when a read fails mid-scan; a file without any
    // start counts 0.
    if (fd < 0) return -1;
    std::int64_t count = 0;
    const bool ok = scanStarts(
        fd, [&](std::int64_t) { ++count; }, [](std::int64_t) { return true; });
    ::close(fd);
    return ok ? count : -1;
}

TPGN::TPGN() = default;

TPGN::~TPGN()
{
    closeAll();
}

void TPGN::closeAll()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_db.reset();
    m_entries.clear();
    // shrink_to_fit hands back the memory of a large index, not just its contents.
    m_entries.shrink_to_fit();
    m_items.clear();
    m_items.shrink_to_fit();
    m_nextOrdinal = 0;
    m_scanIncomplete = false;
}

int TPGN::report(int percent)
{
    // Only a change of percentage reaches the callback; otherwise 0 is returned. scanText and
    // rewriteInPlace take a result of 2 as cancel.
    if (!OnPGNTrace || percent == m_lastPercent) return 0;
    m_lastPercent = percent;
    return OnPGNTrace(percent);
}

std::int64_t TPGN::fileSize() const
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

int TPGN::gameCount() const
{
    // Counts all games of the file, not only those the filter let into m_items.
    if (m_db) return m_db->validCount();
    return static_cast<int>(m_entries.size());
}

bool TPGN::setFileName(const std::string& name)
{
    // m_busy is set during a write, so a callback that calls back in here is refused.
    if (m_busy) return false;
    // Same file, case ignored: an interrupted scan is run again; otherwise the open state is kept
    // without rescanning.
    if (!m_fileName.empty() && !name.empty() && equalsNoCase(name, m_fileName)) {
        if (m_scanIncomplete && !m_db) return scanText();
        return isOpen();
    }
    if (name.empty()) {
        closeAll();
        m_fileName.clear();
        return false;
    }
    const std::filesystem::path path(name);
    const bool isPgn = lower(path.extension().string()) == ".pgn";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!isPgn) return openDatabase(name);
        // An existing .pgn that fails LooksLikePgnFile is refused and the current file stays open.
        if (!chess::LooksLikePgnFile(name)) {
            m_lastError = PgnError::BadPgn;
            return false;
        }
    } else {
        if (BeforeCreatePGNFile && !BeforeCreatePGNFile(name)) return false;
        if (!isPgn) return openDatabase(name);
        // O_EXCL makes the create fail rather than truncate when the file appeared after the
        // exists() check.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_lastError = PgnError::CannotSave;
            return false;
        }
        ::close(fd);
    }
    // The old state is dropped only once the new file has been checked or created.
    closeAll();
    m_fileName = name;
    return scanText();
}

bool TPGN::scanText()
{
    // Also used to resume an interrupted scan, so it resets the index itself and reads again from
    // the file's start.
    if (m_fd >= 0) ::close(m_fd);
    m_entries.clear();
    m_items.clear();
    m_nextOrdinal = 0;
    m_lastPercent = -1;
    m_fd = ::open(m_fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) m_fd = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC); // a read-only collection
    if (m_fd < 0) {
        m_lastError = PgnError::CannotRead;
        return false;
    }
    const std::int64_t size = fileSize();
    std::int64_t previous = -1;
    // A game runs from its start to the next start or the file's end, so blank lines after it
    // count in its length.
    auto close = [&](std::int64_t end) {
        TPgnEntry e;
        e.start = previous;
        e.length = static_cast<std::uint32_t>(end - previous);
        e.ordinal = static_cast<std::int32_t>(m_entries.size());
        m_entries.push_back(e);
        offerToFilter(static_cast<int>(m_entries.size()) - 1, static_cast<int>(m_items.size()));
    };
    const bool done = scanStarts(
        m_fd,
        [&](std::int64_t start) {
            if (previous >= 0) close(start);
            previous = start;
        },
        [&](std::int64_t bytes) {
            // Progress, and with it cancelling, starts only after 51 games and when the size is
            // known.
            if (m_entries.size() <= 50 || size <= 0) return true;
            return report(static_cast<int>(bytes * 100 / size)) != 2;
        });
    // After a cancel the last open game is not closed, so entries hold only complete games and
    // m_scanIncomplete blocks writes until a rescan.
    if (done && previous >= 0) close(size);
    m_scanIncomplete = !done;
    // Games added later get ordinals after all scanned ones.
    m_nextOrdinal = static_cast<std::int32_t>(m_entries.size());
    m_lastPercent = -1;
    if (OnPGNTrace) OnPGNTrace(0);
    // A cancelled scan still returns true; the games found so far can be read.
    return true;
}

bool TPGN::openDatabase(const std::string& name)
{
    auto db = std::make_unique<TChessDatabase>();
    // Opened before closeAll, so a failure keeps the current file open.
    if (!db->open(name, OnPGNTrace)) {
        m_lastError = PgnError::CannotRead;
        return false;
    }
    closeAll();
    m_fileName = name;
    m_db = std::move(db);
    // Items are the record numbers not marked deleted, in ascending order.
    for (int n = 0; n < m_db->recordCount(); ++n)
        if (!m_db->isDeleted(n)) m_items.push_back(n);
    return true;
}

void TPGN::offerToFilter(int entryIndex, int itemPos)
{
    if (OnFilterRequest) {
        std::string text;
        chess::TEventData header;
        readEntry(m_entries[static_cast<std::size_t>(entryIndex)], text);
        readHeader(text, header);
        // A rejected game stays in m_entries, readable by index and counted, but gets no list row.
        if (!OnFilterRequest(header)) return;
    }
    // itemPos keeps m_items in ascending entry order, which lower_bound in rewriteInPlace relies
    // on.
    m_items.insert(m_items.begin() + itemPos, entryIndex);
}

bool TPGN::readEntry(const TPgnEntry& entry, std::string& text) const
{
    text.assign(entry.length, '\0');
    // Reads exactly length bytes at start; a failed read gives empty text and false.
    if (m_fd < 0 || !preadAll(m_fd, text.data(), entry.length, entry.start)) {
        text.clear();
        return false;
    }
    return true;
}

bool TPGN::readGame(int index, int& ordinal, std::string& text, chess::TEventData* header)
{
    // index is an entry index, or a record number for a database, not a row of m_items.
    ordinal = -1;
    text.clear();
    if (m_db) {
        if (!m_db->readGame(index, text)) {
            m_lastError = PgnError::NotFound;
            return false;
        }
        // Trimming drops the separator blank lines that an entry's length includes.
        text = Trim(text);
        ordinal = index;
    } else {
        if (index < 0 || index >= static_cast<int>(m_entries.size())) {
            m_lastError = PgnError::NotFound;
            return false;
        }
        const auto& e = m_entries[static_cast<std::size_t>(index)];
        if (!readEntry(e, text)) {
            m_lastError = PgnError::CannotRead;
            return false;
        }
        text = Trim(text);
        ordinal = e.ordinal;
    }
    if (header) readHeader(text, *header);
    return true;
}

int TPGN::addGame(std::string_view text)
{
    int ordinal = -1;
    // Position -1 matches no entry, so the text is always appended.
    return writeGame(-1, ordinal, PgnWriteKind::Append, text) ? ordinal : -1;
}

bool TPGN::replaceGame(int& ordinal, std::string_view text)
{
    // Position -2 makes writeGame find the entry by ordinal; when none has it, the game is
    // appended.
    return writeGame(-2, ordinal, PgnWriteKind::Replace, text);
}

bool TPGN::writeGame(int position, int& ordinal, PgnWriteKind kind, std::string_view text)
{
    if (m_busy || !isOpen()) return false;
    if (m_db) {
        // For a database, position names the record; -1 or -2 fall back to the ordinal.
        int n = position >= 0 ? position : ordinal;
        if (kind == PgnWriteKind::Replace && n >= 0 && n < m_db->recordCount()) {
            if (!m_db->replaceGame(n, Trim(text))) return false;
            // A replaced record missing from m_items is added at its sorted place.
            if (std::find(m_items.begin(), m_items.end(), n) == m_items.end())
                m_items.insert(std::lower_bound(m_items.begin(), m_items.end(), n), n);
            ordinal = n;
            return true;
        }
        // Anything but an in-range replace, including a replace of an unknown record, is added as
        // a new record.
        if (!m_db->addGame(Trim(text), &n)) return false;
        m_items.push_back(n);
        ordinal = n;
        return true;
    }
    // After a cancelled scan the entries do not cover the whole file, so no write is allowed.
    if (m_scanIncomplete) return false;
    int index = -1;
    if (position == -2) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].ordinal == ordinal) index = static_cast<int>(i);
    } else if (position >= 0 && position < static_cast<int>(m_entries.size())) {
        index = position;
    }
    // m_busy spans the write, so a progress or filter callback fired during it cannot start
    // another write or switch files.
    m_busy = true;
    const bool ok = (index < 0 || kind == PgnWriteKind::Append)
                        ? appendText(text, ordinal)
                        : rewriteInPlace(index, kind, text, ordinal);
    m_busy = false;
    if (!ok) m_lastError = PgnError::CannotSave;
    return ok;
}

bool TPGN::appendText(std::string_view text, int& ordinal)
{
    const std::string body = Trim(text);
    const std::int64_t size = fileSize();
    if (size < 0) return false;
    // A separator goes in only when the file already has a game.
    const bool separate = !m_entries.empty();
    std::string out = separate ? std::string(kSeparator) + body : body;
    // On a failed write or sync the file is cut back to its old size; a failing ftruncate is not
    // reported separately.
    if (!pwriteAll(m_fd, out.data(), out.size(), size) || ::fdatasync(m_fd) != 0) {
        if (::ftruncate(m_fd, size) != 0) {
        }
        return false;
    }
    // The separator belongs to the game before it, as a scan would see it;
    // otherwise replacing that game later would double the blank lines.
    if (separate)
        m_entries.back().length = static_cast<std::uint32_t>(size - m_entries.back().start) +
                                  static_cast<std::uint32_t>(kSeparator.size());
    TPgnEntry e;
    // Example: previous game at 100, file size 500: that game's length becomes 404 and the new
    // game starts at 504.
    e.start = size + (separate ? static_cast<std::int64_t>(kSeparator.size()) : 0);
    e.length = static_cast<std::uint32_t>(body.size());
    // Ordinals keep counting up, so they stay unique while positions shift.
    e.ordinal = m_nextOrdinal++;
    m_entries.push_back(e);
    offerToFilter(static_cast<int>(m_entries.size()) - 1, static_cast<int>(m_items.size()));
    ordinal = e.ordinal;
    return true;
}

std::string TPGN::backupNameFor(int index, const std::string& dayMonth) const
{
    const std::filesystem::path path(m_fileName);
    const auto dir = path.parent_path();
    const std::string dm = dayMonth.empty() ? dayMonthToday() : dayMonth;
    auto nameWith = [&](char letter) {
        return "backup" + dm + std::string(1, letter) + "_game" + std::to_string(index + 1) + "-" +
               std::to_string(m_entries.size()) + "_" + path.filename().string();
    };
    // Example: index 4 of 12 games in games.pgn on 7 March gives
    // "backup07.03.a_game5-12_games.pgn"; letters a to y are tried for a free name, and z is used
    // whether or not it exists.
    for (char letter = 'a'; letter <= 'y'; ++letter) {
        std::error_code ec;
        if (!std::filesystem::exists(dir / nameWith(letter), ec)) return nameWith(letter);
    }
    return nameWith('z');
}

bool TPGN::rewriteInPlace(int index, PgnWriteKind kind, std::string_view text, int& ordinal)
{
    // Copied by value, because an insert further down shifts m_entries.
    const TPgnEntry entry = m_entries[static_cast<std::size_t>(index)];
    const bool last = index + 1 == static_cast<int>(m_entries.size());
    std::string body = Trim(text);
    // A replaced game that is not last had its trailing separator in its length, and an inserted
    // game needs one before the game it precedes; a last or only game being replaced gets none.
    if (kind == PgnWriteKind::InsertBefore || !(m_entries.size() == 1 || last)) body += kSeparator;
    const std::int64_t size = fileSize();
    // Refuses when the file ends before the entry does.
    if (size < entry.end()) return false;

    // 1. The tail goes to the backup first; without it nothing is touched.
    m_backupName = backupNameFor(index);
    const auto backupPath = std::filesystem::path(m_fileName).parent_path() / m_backupName;
    const int bfd = ::open(backupPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (bfd < 0) return false;
    auto fail = [&] {
        ::close(bfd);
        ::unlink(backupPath.c_str());
        return false;
    };
    // The tail runs from the game's start to the file's end, the game itself included.
    const std::int64_t tail = size - entry.start;
    std::vector<char> buf(kCopyBlock);
    m_lastPercent = -1;
    for (std::int64_t done = 0; done < tail;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, tail - done));
        if (!preadAll(m_fd, buf.data(), n, entry.start + done) ||
            !pwriteAll(bfd, buf.data(), n, done))
            return fail();
        done += static_cast<std::int64_t>(n);
        // Cancelling while backing up removes the backup; the PGN file has not been touched yet.
        if (report(static_cast<int>(done * 100 / tail)) == 2) return fail();
    }
    // The backup must be on disk before the PGN file is overwritten.
    if (::fsync(bfd) != 0) return fail();

    // 2. The new text, then the old remainder out of the backup.
    const std::int64_t keepFrom = kind == PgnWriteKind::Replace ? entry.length : 0;
    std::int64_t out = entry.start;
    bool ok = pwriteAll(m_fd, body.data(), body.size(), out);
    out += static_cast<std::int64_t>(body.size());
    for (std::int64_t from = keepFrom; ok && from < tail;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, tail - from));
        ok = preadAll(bfd, buf.data(), n, from) && pwriteAll(m_fd, buf.data(), n, out);
        from += static_cast<std::int64_t>(n);
        out += static_cast<std::int64_t>(n);
        // Progress during the rewrite ignores a cancel, so the rewrite always runs to the end.
        report(
            static_cast<int>((from - keepFrom) * 100 / std::max<std::int64_t>(1, tail - keepFrom)));
    }
    // The cut matters when the new text is shorter than the old.
    ok = ok && ::ftruncate(m_fd, out) == 0 && ::fdatasync(m_fd) == 0;
    ::close(bfd);
    if (!ok) return false; // the backup stays: it holds the tail the file may have lost
    ::unlink(backupPath.c_str());
    m_lastPercent = -1;

    // 3. The offsets behind the game move.
    if (kind == PgnWriteKind::Replace) {
        // Example: old length 300, new body 350: every later entry starts 50 bytes further on.
        const std::int64_t diff = static_cast<std::int64_t>(body.size()) - entry.length;
        m_entries[static_cast<std::size_t>(index)].length = static_cast<std::uint32_t>(body.size());
        for (std::size_t i = static_cast<std::size_t>(index) + 1; i < m_entries.size(); ++i)
            m_entries[i].start += diff;
        ordinal = entry.ordinal;
    } else {
        // The new game takes the old start; this entry and all later ones move on by the new
        // body's size.
        for (std::size_t i = static_cast<std::size_t>(index); i < m_entries.size(); ++i)
            m_entries[i].start += static_cast<std::int64_t>(body.size());
        TPgnEntry fresh;
        fresh.start = entry.start;
        fresh.length = static_cast<std::uint32_t>(body.size());
        fresh.ordinal = m_nextOrdinal++;
        m_entries.insert(m_entries.begin() + index, fresh);
        // Items behind the new game point at entries that moved one place on,
        // whether or not the filter lists the new one.
        const auto itemPos =
            std::lower_bound(m_items.begin(), m_items.end(), index) - m_items.begin();
        for (auto it = m_items.begin() + itemPos; it != m_items.end(); ++it)
            ++*it;
        // The new entry is offered at itemPos, where it sorts among the shifted items.
        offerToFilter(index, static_cast<int>(itemPos));
        ordinal = fresh.ordinal;
    }
    return true;
}

bool SaveCurrentGame(TPGN& pgn, const std::string& fileName, std::string_view gameText,
                     bool stripComments)
{
    // Stripping applies both to the header used for matching and to the saved text.
    const std::string text = stripComments ? chess::StripComments(gameText) : std::string(gameText);
    chess::TEventData mine;
    readHeader(Trim(text), mine);
    // For the file already open, setFileName keeps the current index instead of rescanning.
    if (!pgn.setFileName(fileName)) return false;
    const int count =
        pgn.isDatabase() ? pgn.database()->recordCount() : static_cast<int>(pgn.entries().size());
    // i walks record numbers for a database and entry indexes for a text file, so it goes straight
    // to writeGame as position.
    for (int i = 0; i < count; ++i) {
        if (pgn.isDatabase() && pgn.database()->isDeleted(i)) continue;
        int ordinal = -1;
        std::string existing;
        chess::TEventData header;
        if (!pgn.readGame(i, ordinal, existing, &header)) continue;
        // The first game with the same White, Black and metaKeywords is replaced; other tags are
        // not compared.
        if (header.white == mine.white && header.black == mine.black &&
            header.metaKeywords == mine.metaKeywords)
            return pgn.writeGame(i, ordinal, PgnWriteKind::Replace, text);
    }
    int ordinal = -1;
    // No match: the game is added at the end.
    return pgn.writeGame(-1, ordinal, PgnWriteKind::Append, text);
}

} // namespace qv::store
