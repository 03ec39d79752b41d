#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QInputDialog;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QSettings;

namespace qv::app {
struct AppState;
class SecretStore;
struct SecretStatus;
} // namespace qv::app

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TChatArea;
class TfrmWaitLoad;
class TGameList;

// One entry of the pending-question queue: kind 2 asks whether a running
// rapid game is to be opened.
struct PendingQuestion {
    int kind = 0;
    QString line; // "id;opponent;dd.mm.yyyy hh:nn;"
};

// Unsent or unread work the close query warns about.
struct PendingWork {
    int queuedMoves = 0;          // ZAU
    int queuedAnswers = 0;        // ANT
    int unansweredChallenges = 0; // AAN without an answer
    int unreadMail = 0;
    int outgoingMail = 0;
};

// The question of the close query, or an empty text when nothing is
// pending: "Duhastnoch" + " " + CR LF, one "- " + text + CR LF line per
// kind, then "trotzdembeenden".
QString CloseQueryText(const PendingWork& work);

// The main window. Later parts fill the central area (game list, chat);
// this shell owns the first show, the close query and the close sequence.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(app::AppState& state, app::SecretStore* secrets = nullptr,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The session the start created; it lives as long as the window.
    void setSession(net::ClientSession* session);
    net::ClientSession* session() const { return m_session; }
    // What is still unsent or unread in the session's store.
    PendingWork pendingWork() const;
    // The connect button: "Trennen" while connected, else the window's own
    // caption of btncon.
    void setConnected(bool connected);
    QToolButton* connectButton() const { return btncon; }

    // The welcome dialog's test login (nick, password, done(ok, error)).
    using LoginCheck = std::function<void(const QString&, const QString&,
                                          std::function<void(bool, const QString&)>)>;
    void setLoginCheck(LoginCheck check) { m_loginCheck = std::move(check); }
    const LoginCheck& loginCheck() const { return m_loginCheck; }
    // Opens a page of the service's web site by its path.
    void setOpenPage(std::function<void(const QString& path)> open)
    {
        m_openPage = std::move(open);
    }
    bool isConnected() const { return m_connected; }
    // The splash of the start; freed at the end of the first show.
    void setSplash(TfrmWaitLoad* splash);
    // Steps of the start that answer later (the keyring's read, the first
    // start's language): the first show waits until each is done.
    void startStepPending();
    void startStepDone();
    // The keyring's answer at start (a failure means the password is asked for).
    void secretsLoaded(const app::SecretStatus& status);
    bool keyringMissing() const { return m_keyringMissing; }

    // Connects in the member's name; without a password it is asked for
    // first (Cancel: no connection).
    void requestConnect();
    // The session logged in, or the server refused the login of the
    // session's task (CPW/CNI): a password typed at the prompt is asked for
    // again, a stored one is cleared and the program ends after the notice.
    void loggedIn();
    void loginRefused();
    // The password of this session came from the prompt, not the keyring.
    bool loginWasTyped() const;

    // The close query: false refuses the close.
    bool FormCloseQuery();
    // The close sequence: disconnect, store placement and the close-only values.
    void FormClose();

    // Runs the first show's steps now (normally queued by the first showEvent).
    void FormFirstShow();
    bool firstShowDone() const { return m_firstShowDone; }

    // Menu action: choose the language again; a change ends the program.
    void mnuSprachwahlClick();
    // Menu action and toolbar button: the options window on its user page.
    void showOptions();

    TGameList* gameList() const { return m_gameList; }
    QWidget* chatArea() const { return pnlChat; }
    TChatArea* chat() const { return m_chat; }

    // The view switch: the game list above the chat, or the chat enlarged.
    void btnUmschaltClick();
    bool chatEnlarged() const { return m_chatEnlarged; }
    QToolButton* switchButton() const { return btnUmschalt; }
    QString areaTitle() const;

    // The pending-question panel: queued questions are shown one at a time
    // and the rest of the window waits for the answer.
    void queueQuestion(const PendingQuestion& question);
    void answerQuestion(bool yes);
    QWidget* questionPanel() const;
    QString questionText() const;

    // The window menu ("Partieliste" submenu with one PS_ entry per tab, the
    // view entries, the SF entries of open game windows) and the options
    // menu with "Zeige Spiel&vorschau".
    QMenu* windowMenu() const { return mnuFenster; }
    QMenu* gameListMenu() const { return mnuPartieliste; }
    QAction* previewAction() const { return mnuShowPrev; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Shows, hides or makes the tray icon as the settings now say.
    void applyTraySetting();

    // The texts of the language table for this window and its list.
    void retranslate();

Q_SIGNALS:
    // The program must end (wrong password twice, welcome dialog left,
    // language changed).
    void terminateRequested(int exitCode);
    // The user asked to connect and synchronise, or to disconnect.
    void connectRequested();
    void disconnectRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showKeyringNotice(std::function<void()> then);
    void keyringWorks();
    void askStartPassword(int attempt, std::function<void()> then);
    void askLoginPassword();
    void connectAtStart();
    void runWelcome();
    void freeSplash();
    void buildMainUi();
    void rebuildGameListMenu();
    void rebuildWindowEntries();
    void showNextQuestion();
    void updateSwitchTexts();
    void restoreFromTray();

    app::AppState& m_state;
    app::SecretStore* m_secrets;
    net::ClientSession* m_session = nullptr;
    LoginCheck m_loginCheck;
    std::function<void(const QString&)> m_openPage;
    QPointer<TfrmWaitLoad> m_splash;
    QLabel* lbStatus = nullptr;
    QToolButton* btncon = nullptr;
    QToolBar* m_toolbar = nullptr;
    QToolButton* btnUmschalt = nullptr;
    QLabel* lbTitel = nullptr;
    QSplitter* m_split = nullptr;
    TGameList* m_gameList = nullptr;
    QWidget* pnlChat = nullptr;
    TChatArea* m_chat = nullptr;
    QMenu* mnuFenster = nullptr;
    QMenu* mnuPartieliste = nullptr;
    QAction* mnuChatfenster = nullptr;
    QAction* mnuZeigePartieliste = nullptr;
    QAction* mnuWindowsSeparator = nullptr;
    QList<QAction*> m_windowEntries;
    QAction* mnuShowPrev = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QFrame* pnlMainDlg = nullptr;
    QLabel* lbMainDlg = nullptr;
    QList<PendingQuestion> m_questions;
    bool m_chatEnlarged = false;
    QString m_btnconCaption;
    bool m_connected = false;
    bool m_firstShowQueued = false;
    bool m_firstShowDone = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_keyringMissing = false;
    QString m_keyringError;
    int m_pendingStartSteps = 0;
    bool m_firstShowWaiting = false;
    QPointer<QInputDialog> m_passwordPrompt;
    // The nickname whose password was typed at the prompt this session.
    QString m_typedLogin;
    bool m_typedPasswordStored = false;
};

} // namespace qv::ui
