// Text from a server must never become more than one value of one stored
// record, and files written before line breaks were escaped must read the
// same. The fixtures below are files exactly as the store wrote them then.

#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/movefile.h"
#include "store/pinboard.h"
#include "store/spieleobj.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::store;

namespace {

// Returns false as soon as one line holds a line break as HasLineBreak sees it; an empty list
// passes.
bool noLineBreak(const std::vector<std::string>& lines)
{
    for (const auto& l : lines)
        if (HasLineBreak(l)) return false;
    return true;
}

// schach.dat holding these lines (a game record, then ZAU, ANT, AAN, EAN and
// PAU lines with escaped separators, "\n" as two characters and a backslash
// before an ordinary character):
const std::vector<std::string> kOldStoreLines = {
    "SPJID|S|4711|FARBE|C|W|GEGNER|S|Jörg\\|x|NAMEW|S||NAMES|S||STATUS|S||AKTANZZUG|I||OLDANZZUG|I|"
    "|"
    "URLAUB|S||TURNIER|S||UBDAT|D|20240501100000|ERGEBNIS|S||ANZTAGEFUERZUEGE|I||ANZZUEGEFUERTAGE|"
    "I||"
    "EIGRESTTAGE|I||GEGRESTTAGE|I||EIGRESTZUEGE|I||GEGRESTZUEGE|I||RAPID_RESTZEITW|I||RAPID_"
    "RESTZEITS|I||"
    "ENDESTATUS|I||AKTBEDENKZEIT|I||STARTFEN|I||AKTFEN|S||DARFABBRECHEN|B|0|CANBZREKLAM|B|0|"
    "RAPID_GESAMTZEIT|I||SHOWSEK|I||ELOW|I||ELOS|I||LASTZUGDAT|D|18991230000000|LASTZUGPGN|S||"
    "EIGRESTSPIELZEIT|I||GEGRESTSPIELZEIT|I||GESAMTSPIELZEIT|I||",
    R"(ZAU4711;14340;Gruß\n2. Zeile \; mit Semikolon)",
    "ANTJanna           ",
    R"(AANanna;           123S;P;Hallo\nWelt \; und \\ Backslash;;0;0;0;0;0;0;)",
    "EANbert;           124W;O;Text;rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 "
    "1;14;0;0;0;1;0;",
    R"(PAUNotiz mit \n zwei Zeilen)",
};
// The store file holding kOldStoreLines, kept as opaque bytes. The tests only feed it to the
// loader and compare the writer's output with it.
const std::string kOldStoreFile =
    "62057a904ddb4221128ebe9efd138da20d3b04bc\r\nSQSX\\_\\W\\\\UaSQUaQ\\QUQOQOUa\\^"
    "\\OSZ\\Z\\SUa\\QUaSUUa\\U"
    "\\S\\U\\c\\SSZUaSQUa\\_aQj^UZ^USaUaU`"
    "Ua\\c\\O\\l\\SSUUaSQUaUa\\c\\O\\l\\SSQUaSQUaUaSQS\\\\OS\\SSSQUaSQUaUa"
    "\\O\\jS\\\\O\\cS_S_SS\\UUa\\WUaUa\\n\\a\\\\\\O\\cS_S_"
    "SS\\UUa\\WUaUaSSSZ\\a\\OSS\\ZUaSQUaUaS\\SSSZ\\c\\W\\SSZUaSQ"
    "UaUaSS\\Z\\\\\\OS\\Ua\\\\UaQZQXQZQ\\QXQSQXQOQOQXQXQXQXQXUa\\SSZ\\U\\S\\Z\\c\\WSQUaSQUaUa\\O\\c"
    "S_S\\\\O\\U\\S\\^"
    "SS\\SSZS_SS\\S\\U\\SUa\\WUaUa\\O\\cS_S_SS\\S\\U\\S\\^"
    "SS\\SSZS\\\\O\\U\\SUa\\WUaUa\\S\\W\\USZ\\SSQS\\S\\\\O\\U\\SUa\\W"
    "UaUa\\U\\S\\USZ\\SSQS\\S\\\\O\\U\\SUa\\WUaUa\\S\\W\\USZ\\SSQS\\S_"
    "SS\\S\\U\\SUa\\WUaUa\\U\\S\\USZ\\SSQS\\S_SS\\S\\U\\S"
    "Ua\\WUaUaSZ\\OSX\\W\\\\SnSZ\\SSQS\\S_\\S\\WS\\SUUa\\WUaUaSZ\\OSX\\W\\\\SnSZ\\SSQS\\S_"
    "\\S\\WS\\SQUa\\WUaUa\\S\\c\\\\"
    "\\SSQS\\\\OS\\SSSQUa\\WUaUa\\O\\jS\\\\Z\\S\\\\\\S\\c\\jS_\\S\\WS\\Ua\\WUaUaSQS\\\\OSZS\\\\^"
    "\\S\\cUa\\WUaUa\\O\\jS\\\\^\\S"
    "\\cUaSQUaUa\\\\\\OSZ\\^\\O\\Z\\ZSZ\\S\\Q\\`\\S\\cUa\\ZUaQXUa\\Q\\O\\c\\ZS_"
    "SZ\\S\\j\\a\\O\\lUa\\ZUaQXUaSZ\\OSX\\W\\\\Sn"
    "\\U\\SSQ\\O\\lS\\S_\\S\\WS\\Ua\\WUaUaSQ\\`"
    "\\nSUSQ\\S\\jUa\\WUaUa\\S\\a\\nSUUa\\WUaUa\\S\\a\\nSQUa\\WUaUa\\a\\OSQS\\"
    "S_SS\\U\\\\\\OS\\Ua\\\\UaQOQ`QWQWQOQZQQQXQXQXQXQXQXQXUa\\a\\OSQS\\S_"
    "SS\\USX\\U\\cUaSQUaUa\\S\\W\\USZ\\SSQS\\"
    "SQSX\\W\\S\\aS_\\S\\WS\\Ua\\WUaUa\\U\\S\\USZ\\SSQS\\SQSX\\W\\S\\aS_"
    "\\S\\WS\\Ua\\WUaUa\\U\\SSQ\\O\\lS\\SQSX\\W\\S\\aS_"
    "\\S\\WS\\Ua\\WUaUaXlX_S_\\OSSQ\\QUQOQOQjQOQ\\QQQ\\QXQj\\UUZUSaQWnSa^cQZZcZXS_^S^W^a^SZXSaQjZX^"
    "l^WU\\"
    "ZXSQ^S^l^W^j^n^a^n^cXlX_\\O\\cS\\\\_^O^c^c^OZXZXZXZXZXZXZXZXZXZXZXXlX_\\O\\O\\c^O^c^c^"
    "OQjZXZXZXZX"
    "ZXZXZXZXZXZXZXQOQZQQSQQjSXQj\\`^O^a^a^nSa^cSU^S^aU\\ZXSaQjZXUS^c^\\ZXSaSaZX\\Z^O^Q^jUQ^a^OUQ^`"
    "QjQjQXQjQXQjQXQjQXQjQXQjQXQjXlX_\\S\\O\\c^Z^SUZU\\QjZXZXZXZXZXZXZXZXZXZXZXQOQZQ\\SUQj\\nQjS\\^"
    "SU`"
    "U\\QjUZ^c^ZUO^j^Z^cUZZnUXUXUXUXUXUXUXUXZnQ`ZnQ`ZnQ`ZnQ`"
    "ZnSXSXSXSXSXSXSXSXZnSZ\\c\\ZSO\\j\\Z\\cSZ"
    "ZXUUZX\\jSO^jUOZXZlZXQXZXQOQjQOQ\\QjQXQjQXQjQXQjQOQjQXQjXlX_SX\\OSS\\c^nU\\^WU_ZX^l^WU\\ZXSa^"
    "cZX"
    "U_UU^S^WZXS_^S^W^a^S^cXlX_\r\n";

// qvmailindx.dat: the highest ID, then index lines with the date unescaped.
const std::vector<std::string> kOldMailLines = {
    "4711",
    R"(new;4711;anna;Anna;Alt;2024-05-01 10:00;Betreff mit \; Semikolon)",
    R"(in;4700;bert;;;2024-04-30 08:15;a\b)",
    "send,read;90001;carl;;;2024-04-29 12:00;Re: Partie",
    "read;4700;;;;2024-05-02 09:00;",
};
// The mail index file holding kOldMailLines, kept as opaque bytes in the same way.
const std::string kOldMailIndexFile =
    "659eb01f28c41bbbeae1a931af7138d36dafa861\r\nQ\\QUQOQOXlX_^c^SUUQjQ\\QUQOQOQj^O^c^c^OQj\\O^c^c^"
    "O"
    "Qj\\O^aU\\QjQZQXQZQ\\ZlQXQSZlQXQOZXQOQXQ_QXQXQj\\Z^SU\\UZ^S^^^^ZX^l^WU\\ZXSaQjZXSQ^S^l^W^j^n^"
    "a^n"
    "^cXlX_^W^cQjQ\\QUQXQXQj^Z^SUZU\\QjQjQjQZQXQZQ\\ZlQXQ\\ZlQQQXZXQXQ`Q_QOQSQj^OSa^ZXlX_UQ^S^c^"
    "\\Za"
    "UZ^S^O^\\QjQWQXQXQXQOQj^Q^OUZ^aQjQjQjQZQXQZQ\\ZlQXQ\\ZlQZQWZXQOQZQ_QXQXQjSZ^SQ_ZXSX^OUZU\\^W^S"
    "XlX_UZ^S^O^\\QjQ\\QUQXQXQjQjQjQjQZQXQZQ\\ZlQXQSZlQXQZZXQXQWQ_QXQXQjXlX_\r\n";

// The issue's attack: a start position followed by store lines that accept
// a challenge, post a note and resign a game.
const std::string kPlanted =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nANTJmallory\r\n"
    "PAUpwned\nZAU4711;X;\n";

} // namespace

