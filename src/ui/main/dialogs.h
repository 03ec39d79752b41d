#pragma once

// Message boxes and questions of the start and close sequence, routed
// through one place so that a run nobody can see (the offscreen platform,
// tests) never waits for an answer: a responder answers instead, or the
// default answer is taken.

#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QInputDialog;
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

// A notice: opens without waiting (OpenMessage); a responder gets it instead.
void ShowMessage(QWidget* parent, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::Information);
// Older synchronous questions, still waiting for their answer in a modal
// box (see OpenYesNo and OpenChoice for the asynchronous form).
bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Question);

// A question with up to three buttons of its own captions; returns the
// index of the choice, or -1 when the box was closed otherwise. A responder
// sees the choices as Yes, No and Cancel; unattended, the last choice (the
// one that changes nothing) is taken.
int AskChoice(QWidget* parent, const QString& title, const QString& text,
              const QStringList& choices);

// --- Ask, then do ----------------------------------------------------------
// The boxes open with open() and the answer arrives later in `then`: no
// handler waits in a nested event loop for a person, so a network reply or
// a timer that comes meanwhile runs on the state it finds. A box is a child
// of `parent` (window-modal there) and deletes itself when answered; when
// the parent goes first, `then` is dropped with it. After a termination
// signal no box opens: `then` gets the default answer at once. The box is
// returned for callers that want to close it when its question is void.

QMessageBox* OpenMessage(QWidget* parent, const QString& text,
                         QMessageBox::Icon icon = QMessageBox::Information,
                         std::function<void()> then = {});
// `then(true)` for Yes.
QMessageBox* OpenYesNo(QWidget* parent, const QString& text, std::function<void(bool yes)> then,
                       QMessageBox::Icon icon = QMessageBox::Question,
                       QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
// Up to three buttons of their own captions; `then` gets the index of the
// choice, or -1 when the box was closed otherwise.
QMessageBox* OpenChoice(QWidget* parent, const QString& title, const QString& text,
                        const QStringList& choices, std::function<void(int choice)> then);
// One line of text; std::nullopt when cancelled.
QInputDialog* OpenTextQuestion(QWidget* parent, const QString& title, const QString& label,
                               QLineEdit::EchoMode echo, const QString& initial,
                               std::function<void(std::optional<QString>)> then);

} // namespace qv::ui
