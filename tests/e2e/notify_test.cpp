// Desktop notices and think-time reminders against qvserver, on a private
// session bus (ctest runs this program under dbus-run-session): a capture
// service takes the desktop's notification service's place and records
// every Notify call.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/game/frmanfsenden.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

// The notification service as a desktop offers it, reduced to what a
// client calls; a second connection of this process owns its name.
class CaptureService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString summary;
        QString body;
        QStringList actions;
        uint replaces = 0;
        uint id = 0;
    };
    QList<Call> calls;

    bool start()
    {
        m_bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("capture"));
        return m_bus.isConnected() &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~CaptureService() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("capture"));
    }
    // What a click on the notice does on a desktop.
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

public Q_SLOTS:
    uint Notify(const QString& /*app*/, uint replaces, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*timeout*/)
    {
        const uint id = replaces != 0 ? replaces : ++m_lastId;
        calls.append({summary, body, actions, replaces, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint /*id*/) {}

private:
    QDBusConnection m_bus{QString()};
    uint m_lastId = 0;
};

namespace {

void notifyAll(app::TSettings& s)
{
    s.NotifyZug = s.NotifyRemis = s.NotifyEnde = s.NotifyAnfrage = s.NotifyPost = s.NotifyLive =
        true;
    s.NotifyErinnerung = true;
}

class NotifyE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        LoadGermanTable();
        ASSERT_TRUE(capture.start());
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    void TearDown() override { app::Language().clear(); }

    // demo1 with every notice on, its windows, synchronised; what the
    // first synchronisation announced (the demo's mail, challenge ...) is
    // forgotten.
    void startDemo1(Client& demo1)
    {
        notifyAll(demo1.state().settings);
        ui::TForm1& window = demo1.mainWindow();
        ui::CreateGameWindows(window, demo1.session());
        window.show();
        ASSERT_TRUE(demo1.sync());
        QTest::qWait(300);
        capture.calls.clear();
    }

    // demo2 answers 1. e4 e5 2. Sf3 with Sc6 in the first demo game.
    static void demo2Moves(Client& demo2)
    {
        demo2.session().storeOwner().queueMove("100001;4;71520;Sc6;;;;;;;");
        demo2.session().games().sendNow();
    }

    CaptureService capture;
    DemoServer server;
};

TEST_F(NotifyE2E, AnOpponentsMoveGivesOneNoticeNamingHimAndTheMoveAndItsClickOpensTheGame)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    startDemo1(demo1);
    ASSERT_TRUE(demo2.sync());

    QSignalSpy arrived(&demo1.session().games(), &net::GameService::gameMovesArrived);
    demo2Moves(demo2);
    ASSERT_TRUE(waitFor([&] { return arrived.count() > 0 && !capture.calls.isEmpty(); }));
    QTest::qWait(500);
    ASSERT_EQ(capture.calls.size(), 1);
    const auto& call = capture.calls.first();
    EXPECT_EQ(call.summary, QStringLiteral("demo2 hat gezogen"));
    EXPECT_EQ(call.body, QStringLiteral("Partie 100001: 2... Sc6"));
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Zug machen")}));

    // A click raises the client and opens the game in its window.
    capture.click(call.id);
    ASSERT_TRUE(waitFor([] {
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->isVisible() && w->SpielID() == QLatin1String("100001"))
                return true;
        return false;
    }));
}

TEST_F(NotifyE2E, WhileTheGamesWindowIsActiveItsMoveGivesNoNotice)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    startDemo1(demo1);
    ASSERT_TRUE(demo2.sync());
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100001"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* window = nullptr;
    for (int slot = 1; slot <= 6; ++slot)
        if (auto* w = ui::GameWindowOfSlot(slot);
            w && w->isVisible() && w->SpielID() == QLatin1String("100001"))
            window = w;
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QSignalSpy arrived(&demo1.session().games(), &net::GameService::gameMovesArrived);
    demo2Moves(demo2);
    ASSERT_TRUE(waitFor([&] { return arrived.count() > 0; }));
    QTest::qWait(500);
    EXPECT_TRUE(capture.calls.isEmpty()) << capture.calls.value(0).summary.toStdString();
    EXPECT_EQ(demo1.session().store().OwnGames.find("100001")->integer("aktanzzug"), 4);
}

