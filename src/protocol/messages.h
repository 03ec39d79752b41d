#pragma once

// Every message the client and qvserver exchange that carries data, as a
// struct with named, typed fields. Each lists its fields once in io(); the
// same list parses (parse: the frame text, command included) and encodes
// (encode: the frame text). Messages without data are only their command
// (kBareRequests, kBareReplies).
//
// request:: is what the client sends, reply:: what the server sends; some
// commands exist in both directions with different payloads.

#include "protocol/codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::protocol {

#define QV_MESSAGE(Name, Code)                                                                     \
    static constexpr std::string_view kCode = Code;                                                \
    static Parsed<Name> parse(std::string_view frame)                                              \
    {                                                                                              \
        return parseFrameAs<Name>(frame);                                                          \
    }                                                                                              \
    std::string encode() const                                                                     \
    {                                                                                              \
        return encodeMessage(*this);                                                               \
    }                                                                                              \
    bool operator==(const Name&) const = default;

// The same fields under another command.
#define QV_MESSAGE_AS(Name, Base, Code)                                                            \
    struct Name : Base {                                                                           \
        QV_MESSAGE(Name, Code)                                                                     \
    };

using Seconds = std::int64_t;

// The letters of a live move's flags, in this order.
struct LiveFlags {
    bool check = false;     // "S"
    bool mate = false;      // "M"
    bool stalemate = false; // "P"
    bool drawOffer = false; // "R"
    std::string text() const;
    static LiveFlags of(std::string_view letters);
    bool operator==(const LiveFlags&) const = default;
};

// A nick's live state in the user list.
enum class LiveState : char { Playing = 'G', Accepts = 'J', Declines = 'N' };

// --- client to server ----------------------------------------------------------
namespace request {

inline constexpr std::string_view kBareRequests[] = {"ZAF", "ZRA", "STP", "SEN", "ABR", "NOP",
                                                     "GVG", "GAN", "GUR", "GBP", "MVE"};

// The login: nick and password each padded with blanks to 15 characters.
struct Login {
    std::string nick;
    std::string password;
    template <class IO> void io(IO& f)
    {
        f.padded("nick", nick, 15);
        f.padded("password", password, 15);
        f.done();
    }
    QV_MESSAGE(Login, "CON")
};

// Entering the chat, with or without live challenges ("W" / "N").
struct EnterChat {
    bool acceptsLive = false;
    template <class IO> void io(IO& f)
    {
        f.flag("live", acceptsLive, "W", "N");
        f.done();
    }
    QV_MESSAGE(EnterChat, "LIV")
};

// The live-challenge box switched while in the chat ("CHSW" / "CHSN").
struct LiveChallengesSwitch {
    bool accepts = false;
    template <class IO> void io(IO& f)
    {
        f.flag("live", accepts, "W", "N");
        f.done();
    }
    QV_MESSAGE(LiveChallengesSwitch, "CHS")
};

struct UserSearch {
    std::string nick; // each text with "%" appended when not empty
    std::string lastName;
    std::string firstName;
    int minStrength = 0;
    int maxStrength = 0;
    std::string email;
    int minElo = 0;
    int maxElo = 0;
    template <class IO> void io(IO& f)
    {
        f.text("nick", nick);
        f.text("lastName", lastName);
        f.text("firstName", firstName);
        f.number("minStrength", minStrength);
        f.number("maxStrength", maxStrength);
        f.text("email", email);
        f.number("minElo", minElo);
        f.number("maxElo", maxElo);
        f.terminated();
    }
    QV_MESSAGE(UserSearch, "SNI")
};

// A correspondence challenge. The time-control numbers are empty for a game
// without time control, the theme when none is played.
struct SendChallenge {
    std::string nick; // empty: a public challenge
    char colour = 'W';
    bool isPrivate = false;
    std::string text;
    std::optional<int> days, moves, overruns, saving, theme;
    int publicCount = 1;
    bool rated = true;
    int minElo = 0;
    int maxElo = 0;
    std::string startPosition;
    bool chess960 = false;
    Seconds totalSeconds = 0;
    template <class IO> void io(IO& f)
    {
        f.text("nick", nick);
        f.letter("colour", colour);
        f.flag("private", isPrivate, "P", "O");
        f.text("text", text);
        f.optNumber("days", days);
        f.optNumber("moves", moves);
        f.optNumber("overruns", overruns);
        f.optNumber("saving", saving);
        f.optNumber("theme", theme);
        f.number("publicCount", publicCount);
        f.flag("rated", rated, "1", "0");
        f.number("minElo", minElo);
        f.number("maxElo", maxElo);
        f.text("startPosition", startPosition);
        f.flag("chess960", chess960);
        f.number("totalSeconds", totalSeconds);
        f.terminated();
    }
    QV_MESSAGE(SendChallenge, "SAN")
};

// The own games' headers; "GSH;1" after a move sent at once.
struct FetchOwnHeaders {
    bool afterSendNow = false;
    template <class IO> void io(IO& f)
    {
        if (!f.tail(afterSendNow)) return f.done();
        std::string empty;
        f.text("empty", empty);
        f.flag("afterSendNow", afterSendNow);
        f.done();
    }
    QV_MESSAGE(FetchOwnHeaders, "GSH")
};

// A request naming one game.
struct GameRequest {
    std::string gameId;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.done();
    }
    bool operator==(const GameRequest&) const = default;
};
QV_MESSAGE_AS(FetchOwnMoves, GameRequest, "GSK")
QV_MESSAGE_AS(FetchWatchedMoves, GameRequest, "GSW")
QV_MESSAGE_AS(ViewGame, GameRequest, "PSG")
QV_MESSAGE_AS(AbortGame, GameRequest, "GBR")
QV_MESSAGE_AS(ClaimThinkTime, GameRequest, "BZR")
QV_MESSAGE_AS(FetchThinkTimeLog, GameRequest, "BZP")
QV_MESSAGE_AS(FetchGame, GameRequest, "GFE")

