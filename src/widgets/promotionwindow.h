#pragma once

// The promotion choice: a borderless modal window with four piece buttons
// (rook, bishop, knight, queen of the mover's colour). The chosen piece ends
// up in PromotionChoice; closing the window any other way leaves it 0.

#include <QDialog>

#include <array>

namespace qv::widgets {

class TBrett;
class TSchalter;

class PromotionWindow : public QDialog {
    Q_OBJECT
public:
    // side 1 White, -1 Black; the pictures come from the board's piece set.
    PromotionWindow(const TBrett& board, int side, QWidget* parent = nullptr);

    TSchalter* button(int i) const { return m_buttons[static_cast<std::size_t>(i)]; }

private:
    std::array<TSchalter*, 4> m_buttons{};
};

} // namespace qv::widgets
