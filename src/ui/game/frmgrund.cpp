/*
 * Builds the reason dialog and keeps its counter current. The constructor creates either a
 * multi-line memo with the "nicht wieder fragen" box or a single line edit. It connects whichever
 * it built to textChanged, which rewrites the remaining-characters label. text, setText and
 * dontAskAgain read that same control, since only one of m_memo and m_edit is created. Ok,
 * Ctrl+Return and Ctrl+Enter accept the dialog; Cancel rejects it.
 */
#include "ui/game/frmgrund.h"

#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::ui {

TfrmGrund::TfrmGrund(const QString& caption, int maxLength, bool memo, QWidget* parent)
    : QDialog(parent), m_maxLength(maxLength)
{
    setObjectName(QStringLiteral("frmGrund"));
    setWindowTitle(QStringLiteral("Grund eingeben ..."));
    auto* layout = new QVBoxLayout(this);
    m_lblCaption = new QLabel(caption, this);
    m_lblCaption->setObjectName(QStringLiteral("lblCaption"));
    m_lblCaption->setWordWrap(true);
    layout->addWidget(m_lblCaption);
    if (memo) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QStringLiteral("memGrund"));
        m_memo->setMinimumSize(360, 120);
        // Tab moves on to the buttons; Ctrl+Enter sends, as in other
        // multi-line message fields.
        m_memo->setTabChangesFocus(true);
        layout->addWidget(m_memo);
        connect(m_memo, &QPlainTextEdit::textChanged, this, &TfrmGrund::textChanged);
        m_lblRest = new QLabel(this);
        m_lblRest->setObjectName(QStringLiteral("lblRest"));
        layout->addWidget(m_lblRest);
        m_cbNichtFragen = new QCheckBox(QStringLiteral("nicht wieder fragen"), this);
        m_cbNichtFragen->setObjectName(QStringLiteral("cbNichtFragen"));
        layout->addWidget(m_cbNichtFragen);
    } else {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("edGrund"));
        // The line edit enforces maxLength itself, so only the memo path in textChanged has to cut
        // text.
        m_edit->setMaxLength(maxLength);
        layout->addWidget(m_edit);
        connect(m_edit, &QLineEdit::textChanged, this, &TfrmGrund::textChanged);
        m_lblRest = new QLabel(this);
        m_lblRest->setObjectName(QStringLiteral("lblRest"));
        layout->addWidget(m_lblRest);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Both Return keys count, the main one and the keypad Enter, so Ctrl with either accepts the
    // dialog from the memo or the line edit.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);
    TranslateForm(objectName(), this);
    // Set again after TranslateForm so that the label shows the caption passed in once the form
    // has been translated.
    m_lblCaption->setText(caption);
    // Called once before any typing so the counter already reads, e.g., "200 Zeichen übrig." for
    // an empty field with maxLength 200.
    textChanged();
}

QString TfrmGrund::text() const
{
    // The constructor creates only one of m_memo and m_edit, so the other stays null and decides
    // the branch.
    return m_memo ? m_memo->toPlainText() : m_edit->text();
}

void TfrmGrund::setText(const QString& text)
{
    if (m_memo)
        m_memo->setPlainText(text);
    else
        m_edit->setText(text);
}

bool TfrmGrund::dontAskAgain() const
{
    // One-line mode has no check box, so the answer there is always false.
    return m_cbNichtFragen && m_cbNichtFragen->isChecked();
}

void TfrmGrund::textChanged()
{
    if (!m_memo) {
        // The line edit keeps its own limit; the counter follows it.
        m_lblRest->setText(QString::number(m_maxLength - m_edit->text().size()) +
                           QStringLiteral(" Zeichen übrig."));
        return;
    }
    // QPlainTextEdit has no length limit, so overlong text, typed or pasted, is cut here: with
    // maxLength 500 and 510 characters pasted, 10 are dropped and the label shows 0 left.
    QString t = m_memo->toPlainText();
    if (t.size() > m_maxLength) {
        t.truncate(m_maxLength);
        // Blocks textChanged while the cut text is written back; otherwise writing it would
        // re-enter this method.
        const QSignalBlocker block(m_memo);
        m_memo->setPlainText(t);
        // setPlainText moves the cursor to the start, so it is moved to the end to let typing
        // carry on where it stopped.
        m_memo->moveCursor(QTextCursor::End);
    }
    m_lblRest->setText(QString::number(m_maxLength - t.size()) + QStringLiteral(" Zeichen übrig."));
}

} // namespace qv::ui