// A request naming one member.
struct NickRequest {
    std::string nick;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.done();
    }
    bool operator==(const NickRequest&) const = default;
};
QV_MESSAGE_AS(FetchUserDetails, NickRequest, "GUD")
QV_MESSAGE_AS(FetchUserInfo, NickRequest, "GUI")

// A queued correspondence move (or an action without a move): the line the
// move outbox keeps, sent as it stands.
struct QueuedMove {
    std::string gameId;
    int halfMove = 0; // the number of the move being sent
    std::string move; // five-character move code; empty for an action alone
    std::string san;  // German piece letters
    std::string actions;
    std::string publicComment;
    std::string privateComment;
    std::string message; // line breaks as the two characters "\n"
    std::string acceptedSequence;
    std::string acceptedIndex;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.number("halfMove", halfMove);
        f.text("move", move);
        f.text("san", san);
        f.text("actions", actions);
        f.text("publicComment", publicComment);
        f.text("privateComment", privateComment);
        f.text("message", message);
        f.text("acceptedSequence", acceptedSequence);
        f.text("acceptedIndex", acceptedIndex);
        f.terminated();
    }
    QV_MESSAGE(QueuedMove, "GSZ")
};

// A queued conditional sequence: "game id;half-move;" + the record
// "name;moves;SANs;secrecy;standard;" (moves and SANs with a "," after
// every item).
struct QueuedSequence {
    std::string gameId;
    int firstHalfMove = 0;
    std::string name;
    std::string moves;
    std::string sans;
    bool open = false; // "1" the opponent sees it, "0" secret
    bool standard = false;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.number("firstHalfMove", firstHalfMove);
        f.text("name", name);
        f.text("moves", moves);
        f.text("sans", sans);
        f.flag("open", open, "1", "0");
        f.flag("standard", standard, "1", "0");
        f.terminated();
    }
    QV_MESSAGE(QueuedSequence, "EVS")
};

// A queued answer to a correspondence challenge: the nick padded to 15
// characters, then (declining) the reason.
struct ChallengeAnswer {
    std::string nick;
    std::string reason;
    template <class IO> void io(IO& f)
    {
        f.padded("nick", nick, 15);
        f.rest("reason", reason);
    }
    bool operator==(const ChallengeAnswer&) const = default;
};
QV_MESSAGE_AS(AcceptChallenge, ChallengeAnswer, "ANN")
QV_MESSAGE_AS(DeclineChallenge, ChallengeAnswer, "ABL")

// An outgoing private mail. The body is kept plain here and written with
// the mail rules (CR removed, a line break as "\n", ";" escaped).
struct SendMail {
    std::string mailId;
    std::string recipient;
    std::string subject;
    std::string body;
    template <class IO> void io(IO& f);
    QV_MESSAGE(SendMail, "MAS")
};

struct MailReadReceipt {
    std::string mailId;
    template <class IO> void io(IO& f)
    {
        f.id("mailId", mailId);
        f.done();
    }
    QV_MESSAGE(MailReadReceipt, "MRE")
};

// The new mail after the highest id held; MAI deletes what it delivered on
// the server, MAU keeps it.
struct FetchMailFields {
    std::string lastId;
    template <class IO> void io(IO& f)
    {
        f.id("lastId", lastId);
        f.done();
    }
    bool operator==(const FetchMailFields&) const = default;
};
QV_MESSAGE_AS(FetchMailDelete, FetchMailFields, "MAI")
QV_MESSAGE_AS(FetchMailKeep, FetchMailFields, "MAU")

// An outgoing pinboard note, as the note outbox keeps it.
struct SendNote {
    std::string note;
    template <class IO> void io(IO& f) { f.rest("note", note); }
    QV_MESSAGE(SendNote, "PWS")
};

// The pinboard after the newest note held: the first six characters of
// the newest line as they stand, "0" when none is held.
struct FetchPinboard {
    std::string lastId;
    template <class IO> void io(IO& f)
    {
        f.text("lastId", lastId);
        f.done();
    }
    QV_MESSAGE(FetchPinboard, "PWA")
};

