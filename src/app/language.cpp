/*
 * Builds and serves the client's text table. Each entry is a line of tab-separated key, first text
 * and second text, read either from qvlang.dat in a given folder or from the built-in resource
 * files. Lines are joined, keyed and appended to one list in LanguageTable. Lookups scan that list
 * in order and return the text chosen by LanguageIndex, so the first entry with a given section
 * and name wins. Language() holds the one shared table behind the free LookupText and LookupEntry
 * functions; until it is loaded they return only their fallbacks.
 */
#include "app/language.h"

#include "store/fields.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

// A resource in a static library is registered only when asked for.
static void initLanguageResource()
{
    Q_INIT_RESOURCE(qvlang);
}

namespace qv::app {
namespace {

// Windows-1252 bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The whole file is taken as UTF-8 when it decodes without error. A single error makes every byte
// be read as Windows-1252 instead: 0x80..0x9F go through kCp1252High and the rest become the
// Latin-1 character of the same value. For example, a lone E9 byte is not valid UTF-8, so it
// becomes U+00E9.
QString decodeLanguageFile(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    text.clear();
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

QString field(const QString& line, int n)
{
    return QString::fromStdString(store::SplitField(line.toStdString(), '\t', n));
}

QString expandBreaks(QString text)
{
    // A literal backslash followed by n in the file becomes CR LF, so a\nb turns into two lines.
    return text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
}

} // namespace

int LanguageTable::IndexOfLang(int lang)
{
    // Language 1 maps to slot 0, language 2 to slot 1, and any other value to slot 2.
    return lang == 1 ? 0 : lang == 2 ? 1 : 2;
}

void LanguageTable::SplitKey(const QString& key, QString* section, QString* name)
{
    // Only the first two dot-separated parts count, and both are uppercased: tr.Land_X.y gives TR
    // and LAND_X. A key without a dot gets an empty name.
    const QStringList parts = key.split(QLatin1Char('.'));
    *section = parts.value(0).toUpper();
    *name = parts.value(1).toUpper();
}

void LanguageTable::addLine(const QString& line)
{
    TCompos entry;
    // The key is cut to kMaxKeyLength characters before the empty check.
    entry.key = field(line, 1).left(kMaxKeyLength);
    // The table ends at the first empty key, so an entry without one would
    // hide everything after it.
    if (entry.key.isEmpty()) return;
    entry.text[0] = expandBreaks(field(line, 2));
    entry.text[1] = expandBreaks(field(line, 3));
    m_entries.push_back(std::move(entry));
}

void LanguageTable::LoadLanguageTable(const QStringList& lines)
{
    QString pending;
    bool havePending = false;
    // A line starting with '_' right after an entry line is appended to it without the '_', so
    // "TR.A<tab>Hel" followed by "_lo" makes one entry whose text is Hello. A blank line ends the
    // entry. A '_' line with no entry pending starts an entry of its own. The CR of CRLF files is
    // removed first.
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) {
            if (havePending) addLine(pending);
            havePending = false;
            continue;
        }
        if (havePending && line.startsWith(QLatin1Char('_'))) {
            pending += line.mid(1);
            continue;
        }
        if (havePending) addLine(pending);
        pending = line;
        havePending = true;
    }
    // The last entry has no following line to flush it, so it is added here.
    if (havePending) addLine(pending);
}

void LanguageTable::LoadLanguageTable(const QStringList& first, const QStringList& second)
{
    // Entries only append and lookups take the first match, so for a key present in both lists the
    // text from first wins.
    LoadLanguageTable(first);
    LoadLanguageTable(second);
}

bool LanguageTable::LoadDefault(const QString& dir)
{
    // Entries are added to any already loaded, because the table is not cleared here. The result
    // tells whether the file was found; when it was not, the built-in lines are loaded instead.
    QFile file(QDir(dir).filePath(QStringLiteral("qvlang.dat")));
    if (file.open(QIODevice::ReadOnly)) {
        LoadLanguageTable(decodeLanguageFile(file.readAll()).split(QLatin1Char('\n')));
        return true;
    }
    LoadLanguageTable(BuiltinLanguageLines());
    return false;
}

QString LanguageTable::LookupEntry(const QString& name, const QString& section) const
{
    if (LanguageIndex < 0 || LanguageIndex > 3) return {};
    for (const TCompos& e : m_entries) {
        QString s, n;
        SplitKey(e.key, &s, &n);
        // SplitKey has already uppercased s and n, so with this case-insensitive compare callers
        // may pass either case.
        if (s.compare(section, Qt::CaseInsensitive) == 0 &&
            n.compare(name, Qt::CaseInsensitive) == 0)
            return e.text[LanguageIndex];
    }
    return {};
}

QString LanguageTable::LookupText(const QString& key) const
{
    const QString text = LookupEntry(key, QStringLiteral("TR"));
    // A missing entry, or one with empty text, gives the key itself back, so an untranslated key
    // still shows up as text.
    return text.isEmpty() ? key : text;
}

std::vector<LanguageTable::Country> LanguageTable::Countries() const
{
    std::vector<Country> out;
    // Countries exist only for slots 0 and 1. Each TR.LAND_* entry gives the first and second ';'
    // fields of its text, plus the entry's position in the table.
    if (LanguageIndex < 0 || LanguageIndex > 1) return out;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        QString s, n;
        SplitKey(m_entries[i].key, &s, &n);
        if (s != QLatin1String("TR") || !n.startsWith(QLatin1String("LAND_"))) continue;
        const QString text = m_entries[i].text[LanguageIndex];
        const std::string t = text.toStdString();
        out.push_back({QString::fromStdString(store::SplitField(t, ';', 1)),
                       QString::fromStdString(store::SplitField(t, ';', 2)), static_cast<int>(i)});
    }
    return out;
}

QStringList BuiltinLanguageLines()
{
    initLanguageResource();
    // The common texts first, then one file per window area, so that each
    // window brings its own section.
    QStringList names{QStringLiteral("qvlang.txt")};
    // The area files are sorted by name, so their load order, and with it which duplicate key
    // wins, is alphabetical. A file that cannot be opened is skipped. Resources are read as UTF-8
    // only, without the Windows-1252 fallback.
    QStringList areas = QDir(QStringLiteral(":/qv/lang"))
                            .entryList({QStringLiteral("qvlang_*.txt")}, QDir::Files, QDir::Name);
    names += areas;
    QStringList lines;
    for (const QString& name : std::as_const(names)) {
        QFile file(QStringLiteral(":/qv/lang/") + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    return lines;
}

LanguageTable& Language()
{
    // Built on the first call and shared by every caller of the free lookups.
    static LanguageTable table;
    return table;
}

QString LookupText(const QString& key)
{
    return Language().LookupText(key);
}

QString LookupEntry(const QString& name, const QString& section)
{
    return Language().LookupEntry(name, section);
}

} // namespace qv::app
