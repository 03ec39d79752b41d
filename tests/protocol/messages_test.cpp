// Golden frames: every message as the peers write it, parsed into its struct
// and encoded back to the same bytes. The deliberate differences from the
// written protocol are frames of their own, each named.

#include "protocol/anymessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::protocol {
namespace {

// Fills with spaces up to n characters and never shortens: pad("alice", 15) gives alice plus ten
// spaces, and a string already n or more long comes back unchanged. The fixed-width fields of the
// golden frames are built this way.
std::string pad(std::string s, std::size_t n)
{
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// One frame as the peers write it, with a name that SCOPED_TRACE prints when a check on it fails.
struct Golden {
    const char* name;
    std::string frame;
};

// Frames the client sends.
const std::vector<Golden> kRequests = {
    {"login", "CON" + pad("alice", 15) + pad("secret", 15)},
    {"enter chat accepting live challenges", "LIVW"},
    {"enter chat without live challenges", "LIVN"},
    {"live challenges switched", "CHSW"},
    {"user search", "SNIali%;;;1;10;;0;5000;"},
    {"correspondence challenge", "SANbob;W;O;Hallo\\; wie geht's;40;10;0;0;;1;1;1;5000;;;0;"},
    {"public Chess960 challenge without time control", "SAN;?;O;Wer mag?;;;;;3;2;0;1;5000;;1;0;"},
    {"own headers", "GSH"},
    {"own headers after a move sent at once", "GSH;1"},
    {"own moves", "GSK123456"},
    {"watched moves", "GSW123456"},
    {"view a game", "PSG123456"},
    {"abort a game", "GBR123456"},
    {"claim think time", "BZR123456"},
    {"think-time log", "BZP123456"},
    {"fetch a game", "GFE123456"},
    {"user details", "GUDbob"},
    {"user information", "GUIbob"},
    {"queued move", "GSZ123456;3;14340;e4;;Gruß;;Viel Spaß\\nbis bald;;;"},
    {"queued action without a move", "GSZ123456;7;;;R;;;;;;"},
    {"queued sequence", "EVS123456;5;Plan A;64540,14340,;e5,e4,;0;1;"},
    {"challenge accepted", "ANN" + pad("bob", 15)},
    {"challenge declined", "ABL" + pad("bob", 15) + "keine Zeit"},
    {"mail", "MAS17;bob;Betreff;Zeile 1\\nZeile 2\\; Ende"},
    {"mail read receipt", "MRE42"},
    {"mail fetched and deleted on the server", "MAI42"},
    {"mail fetched and kept", "MAU42"},
    {"pinboard note", "PWSHallo alle"},
    {"pinboard after the newest note", "PWA12    "},
    {"pinboard when empty", "PWA0"},
    {"game search by player", "PSU1;1;bob;0;"},
    {"game search by two players", "PSU2;1;bob;carl;1;"},
    {"theme search", "THG1;B20;;"},
    {"rating list", "REL1;"},
    {"open challenges", "OHG1;"},
    {"open challenge accepted", "OHQ77;"},
    {"vacation entered", "GUS1;;2026-07-01;2026-07-14;0;Reise"},
    {"vacation deleted", "GUS3;5;;;"},
    {"profile saved", "SBPMeier;Hans;1970-01-01;m;3;Berlin;DE;1;;0;;"},
    {"mail templates saved", "MVS1,2,1;3,0,0;"},
    {"mail read status", "MST17;18;"},
    {"live game list", "LIS3;"},
    {"follow a live game", "LIS1;123"},
    {"live game closed", "LIS2;123"},
    {"live move e2-e4", "ZUG14;34;0;;"},
    {"live move e7-e8 with check", "ZUG64;74;D;S;"},
    {"live challenge accepted", "LOKbob"},
    {"live challenge declined", "LNObob"},
    {"live challenge", "LANW;bob;300;0;5;;"},
    {"live Chess960 challenge", "LAN?;bob;600;1;0;1;NRBKQBRN"},
    {"watch a game", "GVW1;123456"},
    {"stop watching and remove", "GVW3;123456"},
    {"chat line", "SAYHallo /w bob"},
    {"server key", "QVLKEY;"},
    {"resign a live game", "ZAF"},
    {"fetch challenges", "GAN"},
    {"keep-alive", "NOP"},
};

// Frames the server sends.
const std::vector<Golden> kReplies = {
    {"notice", "MSGWartung um 22 Uhr"},
    {"login accepted", "COK1;-1;3;2027-01-01;0"},
    {"server order", "QVLDISCONNECT"},
    {"own header",
     "GSH123456;W;;bob;12;;;40;10;38;39;8;9;0;0;0;*;0;3600;;0;0;1500;1600;260101120000;0;0;0"},
    {"own game changed",
     "NEZ123456;S;R;alice;13;;Pokal;40;10;38;39;8;9;0;0;0;*;1;60;NRBKQBRN;0;0;;;;0;0;0"},
    {"watched header", "GVG123456;alice;bob;12;;*;0;40;10;38;39;8;9;3600;"},
    {"watched game changed", "NEW123456;alice;bob;13;;*;0;0;0;0;0;0;0;0;NRBKQBRN"},
    {"own move", "GSZ14340;0:01;gut;;"},
    {"own move, old comment form", "GSZ14340gut{geheim}"},
    {"watched move", "GSW64540;1:02;;;"},
    {"proposed sequence", "EVS7;Plan A;64540,14340,;e5,e4,;"},
    {"end of own moves", "GSE123456"},
    {"end of watched moves", "GWX123456"},
    {"move accepted", "GOK123456"},
    {"sequence accepted", "EOK123456"},
    {"live challenge", "LANW;bob;5 Min. + 3 Sek.;;"},
    {"live Chess960 challenge", "LANS;bob;ohne Zeitbeschränkung;1;NRBKQBRN"},
    {"live game start", "STRW;bob;300;3;;"},
    {"live challenge declined", "LNObob;"},
    {"opponent's live move", "ZUG14;34;0;;297;300"},
    {"own live move echoed", "ZKO64;74;D;S;280;250"},
    {"live game end", "ZSE1-0;1"},
    {"chat line", "CHA*** bob betritt den Chat."},
    {"user joined", "ULDJ;Lobby;bob;16;"},
    {"user left", "ULWbob"},
    {"user live state", "ULCGbob"},
    {"user details", "GUDbob;Bob;Meier;1500;12;;"},
    {"user information profile", "UI1bob;Meier;Bob;;;1500,12;3;;;2;;m;1970-01-01;;Berlin;DE;;;;"},
    {"user information statistics", "UI2bob;3;10;5;1;2;2;3;1;1;1;2;50;1480;"},
    {"user information end", "UIX0;bob"},
    {"user information of an unknown member", "UIX1"},
    {"incoming challenge", "OANbob;" + pad("77", 15) + "S;O;Hallo;;40;10;0;0;1;0;;"},
    {"own challenge", "EANcarl;" + pad("78", 15) + "W;P;Na?;NRBKQBRN;10;5;2;999;0;864000;3;"},
    {"user found", "SNFbob;Meier;Bob;3;;;1500;"},
    {"open challenge", "OHS77;bob;W;40;10;0;0;;Hallo;"},
    {"open challenge pages", "OHE3"},
    {"game search pages", "PSA2"},
    {"theme pages", "THA1"},
    {"rating list pages", "RLA4"},
    {"vacation days", "GUT0"},
    {"challenge refused", "GBA1;Benutzer x ist nicht bekannt."},
    {"think time claimed", "BZR0;Bedenkzeit wurde reklamiert."},
    {"open challenge accepted", "OHA0;Partie wurde angelegt."},
    {"vacation accepted", "GUS0;"},
    {"vacation refused", "GUS1;Urlaubsende darf nicht in der Vergangenheit liegen"},
    {"challenge exists", "SBV"},
    {"challenge exists with a text", "SBVDiese Partie gibt es schon"},
    {"game fetched", "GFE0;;bob;alice;123456;"},
    {"game id unknown", "GFE1"},
    {"game search row", "PSS123;alice;bob;1-0;20;"},
    {"theme row", "THS1;B20;Sizilianisch;1 e4\\;2 c5\\;;"},
    {"rating row", "REL1;alice;1600;20;"},
    {"watched game position", "PSZFEN;8/8/8/4k3/8/8/8/4K3 w - - 0 1;"},
    {"watched game move", "PSZ14340;0:01;gut;;"},
    {"mail", "MAS5;2026-12-01 10:00;bob;Bob;Meier;Hallo;Zeile 1\\nZeile 2"},
    {"mail read status", "MST17;18;"},
    {"mail read status, none read", "MST"},
    {"mail delivered", "MOK17;42"},
    {"pinboard note",
     "PWZ" + pad("12", 6) + pad("2026-12-01 10:00", 16) + pad("bob", 15) + "Hallo"},
    {"vacation row", "GUR5;2026-07-01;2026-07-14;0;Reise;;0;"},
    {"vacation end", "GUE30;28;2;"},
    {"profile", "GBPMeier;Hans;1970-01-01;m;3;Berlin;DE;1;;0;;"},
    {"mail template row", "MVE1;Zug des Gegners;2;1;"},
    {"mail template", "MVV1;2;Kurz;"},
    {"think-time log heading", "BZP1;Partie;123456 alice - bob"},
    {"think-time log game", "BZP2;2026-01-01;alice;bob"},
    {"think-time log end", "BZP0;"},
    {"own games run starts", "GHS"},
    {"end of pinboard", "PWE"},
    // Where client and qvserver deliberately differ from the written
    // protocol, the frames as they are:
    {"followed live game: list row (kind, id, players, moves)", "LIS1;123;alice - bob;5;"},
    {"followed live game: end of the list is an empty id", "LIS1;;"},
    {"followed live game: the game so far with the clocks after each move",
     "LIS2;123;14,34,,,298,300;64,44,,,298,297;"},
    {"followed Chess960 live game: the back rank first", "LIS2;123;C960,RNBQKBNR;14,34,,,298,300;"},
    {"followed live game: its end with result and reason", "LIS4;123;1-0;1;"},
    {"followed live game that is not running", "LIS4;999;;0;"},
    {"ULR: room first, then the nick", "ULRLobby 2;bob"},
    {"GUD: field 5 is the number of rated games", "GUDbob;Bob;Meier;1500;37;;"},
    {"PSZ: a Chess960 start is C960 with the back rank", "PSZC960;NRBKQBRN;"},
    {"OHS without time control: the numbers are 0", "OHS78;bob;?;0;0;0;0;;Hi;"},
};

TEST(ProtocolGolden, RequestsRoundTripByteForByte)
{
    for (const auto& g : kRequests) {
        SCOPED_TRACE(g.name);
        // Each request frame must parse with no error and no repair, encode back to exactly the
        // same bytes, and report the frame's first three characters as its code.
        const auto parsed = ParseRequest(g.frame);
        // The streamed text is only evaluated when the assertion fails; the ternary covers a
        // failed parse that carries no error.
        ASSERT_TRUE(parsed) << (parsed.error ? parsed.error->message() : "");
        // The streamed text is only evaluated when the check fails, that is when repairs holds an
        // entry, so front() has an element to return.
        EXPECT_TRUE(parsed.repairs.empty()) << parsed.repairs.front().what;
        EXPECT_EQ(Encode(*parsed), g.frame);
        // This holds for bare commands too, such as "GSH" or "NOP", whose whole frame is the code.
        EXPECT_EQ(CodeOf(*parsed), g.frame.substr(0, 3));
    }
}

TEST(ProtocolGolden, RepliesRoundTripByteForByte)
{
    for (const auto& g : kReplies) {
        SCOPED_TRACE(g.name);
        // "GSH", "LAN" and other codes appear in both lists with different layouts, so ParseReply
        // must read them as replies, not as the requests of the same code.
        const auto parsed = ParseReply(g.frame);
        ASSERT_TRUE(parsed) << (parsed.error ? parsed.error->message() : "");
        EXPECT_TRUE(parsed.repairs.empty()) << parsed.repairs.front().what;
        EXPECT_EQ(Encode(*parsed), g.frame);
        EXPECT_EQ(CodeOf(*parsed), g.frame.substr(0, 3));
    }
}

// The fields land where their names say.
TEST(ProtocolGolden, FieldsAreNamedAndTyped)
{
    // Login fields have fixed widths, fifteen characters for the nick and fifteen for the
    // password, and the parsed values come without the padding spaces.
    const auto login = request::Login::parse("CON" + pad("alice", 15) + pad("secret", 15));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->nick, "alice");
    EXPECT_EQ(login->password, "secret");

    // The third field "D" is kept as the promotion text, and the flag letter "S" sets check while
    // the draw offer stays unset.
    const auto move = request::LiveMove::parse("ZUG64;74;D;S;");
    ASSERT_TRUE(move);
    EXPECT_EQ(move->from, 64);
    EXPECT_EQ(move->to, 74);
    EXPECT_EQ(move->promotion, "D");
    EXPECT_TRUE(move->flags.check);
    EXPECT_FALSE(move->flags.drawOffer);

    // The empty 24th field reads as nullopt for eloBlack, while eloWhite gets 1500; the last
    // field, 7, lands in opponentPlayTimeLeft.
    const auto header = reply::OwnHeader::parse(
        "GSH123456;W;;bob;12;;;40;10;38;39;8;9;0;0;0;*;0;3600;;0;0;1500;;260101120000;0;0;7");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->gameId, "123456");
    EXPECT_EQ(header->opponent, "bob");
    EXPECT_EQ(header->plies, 12);
    EXPECT_EQ(header->ownDaysLeft, 38);
    EXPECT_EQ(header->result, "*");
    EXPECT_EQ(header->thinkTime, 3600);
    EXPECT_EQ(header->eloWhite, 1500);
    EXPECT_EQ(header->eloBlack, std::nullopt);
    EXPECT_EQ(header->opponentPlayTimeLeft, 7);

