#pragma once

// A piece button: the buttons of the promotion window and of the set-up
// window's piece palette.
//
// A click chooses the button's piece: in set-up mode (SetupPiece != 0) it
// becomes the set-up piece, otherwise the promotion choice. Handlers
// connected to clicked() run after that, so a dialog that accepts on click
// finds the choice already made.

#include <QPushButton>

namespace qv::widgets {

class TSchalter : public QPushButton {
    Q_OBJECT
public:
    // piece: the cell index 1..12 of the piece-set layout (1..6 White pawn,
    // rook, bishop, knight, queen, king; 7..12 Black).
    explicit TSchalter(int piece = 0, QWidget* parent = nullptr);

    int Piece() const { return m_piece; }
    void setPiece(int piece) { m_piece = piece; }

    // The signed piece code of a cell index (8..11 give -2..-5).
    static int pieceCode(int index) { return index <= 6 ? index : 6 - index; }

private:
    void choose();

    int m_piece = 0;
};

} // namespace qv::widgets
