/*
 * Defines the field lists too long for the header. Each is one io template that reads or writes
 * depending on IO::kReading, so a single list of calls fixes the layout in both directions. The
 * reading branches also check what they read and pass notes to f.repair or f.fail. LiveFlags
 * converts between flag letters and booleans, and the mail body coders handle line breaks and ";"
 * in the body that SendMail carries with f.rest. The macro at the end instantiates every io
 * defined here for FieldReader and FieldWriter.
 */
#include "protocol/messages.h"

#include "protocol/fields.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv::protocol {

std::string LiveFlags::text() const
{
    std::string t;
    if (check) t += 'S';
    if (mate) t += 'M';
    if (stalemate) t += 'P';
    if (drawOffer) t += 'R';
    return t;
}

LiveFlags LiveFlags::of(std::string_view letters)
{
    LiveFlags f;
    // Only presence counts, so repeated letters, their order and any other letter make no
    // difference to the flags.
    f.check = letters.find('S') != std::string_view::npos;
    f.mate = letters.find('M') != std::string_view::npos;
    f.stalemate = letters.find('P') != std::string_view::npos;
    f.drawOffer = letters.find('R') != std::string_view::npos;
    return f;
}

namespace {

// The flags field: the letters in their order; any other letter is a repair.
template <class IO> void liveFlags(IO& f, LiveFlags& flags)
{
    if constexpr (IO::kReading) {
        std::string letters;
        f.text("flags", letters);
        flags = LiveFlags::of(letters);
        // Comparing with the canonical text catches every other form: "MS" reads as check and
        // mate, but text() gives "SM"; "SX" gives "S"; both are repaired.
        if (flags.text() != letters) f.repair("flags", "flag letters read as " + flags.text());
    } else {
        f.text("flags", flags.text());
    }
}

std::string trimmedCopy(std::string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    return std::string(s.substr(a, b - a));
}

} // namespace

