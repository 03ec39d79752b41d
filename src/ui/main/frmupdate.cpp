/*
 * Runs the updater as a process of its own: RunUpdater applies the command line, reads the
 * deployment values and the language choice from the settings, loads the language table and shows
 * a dialog with a status label and a progress bar. The dialog starts the download once the event
 * loop runs and mirrors the transfer signals in the bar. After a successful download it waits,
 * starts the installer and shows a message. Every ending, failed or successful, goes through
 * m_exit with code 2, which by default ends the event loop that RunUpdater returns from.
 */
#include "ui/main/frmupdate.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/webclient.h"
#include "ui/main/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {
constexpr int kUpdateExitCode = 2;
constexpr int kInstallerDelayMs = 3000;
} // namespace

TfrmUpdate::TfrmUpdate(app::AppState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Quorvel Programm - Update"));
    auto* layout = new QVBoxLayout(this);
    lbStatus = new QLabel(QStringLiteral("Status"), this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setMinimumWidth(360);
    layout->addWidget(lbStatus);
    pbDownload = new QProgressBar(this);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setRange(0, 1);
    pbDownload->setValue(0);
    layout->addWidget(pbDownload);

    // Default ending: QCoreApplication::exit makes the exec() in RunUpdater return this code;
    // setExit can replace it.
    m_exit = [](int code) { QCoreApplication::exit(code); };
    m_download = new net::TUpdateDownload(state, this);
    connect(m_download, &net::TUpdateDownload::transferStarted, this, [this](qint64 total) {
        lbStatus->setText(app::LookupText(QStringLiteral("downnew")));
        // An unknown size (zero or less) gives the range 0..0, which QProgressBar shows as a busy
        // indicator; a known size is clamped to INT_MAX, e.g. 5000000 bytes gives 0..5000000.
        pbDownload->setRange(0, total > 0 ? static_cast<int>(std::min<qint64>(total, INT_MAX)) : 0);
    });
    connect(m_download, &net::TUpdateDownload::progress, this,
            [this](qint64 received, qint64 total) {
                if (total > 0)
                    pbDownload->setValue(static_cast<int>(std::min<qint64>(received, INT_MAX)));
            });
    connect(m_download, &net::TUpdateDownload::finished, this,
            [this](net::TUpdateDownload::Outcome outcome, const QString& key) {
                downloadFinished(outcome == net::TUpdateDownload::Outcome::Ok, key);
            });
    // A zero delay starts the download only once the event loop runs, after the constructor has
    // returned and the window is shown.
    QTimer::singleShot(0, this, &TfrmUpdate::tmStartTimer);
}

TfrmUpdate::~TfrmUpdate() = default;

QString TfrmUpdate::statusText() const
{
    return lbStatus->text();
}

void TfrmUpdate::tmStartTimer()
{
    lbStatus->setText(app::LookupText(QStringLiteral("VersucheDownload")));
    m_download->start(m_state.rootPath(QLatin1String(net::kUpdateFileName)));
}

void TfrmUpdate::downloadFinished(bool ok, const QString& key)
{
    lbStatus->setText(app::LookupText(key));
    if (!ok) {
        app::WriteTrace(QStringLiteral("TfrmUpdate: ") + key);
        m_exit(kUpdateExitCode);
        return;
    }
    // For kInstallerDelayMs (3000 ms) the finished status stays shown; then the installer starts,
    // and the process exits from the message's callback, or at once with the downloaderr text if
    // the start fails.
    QTimer::singleShot(kInstallerDelayMs, this, [this, key] {
        if (!m_download->startInstaller()) {
            lbStatus->setText(app::LookupText(QStringLiteral("downloaderr")));
            m_exit(kUpdateExitCode);
            return;
        }
        OpenMessage(this, app::LookupText(key), QMessageBox::Information,
                    [this] { m_exit(kUpdateExitCode); });
    });
}

int RunUpdater(app::AppState& state, const QStringList& arguments)
{
    state.applyCommandLine(app::ParseCommandLine(arguments));
    // Only the deployment values (web host, the key updates are signed
    // with) are needed; nothing else of the settings is read or written.
    {
        auto ini = state.openSettings();
        app::TSettings& s = state.settings;
        s.webHost = ini->value(QStringLiteral("Deploy/WebHost"), s.webHost).toString();
        s.updatePublicKey =
            ini->value(QStringLiteral("Deploy/UpdatePublicKey"), s.updatePublicKey).toString();
        // The status lines are the language table's texts, in the client's
        // language (German before one was chosen).
        app::LanguageTable& table = app::Language();
        table.clear();
        // IndexOfLang maps the stored value to a table index; only index 1 is kept, and any other
        // result falls back to index 0.
        const int index =
            app::LanguageTable::IndexOfLang(ini->value(QStringLiteral("Option/lang"), 0).toInt());
        table.LanguageIndex = index == 1 ? 1 : 0;
        table.LoadDefault(state.DataRoot);
    }
    QDir().mkpath(state.DataRoot);
    TfrmUpdate window(state);
    window.show();
    return QApplication::exec();
}

} // namespace qv::ui
