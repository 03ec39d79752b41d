#pragma once

// Field texts of protocol payloads and stored lines.
//
// A line is split at a separator (";" mostly, sometimes ",", "|" or TAB).
// A backslash directly before a separator keeps the separator inside the
// field; a backslash before anything else is an ordinary character. Writers
// escape free text with EscapeField so that it survives the split. Fields are
// numbered from 1 and a field beyond the end of the text reads as empty.

#include <string>
#include <string_view>

namespace qv::store {

// Field n (1-based) of text, with the escaping backslashes removed.
std::string SplitField(std::string_view text, char separator, int n);

// Puts a backslash before every separator character.
std::string EscapeField(std::string_view text, char separator);

// Replaces the raw field n of text by the escaped newText. A text with fewer
// fields is extended with empty fields first, so field n always exists after.
std::string ReplaceField(std::string_view text, char separator, int n, std::string_view newText);

// Appends blanks until text holds at least n characters (UTF-8 code points);
// a longer text stays as it is.
std::string PadRight(std::string_view text, int n);

// Every byte as two upper-case hexadecimal digits.
std::string hexEncode(std::string_view bytes);

// Reads pairs of digits "0"-"9", "A"-"F"; any other character counts as 0,
// and a trailing odd digit is ignored.
std::string hexDecode(std::string_view hex);

} // namespace qv::store
