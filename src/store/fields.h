#pragma once

// The field rules live with the protocol; the store reads and writes its
// lines with the same ones.

#include "protocol/fields.h"

#include <string>
#include <string_view>

namespace qv::store {

using protocol::CleanField;
using protocol::EscapeField;
using protocol::HasLineBreak;
using protocol::PadRight;
using protocol::RebuildFieldLine;
using protocol::ReplaceField;
using protocol::SplitAllFields;
using protocol::SplitField;
using protocol::StripControlCharacters;

// Every byte as two upper-case hexadecimal digits.
std::string hexEncode(std::string_view bytes);

// Reads pairs of digits "0"-"9", "A"-"F"; any other character counts as 0,
// and a trailing odd digit is ignored.
std::string hexDecode(std::string_view hex);

} // namespace qv::store
