#include "ui/mail/mailindicator.h"

#include "app/language.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/mailstore.h"

#include <QTimer>

namespace qv::ui {

MailIndicator::MailIndicator(net::ClientSession& session, QObject* parent)
    : QObject(parent), m_session(session)
{
    // Queued: the notice may end in a dialog of the main window, which must
    // not run inside the reply that changed the store.
    connect(&session.mailService(), &net::MailService::mailChanged, this, &MailIndicator::refresh,
            Qt::QueuedConnection);
    connect(&session.chat(), &net::ChatService::userJoined, this, &MailIndicator::userJoined);
    connect(&session.chat(), &net::ChatService::userLeft, this,
            [this](const QString& nick) { m_nicks.remove(nick.toLower()); });
    connect(&session.chat(), &net::ChatService::userListCleared, this, [this] { m_nicks.clear(); });
    // The mail read at start counts as known: only what arrives later is news.
    for (const auto& e : session.mail().entries())
        if (e.box() == "new") m_seenNew.insert(QString::fromStdString(e.id));
    // The first counts reach whoever connects right after construction.
    QTimer::singleShot(0, this, &MailIndicator::refresh);
}

QStringList MailIndicator::onlineNicks() const
{
    return m_nicks.values(); // QMap keeps its keys sorted, the keys are lower case
}

void MailIndicator::userJoined(const net::ChatUser& user)
{
    const QString nick = user.nick().trimmed();
    if (!nick.isEmpty()) m_nicks.insert(nick.toLower(), nick);
}

void MailIndicator::refresh()
{
    const auto& stat = m_session.mail().stat();
    const int unread = stat.newCount;
    const int outgoing = stat.outCount;
    QStringList fresh;
    QSet<QString> nowNew;
    for (const auto& e : m_session.mail().entries()) {
        if (e.box() != "new") continue;
        const QString id = QString::fromStdString(e.id);
        nowNew.insert(id);
        if (!m_seenNew.contains(id))
            fresh.append(app::LookupText(QStringLiteral("nachrichtvon")) + QLatin1Char(' ') +
                         QString::fromStdString(e.partner) + QStringLiteral(": ") +
                         QString::fromStdString(e.subject));
    }
    m_seenNew = nowNew;
    const bool changed = unread != m_unread || outgoing != m_outgoing;
    const bool buttonChanged = (unread > 0) != (m_unread > 0) || m_unread < 0;
    m_unread = unread;
    m_outgoing = outgoing;
    if (changed) Q_EMIT indicatorsChanged(unread, outgoing);
    if (buttonChanged) Q_EMIT newMailButtonVisible(unread > 0);
    if (!fresh.isEmpty()) {
        QStringList lines = fresh.mid(0, 3);
        if (fresh.size() > 3) lines.append(QStringLiteral("..."));
        Q_EMIT newMailArrived(app::LookupText(QStringLiteral("neumsg")),
                              lines.join(QLatin1Char('\n')));
    }
}

} // namespace qv::ui
