/*
 * Reads and writes the program's settings through QSettings in INI format, moves the login and
 * SOCKS passwords between that file and a SecretStore, and derives paths, the server list and the
 * command-line options for AppState. Most plain values are driven by the kValues table, where each
 * row ties an INI "section/name" to a TSettings member, and the row's group decides which writer
 * stores it. ReadReg fills everything, including the clear-text password fallbacks in PW and pw.
 * LoadSecrets starts from those two members, so it has to run after ReadReg has filled them.
 */
#include "app/settings.h"

#include "app/secretstore.h"
#include "store/fields.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/rc4.h>

#include <memory>
#include <variant>

namespace qv::app {
namespace {

// One default tune per signal, indexed by the signal number minus one, kept exactly as given and
// read only through DefaultSignalTune.
constexpr const char* kDefaultTunes[kSignalCount] = {
    "619,90/0,30/619,90",
    "700,60/0,5/700,70/1000,70",
    "1500,50/2500,50/1500,50/2500,50/1500,50/2500,50/1500,50/2500,50",
    "1000,60/0,5/1000,70/700,70",
    "500,50/700,50/1000,50/1300,50/1400,50/0,50/1400,50/0,50/1200,50",
    "800,40/3000,20/800,40",
    "2000,8/600,8/2000,8/600,8/3000,8/500,8",
    "1400,40/0,50/1500,40/0,50/1500,40",
    "800,50/3000,20/800,50",
};

// The older layout's value pairs (type / text) of signals 1 to 8.
constexpr const char* kOldSignalNames[8] = {
    "zugspi", "benuonl", "ding", "benuoffl", "heraus", "live", "anfl", "FriendsLogin",
};

// The hex text of the RC4 key used for DFU/pass1 when the file has no Deploy/PasswordKey.
constexpr const char* kPasswordKeyHex =
    "A95FAADDF124ABA996A3320DF1F79E6E3C33768E0FDD7B36263A2B44214AA5DF1954D3121FF41D1E7EE2FCBD"
    "EC7F27AB15F57B3C0A95F5EAEF1243F2907B097D603FEBA1F737076E34A699ABC6FC0C5A5B75898687675263"
    "020734DAB2C9F8C9816EEE3DBA0E43D0A32D83F3AC5E5352EF55DC8BCA1681433C524ACA03F105112DBF5C6F"
    "5EA75EE986B8D72D35B273D80E5CE8093BB7D8C669BBA92C2DFD9FD4F09099CD48CD63AA8BF1BF6F357546D7"
    "06FBBD4389E73789567D45D671C5BE55F8613B6FD7FB9B40B09D30C0D54CCBF80FCA3F88D591E1E5842E319D"
    "01C6E75D1755D756FBD763B89D";

// WriteReg writes the Connection or the Preference rows, depending on its flag. WriteCloseValues
// writes the CloseOnly rows. The Language and ReadOnly rows are only read by this table;
// "Option/lang" is written by WriteLanguage.
enum class Group { Connection, Preference, CloseOnly, Language, ReadOnly };

using Member = std::variant<bool TSettings::*, int TSettings::*, QString TSettings::*>;

// One settings-file value: the INI section and name, the TSettings member it fills, and its group.
struct Value {
    const char* section;
    const char* name;
    Member member;
    Group group;
};

// Every plain value of the settings file. Passwords, signals, shortcuts,
// colours, columns and placements have their own code below.
const Value kValues[] = {
    {"Option", "Server", &TSettings::Server, Group::Connection},
    {"Option", "ExtServer", &TSettings::ExtServer, Group::Connection},
    {"Option", "Nick", &TSettings::Nick, Group::Preference},
    {"Option", "DIR", &TSettings::DIR, Group::Preference},
    {"Option", "Live", &TSettings::Live, Group::CloseOnly},
    {"Option", "NOPING", &TSettings::NOPING, Group::Connection},
    {"Option", "ReplyTimeout", &TSettings::ReplyTimeout, Group::Connection},
    {"Option", "ShowPrev", &TSettings::ShowPrev, Group::CloseOnly},
    {"Option", "Shortcuts", &TSettings::Shortcuts, Group::Preference},
    {"Option", "TabAlleSpiele", &TSettings::TabAlleSpiele, Group::Preference},
    {"Option", "AskZugMsg", &TSettings::AskZugMsg, Group::Preference},
    {"Option", "SendBestaet", &TSettings::SendBestaet, Group::Preference},
    {"Option", "SendSofort", &TSettings::SendSofort, Group::Preference},
    {"Option", "aufg2Bestaet", &TSettings::aufg2Bestaet, Group::Preference},
    {"Option", "FensterNachZug", &TSettings::FensterNachZug, Group::Preference},
    {"Option", "BigClocks", &TSettings::BigClocks, Group::Preference},
    {"Option", "RapSendSofort", &TSettings::RapSendSofort, Group::Preference},
    {"Option", "RapSendBestaet", &TSettings::RapSendBestaet, Group::Preference},
    {"Option", "RapAskZugMsg", &TSettings::RapAskZugMsg, Group::Preference},
    {"Option", "RapOneKlick", &TSettings::RapOneKlick, Group::Preference},
    {"Option", "RapAskZugOpt", &TSettings::RapAskZugOpt, Group::Preference},
    {"Option", "LiveStayOnTop", &TSettings::LiveStayOnTop, Group::CloseOnly},
    {"Option", "FernStayOnTop", &TSettings::FernStayOnTop, Group::CloseOnly},
    {"Option", "ShowComments", &TSettings::ShowComments, Group::CloseOnly},
    {"Option", "ShowBZComments", &TSettings::ShowBZComments, Group::CloseOnly},
    {"Option", "Toolsdropeddown", &TSettings::Toolsdropeddown, Group::CloseOnly},
    {"Option", "pnlFeldBreite", &TSettings::pnlFeldBreite, Group::CloseOnly},
    {"Option", "Feldgr", &TSettings::Feldgr, Group::Preference},
    {"Option", "testfeldbr", &TSettings::testfeldbr, Group::CloseOnly},
    {"Option", "StartAskPW", &TSettings::StartAskPW, Group::Preference},
    {"Option", "KeyringNoticeSeen", &TSettings::KeyringNoticeSeen, Group::Preference},
    {"Option", "TabCasesens", &TSettings::TabCasesens, Group::Preference},
    {"Option", "Design", &TSettings::Design, Group::Preference},
    {"Option", "TrayIcon", &TSettings::TrayIcon, Group::Preference},
    {"Option", "Min2Tray", &TSettings::Min2Tray, Group::Preference},
    {"Option", "pgnfile", &TSettings::pgnfile, Group::CloseOnly},
    {"Option", "BKTyp", &TSettings::BKTyp, Group::Preference},
    {"Option", "BKCol", &TSettings::BKCol, Group::Preference},
    {"Option", "BKPic", &TSettings::BKPic, Group::Preference},
    {"Option", "FontSize1", &TSettings::FontSize1, Group::Preference},
    {"Option", "FontSize2", &TSettings::FontSize2, Group::Preference},
    {"Option", "figgeg", &TSettings::figgeg, Group::Preference},
    {"Option", "zeigcol", &TSettings::zeigcol, Group::Preference},
    {"Option", "colstype", &TSettings::colstype, Group::Preference},
    {"Option", "DoMerkLastTab", &TSettings::DoMerkLastTab, Group::Preference},
    {"Option", "lasttab", &TSettings::lasttab, Group::CloseOnly},
    {"Option", "PListTooltip", &TSettings::PListTooltip, Group::Preference},
    {"Option", "AutoChat", &TSettings::AutoChat, Group::Preference},
    {"Option", "lang", &TSettings::lang, Group::Language},
    {"Option", "Gitterordnung", &TSettings::Gitterordnung, Group::CloseOnly},
    {"Option", "chatheight", &TSettings::chatheight, Group::CloseOnly},
    {"Live", "oneclick", &TSettings::oneclick, Group::Preference},
    {"Skype", "SkypeModul", &TSettings::SkypeModul, Group::Preference},
    {"Color", "testfeld", &TSettings::testfeld, Group::Preference},
    {"Color", "hell", &TSettings::hell, Group::Preference},
    {"Color", "dunk", &TSettings::dunk, Group::Preference},
    {"Engine", "UCIPath", &TSettings::UciEngine, Group::Preference},
    {"Brett", "FeldCol", &TSettings::FeldCol, Group::Preference},
    {"Brett", "FeldWood", &TSettings::FeldWood, Group::Preference},
    {"Brett", "FeldFile", &TSettings::FeldFile, Group::Preference},
    {"Brett", "FileHell", &TSettings::FileHell, Group::Preference},
    {"Brett", "FileDunk", &TSettings::FileDunk, Group::Preference},
    {"Brett", "FigCustom", &TSettings::FigCustom, Group::Preference},
    {"Brett", "FigCustFile", &TSettings::FigCustFile, Group::Preference},
    {"Brett", "FigSet", &TSettings::FigSet, Group::Preference},
    {"Notify", "Zug", &TSettings::NotifyZug, Group::Preference},
    {"Notify", "Remis", &TSettings::NotifyRemis, Group::Preference},
    {"Notify", "Ende", &TSettings::NotifyEnde, Group::Preference},
    {"Notify", "Anfrage", &TSettings::NotifyAnfrage, Group::Preference},
    {"Notify", "Post", &TSettings::NotifyPost, Group::Preference},
    {"Notify", "Live", &TSettings::NotifyLive, Group::Preference},
    {"Notify", "Erinnerung", &TSettings::NotifyErinnerung, Group::Preference},
    {"Notify", "Erinnerung1", &TSettings::Erinnerung1, Group::Preference},
    {"Notify", "Erinnerung2", &TSettings::Erinnerung2, Group::Preference},
    {"Sync", "beimstart", &TSettings::beimstart, Group::Preference},
    {"Sync", "delmail", &TSettings::delmail, Group::Preference},
    {"Proxy", "socks", &TSettings::socks, Group::Connection},
    {"Proxy", "server", &TSettings::server, Group::Connection},
    {"Proxy", "port", &TSettings::port, Group::Connection},
    {"Proxy", "user", &TSettings::user, Group::Connection},
    {"Proxy", "auth", &TSettings::auth, Group::Connection},
    {"DFU", "Eintrag", &TSettings::Eintrag, Group::Connection},
    {"DFU", "wahl", &TSettings::wahl, Group::Connection},
    {"DFU", "Passabfrage", &TSettings::Passabfrage, Group::Connection},
    {"DFU", "tren", &TSettings::tren, Group::Connection},
    {"DFU", "user", &TSettings::dfuUser, Group::Connection},
    {"Deploy", "PrimaryHost", &TSettings::primaryHost, Group::ReadOnly},
    {"Deploy", "SecondaryHost", &TSettings::secondaryHost, Group::ReadOnly},
    {"Deploy", "NumericHost", &TSettings::numericHost, Group::ReadOnly},
    {"Deploy", "WebHost", &TSettings::webHost, Group::ReadOnly},
    {"Deploy", "WebAuthUser", &TSettings::webAuthUser, Group::ReadOnly},
    {"Deploy", "WebAuthPassword", &TSettings::webAuthPassword, Group::ReadOnly},
    {"Deploy", "UpdatePublicKey", &TSettings::updatePublicKey, Group::ReadOnly},
};

// For example, keyOf("Option", "Nick") gives "Option/Nick", which is QSettings' form of a group
// and a key.
QString keyOf(const char* section, const QString& name)
{
    return QLatin1String(section) + QLatin1Char('/') + name;
}

// A missing key yields def. A stored text that is not a number (for example "abc") also falls back
// to def instead of becoming 0.
int readInt(QSettings& ini, const QString& key, int def)
{
    bool ok = false;
    const int v = ini.value(key, def).toInt(&ok);
    return ok ? v : def;
}

// The member's current value is the default, so a key missing from the file leaves what the
// constructor set. Bools are stored as integers, and any non-zero value reads as true.
void readValue(TSettings& s, QSettings& ini, const Value& v)
{
    const QString key = keyOf(v.section, QLatin1String(v.name));
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                s.*member = readInt(ini, key, s.*member ? 1 : 0) != 0;
            else if constexpr (std::is_same_v<T, int>)
                s.*member = readInt(ini, key, s.*member);
            else
                s.*member = ini.value(key, s.*member).toString();
        },
        v.member);
}

