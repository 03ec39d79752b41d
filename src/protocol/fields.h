#pragma once

// Field texts of protocol payloads and stored lines: the escaping and
// cleaning rules, kept in one place for the client, the store and qvserver.
//
// A line is split at a separator (";" mostly, sometimes ",", "|" or TAB).
// A backslash directly before a separator keeps the separator inside the
// field; a backslash before anything else is an ordinary character. Writers
// escape free text with EscapeField so that it survives the split. Fields are
// numbered from 1 and a field beyond the end of the text reads as empty.

#include <string>
#include <string_view>
#include <vector>

namespace qv::protocol {

// Field n (1-based) of text, with the escaping backslashes removed.
std::string SplitField(std::string_view text, char separator, int n);

// Puts a backslash before every separator character.
std::string EscapeField(std::string_view text, char separator);

// Every field of text, in order, with the escaping backslashes removed; an
// empty text is one empty field, a trailing separator ends in an empty field.
std::vector<std::string> SplitAllFields(std::string_view text, char separator);

// Text without control characters: C0, DEL, C1 (U+0080..U+009F) and the
// Unicode line and paragraph separators (U+2028, U+2029) are removed.
std::string StripControlCharacters(std::string_view text);

// Text from a server made fit to be one field of one stored line: control
// characters are removed (StripControlCharacters), and so is a trailing
// backslash, which would escape the separator written after it and merge the
// field with the next one.
std::string CleanField(std::string_view text);

// Splits text into its fields, cleans each (CleanField) and joins them again
// with EscapeField, so that whatever a server sent stays one field of one
// line. A clean line comes back unchanged.
std::string RebuildFieldLine(std::string_view text, char separator);

// True when text holds a character that ends a stored line (CR, LF) or ends
// a text read from a stored file (NUL).
bool HasLineBreak(std::string_view text);

// Replaces the raw field n of text by the escaped newText. A text with fewer
// fields is extended with empty fields first, so field n always exists after.
std::string ReplaceField(std::string_view text, char separator, int n, std::string_view newText);

// Appends blanks until text holds at least n characters (UTF-8 code points);
// a longer text stays as it is.
std::string PadRight(std::string_view text, int n);

// The one way a text becomes a field of an outgoing line: CleanField, then
// EscapeField. A trailing backslash cannot be written at all: it would
// escape the separator after it and merge two fields.
std::string WireField(std::string_view text, char separator = ';');

// True when text is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// The number of characters (UTF-8 code points) of text.
std::size_t Utf8Length(std::string_view text);

} // namespace qv::protocol
