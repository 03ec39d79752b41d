/*
 * Implements the indexed record file: a main file of records each ended by a 0 byte, an index of
 * 64-bit little-endian values held in memory as m_index, and a lock file held with flock while
 * open. open checks the extension, takes the lock, opens or creates the main file and loads the
 * index; it then writes a fresh header, accepts the index after verifyIndex, or rebuilds it by
 * scanning the main file. add and replace append the record through appendRecord before writeIndex
 * names it, and they restore m_index when that write fails. read follows an entry to the next 0
 * byte, and close releases everything and empties m_index.
 */
#include "store/customdatabase.h"

#include "store/fileio.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::store {
namespace {

// Chunk size for the rebuild scan of the main file.
constexpr std::size_t kBlock = 1 << 16;

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::filesystem::path withExtension(const std::filesystem::path& main, const std::string& ext)
{
    auto p = main;
    p.replace_extension(ext);
    return p;
}

// Returns -1 when fstat fails; callers treat a negative size as an error.
std::int64_t fileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Byte 0 of each 8-byte group is the least significant. Trailing bytes that do not fill a whole
// group are ignored.
std::vector<std::int64_t> decodeIndex(std::string_view bytes)
{
    std::vector<std::int64_t> out(bytes.size() / 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(bytes[i * 8 + static_cast<std::size_t>(b)]);
        out[i] = static_cast<std::int64_t>(v);
    }
    return out;
}

std::vector<std::int64_t> headerRecords()
{
    // The eight header entries with zero counts; record entries are appended after index 8.
    std::vector<std::int64_t> h(8, 0);
    h[0] = kDatabaseMagic;
    h[4] = kDatabaseKind;
    return h;
}

// Calls progress only when the whole percentage changes, so 512 of 1024 reports 50 once. It
// returns the callback's value, or 0 when nothing was called; callers cancel on 2.
int report(const ProgressFn& progress, std::int64_t done, std::int64_t total, int& last)
{
    if (!progress || total <= 0) return 0;
    const int pct = static_cast<int>(done * 100 / total);
    if (pct == last) return 0;
    last = pct;
    return progress(pct);
}

} // namespace

// Codes without a message, kNoError included, give an empty string.
const char* TCustomDatabase::ErrorText(int code)
{
    switch (code) {
    case kIndexCreation:
        return "Error while creating index file.";
    case kWriteProtection:
        return "Write protection could not be deleted.";
    case kOpen:
        return "Error.";
    case kIndexRange:
        return "Index out of range.";
    case kRemove:
        return "Data could not be removed.";
    case kRead:
        return "Data could not be read.";
    case kReplace:
        return "Data could not be replaced.";
    case kAdd:
        return "Data could not be added.";
    case kCompress:
        return "File could not be compressed.";
    case kExtensions:
        return "Wrong file extensions.";
    default:
        return "";
    }
}

TCustomDatabase::TCustomDatabase(std::string mainExtension)
    : m_mainExt(lower(std::move(mainExtension)))
{}

TCustomDatabase::~TCustomDatabase()
{
    close();
}

std::filesystem::path TCustomDatabase::indexPath() const
{
    // "idx" is appended to the existing extension, so games.ccf gets games.ccfidx.
    return withExtension(m_main, m_main.extension().string() + "idx");
}

std::filesystem::path TCustomDatabase::lockPath() const
{
    return withExtension(m_main, m_main.extension().string() + "tmp");
}

bool TCustomDatabase::isDatabaseFile(const std::filesystem::path& path) const
{
    if (lower(path.extension().string()) != m_mainExt) return false;
    const auto index = withExtension(path, path.extension().string() + "idx");
    std::string bytes;
    const auto err = ReadWholeFile(index, bytes);
    // A missing index is accepted, because open can build one.
    if (err == StoreError::NotFound) return true;
    const auto values = decodeIndex(bytes.substr(0, 64));
    // The magic is compared in its low 32 bits only, and a match of either the magic or the kind
    // field is enough.
    return (values.size() > 0 && (values[0] & 0xFFFFFFFF) == kDatabaseMagic) ||
           (values.size() > 4 && values[4] == kDatabaseKind);
}

bool TCustomDatabase::isDeleted(int n) const
{
    // Out-of-range numbers count as deleted, as do entries of 0 or less.
    return n < 0 || n >= recordCount() || m_index[static_cast<std::size_t>(8 + n)] <= 0;
}