// Because s is const, T is const-qualified, so the bool branch has to test const bool. Bools are
// written as 1 or 0, which readInt can read back. Without this branch, QSettings would store
// "true", which readInt would turn into the default.
void writeValue(const TSettings& s, QSettings& ini, const Value& v)
{
    const QString key = keyOf(v.section, QLatin1String(v.name));
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, const bool>)
                ini.setValue(key, s.*member ? 1 : 0);
            else
                ini.setValue(key, s.*member);
        },
        v.member);
}

} // namespace

// An n outside 1 to kSignalCount, such as 0, gives an empty string.
QString DefaultSignalTune(int n)
{
    return n >= 1 && n <= kSignalCount ? QString::fromLatin1(kDefaultTunes[n - 1]) : QString();
}

QString DefaultPasswordKeyHex()
{
    return QString::fromLatin1(kPasswordKeyHex);
}

TSettings::TSettings()
{
    // Server starts as the default primary host, and ReadReg replaces it when the file has
    // Option/Server.
    Server = primaryHost;
    // What ReadReg yields for a file without signals: signals 1 to 8 fall
    // back to the older layout's defaults (beep, no text).
    for (int n = 1; n <= kSignalCount; ++n)
        ding[n - 1] =
            n == 9 ? TSignal{1, QStringLiteral(";") + DefaultSignalTune(n)} : TSignal{1, QString()};
    // The built-in key is used until ReadReg finds a Deploy/PasswordKey.
    PasswordKey = QByteArray::fromHex(kPasswordKeyHex);
}

