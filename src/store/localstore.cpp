/*
 * Implements the local store file. On writing, each MainList line that holds a line break is
 * escaped, the lines are joined with CR LF, hex-encoded and shifted, and the result is written
 * after a SHA-1 digest line. Loading checks the digest and reverses these steps. TLocalStore keeps
 * MainList as the tagged copy of every list: loadLines distributes MainList into the tag lists and
 * the two game collections, and putList or PutList2MainList copy a list back under its tag. A list
 * must be put this way before writeFile, because writeFile writes only MainList.
 */
#include "store/localstore.h"

#include "store/fields.h"
#include "store/fileio.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <system_error>

namespace qv::store {
namespace {

constexpr char kShiftLow = '0';  // 48
constexpr char kShiftHigh = 'F'; // 70
constexpr int kShiftEven = 40;
constexpr int kShiftOdd = 30;

// Feeds data to SHA-1 repeat times in a row, which equals hashing data concatenated repeat times.
// Returns the digest as lower-case hex, or an empty string when OpenSSL reports an error.
std::string sha1Hex(std::string_view data, int repeat)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
    for (int i = 0; ok && i < repeat; ++i)
        ok = EVP_DigestUpdate(ctx, data.data(), data.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, md, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kDigits[md[i] >> 4];
        out += kDigits[md[i] & 0x0F];
    }
    return out;
}

} // namespace

std::string StoreShift(std::string_view text)
{
    std::string out(text);
    // Example: '0' (48, even) becomes 88 'X', '1' (49, odd) becomes 79 'O', and 'F' (70, even)
    // becomes 110 'n'; characters outside '0' to 'F' stay as they are.
    for (auto& c : out)
        if (c >= kShiftLow && c <= kShiftHigh)
            c = static_cast<char>(c + ((c % 2 == 0) ? kShiftEven : kShiftOdd));
    return out;
}

std::string StoreUnshift(std::string_view text)
{
    std::string out(text);
    for (auto& c : out) {
        // Each character is tried against the one shift that matches its parity: 'X' (88, even)
        // gives 88 - 40 = 48 '0', and 'O' (79, odd) gives 79 - 30 = 49 '1'. A result outside '0'
        // to 'F' leaves the character unchanged.
        const int even = c - kShiftEven;
        const int odd = c - kShiftOdd;
        if (c % 2 == 0 && even >= kShiftLow && even <= kShiftHigh)
            c = static_cast<char>(even);
        else if (c % 2 != 0 && odd >= kShiftLow && odd <= kShiftHigh)
            c = static_cast<char>(odd);
    }
    return out;
}

