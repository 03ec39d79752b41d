#pragma once

// Notices on the desktop: through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus) when one answers, else
// as the tray icon's balloon, else not at all. A click on a notice (its
// default action, or the balloon) is reported with the notice's target.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

namespace qv::ui {

// Where a click on a notice leads.
struct NoticeTarget {
    enum Kind { MainWindow, Game, Mail, Challenges };
    Kind kind = MainWindow;
    QString gameId; // Game only
};

struct Notice {
    // A newer notice with the same key replaces the one still on screen
    // ("game:100002", "mail", ...), so news of one thing never piles up.
    QString key;
    QString title;
    QString body;   // plain text
    QString action; // caption of the default action
    NoticeTarget target;
    // A notice replacing one of its key still on screen shows how many it
    // stands for ("... (2)"), unless it only brings the same news up to date.
    bool counted = true;
};

class DesktopNotices : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    explicit DesktopNotices(QObject* parent = nullptr);

    // The balloon for when no notification service answers; may be null.
    void setTrayIcon(QSystemTrayIcon* tray);
    void show(const Notice& notice);

Q_SIGNALS:
    void activated(const qv::ui::NoticeTarget& target);

private Q_SLOTS:
    // D-Bus signals of the notification service.
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void showInTray(const Notice& notice);

    bool m_bus = false;
    // Until the service says otherwise its body is taken as markup, as most
    // desktops show it: text from other members must not become markup.
    bool m_bodyMarkup = true;
    QPointer<QSystemTrayIcon> m_tray;
    QHash<uint, NoticeTarget> m_targets; // notices on screen by the service's id
    QHash<QString, uint> m_ids;          // the same by key, for replacing
    QHash<QString, int> m_counts;        // notices a key's notice on screen stands for
    NoticeTarget m_trayTarget;
};

} // namespace qv::ui

Q_DECLARE_METATYPE(qv::ui::NoticeTarget)