TEST(OldFiles, StoreReadsTheSameAndIsWrittenBackByteForByte)
{
    TempDir dir;
    writeFile(dir / kStoreFileName, kOldStoreFile);
    TLocalStore store(dir.path());
    // LoadMainData reports a status, per-line errors and a count of lines dropped for unknown
    // tags; an old file must produce none of them.
    const auto report = store.LoadMainData();
    ASSERT_EQ(report.status, LoadReport::Status::Ok);
    EXPECT_TRUE(report.lineErrors.empty());
    EXPECT_EQ(report.droppedUnknownTags, 0);
    // MainList keeps each line whole with its three-letter tag, while the per-tag lists below hold
    // the same lines without the tag.
    EXPECT_EQ(store.MainList, kOldStoreLines);
    ASSERT_EQ(store.OwnGames.count(), 1);
    // The record reader unescapes \| in a value, so the opponent comes back with a plain bar.
    EXPECT_EQ(store.OwnGames.at(0).text("gegner"), "Jörg|x");
    // Lists keep their lines raw: \n and \; stay as written and are unescaped only when a field is
    // taken out.
    EXPECT_EQ(store.ZAU, std::vector<std::string>{R"(4711;14340;Gruß\n2. Zeile \; mit Semikolon)"});
    EXPECT_EQ(store.ANT, std::vector<std::string>{"Janna           "});
    EXPECT_EQ(store.AAN,
              std::vector<std::string>{
                  R"(anna;           123S;P;Hallo\nWelt \; und \\ Backslash;;0;0;0;0;0;0;)"});
    EXPECT_EQ(SplitField(store.AAN[0], ';', 4), R"(Hallo\nWelt ; und \\ Backslash)");
    EXPECT_EQ(store.PAU, std::vector<std::string>{R"(Notiz mit \n zwei Zeilen)"});

    // Rebuilding what a server sent leaves such lines as they were.
    EXPECT_EQ(RebuildChallengeLine(store.AAN[0]), store.AAN[0]);
    EXPECT_EQ(RebuildOwnChallengeLine(store.EAN[0]), store.EAN[0]);

    // The record line, with its SPJ tag in front, reproduces the stored line exactly, so writing
    // back cannot reorder or reformat fields.
    EXPECT_EQ("SPJ" + store.OwnGames.at(0).recordLine(), kOldStoreLines[0]);
    ASSERT_EQ(store.writeFile(), StoreError::None);
    // writeFile must produce the very bytes that were read, encoding included.
    EXPECT_EQ(readFile(dir / kStoreFileName), kOldStoreFile);
}

