/*
 * Keeps the status window's label and memo in step. setLine starts a new status: it replaces the
 * label and hides OK. append adds a line to both, and finish shows OK to mark the attempt as over.
 * The visibility of the OK button is the whole of the finished state, which closeWindow and
 * finished() read. The window deletes itself on close.
 */
#include "ui/main/frmstate.h"

#include "app/language.h"
#include "app/trace.h"
#include "ui/main/translateform.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmState::TfrmState(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmState"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(app::LookupText(QStringLiteral("Status")));
    auto* layout = new QVBoxLayout(this);
    lbState = new QLabel(this);
    lbState->setObjectName(QStringLiteral("lbState"));
    lbState->setWordWrap(true);
    layout->addWidget(lbState);
    memState = new QPlainTextEdit(this);
    memState->setObjectName(QStringLiteral("memState"));
    memState->setReadOnly(true);
    layout->addWidget(memState, 1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Hidden at the start, so a new window counts as unfinished.
    btnOK->hide();
    layout->addWidget(btnOK, 0, Qt::AlignRight);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::close);
    resize(420, 260);
    TranslateForm(objectName(), this);
}

void TfrmState::setLine(const QString& text)
{
    btnOK->hide();
    memState->appendPlainText(text);
    // Each status line from setLine also goes to the trace; lines added by append do not.
    app::WriteTrace(QStringLiteral("Status: ") + text);
    lbState->setText(text);
    show();
}

void TfrmState::append(const QString& text)
{
    // The appended text is a line of its own (the connection's texts come
    // without their line breaks).
    lbState->setText(lbState->text() + QLatin1Char('\n') + text);
    // The memo gets the text as its own line, matching the line break added to the label.
    memState->appendPlainText(text);
    show();
}

void TfrmState::finish()
{
    btnOK->show();
    btnOK->setFocus();
}

void TfrmState::closeWindow()
{
    // A finished window stays open until OK is pressed, so its last lines can still be read.
    if (btnOK->isHidden()) close();
}

QString TfrmState::line() const
{
    return lbState->text();
}

QString TfrmState::memoText() const
{
    return memState->toPlainText();
}

bool TfrmState::finished() const
{
    return !btnOK->isHidden();
}

} // namespace qv::ui
