#pragma once

// `TfrmChatAsk`: the small dialog of the chat room and of the game window.
// It has two pages and shows one of them:
//  - the chat page asks for the parts of a dot command (whisper, room
//    change, action, wake): an info line, a nick list and a text box, of
//    which the caller shows what the command needs;
//  - the naming page `tsEZF` asks how a recorded conditional move sequence
//    is to be stored: its name, open or secret, and whether it is the
//    standard one among sequences with the same first move.
// Both pages only collect answers; what is sent or stored is the caller's.

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qv::ui {

// What the chat page asks for.
struct ChatAskRequest {
    QString info;          // the info line (already looked up)
    bool wantNick = false; // the nick list
    bool wantText = false; // the text box
    QStringList nicks;     // all nicks of the user list
    QString nick;          // preselected nick
};

// What the naming page shows.
struct SequenceNaming {
    QString movesText;     // the sequence as it is displayed ("12... Sf6 13. Lb5 a6")
    int existingCount = 0; // sequences already recorded; the name preset counts on from it
    // Set once sequences exist: all sequences of a game share the secrecy of
    // the first, so the choice is fixed to it.
    std::optional<bool> fixedSecret;
    bool sameFirstMove = false; // other sequences start with the same move
};

// What the user chose on the naming page.
struct SequenceChoice {
    QString name; // trimmed; the preset when the field was emptied
    bool secret = false;
    bool standard = false; // only ever true when sameFirstMove was set
};

class TfrmChatAsk : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChatAsk(QWidget* parent = nullptr);

    // Chat page. OK is enabled only when every field asked for is filled.
    void showChatPage(const ChatAskRequest& request);
    QString nick() const;
    QString text() const;

    // Naming page (caption "Eventualzugfolge"), answered with Ja/Nein:
    // accepted() means Ja.
    void showSequencePage(const SequenceNaming& naming);
    SequenceChoice sequenceChoice() const;

    QTabWidget* pages() const { return m_pages; }
    QWidget* chatPage() const { return tsChat; }
    QWidget* sequencePage() const { return tsEZF; }
    QComboBox* nickBox() const { return cbNick; }
    QLineEdit* textBox() const { return edText; }
    QLabel* infoLabel() const { return lbInfo; }
    QPushButton* okButton() const { return btnOK; }
    QLineEdit* nameBox() const { return edEZFName; }
    QRadioButton* openButton() const { return rbOffen; }
    QRadioButton* secretButton() const { return rbGeheim; }
    QCheckBox* standardBox() const { return cbStandard; }
    QToolButton* standardHelpButton() const { return btnStandardHilfe; }
    QPushButton* yesButton() const { return btnJa; }

    // The naming page's question and moves, as a message box would ask them.
    QString questionText() const;
    // The text the "?" button shows.
    static QString standardHelpText();

private:
    void updateChatOk();
    void showPage(QWidget* page);

    QTabWidget* m_pages;
    QWidget* tsChat;
    QLabel* lbInfo;
    QLabel* lbNick;
    QComboBox* cbNick;
    QLabel* lbText;
    QLineEdit* edText;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    ChatAskRequest m_chat;

    QWidget* tsEZF;
    QLabel* lbEZFFrage;
    QLabel* lbEZFZuege;
    QLabel* lbEZFName;
    QLineEdit* edEZFName;
    QRadioButton* rbOffen;
    QRadioButton* rbGeheim;
    QCheckBox* cbStandard;
    QToolButton* btnStandardHilfe;
    QLabel* lbEZFHinweis;
    QPushButton* btnJa;
    QPushButton* btnNein;
    QString m_namePreset;
    QString m_openCaption;
    QString m_secretCaption;
    bool m_sameFirstMove = false;
};

// Tests answer the naming question here: the function may fill the page
// and returns true for Ja. An empty function restores the dialog.
void SetChatAskAnswerer(std::function<bool(TfrmChatAsk&)> answer);

// Runs the naming page as a window-modal question and returns the choice,
// or nothing for Nein. The caller must hold nothing half-changed meanwhile.
std::optional<SequenceChoice> AskSequenceName(QWidget* parent, const SequenceNaming& naming);

} // namespace qv::ui