struct GameSearch {
    int selection = 1; // 1 by player, 2 two players, 3 by id
    int page = 1;
    std::string first;
    std::string second; // only for selection 2
    int resultFilter = 0;
    template <class IO> void io(IO& f)
    {
        f.number("selection", selection);
        f.number("page", page);
        f.text("first", first);
        if (selection == 2) f.text("second", second);
        f.number("resultFilter", resultFilter);
        f.terminated();
    }
    QV_MESSAGE(GameSearch, "PSU")
};

struct ThemeSearch {
    int page = 1;
    std::string shortName;
    std::string name;
    std::string moves;
    template <class IO> void io(IO& f)
    {
        f.number("page", page);
        f.text("shortName", shortName);
        f.text("name", name);
        f.text("moves", moves);
        f.done();
    }
    QV_MESSAGE(ThemeSearch, "THG")
};

struct PageRequest {
    int page = 1;
    template <class IO> void io(IO& f)
    {
        f.number("page", page);
        f.terminated();
    }
    bool operator==(const PageRequest&) const = default;
};
QV_MESSAGE_AS(FetchRatingList, PageRequest, "REL")
QV_MESSAGE_AS(FetchOpenChallenges, PageRequest, "OHG")

struct AcceptOpenChallenge {
    std::string challengeId;
    template <class IO> void io(IO& f)
    {
        f.id("challengeId", challengeId);
        f.terminated();
    }
    QV_MESSAGE(AcceptOpenChallenge, "OHQ")
};

// A vacation entered (1), changed (2) or deleted (3).
struct Vacation {
    int action = 1;
    std::string vacationId; // empty for a new one
    std::string first;      // yyyy-mm-dd
    std::string last;
    std::optional<int> tournament;
    std::string reason;
    template <class IO> void io(IO& f)
    {
        f.number("action", action);
        f.id("vacationId", vacationId);
        f.text("first", first);
        f.text("last", last);
        f.optNumber("tournament", tournament);
        if (action == 3 && reason.empty()) return f.done();
        f.text("reason", reason);
        f.done();
    }
    QV_MESSAGE(Vacation, "GUS")
};

// The profile fields, in the order of the profile window.
struct ProfileFields {
    std::string lastName;
    std::string firstName;
    std::string birthDate;
    std::string sex;
    std::string strength;
    std::string city;
    std::string country;
    std::string mailOnMove;
    std::string homepage;
    std::string newsletter;
    std::string skype;
    template <class IO> void io(IO& f)
    {
        f.text("lastName", lastName);
        f.text("firstName", firstName);
        f.text("birthDate", birthDate);
        f.text("sex", sex);
        f.text("strength", strength);
        f.text("city", city);
        f.text("country", country);
        f.text("mailOnMove", mailOnMove);
        f.text("homepage", homepage);
        f.text("newsletter", newsletter);
        f.text("skype", skype);
        f.terminated();
    }
    bool operator==(const ProfileFields&) const = default;
};
QV_MESSAGE_AS(SaveProfile, ProfileFields, "SBP")

// One mail-notification choice: "event,template,with PGN;".
struct TemplateChoice {
    int event = 0;
    int templateNo = 0;
    bool withPgn = false;
    bool operator==(const TemplateChoice&) const = default;
};
struct SaveTemplates {
    std::vector<TemplateChoice> choices;
    template <class IO> void io(IO& f);
    QV_MESSAGE(SaveTemplates, "MVS")
};

// The read state of sent mails: their ids, each followed by ";".
struct FetchMailStatus {
    std::vector<std::string> mailIds;
    bool trailing = true;
    template <class IO> void io(IO& f)
    {
        f.list("mailId", mailIds);
        f.trailer(trailing);
    }
    QV_MESSAGE(FetchMailStatus, "MST")
};

// The live game list (3), following one (1), leaving it (2).
struct LiveGames {
    int kind = 3;
    std::string gameId;
    template <class IO> void io(IO& f)
    {
        f.number("kind", kind);
        f.id("gameId", gameId);
        f.done();
    }
    QV_MESSAGE(LiveGames, "LIS")
};

// A live move: server square numbers, the code character of a promotion.
struct LiveMove {
    int from = 0;
    int to = 0;
    std::string promotion;
    LiveFlags flags;
    template <class IO> void io(IO& f);
    QV_MESSAGE(LiveMove, "ZUG")
};

// Answers to an incoming live challenge: the challenger's nick.
struct LiveAnswer {
    std::string nick;
    template <class IO> void io(IO& f) { f.rest("nick", nick); }
    bool operator==(const LiveAnswer&) const = default;
};
QV_MESSAGE_AS(LiveAccept, LiveAnswer, "LOK")
QV_MESSAGE_AS(LiveDecline, LiveAnswer, "LNO")

// A live challenge: the challenger's colour, the nick, clock seconds, what
// happens after a time-out, the increment, Chess960 and the back rank.
struct LiveChallenge {
    char colour = 'W';
    std::string nick;
    int seconds = 0;
    int timeoutChoice = 0;
    int increment = 0;
    bool chess960 = false;
    std::string backRank;
    template <class IO> void io(IO& f)
    {
        f.letter("colour", colour);
        f.id("nick", nick);
        f.number("seconds", seconds);
        f.number("timeoutChoice", timeoutChoice);
        f.number("increment", increment);
        f.flag("chess960", chess960);
        f.text("backRank", backRank);
        f.done();
    }
    QV_MESSAGE(LiveChallenge, "LAN")
};

