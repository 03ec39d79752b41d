#pragma once

// The options window: the member's profile on the server and every local
// preference of the settings, on nine pages.
//
// While connected the profile is fetched when the window opens and saved
// on OK only when a field differs from what was fetched; offline the
// profile page is disabled and the rest still works. OK writes the
// preferences at once and announces them through OptionsApplied, so that
// open windows can take the board look, the chat look and the tray icon
// without a restart.

#include "app/settings.h"

#include <QDialog>
#include <QFlags>
#include <QPointer>

#include "ui/main/frmwaitstate.h"
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace qv::app {
class SecretStore;
}
namespace qv::net {
class ClientSession;
class ProfileService;
} // namespace qv::net

namespace qv::widgets {
class TBrett;
}

namespace qv::ui {

// What an OK of the options changed that open windows show at once.
enum class OptionChange {
    BoardLook = 0x1,  // square colours, style, pictures, piece set, size
    ChatLook = 0x2,   // chat colours, font sizes, background
    Tray = 0x4,       // tray icon, minimise to tray
    GameList = 0x8,   // game-list options
    Shortcuts = 0x10, // chat shortcut texts and their switch
    ChatLists = 0x20, // friends, ignore and Skype lists
};
Q_DECLARE_FLAGS(OptionChanges, OptionChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(OptionChanges)

// Windows connect here to take changed options at once.
class OptionsApplied : public QObject {
    Q_OBJECT
public:
    static OptionsApplied& instance();
    // Emits programEndRequested, or quits the application when nobody listens.
    void requestProgramEnd();

Q_SIGNALS:
    // The settings in AppState hold the new values already.
    void applied(qv::ui::OptionChanges changes);
    // The data clean-up ran: the program ends (the main window's close
    // sequence, or QCoreApplication::quit when nobody listens).
    void programEndRequested();
};

// The chat lists of the data root, one entry a line ("friendslist.qv",
// "ignorelist.qv", "skypezuord.qv"). A missing file is an empty list.
QStringList ReadChatList(const QString& path);
// Written atomically; false when the file could not be replaced.
bool WriteChatList(const QString& path, const QStringList& lines);

// A WAV file the sound output can play: RIFF/WAVE with a PCM or float
// "fmt " chunk and a "data" chunk. The sound output says no only later and
// silently, so a chosen file is checked when it is chosen.
bool IsPlayableWav(const QString& path);

// The eleven profile fields in their wire order, with their limits
// (0: none); index 0 is the surname.
inline constexpr int kProfileFields = 11;
inline constexpr std::array<int, kProfileFields> kProfileLimits{30, 30, 10, 1, 0, 50,
                                                                3,  0,  0,  0, 50};
// The fields of a profile as the server sent them, each cut to its limit.
QStringList CleanProfileFields(const QStringList& fields);
// The "SBP" text: every field escaped and followed by ";".
QString ProfileText(const QStringList& fields);

// How long the options window waits for the profile before it shows the
// page as not available.
inline constexpr int kProfileWaitMs = 20000;

// Number of playing-strength classes of the profile.
inline constexpr int kStrengthClasses = 6;

class TfrmOpt : public QDialog {
    Q_OBJECT
public:
    enum Page {
        PageBenutzer,
        PageAllgemein,
        PageBrett,
        PageSignale,
        PageChatFarben,
        PageChatEinstel,
        PagePartie,
        PageKurztasten,
        PageSkype,
        PageCount
    };

    // `session` may be null (no server at all: the profile stays disabled).
    TfrmOpt(app::AppState& state, app::SecretStore* secrets, net::ClientSession* session,
            QWidget* parent = nullptr);

    // At the first start there is no way out but OK.
    void setFirstStart(bool on);
    void showPage(int page);
    // Fetches the profile when connected (the wait dialog shows meanwhile).
    void start();

    // Copies every control into the settings, writes them and announces the
    // changes; the profile is saved when it changed. False (the window stays
    // open) when the names are not acceptable.
    bool btnOKClick();
    void btnDatenAufraeumenClick();
    // Empties the local game lists (after the member said yes).
    void clearLocalData();
    QWidget* noticeParent();
    void btnMailOptClick();

    bool profileOnline() const { return m_profileOnline; }
    // The profile as the controls show it, in wire order.
    QStringList profileFields() const;
    // The text of heading of the current page.
    QString heading() const;
    TfrmWaitState* waitDialog() const { return m_wait; }

    void accept() override;
    void reject() override;

private:
    void buildProfilePage(QWidget* page);
    void buildGeneralPage(QWidget* page);
    void buildBoardPage(QWidget* page);
    void buildSignalsPage(QWidget* page);
    void buildChatColourPage(QWidget* page);
    void buildChatPage(QWidget* page);
    void buildGamePage(QWidget* page);
    void buildShortcutPage(QWidget* page);
    void buildSkypePage(QWidget* page);

    void loadSettings();
    void saveSettings(app::TSettings& s) const;
    void setProfileOnline(bool on);
    void fillProfile(const QStringList& fields);
    void PageControl1Change(int index);
    void chooseColour(QPushButton* button);
    void setButtonColour(QPushButton* button, int winColour);
    int buttonColour(const QPushButton* button) const;
    void chooseSignalFile(int n);
    void chooseSignalTune(int n);
    void playSignal(int n);
    void signalTextEdited(int n);
    void copyPluginPieceSet(const app::TSettings& s) const;
    void updatePreview();

    app::AppState& m_state;
    app::SecretStore* m_secrets;
    QPointer<net::ClientSession> m_session;
    bool m_profileOnline = false;
    bool m_firstStart = false;
    QStringList m_fetchedProfile;
    QStringList m_countryCodes;
    QPointer<TfrmWaitState> m_wait;

    QLabel* lbUeberschrift = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QListWidget* lbSeiten = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbbrechen = nullptr;

    // profile
    QLabel* pnlOffline = nullptr;
    QLineEdit* edNachname = nullptr;
    QLineEdit* edVorname = nullptr;
    QLineEdit* edGeburt = nullptr;
    QComboBox* cbGeschlecht = nullptr;
    QComboBox* cbStaerke = nullptr;
    QLineEdit* edOrt = nullptr;
    QComboBox* cbLand = nullptr;
    QCheckBox* cbMailZug = nullptr;
    QLineEdit* edHomepage = nullptr;
    QCheckBox* cbNewsletter = nullptr;
    QLineEdit* edSkypeName = nullptr;
    QPushButton* btnMailOpt = nullptr;

    // general
    QRadioButton* rbStartNie = nullptr;
    QRadioButton* rbStartAuto = nullptr;
    QRadioButton* rbStartFrage = nullptr;
    QCheckBox* cbDelMail = nullptr;
    QCheckBox* cbStartAskPW = nullptr;
    QCheckBox* cbAltesDesign = nullptr;
    QCheckBox* cbTrayIcon = nullptr;
    QCheckBox* cbMin2Tray = nullptr;
    QCheckBox* cbTabAlleSpiele = nullptr;
    QCheckBox* cbFigGeg = nullptr;
    QCheckBox* cbZeigCol = nullptr;
    QComboBox* cbColsType = nullptr;
    QCheckBox* cbMerkLastTab = nullptr;
    QCheckBox* cbPListTooltip = nullptr;
    QPushButton* btnDatenAufraeumen = nullptr;
    QCheckBox* cbNotifyZug = nullptr;
    QCheckBox* cbNotifyRemis = nullptr;
    QCheckBox* cbNotifyEnde = nullptr;
    QCheckBox* cbNotifyAnfrage = nullptr;
    QCheckBox* cbNotifyPost = nullptr;
    QCheckBox* cbNotifyLive = nullptr;
    QCheckBox* cbNotifyErinnerung = nullptr;
    QSpinBox* seErinnerung1 = nullptr;
    QSpinBox* seErinnerung2 = nullptr;

    // board
    QPushButton* btnHell = nullptr;
    QPushButton* btnDunkel = nullptr;
    QPushButton* btnTestfeld = nullptr;
    QSpinBox* seFeldgr = nullptr;
    QRadioButton* rbFeldCol = nullptr;
    QRadioButton* rbFeldWood = nullptr;
    QRadioButton* rbFeldFile = nullptr;
    QLineEdit* edFileHell = nullptr;
    QLineEdit* edFileDunk = nullptr;
    QRadioButton* rbFigStandard = nullptr;
    QRadioButton* rbFigWood = nullptr;
    QRadioButton* rbFigFide = nullptr;
    QRadioButton* rbFigCustom = nullptr;
    QLineEdit* edFigCustFile = nullptr;
    widgets::TBrett* pvBrett = nullptr;
    static constexpr int kPreviewSquare = 29;

    // signals
    struct SignalRow {
        QRadioButton* off = nullptr;
        QRadioButton* beep = nullptr;
        QRadioButton* file = nullptr;
        QRadioButton* speaker = nullptr;
        QLineEdit* text = nullptr;
        QPushButton* play = nullptr;
    };
    std::array<SignalRow, app::kSignalCount> m_signals{};

    // chat colours
    QListWidget* lbStyles = nullptr;
    QRadioButton* rbBKFarbe = nullptr;
    QRadioButton* rbBKBild = nullptr;
    QPushButton* btnBKCol = nullptr;
    QLineEdit* edBKPic = nullptr;

    // chat
    QSpinBox* seFontSize1 = nullptr;
    QSpinBox* seFontSize2 = nullptr;
    QCheckBox* cbAutoChat = nullptr;
    QCheckBox* cbTabCasesens = nullptr;
    QCheckBox* cbLive = nullptr;
    QPlainTextEdit* mmFreunde = nullptr;
    QPlainTextEdit* mmIgnore = nullptr;

    // games
    QCheckBox* cbAskZugMsg = nullptr;
    QCheckBox* cbSendBestaet = nullptr;
    QCheckBox* cbSendSofort = nullptr;
    QCheckBox* cbAufg2Bestaet = nullptr;
    QRadioButton* rbFensterOffen = nullptr;
    QRadioButton* rbFensterZu = nullptr;
    QRadioButton* rbFensterFrage = nullptr;
    QCheckBox* cbBigClocks = nullptr;
    QCheckBox* cbRapSendSofort = nullptr;
    QCheckBox* cbRapSendBestaet = nullptr;
    QCheckBox* cbRapAskZugMsg = nullptr;
    QCheckBox* cbRapOneKlick = nullptr;
    QCheckBox* cbRapAskZugOpt = nullptr;
    QCheckBox* cbLiveOneClick = nullptr;

    // shortcuts
    QCheckBox* cbShortcuts = nullptr;
    QTableWidget* sgKurztasten = nullptr;

    // Skype
    QCheckBox* cbSkypeModul = nullptr;
    QTableWidget* sgSkype = nullptr;
    QPushButton* btnSkypeNeu = nullptr;
    QPushButton* btnSkypeLoeschen = nullptr;
};

// Opens the options window on `page` (TfrmOpt::Page); `then` learns
// whether OK closed it. At the first start Cancel is hidden.
TfrmOpt* OpenOptions(QWidget* parent, net::ClientSession* session, app::AppState& state,
                     app::SecretStore* secrets, int page = TfrmOpt::PageBenutzer,
                     bool firstStart = false, std::function<void(bool accepted)> then = {});

} // namespace qv::ui
