#pragma once

// The connection options: the server, the SOCKS proxy, the reachability
// probe and the dial-up settings. Dial-up does not exist on this platform:
// its settings are kept and can be edited, nothing ever dials. OK writes
// the connection group of the settings; the SOCKS password goes to the
// keyring.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qv::app {
struct AppState;
class SecretStore;
} // namespace qv::app

namespace qv::ui {

class TfrmOptCon : public QDialog {
    Q_OBJECT
public:
    TfrmOptCon(app::AppState& state, app::SecretStore* secrets, QWidget* parent = nullptr);

    // Checks and writes; false (the dialog stays open) after a message.
    bool btnOKClick();
    void accept() override;

private:
    void updateEnabled();

    app::AppState& m_state;
    app::SecretStore* m_secrets;

    QRadioButton* rbStandard = nullptr;
    QRadioButton* rbAnderer = nullptr;
    QLineEdit* edServer = nullptr;
    QRadioButton* rbSocks4 = nullptr;
    QRadioButton* rbSocks5 = nullptr;
    QLineEdit* edSocksServer = nullptr;
    QLineEdit* edSocksPort = nullptr;
    QCheckBox* cbAuth = nullptr;
    QLineEdit* edSocksUser = nullptr;
    QLineEdit* edSocksPW = nullptr;
    QCheckBox* cbNoPing = nullptr;
    QComboBox* cbEintrag = nullptr;
    QRadioButton* rbNichtWaehlen = nullptr;
    QRadioButton* rbWaehlen = nullptr;
    QRadioButton* rbTrenNie = nullptr;
    QRadioButton* rbTrenSelbst = nullptr;
    QRadioButton* rbTrenImmer = nullptr;
    QRadioButton* rbPassEintrag = nullptr;
    QRadioButton* rbPassFragen = nullptr;
    QRadioButton* rbPassGespeichert = nullptr;
    QLineEdit* edDfuUser = nullptr;
    QLineEdit* edDfuPass = nullptr;
};

// Opens the dialog over `parent`; OK writes the settings.
TfrmOptCon* OpenConnectionOptions(QWidget* parent, app::AppState& state, app::SecretStore* secrets);

} // namespace qv::ui
