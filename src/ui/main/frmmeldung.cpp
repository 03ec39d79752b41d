/*
 * Builds the notice dialog. Each addNotice appends the text as new lines to the read-only memo and
 * brings the window to the front, and text() returns everything shown so far. The dialog deletes
 * itself when closed, so whoever holds it must not use the pointer afterwards.
 */
#include "ui/main/frmmeldung.h"

#include "app/appinfo.h"
#include "ui/main/translateform.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmMeldung::TfrmMeldung(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMeldung"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(app::applicationTitle());
    auto* layout = new QVBoxLayout(this);
    memMeldung = new QPlainTextEdit(this);
    memMeldung->setObjectName(QStringLiteral("memMeldung"));
    memMeldung->setReadOnly(true);
    layout->addWidget(memMeldung, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 220);
    TranslateForm(objectName(), this);
}

void TfrmMeldung::addNotice(const QString& text)
{
    // The server's text is shown as text, never as markup.
    memMeldung->appendPlainText(text);
    // On a window that is already open, show() changes nothing, and raise() brings it above other
    // windows when a new notice arrives.
    show();
    raise();
}

QString TfrmMeldung::text() const
{
    return memMeldung->toPlainText();
}

} // namespace qv::ui