    // The challenge id comes from a fifteen-character padded field, so "77" is read without its
    // spaces; the escaped \; becomes a plain semicolon in the text, and the colour stays a single
    // char.
    const auto challenge = reply::IncomingChallenge::parse("OANbob;" + pad("77", 15) +
                                                           "S;P;Hallo\\;du;;40;10;0;0;1;0;3;");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->challengeId, "77");
    EXPECT_EQ(challenge->colour, 'S');
    EXPECT_TRUE(challenge->isPrivate);
    EXPECT_EQ(challenge->text, "Hallo;du");
    EXPECT_EQ(challenge->days, 40);
    EXPECT_EQ(challenge->totalSeconds, 0);
    EXPECT_EQ(challenge->theme, "3");

    // In the old comment form there is no separator: the first five characters are the move code,
    // read as 64, 74 and '0', and the remainder is the comment.
    const auto code = reply::OwnMove::parse("GSZ64740gut");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->move, (chess::MoveCode{64, 74, '0'}));
    EXPECT_EQ(code->comment, "gut");

    // Escapes in the body are undone on reading: \n becomes a line break and \; a literal
    // semicolon.
    const auto mail = request::SendMail::parse("MAS17;bob;Betreff;Zeile 1\\nZeile 2\\; Ende");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->body, "Zeile 1\nZeile 2; Ende");

    // The note's header fields are 6, 16 and 15 characters wide; the text after them is taken as
    // it stands, so its semicolon needs no escape.
    const auto note = reply::PinboardNote::parse(
        "PWZ" + pad("12", 6) + pad("2026-12-01 10:00", 16) + pad("bob", 15) + "Hallo; du");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->noteId, "12");
    EXPECT_EQ(note->author, "bob");
    EXPECT_EQ(note->text, "Hallo; du");

    const auto live = reply::UserLiveChanged::parse("ULCJbob");
    ASSERT_TRUE(live);
    // The live state is a single letter before the nick, and "J" reads as LiveState::Accepts.
    EXPECT_EQ(static_cast<LiveState>(live->live), LiveState::Accepts);
    EXPECT_EQ(live->nick, "bob");

    // The order text after QVL decides kind(): "QUIT" gives Order::Quit and "KEY" Order::Key.
    EXPECT_EQ(reply::ServerOrder::parse("QVLQUIT")->kind(), reply::Order::Quit);
    EXPECT_EQ(reply::ServerOrder::parse("QVLKEY")->kind(), reply::Order::Key);
}

