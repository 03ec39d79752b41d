#pragma once

// End-to-end tests of windows: a real qvserver with its demo data on a free
// loopback port, real client sessions with their windows offscreen, and
// helpers that act as a user would (mouse on the board, keys, answers to
// message boxes). The opponent is a second session or a raw protocol client.

#include "app/settings.h"
#include "net/clientsession.h"
#include "net/frmsok.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv::widgets {
class TBrett;
}
namespace qv::ui {
class TForm1;
}

namespace qv::e2e {

// Processes events until pred holds or timeoutMs passed.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

// `qvserver --demo` with a database of its own, listening on a free port.
class DemoServer {
public:
    DemoServer();
    ~DemoServer();
    bool start();
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};

// One member's client: settings, data folder, session, and (on request) the
// main window, all offscreen.
class Client {
public:
    Client(const QString& nick, quint16 port);
    ~Client();

    app::AppState& state() { return m_state; }
    net::ClientSession& session() { return *m_session; }
    net::TfrmSok& connection() { return m_session->connection(); }
    // The main window wired to the session (created on first use).
    ui::TForm1& mainWindow();

    // Connects and runs a full synchronisation; true when it finished.
    bool sync(int timeoutMs = 15000);

private:
    QTemporaryDir m_dir;
    app::AppState m_state;
    std::unique_ptr<net::ClientSession> m_session;
    std::unique_ptr<ui::TForm1> m_window;
};

// The first visible child of type T with this object name (any name when
// empty), searched through all top-level widgets when parent is null.
template <typename T> T* findWidget(const QString& name = {}, QWidget* parent = nullptr);

QWidget* findWidgetByName(const QString& name, QWidget* parent, const char* className);

template <typename T> T* findWidget(const QString& name, QWidget* parent)
{
    return static_cast<T*>(findWidgetByName(name, parent, T::staticMetaObject.className()));
}

// Drags a piece on a board from one mailbox square to another with mouse
// events, as a hand would.
void dragPiece(widgets::TBrett& board, int fromSquare, int toSquare);
// Presses a key on a widget.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Answers every message box that opens while it lives with the button
// given, and keeps their texts.
class MessageBoxAnswerer : public QObject {
public:
    explicit MessageBoxAnswerer(int button);
    QStringList texts;

private:
    QTimer m_timer;
    int m_button;
};

} // namespace qv::e2e
