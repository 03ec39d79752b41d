/*
 * Provides the store's low-level file work: whole-file reads, replacement of a file through a
 * temporary file and a rename, flushing of deferred writes, line splitting and joining, trimming,
 * moving a damaged file aside, and exact-length positioned reads and writes. With Deferred
 * durability, WriteFileAtomic and SyncFileSystem work as a pair: several files are renamed into
 * place first, and one syncfs call then flushes them all.
 */
#include "store/fileio.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::store {

StoreError WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                           Durability durability)
{
    const bool synced = durability == Durability::Synced;
    // The temporary file sits in the same directory as path, so the rename below stays within one
    // file system and replaces path in a single step.
    std::string tmpl = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return StoreError::Io;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin forever on a
        // descriptor that accepts nothing.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // mkstemp creates 0600; the store files are ordinary user files.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && (!synced || ::fsync(fd) == 0);
    // close is evaluated first, so the descriptor is released even when an earlier step has
    // already failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), path.c_str()) == 0) {
        if (!synced) return StoreError::None;
        // Make the rename itself durable.
        const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return StoreError::None;
    }
    ::unlink(tmpl.c_str());
    return StoreError::Io;
}

bool SyncFileSystem(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

StoreError ReadWholeFile(const std::filesystem::path& path, std::string& data)
{
    data.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // errno is read straight after fopen, before any other call can change it.
    if (!f) return errno == ENOENT ? StoreError::NotFound : StoreError::Io;
    char buf[65536];
    std::size_t n;
    // Reads in 64 KiB chunks until fread returns 0; ferror then tells a read error from the end of
    // the file, and on an error data keeps whatever was read so far.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? StoreError::Io : StoreError::None;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::size_t end = nl;
        // Example: "a\r\nb\n\nc" gives "a", "b", "", "c", while an empty text gives no lines at
        // all.
        if (end > pos && text[end - 1] == '\r') --end;
        lines.emplace_back(text.substr(pos, end - pos));
        pos = nl + 1;
    }
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const auto& l : lines)
        size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string Trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    // Every byte up to and including space counts as blank, so tabs, CR, LF and other control
    // bytes are trimmed as well.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

std::optional<std::filesystem::path> KeepDamagedFile(const std::filesystem::path& path)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);

    auto kept = path;
    kept += std::string(".damaged-") + stamp;
    // The counter starts at 2: if "<name>.damaged-<stamp>" already exists, the next name tried is
    // "<name>.damaged-<stamp>-2".
    for (int n = 2; std::filesystem::exists(kept); ++n) {
        kept = path;
        kept += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    std::error_code ec;
    std::filesystem::rename(path, kept, ec);
    if (ec) return std::nullopt;
    return kept;
}

bool preadAll(int fd, char* buf, std::size_t n, std::int64_t offset)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, buf, n, offset);
        if (r < 0 && errno == EINTR) continue;
        // A return of 0 means the file ended before n bytes were read; this fails the call instead
        // of looping.
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

bool pwriteAll(int fd, const char* buf, std::size_t n, std::int64_t offset)
{
    while (n > 0) {
        const ssize_t r = ::pwrite(fd, buf, n, offset);
        if (r < 0 && errno == EINTR) continue;
        // A write of 0 bytes is treated as a failure too, for the same reason.
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

} // namespace qv::store