TEST(OldFiles, MailIndexReadsTheSameAndIsWrittenBackByteForByte)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "mail");
    // The index goes into the directory given as the first TMailStore argument.
    writeFile(dir / "mail" / kMailIndexFileName, kOldMailIndexFile);
    TMailStore mail(dir / "mail", dir / "data");
    ASSERT_EQ(mail.load(), StoreError::None);
    // The first file line is the highest ID, so four index lines give four entries.
    ASSERT_EQ(mail.entries().size(), 4u);
    // Subjects are unescaped per field: \; becomes ; while a\b keeps its backslash.
    EXPECT_EQ(mail.entries()[0].subject, "Betreff mit ; Semikolon");
    EXPECT_EQ(mail.entries()[0].date, "2024-05-01 10:00");
    EXPECT_EQ(mail.entries()[1].subject, R"(a\b)");
    EXPECT_EQ(mail.entries()[2].folder, "send,read");
    EXPECT_EQ(mail.entries()[3].box(), "read");
    // highestId comes from the stored first line, 4711, even though the entry at index 2 carries
    // 90001, so loading does not recompute it.
    EXPECT_EQ(mail.stat().highestId, 4711);
    // indexLine must rebuild each old line, unescaped date included, character for character.
    for (std::size_t i = 0; i < mail.entries().size(); ++i)
        EXPECT_EQ(mail.entries()[i].indexLine(), kOldMailLines[i + 1]);
    ASSERT_EQ(mail.save(), StoreError::None);
    EXPECT_EQ(readFile(dir / "mail" / kMailIndexFileName), kOldMailIndexFile);
}

