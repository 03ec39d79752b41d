/*
 * Shows a live challenge received from an online member and answers it. The dialog shows the
 * challenger and the text built by describe(). Accepting calls acceptChallenge. The decline
 * button, closing the window and close() from outside all reach reject(), which calls
 * declineChallenge. InstallLiveChallenges ties the session's LiveService signals to such dialogs
 * and tracks the current one through a shared QPointer that both of its handlers read.
 */
#include "ui/challenge/frmanfrageget.h"

#include "app/trace.h"
#include "net/clientsession.h"
#include "ui/game/gamedialogs.h"
#include "ui/main/translateform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmAnfrageGet::TfrmAnfrageGet(net::LiveService& live, const net::LiveChallenge& challenge,
                               QWidget* parent)
    : QDialog(parent), m_live(live), m_nick(challenge.challenger.trimmed())
{
    setObjectName(QStringLiteral("frmAnfrageGet"));
    setWindowTitle(QStringLiteral("Spielanfrage"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The dialog deletes itself when closed, and once it is deleted the QPointer held by
    // InstallLiveChallenges turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* lblVon = new QLabel(QStringLiteral("Spielanfrage von "), this);
    lblVon->setObjectName(QStringLiteral("lblVon"));
    m_lblVon = new QLabel(this);
    m_lblVon->setObjectName(QStringLiteral("lblNick"));
    QFont f = m_lblVon->font();
    f.setBold(true);
    m_lblVon->setFont(f);
    row->addWidget(lblVon);
    row->addWidget(m_lblVon, 1);
    l->addLayout(row);
    m_memText = new QPlainTextEdit(this);
    m_memText->setObjectName(QStringLiteral("memText"));
    m_memText->setReadOnly(true);
    m_memText->setMinimumSize(320, 90);
    l->addWidget(m_memText);
    auto* buttons = new QHBoxLayout;
    m_btnAnnehmen = new QPushButton(QStringLiteral("Spiel annehmen"), this);
    m_btnAnnehmen->setObjectName(QStringLiteral("btnAnnehmen"));
    m_btnAblehnen = new QPushButton(QStringLiteral("Spiel ablehnen"), this);
    m_btnAblehnen->setObjectName(QStringLiteral("btnAblehnen"));
    buttons->addStretch(1);
    buttons->addWidget(m_btnAnnehmen);
    buttons->addWidget(m_btnAblehnen);
    l->addLayout(buttons);
    TranslateForm(QStringLiteral("frmAnfrageGet"), this);
    m_lblVon->setText(m_nick);
    m_memText->setPlainText(describe(challenge));

    connect(m_btnAnnehmen, &QPushButton::clicked, this, [this] {
        // The service says "anfabgebr" when the challenge was withdrawn.
        m_live.acceptChallenge(m_nick);
        // accept() emits accepted, not rejected, so no decline follows the acceptance.
        accept();
    });
    // Closing the dialog declines as the button does, so the challenger is
    // not left waiting; after a withdrawal nothing is pending and nothing goes.
    connect(m_btnAblehnen, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { m_live.declineChallenge(m_nick); });
}

QString TfrmAnfrageGet::text() const
{
    return m_memText->toPlainText();
}

QString TfrmAnfrageGet::describe(const net::LiveChallenge& c)
{
    // W and S pick a colour; any other value, such as ?, reads as random. With challenger "abc",
    // colour S and description "d", the untranslated text is "abc Mit Schwarz" with "d" on the
    // next line.
    const QString colour = c.colour == QLatin1String("W")   ? Tr("Weiss")
                           : c.colour == QLatin1String("S") ? Tr("Schwarz")
                                                            : Tr("Zufall");
    QString text = c.challenger.trimmed() + QLatin1Char(' ') + Tr("Mit") + QLatin1Char(' ') +
                   colour + QLatin1Char('\n') + c.description;
    if (c.chess960) {
        text += QStringLiteral("\nChess960 (Fischer-Random-Chess)");
        // The start arrangement line appears only for Chess960, and only when it is non-empty
        // after trimming.
        if (!c.startPosition.trimmed().isEmpty())
            text += QStringLiteral("\nStartaufstellung: ") + c.startPosition.trimmed();
    }
    return text;
}

void InstallLiveChallenges(QWidget* parent, net::ClientSession& session)
{
    // Shared by both handlers below, so the withdrawal handler closes the dialog that the latest
    // challenge opened; it reads null once that dialog has been deleted.
    auto current = std::make_shared<QPointer<TfrmAnfrageGet>>();
    net::LiveService& live = session.live();
    QObject::connect(&live, &net::LiveService::challengeReceived, parent,
                     [parent, current, &live](const net::LiveChallenge& c) {
                         // A new challenge replaces one left unanswered.
                         if (*current) (*current)->close();
                         // The previous dialog was closed just above, which rejects it and so
                         // declines the older challenge before this one is shown.
                         auto* dialog = new TfrmAnfrageGet(live, c, parent);
                         *current = dialog;
                         dialog->show();
                         dialog->raise();
                         dialog->activateWindow();
                         // The main window is raised first and the dialog raised again, so the
                         // dialog ends up above it.
                         if (QWidget* top = parent ? parent->window() : nullptr) {
                             top->raise();
                             dialog->raise();
                         }
                         // The program to the front: the taskbar asks for attention.
                         QApplication::alert(dialog);
                     });
    QObject::connect(&live, &net::LiveService::challengeWithdrawn, parent, [current] {
        // Nothing happens when no dialog is open, for example after it was answered and deleted.
        if (*current) {
            app::WriteTrace(QStringLiteral("TfrmAnfrageGet: the challenger withdrew"));
            (*current)->close();
        }
    });
}

} // namespace qv::ui
