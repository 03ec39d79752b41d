#pragma once

// The PGN game header record and the reader of one tag line.

#include "chess/schachbrett.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::chess {

// Game header. Numbers are 0 when unknown. otherTags is not owned: when the
// owner attaches a list, tag lines this record has no field for are kept
// there whole and in order.
struct TEventData {
    std::string white = "N.N.";
    std::string black = "N.N.";
    std::string event;
    std::string annotator;
    std::string site;
    std::string result = "*";
    std::string eco;
    std::string whiteDifferenceToGmt;
    std::string blackDifferenceToGmt;
    std::string dateTimeFormat;
    std::string gameId;
    std::int16_t dateYear = 0;
    std::int16_t dateMonth = 0;
    std::uint16_t dateDay = 0;
    std::int16_t round = 0;
    std::int16_t whiteElo = 0;
    std::int16_t blackElo = 0;
    std::uint16_t moveCount = 0; // PlyCount / 2 + 1
    std::int16_t eventDateYear = 0;
    std::int16_t eventDateMonth = 0;
    std::int16_t eventDateDay = 0;
    std::string fen;
    std::int16_t timeControlBase = 0;
    std::int16_t timeControlIncrement = 0;
    std::string metaDescription;
    std::string metaKeywords;
    std::string whiteClubId;
    std::string blackClubId;
    std::vector<std::string>* otherTags = nullptr;
    // Two texts and a byte the owner keeps beside the header; ResetEventData
    // keeps keptText and keptFlag and empties clearedText.
    std::string keptText;
    std::string clearedText;
    std::uint8_t keptFlag = 0;

    bool operator==(const TEventData&) const = default;
};

// All header fields to their reset values ("N.N." players, result "*");
// an attached otherTags list is emptied but stays attached.
void ResetEventData(TEventData& event);

// Sets the field one tag line names; the tag name is matched without regard
// to case. Unknown tags go whole to event.otherTags when one is attached.
// Unreadable numbers become 0. Never fails.
void ReadTagLine(TEventData& event, std::string_view line);

// The text after the first double quote up to the next one (or the end of
// the line); empty when the line has no double quote.
std::string QuotedValue(std::string_view line);

// True when the file has an "[Event " line within its first 1000 lines, or
// has no non-empty line at all; false when it cannot be read.
bool LooksLikePgnFile(const std::string& fileName);

// What a notation component keeps per game besides its moves.
struct TPartiedaten {
    TEventData eventData;
    TSchachbrett startBoard = StartBoard;
    TZug startZug{};
    std::int16_t firstMoveNumber = 1;
    std::string preGameComment;

    bool operator==(const TPartiedaten&) const = default;
};

} // namespace qv::chess
