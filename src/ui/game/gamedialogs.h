#pragma once

// Questions and notices of the game windows. A question needs its answer
// before anything changes, so it is modal; a notice needs none and opens
// without blocking, so that a window never waits inside a half-done change.
// Where nobody can see the windows (offscreen) and no responder is set, a
// question takes its default answer, as the other windows do.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace qv::ui {

// Answers the game windows' questions and receives their notices (buttons
// Ok) instead of the message boxes; for tests and unattended runs.
using GameDialogResponder = std::function<QMessageBox::StandardButton(
    const QString& text, QMessageBox::StandardButtons buttons)>;
void SetGameDialogResponder(GameDialogResponder responder);

QMessageBox::StandardButton AskGame(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton def);
bool AskGameYesNo(QWidget* parent, const QString& text,
                  QMessageBox::Icon icon = QMessageBox::Question);
void NotifyGame(QWidget* parent, const QString& text,
                QMessageBox::Icon icon = QMessageBox::Information);

// The language text of key (section TR).
QString Tr(const char* key);

} // namespace qv::ui
