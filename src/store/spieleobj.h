#pragma once

// One game as the server describes it, and the two collections of games.
//
// The persisted fields live in a TSaveObj with kSpieleSchema; the order of
// the schema is the order of the stored line and must not change. Field
// names are matched case-insensitively ("aktfen", "AKTFEN"). Note that
// startfen is declared I but holds text: empty for the standard position,
// eight letters for a Chess960 back rank, otherwise a FEN.
//
// Own-game header line (payload of GSH and NEZ) and watched-game header line
// (GVG and NEW) are ";"-separated and read with SplitField; the field rules
// are in SplittSpielLine / SplittWatchLine.

#include "store/saveobj.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

inline constexpr std::string_view kSpieleSchema =
    "id|S;farbe|C;gegner|S;namew|S;names|S;status|S;aktanzzug|I;oldanzzug|I;"
    "urlaub|S;turnier|S;ubdat|D;ergebnis|S;anztagefuerzuege|I;anzzuegefuertage|I;"
    "eigresttage|I;gegresttage|I;eigrestzuege|I;gegrestzuege|I;rapid_restzeitw|I;"
    "rapid_restzeits|I;endestatus|I;aktbedenkzeit|I;startfen|I;aktfen|S;"
    "darfabbrechen|B;canbzreklam|B;rapid_gesamtzeit|I;ShowSek|I;EloW|I;EloS|I;"
    "LastZugDat|D;LastZugPgn|S;eigrestspielzeit|I;gegrestspielzeit|I;gesamtspielzeit|I";

// A game record: a regular value. The derived values are recomputed by
// computeDerived() (after reading a stored line) and by the header readers.
class TSpieleObj {
public:
    TSpieleObj();

    // Shorthands for fields.text(name) etc.
    const std::string& text(std::string_view name) const { return fields.text(name); }
    std::int32_t integer(std::string_view name) const { return fields.integer(name); }

    // MoveNumber, IsChess960, IAmWhite, OpponentOverTime and, when ShowSek > 0,
    // ShowDeadline from the stored fields.
    void computeDerived();

    // startfen, or for a Chess960 record the FEN built from its back rank.
    std::string startPositionText() const;

    std::string recordLine() const { return fields.recordLine(); }

    TSaveObj fields{kSpieleSchema};

    // In memory only.
    std::string id; // copy of field id, the key in its collection
    bool IsWatched = false;
    bool IAmWhite = false;
    bool IsChess960 = false;
    std::uint32_t MoveNumber = 0; // (aktanzzug + 1) div 2
    bool OpponentOverTime = false;
    TDateTime ShowDeadline = 0; // ubdat + ShowSek seconds
    bool SeenInRun = false;     // listed in the current header run (GHS/GSH/GSX)

    bool operator==(const TSpieleObj&) const = default;
};

// Records keyed by id (exact, case-sensitive), in insertion order. Pointers
// returned stay valid until that record is removed.
class TGameList {
public:
    TSpieleObj* find(std::string_view id);
    const TSpieleObj* find(std::string_view id) const;
    int indexOf(std::string_view id) const; // -1 when missing
    TSpieleObj& at(int index) { return *m_games.at(static_cast<std::size_t>(index)); }
    const TSpieleObj& at(int index) const { return *m_games.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(m_games.size()); }

    // Appends a new record with that id (fields id and derived id set).
    TSpieleObj& add(std::string_view id);
    // Appends a finished record (its id must be set).
    TSpieleObj& append(TSpieleObj game);
    bool remove(std::string_view id);
    void removeAt(int index);
    void clear() { m_games.clear(); }

    // The stored lines (record lines) of all records, in order.
    std::vector<std::string> recordLines() const;

    auto begin() { return m_games.begin(); }
    auto end() { return m_games.end(); }
    auto begin() const { return m_games.begin(); }
    auto end() const { return m_games.end(); }

private:
    std::vector<std::unique_ptr<TSpieleObj>> m_games;
};

// Applies the own-game header line field by field to game. Every field is
// cleaned first (CleanField): whatever the server sends stays one value of
// the record, and the record stays one line of the store. ownNick orders
// namew/names by colour; now is the receive time used for ShowDeadline.
void SplittSpielLine(TSpieleObj& game, std::string_view line, std::string_view ownNick);
void SplittWatchLine(TSpieleObj& game, std::string_view line);

// Finds or creates the own record of field 1, sets ubdat to now, applies the
// line, sets SeenInRun when seen is given, recomputes OpponentOverTime.
// An empty field 1 makes no record and returns nullptr.
TSpieleObj* GetGamesHeader(TGameList& ownGames, std::string_view line, bool seen,
                           std::string_view ownNick, TDateTime now = NowDateTime());
// Finds or creates the watched record of field 1, marks it watched, applies
// the line, sets ubdat to now. nullptr for an empty field 1.
TSpieleObj* GetWatchHeader(TGameList& watchedGames, std::string_view line,
                           TDateTime now = NowDateTime());

// Creates a record from a stored line and appends it to games. A record
// without id is dropped (nullptr, no error). A line with an unknown field or
// type letter gives the SaveError text in *error and nullptr.
TSpieleObj* RecordFromLine(TGameList& games, std::string_view line, bool watched,
                           std::string* error = nullptr);

// Game state codes of GetSpielStat.
enum SpielStatCode : int {
    kStatNone = 0,
    kStatGegnerAmZug = 1,     // "GegneramZug"
    kStatAmZug = 2,           // "AmZug"
    kStatSynchronisieren = 3, // "Synchronisieren": my move and one queued
    kStatBeendet = 4,         // "beendet" + " (" + result + ")"
    kStatRemisangebot = 5,    // "Remisangebot": status R
    kStatRemisangeboten = 6,  // "Remisangeboten": status P
    kStatWeissAmZug = 7,      // "WeissamZug"
    kStatSchwarzAmZug = 8,    // "SchwarzamZug"
};

struct TSpielStat {
    std::string text;
    int code = kStatNone;
    int queueIndex = -1; // index into ZAU of the queued move (code 3)
};

// Maps a state key ("AmZug", "beendet", ...) to its display text; the
// language table provides it. Without one the key itself is the text.
using StateTextLookup = std::function<std::string(std::string_view key)>;

// zau: the queued moves, field 1 of each line the game id.
TSpielStat GetSpielStat(const TSpieleObj& game, const std::vector<std::string>& zau,
                        const StateTextLookup& lookup = {});

} // namespace qv::store
