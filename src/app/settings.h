#pragma once

// The persisted user settings and the process-wide state read at start.
//
// Settings live in an INI file through QSettings (organisation "Quorvel",
// application "Quorvel" or "Quorvel-<profile>"); every section of the old
// registry layout is a group with the same value names, types and defaults.
// Booleans are stored as 0/1, colours as Windows colour values 0x00BBGGRR.
//
// Secrets never reach the INI file in clear text: the login password "PW"
// and the SOCKS password "pw" go to a SecretStore (the system keyring), and
// the dial-up password "pass1" is enciphered with RC4 under PasswordKey.

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QObject;
class QSettings;

namespace qv::app {

class SecretStore;

// One notification signal. `typ`: 0 off, 1 system beep, 2 the WAV file in
// the first ";"-field of `text`, 3 the speaker tune in its second field.
struct TSignal {
    int typ = 1;
    QString text;
    bool operator==(const TSignal&) const = default;
};

inline constexpr int kSignalCount = 9;
inline constexpr int kGameListColumns = 13;
// A type read as 222 means the new value pair was never stored.
inline constexpr int kSignalTypeUnset = 222;

// The default tune of signal n (1 to 9).
QString DefaultSignalTune(int n);

struct TSettings {
    // Option
    QString Server;
    bool ExtServer = false;
    QString Nick;
    QString PW; // held here in memory only; stored in the keyring
    QString DIR = QStringLiteral("noentry");
    bool Live = true;
    bool NOPING = true;
    // Seconds a single request waits for its reply before the link is
    // closed; 0 waits for ever.
    int ReplyTimeout = 30;
    bool ShowPrev = true;
    bool Shortcuts = false;
    bool TabAlleSpiele = false;
    bool AskZugMsg = true;
    bool SendBestaet = true;
    bool SendSofort = false;
    bool aufg2Bestaet = true;
    int FensterNachZug = 0;
    bool BigClocks = false;
    bool RapSendSofort = true;
    bool RapSendBestaet = true;
    bool RapAskZugMsg = true;
    bool RapOneKlick = false;
    bool RapAskZugOpt = true;
    bool LiveStayOnTop = true;
    bool FernStayOnTop = false;
    bool ShowComments = true;
    bool ShowBZComments = true;
    bool Toolsdropeddown = false;
    int pnlFeldBreite = 0;
    int Feldgr = 33;
    int testfeldbr = 0;
    bool StartAskPW = false;
    // The member was told that the keyring failed; not repeated at every start.
    bool KeyringNoticeSeen = false;
    bool TabCasesens = false;
    int Design = 2;
    bool TrayIcon = true;
    bool Min2Tray = false;
    QString pgnfile;
    int BKTyp = 1;
    int BKCol = 0xFFFFFF;
    QString BKPic;
    int FontSize1 = 10;
    int FontSize2 = 12;
    bool figgeg = true;
    bool zeigcol = false;
    int colstype = 2;
    bool DoMerkLastTab = true;
    QString lasttab;
    bool PListTooltip = true;
    bool AutoChat = true;
    int lang = 0; // 1 German, 2 English, anything else: not chosen
    int Gitterordnung = 1;
    int chatheight = 100;
    // Live
    bool oneclick = true;
    // Skype (kept readable and writable; there is no Skype on this platform)
    bool SkypeModul = false;
    // Color
    int testfeld = 16760213;
    int hell = 11789556;
    int dunk = 3506359;
    // Engine: the external UCI engine of the test board; empty: Debian's
    // stockfish when it is installed.
    QString UciEngine;
    // Brett
    bool FeldCol = true;
    bool FeldWood = false;
    bool FeldFile = false;
    QString FileHell;
    QString FileDunk;
    bool FigCustom = false;
    QString FigCustFile;
    int FigSet = 0;
    // Notify: desktop notifications per kind, and the two think-time
    // thresholds (hours) below which an own game on move is reminded of
    bool NotifyZug = true;
    bool NotifyRemis = true;
    bool NotifyEnde = true;
    bool NotifyAnfrage = true;
    bool NotifyPost = true;
    bool NotifyLive = true;
    bool NotifyErinnerung = true;
    int Erinnerung1 = 24;
    int Erinnerung2 = 3;
    // Sync
    int beimstart = 0;
    bool delmail = true;
    // Proxy
    QString socks = QStringLiteral("5");
    QString server;
    QString port;
    QString user;
    QString pw; // SOCKS password, in memory only; stored in the keyring
    bool auth = false;
    // DFU (dial-up does not exist here; the values are kept as they are)
    QString Eintrag;
    int wahl = 0;
    int Passabfrage = 0;
    int tren = 0;
    QString dfuUser; // value "user" of section DFU
    QString pass1;   // clear text in memory, RC4 + hex in the file
    // ding
    std::array<TSignal, kSignalCount> ding{};
    // shortcuts: virtual-key code (48-57, 65-90) -> chat text
    QMap<int, QString> shortcuts;
    // Font: chat style name -> colour. The chat formatting enters its style
    // names with their default colours before ReadReg, which reads only those.
    QMap<QString, int> fontColors;
    // SGSpalten
    std::array<int, kGameListColumns> sgSpalten{}; // s1 ... s13
    std::array<int, kGameListColumns> sgBreiten{}; // sW1 ... sW13
    // FormsNew: window placements, one "id;left;top;width;height;max;" each
    QStringList FormsNew;

