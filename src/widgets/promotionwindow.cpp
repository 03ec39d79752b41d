/*
 * Builds the promotion dialog as a single row of four equal buttons, whose icons come from the
 * board's piece set at its cell size, or at the board's Groesse when no cell size is known. Any
 * button click accepts the dialog, and the queen button is made default and given focus.
 */
#include "widgets/promotionwindow.h"

#include "widgets/brett.h"
#include "widgets/schalter.h"

#include <QHBoxLayout>
#include <QIcon>

namespace qv::widgets {

PromotionWindow::PromotionWindow(const TBrett& board, int side, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    const int cell = board.pieceCellSize() > 0 ? board.pieceCellSize() : board.Groesse();
    // Each button is 5 pixels larger than its icon; with zero margins and spacing, the window is
    // exactly four buttons wide.
    const int edge = cell + 5;
    setFixedSize(4 * edge, edge);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        // Rook, bishop, knight, queen: cells 2..5 for White, 8..11 for Black.
        const int index = (side > 0 ? 2 : 8) + i;
        auto* b = new TSchalter(index, this);
        b->setFixedSize(edge, edge);
        b->setIcon(QIcon(board.pieceGlyph(TSchalter::pieceCode(index), cell)));
        b->setIconSize(QSize(cell, cell));
        // TSchalter's constructor connects its own handler first, so PromotionChoice is already
        // set when accept runs.
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
        row->addWidget(b);
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    m_buttons[3]->setDefault(true);
    m_buttons[3]->setFocus();
}

} // namespace qv::widgets
