/*
 * Shows notices through the desktop's notification service on the session D-Bus, falling back to
 * the tray balloon when there is no bus or a call fails. Per notice key it keeps the server's
 * notice id, how often the key has been shown while on screen, and for each id the target to
 * report. show sends asynchronously and records the id only when the reply comes;
 * onNotificationClosed and onActionInvoked, connected in the constructor, clear that state or emit
 * activated with the stored target. The tray path remembers only the latest balloon's target,
 * since its click carries no id.
 */
#include "ui/main/desktopnotices.h"

#include "app/appinfo.h"
#include "app/trace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace qv::ui {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopNotices::kService),
                                          QString::fromLatin1(DesktopNotices::kPath), kInterface,
                                          QString::fromLatin1(method));
}

// Only a bus the session announces: without one, libdbus would try to
// start a bus of its own for the X display.
bool sessionBusAnnounced()
{
    // Either an explicit bus address or the standard socket in the runtime directory counts as
    // announced.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent)
{
    // Registered so NoticeTarget values can travel through queued signal connections.
    qRegisterMetaType<qv::ui::NoticeTarget>();
    if (!sessionBusAnnounced()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a connected bus every notice goes to the tray.
    m_bus = bus.isConnected();
    if (!m_bus) return;
    // D-Bus signals have no function-pointer form of connect.
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    bus.connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    // Asked without waiting, and only when a service runs: asking would
    // otherwise start one just to learn what it can.
    if (bus.interface() && bus.interface()->isServiceRegistered(service)) {
        auto* watcher =
            new QDBusPendingCallWatcher(bus.asyncCall(methodCall("GetCapabilities")), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    const QDBusPendingReply<QStringList> reply = *w;
                    // Only a server that lists body-markup gets an HTML-escaped body, so a "<" in
                    // the text is not read as markup.
                    if (!reply.isError())
                        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                    w->deleteLater();
                });
    }
}

void DesktopNotices::setTrayIcon(QSystemTrayIcon* tray)
{
    if (m_tray == tray) return;
    if (m_tray) disconnect(m_tray, nullptr, this, nullptr);
    m_tray = tray;
    if (m_tray)
        connect(m_tray, &QSystemTrayIcon::messageClicked, this,
                [this] { Q_EMIT activated(m_trayTarget); });
}

void DesktopNotices::show(const Notice& notice)
{
    if (!m_bus) {
        showInTray(notice);
        return;
    }
    QDBusMessage call = methodCall("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvel"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    const QString body = m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    // A notice that replaces one still on screen counts what it stands for.
    const bool replacing = m_ids.value(notice.key, 0u) != 0;
    // The first notice of a key counts 1; each one replacing it while still shown adds one, so the
    // third reads "Title (3)" when counted is set.
    const int count = replacing ? ++m_counts[notice.key] : (m_counts[notice.key] = 1);
    const QString title = count > 1 && notice.counted
                              ? notice.title + QStringLiteral(" (%1)").arg(count)
                              : notice.title;
    // The old id asks the server to replace that notice, 0 asks for a new one; the actions list
    // pairs "default" with the notice's label, and -1 leaves the timeout to the server.
    call << app::applicationTitle() << m_ids.value(notice.key, 0u) << QStringLiteral("quorvel")
         << title << body << QStringList{QStringLiteral("default"), notice.action} << hints
         << int(-1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError()) {
                    // No service on the bus (or it failed): the balloon instead.
                    app::WriteTrace(QStringLiteral("DesktopNotices: ") + reply.error().message());
                    showInTray(notice);
                    return;
                }
                const uint id = reply.value();
                // When the server answers with a new id, the old id's target is dropped so only
                // the live notice can be clicked.
                if (const uint old = m_ids.value(notice.key, 0u); old != 0 && old != id)
                    m_targets.remove(old);
                m_ids.insert(notice.key, id);
                m_targets.insert(id, notice.target);
            });
}

void DesktopNotices::showInTray(const Notice& notice)
{
    // With no visible tray icon the notice is dropped.
    if (!m_tray || !m_tray->isVisible()) return;
    m_trayTarget = notice.target;
    m_tray->showMessage(notice.title, notice.body, QSystemTrayIcon::Information, 15000);
}

void DesktopNotices::onActionInvoked(uint id, const QString& action)
{
    const auto it = m_targets.constFind(id);
    // Only the default action of an id this object recorded is acted on.
    if (it == m_targets.constEnd() || action != QLatin1String("default")) return;
    const NoticeTarget target = it.value();
    // A click closes the notice on most desktops, but not on every one.
    QDBusMessage close = methodCall("CloseNotification");
    close << id;
    QDBusConnection::sessionBus().asyncCall(close);
    Q_EMIT activated(target);
}

void DesktopNotices::onNotificationClosed(uint id, uint /*reason*/)
{
    // Every key bound to the closed id loses its id and count, so its next notice starts new at 1.
    m_targets.remove(id);
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (it.value() == id) {
            m_counts.remove(it.key());
            it = m_ids.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace qv::ui