TEST(OldFiles, MoveFilesReadTheSameAndAreWrittenBackByteForByte)
{
    TempDir dir;
    // Move files are named qvz plus the game ID, with extension .zug or .ezf. Their lines end in
    // CRLF, and escapes in them stay raw.
    const std::string zug = "14340;0;1;Gruß\\; und \\n\r\n64440\r\n";
    const std::string ezf = "14340;64440;EZ\\;1\r\n";
    writeFile(dir / "qvz42.zug", zug);
    writeFile(dir / "qvz42.ezf", ezf);
    std::vector<std::string> moves, conditionals;
    // Loading removes only the CRLF; \; and \n stay as written.
    ASSERT_EQ(LoadMoveFile(dir.path(), "42", true, moves, conditionals), StoreError::None);
    EXPECT_EQ(moves, (std::vector<std::string>{"14340;0;1;Gruß\\; und \\n", "64440"}));
    EXPECT_EQ(conditionals, std::vector<std::string>{"14340;64440;EZ\\;1"});

    auto lines = moves;
    // For saving, conditional moves travel in the same list marked by an EZF; prefix, which is
    // stripped when they go to the .ezf file.
    lines.insert(lines.begin(), "EZF;" + conditionals[0]);
    ASSERT_EQ(SaveMoveFile(dir.path(), lines, "42", true), StoreError::None);
    EXPECT_EQ(readFile(dir / "qvz42.zug"), zug);
    EXPECT_EQ(readFile(dir / "qvz42.ezf"), ezf);
}

