/*
 * Keeps the mail boxes: an index file in the protected store format lists every mail, and each
 * mail's text lies in its own ".qvm" file under the directory of its box. TMailStore loads the
 * index and any imported server mail, then adds, moves and removes entries while keeping their
 * body files in step. It also turns outbox entries and read notices into server request lines.
 * recount derives highestId only from "new" and "in" entries, so callers that drop entries keep
 * the previous highestId as a floor.
 */
#include "store/mailstore.h"

#include "store/fields.h"
#include "store/fileio.h"
#include "store/localstore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace qv::store {
namespace {

bool allDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An ID of one to nine digits gives its value; anything else, including the twelve-digit IDs
// compose builds, gives -1.
std::int64_t numericOrMinus(std::string_view id)
{
    if (id.empty() || id.size() > 9 || !allDigits(id)) return -1;
    return std::stoll(std::string(id));
}

// Up to 18 digits always fit in a signed 64-bit value; anything else gives 0, which never raises
// the highest ID.
std::int64_t idValue(std::string_view id)
{
    if (id.empty() || id.size() > 18 || !allDigits(id)) return 0;
    return std::stoll(std::string(id));
}

// "new" and "in" share the "in" directory, so marking a mail read moves no file; "read" and
// unknown boxes have no directory and so no body.
std::string boxDir(std::string_view box)
{
    if (box == "new" || box == "in") return "in";
    if (box == "out" || box == "send" || box == "trash") return std::string(box);
    return {};
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// The rest of line from field n on, raw, with "\;" unescaped: a text field
// that holds further separators loses nothing.
std::string restFrom(std::string_view line, int n)
{
    // Field n starts after n - 1 separators that have no backslash in front of them. Example: for
    // "a;b;c\;d" and n = 3 the result is "c;d"; with fewer separators it is empty.
    int field = 1;
    std::size_t i = 0;
    for (; i < line.size() && field < n; ++i)
        if (line[i] == ';' && (i == 0 || line[i - 1] != '\\')) ++field;
    if (field < n) return {};
    return replaceAll(std::string(line.substr(i)), "\\;", ";");
}

std::string minuteStamp(TDateTime t)
{
    const auto p = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute);
    return buf;
}

struct ServerMail {
    std::string id, date, nick, firstName, lastName, subject, text;
};

ServerMail parseServerMail(std::string_view line)
{
    ServerMail m;
    m.id = SplitField(line, ';', 1);
    // An ID sent as "0,<id>" or "1,<id>" loses its two-character prefix; "1," on its own stays as
    // it is and then fails the ID check.
    if (m.id.size() > 2 && (m.id.rfind("0,", 0) == 0 || m.id.rfind("1,", 0) == 0))
        m.id = m.id.substr(2);
    m.id = Trim(m.id);
    m.date = CleanField(SplitField(line, ';', 2));
    m.nick = CleanField(SplitField(line, ';', 3));
    m.firstName = CleanField(SplitField(line, ';', 4));
    m.lastName = CleanField(SplitField(line, ';', 5));
    m.subject = CleanField(SplitField(line, ';', 6));
    m.text = restFrom(line, 7);
    return m;
}

std::string receivedBody(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // CR is dropped and each LF becomes the two characters "\n", so the stored body stays on
        // one line, which MailBodyForDisplay turns back.
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// What one entry of a box adds to the statistics: the counts of outgoing
// mails, pending read notices and new mails, and the highest received ID.
void countEntry(TMailStat& s, std::string_view box, std::string_view id)
{
    if (box == "out")
        ++s.outCount;
    else if (box == "read")
        ++s.readNotices;
    else if (box == "new")
        ++s.newCount;
    // Only received mail ("new" or "in") raises highestId, and an ID that is not all digits counts
    // as 0.
    if (box == "new" || box == "in") s.highestId = std::max(s.highestId, idValue(id));
}

} // namespace

bool IsValidMailId(std::string_view id)
{
    return !id.empty() && id.size() <= kMaxMailIdLength && allDigits(id);
}

std::string TMailEntry::box() const
{
    // The box is the folder up to its first comma: "send,read" gives "send", and a folder without
    // a comma is its own box.
    return folder.substr(0, folder.find(','));
}

std::string TMailEntry::indexLine() const
{
    // Fields are cleaned when an entry is made; cleaned again here so that a
    // value set directly can still never split the index.
    std::string line = EscapeField(CleanField(folder), ';');
    // The fields are written in this order: folder, id, partner, first name, last name, date,
    // subject. fromIndexLine reads them back in the same order.
    for (const std::string* f : {&id, &partner, &firstName, &lastName, &date, &subject}) {
        line += ';';
        line += EscapeField(CleanField(*f), ';');
    }
    return line;
}

TMailEntry TMailEntry::fromIndexLine(std::string_view line)
{
    TMailEntry e;
    e.folder = SplitField(line, ';', 1);
    e.id = SplitField(line, ';', 2);
    e.partner = SplitField(line, ';', 3);
    e.firstName = SplitField(line, ';', 4);
    e.lastName = SplitField(line, ';', 5);
    e.date = SplitField(line, ';', 6);
    e.subject = SplitField(line, ';', 7);
    // numericId is not stored in the index; it is derived from the ID again on every load.
    e.numericId = numericOrMinus(e.id);
    return e;
}

std::string MailBodyForDisplay(std::string_view body)
{
    // Each two-character "\n" becomes a real LF.
    return replaceAll(replaceAll(std::string(body), "\\n\\n", "\n\n"), "\\n", "\n");
}

TMailStore::TMailStore(std::filesystem::path mailDir, std::filesystem::path dataDir)
    : m_mailDir(std::move(mailDir)), m_dataDir(std::move(dataDir))
{}

StoreError TMailStore::load()
{
    m_entries.clear();
    m_stat = {};
    m_damagedKeptAs.clear();
    std::error_code ec;
    for (const char* sub : {"in", "out", "send", "trash"})
        std::filesystem::create_directories(m_mailDir / sub, ec);

    const auto indexPath = m_mailDir / kMailIndexFileName;
    std::vector<std::string> lines;
    const auto err = LoadCodetFile(lines, indexPath);
    // A missing index is read as empty too; only an Io error stops the load.
    if (err == StoreError::Checksum) {
        // Read as empty, but keep the damaged index: the bodies it names are still on disk.
        if (const auto kept = KeepDamagedFile(indexPath)) m_damagedKeptAs = *kept;
    } else if (err == StoreError::Io) {
        return err;
    }
    if (!lines.empty()) {
        const std::int64_t highest = idValue(Trim(lines.front()));
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty()) m_entries.push_back(TMailEntry::fromIndexLine(lines[i]));
        recount();
        m_stat.highestId = std::max(m_stat.highestId, highest);
    }

