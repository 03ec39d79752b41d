#include "ui/main/dialogs.h"

#include "app/appinfo.h"

#include <QGuiApplication>

namespace qv::ui {
namespace {

DialogResponder& responder()
{
    static DialogResponder r;
    return r;
}

QMessageBox::StandardButton ask(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    if (responder())
        return responder()(text, buttons);
    // Nobody can see the box: the default answer stands, nothing waits.
    if (UnattendedPlatform() || TerminationRequested())
        return def;
    QMessageBox box(icon, app::applicationTitle(), text, buttons, parent);
    box.setDefaultButton(def);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool& terminationFlag()
{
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
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    ask(parent, text, icon, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    return ask(parent, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace qv::ui