std::string EscapeStoreLine(std::string_view line)
{
    // A plain line that happens to begin with the tag is escaped too, or it
    // would be unescaped when read.
    if (!HasLineBreak(line) && line.substr(0, kTagEscaped.size()) != kTagEscaped)
        return std::string(line);
    std::string out(kTagEscaped);
    out.reserve(line.size() + 8);
    // The backslash is doubled so that a literal backslash followed by 'n' cannot be read back as
    // an escaped LF.
    for (char c : line) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeStoreLine(std::string_view fileLine)
{
    if (fileLine.substr(0, kTagEscaped.size()) != kTagEscaped) return std::string(fileLine);
    const std::string_view text = fileLine.substr(kTagEscaped.size());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        switch (text[++i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case '0':
            out.push_back('\0');
            break;
        // An unknown escape keeps both of its characters, so "\x" stays "\x".
        default:
            out.push_back('\\');
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::string> RebuildChallengeLine(std::string_view payload)
{
    std::string line = RebuildFieldLine(payload, ';');
    // Field 1 is the nick, and an empty nick rejects the whole line.
    if (SplitField(line, ';', 1).empty()) return std::nullopt;
    return line;
}

std::optional<std::string> RebuildOwnChallengeLine(std::string_view payload)
{
    return RebuildChallengeLine(payload);
}

std::string StoreDigest(std::string_view shiftedBody)
{
    std::string input(shiftedBody);
    // The digest covers the body line together with its CR LF, which is exactly the text
    // LoadCodetFile rebuilds with JoinLinesCrLf from the lines after the first.
    input += "\r\n";
    return sha1Hex(input, kDigestRepeat);
}

std::string CodetFileText(const std::vector<std::string>& lines)
{
    // For {"a", "b"}, JoinLinesCrLf gives "a\r\nb\r\n", hexEncode turns that into "610D0A620D0A",
    // and StoreShift then moves every digit.
    const std::string body = StoreShift(hexEncode(JoinLinesCrLf(lines)));
    return StoreDigest(body) + "\r\n" + body + "\r\n";
}

StoreError SaveCodetFile(const std::vector<std::string>& lines, const std::filesystem::path& path)
{
    return WriteFileAtomic(path, CodetFileText(lines));
}

StoreError LoadCodetFile(std::vector<std::string>& lines, const std::filesystem::path& path)
{
    lines.clear();
    std::string data;
    if (const auto err = ReadWholeFile(path, data); err != StoreError::None) return err;
    auto fileLines = SplitLines(data);
    // An empty file has no lines; it is read as an empty store, not as a digest failure.
    if (fileLines.empty()) return StoreError::None;
    const std::string stored = fileLines.front();
    fileLines.erase(fileLines.begin());
    const std::string rest = JoinLinesCrLf(fileLines);
    if (sha1Hex(rest, kDigestRepeat) != stored) return StoreError::Checksum;
    std::string body;
    for (const auto& l : fileLines)
        body += l;
    std::string text = hexDecode(StoreUnshift(body));
    // A NUL decoded from the body ends the text, and everything after it is dropped.
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    lines = SplitLines(text);
    return StoreError::None;
}

TLocalStore::TLocalStore(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}

std::vector<std::string>* TLocalStore::list(std::string_view tag)
{
    if (tag == kTagZAU) return &ZAU;
    if (tag == kTagEZA) return &EZA;
    if (tag == kTagANT) return &ANT;
    if (tag == kTagAAN) return &AAN;
    if (tag == kTagEAN) return &EAN;
    if (tag == kTagPAU) return &PAU;
    return nullptr;
}

void TLocalStore::clearAll()
{
    MainList.clear();
    OwnGames.clear();
    WatchedGames.clear();
    for (auto* l : {&ZAU, &EZA, &ANT, &AAN, &EAN, &PAU})
        l->clear();
}

LoadReport TLocalStore::LoadMainData()
{
    LoadReport report;
    clearAll();

    const auto path = storePath();
    switch (LoadCodetFile(MainList, path)) {
    case StoreError::None:
        break;
    case StoreError::NotFound:
        // When there is no store file yet, the result is an empty store with status Ok.
        return report;
    case StoreError::Checksum: {
        // Keep the damaged file for the user rather than lose it; the store
        // then starts empty and the next synchronisation refills it.
        MainList.clear();
        const auto kept = KeepDamagedFile(path);
        if (!kept) {
            report.status = LoadReport::Status::Io;
            return report;
        }
        report.status = LoadReport::Status::Damaged;
        report.keptAs = *kept;
        // An empty file is written in place of the one moved aside, and LoadCodetFile reads it
        // back as a valid empty store.
        report.freshFileError = WriteFileAtomic(path, {});
        return report;
    }
    default:
        MainList.clear();
        report.status = LoadReport::Status::Io;
        return report;
    }

    // MainList is moved out first because loadLines calls clearAll, which would empty MainList
    // before it is read.
    auto lines = std::move(MainList);
    const auto loaded = loadLines(std::move(lines));
    report.lineErrors = loaded.lineErrors;
    report.droppedUnknownTags = loaded.droppedUnknownTags;
    return report;
}

LoadReport TLocalStore::loadLines(std::vector<std::string> lines)
{
    LoadReport report;
    clearAll();
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (auto& line : lines) {
        // Only lines that begin with "ESC" are unescaped; the result is then read as an ordinary
        // tagged line.
        if (std::string_view(line).substr(0, 3) == kTagEscaped) {
            line = UnescapeStoreLine(line);
            // An escaped line inside an escaped line is nothing this store writes.
            if (std::string_view(line).substr(0, 3) == kTagEscaped) {
                ++report.droppedUnknownTags;
                continue;
            }
        }
        const std::string_view tag = std::string_view(line).substr(0, 3);
        // A line of exactly three characters has empty content. A line of fewer than three
        // characters has a short tag that matches nothing, so it is dropped as unknown.
        const std::string_view content =
            line.size() > 3 ? std::string_view(line).substr(3) : std::string_view();
        if (auto* l = list(tag)) {
            l->emplace_back(content);
        } else if (tag == kTagSPJ || tag == kTagWAJ) {
            std::string error;
            const bool watched = tag == kTagWAJ;
            // A record that fails without an error text is still kept in MainList; only a failure
            // that comes with a message drops the line and reports it.
            if (!RecordFromLine(watched ? WatchedGames : OwnGames, content, watched, &error) &&
                !error.empty()) {
                // A bad record loses that record only, not the lines behind it.
                report.lineErrors.push_back(error);
                continue;
            }
        } else {
            ++report.droppedUnknownTags;
            continue;
        }
        kept.push_back(std::move(line));
    }
    // MainList ends up holding the unescaped form of every kept line, in file order; writeFile
    // escapes them again.
    MainList = std::move(kept);
    return report;
}

void TLocalStore::PutList2MainList(std::string_view tag, const std::vector<std::string>& lines)
{
    // Every line whose first three characters equal tag is removed, and the new lines are appended
    // at the end, so afterwards the tag's lines follow all other lines in MainList.
    std::erase_if(MainList,
                  [&](const std::string& l) { return std::string_view(l).substr(0, 3) == tag; });
    for (const auto& l : lines) {
        std::string entry(tag);
        entry += l;
        MainList.push_back(std::move(entry));
    }
}

bool TLocalStore::putList(std::string_view tag)
{
    if (tag == kTagSPJ)
        PutList2MainList(tag, OwnGames.recordLines());
    else if (tag == kTagWAJ)
        PutList2MainList(tag, WatchedGames.recordLines());
    else if (auto* l = list(tag))
        PutList2MainList(tag, *l);
    else
        return false;
    return true;
}

StoreError TLocalStore::save(std::string_view tag)
{
    if (!putList(tag)) return StoreError::BadFormat;
    // PAU and EAN stop after the put; their lines reach the disk with the next writeFile, made by
    // a save of any other tag.
    if (tag == kTagPAU || tag == kTagEAN) return StoreError::None;
    return writeFile();
}

StoreError TLocalStore::writeFile() const
{
    std::error_code ec;
    // A failure to create the directory is not returned here; it shows up as the Io error of the
    // write that follows.
    if (!m_dataDir.empty()) std::filesystem::create_directories(m_dataDir, ec);
    std::vector<std::string> lines;
    lines.reserve(MainList.size());
    for (const auto& l : MainList)
        lines.push_back(EscapeStoreLine(l));
    return SaveCodetFile(lines, storePath());
}

StoreError TLocalStore::addPendingNote(std::string_view text)
{
    std::string note = Trim(text);
    // With kMaxPendingNotes at 2, any further note is refused while PAU holds two notes.
    if (note.empty() || static_cast<int>(PAU.size()) >= kMaxPendingNotes)
        return StoreError::Refused;
    PAU.push_back(std::move(note));
    // PAU is put into MainList at once but not written; the next save of a tag other than PAU or
    // EAN writes it.
    PutList2MainList(kTagPAU, PAU);
    return StoreError::None;
}

} // namespace qv::store
