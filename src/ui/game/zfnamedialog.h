#pragma once

// Naming a recorded sequence before it is stored: the question with the
// sequence's display text, its name, open or secret (fixed once the game has
// a sequence), "Standard-Zugfolge" where other sequences share its first
// move. Modal; nothing is changed while it is open.

#include <QString>

#include <optional>

class QWidget;

namespace qv::ui {

struct ZFNameQuestion {
    QString displayText;
    QString presetName;
    bool offerStandard = false;
    std::optional<bool> fixedSecret; // the secrecy of the game's first sequence
};

struct ZFNameAnswer {
    QString name;
    bool secret = false;
    bool standard = false;
};

// Yes gives the answer, No nothing.
std::optional<ZFNameAnswer> AskZFName(QWidget* parent, const ZFNameQuestion& question);

} // namespace qv::ui
