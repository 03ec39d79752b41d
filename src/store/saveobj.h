#pragma once

// A typed field record defined by a schema text, and the date-time values it
// holds.
//
// Schema: definitions separated by ";", each `name|letter` with the type
// letters A (untyped text), I (integer), S (string), B (boolean),
// C (character) and D (date-time); a missing letter means A. Blanks around a
// definition are trimmed and the schema ends at its first empty definition.
// Names are kept upper-cased and looked up case-insensitively.
//
// Record line: for every field in schema order `NAME|letter|value|`, all
// concatenated. A backslash is put before every "|" inside a value, so the
// line splits back with SplitField; a value cannot end in a backslash (see
// setText). D values are written "yyyymmddhhnnss".
//
// Date-time values are days since 1899-12-30 with the time of day as the
// fraction (the value 0 is "no date").

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// Days since 1899-12-30, fraction = time of day.
using TDateTime = double;

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0);
// Nullopt when a part is out of range (month 13, day 31 of a 30-day month, ...).
std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                           int second);
struct DateTimeParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
DateTimeParts DecodeDateTime(TDateTime value);
// Local wall-clock time now.
TDateTime NowDateTime();
// "yyyy-mm-dd hh:nn:ss"
std::string FormatDateTime(TDateTime value);
// "yyyymmddhhnnss", the record-line form; 0 when the text is not such a date.
std::string CompactDateTime(TDateTime value);
TDateTime ParseCompactDateTime(std::string_view text);

// Decimal integer text as Delphi's StrToIntDef reads it: optional blanks and
// sign, digits, nothing else, within 32 bits; otherwise fallback.
std::int32_t IntOr(std::string_view text, std::int32_t fallback = 0);

enum class SaveType : std::uint8_t { A = 0, I = 1, S = 2, B = 3, C = 4, D = 5 };

char SaveTypeLetter(SaveType type);
std::optional<SaveType> SaveTypeFromLetter(char letter);

// Raised for a field name the schema lacks ("Parameter NAME nicht definiert.")
// and for an unknown type letter ("SaveClass-Fehlerhafter Typ: X"). Both texts
// are fixed German and not translated.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSaveData {
    std::string name; // upper-cased
    SaveType type = SaveType::A;
    std::int32_t intValue = 0;
    std::string text;
    bool boolValue = false;
    char charValue = '\0';
    TDateTime dateValue = 0;

    bool operator==(const TSaveData&) const = default;
};

class TSaveObj {
public:
    // Throws SaveError on an unknown type letter.
    explicit TSaveObj(std::string_view schema);

    // Setters and getters by field name; an unknown name throws SaveError.
    // Every setter marks the record modified. A text ending in a backslash
    // cannot be held by the record line (the backslash would escape the "|"
    // behind it and merge the field with the next), so setText and
    // setCharacter refuse it: false, and the field keeps its value.
    bool setText(std::string_view name, std::string_view value); // also the integer value
    void setInteger(std::string_view name, std::int32_t value);  // also the text
    void setBoolean(std::string_view name, bool value);
    bool setCharacter(std::string_view name, char value);
    void setDateTime(std::string_view name, TDateTime value);

    const std::string& text(std::string_view name) const;
    std::int32_t integer(std::string_view name) const;
    bool boolean(std::string_view name) const;
    char character(std::string_view name) const;
    TDateTime dateTime(std::string_view name) const;

    bool hasField(std::string_view name) const { return indexOf(name) >= 0; }

    // The record line (see the top of this file).
    std::string recordLine() const;
    // Reads a record line: triples name, type letter, value, until the first
    // triple with an empty name or type. The stored letter replaces the
    // field's type. Returns the SaveError text on an unknown field or type
    // letter; fields read before the fault keep their new values.
    std::optional<std::string> readRecordLine(std::string_view line);

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    const std::vector<TSaveData>& fields() const { return m_fields; }

    bool operator==(const TSaveObj&) const = default;

private:
    int indexOf(std::string_view name) const;
    TSaveData& field(std::string_view name);
    const TSaveData& field(std::string_view name) const;
    void assignByType(TSaveData& f, std::string_view value);

    std::vector<TSaveData> m_fields;
    bool m_modified = false;
};

} // namespace qv::store