    const auto importPath = m_dataDir / kMailImportFileName;
    std::string data;
    // Mail from the import file is added to "in". An ID already received comes back Duplicate and
    // is skipped, so importing the same file twice adds nothing.
    if (!m_dataDir.empty() && ReadWholeFile(importPath, data) == StoreError::None) {
        for (const auto& line : SplitLines(data)) {
            if (Trim(line).empty()) continue;
            const auto m = parseServerMail(line);
            addMessage("in", m.id, m.date, receivedBody(m.text), m.subject, m.firstName, m.lastName,
                       m.nick);
        }
        // The import file is removed only after the index holding its mail has been saved; a
        // failed save leaves the file for the next load.
        if (const auto saved = save(); saved != StoreError::None) return saved;
        std::filesystem::remove(importPath, ec);
    }
    const auto highest = m_stat.highestId;
    // Recounted here because the import added entries; the earlier highestId stays as a floor.
    recount();
    m_stat.highestId = std::max(m_stat.highestId, highest);
    return StoreError::None;
}

StoreError TMailStore::save() const
{
    std::vector<std::string> lines;
    lines.reserve(m_entries.size() + 1);
    lines.push_back(std::to_string(m_stat.highestId));
    for (const auto& e : m_entries)
        lines.push_back(e.indexLine());
    std::error_code ec;
    std::filesystem::create_directories(m_mailDir, ec);
    return SaveCodetFile(lines, m_mailDir / kMailIndexFileName);
}

void TMailStore::recount()
{
    TMailStat s;
    for (const auto& e : m_entries)
        countEntry(s, e.box(), e.id);
    m_stat = s;
}

std::filesystem::path TMailStore::bodyPath(const TMailEntry& entry) const
{
    const auto dir = boxDir(entry.box());
    if (dir.empty() || !IsValidMailId(entry.id)) return {};
    return m_mailDir / dir / (entry.id + ".qvm");
}

