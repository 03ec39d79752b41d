#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

namespace qv::ui {

// A reusable window and whether it currently shows something.
struct WindowSlot {
    bool inUse = false;
    QPointer<QWidget> window;
};

// The six game windows (numbered 1 to 6, index n-1), created at start and
// only shown and hidden, and the five test boards (1 to 5), created when
// first needed. Process-wide by design: any window may open a game.
inline std::array<WindowSlot, 6> GameWindowSlots;
inline std::array<WindowSlot, 5> TestWindowSlots;

} // namespace qv::ui
