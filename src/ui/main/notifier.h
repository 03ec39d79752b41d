#pragma once

// Tells the member on the desktop what happened while the client ran in the
// background: an opponent's move, a draw offer or the end of an own
// correspondence game, new challenges, new mail, a live challenge; and
// reminds, once per threshold and turn, of think time running out.
//
// Driven by the session services' signals only; what it shows goes through
// DesktopNotices. A click raises the main window and opens what the notice
// is about. One per session, a child of the main window.

#include "ui/main/desktopnotices.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qv::net {
class ClientSession;
struct IncomingChallenge;
struct LiveChallenge;
struct MailNotice;
struct OwnGameUpdate;
} // namespace qv::net
namespace qv::store {
class TSpieleObj;
}

namespace qv::ui {

// The think time an own game has left at `now`, in seconds (negative when
// overdue), when the user is to move, nothing is queued for it and its
// think time is counted; nothing otherwise.
//
// Counted are a days-for-moves control, a cap on the total play time and
// a rapid clock; the smallest wins. The server reports the days control
// and the running turn in whole days, rounded down, and the time of the
// opponent's last move: at the first move of a period the turn began with
// whole days, so the days left and the seconds since that move give the
// exact time left, provided those seconds agree with the server's days
// thought. Otherwise (later in a period, no move yet, the user's vacation,
// a clock out of step) only the whole days are sure, and the result is
// that lower bound (`exact` false), so that a reminder comes early rather
// than late. Times count from the record's arrival (`ubdat`).
struct ThinkTimeLeft {
    qint64 seconds = 0;
    bool exact = true;
};
std::optional<ThinkTimeLeft> OwnThinkTimeLeft(const store::TSpieleObj& game,
                                              const std::vector<std::string>& queuedMoves,
                                              const QDateTime& now);

// The last move of a game as a notice names it: "2... Sc6" after 4 plies,
// "3. Lb5" after 5; English piece letters when `english`.
QString NoticeMoveText(int plies, const QString& germanMove, bool english);

class TNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kReminderIntervalMs = 5 * 60 * 1000;

    TNotifier(net::ClientSession& session, QWidget* mainWindow, QObject* parent = nullptr);

    DesktopNotices& desktop() { return m_desktop; }
    // What a click on a notice of this kind opens after raising the main
    // window; games open in their window without being set.
    void setOpener(NoticeTarget::Kind kind, std::function<void(const NoticeTarget&)> open);

    // Checks every own game against the two thresholds: at the end of each
    // synchronisation, by a timer, and once after start.
    void checkReminders(const QDateTime& now = QDateTime::currentDateTime());

Q_SIGNALS:
    // Every notice handed to the desktop.
    void noticeShown(const qv::ui::Notice& notice);

private:
    void post(const Notice& notice);
    void open(const NoticeTarget& target);
    void ownGameUpdated(const net::OwnGameUpdate& update);
    void challengeListed(const net::IncomingChallenge& challenge);
    void challengeListEnded();
    void mailReceived(const net::MailNotice& mail);
    void mailTransferEnded();
    void liveChallenge(const net::LiveChallenge& challenge);
    void loadReminders();
    void saveReminder(const QString& gameId);
    void forgetReminder(const QString& gameId);

    net::ClientSession& m_session;
    // True when the member's own open challenges hold one that a new game
    // against opponent came from.
    bool acceptedOwnChallenge(const QString& opponent) const;
    QSet<QString> m_knownGames; // own games seen in the store or fetched
    QWidget* m_mainWindow;
    DesktopNotices m_desktop;
    QHash<int, std::function<void(const NoticeTarget&)>> m_openers;
    QTimer m_reminderTimer;
    // Challenges seen in the last list (nick + id); what a new list adds is news.
    QSet<QString> m_knownChallenges;
    QSet<QString> m_listedChallenges;
    QStringList m_freshChallengers;
    QString m_freshChallengeText;
    QStringList m_freshMail;
    // Reminders given, by game: the ply count of the turn and a bit per
    // threshold. Kept in the settings, so a restart does not repeat them.
    struct Reminded {
        int plies = 0;
        int mask = 0;
    };
    QHash<QString, Reminded> m_reminded;
};

// The notifier of a main window, or null.
TNotifier* NotifierOf(QWidget& mainWindow);

} // namespace qv::ui
