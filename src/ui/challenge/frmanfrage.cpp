/*
 * Sends a live challenge and waits for its outcome in a dialog. The constructor builds the labels
 * and the withdraw button, then ties the dialog's end to LiveService signals. gameStarted keeps
 * the payload and ends the dialog with Started. challengeDeclined keeps the trimmed nick and
 * reason and ends it with Refused. Any rejection withdraws the challenge. send() has to come after
 * construction so that these connections exist before the challenge goes out.
 */
#include "ui/challenge/frmanfrage.h"

#include "net/services.h"
#include "ui/main/translateform.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmAnfrage::TfrmAnfrage(net::LiveService& live, const QString& nick,
                         const LiveChallengeOptions& options, QWidget* parent)
    : QDialog(parent), m_live(live), m_nick(nick), m_options(options)
{
    setObjectName(QStringLiteral("frmAnfrage"));
    setWindowTitle(QStringLiteral("Spielanfrage Senden"));
    auto* l = new QVBoxLayout(this);
    auto* lblSenden = new QLabel(QStringLiteral("Senden der Spielanfrage an "), this);
    lblSenden->setObjectName(QStringLiteral("lblSenden"));
    m_lblText = new QLabel(this);
    m_lblText->setObjectName(QStringLiteral("lblNick"));
    QFont f = m_lblText->font();
    f.setBold(true);
    m_lblText->setFont(f);
    auto* row = new QHBoxLayout;
    row->addWidget(lblSenden);
    row->addWidget(m_lblText, 1);
    l->addLayout(row);
    auto* wait = new QLabel(QStringLiteral("..."), this);
    wait->setObjectName(QStringLiteral("lblWarten"));
    l->addWidget(wait);
    m_btnAbbrechen = new QPushButton(QStringLiteral("Anfrage abbrechen"), this);
    m_btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    l->addWidget(m_btnAbbrechen, 0, Qt::AlignHCenter);
    TranslateForm(QStringLiteral("frmAnfrage"), this);
    // Set after TranslateForm, so the nick replaces whatever that pass writes into lblNick.
    m_lblText->setText(nick);
    setMinimumWidth(320);

    // Closing the window withdraws as the button does: the challenge must
    // not stay open on the server with nobody waiting for it.
    connect(m_btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Only a Rejected result emits rejected. done(Started) emits accepted and done(Refused) only
    // finished, so neither of them sends a withdrawal.
    connect(this, &QDialog::rejected, this, [this] { m_live.withdrawChallenge(); });
    connect(&live, &net::LiveService::gameStarted, this, [this](const net::LiveStart& s) {
        m_startPayload = s.payload;
        done(Started);
    });
    connect(&live, &net::LiveService::challengeDeclined, this,
            [this](const QString& first, const QString& second) {
                m_refusedNick = first.trimmed();
                m_refusedReason = second.trimmed();
                done(Refused);
            });
}

void TfrmAnfrage::send()
{
    // Listening first: the answer cannot pass the dialog by.
    open();
    // With Chess960 the back rank goes along, possibly empty so that the server draws it;
    // otherwise an empty string is sent in its place.
    m_live.challenge(m_options.colour, m_nick, m_options.seconds, m_options.timeoutChoice,
                     m_options.increment, m_options.chess960,
                     m_options.chess960 ? m_options.backRank : QString());
}

} // namespace qv::ui