// A challenge's line breaks are line breaks in the notice; a second notice
// that replaces the first one on screen counts both; the end of a game says
// whether the member won.
TEST_F(NotifyE2E, ChallengeTextLinesCountedRepeatsAndTheOutcomeOfAGame)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    notifyAll(demo2.state().settings);
    demo2.mainWindow().show();
    ASSERT_TRUE(demo2.sync());
    ASSERT_TRUE(demo1.sync());
    QTest::qWait(300);
    capture.calls.clear();

    for (const QString& text :
         {QStringLiteral("Hallo!\nLust auf eine Partie?"), QStringLiteral("Noch eine?")}) {
        ui::TfrmFragen* dlg = ui::Challenge(nullptr, demo1.session(), QStringLiteral("demo2"));
        ASSERT_NE(dlg, nullptr);
        dlg->memText->setPlainText(text);
        const int before = int(capture.calls.size());
        dlg->btnSchick->click();
        ASSERT_TRUE(waitFor([&] { return capture.calls.size() > before; }));
        QTest::qWait(200);
        if (auto* sending = findWidget<ui::TfrmAnfSenden>(QStringLiteral("frmAnfSenden")))
            delete sending;
    }
    ASSERT_EQ(capture.calls.size(), 2);
    EXPECT_EQ(capture.calls[0].summary, QStringLiteral("Neue Herausforderung von demo1"));
    EXPECT_EQ(capture.calls[0].body, QStringLiteral("Hallo!\nLust auf eine Partie?"));
    EXPECT_EQ(capture.calls[1].replaces, capture.calls[0].id);
    EXPECT_EQ(capture.calls[1].summary, QStringLiteral("Neue Herausforderung von demo1 (2)"));

    // demo1 resigns game 100002 (demo1 has Black): demo2 has won.
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    ui::SetGameDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100002"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* w = nullptr;
    for (int slot = 1; slot <= 6; ++slot)
        if (auto* g = ui::GameWindowOfSlot(slot); g && g->SpielID() == QLatin1String("100002"))
            w = g;
    ASSERT_NE(w, nullptr);
    capture.calls.clear();
    w->findChild<QToolButton*>(QStringLiteral("btnabbr"))->click();
    ui::SetGameDialogResponder({});
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& c : capture.calls)
                if (c.summary == QStringLiteral("Partie 100002 beendet")) return true;
            return false;
        },
        15000));
    for (const auto& c : capture.calls)
        if (c.summary == QStringLiteral("Partie 100002 beendet"))
            EXPECT_EQ(c.body, QStringLiteral("gegen demo1: 1-0 - Sie haben gewonnen."));
}

// The challenger hears when the challenge was accepted and its game began:
// a desktop notice and the status line.
TEST_F(NotifyE2E, AnAcceptedOwnChallengeIsAnnounced)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    notifyAll(demo2.state().settings);
    ui::TForm1& window = demo2.mainWindow();
    window.show();
    ASSERT_TRUE(demo2.sync());
    ui::TfrmFragen* dlg = ui::Challenge(nullptr, demo2.session(), QStringLiteral("demo1"));
    ASSERT_NE(dlg, nullptr);
    dlg->memText->setPlainText(QStringLiteral("Eine Partie?"));
    dlg->btnSchick->click();
    ui::TfrmAnfSenden* sending = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sending = findWidget<ui::TfrmAnfSenden>(QStringLiteral("frmAnfSenden"));
        return sending && sending->okButton()->isEnabled();
    }));
    sending->okButton()->click();
    // The next sync lists the challenge among demo2's own.
    ASSERT_TRUE(demo2.sync());
    ASSERT_FALSE(demo2.session().store().EAN.empty());
    QTest::qWait(300);
    capture.calls.clear();

    // demo1 accepts in the list of received challenges.
    ASSERT_TRUE(demo1.sync());
    ui::TfrmAnfList* list = ui::ShowChallengeList(demo1.session());
    ASSERT_NE(list, nullptr);
    QList<int> rows;
    for (int r = 0; r < list->lbAnfragen->count(); ++r)
        if (list->entries().value(r).startsWith(QStringLiteral("demo2 "))) rows << r;
    ASSERT_EQ(rows.size(), 1);
    list->selectEntries(rows);
    list->btnAnnehmen->click();
    list->btnSchliessen->click();

    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& c : capture.calls)
                if (c.summary == QStringLiteral("demo1 hat Ihre Herausforderung angenommen"))
                    return true;
            return false;
        },
        15000));
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(
        QStringLiteral("demo1 hat Ihre Herausforderung angenommen: Partie ")));
    delete ui::ChallengeListWindow();
}