// RC4 is symmetric, so this one function both encodes and decodes, and the output has the same
// length as the input. An empty key or empty data returns the data unchanged.
QByteArray Rc4(const QByteArray& key, const QByteArray& data)
{
    if (key.isEmpty() || data.isEmpty()) return data;
        // The low-level RC4 functions are deprecated in OpenSSL 3 but remain the
        // only way to RC4 without loading the legacy provider.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    RC4_KEY rc4;
    RC4_set_key(&rc4, key.size(), reinterpret_cast<const unsigned char*>(key.constData()));
    QByteArray out(data.size(), '\0');
    RC4(&rc4, data.size(), reinterpret_cast<const unsigned char*>(data.constData()),
        reinterpret_cast<unsigned char*>(out.data()));
#pragma GCC diagnostic pop
    return out;
}

void ReadReg(TSettings& s, QSettings& ini)
{
    for (const Value& v : kValues)
        readValue(s, ini, v);
    // The last tab is remembered only on request.
    if (!s.DoMerkLastTab) s.lasttab.clear();

    // A missing value decodes to an empty key, and in that case the built-in key is used.
    const QString keyHex = ini.value(QStringLiteral("Deploy/PasswordKey")).toString();
    const QByteArray key = QByteArray::fromHex(keyHex.toLatin1());
    s.PasswordKey = key.isEmpty() ? QByteArray::fromHex(kPasswordKeyHex) : key;

    // DFU/pass1 holds hex text of the RC4-encoded UTF-8 password. A missing value decodes to empty
    // data, which Rc4 returns as is, so pass1 becomes empty.
    const QByteArray pass1Hex = ini.value(QStringLiteral("DFU/pass1")).toString().toLatin1();
    s.pass1 = QString::fromUtf8(Rc4(s.PasswordKey, QByteArray::fromHex(pass1Hex)));

    // Signals: the new pairs, else the older layout's pair of the same row.
    for (int n = 1; n <= kSignalCount; ++n) {
        // Signal 9 defaults to type 1 with ";" plus its tune. Signals 1 to 8 default to
        // kSignalTypeUnset, and that value is what sends them to the older layout.
        TSignal sig;
        sig.typ =
            readInt(ini, QStringLiteral("ding/dingtyp%1").arg(n), n == 9 ? 1 : kSignalTypeUnset);
        sig.text = ini.value(QStringLiteral("ding/dingtxt%1").arg(n),
                             QStringLiteral(";") + DefaultSignalTune(n))
                       .toString();
        // For example, with no ding/dingtyp3, signal 3 uses kOldSignalNames[2]. It reads its type
        // from "ding/ding" (default 1) and its text from "ding/dingf" (default empty), and any
        // dingtxt3 is dropped.
        if (n <= 8 && sig.typ == kSignalTypeUnset) {
            const QString old = QLatin1String(kOldSignalNames[n - 1]);
            sig.typ = readInt(ini, QStringLiteral("ding/") + old, 1);
            sig.text =
                ini.value(QStringLiteral("ding/") + old + QLatin1Char('f'), QString()).toString();
        }
        s.ding[n - 1] = sig;
    }

    // The key codes 48 to 57 and 65 to 90 are the ASCII digits and upper-case letters, which makes
    // 36 keys. The gap from 58 to 64 is skipped, and empty texts are not stored.
    s.shortcuts.clear();
    for (int vk = 48; vk <= 90; ++vk) {
        if (vk > 57 && vk < 65) continue;
        const QString text = ini.value(QStringLiteral("shortcuts/k%1").arg(vk)).toString();
        if (!text.isEmpty()) s.shortcuts.insert(vk, text);
    }

    // Only the names already in fontColors are looked up. Names that appear only in the file are
    // ignored, and a missing name keeps its current colour.
    ini.beginGroup(QStringLiteral("Font"));
    for (auto it = s.fontColors.begin(); it != s.fontColors.end(); ++it)
        it.value() = readInt(ini, it.key(), it.value());
    ini.endGroup();

    // A column missing from the file becomes 0, not the earlier value.
    for (int i = 0; i < kGameListColumns; ++i) {
        s.sgSpalten[i] = readInt(ini, QStringLiteral("SGSpalten/s%1").arg(i + 1), 0);
        s.sgBreiten[i] = readInt(ini, QStringLiteral("SGSpalten/sW%1").arg(i + 1), 0);
    }

    // Reads frm_0, frm_1 and so on up to the first empty or missing entry, so a gap ends the list.
    // WriteCloseValues writes an empty terminator for this reason.
    s.FormsNew.clear();
    for (int i = 0;; ++i) {
        const QString text = ini.value(QStringLiteral("FormsNew/frm_%1").arg(i)).toString();
        if (text.isEmpty()) break;
        s.FormsNew.append(text);
    }

    // Passwords come from the keyring (LoadSecrets); a clear text an older
    // version left here is the fallback until the keyring has it.
    s.PW = ini.value(QStringLiteral("Option/PW")).toString();
    // Both clear texts are read without a check, and an absent key gives an empty string.
    s.pw = ini.value(QStringLiteral("Proxy/pw")).toString();
}