// Watching a game (1), stopping (2), stopping and removing it (3).
struct Watch {
    int mode = 1;
    std::string gameId;
    template <class IO> void io(IO& f)
    {
        f.number("mode", mode);
        f.id("gameId", gameId);
        f.done();
    }
    QV_MESSAGE(Watch, "GVW")
};

// A chat line, as the member typed it (commands and markup included).
struct Say {
    std::string text;
    template <class IO> void io(IO& f) { f.rest("text", text); }
    QV_MESSAGE(Say, "SAY")
};

// The answer to a server order ("QVLKEY;" + the client key).
struct OrderAnswer {
    std::string order;
    std::string value;
    template <class IO> void io(IO& f)
    {
        f.id("order", order);
        f.text("value", value);
        f.done();
    }
    QV_MESSAGE(OrderAnswer, "QVL")
};

} // namespace request

// --- server to client ----------------------------------------------------------
namespace reply {

inline constexpr std::string_view kBareReplies[] = {
    "PWF", "NOK", "NRE", "CHP", "CHO", "UPD", "CPW", "CNI", "NOP", "GHS", "GSX",
    "GVX", "GNO", "GEN", "ABR", "STP", "ULN", "ANE", "NAN", "SNE", "OHX", "SOK",
    "PSN", "PSE", "THE", "RLE", "PSX", "NMS", "MAX", "PWE", "MVX", "MVS"};

struct Notice {
    std::string text;
    template <class IO> void io(IO& f) { f.rest("text", text); }
    QV_MESSAGE(Notice, "MSG")
};

// The login accepted: licences (-1 unlimited), membership end, and whether a
// newer client exists.
struct LoginAccepted {
    std::string unused;
    int gameLicences = 0;
    int tournamentLicences = 0;
    std::string memberUntil;
    bool newVersion = false;
    template <class IO> void io(IO& f)
    {
        f.text("unused", unused);
        f.number("gameLicences", gameLicences);
        f.number("tournamentLicences", tournamentLicences);
        f.text("memberUntil", memberUntil);
        f.flag("newVersion", newVersion, "1", "0");
        f.done();
    }
    QV_MESSAGE(LoginAccepted, "COK")
};

enum class Order { Disconnect, Quit, Key, Other };
struct ServerOrder {
    std::string order;
    std::string argument;
    Order kind() const;
    template <class IO> void io(IO& f)
    {
        f.id("order", order);
        if (!f.tail(!argument.empty())) return f.done();
        f.text("argument", argument);
        f.done();
    }
    QV_MESSAGE(ServerOrder, "QVL")
};

// An own game's header line.
struct OwnGameHeader {
    std::string gameId;
    std::string colour; // "W" white, anything else black; empty keeps the stored one
    std::string status; // "R", "P", "E", "X" or empty
    std::string opponent;
    int plies = 0;
    std::string vacation;
    std::string tournament;
    int daysPerControl = 0;
    int movesPerControl = 0;
    int ownDaysLeft = 0;
    int opponentDaysLeft = 0;
    int ownMovesLeft = 0;
    int opponentMovesLeft = 0;
    Seconds rapidLeftWhite = 0;
    Seconds rapidLeftBlack = 0;
    int endState = 0;
    std::string result;
    bool mayAbort = false;
    Seconds thinkTime = 0;
    std::string startPosition;
    Seconds rapidTotal = 0;
    Seconds showSeconds = 0;
    std::optional<int> eloWhite;
    std::optional<int> eloBlack;
    std::string lastMoveDate; // yyMMddhhmmss
    Seconds totalPlayTime = 0;
    Seconds ownPlayTimeLeft = 0;
    Seconds opponentPlayTimeLeft = 0;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.text("colour", colour);
        f.text("status", status);
        f.text("opponent", opponent);
        f.number("plies", plies);
        f.text("vacation", vacation);
        f.text("tournament", tournament);
        f.number("daysPerControl", daysPerControl);
        f.number("movesPerControl", movesPerControl);
        f.number("ownDaysLeft", ownDaysLeft);
        f.number("opponentDaysLeft", opponentDaysLeft);
        f.number("ownMovesLeft", ownMovesLeft);
        f.number("opponentMovesLeft", opponentMovesLeft);
        f.number("rapidLeftWhite", rapidLeftWhite);
        f.number("rapidLeftBlack", rapidLeftBlack);
        f.number("endState", endState);
        f.text("result", result);
        f.flag("mayAbort", mayAbort, "1", "0");
        f.number("thinkTime", thinkTime);
        f.text("startPosition", startPosition);
        f.number("rapidTotal", rapidTotal);
        f.number("showSeconds", showSeconds);
        f.optNumber("eloWhite", eloWhite);
        f.optNumber("eloBlack", eloBlack);
        f.text("lastMoveDate", lastMoveDate);
        f.number("totalPlayTime", totalPlayTime);
        f.number("ownPlayTimeLeft", ownPlayTimeLeft);
        f.number("opponentPlayTimeLeft", opponentPlayTimeLeft);
        f.done();
    }
    bool operator==(const OwnGameHeader&) const = default;
};
QV_MESSAGE_AS(OwnHeader, OwnGameHeader, "GSH")
QV_MESSAGE_AS(OwnGameChanged, OwnGameHeader, "NEZ")