StoreError TMailStore::addMessage(std::string_view folder, std::string_view id,
                                  std::string_view date, std::string_view body,
                                  std::string_view subject, std::string_view firstName,
                                  std::string_view lastName, std::string_view partner)
{
    if (!IsValidMailId(id)) return StoreError::InvalidId;
    TMailEntry e;
    e.folder = std::string(folder);
    e.id = std::string(id);
    e.partner = CleanField(partner);
    e.firstName = CleanField(firstName);
    e.lastName = CleanField(lastName);
    e.date = CleanField(date);
    e.subject = CleanField(subject);
    e.numericId = numericOrMinus(e.id);
    const auto box = e.box();
    // "new" and "in" share one body file per ID: a second message under an
    // ID already received would overwrite the first one's text.
    if ((box == "new" || box == "in") && (findById(id, "new") >= 0 || findById(id, "in") >= 0))
        return StoreError::Duplicate;
    // "read" entries are notices only and get no body file. For every other box the body is
    // written before the entry is added, so a failed write leaves the index unchanged.
    if (box != "read") {
        const auto path = bodyPath(e);
        if (path.empty()) return StoreError::BadFormat;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (const auto err = WriteFileAtomic(path, body); err != StoreError::None) return err;
    }
    m_entries.push_back(std::move(e));
    // Counts are updated incrementally here, without recount, so highestId is never lowered.
    countEntry(m_stat, box, id);
    return StoreError::None;
}

StoreError TMailStore::addIncoming(std::string_view masLine)
{
    std::string cleaned;
    cleaned.reserve(masLine.size());
    for (char c : masLine)
        if (c != '\r') cleaned += c;
    const auto m = parseServerMail(cleaned);
    return addMessage("new", m.id, m.date, receivedBody(m.text), m.subject, m.firstName, m.lastName,
                      m.nick);
}

std::string TMailStore::compose(std::string_view recipient, std::string_view subject,
                                std::string_view body, TDateTime now)
{
    const auto p = DecodeDateTime(now);
    char id[32];
    // The ID is the local time written as yymmddhhnnss, twelve digits.
    std::snprintf(id, sizeof id, "%02d%02d%02d%02d%02d%02d", p.year % 100, p.month, p.day, p.hour,
                  p.minute, p.second);
    std::string newId = id;
    // Two messages written within one second must not share a body file.
    while (findById(newId) >= 0)
        newId = std::to_string(std::stoll(newId) + 1);
    if (addMessage("out", newId, minuteStamp(now), body, subject, {}, {}, Trim(recipient)) !=
        StoreError::None)
        return {};
    return newId;
}

int TMailStore::findById(std::string_view id, std::string_view box) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id && (box.empty() || m_entries[i].box() == box))
            return static_cast<int>(i);
    return -1;
}

int TMailStore::locate(std::int64_t numericId, int position, std::string_view id) const
{
    // A numeric ID is matched by value alone and gives -1 when absent, without trying the position
    // or the ID. Only IDs that numericOrMinus rejects use the position hint, followed by a search
    // by ID.
    if (numericId >= 0) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].numericId == numericId) return static_cast<int>(i);
        return -1;
    }
    if (position >= 0 && position < static_cast<int>(m_entries.size()) &&
        m_entries[static_cast<std::size_t>(position)].id == id)
        return position;
    return findById(id);
}

int TMailStore::applyReadStatus(std::string_view payload)
{
    int changed = 0;
    // Fields are read until two empty fields follow each other, and a single empty field is
    // skipped. Example: "12;;34" marks 12 and 34, then fields 4 and 5 are empty and the loop ends.
    for (int n = 1;; ++n) {
        const std::string id = Trim(SplitField(payload, ';', n));
        if (id.empty()) {
            if (SplitField(payload, ';', n + 1).empty()) break;
            continue;
        }
        const int i = findById(id, "send");
        // Only entries in the "send" box change, and each only once. The box stays "send", so the
        // counts need no update.
        if (i >= 0 && m_entries[static_cast<std::size_t>(i)].folder != "send,read") {
            m_entries[static_cast<std::size_t>(i)].folder = "send,read";
            ++changed;
        }
    }
    return changed;
}

StoreError TMailStore::confirmSent(std::string_view payload)
{
    const std::string oldId = Trim(SplitField(payload, ';', 1));
    const std::string newId = Trim(SplitField(payload, ';', 2));
    if (!IsValidMailId(oldId) || !IsValidMailId(newId)) return StoreError::InvalidId;
    const int i = findById(oldId, "out");
    if (i < 0) return StoreError::NotFound;
    auto& e = m_entries[static_cast<std::size_t>(i)];
    // The old body path is taken before the folder and ID change and the new one after, so the
    // body file moves from "out" to "send" under the server's ID.
    const auto from = bodyPath(e);
    e.folder = "send";
    e.id = newId;
    e.numericId = numericOrMinus(newId);
    const auto to = bodyPath(e);
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    std::filesystem::rename(from, to, ec);
    // outCount drops by one whatever the rename gives, since the entry has left the outbox either
    // way.
    --m_stat.outCount;
    return ec ? StoreError::Io : StoreError::None;
}

