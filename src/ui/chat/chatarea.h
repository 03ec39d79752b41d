#pragma once

// The chat room in the main window: the chat view, the input box with its
// buttons and smiley picker, and the user list with its count and context
// menu. It talks to the session's chat service only; what it offers other
// windows (a challenge, a test board, user information, whispers with the
// live opponent) are hooks and signals that the wiring connects.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace qv::app {
struct AppState;
}
namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TChatInput;
class TChatView;
class TSmileyPanel;
class TUserListModel;
class TfrmChatAsk;

class TChatArea : public QWidget {
    Q_OBJECT
public:
    TChatArea(app::AppState& state, QWidget* parent = nullptr);

    // Connects the chat service; without a session nothing can be sent.
    // Takes the settings as they are now (they are read after the area is built).
    void setSession(net::ClientSession* session);
    void loadSettings();
    void retranslate();

    TChatView* view() const { return rvChat; }
    TChatInput* input() const { return memSay; }
    TSmileyPanel* smileyPanel() const { return pnlSmileys; }
    TUserListModel* users() const { return m_users; }
    QTableView* userList() const { return sgUser; }
    QLabel* countPanel() const { return pnlUserCount; }
    QCheckBox* liveBox() const { return cbLive; }
    QPushButton* joinButton() const { return btnZumChat; }
    QMenu* userMenu() const { return mnuUL; }
    QMenu* chatMenu() const { return mnuChat; }
    // The open chat dialog, if any (tests fill and confirm it).
    TfrmChatAsk* chatDialog() const;

    // The local lists of the data root.
    const QStringList& ignoreList() const { return m_ignore; }
    const QStringList& friendsList() const { return m_friends; }
    const QStringList& skypeList() const { return m_skype; }
    void reloadLists();
    void saveLists() const;

    // The enlarged chat view of the main window: bigger font, buttons with
    // their captions; the view scrolls to its end.
    void setEnlarged(bool enlarged);
    bool enlarged() const { return m_enlarged; }
    // Shows or hides the chat (view, input and user list).
    void setChatShown(bool shown);
    bool chatShown() const { return m_chatShown; }

    // The selected user of the list, empty when none.
    QString selectedNick() const;
    void selectNick(const QString& nick);

    // Hooks into other windows. Without a handler the menu entries that
    // need it stay disabled, and the diagram's test-board link is left out.
    void setChallengeHandler(std::function<void(const QString& nick, bool live)> handler);
    void setTestBoardOpener(std::function<void(const QString& fen)> open);

    // The chat dialogs (.m, .c, .a, .W); not connected: a message instead.
    enum class Ask { Whisper, Room, Action, Wake };
    void askChat(Ask kind);
    // Enter in the input box.
    void sendInput();
    // The "zum Chat" button.
    void joinChat();
    // Context-menu actions on the selected user.
    void challengeSelected(bool live);
    void ignoreSelected();
    void showSelectedInfo();

    // The last nick chosen in the whisper dialog.
    const QString& lastWhisperPartner() const { return m_lastWhisper; }

    // Applies changed options (colours, font sizes, background, lists, shortcuts).
    void applyOptions();

Q_SIGNALS:
    // Opens the user information (the wiring connects it).
    void userInfoWanted(const QString& nick);
    // A whisper with `nick`: to me, or mine when `own`. The live window
    // shows those with its opponent.
    void whisperLine(const QString& nick, const QString& text, bool own);
    // Escape in the input box: the game list takes the focus.
    void gameListFocusWanted();
    void messageWanted(const QString& text);

private:
    void buildUi();
    void wireSession();
    void setConnected(bool connected);
    void updateButtons();
    void refreshOwnNick();
    // Connected and listed in the room by the server.
    bool inRoom() const;
    void updateMenus();
    void updateCountPanel();
    void updateAutoScrollTexts();
    void toggleLog();
    void saveAs(bool html);
    void send(const QString& text);
    void showMessage(const QString& text);

    app::AppState& m_state;
    net::ClientSession* m_session = nullptr;

    QSplitter* splUser;
    TChatView* rvChat;
    TSmileyPanel* pnlSmileys;
    TChatInput* memSay;
    QWidget* pnlButtons;
    QToolButton* btnFluester;
    QToolButton* btnRaum;
    QToolButton* btnAction;
    QToolButton* btnWecken;
    QToolButton* btnSmiley;
    QToolButton* btnas1;
    QCheckBox* cbLive;
    QPushButton* btnZumChat;
    QWidget* pnlUser;
    QLabel* pnlUserCount;
    QTableView* sgUser;
    TUserListModel* m_users;
    QMenu* mnuUL;
    QAction* mnuChallengeFern;
    QAction* mnuChallengeLive;
    QAction* mnuIgnore;
    QAction* mnuUserInfo;
    QMenu* mnuChat;
    QAction* mnuAutoScroll;
    QAction* mnuLog;

    QPointer<TfrmChatAsk> m_dialog;
    QStringList m_ignore;
    QStringList m_friends;
    QStringList m_skype;
    QString m_lastWhisper;
    QString m_backgroundError;
    std::function<void(const QString&, bool)> m_challenge;
    bool m_connected = false;
    bool m_chatShown = true;
    bool m_enlarged = false;
    bool m_joinOffered = false;
    bool m_skypeWasOn = false;
    // Users listed right after the list was cleared arrive as one batch
    // (entering the chat); they ring no signal.
    bool m_quietAdds = false;
};

} // namespace qv::ui