// A watched game's header line.
struct WatchedGameHeader {
    std::string gameId;
    std::string white;
    std::string black;
    int plies = 0;
    std::string tournament;
    std::string result;
    int endState = 0;
    int daysPerControl = 0;
    int movesPerControl = 0;
    int whiteDaysLeft = 0;
    int blackDaysLeft = 0;
    int whiteMovesLeft = 0;
    int blackMovesLeft = 0;
    Seconds thinkTime = 0;
    std::string startPosition;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.text("white", white);
        f.text("black", black);
        f.number("plies", plies);
        f.text("tournament", tournament);
        f.text("result", result);
        f.number("endState", endState);
        f.number("daysPerControl", daysPerControl);
        f.number("movesPerControl", movesPerControl);
        f.number("whiteDaysLeft", whiteDaysLeft);
        f.number("blackDaysLeft", blackDaysLeft);
        f.number("whiteMovesLeft", whiteMovesLeft);
        f.number("blackMovesLeft", blackMovesLeft);
        f.number("thinkTime", thinkTime);
        f.text("startPosition", startPosition);
        f.done();
    }
    bool operator==(const WatchedGameHeader&) const = default;
};
QV_MESSAGE_AS(WatchedHeader, WatchedGameHeader, "GVG")
QV_MESSAGE_AS(WatchedGameChanged, WatchedGameHeader, "NEW")

// One move of a game: the move code, then the comment part as it stands
// (";" think time ";" public ";" private ";" message, or the old form
// "public{private}").
struct MoveLine {
    chess::MoveCode move;
    std::string comment;
    template <class IO> void io(IO& f)
    {
        f.movePrefix("move", move);
        f.rest("comment", comment);
    }
    bool operator==(const MoveLine&) const = default;
};
QV_MESSAGE_AS(OwnMove, MoveLine, "GSZ")
QV_MESSAGE_AS(WatchedMove, MoveLine, "GSW")

// A conditional sequence the opponent left open for the coming move.
struct ProposedSequence {
    std::string sequenceId;
    std::string name;
    std::string moves;
    std::string sans;
    template <class IO> void io(IO& f)
    {
        f.id("sequenceId", sequenceId);
        f.text("name", name);
        f.text("moves", moves);
        f.text("sans", sans);
        f.terminated();
    }
    QV_MESSAGE(ProposedSequence, "EVS")
};

struct GameIdReply {
    std::string gameId;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.done();
    }
    bool operator==(const GameIdReply&) const = default;
};
QV_MESSAGE_AS(OwnMovesEnd, GameIdReply, "GSE")
QV_MESSAGE_AS(WatchedMovesEnd, GameIdReply, "GWX")
QV_MESSAGE_AS(MoveAccepted, GameIdReply, "GOK")
QV_MESSAGE_AS(SequenceAccepted, GameIdReply, "EOK")

// An incoming live challenge.
struct LiveChallengeReceived {
    char colour = 'W'; // the challenger's colour letter as sent
    std::string challenger;
    std::string description;
    bool chess960 = false;
    std::string startPosition;
    template <class IO> void io(IO& f)
    {
        f.letter("colour", colour);
        f.id("challenger", challenger);
        f.text("description", description);
        f.flag("chess960", chess960);
        f.text("startPosition", startPosition);
        f.done();
    }
    QV_MESSAGE(LiveChallengeReceived, "LAN")
};

// A live game starts: the receiver's colour, the opponent, seconds per side,
// the increment, Chess960 and the back rank.
struct LiveGameStart {
    std::string colour;
    std::string opponent;
    int seconds = 0;
    int increment = 0;
    bool chess960 = false;
    std::string backRank;
    bool iAmWhite() const { return colour == "W" || colour == "w"; }
    template <class IO> void io(IO& f)
    {
        f.text("colour", colour);
        f.id("opponent", opponent);
        f.number("seconds", seconds);
        f.number("increment", increment);
        f.flag("chess960", chess960);
        f.text("backRank", backRank);
        f.done();
    }
    QV_MESSAGE(LiveGameStart, "STR")
};

struct LiveDeclined {
    std::string nick;
    std::string reason;
    template <class IO> void io(IO& f)
    {
        f.text("nick", nick);
        f.text("reason", reason);
        f.done();
    }
    QV_MESSAGE(LiveDeclined, "LNO")
};

