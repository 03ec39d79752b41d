#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QSettings;

namespace qv::app {
struct AppState;
class SecretStore;
} // namespace qv::app

namespace qv::ui {

class TfrmWaitLoad;
class ClientWiring;

// Unsent or unread work the close query warns about.
struct PendingWork {
    int queuedMoves = 0;           // ZAU
    int queuedAnswers = 0;         // ANT
    int unansweredChallenges = 0;  // AAN without an answer
    int unreadMail = 0;
    int outgoingMail = 0;
};

// The question of the close query, or an empty text when nothing is
// pending: "Duhastnoch" + " " + CR LF, one "- " + text + CR LF line per
// kind, then "trotzdembeenden".
QString CloseQueryText(const PendingWork& work);

// What the main window needs from layers that are wired in by main.cpp.
// Every hook is optional; a missing one makes its step a no-op.
struct MainWindowHooks {
    std::function<bool()> isConnected;
    std::function<void()> connectAndSync;     // the connect button's action
    std::function<void()> disconnect;
    std::function<PendingWork()> pendingWork;
    std::function<void()> fillGameList;
    std::function<void()> saveLists;          // own games, ignore/friends/Skype lists
    // The welcome dialog's test login (nick, password, done(ok, error)).
    std::function<void(const QString&, const QString&, std::function<void(bool, const QString&)>)> testLogin;
    std::function<void(const QString& path)> openPage;
};

// The main window. Later parts fill the central area (game list, chat);
// this shell owns the first show, the close query and the close sequence.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(app::AppState& state, app::SecretStore* secrets = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The store and connection the start created; the window keeps them
    // for the whole run.
    void adoptWiring(std::unique_ptr<ClientWiring> wiring);
    ClientWiring* wiring() const { return m_wiring.get(); }
    // The connect button: "Trennen" while connected, else the window's own
    // caption of btncon.
    void setConnected(bool connected);
    QToolButton* connectButton() const { return btncon; }

    void setHooks(MainWindowHooks hooks) { m_hooks = std::move(hooks); }
    MainWindowHooks& hooks() { return m_hooks; }
    // The splash of the start; freed at the end of the first show.
    void setSplash(TfrmWaitLoad* splash);
    // The keyring could not be reached at start: passwords are asked for.
    void setKeyringMissing(const QString& error) { m_keyringError = error; m_keyringMissing = true; }

    // The close query: false refuses the close.
    bool FormCloseQuery();
    // The close sequence: disconnect, store placement and the close-only values.
    void FormClose();

    // Runs the first show's steps now (normally queued by the first showEvent).
    void FormFirstShow();
    bool firstShowDone() const { return m_firstShowDone; }

    // Menu action: choose the language again; a change ends the program.
    void mnuSprachwahlClick();

Q_SIGNALS:
    // The program must end (wrong password twice, welcome dialog left,
    // language changed).
    void terminateRequested(int exitCode);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool askPassword();
    void freeSplash();

    app::AppState& m_state;
    app::SecretStore* m_secrets;
    MainWindowHooks m_hooks;
    std::unique_ptr<ClientWiring> m_wiring;
    QPointer<TfrmWaitLoad> m_splash;
    QLabel* lbStatus = nullptr;
    QToolButton* btncon = nullptr;
    QString m_btnconCaption;
    bool m_connected = false;
    bool m_firstShowQueued = false;
    bool m_firstShowDone = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_keyringMissing = false;
    QString m_keyringError;
};

} // namespace qv::ui
