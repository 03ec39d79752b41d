/*
 * Routes every message box and question through two function-local statics, a responder and a
 * termination flag. When a responder is installed, the synchronous functions (ShowMessage,
 * AskYesNo, AskChoice) hand it the question and build no box. Otherwise AskYesNo and AskChoice
 * fall back to their default answer on an offscreen or minimal platform or after
 * RequestTermination, and run box.exec() only when a person can answer. The Open functions build a
 * box on the heap and pass it to openBox. openBox either delivers the answer through the finished
 * signal or, once termination is requested, runs the continuation at once and returns null.
 */
#include "ui/main/dialogs.h"

#include "app/appinfo.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace qv::ui {
namespace {

// A function-local static, so the responder exists on first use whatever the order of static
// initialisation; an empty std::function means no responder.
DialogResponder& responder()
{
    static DialogResponder r;
    return r;
}

QMessageBox::StandardButton ask(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton def)
{
    // The responder's button is returned unchanged: no box is built and `def` plays no part.
    if (responder()) return responder()(text, buttons);
    // Nobody can see the box: the default answer stands, nothing waits.
    if (UnattendedPlatform() || TerminationRequested()) return def;
    QMessageBox box(icon, app::applicationTitle(), text, buttons, parent);
    // Texts here often carry what the server or a member wrote.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(def);
    // exec() runs a nested event loop until the box closes; since only standard buttons were
    // added, its result is cast straight to one.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool& terminationFlag()
{
    // Only RequestTermination writes this, and it only ever sets it to true; nothing resets it.
    static bool requested = false;
    return requested;
}

} // namespace

void RequestTermination()
{
    terminationFlag() = true;
}

bool TerminationRequested()
{
    return terminationFlag();
}

void SetDialogResponder(DialogResponder r)
{
    responder() = std::move(r);
}

bool DialogsInteractive()
{
    return !responder();
}

bool UnattendedPlatform()
{
    const QString platform = QGuiApplication::platformName();
    // The names are compared exactly; every other platform counts as seen by a person.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    if (responder()) {
        // The responder is offered only Ok, and its answer is discarded.
        responder()(text, QMessageBox::Ok);
        return;
    }
    // A notice needs no answer: nothing waits for it to be read.
    OpenMessage(parent, text, icon);
}

bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    // Yes is the default, so an unattended or terminated run answers true.
    return ask(parent, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

int AskChoice(QWidget* parent, const QString& title, const QString& text,
              const QStringList& choices)
{
    // Choice i is presented to a responder as the i-th of Yes, No and Cancel.
    static const QMessageBox::StandardButton kAs[] = {QMessageBox::Yes, QMessageBox::No,
                                                      QMessageBox::Cancel};
    // n is capped at 3, so a fourth choice is never offered; with an empty list n is 0, and the
    // unattended return below gives -1.
    const int n = static_cast<int>(std::min<qsizetype>(choices.size(), 3));
    if (responder()) {
        QMessageBox::StandardButtons offered;
        for (int i = 0; i < n; ++i)
            offered |= kAs[i];
        const QMessageBox::StandardButton answer = responder()(text, offered);
        // This maps the responder's button back to an index. For example, with choices
        // {"A","B","C"} an answer of No gives 1, and Cancel with only two choices gives -1.
        for (int i = 0; i < n; ++i)
            if (answer == kAs[i]) return i;
        return -1;
    }
    // Unattended, the last offered choice (index n-1) is taken.
    if (UnattendedPlatform() || TerminationRequested()) return n - 1;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    // Only the last button takes RejectRole; every other button accepts.
    for (int i = 0; i < n; ++i)
        buttons << box.addButton(choices.at(i),
                                 i == n - 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.exec();
    // indexOf gives -1 when the clicked button is null or is not one of these.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

namespace {

// A box that answers once: its finished signal, or the default answer when
// the program is ending and nobody is asked any more.
QMessageBox* openBox(QMessageBox* box, std::function<void()> onFinished)
{
    // The box frees itself once closed, so callers hold the returned pointer only while the box is
    // open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (TerminationRequested()) {
        // After termination the box is never shown. The continuation runs synchronously, before
        // the caller gets null back, so callers must cope with `then` running inside the Open
        // call.
        box->deleteLater();
        if (onFinished) onFinished();
        return nullptr;
    }
    // The box is the connection's context: if the box is destroyed unanswered, for example
    // together with its parent, the lambda never runs.
    QObject::connect(box, &QMessageBox::finished, box, [onFinished](int) {
        if (onFinished) onFinished();
    });
    box->open();
    return box;
}

} // namespace

QMessageBox* OpenMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                         std::function<void()> then)
{
    auto* box = new QMessageBox(icon, app::applicationTitle(), text, QMessageBox::Ok, parent);
    return openBox(box, std::move(then));
}

QMessageBox* OpenYesNo(QWidget* parent, const QString& text, std::function<void(bool)> then,
                       QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    auto* box = new QMessageBox(icon, app::applicationTitle(), text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(defaultButton);
    // The guard becomes null once the box is destroyed, so the lambda never reads a deleted box.
    QPointer<QMessageBox> guard(box);
    return openBox(box, [guard, then, defaultButton] {
        if (!then) return;
        // Closing the box by its frame counts as No, as the escape button.
        const bool yes = guard ? guard->clickedButton() == guard->button(QMessageBox::Yes)
                               : defaultButton == QMessageBox::Yes;
        then(yes);
    });
}

QMessageBox* OpenChoice(QWidget* parent, const QString& title, const QString& text,
                        const QStringList& choices, std::function<void(int)> then)
{
    const int n = static_cast<int>(std::min<qsizetype>(choices.size(), 3));
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // This is shared so that the button list outlives this function and every copy of the
    // continuation sees the same list.
    auto buttons = std::make_shared<QList<QAbstractButton*>>();
    for (int i = 0; i < n; ++i) {
        *buttons << box->addButton(choices.at(i),
                                   i == n - 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        // Which button is which choice, for whoever answers the box by a click.
        box->setProperty(QByteArray("qvChoice") + QByteArray::number(i),
                         QVariant::fromValue(buttons->last()));
    }
    // Together with qvChoice0 … qvChoice{n-1}, this lets code that holds only the box find its
    // buttons and their count.
    box->setProperty("qvChoiceButtons", n);
    QPointer<QMessageBox> guard(box);
    return openBox(box, [guard, buttons, then, n] {
        if (!then) return;
        // If the box is gone, the last choice is reported, as AskChoice does when unattended.
        then(guard ? static_cast<int>(buttons->indexOf(guard->clickedButton())) : n - 1);
    });
}

QInputDialog* OpenTextQuestion(QWidget* parent, const QString& title, const QString& label,
                               QLineEdit::EchoMode echo, const QString& initial,
                               std::function<void(std::optional<QString>)> then)
{
    // This is checked before any dialog exists, so after termination then(std::nullopt) runs
    // before this returns null.
    if (TerminationRequested()) {
        if (then) then(std::nullopt);
        return nullptr;
    }
    auto* dialog = new QInputDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextEchoMode(echo);
    dialog->setTextValue(initial);
    // The dialog is the connection's context, so the lambda never runs once the dialog has been
    // destroyed.
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, then](int result) {
        if (!then) return;
        // Only Accepted yields a value, even an empty string; cancel or close yields nullopt.
        if (result == QDialog::Accepted)
            then(dialog->textValue());
        else
            then(std::nullopt);
    });
    dialog->open();
    return dialog;
}

} // namespace qv::ui
