/*
 * Sends the game windows' questions and notices either to a responder set by
 * SetGameDialogResponder or to message boxes. Questions block in exec and return the chosen
 * button; notices open non-modal and delete themselves. The responder lives in one function-local
 * static shared by all windows.
 */
#include "ui/game/gamedialogs.h"

#include "app/appinfo.h"
#include "app/language.h"
#include "ui/main/dialogs.h"

#include <QWidget>

namespace qv::ui {

namespace {

GameDialogResponder& responder()
{
    static GameDialogResponder r;
    return r;
}

} // namespace

void SetGameDialogResponder(GameDialogResponder r)
{
    responder() = std::move(r);
}

QMessageBox::StandardButton AskGame(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton def)
{
    // A set responder answers before the unattended and termination checks, so tests see every
    // question.
    if (responder()) return responder()(text, buttons);
    if (UnattendedPlatform() || TerminationRequested()) return def;
    // A parent that is not visible is dropped, so the box does not attach to a hidden window.
    QMessageBox box(icon, app::applicationTitle(), text, buttons,
                    parent && parent->isVisible() ? parent : nullptr);
    // Game texts carry nicks and what the server wrote: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(def);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool AskGameYesNo(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    return AskGame(parent, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

void NotifyGame(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    if (responder()) {
        responder()(text, QMessageBox::Ok);
        return;
    }
    if (TerminationRequested()) return;
    auto* box = new QMessageBox(icon, app::applicationTitle(), text, QMessageBox::Ok,
                                parent && parent->isVisible() ? parent : nullptr);
    // Qt deletes the box once it is closed, since the function returns before the user answers.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->open();
}

QString Tr(const char* key)
{
    return app::LookupText(QString::fromUtf8(key));
}

} // namespace qv::ui
