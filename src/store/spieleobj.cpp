/*
 * Builds and updates the game records of a TGameList from three kinds of input, and derives each
 * game's display state. Server header lines reach GetGamesHeader or GetWatchHeader, which find or
 * create the record by id and then hand the line to SplittSpielLine or SplittWatchLine. Stored
 * record lines reach RecordFromLine, which reads them into a fresh TSaveObj and calls
 * computeDerived. Each path ends by recomputing the in-memory id, MoveNumber and IsChess960 from
 * the fields, so those copies follow the stored values. GetSpielStat combines a record's fields
 * with the queued-move lines to choose a state code and its text.
 */
#include "store/spieleobj.h"

#include "store/fields.h"

#include <algorithm>
#include <cctype>

namespace qv::store {
namespace {

bool allDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "yymmddhhnnss", year 2000 + yy; nullopt for another length or a bad date.
std::optional<TDateTime> serverStamp(std::string_view s)
{
    // two(i) reads the digits at i and i+1, so a text ending in "59" gives second 59.
    // TryEncodeDateTime turns an impossible month, day or time into nullopt, the same result as a
    // malformed stamp.
    if (s.size() != 12 || !allDigits(s)) return std::nullopt;
    auto two = [&](std::size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
    return TryEncodeDateTime(2000 + two(0), two(2), two(4), two(6), two(8), two(10));
}

} // namespace

// fields is already built from kSpieleSchema by its member initializer; clearing the flag makes a
// new record start unmodified.
TSpieleObj::TSpieleObj()
{
    fields.setModified(false);
}

void TSpieleObj::computeDerived()
{
    id = fields.text("id");
    // Widening to 64 bits keeps plies + 1 from overflowing at the int32 maximum. The halving maps
    // plies 0, 1, 2, 3, 4 to move numbers 0, 1, 1, 2, 2.
    const std::int32_t plies = fields.integer("aktanzzug");
    MoveNumber = static_cast<std::uint32_t>((static_cast<std::int64_t>(plies) + 1) / 2);
    // Only an eight-character startfen (a back rank) marks Chess960; an empty startfen or a full
    // FEN does not.
    IsChess960 = fields.text("startfen").size() == 8;
    IAmWhite = fields.character("farbe") == 'W';
    // Over time means both time-control counters are at least 1 and the opponent's remaining days
    // have gone negative.
    OpponentOverTime = fields.integer("anztagefuerzuege") >= 1 &&
                       fields.integer("anzzuegefuertage") >= 1 && fields.integer("gegresttage") < 0;
    // ShowDeadline is only touched when ShowSek is positive, otherwise it keeps its earlier value.
    // ShowSek 3600 adds 3600 / 86400 of a day, one hour, to ubdat.
    if (fields.integer("ShowSek") > 0)
        ShowDeadline = fields.dateTime("ubdat") + fields.integer("ShowSek") / 86400.0;
}

TSpieleObj* TGameList::find(std::string_view id)
{
    const int i = indexOf(id);
    // Each record lives in its own heap block, so the pointer stays valid while other records are
    // added or removed.
    return i < 0 ? nullptr : m_games[static_cast<std::size_t>(i)].get();
}

const TSpieleObj* TGameList::find(std::string_view id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_games[static_cast<std::size_t>(i)].get();
}

int TGameList::indexOf(std::string_view id) const
{
    // Returns the first match, so if append stores a second record with the same id, find and
    // remove reach only the earlier one.
    for (std::size_t i = 0; i < m_games.size(); ++i)
        if (m_games[i]->id == id) return static_cast<int>(i);
    return -1;
}

TSpieleObj& TGameList::add(std::string_view id)
{
    // There is no check for an existing id; GetGamesHeader and GetWatchHeader call find first.
    auto game = std::make_unique<TSpieleObj>();
    game->fields.setText("id", id);
    game->id = std::string(id);
    m_games.push_back(std::move(game));
    return *m_games.back();
}

TSpieleObj& TGameList::append(TSpieleObj game)
{
    m_games.push_back(std::make_unique<TSpieleObj>(std::move(game)));
    return *m_games.back();
}

bool TGameList::remove(std::string_view id)
{
    const int i = indexOf(id);
    if (i < 0) return false;
    removeAt(i);
    return true;
}

void TGameList::removeAt(int index)
{
    // An index outside 0..count()-1 is ignored without error.
    if (index >= 0 && index < count()) m_games.erase(m_games.begin() + index);
}

std::vector<std::string> TGameList::recordLines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_games.size());
    for (const auto& g : m_games)
        lines.push_back(g->recordLine());
    return lines;
}

