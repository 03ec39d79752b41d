#pragma once

// Message boxes and questions of the start and close sequence, routed
// through one place so that a run nobody can see (the offscreen platform,
// tests) never waits for an answer: a responder answers instead, or the
// default answer is taken.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qv::ui {

// Answers a question: gets the text and the buttons offered, returns the
// button pressed. Used by tests and by unattended runs.
using DialogResponder = std::function<QMessageBox::StandardButton(
    const QString& text, QMessageBox::StandardButtons buttons)>;

// Installs a responder (an empty function restores the interactive boxes).
void SetDialogResponder(DialogResponder responder);

// True when dialogs are shown to a person: no responder installed.
bool DialogsInteractive();

// True when no person can see the windows (offscreen or minimal platform).
bool UnattendedPlatform();

// A termination signal arrived: no dialog is shown any more and the start
// or the event loop ends with the close sequence.
void RequestTermination();
bool TerminationRequested();

void ShowMessage(QWidget* parent, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::Information);
bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Question);

// A question with up to three buttons of its own captions; returns the
// index of the choice, or -1 when the box was closed otherwise. A responder
// sees the choices as Yes, No and Cancel; unattended, the last choice (the
// one that changes nothing) is taken.
int AskChoice(QWidget* parent, const QString& title, const QString& text,
              const QStringList& choices);

} // namespace qv::ui
