#pragma once

// The server's view of a game's position: start it from the stored start
// text, replay the stored move codes and try a new one. All legality comes
// from the client's rules library; this file only speaks the five-character
// move codes of the protocol.
//
// A move code is from-square and to-square as two digits each, 10 * rank +
// file counted from 0 (a1 "00", e4 "34", h8 "77"), and a code character: "D",
// "T", "L", "S" promote to queen, rook, bishop, knight, "F" is a Chess960
// castling (to-square = the king's destination), anything else an ordinary
// move.

#include "chess/schachbrett.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::server {

enum class GameEnd { None, Mate, Stalemate, NoMaterial };

struct PlayedMove {
    std::string san;
    bool check = false;
    GameEnd end = GameEnd::None;
};

class GamePosition {
public:
    // startPos: empty for the standard position, eight letters for a Chess960
    // back rank, else a FEN. nullopt when it cannot be read.
    static std::optional<GamePosition> fromStart(std::string_view startPos);

    // Plays the move when it is legal for the side to move; nullopt (and the
    // position unchanged) otherwise.
    std::optional<PlayedMove> play(std::string_view code);

    // The move code of the legal move written as `text` in German move text
    // ("Sf3", "O-O", "exd5"; check and mate marks are ignored); nullopt when
    // no legal move reads so.
    std::optional<std::string> codeOfText(std::string_view text) const;

    bool whiteToMove() const { return m_zug.SideToMove == 1; }
    int plies() const { return m_plies; }

private:
    chess::TSchachbrett m_board{};
    chess::TZug m_zug{};
    chess::TFischerInfo m_fi{};
    int m_plies = 0;
};

// True for a start position a member may propose: empty (the standard
// position), an eight-letter Chess960 back rank, or a legal position in a FEN
// of exactly six fields with nothing before, between or after them but
// single blanks. Stricter than fromStart, which also reads older stored
// texts.
bool isValidStartPos(std::string_view startPos);
// Eight letters forming a Chess960 back rank.
bool isValidBackRank(std::string_view rank);

// A random Chess960 back rank for a challenge that asks for one.
std::string randomBackRank();

} // namespace qv::server