void SplittSpielLine(TSpieleObj& game, std::string_view line, std::string_view ownNick)
{
    // f(n) takes the n-th ";"-separated field of line, with the numbering used below, and cleans
    // it before it is stored.
    auto f = [&](int n) { return CleanField(SplitField(line, ';', n)); };
    auto& d = game.fields;

    d.setText("id", f(1));
    // Only the first character counts and is upper-cased, so "w" and "W" both store 'W'. An empty
    // field keeps the stored colour.
    if (const auto farbe = f(2); !farbe.empty())
        d.setCharacter("farbe",
                       static_cast<char>(std::toupper(static_cast<unsigned char>(farbe[0]))));
    // IAmWhite must be set before namew and names, which depend on it. With an empty colour field
    // it reflects the colour already stored.
    game.IAmWhite = d.character("farbe") == 'W';
    d.setText("status", f(3));
    if (const auto gegner = f(4); !gegner.empty()) {
        d.setText("gegner", gegner);
        // The own nick goes to the side this player holds: namew for 'W' with the opponent in
        // names, otherwise the reverse.
        d.setText("namew", game.IAmWhite ? std::string(ownNick) : gegner);
        d.setText("names", game.IAmWhite ? gegner : std::string(ownNick));
    }
    // IntOr gives 0 for an empty or non-numeric field, so the integer fields are always
    // overwritten, unlike the optional text fields.
    d.setInteger("aktanzzug", IntOr(f(5)));
    d.setText("urlaub", f(6));
    if (const auto turnier = f(7); !turnier.empty()) d.setText("turnier", turnier);
    static constexpr const char* kCounters[] = {
        "anztagefuerzuege", "anzzuegefuertage", "eigresttage",     "gegresttage", "eigrestzuege",
        "gegrestzuege",     "rapid_restzeitw",  "rapid_restzeits", "endestatus"};
    // Fields 8 to 16 map in order onto kCounters, so the table order must follow the line's field
    // order.
    for (int i = 0; i < 9; ++i)
        d.setInteger(kCounters[i], IntOr(f(8 + i)));
    // An empty result keeps the stored one. A record without any result gets "*", which
    // GetSpielStat reads as a running game.
    if (const auto ergebnis = f(17); !ergebnis.empty())
        d.setText("ergebnis", ergebnis);
    else if (d.text("ergebnis").empty())
        d.setText("ergebnis", "*");
    // Only the exact text "1" allows aborting; anything else, including empty, clears it.
    d.setBoolean("darfabbrechen", f(18) == "1");
    d.setInteger("aktbedenkzeit", IntOr(f(19)));
    if (const auto startfen = f(20); !startfen.empty()) d.setText("startfen", startfen);
    d.setInteger("rapid_gesamtzeit", IntOr(f(21)));
    d.setInteger("ShowSek", IntOr(f(22)));
    // Unlike computeDerived this is set even for ShowSek 0, which makes the deadline equal ubdat.
    // GetGamesHeader sets ubdat to the receive time before calling.
    game.ShowDeadline = d.dateTime("ubdat") + d.integer("ShowSek") / 86400.0;
    if (const auto elo = f(23); !elo.empty()) d.setInteger("EloW", IntOr(elo));
    if (const auto elo = f(24); !elo.empty()) d.setInteger("EloS", IntOr(elo));
    // LastZugDat changes only for a valid twelve-digit stamp; otherwise the stored date stays.
    if (const auto stamp = serverStamp(f(25))) d.setDateTime("LastZugDat", *stamp);
    d.setInteger("gesamtspielzeit", IntOr(f(26)));
    d.setInteger("eigrestspielzeit", IntOr(f(27)));
    d.setInteger("gegrestspielzeit", IntOr(f(28)));

    game.id = d.text("id");
    const std::int32_t plies = d.integer("aktanzzug");
    game.MoveNumber = static_cast<std::uint32_t>((static_cast<std::int64_t>(plies) + 1) / 2);
    game.IsChess960 = d.text("startfen").size() == 8;
}

void SplittWatchLine(TSpieleObj& game, std::string_view line)
{
    auto f = [&](int n) { return CleanField(SplitField(line, ';', n)); };
    auto& d = game.fields;
    // Unlike SplittSpielLine, every field here is overwritten, empty or not, and no colour is
    // read. Fields 7 to 14 fill kCounters in order.
    d.setText("id", f(1));
    d.setText("namew", f(2));
    d.setText("names", f(3));
    d.setInteger("aktanzzug", IntOr(f(4)));
    d.setText("turnier", f(5));
    d.setText("ergebnis", f(6));
    static constexpr const char* kCounters[] = {
        "endestatus",  "anztagefuerzuege", "anzzuegefuertage", "eigresttage",
        "gegresttage", "eigrestzuege",     "gegrestzuege",     "aktbedenkzeit"};
    for (int i = 0; i < 8; ++i)
        d.setInteger(kCounters[i], IntOr(f(7 + i)));
    d.setText("startfen", f(15));

    game.id = d.text("id");
    const std::int32_t plies = d.integer("aktanzzug");
    game.MoveNumber = static_cast<std::uint32_t>((static_cast<std::int64_t>(plies) + 1) / 2);
    game.IsChess960 = d.text("startfen").size() == 8;
}