    // Deployment configuration that the old program had built in; kept as
    // settings with the old values as defaults (section "Deploy").
    QString primaryHost = QStringLiteral("localhost");
    QString secondaryHost = QStringLiteral("localhost");
    QString numericHost = QStringLiteral("127.0.0.1");
    QString webHost = QStringLiteral("https://www.quorvel.de");
    QString webAuthUser = QStringLiteral("quorvel");
    QString webAuthPassword = QStringLiteral("FrostigerMorgentauZ5093");
    QString updatePublicKey; // PEM; empty means no update can be verified
    QByteArray PasswordKey;  // 233 bytes, from the hex value "PasswordKey"

    TSettings();
};

// The built-in 233-byte RC4 key for the dial-up password, as 466 hex digits.
QString DefaultPasswordKeyHex();

// RC4 under key, the cipher of the stored dial-up password. Symmetric.
QByteArray Rc4(const QByteArray& key, const QByteArray& data);

// Outcome of a keyring job: the keyring may be missing (no Secret Service
// on the session bus), locked or refusing, in which case the passwords stay
// in memory only and the caller asks for them instead of storing them
// anywhere else.
struct SecretStatus {
    bool available = true;
    QString errorString;
};

// Reads every value; missing values take their defaults. The passwords are
// the keyring's (LoadSecrets): here "PW" and Proxy "pw" get only a clear
// text an older version may have left in the file.
void ReadReg(TSettings& s, QSettings& ini);

// Reads the login and SOCKS passwords of `profileSuffix` from the keyring
// into s.PW and s.pw, then calls `done` (unless `context` is gone first). A
// clear text left by an older version moves into the keyring and is blanked
// in the file at `iniPath` once the keyring has it; without a keyring it
// stays in memory and in the file, untouched.
void LoadSecrets(TSettings& s, SecretStore* secrets, const QString& iniPath,
                 const QString& profileSuffix, QObject* context,
                 std::function<void(const SecretStatus&)> done);

// Writes the connection group (Server, ExtServer, Proxy, NOPING, DFU) when
// `connectionGroup` is set, else every other user preference including the
// signals, shortcuts and chat colours. The close-only values and "lang" are
// never written here. The password value names stay in the file, never with
// a clear text (StoreSecret puts the password into the keyring).
void WriteReg(const TSettings& s, QSettings& ini, bool connectionGroup);

// Stores the SOCKS password (`connectionGroup`) or the login password in the
// keyring and blanks a clear text left in the file at `iniPath` once stored;
// `done` (may be empty) gets the keyring's status.
void StoreSecret(const TSettings& s, bool connectionGroup, SecretStore* secrets,
                 const QString& iniPath, const QString& profileSuffix, QObject* context,
                 std::function<void(const SecretStatus&)> done = {});

// The values only the close sequence writes: Live, pgnfile, Toolsdropeddown,
// LiveStayOnTop, FernStayOnTop, ShowComments, ShowBZComments, ShowPrev,
// Gitterordnung, pnlFeldBreite, testfeldbr, lasttab, FormsNew (as frm_0 ...
// frm_n with an empty terminator), chatheight and SGSpalten.
void WriteCloseValues(const TSettings& s, QSettings& ini);

// Written only by the language dialog.
void WriteLanguage(int lang, QSettings& ini);

// The data root rule: "noentry" or any other directory than `root` is
// replaced by `root`; returns true when the value changed (and must be
// written back at once).
bool ApplyDirRule(TSettings& s, const QString& root);

// --- Command line and process-wide state -------------------------------

enum class ExecutableRole { Client, Updater, Wrong };

// By the program's own file name, without directory and a ".exe" ending,
// case-insensitive: "quorvel" is the client, "qvlupdate" the updater.
ExecutableRole RoleOfExecutable(const QString& programPath);

struct CommandLine {
    bool developerMode = false; // "superzovcheatmodus"
    QString port;               // "-p<port>", empty when not given
    bool debugLog = false;      // "-DEBUG"
    QString profileSuffix;      // "-PROF<name>"
    QString dataRoot;           // "--datadir DIR" or "--datadir=DIR"
};

// Examines every argument in order (argv[0] excluded).
CommandLine ParseCommandLine(const QStringList& arguments);

// Everything the other layers read about the running process.
struct AppState {
    bool DeveloperMode = false;
    QString ProfileSuffix;
    QString DataRoot; // absolute; created at start
    QString DataDir = QStringLiteral("data");
    QString MailDir = QStringLiteral("mail");
    QString Port = QStringLiteral("9877"); // "-p" overrides every server port
    bool portOverridden = false;
    bool traceToFile = false;
    TSettings settings;
    QStringList ServerList; // "host:offset", five entries, in trial order

    // Absolute paths below the data root.
    QString dataPath(const QString& relative = {}) const; // DataRoot/DataDir/relative
    QString mailPath(const QString& relative = {}) const; // DataRoot/MailDir/relative
    QString rootPath(const QString& relative = {}) const; // DataRoot/relative

    void applyCommandLine(const CommandLine& cl);
    void buildServerList();
    // The seven directories of the data root; false with the failing path
    // in `failed` when one cannot be created.
    bool createDirectories(QString* failed = nullptr) const;

    // The QSettings application name: "Quorvel" or "Quorvel-<profile>".
    QString settingsApplicationName() const;
    // Opens the INI file of this profile (XDG config dir, or `iniPath` when set).
    std::unique_ptr<QSettings> openSettings() const;
    QString iniPath; // tests and --datadir runs may pin the file
};

// The default data root: the per-user data directory.
QString DefaultDataRoot();

// Colours are kept as Windows colour values (0xBBGGRR, red in the low byte).
QColor FromWindowsColour(int bgr);
int ToWindowsColour(const QColor& c);

} // namespace qv::app