// The think time of demo1 in the second demo game (40 days for 10 moves,
// none of them made) runs down: below 24 and below 3 hours one reminder
// each, and no repeat after a restart. The server tells the think time in
// whole days, as the service does; the seconds come from the time of
// demo2's move, so the server's clock runs in step with the client's.
TEST(NotifyReminders, RemindOncePerThresholdAndNotAgainAfterARestart)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    LoadGermanTable();
    CaptureService capture;
    ASSERT_TRUE(capture.start());
    // The demo is made 40 days less 25 hours ago; its game began two hours
    // before that: 40 days less 25 hours on leave 23 hours.
    const qint64 made = QDateTime::currentSecsSinceEpoch() - (40 * 86400 - 25 * 3600);
    qputenv("QVSERVER_CLOCK", QByteArray::number(made));
    WebDemoServer server;
    const bool started = server.start();
    qunsetenv("QVSERVER_CLOCK");
    ASSERT_TRUE(started) << server.output().toStdString();
    Client admin(QStringLiteral("admin"), server.port());
    ASSERT_TRUE(admin.sync());
    {
        // From now on the server reads the system clock.
        QSignalSpy handled(&admin.connection(), &net::TfrmSok::commandHandled);
        ASSERT_TRUE(admin.connection().Sende(QStringLiteral("ADMCLK;0")));
        ASSERT_TRUE(waitFor([&] {
            for (const auto& args : handled)
                if (args.at(0).toString() == QLatin1String("ADM")) return true;
            return false;
        }));
    }

    Client demo1(QStringLiteral("demo1"), server.port());
    demo1.state().settings.NotifyErinnerung = true;
    ui::TForm1& window = demo1.mainWindow();
    QList<ui::Notice> reminders;
    const auto listen = [&reminders](ui::TNotifier* notifier) {
        QObject::connect(notifier, &ui::TNotifier::noticeShown, [&reminders](const ui::Notice& n) {
            if (n.key == QLatin1String("time:100002")) reminders.append(n);
        });
    };
    listen(ui::NotifierOf(window));
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(waitFor([&] { return !reminders.isEmpty(); }));
    EXPECT_EQ(reminders.first().title, QStringLiteral("Bedenkzeit – Partie 100002"));
    // 23 hours, less the seconds the test took.
    const QRegularExpression first(
        QStringLiteral("^Noch (23 Std\\. 0|22 Std\\. 5\\d) Min\\. Bedenkzeit gegen demo2$"));
    EXPECT_TRUE(first.match(reminders.first().body).hasMatch())
        << reminders.first().body.toStdString();

    // The timer's check finds nothing new.
    ui::NotifierOf(window)->checkReminders();
    EXPECT_EQ(reminders.size(), 1);

    // 21 hours later (the timer's check) two are left.
    ui::NotifierOf(window)->checkReminders(QDateTime::currentDateTime().addSecs(21 * 3600));
    ASSERT_TRUE(waitFor([&] { return reminders.size() == 2; }));
    const QRegularExpression second(
        QStringLiteral("^Noch (2 Std\\. 0|1 Std\\. 5\\d) Min\\. Bedenkzeit gegen demo2$"));
    EXPECT_TRUE(second.match(reminders.last().body).hasMatch())
        << reminders.last().body.toStdString();
    ui::NotifierOf(window)->checkReminders(QDateTime::currentDateTime().addSecs(21 * 3600));
    QTest::qWait(200);
    EXPECT_EQ(reminders.size(), 2);

    // A restart reads what was reminded from the settings.
    delete ui::NotifierOf(window);
    auto* again = new ui::TNotifier(demo1.session(), &window, &window);
    listen(again);
    again->checkReminders();
    ASSERT_TRUE(demo1.sync());
    QTest::qWait(300);
    EXPECT_EQ(reminders.size(), 2);
    int onTheBus = 0;
    for (const auto& call : capture.calls)
        onTheBus += call.summary == QStringLiteral("Bedenkzeit – Partie 100002") ? 1 : 0;
    EXPECT_EQ(onTheBus, 2);
    app::Language().clear();
}

} // namespace

#include "notify_test.moc"
