/*
 * Keeps the pinboard's note lines in memory, reads and writes them as one file, and cuts them into
 * columns by code point, so a nick with multi-byte characters does not shift the fields after it.
 * load replaces m_lines from the file, append adds received lines, OrdnePinn sorts, removes
 * duplicates and caps the list, and save writes the lines back with CR LF breaks. pwaRequest takes
 * the ID of the front line, which holds the largest ID only after OrdnePinn has run.
 */
#include "store/pinboard.h"

#include "store/fields.h"
#include "store/fileio.h"
#include "store/saveobj.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qv::store {
namespace {

// Byte offset of code point n (0-based) in a UTF-8 text, or its size.
std::size_t byteOfChar(std::string_view s, std::size_t n)
{
    // Only bytes of the form 10xxxxxx are continuation bytes, so each other byte starts a code
    // point. For "éa" (é is two bytes), n = 1 gives byte 2.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == n) return i;
        ++chars;
    }
    // When n is at or past the last code point the size comes back, so a slice that starts past
    // the end is empty.
    return s.size();
}

// Characters [from, from + count) counted as code points.
std::string_view charSlice(std::string_view s, std::size_t from, std::size_t count)
{
    const std::size_t b = byteOfChar(s, from);
    // npos means up to the end; an end past the text also stops at its size.
    const std::size_t e = count == std::string_view::npos ? s.size() : byteOfChar(s, from + count);
    return s.substr(b, e - b);
}

std::int32_t noteIdValue(std::string_view line)
{
    // An ID column that is not a plain number gets IntOr's fallback, and it sorts by that value.
    return IntOr(Trim(charSlice(line, 0, 6)));
}

} // namespace

TPinnNote ParsePinnLine(std::string_view line)
{
    TPinnNote n;
    // Widths 6, 16 and 15 start at code points 0, 6 and 22, and the text starts at 37; these match
    // the columns that append rebuilds.
    n.id = Trim(charSlice(line, 0, 6));
    n.date = Trim(charSlice(line, 6, 16));
    n.nick = Trim(charSlice(line, 22, 15));
    n.text = Trim(charSlice(line, 37, std::string_view::npos));
    return n;
}

TPinboard::TPinboard(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}

StoreError TPinboard::load()
{
    m_lines.clear();
    std::string data;
    const auto err = ReadWholeFile(m_dataDir / kPinboardFileName, data);
    // m_lines is already cleared, so a missing file leaves an empty pinboard with no error.
    if (err == StoreError::NotFound) return StoreError::None;
    if (err != StoreError::None) return err;
    // Empty lines, such as the one after a final line break, are dropped.
    for (auto& l : SplitLines(data))
        if (!l.empty()) m_lines.push_back(std::move(l));
    return StoreError::None;
}

StoreError TPinboard::save() const
{
    std::error_code ec;
    // A failure to create the directory is ignored here; it shows up as the error from the write
    // that follows.
    std::filesystem::create_directories(m_dataDir, ec);
    return WriteFileAtomic(m_dataDir / kPinboardFileName, JoinLinesCrLf(m_lines));
}

void TPinboard::append(std::string_view line)
{
    // If stripping changes nothing, the line is stored byte for byte.
    if (StripControlCharacters(line).size() == line.size()) {
        m_lines.emplace_back(line);
        return;
    }
    std::string rebuilt;
    std::size_t from = 0;
    // Each column is padded back to its width after stripping, so the next column still starts
    // where ParsePinnLine looks for it.
    for (const std::size_t width : {std::size_t(6), std::size_t(16), std::size_t(15)}) {
        rebuilt +=
            PadRight(StripControlCharacters(charSlice(line, from, width)), static_cast<int>(width));
        from += width;
    }
    rebuilt += StripControlCharacters(charSlice(line, from, std::string_view::npos));
    m_lines.push_back(std::move(rebuilt));
}

void TPinboard::OrdnePinn()
{
    // Each ID is read once; a stable sort keeps equal IDs in arrival order.
    std::vector<std::pair<std::int32_t, std::size_t>> order;
    order.reserve(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        order.emplace_back(noteIdValue(m_lines[i]), i);
    // Sorts by ID, largest first, and stable_sort keeps lines with the same ID in the order they
    // arrived.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<std::string> sorted;
    sorted.reserve(std::min(order.size(), static_cast<std::size_t>(kPinboardMaxLines)));
    // Equal lines have equal IDs, so a duplicate can only sit in the run of
    // its ID; the set holds that run only.
    std::unordered_set<std::string_view> seenInRun;
    for (std::size_t k = 0;
         k < order.size() && sorted.size() < static_cast<std::size_t>(kPinboardMaxLines); ++k) {
        // A new ID starts a new run; lines with different IDs can never be equal, so the old run's
        // entries are no longer needed.
        if (k > 0 && order[k].first != order[k - 1].first) seenInRun.clear();
        const std::string& line = m_lines[order[k].second];
        // The set holds views into m_lines, which stay valid until the move below. Only the first
        // copy of a line is kept.
        if (seenInRun.insert(line).second) sorted.push_back(line);
    }
    m_lines = std::move(sorted);
}

std::string TPinboard::pwaRequest() const
{
    if (m_lines.empty()) return "PWA0";
    // The six ID characters are sent as they are, blanks included, so "  1234" gives "PWA  1234".
    return "PWA" + std::string(charSlice(m_lines.front(), 0, 6));
}

} // namespace qv::store
