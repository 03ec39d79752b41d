#include "ui/game/frmanfsenden.h"

#include "net/services.h"
#include "ui/main/translateform.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmAnfSenden::TfrmAnfSenden(net::ChallengeService& replies, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAnfSenden"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Anfrage wird gesendet ..."));
    auto* layout = new QVBoxLayout(this);
    m_lblText = new QLabel(QStringLiteral("Anfrage wird zum Server übertragen"), this);
    m_lblText->setObjectName(QStringLiteral("lblText"));
    m_lblText->setWordWrap(true);
    m_lblText->setMinimumWidth(320);
    layout->addWidget(m_lblText);
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setEnabled(false);
    layout->addWidget(m_btnOK, 0, Qt::AlignHCenter);
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // One request at a time: the box holds the windows until its answer was
    // read, so a second box cannot pile up on it and take its answer.
    setWindowModality(Qt::ApplicationModal);
    connect(&replies, &net::ChallengeService::sendingReply, this, &TfrmAnfSenden::replyArrived);
    TranslateForm(objectName(), this);
}

void TfrmAnfSenden::setLabel(const QString& text)
{
    m_lblText->setText(text);
}

QString TfrmAnfSenden::label() const
{
    return m_lblText->text();
}

void TfrmAnfSenden::replyArrived(const net::NetText& text)
{
    // The first answer is this box's; later ones belong to later requests.
    if (m_btnOK->isEnabled()) return;
    m_lblText->setText(net::renderNetText(text));
    m_btnOK->setEnabled(true);
}

} // namespace qv::ui
