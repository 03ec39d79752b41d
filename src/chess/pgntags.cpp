/*
 * Parses PGN header tag lines into a TEventData record and checks whether a file looks like PGN.
 * ReadTagLine takes the quoted value through QuotedValue, then chooses the field by a
 * case-insensitive opening of the line. Numbers go through numberOr0, and dates go through
 * readDate and slice. ResetEventData readies a record for the next game while keeping the owner's
 * attached tag list and kept fields. LooksLikePgnFile stands apart and reads the file itself.
 */
#include "chess/pgntags.h"

#include "chess/textutil.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>

namespace qv::chess {

namespace {

// A whole-text decimal number in the range of T, else 0.
template <typename T> T numberOr0(std::string_view s)
{
    // from_chars does not accept a leading '+', so it is dropped first, while a minus sign is read
    // normally. The whole text must be the number: "12a", an empty text, a bare "+" or 40000 for a
    // 16-bit T all give 0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() ||
        value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return 0;
    return static_cast<T>(value);
}

std::string_view slice(std::string_view s, std::size_t first1, std::size_t count)
{
    // first1 counts from 1. A start past the end gives an empty view, and substr shortens count to
    // what remains, so slice("abc", 2, 5) is "bc".
    return first1 - 1 < s.size() ? s.substr(first1 - 1, count) : std::string_view();
}

template <typename Y, typename M, typename D>
void readDate(std::string_view value, Y& year, M& month, D& day)
{
    year = numberOr0<Y>(slice(value, 1, 4));
    month = numberOr0<M>(slice(value, 6, 2));
    day = numberOr0<D>(slice(value, 9, 2));
}

std::string unlessUnknown(const std::string& value)
{
    // Only Event, Site, White and Black map the "?" placeholder to empty text; the other tags keep
    // it.
    return value == "?" ? std::string() : value;
}

} // namespace

void ResetEventData(TEventData& event)
{
    // The attached list and both kept fields are taken out before the default assignment
    // overwrites them. keptText is moved out so it survives, while clearedText gets the default
    // empty value.
    std::vector<std::string>* others = event.otherTags;
    std::string keptText = std::move(event.keptText);
    const std::uint8_t keptFlag = event.keptFlag;
    event = TEventData{};
    event.otherTags = others;
    event.keptText = std::move(keptText);
    event.keptFlag = keptFlag;
    // The list is emptied, not freed, because the record does not own it.
    if (others) others->clear();
}

std::string QuotedValue(std::string_view line)
{
    const auto open = line.find('"');
    if (open == std::string_view::npos) return {};
    // For [Event "Open"] the value is Open. Without a closing quote the substring runs to the end
    // of the line.
    const auto close = line.find('"', open + 1);
    return std::string(line.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

void ReadTagLine(TEventData& e, std::string_view line)
{
    const std::string value = QuotedValue(line);
    auto is = [&](std::string_view opening) { return StartsWithNoCase(line, opening); };

    // Each opening ends with a space, so "[Event " cannot also match an EventDate line, and the
    // first match wins. The Meta and ClubId tags append with +=, so repeated tags run together.
    if (is("[Event "))
        e.event = unlessUnknown(value);
    else if (is("[Site "))
        e.site = unlessUnknown(value);
    else if (is("[White "))
        e.white = unlessUnknown(value);
    else if (is("[Black "))
        e.black = unlessUnknown(value);
    else if (is("[Annotator "))
        e.annotator = value;
    else if (is("[Result "))
        e.result = value;
    else if (is("[WhiteElo "))
        e.whiteElo = numberOr0<std::int16_t>(value);
    else if (is("[BlackElo "))
        e.blackElo = numberOr0<std::int16_t>(value);
    else if (is("[PlyCount ")) {
        // Example: 41 plies give 41/2+1 = 21 moves. A count of 0 or an unreadable count leaves 0.
        const long plies = numberOr0<std::int32_t>(value);
        e.moveCount = plies != 0 ? static_cast<std::uint16_t>(plies / 2 + 1) : 0;
    } else if (is("[Date "))
        readDate(value, e.dateYear, e.dateMonth, e.dateDay);
    else if (is("[Round "))
        e.round = numberOr0<std::int16_t>(value);
    else if (is("[ECO "))
        e.eco = value;
    else if (is("[FEN "))
        e.fen = value;
    else if (is("[MetaKeywords "))
        e.metaKeywords += value;
    else if (is("[MetaDescription "))
        e.metaDescription += value;
    else if (is("[WhiteClubId "))
        e.whiteClubId += value;
    else if (is("[BlackClubId "))
        e.blackClubId += value;
    else if (is("[SetUp ")) {
        // Implied by the FEN tag.
    } else if (is("[EventDate "))
        readDate(value, e.eventDateYear, e.eventDateMonth, e.eventDateDay);
    else if (is("[TimeControl ")) {
        // Only the base+increment form is read, so "300 + 5" gives 300 and 5 after trimming. A
        // value without '+' leaves both fields as they were.
        const auto plus = value.find('+');
        if (plus != std::string::npos) {
            const std::string_view v = value;
            e.timeControlBase = numberOr0<std::int16_t>(Trimmed(v.substr(0, plus)));
            e.timeControlIncrement = numberOr0<std::int16_t>(Trimmed(v.substr(plus + 1)));
        }
    } else if (is("[WhiteDifferenceToGMT "))
        e.whiteDifferenceToGmt = value;
    else if (is("[BlackDifferenceToGMT "))
        e.blackDifferenceToGmt = value;
    else if (is("[DateTimeFormat "))
        e.dateTimeFormat = value;
    else if (is("[GameId "))
        e.gameId = value;
    else if (e.otherTags)
        e.otherTags->emplace_back(line);
}

bool LooksLikePgnFile(const std::string& fileName)
{
    // Binary mode keeps the '\r' of CRLF lines, which is why a line holding only "\r" still counts
    // as empty below.
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) return false;
    std::string line;
    bool onlyEmpty = true;
    for (int lines = 0; lines <= 1000 && std::getline(in, line); ++lines) {
        // The opening is searched for anywhere in the line, not only at its start.
        if (line.find("[Event ") != std::string::npos) return true;
        if (!line.empty() && line != "\r") onlyEmpty = false;
    }
    // A read error gives false even when every line read so far was empty.
    if (in.bad()) return false;
    return onlyEmpty;
}

} // namespace qv::chess
