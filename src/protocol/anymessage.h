#pragma once

// Any message of one direction, for code that takes whatever comes (the
// fuzz target, tests, logs): the frame text parsed by its command into the
// matching struct.

#include "protocol/messages.h"

#include <variant>

namespace qv::protocol {

// A message without data: only its command.
struct BareMessage {
    std::string code;
    std::string encode() const { return code; }
    bool operator==(const BareMessage&) const = default;
};

using AnyRequest = std::variant<
    BareMessage, request::Login, request::EnterChat, request::LiveChallengesSwitch,
    request::UserSearch, request::SendChallenge, request::FetchOwnHeaders, request::FetchOwnMoves,
    request::FetchWatchedMoves, request::ViewGame, request::AbortGame, request::ClaimThinkTime,
    request::FetchThinkTimeLog, request::FetchGame, request::FetchUserDetails,
    request::FetchUserInfo, request::QueuedMove, request::QueuedSequence, request::AcceptChallenge,
    request::DeclineChallenge, request::SendMail, request::MailReadReceipt,
    request::FetchMailDelete, request::FetchMailKeep, request::SendNote, request::FetchPinboard,
    request::GameSearch, request::ThemeSearch, request::FetchRatingList,
    request::FetchOpenChallenges, request::AcceptOpenChallenge, request::Vacation,
    request::SaveProfile, request::SaveTemplates, request::FetchMailStatus, request::LiveGames,
    request::LiveMove, request::LiveAccept, request::LiveDecline, request::LiveChallenge,
    request::Watch, request::Say, request::OrderAnswer>;

using AnyReply = std::variant<
    BareMessage, reply::Notice, reply::LoginAccepted, reply::ServerOrder, reply::OwnHeader,
    reply::OwnGameChanged, reply::WatchedHeader, reply::WatchedGameChanged, reply::OwnMove,
    reply::WatchedMove, reply::ProposedSequence, reply::OwnMovesEnd, reply::WatchedMovesEnd,
    reply::MoveAccepted, reply::SequenceAccepted, reply::LiveChallengeReceived,
    reply::LiveGameStart, reply::LiveDeclined, reply::OpponentMove, reply::OwnMoveEcho,
    reply::LiveGameEnd, reply::LiveGameLine, reply::ChatLine, reply::UserJoined, reply::UserLeft,
    reply::UserLiveChanged, reply::UserRoomChanged, reply::UserDetails, reply::UserInfoProfile,
    reply::UserInfoStats, reply::UserInfoEnd, reply::IncomingChallenge, reply::OwnChallenge,
    reply::UserFound, reply::OpenChallenge, reply::OpenChallengePages, reply::GameSearchPages,
    reply::ThemePages, reply::RatingListPages, reply::VacationDays, reply::ChallengeRefused,
    reply::ThinkTimeClaimed, reply::OpenChallengeAnswer, reply::VacationAnswer,
    reply::ChallengeExists, reply::FetchedGame, reply::GameRow, reply::ThemeRow, reply::RatingRow,
    reply::ServerGameLine, reply::MailReceived, reply::MailStatus, reply::MailDelivered,
    reply::PinboardNote, reply::VacationRow, reply::VacationEnd, reply::Profile, reply::TemplateRow,
    reply::TemplateInfo, reply::ThinkTimeLogLine>;

// An unknown command is an error; a bare command with a payload is a
// repair (the payload is ignored).
Parsed<AnyRequest> ParseRequest(std::string_view frame);
Parsed<AnyReply> ParseReply(std::string_view frame);

std::string Encode(const AnyRequest& message);
std::string Encode(const AnyReply& message);

// The command of a message.
std::string CodeOf(const AnyRequest& message);
std::string CodeOf(const AnyReply& message);

} // namespace qv::protocol