// Everything a hostile server can put into the store on one sync, rebuilt
// as the dispatcher stores it: after a save and a load nothing was planted.
TEST(HostileServer, PlantedLinesInChallengesAndHeadersStayInsideOneValue)
{
    TempDir dir;
    TLocalStore store(dir.path());
    const std::string oan =
        "mallory;           123S;O;Hallo\r\nANTJmallory;" + kPlanted + ";14;0;0;0;1;0;";
    // RebuildChallengeLine removes CR and LF rather than escaping them, so the planted text is
    // glued to its field. The ; after ZAU4711 still ends field 5.
    const auto challenge = RebuildChallengeLine(oan);
    ASSERT_TRUE(challenge);
    EXPECT_FALSE(HasLineBreak(*challenge));
    // With the breaks gone the fields stay in place: field 1 is the nick, and field 4 is the
    // greeting joined to the text after it.
    EXPECT_EQ(SplitField(*challenge, ';', 1), "mallory");
    EXPECT_EQ(SplitField(*challenge, ';', 4), "HalloANTJmallory");
    EXPECT_EQ(SplitField(*challenge, ';', 5),
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1ANTJmalloryPAUpwnedZAU4711");
    store.AAN.push_back(*challenge);
    // x\; is an escaped semicolon inside field 4, and the planted text follows it.
    const auto own = RebuildOwnChallengeLine("victim;           124W;O;x\\;" + kPlanted);
    ASSERT_TRUE(own);
    store.EAN.push_back(*own);

    // An own-game header has 28 fields. Field 4 (the opponent) and field 20 (the start position)
    // carry the planted line breaks.
    std::vector<std::string> gsh(28);
    gsh[0] = "4711";
    gsh[1] = "W";
    gsh[3] = "mallory\nPAUpwned";
    gsh[19] = kPlanted;
    std::string gshLine;
    for (std::size_t i = 0; i < gsh.size(); ++i)
        gshLine += (i ? ";" : "") + gsh[i];
    ASSERT_NE(GetGamesHeader(store.OwnGames, gshLine, true, "victim"), nullptr);
    // The watched header's ID is followed by a line break, which must be removed for the ID to
    // read as 4712.
    ASSERT_NE(GetWatchHeader(store.WatchedGames,
                             "4712\n;a;b;1;Cup\nZAU4712;X;;*;0;0;0;0;0;0;0;0;" + kPlanted),
              nullptr);
    // The line break in the opponent is dropped, leaving one value.
    EXPECT_EQ(store.OwnGames.at(0).text("gegner"), "malloryPAUpwned");
    EXPECT_EQ(store.WatchedGames.at(0).id, "4712");

    // Each tag's list is saved, and the reload below reads them all back.
    for (auto tag : {kTagEAN, kTagAAN, kTagSPJ, kTagWAJ})
        ASSERT_EQ(store.save(tag), StoreError::None);
    TLocalStore back(dir.path());
    const auto report = back.LoadMainData();
    EXPECT_EQ(report.status, LoadReport::Status::Ok);
    EXPECT_EQ(report.droppedUnknownTags, 0);
    // None of the planted ANT, PAU or ZAU lines may come back as lines of their own.
    EXPECT_TRUE(back.ANT.empty());
    EXPECT_TRUE(back.PAU.empty());
    EXPECT_TRUE(back.ZAU.empty());
    EXPECT_EQ(back.AAN, store.AAN);
    EXPECT_EQ(back.EAN, store.EAN);
    ASSERT_EQ(back.OwnGames.count(), 1);
    ASSERT_EQ(back.WatchedGames.count(), 1);
    EXPECT_EQ(back.OwnGames.at(0).recordLine(), store.OwnGames.at(0).recordLine());
    EXPECT_EQ(back.WatchedGames.at(0).recordLine(), store.WatchedGames.at(0).recordLine());
    // One line each for the EAN, AAN, SPJ and WAJ entries saved above.
    EXPECT_EQ(back.MainList.size(), 4u);
    EXPECT_TRUE(noLineBreak(back.MainList));
}

// Whatever reaches a list unrebuilt still comes back as one line of that
// list; a reader that predates the escape drops the line instead.
TEST(HostileServer, RawLineBreaksInStoreLinesComeBackAsOneLine)
{
    TempDir dir;
    TLocalStore store(dir.path());
    const std::vector<std::string> hostile = {
        "mallory;1;O;x;" + kPlanted,
        std::string("nul\0inside", 10),
        "ends in CR\r",
        "back\\slash \\n \\\\ and LF\n",
    };
    // These lines are set directly, without the rebuild functions, so the raw NUL, CR, LF and
    // backslashes must survive the store's own escaping.
    store.AAN = hostile;
    store.ZAU = {"4711;14340"};
    ASSERT_EQ(store.save(kTagZAU), StoreError::None);
    ASSERT_EQ(store.save(kTagAAN), StoreError::None);

    TLocalStore back(dir.path());
    back.LoadMainData();
    EXPECT_EQ(back.AAN, hostile);
    EXPECT_EQ(back.ZAU, store.ZAU);
    EXPECT_TRUE(back.ANT.empty());
    EXPECT_TRUE(back.PAU.empty());
    EXPECT_EQ(back.MainList, store.MainList);

    std::vector<std::string> fileLines;
    // LoadCodetFile returns the decoded file lines before any tag is read, showing how each list
    // line was written.
    ASSERT_EQ(LoadCodetFile(fileLines, store.storePath()), StoreError::None);
    ASSERT_EQ(fileLines.size(), 1 + hostile.size());
    // The clean ZAU line keeps its tag. Each AAN line holds a NUL, CR, LF or backslash and is
    // written under kTagEscaped instead.
    EXPECT_EQ(fileLines[0], "ZAU4711;14340");
    for (std::size_t i = 1; i < fileLines.size(); ++i)
        EXPECT_EQ(fileLines[i].substr(0, 3), kTagEscaped) << i;
    EXPECT_TRUE(noLineBreak(fileLines));
}

TEST(HostileServer, MoveLinesWithLineBreaksStayOneLineEach)
{
    TempDir dir;
    // Line breaks are dropped from move lines. The first line becomes one conditional move whose
    // inner EZF; stays as text, since only a leading EZF; is a marker. The last line loses its
    // trailing backslash.
    const std::vector<std::string> lines = {"EZF;14340\nEZF;64440", "14340;a\r\nZAU4711;X",
                                            "64440\\"};
    ASSERT_EQ(SaveMoveFile(dir.path(), lines, "42", true), StoreError::None);
    std::vector<std::string> moves, conditionals;
    ASSERT_EQ(LoadMoveFile(dir.path(), "42", true, moves, conditionals), StoreError::None);
    EXPECT_EQ(moves, (std::vector<std::string>{"14340;aZAU4711;X", "64440"}));
    EXPECT_EQ(conditionals, std::vector<std::string>{"14340EZF;64440"});
}

TEST(HostileServer, MailFieldsWithLineBreaksStayOneIndexLine)
{
    TempDir dir;
    TMailStore mail(dir / "mail", dir / "data");
    ASSERT_EQ(mail.load(), StoreError::None);
    // addIncoming splits its input at unescaped ; signs and turns \; into ;. Field 2 loses its LF,
    // so the date gets new;18 appended. Field 3 loses CR and LF, giving evein;19. Field 6 becomes
    // the subject and field 7 the body.
    ASSERT_EQ(
        mail.addIncoming("17;2024-05-01 10:00\nnew\\;18;eve\r\nin\\;19;Eve\n;Evil;Re: x\nsend\\;20;"
                         "Text\nmit Zeilen"),
        StoreError::None);
    ASSERT_EQ(mail.entries().size(), 1u);
    const auto& e = mail.entries()[0];
    EXPECT_EQ(e.date, "2024-05-01 10:00new;18");
    EXPECT_EQ(e.partner, "evein;19");
    EXPECT_EQ(e.firstName, "Eve");
    EXPECT_EQ(e.subject, "Re: xsend;20");
    // Header fields drop line breaks, but the body keeps its LF as the two characters \n.
    EXPECT_EQ(mail.body(0), "Text\\nmit Zeilen");
    EXPECT_FALSE(HasLineBreak(e.indexLine()));
    ASSERT_EQ(mail.save(), StoreError::None);

    TMailStore back(dir / "mail", dir / "data");
    ASSERT_EQ(back.load(), StoreError::None);
    EXPECT_EQ(back.entries(), mail.entries());

    // A ";" in a date no longer moves the subject.
    TMailEntry dated = e;
    // indexLine escapes a ; in the date, so fromIndexLine still finds the subject in its own
    // field.
    dated.date = "1;2";
    EXPECT_EQ(TMailEntry::fromIndexLine(dated.indexLine()), dated);
}

TEST(HostileServer, PinboardNoteWithLineBreaksStaysOneNote)
{
    TempDir dir;
    TPinboard board(dir.path());
    const std::string clean =
        PadRight("12", 6) + "2024-05-01 10:00" + PadRight("anna", 15) + R"(Text\nmit Zeile)";
    board.append(clean);
    // The ID column, 1 LF 3 padded to 6, loses its LF and is padded again to 6 as 13. The nick
    // loses its CR. The LF in the text is dropped, so the text 14 that follows becomes part of the
    // note's text.
    board.append(PadRight("1\n3", 6) + "2024-05-01 10:00" + PadRight("eve\r", 15) + "Text\n" +
                 PadRight("14", 6));
    ASSERT_EQ(board.lines().size(), 2u);
    EXPECT_EQ(board.lines()[0], clean);
    EXPECT_EQ(board.lines()[1],
              PadRight("13", 6) + "2024-05-01 10:00" + PadRight("eve", 15) + "Text14    ");
    // ParsePinnLine still finds the nick at its fixed offset because each column was padded back
    // to its width.
    EXPECT_EQ(ParsePinnLine(board.lines()[1]).nick, "eve");
    ASSERT_EQ(board.save(), StoreError::None);
    TPinboard back(dir.path());
    ASSERT_EQ(back.load(), StoreError::None);
    EXPECT_EQ(back.lines(), board.lines());
}
