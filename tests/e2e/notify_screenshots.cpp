// Draws docs/screenshots/notification.png: demo1's main window on a
// desktop whose notification service shows the notice of demo2's move.
// Needs an X display, a session bus and a notification service on it:
//   xvfb-run -a -s "-screen 0 1024x640x24" dbus-run-session -- sh -c
//     'dunst & sleep 1; build/bin/notify_screenshots docs/screenshots'

#include "e2efixture.h"

#include "app/language.h"
#include "net/storeowner.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(outDir);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notify_screenshots: no notification service on the session bus\n");
        return 1;
    }
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "notify_screenshots: %s\n", qPrintable(server.output()));
        return 1;
    }
    Client demo1(QStringLiteral("demo1"), server.port());
    ui::TForm1& window = demo1.mainWindow();
    ui::CreateGameWindows(window, demo1.session());
    window.retranslate();
    window.setGeometry(20, 40, 900, 560);
    window.show();
    Client demo2(QStringLiteral("demo2"), server.port());
    if (!demo1.sync() || !demo2.sync()) return 1;
    QTest::qWait(500);
    // Only the move: what the first synchronisation brought is old news here.
    demo1.state().settings.NotifyZug = true;

    bool shown = false;
    QObject::connect(
        ui::NotifierOf(window), &ui::TNotifier::noticeShown,
        [&shown](const ui::Notice& n) { shown = shown || n.key == QLatin1String("game:100001"); });
    demo2.session().storeOwner().queueMove("100001;4;71520;Sc6;;;;;;;");
    demo2.session().games().sendNow();
    if (!waitFor([&shown] { return shown; })) {
        std::fprintf(stderr, "notify_screenshots: no notice\n");
        return 1;
    }
    // The service draws in its own time.
    QTest::qWait(1500);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = outDir + QStringLiteral("/notification.png");
    if (!screen.save(path)) return 1;
    std::printf("%s\n", qPrintable(path));
    return 0;
}