namespace {

// Blanks a clear-text password value once the keyring holds the password.
void blankClearText(const QString& iniPath, const QString& iniKey)
{
    // Without a path, nothing is touched. A key that is absent or already empty is not written, so
    // the key is never created here.
    if (iniPath.isEmpty()) return;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (!ini.value(iniKey).toString().isEmpty()) ini.setValue(iniKey, QString());
}

} // namespace

// Without a store, the reply "unavailable" comes at once, and PW and pw keep whatever ReadReg read
// in clear text.
void LoadSecrets(TSettings& s, SecretStore* secrets, const QString& iniPath, const QString& profile,
                 QObject* context, std::function<void(const SecretStatus&)> done)
{
    if (!secrets) {
        SecretStatus status;
        status.available = false;
        if (done) done(status);
        return;
    }
    // The two reads answer in turn; the first failure is the status.
    const QString clearPw = s.PW;
    const QString clearSocks = s.pw;
    // Shared by both reads and their callbacks. Only the first failure sets available to false and
    // records its error.
    auto status = std::make_shared<SecretStatus>();
    // Each path calls next exactly once. A failure is recorded. A non-empty keyring value replaces
    // *target. An empty keyring with no clear text changes nothing. An empty keyring with a clear
    // text copies that text into the keyring, keeps it in *target, and blanks the INI value only
    // if the write succeeds.
    auto loadOne = [secrets, iniPath, context, status](const QString& key, const QString& iniKey,
                                                       const QString& clear, QString* target,
                                                       std::function<void()> next) {
        // The callback copies its captures, because it may run after loadOne has returned.
        secrets->read(key, context, [=](const SecretReply& reply) {
            if (!reply.ok) {
                if (status->available) {
                    status->available = false;
                    status->errorString = reply.error;
                }
                next();
                return;
            }
            if (reply.value && !reply.value->isEmpty()) {
                *target = *reply.value;
                next();
                return;
            }
            if (clear.isEmpty()) {
                next();
                return;
            }
            // An older version's clear text moves into the keyring.
            secrets->write(key, clear, context, [=](const SecretReply& written) {
                if (written.ok) blankClearText(iniPath, iniKey);
                next();
            });
        });
    };
    // s is captured by reference and is written through target, so it has to outlive the whole
    // chain, which may finish long after LoadSecrets returns.
    loadOne(LoginSecretKey(profile), QStringLiteral("Option/PW"), clearPw, &s.PW, [=, &s] {
        // A keyring that failed once is not asked again: one time-out is enough.
        if (!status->available) {
            if (done) done(*status);
            return;
        }
        loadOne(SocksSecretKey(profile), QStringLiteral("Proxy/pw"), clearSocks, &s.pw, [=] {
            if (done) done(*status);
        });
    });
}

