#include "store/pinboard.h"

#include "store/fileio.h"
#include "store/saveobj.h"

#include <utility>

namespace qv::store {
namespace {

// Byte offset of code point n (0-based) in a UTF-8 text, or its size.
std::size_t byteOfChar(std::string_view s, std::size_t n)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        if (chars == n)
            return i;
        ++chars;
    }
    return s.size();
}

// Characters [from, from + count) counted as code points.
std::string_view charSlice(std::string_view s, std::size_t from, std::size_t count)
{
    const std::size_t b = byteOfChar(s, from);
    const std::size_t e = count == std::string_view::npos ? s.size() : byteOfChar(s, from + count);
    return s.substr(b, e - b);
}

std::int32_t noteIdValue(std::string_view line)
{
    return IntOr(Trim(charSlice(line, 0, 6)));
}

} // namespace

TPinnNote ParsePinnLine(std::string_view line)
{
    TPinnNote n;
    n.id = Trim(charSlice(line, 0, 6));
    n.date = Trim(charSlice(line, 6, 16));
    n.nick = Trim(charSlice(line, 22, 15));
    n.text = Trim(charSlice(line, 37, std::string_view::npos));
    return n;
}

TPinboard::TPinboard(std::filesystem::path dataDir)
    : m_dataDir(std::move(dataDir))
{
}

StoreError TPinboard::load()
{
    m_lines.clear();
    std::string data;
    const auto err = ReadWholeFile(m_dataDir / kPinboardFileName, data);
    if (err == StoreError::NotFound)
        return StoreError::None;
    if (err != StoreError::None)
        return err;
    for (auto& l : SplitLines(data))
        if (!l.empty())
            m_lines.push_back(std::move(l));
    return StoreError::None;
}

StoreError TPinboard::save() const
{
    std::error_code ec;
    std::filesystem::create_directories(m_dataDir, ec);
    return WriteFileAtomic(m_dataDir / kPinboardFileName, JoinLinesCrLf(m_lines));
}

void TPinboard::OrdnePinn()
{
    const std::size_t n = m_lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t best = i;
        std::int32_t bestId = noteIdValue(m_lines[i]);
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::int32_t id = noteIdValue(m_lines[j]);
            if (id > bestId) {
                best = j;
                bestId = id;
            }
        }
        if (best != i)
            std::swap(m_lines[i], m_lines[best]);
    }
    for (std::size_t i = m_lines.size(); i-- > 1;)
        if (m_lines[i - 1] == m_lines[i])
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_lines.size() > static_cast<std::size_t>(kPinboardMaxLines))
        m_lines.resize(kPinboardMaxLines);
}

std::string TPinboard::pwaRequest() const
{
    if (m_lines.empty())
        return "PWA0";
    return "PWA" + std::string(charSlice(m_lines.front(), 0, 6));
}

} // namespace qv::store