// Lenient reading: what the peers have always accepted still reads, and
// each mending is reported.
TEST(ProtocolLenient, RepairsAreReported)
{
    struct Case {
        const char* name;
        std::string frame;
        std::string field; // the repaired field's name ("" for the frame)
        std::string encoded;
    };
    // Each case names the first repair reported and the bytes the mended message encodes to. The
    // non-numeric seconds become 0, the control character and the trailing backslash vanish, extra
    // fields and a bare command's payload are dropped, and the unknown flag letter X is left out.
    const Case cases[] = {
        {"blank and line break before the command", " \r\nCOK1;5;3;;0", "", "COK1;5;3;;0"},
        {"seconds not a number", "STRW;bob;abc;3;;", "seconds", "STRW;bob;0;3;;"},
        {"control character in free text", "LNObob;zu\x01spät", "reason", "LNObob;zuspät"},
        {"trailing backslash", "LNObob;Grund\\", "reason", "LNObob;Grund"},
        {"fields beyond the known ones", "GSE123456;x", "", "GSE123456"},
        {"unknown flag letter", "ZKO14;34;0;SX;1;2", "flags", "ZKO14;34;0;S;1;2"},
        {"bare command with a payload", "GHSabc", "", "GHS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseReply(c.frame);
        ASSERT_TRUE(parsed) << parsed.error->message();
        ASSERT_FALSE(parsed.repairs.empty());
        // An empty name means the repair concerned the frame as a whole rather than one field.
        EXPECT_EQ(parsed.repairs.front().name, c.field);
        EXPECT_EQ(Encode(*parsed), c.encoded);
    }
}

TEST(ProtocolLenient, MissingFieldsReadEmpty)
{
    // "GUD" with only a nick reads its remaining fields as empty and records no repair, unlike the
    // cases above.
    const auto details = reply::UserDetails::parse("GUDbob");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->nick, "bob");
    EXPECT_EQ(details->rating, "");
    EXPECT_TRUE(details.repairs.empty());
    // A header that ends after the colour gives zero for numbers and an empty result.
    const auto header = reply::OwnHeader::parse("GSH123456;W");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->plies, 0);
    EXPECT_EQ(header->result, "");
}