// The flag picks either the SOCKS password (s.pw, Proxy/pw) or the login password (s.PW,
// Option/PW). An empty password deletes the keyring entry. The status covers only this one write,
// and the INI clear text is blanked only on success.
void StoreSecret(const TSettings& s, bool connectionGroup, SecretStore* secrets,
                 const QString& iniPath, const QString& profile, QObject* context,
                 std::function<void(const SecretStatus&)> done)
{
    if (!secrets) {
        SecretStatus status;
        status.available = false;
        if (done) done(status);
        return;
    }
    const QString key = connectionGroup ? SocksSecretKey(profile) : LoginSecretKey(profile);
    const QString iniKey =
        connectionGroup ? QStringLiteral("Proxy/pw") : QStringLiteral("Option/PW");
    secrets->write(key, connectionGroup ? s.pw : s.PW, context,
                   [iniPath, iniKey, done](const SecretReply& reply) {
                       SecretStatus status;
                       status.available = reply.ok;
                       status.errorString = reply.error;
                       if (reply.ok) blankClearText(iniPath, iniKey);
                       if (done) done(status);
                   });
}

// Writes only one group. The connection branch returns early, so signals, shortcuts and font
// colours are written only together with the preferences.
void WriteReg(const TSettings& s, QSettings& ini, bool connectionGroup)
{
    const Group wanted = connectionGroup ? Group::Connection : Group::Preference;
    for (const Value& v : kValues)
        if (v.group == wanted) writeValue(s, ini, v);

    // The value name stays in the file, never with a clear text; a clear
    // text an older version left there stays until the keyring has it
    // rather than being lost.
    auto keepName = [&ini](const QString& iniKey) {
        // Creates an empty value only when the key is missing, and never overwrites an existing
        // clear text.
        if (!ini.contains(iniKey)) ini.setValue(iniKey, QString());
    };

    if (connectionGroup) {
        keepName(QStringLiteral("Proxy/pw"));
        // The encoding is the reverse of ReadReg: UTF-8, then RC4, then upper-case hex. An empty
        // pass1 stays empty, because Rc4 returns empty data unchanged.
        ini.setValue(QStringLiteral("DFU/pass1"),
                     QString::fromLatin1(Rc4(s.PasswordKey, s.pass1.toUtf8()).toHex().toUpper()));
        return;
    }

    keepName(QStringLiteral("Option/PW"));
    for (int n = 1; n <= kSignalCount; ++n) {
        ini.setValue(QStringLiteral("ding/dingtyp%1").arg(n), s.ding[n - 1].typ);
        ini.setValue(QStringLiteral("ding/dingtxt%1").arg(n), s.ding[n - 1].text);
    }
    // All 36 keys are written, with an empty value for keys that have no shortcut, so a removed
    // shortcut is blanked in the file. ReadReg then skips it.
    for (int vk = 48; vk <= 90; ++vk) {
        if (vk > 57 && vk < 65) continue;
        ini.setValue(QStringLiteral("shortcuts/k%1").arg(vk), s.shortcuts.value(vk));
    }
    ini.beginGroup(QStringLiteral("Font"));
    for (auto it = s.fontColors.cbegin(); it != s.fontColors.cend(); ++it)
        ini.setValue(it.key(), it.value());
    ini.endGroup();
}

