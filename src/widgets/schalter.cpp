#include "widgets/schalter.h"

#include "widgets/brett.h"

namespace qv::widgets {

TSchalter::TSchalter(int piece, QWidget* parent) : QPushButton(parent), m_piece(piece)
{
    // Connected first, so it runs before any handler the owner connects.
    connect(this, &QPushButton::clicked, this, &TSchalter::choose);
}

void TSchalter::choose()
{
    if (SetupPiece != 0) {
        // SetupPiece is a signed piece code; the index of a Black piece
        // (7..12) would draw nothing, so it is converted like a promotion.
        SetupPiece = pieceCode(m_piece);
        if (QWidget* owner = parentWidget()) {
            for (TBrett* board : owner->findChildren<TBrett*>())
                board->restoreDragBackground();
        }
        return;
    }
    PromotionChoice = m_piece >= 1 && m_piece <= 12 ? pieceCode(m_piece) : 0;
}

} // namespace qv::widgets