std::string EncodeMailBody(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 8);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // CR is dropped, so a CRLF line break goes out as a single backslash-n.
        if (c == '\r') continue;
        // A literal backslash before "n" is written as backslash and blank, and the n follows on
        // the next pass, so the reader sees no line break; DecodeMailBody leaves that pair as it
        // stands.
        if (c == '\\' && i + 1 < body.size() && body[i + 1] == 'n') {
            out += "\\ ";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == ';') {
            out += "\\;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string DecodeMailBody(std::string_view wire)
{
    std::string out;
    out.reserve(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        // Only backslash-n and backslash-semicolon are pairs; any other backslash is copied as it
        // is.
        if (wire[i] == '\\' && i + 1 < wire.size() && (wire[i + 1] == 'n' || wire[i + 1] == ';')) {
            out.push_back(wire[i + 1] == 'n' ? '\n' : ';');
            ++i;
        } else {
            out.push_back(wire[i]);
        }
    }
    return out;
}

namespace request {

template <class IO> void SendMail::io(IO& f)
{
    f.id("mailId", mailId);
    f.id("recipient", recipient);
    f.text("subject", subject);
    if constexpr (IO::kReading) {
        std::string wire;
        f.rest("body", wire);
        body = DecodeMailBody(wire);
    } else {
        f.rest("body", EncodeMailBody(body));
    }
}

template <class IO> void SaveTemplates::io(IO& f)
{
    if constexpr (IO::kReading) {
        std::vector<std::string> entries;
        f.list("choice", entries);
        bool trailing = false;
        f.trailer(trailing);
        choices.clear();
        for (const auto& e : entries) {
            if (e.empty()) continue;
            TemplateChoice c;
            // parts maps the first two comma fields to event and templateNo in turn; a missing
            // field keeps its 0 and gets no repair.
            int* parts[] = {&c.event, &c.templateNo};
            const auto p = SplitAllFields(e, ',');
            for (std::size_t i = 0; i < 2 && i < p.size(); ++i) {
                // std::stoi reads a leading number, so "12x" gives 12; only text it cannot convert
                // throws, and that field stays 0.
                try {
                    *parts[i] = std::stoi(p[i]);
                } catch (...) {
                    f.repair("choice", "not a number, read as 0");
                }
            }
            // Only a third field of exactly "1" sets withPgn.
            c.withPgn = p.size() > 2 && p[2] == "1";
            choices.push_back(c);
        }
    } else {
        std::string text;
        for (const auto& c : choices)
            text += std::to_string(c.event) + "," + std::to_string(c.templateNo) + "," +
                    (c.withPgn ? "1" : "0") + ";";
        f.rest("choices", text);
    }
}

template <class IO> void LiveMove::io(IO& f)
{
    f.number("from", from);
    f.number("to", to);
    f.text("promotion", promotion);
    liveFlags(f, flags);
    f.terminated();
}

} // namespace request

namespace reply {

std::vector<std::string> ThemeRow::MoveItems(std::string_view moves)
{
    std::vector<std::string> items;
    if (moves.empty()) return items;
    items = SplitAllFields(moves, ';');
    // A trailing ";" leaves an empty last field, and that field is dropped: "1 e4;2 e5;" gives two
    // items.
    if (!items.empty() && items.back().empty()) items.pop_back();
    return items;
}

Order ServerOrder::kind() const
{
    if (order == "DISCONNECT") return Order::Disconnect;
    if (order == "QUIT") return Order::Quit;
    if (order == "KEY") return Order::Key;
    return Order::Other;
}

template <class IO> void LiveMoveLine::io(IO& f)
{
    f.number("from", from);
    f.number("to", to);
    f.text("promotion", promotion);
    liveFlags(f, flags);
    f.number("ownTime", ownTime);
    f.number("otherTime", otherTime);
    f.done();
}

template <class IO> void LiveGameLine::io(IO& f)
{
    f.number("kind", kind);
    f.id("gameId", gameId);
    // The kind read just above chooses the rest of the layout; kinds other than 1, 2 and 4 carry
    // only the id.
    switch (kind) {
    case 1:
        // The argument says whether players or moves hold anything; when tail returns false, the
        // line ends after the id.
        if (!f.tail(!players.empty() || moves != 0)) return f.terminated();
        f.text("players", players);
        f.number("moves", moves);
        break;
    case 2: {
        bool trailing = true;
        f.list("moves", moveGroups);
        f.trailer(trailing);
        return;
    }
    case 4:
        f.text("result", result);
        f.number("reason", reason);
        break;
    default:
        break;
    }
    f.terminated();
}

template <class IO> void ChallengeLine::io(IO& f)
{
    f.id("nick", nick);
    if constexpr (IO::kReading) {
        std::string idColour;
        f.text("challengeId", idColour);
        // Fifteen characters of id, counted as the padding counts them.
        std::size_t cut = 0;
        // Each step passes one lead byte and its continuation bytes, counting the way PadRight
        // does: "abc" padded to 15 with W glued on cuts at 15, giving id "abc" and colour W.
        for (int chars = 0; cut < idColour.size() && chars < 15; ++chars) {
            ++cut;
            while (cut < idColour.size() &&
                   (static_cast<unsigned char>(idColour[cut]) & 0xC0) == 0x80)
                ++cut;
        }
        challengeId = trimmedCopy(std::string_view(idColour).substr(0, cut));
        colour = '?';
        // An id field of 15 characters or fewer carries no colour, and colour stays '?'.
        if (cut < idColour.size()) {
            const auto c = static_cast<unsigned char>(idColour[cut]);
            // The colour must be a printable ASCII character other than backslash and ";".
            if (c < 0x21 || c >= 0x7F || c == '\\' || c == ';')
                return f.fail("challengeId", "the colour after the id is not a letter");
            colour = idColour[cut];
            if (cut + 1 < idColour.size())
                f.repair("challengeId", "characters after the colour ignored");
        }
    } else {
        f.text("challengeId", PadRight(challengeId, 15) + std::string(1, colour));
    }
    f.flag("private", isPrivate, "P", "O");
    f.text("text", text);
    f.text("startPosition", startPosition);
    // The argument is true when any later field holds a value; when tail returns false, the line
    // ends after startPosition.
    if (!f.tail(days || moves || overruns || saving || rated || totalSeconds || !theme.empty()))
        return f.terminated();
    f.optNumber("days", days);
    f.optNumber("moves", moves);
    f.optNumber("overruns", overruns);
    f.optNumber("saving", saving);
    f.optNumber("rated", rated);
    if constexpr (IO::kReading) {
        std::string t;
        f.text("totalSeconds", t);
        t = trimmedCopy(t);
        // Reset first, so an empty field reads as no value rather than keeping an earlier one.
        totalSeconds.reset();
        if (!t.empty()) {
            try {
                std::size_t used = 0;
                totalSeconds = std::stoll(t, &used);
                // Unlike the std::stoi read in SaveTemplates, anything after the number is
                // rejected here: "12x" uses 2 of 3 characters, throws, and reads as 0.
                if (used != t.size()) throw std::invalid_argument(t);
            } catch (...) {
                totalSeconds = 0;
                f.repair("totalSeconds", "not a number, read as 0");
            }
        }
    } else {
        f.text("totalSeconds", totalSeconds ? std::to_string(*totalSeconds) : std::string());
    }
    f.text("theme", theme);
    f.terminated();
}

template <class IO> void ServerGameLine::io(IO& f)
{
    if constexpr (IO::kReading) {
        // The kind is decided by peeking at the remaining text without consuming it; the ";" after
        // the marker keeps "FENx" from counting.
        const std::string_view rest = f.remaining();
        const bool c960 = rest.substr(0, 5) == "C960;";
        if (c960 || rest.substr(0, 4) == "FEN;") {
            kind = c960 ? Kind::Chess960 : Kind::Fen;
            std::string marker;
            f.text("kind", marker);
            f.text("startPosition", startPosition);
            return f.terminated();
        }
        // Any other start is a move line; when writing, Kind::Move also falls through to the move
        // prefix and the comment.
        kind = Kind::Move;
    } else if (kind != Kind::Move) {
        f.text("kind", std::string(kind == Kind::Chess960 ? "C960" : "FEN"));
        f.text("startPosition", startPosition);
        return f.terminated();
    }
    f.movePrefix("move", move);
    f.rest("comment", comment);
}

} // namespace reply

// Both directions of every hand-written field list.
#define QV_INSTANTIATE(T)                                                                          \
    template void T::io<FieldReader>(FieldReader&);                                                \
    template void T::io<FieldWriter>(FieldWriter&);
// The io templates defined in this file are compiled only here, so these instantiations are what
// other files link against, in both directions.
QV_INSTANTIATE(request::SendMail)
QV_INSTANTIATE(request::SaveTemplates)
QV_INSTANTIATE(request::LiveMove)
QV_INSTANTIATE(reply::LiveMoveLine)
QV_INSTANTIATE(reply::LiveGameLine)
QV_INSTANTIATE(reply::ChallengeLine)
QV_INSTANTIATE(reply::ServerGameLine)
#undef QV_INSTANTIATE

} // namespace qv::protocol