void WriteCloseValues(const TSettings& s, QSettings& ini)
{
    for (const Value& v : kValues)
        if (v.group == Group::CloseOnly) writeValue(s, ini, v);
    // The group is removed first, so entries left over from a longer earlier list disappear. For
    // example, three placements give frm_0 to frm_2 and an empty frm_3, where ReadReg stops.
    ini.remove(QStringLiteral("FormsNew"));
    for (int i = 0; i < s.FormsNew.size(); ++i)
        ini.setValue(QStringLiteral("FormsNew/frm_%1").arg(i), s.FormsNew[i]);
    ini.setValue(QStringLiteral("FormsNew/frm_%1").arg(s.FormsNew.size()), QString());
    for (int i = 0; i < kGameListColumns; ++i) {
        ini.setValue(QStringLiteral("SGSpalten/s%1").arg(i + 1), s.sgSpalten[i]);
        ini.setValue(QStringLiteral("SGSpalten/sW%1").arg(i + 1), s.sgBreiten[i]);
    }
}

void WriteLanguage(int lang, QSettings& ini)
{
    ini.setValue(QStringLiteral("Option/lang"), lang);
}

// Trailing slashes are trimmed, but a lone "/" is kept. For example, "/data/q//" becomes
// "/data/q". Returns true only when DIR actually changed.
bool ApplyDirRule(TSettings& s, const QString& root)
{
    QString dir = root;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (s.DIR == dir) return false;
    s.DIR = dir;
    return true;
}

