/*
 * Splits arbitrary text at four separators, field numbers 1 to 4, and requires hex encoding to
 * read back exactly.
 */
#include "store/fields.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (char sep : {';', ',', '|', '\t'})
        for (int n = 1; n <= 4; ++n)
            (void)qv::store::SplitField(text, sep, n);
    const auto hex = qv::store::hexEncode(text);
    // Every byte, zero included, must come back unchanged.
    if (qv::store::hexDecode(hex) != text) __builtin_trap();
    return 0;
}