bool TCustomDatabase::open(const std::filesystem::path& mainFile, const ProgressFn& progress)
{
    // Reopening first drops the previous files, lock and index.
    close();
    m_lastError = kNoError;
    m_note = OpenNote::None;
    m_main = mainFile;
    const std::string ext = lower(mainFile.extension().string());
    if (ext != m_mainExt || ext + "idx" == ext + "tmp") {
        m_lastError = kExtensions;
        return false;
    }
    if (!isDatabaseFile(mainFile)) {
        // An index of something else: not ours to rebuild.
        m_lastError = kOpen;
        return false;
    }
    // Existence is recorded before open with O_CREAT can create the main file.
    const bool mainExisted = std::filesystem::exists(m_main);
    const bool indexExisted = std::filesystem::exists(indexPath());

    // The lock: another process holding it keeps us out; a stale file from a
    // crash is simply taken over.
    m_lockFd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A non-blocking exclusive lock fails at once while another descriptor holds it.
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (m_lockFd >= 0) ::close(m_lockFd);
        m_lockFd = -1;
        m_lastError = kOpen;
        return false;
    }
    m_fd = ::open(m_main.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_lastError = errno == EACCES ? kWriteProtection : kOpen;
        close();
        return false;
    }
    std::string bytes;
    if (indexExisted && ReadWholeFile(indexPath(), bytes) != StoreError::None) {
        m_lastError = kOpen;
        close();
        return false;
    }
    m_index = decodeIndex(bytes);
    const bool headerOk = m_index.size() >= 8 && (m_index[0] & 0xFFFFFFFF) == kDatabaseMagic;
    // Both files new: a header-only index is written and no verification is needed.
    if (!indexExisted && !mainExisted) {
        m_index = headerRecords();
        if (!writeIndex()) {
            m_lastError = kIndexCreation;
            close();
            return false;
        }
        return true;
    }
    // Only one of the two files existing is noted as a serious error, but opening goes on.
    if (mainExisted != indexExisted) m_note = OpenNote::SeriousError;
    if (!headerOk || !verifyIndex(progress)) {
        // IndexRecreated is noted only when no serious error was noted already.
        if (indexExisted && m_note == OpenNote::None) m_note = OpenNote::IndexRecreated;
        if (!rebuildIndex(progress)) {
            m_note = OpenNote::SeriousError;
            m_lastError = kIndexCreation;
            close();
            return false;
        }
    }
    return true;
}

// The lock file is unlinked before its descriptor is closed. Clearing m_index makes recordCount
// return 0.
void TCustomDatabase::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_lockFd >= 0) {
        ::unlink(lockPath().c_str());
        ::close(m_lockFd);
    }
    m_lockFd = -1;
    m_index.clear();
}

// Mirror of decodeIndex; each value is written least significant byte first, then WriteFileAtomic
// writes the file.
bool TCustomDatabase::writeIndex()
{
    std::string bytes(m_index.size() * 8, '\0');
    for (std::size_t i = 0; i < m_index.size(); ++i) {
        auto v = static_cast<std::uint64_t>(m_index[i]);
        for (int b = 0; b < 8; ++b) {
            bytes[i * 8 + static_cast<std::size_t>(b)] = static_cast<char>(v & 0xFF);
            v >>= 8;
        }
    }
    return WriteFileAtomic(indexPath(), bytes) == StoreError::None;
}

// Accepts the index only when the main file ends with a 0 byte, every entry is non-zero and starts
// inside the file, every live record starts at offset 0 or right after a 0 byte, and the live
// count equals entry 2. Deleted entries are only range-checked, and entry 1 is not checked.
bool TCustomDatabase::verifyIndex(const ProgressFn& progress) const
{
    if (m_fd < 0 || m_index.size() < 8 || (m_index[0] & 0xFFFFFFFF) != kDatabaseMagic) return false;
    const std::int64_t size = fileSize(m_fd);
    if (size < 0) return false;
    if (size > 0) {
        char last = 1;
        if (!preadAll(m_fd, &last, 1, size - 1) || last != 0) return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::int64_t valid = 0;
    int lastPct = -1;
    for (std::size_t i = 8; i < m_index.size(); ++i) {
        const std::int64_t entry = m_index[i];
        if (entry == 0) return false;
        const std::int64_t start = (entry > 0 ? entry : -entry) - 1;
        if (start >= size) return false;
        if (entry > 0) {
            ++valid;
            if (start > 0) {
                char before = 1;
                if (!preadAll(m_fd, &before, 1, start - 1) || before != 0) return false;
            }
        }
        // Every 1024 entries the 30-second deadline and the progress callback are checked; either
        // one can fail the verification.
        if ((i & 1023) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (report(progress, static_cast<std::int64_t>(i),
                       static_cast<std::int64_t>(m_index.size()), lastPct) == 2)
                return false;
        }
    }
    return valid == m_index[2];
}

// Scans every byte; each 0 ends a record. A record that is empty or made only of 7 bytes counts as
// deleted and adds its length plus one to entry 1. For "ab\0\7\7\0\0" the entries are 1, -4 and
// -7, with 1 valid record and 4 deleted bytes.
bool TCustomDatabase::rebuildIndex(const ProgressFn& progress)
{
    if (m_fd < 0) return false;
    const std::int64_t size = fileSize(m_fd);
    std::vector<std::int64_t> index = headerRecords();
    std::int64_t valid = 0, deletedBytes = 0, start = 0;
    bool onlySevens = true;
    std::vector<char> buf(kBlock);
    int lastPct = -1;
    for (std::int64_t off = 0; off < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, size - off));
        if (!preadAll(m_fd, buf.data(), n, off)) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            const std::int64_t pos = off + static_cast<std::int64_t>(i);
            if (c == 0) {
                const bool empty = pos == start || onlySevens;
                index.push_back(empty ? -(start + 1) : start + 1);
                if (empty)
                    deletedBytes += pos - start + 1;
                else
                    ++valid;
                start = pos + 1;
                onlySevens = true;
            } else if (c != 7) {
                onlySevens = false;
            }
        }
        off += static_cast<std::int64_t>(n);
        if (report(progress, off, size, lastPct) == 2) return false;
    }
    // Trailing bytes without a 0 form a record of their own, and a 0 is written at the end of the
    // file to close it.
    if (start < size) {
        // The last record lost its end marker: give it one back.
        const char zero = 0;
        if (!pwriteAll(m_fd, &zero, 1, size)) return false;
        const bool empty = onlySevens;
        index.push_back(empty ? -(start + 1) : start + 1);
        if (empty)
            deletedBytes += size - start + 1;
        else
            ++valid;
    }
    index[1] = deletedBytes;
    index[2] = valid;
    m_index = std::move(index);
    return writeIndex();
}

