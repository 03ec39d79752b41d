#pragma once

// The two-language text table. Every entry has a key "section.name", a
// German and an English text; section "TR" holds the messages, any other
// section names a window and translates its controls. Lookups are linear
// and case-insensitive, and the first of two equal keys wins.
//
// Line format (built-in table and "qvlang.dat" alike): key TAB German TAB
// English [TAB]. A backslash before a TAB keeps it in the field. An empty
// line is skipped; a line starting with "_" is appended (without the "_") to
// the line before it until an empty line or a line without "_". In the texts
// backslash-n becomes CR LF. Inside a control text "^" separates caption
// and hint, or a combo box's text and its items.

#include <QString>
#include <QStringList>

#include <vector>

namespace qv::app {

// One table slot. texts[2] and texts[3] are never filled: index 2 means "no
// language chosen yet" and finds nothing.
struct TCompos {
    QString key; // at most 50 characters
    QString text[4];
};

inline constexpr int kLanguageSlots = 1501;
inline constexpr int kMaxKeyLength = 50;

class LanguageTable {
public:
    // 0 German, 1 English, 2 not chosen.
    int LanguageIndex = 2;

    // The settings value "lang" (1 German, 2 English) as an index.
    static int IndexOfLang(int lang);

    // Appends the entries of `lines` (see the line format above).
    void LoadLanguageTable(const QStringList& lines);
    void LoadLanguageTable(const QStringList& first, const QStringList& second);

    // "qvlang.dat" in `dir` replaces the built-in table when it exists; the
    // file is read as UTF-8 when valid, else as Windows-1252. Returns true
    // when the file was used.
    bool LoadDefault(const QString& dir);

    // The text of section.name in the current language; empty when missing.
    QString LookupEntry(const QString& name, const QString& section) const;
    // LookupEntry(key, "TR"), or the key itself when that is empty.
    QString LookupText(const QString& key) const;

    // Splits a key at "." into section and name (upper case, for comparing).
    static void SplitKey(const QString& key, QString* section, QString* name);

    const std::vector<TCompos>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

    // Country entries (TR.land_*): display name, code and slot, in table order.
    struct Country {
        QString name;
        QString code;
        int slot = 0;
    };
    std::vector<Country> Countries() const;

private:
    void addLine(const QString& line);
    std::vector<TCompos> m_entries;
};

// The built-in table (the resource ":/qv/lang/qvlang.txt") as lines.
QStringList BuiltinLanguageLines();

// The process-wide table the program looks its texts up in.
LanguageTable& Language();

// Language().LookupText(key).
QString LookupText(const QString& key);
// Language().LookupEntry(name, section).
QString LookupEntry(const QString& name, const QString& section);

} // namespace qv::app
