#pragma once

// The two questions the notation model asks while the user moves through a
// game: what to do with a move entered where the game already goes on ("Neuen
// Zug eingeben"), and which continuation to follow where variations branch
// ("Variante wählen"). Both list the alternatives as the model words them
// ("A) 2.Sf3", "B) 2.f4", ...). The notation opens them with open(), never
// with a nested event loop, and applies the answer from finished().

#include "chess/notationmodel.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace qv::widgets {

class NewMoveDialog : public QDialog {
    Q_OBJECT
public:
    NewMoveDialog(const QStringList& alternatives, bool english, QWidget* parent = nullptr);

    // The buttons, for the keyboard-less tests and the windows' translation.
    QPushButton* newVariationButton() const { return m_newVariation; }
    QPushButton* overwriteButton() const { return m_overwrite; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* cancelButton() const { return m_cancel; }
    QListWidget* list() const { return m_list; }

    // Closing the window counts as Cancel.
    chess::AddMoveChoice choice() const { return m_choice; }

    // A dialog placed with its top-left corner at anchor (moved up and left
    // to stay on the screen), not yet shown; the caller opens it.
    static NewMoveDialog* create(const std::vector<std::string>& alternatives, bool english,
                                 QWidget* parent, QPoint anchor);

private:
    QListWidget* m_list;
    QPushButton* m_newVariation;
    QPushButton* m_overwrite;
    QPushButton* m_replace;
    QPushButton* m_cancel;
    chess::AddMoveChoice m_choice = chess::AddMoveChoice::Cancel;
};

class VariationDialog : public QDialog {
    Q_OBJECT
public:
    VariationDialog(const QStringList& alternatives, bool english, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // Index of the chosen item (0 = the main continuation), -1 when cancelled.
    int chosen() const { return m_chosen; }

    static VariationDialog* create(const std::vector<std::string>& alternatives, bool english,
                                   QWidget* parent, QPoint anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(int row);

    QListWidget* m_list;
    int m_chosen = -1;
};

// Keeps a window of the given size on the screen that holds anchor.
QPoint placeOnScreen(QPoint anchor, QSize size);

} // namespace qv::widgets