// The match ignores case, and an ".exe" ending is optional. For example, "quorvel.exe" gives
// Client, and any other name gives Wrong.
ExecutableRole RoleOfExecutable(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName().toUpper();
    if (name.endsWith(QLatin1String(".EXE"))) name.chop(4);
    if (name == QLatin1String("QUORVEL")) return ExecutableRole::Client;
    if (name == QLatin1String("QVLUPDATE")) return ExecutableRole::Updater;
    return ExecutableRole::Wrong;
}

// Every argument is checked against each rule on its own. For example, "-p8080" sets the port to
// "8080", and a bare "-p" sets an empty port. "-prof2" starts with "-p", but its third character
// is 'r', so it is not a port; it sets the profile suffix "2" instead.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("superzovcheatmodus")) cl.developerMode = true;
        if (arg.startsWith(QLatin1String("-p")) &&
            (arg.size() < 3 || arg[2].toUpper() != QLatin1Char('R')))
            cl.port = arg.mid(2);
        if (arg.compare(QLatin1String("-DEBUG"), Qt::CaseInsensitive) == 0) cl.debugLog = true;
        if (arg.left(5).compare(QLatin1String("-PROF"), Qt::CaseInsensitive) == 0 &&
            arg.size() >= 5)
            cl.profileSuffix = arg.mid(5);
        // The ++i consumes the value, so the directory is never parsed as an option. This happens
        // only when a following argument exists.
        if (arg == QLatin1String("--datadir") && i + 1 < arguments.size())
            cl.dataRoot = arguments[++i];
        else if (arg.startsWith(QLatin1String("--datadir=")))
            cl.dataRoot = arg.mid(10);
    }
    return cl;
}

