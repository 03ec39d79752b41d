#pragma once

#include <QDialog>

#include <climits>
#include <functional>

class QLabel;
class QProgressBar;

namespace qv::app {
struct AppState;
}
namespace qv::net {
class TUpdateDownload;
}

namespace qv::ui {

// The updater role's only window: downloads the new version, starts it once
// its signature verified and ends the process with exit code 2. No language
// table is loaded in this role, so its texts are the keys themselves.
class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(app::AppState& state, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    QString statusText() const;
    net::TUpdateDownload& download() { return *m_download; }
    // How a finished run ends the process; the default exits with the code.
    void setExit(std::function<void(int)> exit) { m_exit = std::move(exit); }

private:
    void tmStartTimer();
    void downloadFinished(bool ok, const QString& key);

    app::AppState& m_state;
    net::TUpdateDownload* m_download = nullptr;
    QLabel* lbStatus = nullptr;
    QProgressBar* pbDownload = nullptr;
    std::function<void(int)> m_exit;
};

// Runs the updater role; returns the exit code.
int RunUpdater(app::AppState& state, const QStringList& arguments);

} // namespace qv::ui
