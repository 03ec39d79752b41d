/*
 * Tests how game records are filled: GetGamesHeader reads an own-game header line and
 * GetWatchHeader a watched-game line into a TGameList. RecordFromLine reads a stored record line,
 * and GetSpielStat derives a game's state from its fields and the queue of pending moves. Header
 * fields are numbered, and own and watched lines place the same record fields at different
 * numbers. kNow is passed in as the clock so time-derived fields are fixed.
 */
#include "store/spieleobj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::store;

namespace {

// Own-game header line with the fields given by number; the others empty.
std::string headerLine(std::initializer_list<std::pair<int, std::string>> fields)
{
    // Field numbers count from 1, and fields not given stay empty.
    std::vector<std::string> f(28);
    for (const auto& [n, v] : fields)
        f[static_cast<std::size_t>(n - 1)] = v;
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i)
        line += (i ? ";" : "") + f[i];
    return line;
}

const TDateTime kNow = EncodeDateTime(2024, 5, 1, 12, 0, 0);

} // namespace

TEST(GameHeader, OwnLineFillsTheRecord)
{
    TGameList own;
    const auto line = headerLine({{1, "123456"},
                                  {2, "s"},
                                  {3, "R"},
                                  {4, "anna\\;b"},
                                  {5, "7"},
                                  {7, "Cup"},
                                  {8, "10"},
                                  {9, "5"},
                                  {11, "-1"},
                                  {18, "1"},
                                  {22, "3600"},
                                  {23, "1500"},
                                  {25, "240501103000"},
                                  {26, "300"}});
    TSpieleObj* g = GetGamesHeader(own, line, true, "ich", kNow);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->id, "123456");
    EXPECT_EQ(g->fields.character("farbe"), 'S');
    EXPECT_FALSE(g->IAmWhite);
    EXPECT_EQ(g->text("gegner"), "anna;b");
    EXPECT_EQ(g->text("namew"), "anna;b");
    EXPECT_EQ(g->text("names"), "ich");
    EXPECT_EQ(g->MoveNumber, 4u);
    // An empty result field reads as *.
    EXPECT_EQ(g->text("ergebnis"), "*");
    EXPECT_TRUE(g->fields.boolean("darfabbrechen"));
    EXPECT_TRUE(g->SeenInRun);
    // OpponentOverTime is expected with field 11 at -1.
    EXPECT_TRUE(g->OpponentOverTime);
    EXPECT_EQ(g->integer("EloW"), 1500);
    EXPECT_EQ(g->integer("gesamtspielzeit"), 300);
    // Field 25 is written without separators and with a two-digit year. Field 22 gives 3600
    // seconds, so ShowDeadline is kNow plus one hour, and ubdat takes kNow itself.
    EXPECT_EQ(FormatDateTime(g->fields.dateTime("LastZugDat")), "2024-05-01 10:30:00");
    EXPECT_EQ(FormatDateTime(g->ShowDeadline), "2024-05-01 13:00:00");
    EXPECT_EQ(g->fields.dateTime("ubdat"), kNow);

    // The second line of the same game: skipped fields keep their values.
    GetGamesHeader(own, headerLine({{1, "123456"}, {5, "8"}, {25, "2405011030"}}), false, "ich",
                   kNow);
    ASSERT_EQ(own.count(), 1);
    EXPECT_EQ(g->fields.character("farbe"), 'S');
    EXPECT_EQ(g->text("gegner"), "anna;b");
    EXPECT_EQ(g->text("turnier"), "Cup");
    EXPECT_EQ(g->integer("EloW"), 1500);
    EXPECT_EQ(FormatDateTime(g->fields.dateTime("LastZugDat")), "2024-05-01 10:30:00");
    EXPECT_EQ(g->integer("aktanzzug"), 8);
}

