/*
 * Converts bytes to upper-case hexadecimal and back, two digits per byte, with hexEncode writing
 * each byte's high nibble first.
 */
#include "store/fields.h"

#include <cstddef>

namespace qv::store {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

std::string hexEncode(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
    return out;
}

std::string hexDecode(std::string_view hex)
{
    std::string out;
    out.resize(hex.size() / 2);
    // Byte i is built from digits 2i and 2i+1, so "4A" gives 4 * 16 + 10 = 74.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    return out;
}

} // namespace qv::store
