// Feeds arbitrary bytes to the readers of stored and downloaded formats:
// record lines, compact database games, stored-game escapes, pinboard and
// mail index lines. None may crash, hang or read out of bounds.

#include "store/chessdatabase.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "store/spieleobj.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::store::TGameList games;
    std::string error;
    qv::store::RecordFromLine(games, text, false, &error);
    qv::store::GetGamesHeader(games, text, true, "ich", 45000.0);
    (void)qv::store::CompactGameToPgn(text);
    (void)qv::store::DecodeStoredGame(text);
    (void)qv::store::ParsePinnLine(text);
    (void)qv::store::TMailEntry::fromIndexLine(text);
    return 0;
}
