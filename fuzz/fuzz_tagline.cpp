// The PGN header reader on arbitrary lines.

#include "chess/movetext.h"
#include "chess/pgntags.h"

#include <cstdint>
#include <string_view>

using namespace qv::chess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> others;
    TEventData event;
    // otherTags points at others, a local that outlives both ReadTagLine and ResetEventData.
    event.otherTags = &others;
    ReadTagLine(event, line);
    (void)QuotedValue(line);
    (void)SecondLastToken(line);
    (void)PlyOfMoveNumber(line);
    // Resetting after the read also exercises clearing an event filled from arbitrary text.
    ResetEventData(event);
    return 0;
}