// A live move (the opponent's, or the echo of one's own): squares, the
// promotion code character, the flags, then the receiver's own time left
// and the other side's.
struct LiveMoveLine {
    int from = 0;
    int to = 0;
    std::string promotion;
    LiveFlags flags;
    Seconds ownTime = 0;
    Seconds otherTime = 0;
    template <class IO> void io(IO& f);
    bool operator==(const LiveMoveLine&) const = default;
};
QV_MESSAGE_AS(OpponentMove, LiveMoveLine, "ZUG")
QV_MESSAGE_AS(OwnMoveEcho, LiveMoveLine, "ZKO")

struct LiveGameEnd {
    std::string result;
    int reason = 0;
    template <class IO> void io(IO& f)
    {
        f.text("result", result);
        f.number("reason", reason);
        f.done();
    }
    QV_MESSAGE(LiveGameEnd, "ZSE")
};

// Lines about other members' live games: 1 a row of the list (an empty id
// ends it), 2 the position of a followed game, 4 its move, 5 its end.
struct LiveGameLine {
    int kind = 1;
    std::string gameId;
    std::string players; // 1: "White - Black"
    int moves = 0;       // 1: moves played
    // 2: the game so far, one field per move, "from,to,promotion,,White's
    // seconds,Black's seconds", led by "C960,back rank" for Chess960
    std::vector<std::string> moveGroups;
    std::string result; // 4: empty when the players stopped it
    int reason = 0;     // 4
    template <class IO> void io(IO& f);
    QV_MESSAGE(LiveGameLine, "LIS")
};

struct ChatLine {
    std::string text;
    template <class IO> void io(IO& f) { f.rest("text", text); }
    QV_MESSAGE(ChatLine, "CHA")
};

// A member in the user list.
struct UserJoined {
    char live = 'N';
    std::string room;
    std::string nick;
    std::string version;
    std::string skype;
    template <class IO> void io(IO& f)
    {
        f.letter("live", live);
        f.trimmed("room", room);
        f.id("nick", nick);
        f.trimmed("version", version);
        f.trimmed("skype", skype);
        f.done();
    }
    QV_MESSAGE(UserJoined, "ULD")
};

struct UserLeft {
    std::string nick;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.done();
    }
    QV_MESSAGE(UserLeft, "ULW")
};

// The live letter glued to the nick.
struct UserLiveChanged {
    char live = 'N';
    std::string nick;
    template <class IO> void io(IO& f)
    {
        f.prefix("live", live);
        f.id("nick", nick);
        f.done();
    }
    QV_MESSAGE(UserLiveChanged, "ULC")
};

// Room first, then the nick (the order of the user line).
struct UserRoomChanged {
    std::string room;
    std::string nick;
    template <class IO> void io(IO& f)
    {
        f.text("room", room);
        f.id("nick", nick);
        f.done();
    }
    QV_MESSAGE(UserRoomChanged, "ULR")
};

// A member's details for the chat's user list. Field 5 carries the number
// of rated games.
struct UserDetails {
    std::string nick;
    std::string firstName;
    std::string name;
    std::string rating;
    std::string ratedGames;
    std::string skype;
    std::string title;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.text("firstName", firstName);
        f.text("name", name);
        f.text("rating", rating);
        f.text("ratedGames", ratedGames);
        f.text("skype", skype);
        f.text("title", title);
        f.done();
    }
    QV_MESSAGE(UserDetails, "GUD")
};

// The profile page of the user information window.
struct UserInfoProfile {
    std::string nick, lastName, firstName, title, email;
    std::string rating; // "Elo,rated games"
    std::string rank, lastLogin, visits, strength, memberSince, gender, birthDate, homepage, city,
        country, computerUse, description, rankText;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.text("lastName", lastName);
        f.text("firstName", firstName);
        f.text("title", title);
        f.text("email", email);
        f.text("rating", rating);
        f.text("rank", rank);
        f.text("lastLogin", lastLogin);
        f.text("visits", visits);
        f.text("strength", strength);
        f.text("memberSince", memberSince);
        f.text("gender", gender);
        f.text("birthDate", birthDate);
        f.text("homepage", homepage);
        f.text("city", city);
        f.text("country", country);
        f.text("computerUse", computerUse);
        f.text("description", description);
        f.text("rankText", rankText);
        f.terminated();
    }
    QV_MESSAGE(UserInfoProfile, "UI1")
};

// The statistics page: the nick, then the figures in the window's order.
struct UserInfoStats {
    std::string nick;
    std::vector<std::string> figures;
    bool trailing = true;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.list("figures", figures);
        f.trailer(trailing);
    }
    QV_MESSAGE(UserInfoStats, "UI2")
};

// The end of the user information: 0 with the picture name, 1 unknown member.
struct UserInfoEnd {
    int code = 0;
    std::string picture;
    template <class IO> void io(IO& f)
    {
        f.number("code", code);
        if (!f.tail(!picture.empty())) return f.done();
        f.text("picture", picture);
        f.done();
    }
    QV_MESSAGE(UserInfoEnd, "UIX")
};

