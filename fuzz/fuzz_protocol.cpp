// Every parser of the protocol over arbitrary frame texts, both directions.
// A frame that parses must encode to a frame that parses again to the same
// message: what a peer reads, it can also write.

#include "protocol/anymessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <class Parse> void roundTrip(std::string_view text, Parse parse)
{
    const auto first = parse(text);
    if (!first) return;
    const std::string encoded = qv::protocol::Encode(*first);
    // Writing may grow a text (a short template choice is written in full);
    // what grows beyond a frame is not read again.
    if (encoded.size() > qv::protocol::kMaxFrameText) return;
    const auto second = parse(encoded);
    if (!second) __builtin_trap();
    if (qv::protocol::Encode(*second) != encoded) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip(text, [](std::string_view t) { return qv::protocol::ParseReply(t); });
    roundTrip(text, [](std::string_view t) { return qv::protocol::ParseRequest(t); });
    return 0;
}