StoreError TMailStore::markRead(int index, TDateTime now)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return StoreError::NotFound;
    auto& e = m_entries[static_cast<std::size_t>(index)];
    if (e.box() != "new") return StoreError::None;
    // The entry moves from "new" to "in" without moving its body, because both boxes use the "in"
    // directory. The added "read" entry carries the ID for the notice takeReadNotices sends.
    e.folder = "in";
    --m_stat.newCount;
    const std::string id = e.id;
    return addMessage("read", id, minuteStamp(now), {}, {}, {}, {}, {});
}

StoreError TMailStore::moveToTrash(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return StoreError::NotFound;
    auto& e = m_entries[static_cast<std::size_t>(index)];
    // "read" entries are notices with no body and cannot be trashed; mail already in the trash
    // stays where it is.
    if (e.box() == "trash" || e.box() == "read") return StoreError::Refused;
    // A sent and a received mail may share an ID, and the trash has one body
    // file per ID: the second would replace the first one's text.
    if (findById(e.id, "trash") >= 0) return StoreError::Duplicate;
    const auto from = bodyPath(e);
    e.folder = "trash";
    const auto to = bodyPath(e);
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    // A mail without a body path has no file to move, but the entry changes box all the same.
    if (!from.empty()) std::filesystem::rename(from, to, ec);
    recount();
    return StoreError::None;
}

StoreError TMailStore::deleteForever(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return StoreError::NotFound;
    const auto& e = m_entries[static_cast<std::size_t>(index)];
    if (e.box() != "trash") return StoreError::Refused;
    std::error_code ec;
    if (const auto path = bodyPath(e); !path.empty()) std::filesystem::remove(path, ec);
    // highestId is kept as a floor, so deleting received mail never lowers the highest ID saved in
    // the index.
    const auto highest = m_stat.highestId;
    m_entries.erase(m_entries.begin() + index);
    recount();
    m_stat.highestId = std::max(m_stat.highestId, highest);
    return StoreError::None;
}

std::string TMailStore::body(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return {};
    std::string data;
    const auto path = bodyPath(m_entries[static_cast<std::size_t>(index)]);
    // An empty string means there is no body: a "read" entry, an invalid ID or an unreadable file.
    if (path.empty() || ReadWholeFile(path, data) != StoreError::None) return {};
    return data;
}

std::vector<std::string> TMailStore::outgoingRequests()
{
    std::vector<std::string> requests;
    std::vector<TMailEntry> kept;
    kept.reserve(m_entries.size());
    // Outbox entries stay in the list after their request is made; confirmSent moves them to
    // "send" later.
    for (auto& e : m_entries) {
        if (e.box() == "out") {
            std::string text;
            const auto path = bodyPath(e);
            if (path.empty() || ReadWholeFile(path, text) != StoreError::None)
                continue; // an outbox line without its file is dropped
            std::string wire;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '\r') continue;
                if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                    wire += "\\ n";
                    ++i;
                } else if (c == '\n') {
                    wire += "\\n";
                } else if (c == ';') {
                    wire += "\\;";
                } else {
                    wire += c;
                }
            }
            requests.push_back("MAS" + e.id + ";" + EscapeField(e.partner, ';') + ";" +
                               EscapeField(e.subject, ';') + ";" + wire);
        }
        kept.push_back(std::move(e));
    }
    // Entries whose body could not be read are gone from m_entries after this call.
    m_entries = std::move(kept);
    const auto highest = m_stat.highestId;
    recount();
    m_stat.highestId = std::max(m_stat.highestId, highest);
    return requests;
}

std::vector<std::string> TMailStore::takeReadNotices()
{
    std::vector<std::string> requests;
    // Every "read" entry becomes one "MRE" + ID request and leaves the list, which is why
    // readNotices can then be set to 0.
    std::erase_if(m_entries, [&](const TMailEntry& e) {
        if (e.box() != "read") return false;
        requests.push_back("MRE" + e.id);
        return true;
    });
    m_stat.readNotices = 0;
    return requests;
}

std::string TMailStore::readStatusIds() const
{
    std::string ids;
    for (const auto& e : m_entries) {
        // The limit is checked before each ID is added, so the result can pass
        // kReadStatusRequestLimit by one ID. Each ID ends with ';', as in "123;456;".
        if (ids.size() >= kReadStatusRequestLimit) break;
        // Only the exact folder "send" counts, so "send,read" entries are not asked about again;
        // IDs of ten or more characters are left out.
        if (e.folder == "send" && e.id.size() < 10) ids += e.id + ";";
    }
    return ids;
}

} // namespace qv::store