// A correspondence challenge (to the user, or the user's own). Field 2 is
// the challenge id padded to 15 characters with the colour letter glued on.
struct ChallengeLine {
    std::string nick;
    std::string challengeId;
    char colour = '?'; // the receiver's colour: W, S, ? by lot
    bool isPrivate = false;
    std::string text;
    std::string startPosition;
    std::optional<int> days, moves, overruns, saving, rated;
    std::optional<Seconds> totalSeconds;
    std::string theme;
    template <class IO> void io(IO& f);
    bool operator==(const ChallengeLine&) const = default;
};
QV_MESSAGE_AS(IncomingChallenge, ChallengeLine, "OAN")
QV_MESSAGE_AS(OwnChallenge, ChallengeLine, "EAN")

struct UserFound {
    std::string nick;
    std::string lastName;
    std::string firstName;
    std::optional<int> strength;
    std::string email;
    std::string lastLogin;
    std::optional<int> elo;
    template <class IO> void io(IO& f)
    {
        f.id("nick", nick);
        f.text("lastName", lastName);
        f.text("firstName", firstName);
        f.optNumber("strength", strength);
        f.text("email", email);
        f.text("lastLogin", lastLogin);
        f.optNumber("elo", elo);
        f.terminated();
    }
    QV_MESSAGE(UserFound, "SNF")
};

// A public challenge. The time-control numbers are empty for one without
// time control.
struct OpenChallenge {
    std::string challengeId;
    std::string challenger;
    std::string colour;
    std::optional<int> days, moves, overruns, saving;
    std::string theme;
    std::string text;
    template <class IO> void io(IO& f)
    {
        f.id("challengeId", challengeId);
        f.text("challenger", challenger);
        f.text("colour", colour);
        f.optNumber("days", days);
        f.optNumber("moves", moves);
        f.optNumber("overruns", overruns);
        f.optNumber("saving", saving);
        f.text("theme", theme);
        f.text("text", text);
        f.terminated();
    }
    QV_MESSAGE(OpenChallenge, "OHS")
};

struct PageCount {
    int pages = 0;
    template <class IO> void io(IO& f)
    {
        f.number("pages", pages);
        f.done();
    }
    bool operator==(const PageCount&) const = default;
};
QV_MESSAGE_AS(OpenChallengePages, PageCount, "OHE")
QV_MESSAGE_AS(GameSearchPages, PageCount, "PSA")
QV_MESSAGE_AS(ThemePages, PageCount, "THA")
QV_MESSAGE_AS(RatingListPages, PageCount, "RLA")
QV_MESSAGE_AS(VacationDays, PageCount, "GUT")

// The answer a sending dialog shows: a code ("0" success) and a text.
struct CodeText {
    int code = 0;
    std::string text;
    template <class IO> void io(IO& f)
    {
        f.number("code", code);
        f.text("text", text);
        f.done();
    }
    bool operator==(const CodeText&) const = default;
};
QV_MESSAGE_AS(ChallengeRefused, CodeText, "GBA")
QV_MESSAGE_AS(ThinkTimeClaimed, CodeText, "BZR")
QV_MESSAGE_AS(OpenChallengeAnswer, CodeText, "OHA")
QV_MESSAGE_AS(VacationAnswer, CodeText, "GUS")

// The challenged game exists already; the text, when given, says more.
struct ChallengeExists {
    std::string text;
    template <class IO> void io(IO& f) { f.rest("text", text); }
    QV_MESSAGE(ChallengeExists, "SBV")
};

// A game fetched by id. Result 0 or 3: found; 1 unknown id; 2 private;
// 4 not an id; 9 a broken position (its text in startPosition).
struct FetchedGame {
    int result = 0;
    std::string startPosition;
    std::string black;
    std::string white;
    std::string gameId;
    template <class IO> void io(IO& f)
    {
        f.number("result", result);
        if (!f.tail(!startPosition.empty() || !black.empty() || !white.empty() || !gameId.empty()))
            return f.done();
        f.text("startPosition", startPosition);
        f.text("black", black);
        f.text("white", white);
        f.text("gameId", gameId);
        f.terminated();
    }
    QV_MESSAGE(FetchedGame, "GFE")
};

struct GameRow {
    std::string gameId;
    std::string white;
    std::string black;
    std::string result;
    int moves = 0;
    template <class IO> void io(IO& f)
    {
        f.id("gameId", gameId);
        f.text("white", white);
        f.text("black", black);
        f.text("result", result);
        f.number("moves", moves);
        f.terminated();
    }
    QV_MESSAGE(GameRow, "PSS")
};

// A theme: its number, ECO code, name and moves ("1 e4;2 e5;...").
struct ThemeRow {
    int number = 0;
    std::string eco;
    std::string name;
    std::string moves;
    // The items of the move list ("1 e4", "2 e5", ...).
    static std::vector<std::string> MoveItems(std::string_view moves);
    template <class IO> void io(IO& f)
    {
        f.number("number", number);
        f.text("eco", eco);
        f.text("name", name);
        f.text("moves", moves);
        f.terminated();
    }
    QV_MESSAGE(ThemeRow, "THS")
};

struct RatingRow {
    int rank = 0;
    std::string nick;
    int elo = 0;
    int games = 0;
    template <class IO> void io(IO& f)
    {
        f.number("rank", rank);
        f.id("nick", nick);
        f.number("elo", elo);
        f.number("games", games);
        f.terminated();
    }
    QV_MESSAGE(RatingRow, "REL")
};