// start receives the old file size, where the record now begins. The data is synced before
// returning; after a failed write or sync, the file is truncated back to start.
bool TCustomDatabase::appendRecord(std::string_view record, std::int64_t& start)
{
    start = fileSize(m_fd);
    if (start < 0) return false;
    std::string bytes(record);
    bytes.push_back('\0');
    if (!pwriteAll(m_fd, bytes.data(), bytes.size(), start) || ::fdatasync(m_fd) != 0) {
        // Leave the file as it was.
        if (::ftruncate(m_fd, start) != 0) {
        }
        return false;
    }
    return true;
}

bool TCustomDatabase::add(std::string_view record, int* number)
{
    std::int64_t start = 0;
    // A record holding a 0 byte is rejected, since 0 ends records in the main file.
    if (m_fd < 0 || record.find('\0') != std::string_view::npos || !appendRecord(record, start)) {
        m_lastError = kAdd;
        return false;
    }
    // Entries store offset plus one, so a record at offset 0 stays distinct from the value 0.
    m_index.push_back(start + 1);
    ++m_index[2];
    // On failure the in-memory entry is rolled back; the appended bytes stay in the main file,
    // unnamed.
    if (!writeIndex()) {
        m_index.pop_back();
        --m_index[2];
        m_lastError = kAdd;
        return false;
    }
    if (number) *number = recordCount() - 1;
    return true;
}

bool TCustomDatabase::replace(int n, std::string_view record)
{
    if (n < 0 || n >= recordCount()) {
        m_lastError = kIndexRange;
        return false;
    }
    if (m_fd < 0 || record.find('\0') != std::string_view::npos) {
        m_lastError = kReplace;
        return false;
    }
    const std::size_t slot = static_cast<std::size_t>(8 + n);
    const std::int64_t oldEntry = m_index[slot];
    std::string old;
    // The old record is read only to learn its length for the deleted-bytes count and for
    // blanking.
    if (oldEntry > 0 && !read(n, old)) {
        m_lastError = kReplace;
        return false;
    }
    std::int64_t start = 0;
    if (!appendRecord(record, start)) {
        m_lastError = kReplace;
        return false;
    }
    const auto saved = m_index;
    // A live old record adds its length plus one to the deleted bytes, while a deleted slot that
    // is filled again raises the valid count.
    if (oldEntry > 0)
        m_index[1] += static_cast<std::int64_t>(old.size()) + 1;
    else
        ++m_index[2];
    m_index[slot] = start + 1;
    if (!writeIndex()) {
        m_index = saved;
        m_lastError = kReplace;
        return false;
    }
    // Only once the index no longer names the old record are its bytes blanked.
    if (oldEntry > 0) {
        const std::string sevens(old.size(), '\7');
        // The old record's terminating 0 is kept, so a rebuild sees it as a deleted record of 7
        // bytes; the result of this write is ignored.
        pwriteAll(m_fd, sevens.data(), sevens.size(), oldEntry - 1);
    }
    return true;
}

// Reads in 4096-byte chunks from offset entry - 1 up to the first 0 byte; entry 101 starts at
// offset 100. Reaching the end of the file without a 0 fails with kRead.
bool TCustomDatabase::read(int n, std::string& record) const
{
    record.clear();
    if (n < 0 || n >= recordCount()) {
        m_lastError = kIndexRange;
        return false;
    }
    const std::int64_t entry = m_index[static_cast<std::size_t>(8 + n)];
    // A deleted record fails with kRead, not kIndexRange.
    if (entry <= 0 || m_fd < 0) {
        m_lastError = kRead;
        return false;
    }
    const std::int64_t size = fileSize(m_fd);
    char buf[4096];
    for (std::int64_t off = entry - 1; off < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(sizeof buf, size - off));
        if (!preadAll(m_fd, buf, want, off)) {
            m_lastError = kRead;
            return false;
        }
        const void* zero = std::memchr(buf, 0, want);
        if (zero) {
            record.append(buf, static_cast<std::size_t>(static_cast<const char*>(zero) - buf));
            return true;
        }
        record.append(buf, want);
        off += static_cast<std::int64_t>(want);
    }
    m_lastError = kRead;
    return false;
}

} // namespace qv::store
