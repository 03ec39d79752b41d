#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv::ui {

// Puts `window` where the placement list says (clamped to the desktop), or
// at (0, 0) without an entry; an unknown window name is reported with
// "Achtung, unbekannter Formularname: " + name.
void LoadFormPlacement(const QString& windowName, QWidget* window, const QStringList& list);

// Records the window's normal geometry and maximised state in the list.
void SaveFormPlacement(const QString& windowName, QWidget* window, QStringList& list);

} // namespace qv::ui