// A line of a watched game being loaded: the start position ("C960" with a
// back rank, "FEN" with a position) before the moves, then one per move as
// a move line (the move code, then its comment part as it stands).
struct ServerGameLine {
    enum class Kind { Chess960, Fen, Move };
    Kind kind = Kind::Move;
    std::string startPosition;
    chess::MoveCode move;
    std::string comment;
    template <class IO> void io(IO& f);
    QV_MESSAGE(ServerGameLine, "PSZ")
};

struct MailReceived {
    std::string mailId; // may carry "0," or "1," before the id
    std::string date;
    std::string from;
    std::string firstName;
    std::string lastName;
    std::string subject;
    std::string body;
    template <class IO> void io(IO& f)
    {
        f.text("mailId", mailId);
        f.text("date", date);
        f.text("from", from);
        f.text("firstName", firstName);
        f.text("lastName", lastName);
        f.text("subject", subject);
        f.multiline("body", body);
        f.done();
    }
    QV_MESSAGE(MailReceived, "MAS")
};

// The sent mails that have been read.
struct MailStatus {
    std::vector<std::string> mailIds;
    bool trailing = true;
    template <class IO> void io(IO& f)
    {
        f.list("mailId", mailIds);
        f.trailer(trailing);
    }
    QV_MESSAGE(MailStatus, "MST")
};

// An outgoing mail was delivered: the client's id and the server's.
struct MailDelivered {
    std::string clientId;
    std::string serverId;
    template <class IO> void io(IO& f)
    {
        f.id("clientId", clientId);
        if (!f.tail(!serverId.empty())) return f.done();
        f.id("serverId", serverId);
        f.done();
    }
    QV_MESSAGE(MailDelivered, "MOK")
};

// A pinboard note: id, time and author in columns of 6, 16 and 15
// characters, then the text.
struct PinboardNote {
    std::string noteId;
    std::string time;
    std::string author;
    std::string text;
    template <class IO> void io(IO& f)
    {
        f.padded("noteId", noteId, 6);
        f.padded("time", time, 16);
        f.padded("author", author, 15);
        f.rest("text", text);
    }
    QV_MESSAGE(PinboardNote, "PWZ")
};

struct VacationRow {
    std::string vacationId;
    std::string first;
    std::string last;
    int type = 0;
    std::string reason;
    std::string unused;
    int tournament = 0;
    template <class IO> void io(IO& f)
    {
        f.id("vacationId", vacationId);
        f.text("first", first);
        f.text("last", last);
        f.number("type", type);
        f.text("reason", reason);
        f.text("unused", unused);
        f.number("tournament", tournament);
        f.terminated();
    }
    QV_MESSAGE(VacationRow, "GUR")
};

// The end of the vacation list: days per year, days left, days used.
struct VacationEnd {
    std::optional<int> total, left, used;
    template <class IO> void io(IO& f)
    {
        if (!f.tail(total || left || used)) return f.done();
        f.optNumber("total", total);
        f.optNumber("left", left);
        f.optNumber("used", used);
        f.terminated();
    }
    QV_MESSAGE(VacationEnd, "GUE")
};

QV_MESSAGE_AS(Profile, request::ProfileFields, "GBP")

struct TemplateRow {
    int event = 0;
    std::string eventName;
    int chosenTemplate = 0;
    int withPgn = 0;
    template <class IO> void io(IO& f)
    {
        f.number("event", event);
        f.text("eventName", eventName);
        f.number("chosenTemplate", chosenTemplate);
        f.number("withPgn", withPgn);
        f.terminated();
    }
    QV_MESSAGE(TemplateRow, "MVE")
};

struct TemplateInfo {
    int event = 0;
    int templateNo = 0;
    std::string templateName;
    template <class IO> void io(IO& f)
    {
        f.number("event", event);
        f.number("templateNo", templateNo);
        f.text("templateName", templateName);
        f.terminated();
    }
    QV_MESSAGE(TemplateInfo, "MVV")
};

// A line of the think-time log: its kind (0 the end or an error text, 1 a
// heading row, 2 the game, 4 a player, 5 a move row, 6 a claim) and cells.
struct ThinkTimeLogLine {
    int kind = 0;
    std::vector<std::string> cells;
    bool trailing = false;
    template <class IO> void io(IO& f)
    {
        f.number("kind", kind);
        f.list("cells", cells);
        f.trailer(trailing);
    }
    QV_MESSAGE(ThinkTimeLogLine, "BZP")
};

} // namespace reply

// --- helpers that belong to the wire forms ------------------------------------

// A mail body as the wire carries it: CR removed, a backslash-n pair
// written as backslash, blank, "n", a line break as backslash-n, ";" escaped.
std::string EncodeMailBody(std::string_view body);
// The reverse, as far as it goes: backslash-n becomes a line break and "\;"
// a ";" again.
std::string DecodeMailBody(std::string_view wire);

} // namespace qv::protocol
