// Feeds arbitrary bytes to the readers of stored and downloaded formats:
// record lines, compact database games, stored-game escapes, pinboard and
// mail index lines. None may crash, hang or read out of bounds. The same
// bytes, taken as a server's text, go through every place that stores such
// text: whatever arrives stays one value of one line, and what is written
// reads back as it was.

#include "store/chessdatabase.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "store/spieleobj.h"
#include "storecheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkServerText(std::string_view text)
{
    using namespace qv::store;

    // A rebuilt line keeps the number of fields, holds no line break and is
    // its own rebuild.
    const std::string rebuilt = RebuildFieldLine(text, ';');
    qvfuzz::requireOneLine("rebuilt line", rebuilt);
    require(SplitAllFields(rebuilt, ';').size() == SplitAllFields(text, ';').size(), "field count");
    require(RebuildFieldLine(rebuilt, ';') == rebuilt, "rebuild is stable");
    if (const auto challenge = RebuildChallengeLine(text))
        require(*challenge == rebuilt, "challenge rebuild");

    // Any store line survives the file's escaping.
    const std::string stored = EscapeStoreLine(text);
    qvfuzz::requireOneLine("escaped store line", stored);
    require(UnescapeStoreLine(stored) == text, "store line round trip");

    // Header lines: the records hold no line break and read back the same.
    TGameList own, watched, back;
    if (auto* g = GetGamesHeader(own, text, true, "ich", 45000.0)) {
        qvfuzz::requireOneLine("own record", g->recordLine());
        auto* r = RecordFromLine(back, g->recordLine(), false);
        require(!r || r->recordLine() == g->recordLine(), "own record round trip");
    }
    if (auto* g = GetWatchHeader(watched, text, 45000.0)) {
        qvfuzz::requireOneLine("watched record", g->recordLine());
        auto* r = RecordFromLine(back, g->recordLine(), true);
        require(!r || r->recordLine() == g->recordLine(), "watched record round trip");
    }

    // A mail index line made of the text's fields reads back as the entry.
    TMailEntry e;
    e.folder = "new";
    e.id = "1";
    e.partner = CleanField(SplitField(text, ';', 1));
    e.firstName = CleanField(SplitField(text, ';', 2));
    e.lastName = CleanField(SplitField(text, ';', 3));
    e.date = CleanField(SplitField(text, ';', 4));
    e.subject = CleanField(SplitField(text, ';', 5));
    e.numericId = 1;
    qvfuzz::requireOneLine("mail index line", e.indexLine());
    require(TMailEntry::fromIndexLine(e.indexLine()) == e, "mail index round trip");

    TPinboard board("");
    board.append(text);
    qvfuzz::requireNoLineBreaks(board);
}

} // namespace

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
    checkServerText(text);
    return 0;
}