TEST(GameHeader, WatchedLineAndStoredRecords)
{
    TGameList watched;
    TSpieleObj* w =
        GetWatchHeader(watched, "77;weiss;schwarz;5;Open;*;0;1;2;3;4;5;6;7;RNBQKBNR", kNow);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsWatched);
    EXPECT_TRUE(w->IsChess960);
    EXPECT_EQ(w->integer("aktbedenkzeit"), 7);
    EXPECT_EQ(GetSpielStat(*w, {}).code, kStatSchwarzAmZug);

    TGameList back;
    std::string error;
    // Reading the record line back restores the derived members: IsChess960, move 3 from 5 plies,
    // and the full start position built from the back rank.
    TSpieleObj* r = RecordFromLine(back, w->recordLine(), true, &error);
    ASSERT_NE(r, nullptr) << error;
    EXPECT_EQ(r->id, "77");
    EXPECT_TRUE(r->IsChess960);
    EXPECT_EQ(r->MoveNumber, 3u);
    EXPECT_EQ(r->startPositionText(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(r->recordLine(), w->recordLine());

    // A record with no ID and one naming an unknown field are both refused, the second with its
    // error text. Neither is added, so the list keeps one game.
    EXPECT_EQ(RecordFromLine(back, TSpieleObj().recordLine(), false, &error), nullptr); // no id
    EXPECT_EQ(RecordFromLine(back, "ID|S|1|WHAT|S|x|", false, &error), nullptr);
    EXPECT_EQ(error, "Parameter WHAT nicht definiert.");
    EXPECT_EQ(back.count(), 1);
    // A watched line with an empty ID yields no record.
    EXPECT_EQ(GetWatchHeader(back, ";x", kNow), nullptr);
}

TEST(GameHeader, SpielStatCodes)
{
    struct Row {
        const char* name;
        char farbe;
        int plies;
        const char* status;
        const char* result;
        bool queued;
        int code;
    };
    const Row rows[] = {
        {"white, nothing played: my move", 'W', 0, "", "*", false, kStatAmZug},
        {"black after 3 plies: my move", 'S', 3, "", "*", false, kStatAmZug},
        {"white after 1 ply: opponent", 'W', 1, "", "*", false, kStatGegnerAmZug},
        {"my move with a queued move", 'W', 2, "", "*", true, kStatSynchronisieren},
        {"queued move of the opponent's turn does not count", 'S', 2, "", "*", true,
         kStatGegnerAmZug},
        {"draw offer pending", 'W', 1, "R", "*", false, kStatRemisangebot},
        {"I offered a draw", 'W', 0, "P", "*", true, kStatRemisangeboten},
        {"ended by status", 'W', 0, "E", "*", false, kStatBeendet},
        {"result beats a draw offer", 'W', 0, "R", "1-0", false, kStatBeendet},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TGameList own;
        auto& g = own.add("42");
        g.fields.setCharacter("farbe", row.farbe);
        g.fields.setInteger("aktanzzug", row.plies);
        g.fields.setText("status", row.status);
        g.fields.setText("ergebnis", row.result);
        // 420;first shares the prefix 42 but must not match game 42; only 42;second at index 3
        // does.
        std::vector<std::string> zau = {"41;x", "420;first", "9;y"};
        if (row.queued) zau.push_back("42;second");
        // The callback turns a text key into a label; wrapping it in < > shows which key was asked
        // for.
        const auto st = GetSpielStat(g, zau, [](std::string_view key) {
            std::string t = "<";
            t.append(key);
            t.append(">");
            return t;
        });
        EXPECT_EQ(st.code, row.code);
        if (row.code == kStatSynchronisieren) {
            EXPECT_EQ(st.queueIndex, 3); // searched from the last entry
        }
        if (row.code == kStatBeendet) {
            EXPECT_EQ(st.text, "<beendet> (" + std::string(row.result) + ")");
        }
    }
}

TEST(GameHeader, ListKeepsOrderAndStablePointers)
{
    TGameList list;
    // add returns a reference to the stored game, and the pointer taken from it must stay valid
    // after another game is removed.
    TSpieleObj* a = &list.add("1");
    list.add("2");
    list.add("3");
    // remove reports whether a game with that ID was there.
    EXPECT_TRUE(list.remove("2"));
    EXPECT_FALSE(list.remove("2"));
    EXPECT_EQ(list.find("1"), a);
    EXPECT_EQ(list.at(1).id, "3");
    EXPECT_EQ(list.find("01"), nullptr); // ids match exactly
}

TEST(GameHeader, EveryNumericFieldLandsInItsOwnRecordField)
{
    // A distinct number in each field shows a shifted or swapped field at once.
    const std::pair<int, const char*> own[] = {
        {5, "aktanzzug"},
        {8, "anztagefuerzuege"},
        {9, "anzzuegefuertage"},
        {10, "eigresttage"},
        {11, "gegresttage"},
        {12, "eigrestzuege"},
        {13, "gegrestzuege"},
        {14, "rapid_restzeitw"},
        {15, "rapid_restzeits"},
        {16, "endestatus"},
        {19, "aktbedenkzeit"},
        {21, "rapid_gesamtzeit"},
        {22, "ShowSek"},
        {23, "EloW"},
        {24, "EloS"},
        {26, "gesamtspielzeit"},
        {27, "eigrestspielzeit"},
        {28, "gegrestspielzeit"},
    };
    // Field n gets 100 + n, so a value read from the wrong field shows the number of the field it
    // came from.
    std::vector<std::string> f(28);
    f[0] = "5";
    for (const auto& [n, name] : own)
        f[static_cast<std::size_t>(n - 1)] = std::to_string(100 + n);
    f[5] = "Urlaub bis 3.5.";
    f[6] = "Pokal";
    f[16] = "1/2";
    f[19] = "RNBQKBNR";
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i)
        line += (i ? ";" : "") + f[i];
    TGameList games;
    const TSpieleObj* g = GetGamesHeader(games, line, false, "ich", kNow);
    ASSERT_NE(g, nullptr);
    for (const auto& [n, name] : own) {
        SCOPED_TRACE(name);
        EXPECT_EQ(g->integer(name), 100 + n);
    }
    EXPECT_EQ(g->text("urlaub"), "Urlaub bis 3.5.");
    EXPECT_EQ(g->text("turnier"), "Pokal");
    EXPECT_EQ(g->text("ergebnis"), "1/2");
    EXPECT_EQ(g->text("startfen"), "RNBQKBNR");
    // The own start field holds only a back rank, which marks Chess960. The watched line below
    // carries a full FEN and does not.
    EXPECT_TRUE(g->IsChess960);

    // Watched lines put plies in field 4 instead of 5, endestatus in 7 instead of 16, and
    // aktbedenkzeit in 14 instead of 19.
    const std::pair<int, const char*> watched[] = {
        {4, "aktanzzug"},        {7, "endestatus"},    {8, "anztagefuerzuege"},
        {9, "anzzuegefuertage"}, {10, "eigresttage"},  {11, "gegresttage"},
        {12, "eigrestzuege"},    {13, "gegrestzuege"}, {14, "aktbedenkzeit"},
    };
    TGameList watchedGames;
    const TSpieleObj* w = GetWatchHeader(
        watchedGames,
        "9;weiss;schwarz;104;Open;0-1;107;108;109;110;111;112;113;114;8/8/8/8/8/8/8/K6k w - - 0 1",
        kNow);
    ASSERT_NE(w, nullptr);
    for (const auto& [n, name] : watched) {
        SCOPED_TRACE(name);
        EXPECT_EQ(w->integer(name), 100 + n);
    }
    EXPECT_EQ(w->text("namew"), "weiss");
    EXPECT_EQ(w->text("names"), "schwarz");
    EXPECT_EQ(w->text("turnier"), "Open");
    EXPECT_EQ(w->text("ergebnis"), "0-1");
    EXPECT_EQ(w->text("startfen"), "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_FALSE(w->IsChess960);
}