// The home-relative path is used only when Qt reports no writable location.
QString DefaultDataRoot()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (root.isEmpty()) root = QDir::homePath() + QStringLiteral("/.local/share/Quorvel");
    return root;
}

// An empty relative path gives DataRoot itself. QDir::filePath returns an absolute relative path
// unchanged.
QString AppState::rootPath(const QString& relative) const
{
    return relative.isEmpty() ? DataRoot : QDir(DataRoot).filePath(relative);
}

QString AppState::dataPath(const QString& relative) const
{
    const QString dir = rootPath(DataDir);
    return relative.isEmpty() ? dir : QDir(dir).filePath(relative);
}

QString AppState::mailPath(const QString& relative) const
{
    const QString dir = rootPath(MailDir);
    return relative.isEmpty() ? dir : QDir(dir).filePath(relative);
}

// The developer and debug flags are always overwritten, but the port and the profile only when
// given. For example, the suffix "2" gives the directories "data2" and "mail2". DataRoot is made
// absolute, so a relative --datadir is resolved against the current directory.
void AppState::applyCommandLine(const CommandLine& cl)
{
    DeveloperMode = cl.developerMode;
    traceToFile = cl.debugLog;
    if (!cl.port.isEmpty()) {
        Port = cl.port;
        portOverridden = true;
    }
    if (!cl.profileSuffix.isEmpty()) {
        ProfileSuffix = cl.profileSuffix;
        DataDir = QStringLiteral("data") + cl.profileSuffix;
        MailDir = QStringLiteral("mail") + cl.profileSuffix;
    }
    DataRoot = QDir(cl.dataRoot.isEmpty() ? DefaultDataRoot() : cl.dataRoot).absolutePath();
}

// The list is built from the host values of the current settings, in a fixed order: primary and
// secondary with ":0", then both with ":1", then the numeric host with ":0".
void AppState::buildServerList()
{
    const TSettings& s = settings;
    ServerList = {s.primaryHost + QStringLiteral(":0"), s.secondaryHost + QStringLiteral(":0"),
                  s.primaryHost + QStringLiteral(":1"), s.secondaryHost + QStringLiteral(":1"),
                  s.numericHost + QStringLiteral(":0")};
}

// mkpath also creates missing parent directories. The loop stops at the first failure and reports
// that path, and the directories already created stay in place.
bool AppState::createDirectories(QString* failed) const
{
    const QString dirs[] = {
        dataPath(),
        dataPath(QStringLiteral("upics")),
        dataPath(QStringLiteral("tmpgames")),
        mailPath(QStringLiteral("in")),
        mailPath(QStringLiteral("send")),
        mailPath(QStringLiteral("out")),
        mailPath(QStringLiteral("trash")),
    };
    for (const QString& d : dirs) {
        if (!QDir().mkpath(d)) {
            if (failed) *failed = d;
            return false;
        }
    }
    return true;
}

QString AppState::settingsApplicationName() const
{
    return ProfileSuffix.isEmpty() ? QStringLiteral("Quorvel")
                                   : QStringLiteral("Quorvel-") + ProfileSuffix;
}

// An explicit iniPath wins. Otherwise a user-scope INI is opened under the organization "Quorvel"
// with the application name of the profile.
std::unique_ptr<QSettings> AppState::openSettings() const
{
    if (!iniPath.isEmpty()) return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quorvel"), settingsApplicationName());
}

// The low byte is red. For example, 0x0000FF gives red (255, 0, 0), and 0xFF0000 gives blue.
QColor FromWindowsColour(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The reverse of FromWindowsColour: the alpha channel is dropped, and the value fits in 24 bits.
int ToWindowsColour(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace qv::app
