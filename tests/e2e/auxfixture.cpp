/*
 * Runs a real server for end-to-end tests and stubs the parts of the client that would otherwise
 * need a person or a network. WebDemoServer makes a temporary database and web root, creates an
 * admin account by running the server binary once, then starts it in demo mode on ports the system
 * picks. It reads those ports back from the server's own output, and useFor copies the web address
 * into a client's settings. DialogAnswers and StallingSite each hold a global hook or a listening
 * socket for as long as they live.
 */
#include "auxfixture.h"

#include "app/language.h"
#include "app/settings.h"
#include "e2efixture.h"
#include "ui/main/dialogs.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpSocket>

namespace qv::e2e {

WebDemoServer::WebDemoServer(QStringList extraArgs) : m_extra(std::move(extraArgs))
{
    // With both channels merged, one readAll sees the port lines wherever the server prints them.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

WebDemoServer::~WebDemoServer()
{
    // The destructor body runs before m_dir is removed, so the server is stopped before its
    // database directory goes. A polite terminate gets 3 s, then kill gets 1 s more.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
}

// Returns false if the password file cannot be written or the admin account cannot be created
// within 30 s. It also returns false if the server exits or stays silent for 20 s before both
// ports are known.
bool WebDemoServer::start()
{
    const QString db = m_dir.filePath(QStringLiteral("e2e.db"));
    // mkpath creates every missing parent, so these two calls also make the web root itself.
    QDir().mkpath(webRoot() + QStringLiteral("/images/fotos"));
    QDir().mkpath(webRoot() + QStringLiteral("/download"));
    QFile pw(m_dir.filePath(QStringLiteral("adminpw")));
    if (!pw.open(QIODevice::WriteOnly)) return false;
    pw.write("admin\n");
    pw.close();
    QProcess add;
    add.start(QStringLiteral(QV_SERVER_BIN),
              {QStringLiteral("--db"), db, QStringLiteral("--add-user"), QStringLiteral("admin"),
               QStringLiteral("--password-file"), pw.fileName(), QStringLiteral("--admin")});
    // waitForFinished is false on a timeout, so a hung account step counts as a failure, just as a
    // non-zero exit does.
    if (!add.waitForFinished(30000) || add.exitCode() != 0) return false;
    // Port 0 lets the system choose a free port for each side; the real numbers are only known
    // from the output parsed below.
    QStringList args{QStringLiteral("--db"),
                     db,
                     QStringLiteral("--demo"),
                     QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--web-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--web-root"),
                     webRoot()};
    args += m_extra;
    m_process.start(QStringLiteral(QV_SERVER_BIN), args);
    static const QRegularExpression listening(QStringLiteral("listening on [^:]+:(\\d+)"));
    static const QRegularExpression web(QStringLiteral("web side on http://[^:]+:(\\d+)"));
    return waitFor(
               [this] {
                   // Output is appended, never replaced, so a line split across two reads still
                   // matches on a later pass.
                   m_output += QString::fromLocal8Bit(m_process.readAll());
                   if (const auto m = listening.match(m_output); m.hasMatch())
                       m_port = quint16(m.captured(1).toUInt());
                   if (const auto m = web.match(m_output); m.hasMatch())
                       m_webPort = quint16(m.captured(1).toUInt());
                   // Stops waiting early when the server dies; the port checks after waitFor then
                   // turn that into false.
                   return (m_port != 0 && m_webPort != 0) ||
                          m_process.state() == QProcess::NotRunning;
               },
               20000) &&
           m_port != 0 && m_webPort != 0;
}

void WebDemoServer::useFor(app::AppState& state) const
{
    state.settings.webHost = webHost();
}

DialogAnswers::DialogAnswers(int button)
{
    // Every message box gets the same button, whatever buttons it offers, and its text is recorded
    // in order.
    ui::SetDialogResponder([this, button](const QString& text, QMessageBox::StandardButtons) {
        texts.append(text);
        return static_cast<QMessageBox::StandardButton>(button);
    });
}

DialogAnswers::~DialogAnswers()
{
    // An empty responder undoes the hook, so boxes after this object's lifetime are no longer
    // answered by it.
    ui::SetDialogResponder({});
}

StallingSite::StallingSite(QByteArray head) : m_head(std::move(head))
{
    // Listens on a free loopback port; when listening fails, listening() reports it and host() has
    // no usable port.
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket* s = m_server.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // The request is thrown away and the head is written on every readyRead, so a
                // request arriving in two parts gets the head twice; the socket is never closed.
                s->readAll();
                s->write(m_head);
            });
    });
}

void LoadGermanTable()
{
    app::LanguageTable& table = app::Language();
    // Clears the shared table and selects index 0 before loading the built-in lines, so earlier
    // tests leave nothing behind.
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
}

bool WritePortrait(const QString& path, const QColor& colour)
{
    // A 120×160 light-grey card with a head and shoulders. The rounded rectangle reaches y = 172,
    // past the 160-pixel edge, so its bottom is cut off.
    QImage img(120, 160, QImage::Format_RGB32);
    img.fill(QColor(235, 235, 228));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(35, 25, 50, 56));
    p.drawRoundedRect(QRectF(18, 92, 84, 80), 30, 30);
    p.end();
    return img.save(path, "JPG");
}

} // namespace qv::e2e