TSpieleObj* GetGamesHeader(TGameList& ownGames, std::string_view line, bool seen,
                           std::string_view ownNick, TDateTime now)
{
    const std::string id = CleanField(SplitField(line, ';', 1));
    // An empty id makes no record, so a blank or malformed line leaves ownGames unchanged.
    if (id.empty()) return nullptr;
    TSpieleObj* game = ownGames.find(id);
    if (!game) game = &ownGames.add(id);
    // ubdat is set first because SplittSpielLine derives ShowDeadline from it.
    game->fields.setDateTime("ubdat", now);
    SplittSpielLine(*game, line, ownNick);
    // SeenInRun is only set here, never cleared, so a false seen leaves an earlier true in place.
    if (seen) game->SeenInRun = true;
    auto& d = game->fields;
    game->OpponentOverTime = d.integer("anztagefuerzuege") >= 1 &&
                             d.integer("anzzuegefuertage") >= 1 && d.integer("gegresttage") < 0;
    return game;
}

TSpieleObj* GetWatchHeader(TGameList& watchedGames, std::string_view line, TDateTime now)
{
    const std::string id = CleanField(SplitField(line, ';', 1));
    if (id.empty()) return nullptr;
    TSpieleObj* game = watchedGames.find(id);
    if (!game) game = &watchedGames.add(id);
    game->IsWatched = true;
    SplittWatchLine(*game, line);
    // Here ubdat is set after the line, since SplittWatchLine does not read it.
    game->fields.setDateTime("ubdat", now);
    return game;
}

TSpieleObj* RecordFromLine(TGameList& games, std::string_view line, bool watched,
                           std::string* error)
{
    // The record is built apart from the list, so a line that fails part way leaves no half-read
    // record in games.
    TSpieleObj game;
    if (auto err = game.fields.readRecordLine(line)) {
        if (error) *error = *err;
        return nullptr;
    }
    if (game.fields.text("id").empty()) return nullptr;
    game.IsWatched = watched;
    game.computeDerived();
    // Reading the line marked fields modified. A freshly loaded record is not a change, so the
    // flag is cleared.
    game.fields.setModified(false);
    return &games.append(std::move(game));
}

TSpielStat GetSpielStat(const TSpieleObj& game, const std::vector<std::string>& zau,
                        const StateTextLookup& lookup)
{
    // Without a lookup the key is the text, so result "1-0" gives "beendet (1-0)".
    auto textOf = [&](std::string_view key) { return lookup ? lookup(key) : std::string(key); };
    TSpielStat st;
    const auto& d = game.fields;
    const std::int32_t plies = d.integer("aktanzzug");
    const std::string& result = d.text("ergebnis");
    auto ended = [&] {
        st.code = kStatBeendet;
        st.text = textOf("beendet") + " (" + result + ")";
    };

    if (game.IsWatched) {
        if (result != "*") {
            ended();
        } else if (plies % 2 != 0) {
            st.code = kStatSchwarzAmZug;
            st.text = textOf("SchwarzamZug");
        } else {
            st.code = kStatWeissAmZug;
            st.text = textOf("WeissamZug");
        }
        return st;
    }

    const bool white = d.character("farbe") == 'W';
    // White moves on an even ply count and Black on an odd one. For example, farbe 'W' with 4
    // plies is my move, and with 5 it is the opponent's.
    const bool myMove = (white && plies % 2 == 0) || (!white && plies % 2 != 0);
    if (!myMove) {
        st.code = kStatGegnerAmZug;
        st.text = textOf("GegneramZug");
    } else {
        st.code = kStatAmZug;
        st.text = textOf("AmZug");
        // The search runs from the end, so the last queued line for this game gives queueIndex.
        // Field 1 of each line is compared uncleaned with the in-memory id.
        for (int i = static_cast<int>(zau.size()) - 1; i >= 0; --i) {
            if (SplitField(zau[static_cast<std::size_t>(i)], ';', 1) == game.id) {
                st.code = kStatSynchronisieren;
                st.text = textOf("Synchronisieren");
                st.queueIndex = i;
                break;
            }
        }
    }
    // Later checks override earlier ones. A draw offer replaces the move state, and an end
    // replaces everything while keeping any queueIndex already set.
    const std::string& status = d.text("status");
    if (status == "R") {
        st.code = kStatRemisangebot;
        st.text = textOf("Remisangebot");
    }
    if (status == "P") {
        st.code = kStatRemisangeboten;
        st.text = textOf("Remisangeboten");
    }
    // Status E or any result other than "*" ends the game, an empty result included.
    if (status == "E" || result != "*") ended();
    return st;
}

} // namespace qv::store
