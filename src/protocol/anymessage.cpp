/*
 * Parses and encodes any request or reply through its variant. parseAny splits the frame. A listed
 * bare code with an empty payload becomes a BareMessage. Otherwise the variant's alternatives are
 * walked at compile time until one's kCode matches, and that struct's field list is run. encodeAny
 * and codeOf dispatch with std::visit.
 */
#include "protocol/anymessage.h"

#include <algorithm>
#include <iterator>

namespace qv::protocol {
namespace {

// Starts at index 1 because index 0 is BareMessage, which has no kCode. Each step compares one
// alternative's code and recurses to the next; past the last alternative the command is unknown.
template <class V, std::size_t I = 1> Parsed<V> parseAlternative(const FrameText& frame)
{
    if constexpr (I < std::variant_size_v<V>) {
        using T = std::variant_alternative_t<I, V>;
        if (T::kCode != frame.code) return parseAlternative<V, I + 1>(frame);
        Parsed<T> p = parseMessage<T>(T::kCode, frame.payload);
        Parsed<V> r;
        // Repairs are carried over even when the field list failed, so they travel alongside its
        // error.
        r.repairs = std::move(p.repairs);
        r.error = std::move(p.error);
        if (p.value) r.value = V(std::in_place_index<I>, std::move(*p.value));
        return r;
    } else {
        Parsed<V> r;
        r.error = ParseError{frame.code, 0, {}, "unknown command"};
        return r;
    }
}

template <class V, class Bare> Parsed<V> parseAny(std::string_view text, const Bare& bareCodes)
{
    Parsed<FrameText> split = SplitFrame(text);
    if (!split) return {std::nullopt, std::move(split.repairs), std::move(split.error)};
    Parsed<V> r;
    const bool bare =
        std::find(std::begin(bareCodes), std::end(bareCodes), split->code) != std::end(bareCodes);
    // With a bare code and an empty payload, no struct is tried. With a payload, a struct of the
    // same code is tried first, and the bare form is used only if it yields no value.
    if (bare && split->payload.empty()) {
        r.value = V(BareMessage{split->code});
    } else {
        r = parseAlternative<V>(*split);
        if (!r.value && bare) {
            // A command that carries nothing, sent with something.
            r = {};
            r.value = V(BareMessage{split->code});
            r.repairs.push_back({1, {}, "payload of a command without data ignored"});
        }
    }
    // Repairs from splitting the frame are put in front, so they come first, in reading order.
    r.repairs.insert(r.repairs.begin(), split.repairs.begin(), split.repairs.end());
    return r;
}

template <class V> std::string encodeAny(const V& message)
{
    return std::visit([](const auto& m) { return m.encode(); }, message);
}

template <class V> std::string codeOf(const V& message)
{
    return std::visit(
        [](const auto& m) -> std::string {
            using T = std::decay_t<decltype(m)>;
            // BareMessage holds its code at run time; every other alternative has it as a
            // compile-time kCode.
            if constexpr (std::is_same_v<T, BareMessage>)
                return m.code;
            else
                return std::string(T::kCode);
        },
        message);
}

} // namespace

Parsed<AnyRequest> ParseRequest(std::string_view frame)
{
    return parseAny<AnyRequest>(frame, request::kBareRequests);
}

Parsed<AnyReply> ParseReply(std::string_view frame)
{
    return parseAny<AnyReply>(frame, reply::kBareReplies);
}

std::string Encode(const AnyRequest& message)
{
    return encodeAny(message);
}

std::string Encode(const AnyReply& message)
{
    return encodeAny(message);
}

std::string CodeOf(const AnyRequest& message)
{
    return codeOf(message);
}

std::string CodeOf(const AnyReply& message)
{
    return codeOf(message);
}

} // namespace qv::protocol
