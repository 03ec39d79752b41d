/*
 * Stores typed record fields as one text line of "NAME|letter|value|" triples, and provides date
 * helpers that count days from 1899-12-30 with the time of day as the fraction. TSaveObj builds
 * its ordered fields from a schema of "name|letter" items separated by ";". Each setter updates
 * the text and the typed copy of a field and marks the object modified. recordLine writes the
 * fields out, and readRecordLine reads them back through assignByType. An unknown name makes
 * field() throw SaveError, while readRecordLine returns the message instead.
 */
#include "store/saveobj.h"

#include "store/fields.h"
#include "store/fileio.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace qv::store {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
long daysFromCivil(long y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the end of that year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last subtraction puts day 0 at 1970-01-01; era and doe keep the steps valid for years
    // before 0 as well.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back into their calendar year.
    y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 relative to 1970-01-01.
constexpr long kEpochOffset = 25569;

int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Uses the Gregorian rule: the year 1900 gives 28 and the year 2000 gives 29. m must be
    // between 1 and 12.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool digitsToInt(std::string_view s, int& out)
{
    if (s.empty()) return false;
    int v = 0;
    for (char c : s) {
        // Accepts plain digits only, with no sign. The callers here pass at most four digits, so v
        // cannot overflow.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// All fields of a "|"-separated line with their escapes removed, in one pass.
std::vector<std::string> splitAll(std::string_view line, char sep)
{
    // Starts with one field, so an empty line gives one empty field and a final separator adds an
    // empty last field: "A|I|5|" gives "A", "I", "5", "".
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash escapes only the separator; any other backslash is kept as it is.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == sep) {
            out.back().push_back(sep);
            ++i;
        } else if (c == sep) {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

std::string undefinedField(std::string_view name)
{
    std::string msg = "Parameter ";
    msg.append(name);
    msg.append(" nicht definiert.");
    return msg;
}

std::string badType(std::string_view letter)
{
    std::string msg = "SaveClass-Fehlerhafter Typ: ";
    msg.append(letter);
    return msg;
}

} // namespace

std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                           int second)
{
    // Any value out of range, such as day 30 in February, gives no result instead of moving on to
    // the next month.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    const long days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffset;
    // The time of day is the fraction of a day: 12:00:00 adds 0.5.
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // An invalid date becomes 0.0, which decodes as midnight of day 0.
    return TryEncodeDateTime(year, month, day, hour, minute, second).value_or(0.0);
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    // Round to whole seconds first so that 0.99999 of a day does not become 23:59:60.
    const double totalSeconds = std::round(value * 86400.0);
    // floor keeps negative values right: -0.25 gives day -1 and 64800 seconds, which is 18:00.
    long days = static_cast<long>(std::floor(totalSeconds / 86400.0));
    long secs = static_cast<long>(totalSeconds - static_cast<double>(days) * 86400.0);
    DateTimeParts p;
    civilFromDays(days - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>((secs / 60) % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

TDateTime NowDateTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

std::string FormatDateTime(TDateTime value)
{
    const auto p = DecodeDateTime(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

std::string CompactDateTime(TDateTime value)
{
    const auto p = DecodeDateTime(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

TDateTime ParseCompactDateTime(std::string_view text)
{
    int y, mo, d, h, mi, s;
    // At least 14 digit characters are needed and anything after them is ignored; any other input
    // gives 0.
    if (text.size() < 14 || !digitsToInt(text.substr(0, 4), y) ||
        !digitsToInt(text.substr(4, 2), mo) || !digitsToInt(text.substr(6, 2), d) ||
        !digitsToInt(text.substr(8, 2), h) || !digitsToInt(text.substr(10, 2), mi) ||
        !digitsToInt(text.substr(12, 2), s))
        return 0;
    return TryEncodeDateTime(y, mo, d, h, mi, s).value_or(0.0);
}

std::int32_t IntOr(std::string_view text, std::int32_t fallback)
{
    std::size_t i = 0;
    // Only leading blanks are skipped; a trailing blank, as in "12 ", gives the fallback.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text or a bare sign gives the fallback.
    if (i >= text.size()) return fallback;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fallback;
        v = v * 10 + (text[i] - '0');
        // Stopping once v passes 2^31 keeps long long from overflowing; 2^31 itself still passes
        // so that "-2147483648" works, and the check below rejects it when it is positive.
        if (v > 2147483648LL) return fallback;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return fallback;
    return static_cast<std::int32_t>(v);
}

char SaveTypeLetter(SaveType type)
{
    static constexpr char kLetters[] = {'A', 'I', 'S', 'B', 'C', 'D'};
    // Indexes by the enum's underlying value, so this order has to follow the order of the enum.
    return kLetters[static_cast<int>(type)];
}

std::optional<SaveType> SaveTypeFromLetter(char letter)
{
    // Letters are matched case-insensitively, so "b" is read as B.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        return SaveType::A;
    case 'I':
        return SaveType::I;
    case 'S':
        return SaveType::S;
    case 'B':
        return SaveType::B;
    case 'C':
        return SaveType::C;
    case 'D':
        return SaveType::D;
    default:
        return std::nullopt;
    }
}

TSaveObj::TSaveObj(std::string_view schema)
{
    std::size_t pos = 0;
    // The `<=` lets the text after the last ";" be read. An empty item ends the schema, so "A;;B"
    // defines only A.
    while (pos <= schema.size()) {
        std::size_t end = schema.find(';', pos);
        if (end == std::string_view::npos) end = schema.size();
        const std::string def = Trim(schema.substr(pos, end - pos));
        if (def.empty()) break;
        TSaveData f;
        const auto bar = def.find('|');
        // Names are stored in upper case. An item without "|" is a name alone and keeps
        // TSaveData's default type.
        f.name = upper(Trim(def.substr(0, bar)));
        if (bar != std::string::npos) {
            const std::string letter = Trim(std::string_view(def).substr(bar + 1));
            if (!letter.empty()) {
                const auto type = SaveTypeFromLetter(letter[0]);
                // An unknown letter, or more than one character after the bar, rejects the whole
                // schema.
                if (!type || letter.size() != 1) throw SaveError(badType(letter));
                f.type = *type;
            }
        }
        // Start each field as reading an empty value would leave it, so a
        // new record survives a write and a read unchanged.
        if (f.type == SaveType::B) {
            f.text.assign(1, '0');
            f.charValue = '0';
        } else if (f.type == SaveType::C) {
            f.text.assign(1, ' ');
            f.charValue = ' ';
            // intValue gets the code of the blank, 32, as assignByType would give.
            f.intValue = ' ';
        } else if (f.type == SaveType::D) {
            f.text = FormatDateTime(0);
        }
        m_fields.push_back(std::move(f));
        pos = end + 1;
    }
}

int TSaveObj::indexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (equalsNoCase(m_fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

TSaveData& TSaveObj::field(std::string_view name)
{
    const int i = indexOf(name);
    if (i < 0) throw SaveError(undefinedField(name));
    return m_fields[static_cast<std::size_t>(i)];
}

const TSaveData& TSaveObj::field(std::string_view name) const
{
    // Shares the lookup and the SaveError throw of the non-const overload.
    return const_cast<TSaveObj*>(this)->field(name);
}

bool TSaveObj::setText(std::string_view name, std::string_view value)
{
    auto& f = field(name);
    // A value that ends in a backslash is refused: the field is not changed and the object is not
    // marked modified.
    if (!value.empty() && value.back() == '\\') return false;
    f.text = std::string(value);
    // A value that is not a number gets IntOr's fallback in intValue, while text keeps the value.
    f.intValue = IntOr(value);
    m_modified = true;
    return true;
}

void TSaveObj::setInteger(std::string_view name, std::int32_t value)
{
    auto& f = field(name);
    f.intValue = value;
    f.text = std::to_string(value);
    m_modified = true;
}

void TSaveObj::setBoolean(std::string_view name, bool value)
{
    auto& f = field(name);
    f.boolValue = value;
    f.intValue = value ? 1 : 0;
    f.text.assign(1, value ? '1' : '0');
    f.charValue = value ? '1' : '0';
    m_modified = true;
}

bool TSaveObj::setCharacter(std::string_view name, char value)
{
    auto& f = field(name);
    // A backslash is refused in the same way as a trailing backslash in setText.
    if (value == '\\') return false;
    f.charValue = value;
    // The cast through unsigned char maps bytes above 127 to 128–255 instead of negative numbers.
    f.intValue = static_cast<unsigned char>(value);
    f.text = std::string(1, value);
    m_modified = true;
    return true;
}

void TSaveObj::setDateTime(std::string_view name, TDateTime value)
{
    auto& f = field(name);
    f.dateValue = value;
    f.text = FormatDateTime(value);
    m_modified = true;
}

const std::string& TSaveObj::text(std::string_view name) const
{
    return field(name).text;
}
std::int32_t TSaveObj::integer(std::string_view name) const
{
    return field(name).intValue;
}
bool TSaveObj::boolean(std::string_view name) const
{
    return field(name).boolValue;
}
char TSaveObj::character(std::string_view name) const
{
    return field(name).charValue;
}
TDateTime TSaveObj::dateTime(std::string_view name) const
{
    return field(name).dateValue;
}

std::string TSaveObj::recordLine() const
{
    std::string line;
    line.reserve(m_fields.size() * 16);
    for (const auto& f : m_fields) {
        line += f.name;
        line += '|';
        line += SaveTypeLetter(f.type);
        line += '|';
        // Every type is escaped: a startfen (type I) holds free text too.
        line += f.type == SaveType::D ? CompactDateTime(f.dateValue) : EscapeField(f.text, '|');
        line += '|';
    }
    return line;
}

void TSaveObj::assignByType(TSaveData& f, std::string_view value)
{
    switch (f.type) {
    case SaveType::A:
    case SaveType::I:
    case SaveType::S:
        f.text = std::string(value);
        f.intValue = IntOr(value);
        break;
    case SaveType::B: {
        // Only exactly "1" is true; any other value, including "true", is false.
        const bool b = value == "1";
        f.boolValue = b;
        f.intValue = b ? 1 : 0;
        f.text.assign(1, b ? '1' : '0');
        f.charValue = b ? '1' : '0';
        break;
    }
    case SaveType::C: {
        // Only the first byte is kept, and an empty value becomes a blank.
        const char c = value.empty() ? ' ' : value[0];
        f.charValue = c;
        f.intValue = static_cast<unsigned char>(c);
        f.text = std::string(1, c);
        break;
    }
    case SaveType::D:
        // A malformed value becomes 0, and text gets that value's formatted form.
        f.dateValue = ParseCompactDateTime(value);
        f.text = FormatDateTime(f.dateValue);
        break;
    }
    m_modified = true;
}

std::optional<std::string> TSaveObj::readRecordLine(std::string_view line)
{
    const auto parts = splitAll(line, '|');
    // Reads triples of name, letter and value. The empty field after the final "|" cannot start a
    // triple, so it ends the loop: "A|I|5|" reads one field.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 3) {
        const std::string& name = parts[i];
        const std::string& letter = parts[i + 1];
        // An empty name or letter stops reading with no error, and the rest of the line is
        // ignored.
        if (name.empty() || letter.empty()) break;
        const int idx = indexOf(name);
        // Fields read before the unknown name keep their new values. The letter in the line
        // replaces the field's type from the schema.
        if (idx < 0) return undefinedField(name);
        const auto type = SaveTypeFromLetter(letter[0]);
        if (!type || letter.size() != 1) return badType(letter);
        auto& f = m_fields[static_cast<std::size_t>(idx)];
        f.type = *type;
        // A triple cut off before its value is read as an empty value.
        assignByType(f, i + 2 < parts.size() ? std::string_view(parts[i + 2]) : std::string_view());
    }
    return std::nullopt;
}

} // namespace qv::store
