#pragma once

// The lines the local store queues until the next synchronisation sends
// them: moves (ZAU), conditional sequences (EZA), challenge answers (ANT)
// and pinboard notes (PAU). Each is the payload of its request, so the one
// builder here serves the game window, the challenge list, the mail window
// and qvtool, and the connection sends the line as its request.

#include "protocol/messages.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::protocol {

// A free-text field of a queued line: CR LF, CR and LF each become one
// blank, so that the line stays one line of the store.
std::string FlattenedField(std::string_view text);

// The message sent with a move, as the move outbox keeps it: CR LF, CR and
// LF each as the two characters "\n", cut so that it holds at most 800
// characters once ";" is escaped (never inside an escape or a "\n").
std::string QueuedMoveMessage(std::string_view text);

// ZAU: the payload of "GSZ".
std::string QueueLine(const request::QueuedMove& move);
// EZA: the payload of "EVS".
std::string QueueLine(const request::QueuedSequence& sequence);
// ANT: "J" (accept) or "N" (decline) + the payload of "ANN" / "ABL"; line
// breaks in the reason become blanks.
std::string AnswerLine(const request::ChallengeAnswer& answer, bool accept);
// PAU: the payload of "PWS": control characters become blanks, the text is
// trimmed; empty when nothing is left.
std::string NoteLine(std::string_view text);

// The request a queued line is sent as; nullopt for a line the store should
// never have kept (a broken id, a control character).
std::optional<request::QueuedMove> QueuedMoveOf(std::string_view line);
std::optional<request::QueuedSequence> QueuedSequenceOf(std::string_view line);

} // namespace qv::protocol
