#include "ui/mail/frmmsg.h"

#include "app/language.h"
#include "ui/main/translateform.h"

#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace qv::ui {

QString RemainingCharsText(int remaining)
{
    return app::LookupText(QStringLiteral("Noch")) + QLatin1Char(' ') + QString::number(remaining) +
           QLatin1Char(' ') + app::LookupText(QStringLiteral("Zeichen"));
}

Tfrmmsg::Tfrmmsg(const QStringList& nicks, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Message schreiben ..."));

    auto* lbAn = new QLabel(QStringLiteral("An:"), this);
    lbAn->setObjectName(QStringLiteral("lbAn"));
    edAn = new QLineEdit(this);
    edAn->setObjectName(QStringLiteral("edAn"));
    edAn->setMaxLength(kMaxRecipientLength);
    auto* completer = new QCompleter(new QStringListModel(nicks, this), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchStartsWith);
    edAn->setCompleter(completer);
    lbAn->setBuddy(edAn);

    auto* lbBetreff = new QLabel(QStringLiteral("Betreff:"), this);
    lbBetreff->setObjectName(QStringLiteral("lbBetreff"));
    edBetreff = new QLineEdit(this);
    edBetreff->setObjectName(QStringLiteral("edBetreff"));
    edBetreff->setMaxLength(kMaxSubjectLength);
    lbBetreff->setBuddy(edBetreff);

    auto* lbNachricht = new QLabel(QStringLiteral("Nachricht:"), this);
    lbNachricht->setObjectName(QStringLiteral("lbNachricht"));
    mmNachricht = new QPlainTextEdit(this);
    mmNachricht->setObjectName(QStringLiteral("mmNachricht"));
    mmNachricht->setTabChangesFocus(true);
    lbNachricht->setBuddy(mmNachricht);

    lbNoch = new QLabel(this);
    lbNoch->setObjectName(QStringLiteral("lbNoch"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(false);
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(lbAn, edAn);
    form->addRow(lbBetreff, edBetreff);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbNoch, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbNachricht);
    layout->addWidget(mmNachricht, 1);
    layout->addLayout(buttons);

    TranslateForm(QStringLiteral("frmMsg"), this);

    connect(edAn, &QLineEdit::textChanged, this, &Tfrmmsg::updateState);
    connect(mmNachricht, &QPlainTextEdit::textChanged, this, &Tfrmmsg::updateState);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!m_acceptCheck || m_acceptCheck()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 360);
    updateState();
}

void Tfrmmsg::setRecipient(const QString& nick)
{
    edAn->setText(nick);
}

void Tfrmmsg::setSubject(const QString& subject)
{
    edBetreff->setText(subject.left(kMaxSubjectLength));
}

QString Tfrmmsg::recipient() const
{
    return edAn->text().trimmed();
}

QString Tfrmmsg::subject() const
{
    return edBetreff->text();
}

QString Tfrmmsg::text() const
{
    return mmNachricht->toPlainText();
}

void Tfrmmsg::updateState()
{
    const int remaining = kMaxMessageLength - int(mmNachricht->toPlainText().size());
    lbNoch->setText(RemainingCharsText(remaining));
    QPalette pal = lbNoch->palette();
    pal.setColor(QPalette::WindowText,
                 remaining < 0 ? QColor(200, 0, 0) : palette().color(QPalette::WindowText));
    lbNoch->setPalette(pal);
    btnOK->setEnabled(remaining >= 0 && !recipient().isEmpty());
}

} // namespace qv::ui
