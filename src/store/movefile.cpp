/*
 * Turns a validated game ID into a ".zug" file name, then writes or reads that file and, for an
 * own game, its ".ezf" companion. Saving first rebuilds every server line with RebuildFieldLine. A
 * watched game's lines go straight to the ".zug" file. For an own game the EZF lines are split
 * off, put back into arrival order and written to the ".ezf" file before the remaining moves go to
 * ".zug". Loading reads the same two names back, so both directions depend on MoveFileName
 * refusing anything but a digit ID.
 */
#include "store/movefile.h"

#include "store/fields.h"
#include "store/fileio.h"

#include <algorithm>
#include <system_error>

namespace qv::store {
namespace {

// Swaps the last four characters, the ".zug" that MoveFileName appends, for ".ezf": "qvz123.zug"
// gives "qvz123.ezf".
std::string ezfName(const std::string& zugName)
{
    return zugName.substr(0, zugName.size() - 4) + ".ezf";
}

// The lines come from the server: each is rebuilt field by field so that a
// line break inside one can never make a second line of the file.
std::vector<std::string> oneLineEach(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& l : lines)
        out.push_back(RebuildFieldLine(l, ';'));
    return out;
}

} // namespace

bool IsValidGameId(std::string_view id)
{
    return !id.empty() && id.size() <= kMaxGameIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> MoveFileName(std::string_view gameId, bool ownGame)
{
    if (!IsValidGameId(gameId)) return std::nullopt;
    return std::string(ownGame ? "qvz" : "qvw") + std::string(gameId) + ".zug";
}

StoreError SaveMoveFile(const std::filesystem::path& dataDir,
                        const std::vector<std::string>& moveLines, std::string_view gameId,
                        bool ownGame, Durability durability)
{
    const auto name = MoveFileName(gameId, ownGame);
    if (!name) return StoreError::InvalidId;
    std::error_code ec;
    // A failure here is not returned; it shows up as the write error further down.
    std::filesystem::create_directories(dataDir, ec);
    if (!ownGame)
        return WriteFileAtomic(dataDir / *name, JoinLinesCrLf(oneLineEach(moveLines)), durability);

    std::vector<std::string> moves, conditionals;
    for (const auto& line : oneLineEach(moveLines)) {
        if (SplitField(line, ';', 1) == "EZF")
            conditionals.push_back(line.size() > 4 ? line.substr(4) : std::string());
        else
            moves.push_back(line);
    }
    // EVS lines are put at the top as they arrive, so the newest comes first.
    std::reverse(conditionals.begin(), conditionals.end());
    const auto ezf = dataDir / ezfName(*name);
    // The ".ezf" file is written before the ".zug" file, so when that write fails the old ".zug"
    // stays as it was.
    if (!conditionals.empty()) {
        if (const auto err = WriteFileAtomic(ezf, JoinLinesCrLf(conditionals), durability);
            err != StoreError::None)
            return err;
    } else {
        // With no conditional lines, a ".ezf" left from an earlier save is removed; a failed
        // removal is ignored.
        std::filesystem::remove(ezf, ec);
    }
    return WriteFileAtomic(dataDir / *name, JoinLinesCrLf(moves), durability);
}

StoreError LoadMoveFile(const std::filesystem::path& dataDir, std::string_view gameId, bool ownGame,
                        std::vector<std::string>& moves, std::vector<std::string>& conditionals)
{
    moves.clear();
    conditionals.clear();
    const auto name = MoveFileName(gameId, ownGame);
    if (!name) return StoreError::InvalidId;
    std::string data;
    const auto err = ReadWholeFile(dataDir / *name, data);
    // Only an Io error aborts; any other result, such as a missing file, lets the load go on and
    // return None.
    if (err == StoreError::Io) return err;
    moves = SplitLines(data);
    // The ".ezf" file is optional: conditionals are filled only when it reads without error.
    if (ReadWholeFile(dataDir / ezfName(*name), data) == StoreError::None)
        conditionals = SplitLines(data);
    return StoreError::None;
}

} // namespace qv::store