// What no reading can mend is an error naming the field, never a crash.
TEST(ProtocolErrors, IrreparableFramesAreErrors)
{
    struct Case {
        const char* name;
        std::string frame;
        // The index of the offending field, 0 when the frame as a whole is rejected, which goes
        // with an empty fieldName.
        int field;
        std::string fieldName;
    };
    // A control character in free text is removed as a repair, but in an identifier such as a game
    // id or nick it is an error. A 9000-character payload is longer than a frame, and two
    // characters cannot hold a three-letter code.
    const Case cases[] = {
        {"control character in a game id", std::string("GSE12\x01") + "3456", 1, "gameId"},
        {"control character in a nick", "ULWb\x02ob", 1, "nick"},
        {"not valid UTF-8", "MSG\xff\xfe", 0, ""},
        {"NUL in the frame", std::string("CHA\0x", 5), 0, ""},
        {"longer than a frame", "CHA" + std::string(9000, 'x'), 0, ""},
        {"shorter than a command", "ZU", 0, ""},
        {"unknown command", "XYZabc", 0, ""},
        {"move code with a letter for a square", "GSZ9x340", 1, "move"},
        {"colour letter that is a control character", "LAN\x03;bob;;;", 1, "colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseReply(c.frame);
        // A failed parse converts to false and must still carry an error with a non-empty message.
        EXPECT_FALSE(parsed);
        ASSERT_TRUE(parsed.error.has_value());
        EXPECT_EQ(parsed.error->field, c.field);
        EXPECT_EQ(parsed.error->name, c.fieldName);
        EXPECT_FALSE(parsed.error->message().empty());
    }
}

// Writing cleans what cannot travel: a field never breaks the line or
// merges with the next.
TEST(ProtocolEncode, FreeTextCannotBreakTheFrame)
{
    reply::LiveDeclined d;
    d.nick = "bob";
    // Encoding escapes the semicolon, drops the carriage return and line feed, and drops the
    // trailing backslash, which gives a\;bc.
    d.reason = "a;b\r\nc\\";
    EXPECT_EQ(d.encode(), "LNObob;a\\;bc");
    request::QueuedMove m;
    m.gameId = "1";
    m.halfMove = 3;
    m.message = "x;y";
    // Empty fields of the queued move still write their separators, so the field count stays fixed
    // and the message keeps its position.
    EXPECT_EQ(m.encode(), "GSZ1;3;;;;;;x\\;y;;;");
}

} // namespace
} // namespace qv::protocol
