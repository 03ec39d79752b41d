/*
 * A window-modal dialog with one centred status label: setStatus and status write and read its
 * text, and answer closes it through done(), so finished carries Accepted for true and Rejected
 * for false.
 */
#include "ui/main/frmwaitstate.h"

#include "ui/main/translateform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {

TfrmWaitState::TfrmWaitState(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWaitState"));
    // WindowModal blocks only the parent's window, not the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Bitte warten ..."));
    auto* layout = new QVBoxLayout(this);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setMinimumWidth(280);
    lbStatus->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbStatus);
    TranslateForm(objectName(), this);
}

void TfrmWaitState::setStatus(const QString& text)
{
    lbStatus->setText(text);
}

QString TfrmWaitState::status() const
{
    return lbStatus->text();
}

void TfrmWaitState::answer(bool ok)
{
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace qv::ui
