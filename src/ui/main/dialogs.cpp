#include "ui/main/dialogs.h"

#include "app/appinfo.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>

#include <algorithm>

namespace qv::ui {
namespace {

DialogResponder& responder()
{
    static DialogResponder r;
    return r;
}

QMessageBox::StandardButton ask(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton def)
{
    if (responder()) return responder()(text, buttons);
    // Nobody can see the box: the default answer stands, nothing waits.
    if (UnattendedPlatform() || TerminationRequested()) return def;
    QMessageBox box(icon, app::applicationTitle(), text, buttons, parent);
    // Texts here often carry what the server or a member wrote.
    box.setTextFormat(Qt::PlainText);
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
    return ask(parent, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

int AskChoice(QWidget* parent, const QString& title, const QString& text,
              const QStringList& choices)
{
    static const QMessageBox::StandardButton kAs[] = {QMessageBox::Yes, QMessageBox::No,
                                                      QMessageBox::Cancel};
    const int n = static_cast<int>(std::min<qsizetype>(choices.size(), 3));
    if (responder()) {
        QMessageBox::StandardButtons offered;
        for (int i = 0; i < n; ++i)
            offered |= kAs[i];
        const QMessageBox::StandardButton answer = responder()(text, offered);
        for (int i = 0; i < n; ++i)
            if (answer == kAs[i]) return i;
        return -1;
    }
    if (UnattendedPlatform() || TerminationRequested()) return n - 1;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < n; ++i)
        buttons << box.addButton(choices.at(i),
                                 i == n - 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

} // namespace qv::ui
