#pragma once

// Whole-file reading and atomic replacement, shared by the store's files.

#include "store/storeerror.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// When a written file reaches the disk. Synced: before WriteFileAtomic
// returns (file and rename). Deferred: the rename alone keeps readers and a
// killed process from ever seeing part of a file; the caller makes it
// durable later with SyncFileSystem, before anything that relies on it is
// written Synced. A synchronisation writes one move file per game, and two
// disk flushes each made the wait for the disk the whole cost of a sync.
enum class Durability { Synced, Deferred };

// Writes data to a temporary file beside path and renames it over path, so
// readers see either the old or the new file, never a part.
StoreError WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                           Durability durability = Durability::Synced);

// Flushes everything written to the file system that holds dir (one call
// for any number of Deferred files); false when that failed.
bool SyncFileSystem(const std::filesystem::path& dir);

// NotFound when the file does not exist.
StoreError ReadWholeFile(const std::filesystem::path& path, std::string& data);

// Splits at LF, dropping a CR before it; a last line without LF counts, an
// empty tail after the last LF does not.
std::vector<std::string> SplitLines(std::string_view text);

// Lines each followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

std::string Trim(std::string_view text);

// Moves a damaged file aside as "<name>.damaged-yyyymmdd-hhnnss" (with a
// counter when that name is taken, so an earlier copy is never overwritten)
// and returns the new path; nothing when the rename failed.
std::optional<std::filesystem::path> KeepDamagedFile(const std::filesystem::path& path);

// pread/pwrite of exactly n bytes, retrying short transfers and EINTR.
bool preadAll(int fd, char* buf, std::size_t n, std::int64_t offset);
bool pwriteAll(int fd, const char* buf, std::size_t n, std::int64_t offset);

} // namespace qv::store
