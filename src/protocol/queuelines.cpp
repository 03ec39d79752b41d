/*
 * Builds and reads back the lines the local store queues. Free-text fields are flattened onto one
 * line, and a move message is escaped and cut to its length limit. Each queued request becomes its
 * payload: it is encoded and its code prefix is dropped. Queued lines are parsed back through
 * parseMessage with the request's code.
 */
#include "protocol/queuelines.h"

#include "protocol/fields.h"

namespace qv::protocol {
namespace {

constexpr std::size_t kMaxMessage = 800;

template <class T> std::string payloadOf(const T& message)
{
    // The payload is the encoded request with its leading code removed, which relies on encode()
    // putting T::kCode first.
    return message.encode().substr(T::kCode.size());
}

} // namespace

std::string FlattenedField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CR LF counts as one break, so "a\r\nb" gives "a b", not "a  b".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back(' ');
        } else if (text[i] == '\n') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string QueuedMoveMessage(std::string_view text)
{
    std::string flat;
    flat.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flat += "\\n";
        } else if (text[i] == '\n') {
            flat += "\\n";
        } else {
            flat.push_back(text[i]);
        }
    }
    // Counted in characters as the field is written: ";" takes two.
    std::size_t written = 0;
    std::size_t end = 0;
    while (end < flat.size()) {
        std::size_t next = end + 1;
        // Continuation bytes are skipped, so a multi-byte UTF-8 character is kept or cut whole and
        // counts as one character.
        while (next < flat.size() && (static_cast<unsigned char>(flat[next]) & 0xC0) == 0x80)
            ++next;
        const std::size_t width = flat[end] == ';' ? 2 : 1;
        // With 799 characters written, a ';' (width 2) stops the loop, so the message ends at 799.
        if (written + width > kMaxMessage) break;
        written += width;
        end = next;
    }
    // A "\n" cut in two leaves a backslash; the field writer drops it, as
    // it drops every trailing backslash, which would escape the separator.
    flat.resize(end);
    return flat;
}

std::string QueueLine(const request::QueuedMove& move)
{
    return payloadOf(move);
}

std::string QueueLine(const request::QueuedSequence& sequence)
{
    return payloadOf(sequence);
}

std::string AnswerLine(const request::ChallengeAnswer& answer, bool accept)
{
    request::ChallengeAnswer a = answer;
    // Breaks become blanks before control characters are stripped, so words across a break stay
    // apart.
    a.reason = StripControlCharacters(FlattenedField(a.reason));
    return (accept ? "J" : "N") + payloadOf(request::AcceptChallenge{a});
}

std::string NoteLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const std::string_view ch = text.substr(i, next - i);
        // A character that stripping shortens is a control character and is replaced by one blank.
        if (StripControlCharacters(ch).size() == ch.size())
            line.append(ch);
        else
            line.push_back(' ');
        i = next;
    }
    // Blanks are trimmed from both ends; a line of only blanks gives a == b and an empty result.
    std::size_t a = 0, b = line.size();
    while (a < b && line[a] == ' ')
        ++a;
    while (b > a && line[b - 1] == ' ')
        --b;
    return line.substr(a, b - a);
}

std::optional<request::QueuedMove> QueuedMoveOf(std::string_view line)
{
    auto p = parseMessage<request::QueuedMove>(request::QueuedMove::kCode, line);
    // A line that fails to parse leaves value empty, giving nullopt.
    return p.value;
}

std::optional<request::QueuedSequence> QueuedSequenceOf(std::string_view line)
{
    auto p = parseMessage<request::QueuedSequence>(request::QueuedSequence::kCode, line);
    return p.value;
}

} // namespace qv::protocol
