// Every client request that has a reply, made with the protocol's structs,
// sent to the demo server: the reply comes, and every frame of it reads as
// the protocol's typed message.

#include "serverharness.h"

#include "protocol/anymessage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qv::server::test {
namespace {

namespace request = qv::protocol::request;

// Sends client requests built with the protocol's request structs to a demo server, logged in as
// demo1, and checks that each one is answered and that every frame of the answer parses as a typed
// reply. The exchange helper sends one frame, then collects frames until one starts with an end
// command or no frame comes within five seconds; its ended flag tells these two apart. The
// member's own game headers are fetched first, and the game id they yield fills every request that
// names a game.
struct Exchange {
    std::vector<std::string> frames;
    bool ended = false;
};

// Sends the frame and reads until a frame with one of the end commands.
Exchange exchange(LeanClient& c, const std::string& frame,
                  std::initializer_list<std::string_view> ends)
{
    Exchange x;
    // If the frame cannot be sent, the result has no frames and ended stays false.
    if (!c.sendFrame(frame)) return x;
    // Each read waits up to 5000 ms, so a missing end frame costs one wait before the loop stops.
    while (auto f = c.readFrame(5000)) {
        x.frames.push_back(*f);
        // Ends match as prefixes, so "LIS1;;" ends only on a frame that starts with exactly those
        // six bytes, while "GBA" ends on any GBA reply.
        for (std::string_view e : ends)
            if (f->compare(0, e.size(), e) == 0) {
                x.ended = true;
                return x;
            }
    }
    // Reached only when no more frames come, so ended is false and the case's EXPECT on ended
    // fails.
    return x;
}

// Checks every collected frame, the end frame included, and reports the parser's error message
// beside the frame that failed.
void expectTypedReplies(const Exchange& x)
{
    for (const auto& f : x.frames) {
        const auto parsed = qv::protocol::ParseReply(f);
        EXPECT_TRUE(parsed) << f << ": " << (parsed.error ? parsed.error->message() : "");
    }
}

TEST(ProtocolReplies, EveryRequestWithAReplyGetsItAndItReadsTyped)
{
    ServerHarness h;
    auto c = h.login("demo1");
    ASSERT_TRUE(c);

    // A game of the member, for the requests that name one.
    const Exchange headers = exchange(*c, request::FetchOwnHeaders{}.encode(), {"GSX"});
    // Without the end frame the game id below may be missing, so the test stops here rather than
    // sending requests with an empty id.
    ASSERT_TRUE(headers.ended);
    expectTypedReplies(headers);
    std::string gameId;
    // Frames that do not parse as own headers are skipped; when several do, the last one's id is
    // kept.
    for (const auto& f : headers.frames)
        if (auto h = qv::protocol::reply::OwnHeader::parse(f)) gameId = h->gameId;
    ASSERT_FALSE(gameId.empty()) << "the demo member has no game";

    request::UserSearch search;
    search.nick = "demo%";
    search.minStrength = 1;
    search.maxStrength = 10;
    search.maxElo = 5000;
    request::SendChallenge challenge;
    challenge.nick = "demo2";
    challenge.text = "Eine Partie?";
    challenge.days = 40;
    challenge.moves = 10;
    challenge.overruns = 0;
    challenge.saving = 0;
    challenge.minElo = 1;
    challenge.maxElo = 5000;
    request::GameSearch games;
    games.first = "demo1";
    request::ThemeSearch themes;
    request::QueuedMove move;
    move.gameId = gameId;
    move.halfMove = 1;
    move.move = "00000";
    request::SendMail mail;
    mail.mailId = "1";
    mail.recipient = "demo2";
    mail.subject = "Hallo";
    mail.body = "Zeile 1\nZeile 2; Ende";
    request::Vacation vacation;
    vacation.action = 9; // refused, but answered

    struct Case {
        const char* name;
        std::string frame;
        std::initializer_list<std::string_view> ends;
    };
    // Some cases list several ends because the server answers success and refusal with different
    // commands, such as GOK, GNO or GEN for the queued move.
    const Case cases[] = {
        {"own headers after a move sent at once", request::FetchOwnHeaders{true}.encode(), {"GSX"}},
        {"watched headers", "GVG", {"GVX"}},
        {"own moves", request::FetchOwnMoves{{gameId}}.encode(), {"GSE"}},
        {"watched moves", request::FetchWatchedMoves{{gameId}}.encode(), {"GWX"}},
        {"queued move", move.encode(), {"GOK", "GNO", "GEN"}},
        {"challenges", "GAN", {"ANE"}},
        {"mail", mail.encode(), {"MOK"}},
        {"mail kept on the server", request::FetchMailKeep{{"0"}}.encode(), {"MAX"}},
        {"mail read status", request::FetchMailStatus{{"1"}, true}.encode(), {"MST"}},
        {"pinboard", request::FetchPinboard{"0"}.encode(), {"PWE"}},
        {"user search", search.encode(), {"SNE"}},
        {"challenge", challenge.encode(), {"SOK", "GBA", "SBV"}},
        {"open challenges", request::FetchOpenChallenges{{1}}.encode(), {"OHX"}},
        {"open challenge accepted", request::AcceptOpenChallenge{"999999"}.encode(), {"OHA"}},
        {"game search", games.encode(), {"PSE", "PSN"}},
        {"themes", themes.encode(), {"THE"}},
        {"rating list", request::FetchRatingList{{1}}.encode(), {"RLE"}},
        {"view a game", request::ViewGame{{gameId}}.encode(), {"PSX"}},
        {"fetch a game", request::FetchGame{{gameId}}.encode(), {"GFE"}},
        {"abort a game", request::AbortGame{{gameId}}.encode(), {"GBA", "SOK", "BZR"}},
        {"claim think time", request::ClaimThinkTime{{gameId}}.encode(), {"BZR"}},
        {"think-time log", request::FetchThinkTimeLog{{gameId}}.encode(), {"BZP0"}},
        {"user details", request::FetchUserDetails{{"demo2"}}.encode(), {"GUD"}},
        {"user information", request::FetchUserInfo{{"demo2"}}.encode(), {"UIX"}},
        {"vacations", "GUR", {"GUE"}},
        {"vacation", vacation.encode(), {"GUS"}},
        {"profile", "GBP", {"GBP"}},
        {"mail templates", "MVE", {"MVX"}},
        {"mail templates saved", request::SaveTemplates{}.encode(), {"MVS"}},
        {"live game list", request::LiveGames{3, ""}.encode(), {"LIS1;;"}},
        {"following an unknown live game", request::LiveGames{1, "999999"}.encode(), {"LIS4"}},
        {"entering the chat", request::EnterChat{true}.encode(), {"CHA"}},
        {"live challenge to a member not in the chat",
         request::LiveChallenge{'W', "demo2", 300, 0, 0, false, ""}.encode(),
         {"LNO"}},
    };
    // All cases go over the one connection to the one server in array order, so a later reply may
    // reflect what an earlier case changed.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Exchange x = exchange(*c, k.frame, k.ends);
        EXPECT_TRUE(x.ended) << k.frame;
        expectTypedReplies(x);
    }
}

} // namespace
} // namespace qv::server::test
