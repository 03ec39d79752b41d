#pragma once

// What the main window shows of the mail while the mail window is closed:
// the counts behind its mail indicators ("Sie haben neue Post" while
// unread mail is there), a notice when new mail has arrived, and the nicks
// of the user list for the recipient completion of the write dialog (the
// list is fed from the start, so it is complete whenever the dialog opens).
//
// One per session, created with the main window and living as long.

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv::net {
class ClientSession;
struct ChatUser;
} // namespace qv::net

namespace qv::ui {

class MailIndicator : public QObject {
    Q_OBJECT
public:
    explicit MailIndicator(net::ClientSession& session, QObject* parent = nullptr);

    int unread() const { return m_unread; }
    int outgoing() const { return m_outgoing; }
    // The nicks of the user list, sorted case-insensitively.
    QStringList onlineNicks() const;

public Q_SLOTS:
    // Reads the counters again and announces what changed.
    void refresh();

Q_SIGNALS:
    // After every change of the counts (and once from the first refresh).
    void indicatorsChanged(int unread, int outgoing);
    // "Sie haben neue Post": shown while unread mail is there.
    void newMailButtonVisible(bool visible);
    // More unread mail than before: the notice's title ("neumsg") and text
    // (one "nachrichtvon" + sender + ": " + subject line per new mail, at
    // most three, then "...").
    void newMailArrived(const QString& title, const QString& text);

private:
    void userJoined(const net::ChatUser& user);

    net::ClientSession& m_session;
    int m_unread = -1;
    int m_outgoing = -1;
    QSet<QString> m_seenNew;        // IDs of unread mail already announced
    QMap<QString, QString> m_nicks; // lower case -> as shown
};

} // namespace qv::ui
