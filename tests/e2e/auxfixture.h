#pragma once

// A qvserver with its demo data and its web side for the tests of the
// auxiliary windows and the web requests: a web root with the members'
// pictures and the update, an administrator "admin" (password "admin") who
// can move the server's clock, and optional extra arguments.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace qv::app {
struct AppState;
}

namespace qv::e2e {

class WebDemoServer {
public:
    explicit WebDemoServer(QStringList extraArgs = {});
    ~WebDemoServer();
    bool start();
    quint16 port() const { return m_port; }
    quint16 webPort() const { return m_webPort; }
    QString webHost() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_webPort); }
    QString webRoot() const { return m_dir.filePath(QStringLiteral("web")); }
    QString output() const { return m_output; }
    // Points a client's web host at this web side.
    void useFor(app::AppState& state) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_extra;
    QString m_output;
    quint16 m_port = 0;
    quint16 m_webPort = 0;
};

// Answers every message box of the windows with one button while it
// lives, and keeps their texts.
class DialogAnswers {
public:
    explicit DialogAnswers(int button);
    ~DialogAnswers();
    QStringList texts;
};

// A web site on loopback that answers every request with the head it is
// given and then sends nothing more, keeping the connection open.
class StallingSite {
public:
    explicit StallingSite(QByteArray head);
    bool listening() const { return m_server.isListening(); }
    QString host() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_head;
};

// The built-in language table in German, as the windows' tests read it.
void LoadGermanTable();

// Writes a small JPEG portrait to path; false when it cannot.
bool WritePortrait(const QString& path, const QColor& colour);

} // namespace qv::e2e
