/*
 * Gives the end-to-end tests a real qvserver and real client sessions. DemoServer runs the server
 * binary in demo mode, with a database in m_dir and a port the kernel picks. Client builds a state
 * pointing at that port, with desktop notices off and a silent signal player. The main window is
 * built only on the first mainWindow() call and wired to the session then, so tests can change
 * settings before it. sync() connects and waits for syncFinished. waitFor() drives the event loop
 * until a predicate holds, and the other helpers find widgets, drag pieces, press keys and answer
 * message boxes.
 */
#include "e2efixture.h"

#include "app/language.h"
#include "ui/main/clientwiring.h"
#include "ui/main/mainwindow.h"
#include "widgets/brett.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace qv::e2e {

// The predicate is checked before each round, so a true one returns at once. A predicate that is
// never true, such as one returning false, simply runs events for timeoutMs and then returns
// false.
bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

DemoServer::DemoServer()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DemoServer::~DemoServer()
{
    // The server is asked to terminate first and is killed only if it has not ended within 3
    // seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool DemoServer::start()
{
    // Port 0: the kernel picks a free one and the server says which.
    m_process.start(QStringLiteral(QV_SERVER_BIN),
                    {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("e2e.db")),
                     QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("0")});
    static const QRegularExpression listening(QStringLiteral("listening on [^:]+:(\\d+)"));
    return waitFor(
               [this] {
                   // readAll returns only the new bytes, so the output is accumulated for the
                   // match and for failure messages.
                   m_output += QString::fromLocal8Bit(m_process.readAll());
                   const auto m = listening.match(m_output);
                   if (m.hasMatch()) m_port = quint16(m.captured(1).toUInt());
                   // The loop also stops if the server exits. m_port then stays 0 and start()
                   // returns false.
                   return m_port != 0 || m_process.state() == QProcess::NotRunning;
               },
               20000) &&
           m_port != 0;
}

Client::Client(const QString& nick, quint16 port)
{
    m_state.DataRoot = m_dir.path();
    m_state.settings.DIR = m_dir.path();
    m_state.settings.Nick = nick;
    m_state.settings.PW = nick; // the demo accounts' password is the nick
    m_state.settings.ExtServer = true;
    m_state.settings.Server = QStringLiteral("127.0.0.1:%1").arg(port);
    m_state.settings.NOPING = true;
    m_state.settings.AutoChat = false;
    // Tests do not send notices to the desktop of whoever runs them.
    for (bool app::TSettings::*kind :
         {&app::TSettings::NotifyZug, &app::TSettings::NotifyRemis, &app::TSettings::NotifyEnde,
          &app::TSettings::NotifyAnfrage, &app::TSettings::NotifyPost, &app::TSettings::NotifyLive,
          &app::TSettings::NotifyErinnerung})
        m_state.settings.*kind = false;
    m_state.iniPath = m_dir.filePath(QStringLiteral("quorvel.ini"));
    // This is called after Server is set, so the list is built from the demo server's address.
    m_state.buildServerList();
    QString failed;
    m_state.createDirectories(&failed);
    m_session = std::make_unique<net::ClientSession>(m_state);
    m_session->loadLists();
    // Replacing the signal player with one that does nothing keeps sounds out of test runs.
    m_session->connection().setSignalPlayer([](int) {});
}

Client::~Client()
{
    // The window is destroyed before the session, because setSession gave it a raw pointer to the
    // session.
    m_window.reset();
    m_session.reset();
}

ui::TForm1& Client::mainWindow()
{
    if (!m_window) {
        m_window = std::make_unique<ui::TForm1>(m_state);
        m_window->setSession(m_session.get());
        ui::WireClient(*m_window, *m_session, m_state, nullptr);
        ui::WireWindows(*m_window, *m_session, m_state, nullptr);
    }
    return *m_window;
}

bool Client::sync(int timeoutMs)
{
    // The spy is created before connectAndSync, so a syncFinished emitted during that call is
    // still counted.
    QSignalSpy done(&m_session->session(), &net::SessionService::syncFinished);
    m_session->session().connectAndSync();
    return waitFor([&done] { return done.count() > 0; }, timeoutMs);
}

QWidget* findWidgetByName(const QString& name, QWidget* parent, const char* className)
{
    // With no parent, every top-level window is searched. Each root is tried before its children,
    // and the first widget of the class is returned; an empty name matches any name.
    QList<QWidget*> roots;
    if (parent)
        roots.append(parent);
    else
        roots = QApplication::topLevelWidgets();
    for (QWidget* root : roots) {
        QList<QWidget*> candidates = root->findChildren<QWidget*>();
        candidates.prepend(root);
        for (QWidget* w : candidates)
            if (w->inherits(className) && (name.isEmpty() || w->objectName() == name)) return w;
    }
    return nullptr;
}

void dragPiece(widgets::TBrett& board, int fromSquare, int toSquare)
{
    const QPoint from = board.squareCentre(fromSquare);
    const QPoint to = board.squareCentre(toSquare);
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
        // The move is made in four steps. From (0,0) to (100,0) the steps reach 25, 50, 75 and
        // 100, each sent with the left button held.
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), board.mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &move);
    }
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, to);
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

MessageBoxAnswerer::MessageBoxAnswerer(int button) : m_button(button)
{
    // Every 20 ms, each visible message box has its text recorded in texts and is answered. The
    // matching standard button is clicked, or done(m_button) is called if the box has no such
    // button.
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            texts.append(box->text());
            if (QAbstractButton* b = box->button(QMessageBox::StandardButton(m_button)))
                b->click();
            else
                box->done(m_button);
        }
    });
    m_timer.start();
}

} // namespace qv::e2e
