/*
 * Tests the settings layer: ReadReg(), the two WriteReg() groups and WriteCloseValues() against an
 * INI file in a temporary directory, with passwords kept in a SecretStore rather than the file.
 * Local wrappers join the file step and the keyring step, so each test reads or writes both.
 * Table-driven tests cover every plain value's key and default. Others cover signals and their
 * older keys, password migration, a missing keyring, the password cipher, the data-directory rule,
 * executable names, command-line switches, profile directories, and a keychain read that must
 * answer without a secret service.
 */
#include "app/secretstore.h"
#include "app/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace qv::app;

namespace {

// The start's two steps: the file, then the keyring (the memory store
// answers at once).
SecretStatus ReadReg(TSettings& s, QSettings& ini, SecretStore* secrets,
                     const QString& profile = {})
{
    // The memory store calls back before LoadSecrets() returns, so the status is ready here;
    // answered proves that the callback ran.
    qv::app::ReadReg(s, ini);
    SecretStatus result;
    bool answered = false;
    LoadSecrets(s, secrets, ini.fileName(), profile, nullptr, [&](const SecretStatus& status) {
        result = status;
        answered = true;
    });
    EXPECT_TRUE(answered);
    return result;
}

// The options' two steps: the file, then the keyring.
SecretStatus WriteReg(const TSettings& s, QSettings& ini, bool connectionGroup,
                      SecretStore* secrets, const QString& profile = {})
{
    // The write callback is not required to run; if it does not, result stays default-constructed.
    qv::app::WriteReg(s, ini, connectionGroup);
    SecretStatus result;
    StoreSecret(s, connectionGroup, secrets, ini.fileName(), profile, nullptr,
                [&](const SecretStatus& status) { result = status; });
    return result;
}

// Each test gets its own empty directory, and ini() opens q.ini in it.
struct IniFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("q.ini")); }
    QSettings ini() const { return QSettings(path(), QSettings::IniFormat); }
};

} // namespace

TEST_F(IniFixture, EmptyFileGivesTheDocumentedDefaults)
{
    TSettings s;
    auto file = QSettings(path(), QSettings::IniFormat);
    MemorySecretStore secrets;
    ReadReg(s, file, &secrets);
    EXPECT_EQ(s.DIR, QStringLiteral("noentry"));
    EXPECT_TRUE(s.Live);
    EXPECT_TRUE(s.NOPING);
    EXPECT_EQ(s.Feldgr, 33);
    EXPECT_EQ(s.Design, 2);
    EXPECT_EQ(s.BKCol, 0xFFFFFF);
    EXPECT_EQ(s.chatheight, 100);
    EXPECT_EQ(s.lang, 0);
    EXPECT_EQ(s.testfeld, 16760213);
    EXPECT_EQ(s.hell, 11789556);
    EXPECT_EQ(s.dunk, 3506359);
    EXPECT_EQ(s.socks, QStringLiteral("5"));
    EXPECT_TRUE(s.delmail);
    EXPECT_TRUE(s.oneclick);
    // 233 is also the byte length of the default password key in the Rc4 test.
    EXPECT_EQ(s.PasswordKey.size(), 233);
    for (int n = 1; n <= 8; ++n) {
        // Nothing stored in either layout: the older pair's default applies.
        EXPECT_EQ(s.ding[n - 1].typ, 1) << n;
        EXPECT_EQ(s.ding[n - 1].text, QString()) << n;
    }
    // The ninth signal has a default pattern of its own.
    EXPECT_EQ(s.ding[8].typ, 1);
    EXPECT_EQ(s.ding[8].text, QStringLiteral(";800,50/3000,20/800,50"));
    EXPECT_TRUE(s.FormsNew.isEmpty());
}

namespace {

struct ValueRow {
    QString key;
    QVariant def;
    std::function<QVariant(const TSettings&)> get;
    QVariant changed;
};

ValueRow B(const char* key, bool TSettings::*m, int def)
{
    return {QLatin1String(key), def, [m](const TSettings& s) { return QVariant(s.*m ? 1 : 0); },
            1 - def};
}
ValueRow I(const char* key, int TSettings::*m, int def)
{
    return {QLatin1String(key), def, [m](const TSettings& s) { return QVariant(s.*m); }, def + 7};
}
ValueRow S(const char* key, QString TSettings::*m, const char* def)
{
    return {QLatin1String(key), QString::fromUtf8(def),
            [m](const TSettings& s) { return QVariant(s.*m); }, QStringLiteral("geändert")};
}

// Every plain value of the settings file under its stored name, with its
// default. The passwords, signals, shortcuts, colours, columns and
// placements have tests of their own.
std::vector<ValueRow> settingsTable()
{
    return {
        B("Option/ExtServer", &TSettings::ExtServer, 0),
        S("Option/Nick", &TSettings::Nick, ""),
        S("Option/DIR", &TSettings::DIR, "noentry"),
        B("Option/Live", &TSettings::Live, 1),
        B("Option/NOPING", &TSettings::NOPING, 1),
        B("Option/ShowPrev", &TSettings::ShowPrev, 1),
        B("Option/Shortcuts", &TSettings::Shortcuts, 0),
        B("Option/TabAlleSpiele", &TSettings::TabAlleSpiele, 0),
        B("Option/AskZugMsg", &TSettings::AskZugMsg, 1),
        B("Option/SendBestaet", &TSettings::SendBestaet, 1),
        B("Option/SendSofort", &TSettings::SendSofort, 0),
        B("Option/aufg2Bestaet", &TSettings::aufg2Bestaet, 1),
        I("Option/FensterNachZug", &TSettings::FensterNachZug, 0),
        B("Option/BigClocks", &TSettings::BigClocks, 0),
        B("Option/RapSendSofort", &TSettings::RapSendSofort, 1),
        B("Option/RapSendBestaet", &TSettings::RapSendBestaet, 1),
        B("Option/RapAskZugMsg", &TSettings::RapAskZugMsg, 1),
        B("Option/RapOneKlick", &TSettings::RapOneKlick, 0),
        B("Option/RapAskZugOpt", &TSettings::RapAskZugOpt, 1),
        B("Option/LiveStayOnTop", &TSettings::LiveStayOnTop, 1),
        B("Option/FernStayOnTop", &TSettings::FernStayOnTop, 0),
        B("Option/ShowComments", &TSettings::ShowComments, 1),
        B("Option/ShowBZComments", &TSettings::ShowBZComments, 1),
        B("Option/Toolsdropeddown", &TSettings::Toolsdropeddown, 0),
        I("Option/pnlFeldBreite", &TSettings::pnlFeldBreite, 0),
        I("Option/Feldgr", &TSettings::Feldgr, 33),
        I("Option/testfeldbr", &TSettings::testfeldbr, 0),
        B("Option/StartAskPW", &TSettings::StartAskPW, 0),
        B("Option/TabCasesens", &TSettings::TabCasesens, 0),
        I("Option/Design", &TSettings::Design, 2),
        B("Option/TrayIcon", &TSettings::TrayIcon, 1),
        B("Option/Min2Tray", &TSettings::Min2Tray, 0),
        S("Option/pgnfile", &TSettings::pgnfile, ""),
        I("Option/BKTyp", &TSettings::BKTyp, 1),
        I("Option/BKCol", &TSettings::BKCol, 0xFFFFFF),
        S("Option/BKPic", &TSettings::BKPic, ""),
        I("Option/FontSize1", &TSettings::FontSize1, 10),
        I("Option/FontSize2", &TSettings::FontSize2, 12),
        B("Option/figgeg", &TSettings::figgeg, 1),
        B("Option/zeigcol", &TSettings::zeigcol, 0),
        I("Option/colstype", &TSettings::colstype, 2),
        B("Option/DoMerkLastTab", &TSettings::DoMerkLastTab, 1),
        S("Option/lasttab", &TSettings::lasttab, ""),
        B("Option/PListTooltip", &TSettings::PListTooltip, 1),
        B("Option/AutoChat", &TSettings::AutoChat, 1),
        I("Option/lang", &TSettings::lang, 0),
        I("Option/Gitterordnung", &TSettings::Gitterordnung, 1),
        I("Option/chatheight", &TSettings::chatheight, 100),
        B("Live/oneclick", &TSettings::oneclick, 1),
        B("Skype/SkypeModul", &TSettings::SkypeModul, 0),
        I("Color/testfeld", &TSettings::testfeld, 16760213),
        I("Color/hell", &TSettings::hell, 11789556),
        I("Color/dunk", &TSettings::dunk, 3506359),
        B("Brett/FeldCol", &TSettings::FeldCol, 1),
        B("Brett/FeldWood", &TSettings::FeldWood, 0),
        B("Brett/FeldFile", &TSettings::FeldFile, 0),
        S("Brett/FileHell", &TSettings::FileHell, ""),
        S("Brett/FileDunk", &TSettings::FileDunk, ""),
        B("Brett/FigCustom", &TSettings::FigCustom, 0),
        S("Brett/FigCustFile", &TSettings::FigCustFile, ""),
        I("Brett/FigSet", &TSettings::FigSet, 0),
        I("Sync/beimstart", &TSettings::beimstart, 0),
        B("Sync/delmail", &TSettings::delmail, 1),
        S("Proxy/socks", &TSettings::socks, "5"),
        S("Proxy/server", &TSettings::server, ""),
        S("Proxy/port", &TSettings::port, ""),
        S("Proxy/user", &TSettings::user, ""),
        B("Proxy/auth", &TSettings::auth, 0),
        S("DFU/Eintrag", &TSettings::Eintrag, ""),
        I("DFU/wahl", &TSettings::wahl, 0),
        I("DFU/Passabfrage", &TSettings::Passabfrage, 0),
        I("DFU/tren", &TSettings::tren, 0),
        S("DFU/user", &TSettings::dfuUser, ""),
    };
}

} // namespace

TEST_F(IniFixture, EveryValueHasItsStoredNameAndDefault)
{
    const std::vector<ValueRow> table = settingsTable();
    {
        TSettings s;
        QSettings file(path(), QSettings::IniFormat);
        // No keyring is passed, because the plain values do not depend on it.
        ReadReg(s, file, nullptr);
        for (const ValueRow& row : table)
            EXPECT_EQ(row.get(s).toString(), row.def.toString()) << row.key.toStdString();
    }
    {
        // Changed values are written straight into the file under their stored names, bypassing
        // the writers.
        QSettings file(path(), QSettings::IniFormat);
        for (const ValueRow& row : table)
            file.setValue(row.key, row.changed);
    }
    TSettings s;
    {
        QSettings file(path(), QSettings::IniFormat);
        ReadReg(s, file, nullptr);
        for (const ValueRow& row : table) {
            // DoMerkLastTab is switched off here, so the last tab is not read.
            const QVariant expected =
                row.key == QLatin1String("Option/lasttab") ? QVariant(QString()) : row.changed;
            EXPECT_EQ(row.get(s).toString(), expected.toString()) << row.key.toStdString();
        }
    }
    // Every value but the language is written back by one of the writers.
    QFile::remove(path());
    MemorySecretStore secrets;
    QSettings file(path(), QSettings::IniFormat);
    // Both groups plus the close values together cover the table.
    WriteReg(s, file, true, &secrets);
    WriteReg(s, file, false, &secrets);
    WriteCloseValues(s, file);
    for (const ValueRow& row : table)
        EXPECT_EQ(file.contains(row.key), row.key != QLatin1String("Option/lang"))
            << row.key.toStdString();
}

TEST_F(IniFixture, EveryKindOfValueSurvivesWriteAndRead)
{
    MemorySecretStore secrets;
    TSettings out;
    // Values with spaces, semicolons and non-ASCII letters check that the file format keeps them
    // intact.
    out.Server = QStringLiteral("chess.example:9000");
    out.ExtServer = true;
    out.Nick = QStringLiteral("Jörg");
    out.PW = QStringLiteral("geheim;1");
    out.NOPING = false;
    out.Feldgr = 48;
    out.BKPic = QStringLiteral("/tmp/bild mit blank.png");
    out.SendSofort = true;
    out.beimstart = 2;
    out.socks = QStringLiteral("4");
    out.pw = QStringLiteral("sockspw");
    out.pass1 = QStringLiteral("wählpasswort");
    out.ding[2] = TSignal{2, QStringLiteral("/sounds/ding.wav;")};
    out.shortcuts.insert(65, QStringLiteral("Hallo zusammen"));
    out.shortcuts.insert(48, QStringLiteral("Null"));
    out.fontColors.insert(QStringLiteral("NormalerText"), 0x123456);
    out.Live = false;
    out.lasttab = QStringLiteral("Turnier 7");
    out.sgSpalten[12] = 5;
    out.sgBreiten[0] = 80;
    out.FormsNew = {QStringLiteral("1;10;20;800;600;0;"), QStringLiteral("2;0;0;300;300;1;")};
    {
        QSettings file(path(), QSettings::IniFormat);
        WriteReg(out, file, true, &secrets);
        WriteReg(out, file, false, &secrets);
        WriteCloseValues(out, file);
    }
    TSettings in;
    // Seeding 0 first shows that the stored colour replaces an existing map entry.
    in.fontColors.insert(QStringLiteral("NormalerText"), 0);
    QSettings file(path(), QSettings::IniFormat);
    // The same memory store serves the read, so the passwords come back from the keyring.
    ReadReg(in, file, &secrets);
    EXPECT_EQ(in.Server, out.Server);
    EXPECT_TRUE(in.ExtServer);
    EXPECT_EQ(in.Nick, out.Nick);
    EXPECT_EQ(in.PW, out.PW);
    EXPECT_FALSE(in.NOPING);
    EXPECT_EQ(in.Feldgr, 48);
    EXPECT_EQ(in.BKPic, out.BKPic);
    EXPECT_TRUE(in.SendSofort);
    EXPECT_EQ(in.beimstart, 2);
    EXPECT_EQ(in.socks, QStringLiteral("4"));
    EXPECT_EQ(in.pw, out.pw);
    EXPECT_EQ(in.pass1, out.pass1);
    EXPECT_EQ(in.ding, out.ding);
    EXPECT_EQ(in.shortcuts, out.shortcuts);
    EXPECT_EQ(in.fontColors.value(QStringLiteral("NormalerText")), 0x123456);
    EXPECT_FALSE(in.Live);
    EXPECT_EQ(in.lasttab, out.lasttab);
    EXPECT_EQ(in.sgSpalten, out.sgSpalten);
    EXPECT_EQ(in.sgBreiten, out.sgBreiten);
    EXPECT_EQ(in.FormsNew, out.FormsNew);
}

TEST_F(IniFixture, NoPasswordIsWrittenInClearText)
{
    MemorySecretStore secrets;
    TSettings s;
    s.PW = QStringLiteral("loginGeheim");
    s.pw = QStringLiteral("socksGeheim");
    s.pass1 = QStringLiteral("dfuGeheim");
    {
        QSettings file(path(), QSettings::IniFormat);
        // Profile p1 makes the keyring keys profile-specific, as the lookups at the end show.
        WriteReg(s, file, true, &secrets, QStringLiteral("p1"));
        WriteReg(s, file, false, &secrets, QStringLiteral("p1"));
    }
    QFile raw(path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // The PW and pass1 keys stay in the file, yet no password text appears in it.
    EXPECT_FALSE(text.contains("Geheim"));
    EXPECT_TRUE(text.contains("PW="));
    EXPECT_TRUE(text.contains("pass1="));
    EXPECT_EQ(secrets.values().value(LoginSecretKey(QStringLiteral("p1"))), s.PW);
    EXPECT_EQ(secrets.values().value(SocksSecretKey(QStringLiteral("p1"))), s.pw);
}

TEST_F(IniFixture, ClearPasswordOfAnOlderVersionMovesIntoTheKeyring)
{
    {
        QSettings file(path(), QSettings::IniFormat);
        file.setValue(QStringLiteral("Option/PW"), QStringLiteral("alt"));
    }
    MemorySecretStore secrets;
    TSettings s;
    QSettings file(path(), QSettings::IniFormat);
    // Reading moves a clear-text Option/PW into the keyring under the default profile's key and
    // empties it in the file.
    ReadReg(s, file, &secrets);
    EXPECT_EQ(s.PW, QStringLiteral("alt"));
    EXPECT_EQ(file.value(QStringLiteral("Option/PW")).toString(), QString());
    EXPECT_EQ(secrets.values().value(LoginSecretKey({})), QStringLiteral("alt"));
}

TEST_F(IniFixture, MissingKeyringIsReportedAndNothingIsStoredInClear)
{
    MemorySecretStore secrets;
    // The unavailable store is reported through the status, and the password is neither written to
    // the file nor read back.
    secrets.setAvailable(false);
    TSettings s;
    s.PW = QStringLiteral("pw123");
    QSettings file(path(), QSettings::IniFormat);
    const SecretStatus written = WriteReg(s, file, false, &secrets);
    EXPECT_FALSE(written.available);
    EXPECT_EQ(file.value(QStringLiteral("Option/PW")).toString(), QString());
    TSettings in;
    EXPECT_FALSE(ReadReg(in, file, &secrets).available);
    EXPECT_TRUE(in.PW.isEmpty());
}

TEST_F(IniFixture, WriteRegKeepsItsGroupsApart)
{
    MemorySecretStore secrets;
    TSettings s;
    s.Server = QStringLiteral("other");
    s.Nick = QStringLiteral("nick");
    s.Live = false;
    s.lang = 2;
    QSettings file(path(), QSettings::IniFormat);
    // connectionGroup true writes the server and proxy group but not the nick; false writes the
    // nick and the signals.
    WriteReg(s, file, true, &secrets);
    EXPECT_TRUE(file.contains(QStringLiteral("Option/Server")));
    EXPECT_TRUE(file.contains(QStringLiteral("Proxy/socks")));
    EXPECT_FALSE(file.contains(QStringLiteral("Option/Nick")));
    WriteReg(s, file, false, &secrets);
    EXPECT_TRUE(file.contains(QStringLiteral("Option/Nick")));
    EXPECT_TRUE(file.contains(QStringLiteral("ding/dingtyp9")));
    // Close-only values and the language belong to other writers.
    EXPECT_FALSE(file.contains(QStringLiteral("Option/Live")));
    EXPECT_FALSE(file.contains(QStringLiteral("Option/lang")));
    EXPECT_FALSE(file.contains(QStringLiteral("Option/chatheight")));
    WriteCloseValues(s, file);
    EXPECT_EQ(file.value(QStringLiteral("Option/Live")).toInt(), 0);
    // With FormsNew empty, frm_0 reads back empty.
    EXPECT_EQ(file.value(QStringLiteral("FormsNew/frm_0")).toString(), QString());
}

TEST_F(IniFixture, SignalsFallBackToTheOlderPairs)
{
    {
        QSettings file(path(), QSettings::IniFormat);
        // ding/ding with dingf fill the third signal, and zugspi fills the first. dingtyp2 is the
        // newer key for the second signal, so that signal's older pair is not read and its text
        // keeps the default.
        file.setValue(QStringLiteral("ding/ding"), 2);
        file.setValue(QStringLiteral("ding/dingf"), QStringLiteral("/x/wecker.wav;"));
        file.setValue(QStringLiteral("ding/zugspi"), 0);
        file.setValue(QStringLiteral("ding/dingtyp2"), 3); // new pair present: old one ignored
        file.setValue(QStringLiteral("ding/benuonl"), 0);
    }
    TSettings s;
    QSettings file(path(), QSettings::IniFormat);
    ReadReg(s, file, nullptr);
    EXPECT_EQ(s.ding[2].typ, 2);
    EXPECT_EQ(s.ding[2].text, QStringLiteral("/x/wecker.wav;"));
    EXPECT_EQ(s.ding[0].typ, 0);
    EXPECT_EQ(s.ding[1].typ, 3);
    EXPECT_EQ(s.ding[1].text, QStringLiteral(";700,60/0,5/700,70/1000,70"));
}

TEST_F(IniFixture, LastTabIsReadOnlyWhenItIsToBeRemembered)
{
    // Both keys are written each round, overwriting the previous round's values.
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        {
            QSettings file(path(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Option/DoMerkLastTab"), remember ? 1 : 0);
            file.setValue(QStringLiteral("Option/lasttab"), QStringLiteral("Turnier 3"));
        }
        TSettings s;
        QSettings file(path(), QSettings::IniFormat);
        ReadReg(s, file, nullptr);
        EXPECT_EQ(s.lasttab, remember ? QStringLiteral("Turnier 3") : QString());
    }
}

TEST(Rc4, KnownVectorAndRoundTrip)
{
    // RFC 6229 style check: key "Key", text "Plaintext".
    EXPECT_EQ(Rc4("Key", "Plaintext").toHex().toUpper(), QByteArray("BBF316E8D940AF0AD3"));
    // The default key is stored as hex text. Applying RC4 twice with one key restores the input,
    // because the cipher XORs the same keystream each time.
    const QByteArray key = QByteArray::fromHex(DefaultPasswordKeyHex().toLatin1());
    EXPECT_EQ(key.size(), 233);
    EXPECT_EQ(Rc4(key, Rc4(key, "geheim")), QByteArray("geheim"));
}

TEST(DirRule, ForeignOrMissingDirectoryIsReplaced)
{
    TSettings s;
    // DIR is replaced by the given directory without its trailing slash, and true reports the
    // change. The same directory again gives false, and a path from another system is replaced.
    EXPECT_TRUE(ApplyDirRule(s, QStringLiteral("/home/a/data/")));
    EXPECT_EQ(s.DIR, QStringLiteral("/home/a/data"));
    EXPECT_FALSE(ApplyDirRule(s, QStringLiteral("/home/a/data")));
    s.DIR = QStringLiteral("C:\\Programme\\Quorvel");
    EXPECT_TRUE(ApplyDirRule(s, QStringLiteral("/home/a/data")));
}

TEST(ExecutableRole, ByFileNameCaseInsensitive)
{
    // The file name is compared without case, with or without .exe; any other name, even one with
    // an extra digit, is Wrong.
    EXPECT_EQ(RoleOfExecutable(QStringLiteral("/usr/bin/quorvel")), ExecutableRole::Client);
    EXPECT_EQ(RoleOfExecutable(QStringLiteral("QUORVEL.EXE")), ExecutableRole::Client);
    EXPECT_EQ(RoleOfExecutable(QStringLiteral("./QvlUpdate")), ExecutableRole::Updater);
    EXPECT_EQ(RoleOfExecutable(QStringLiteral("/tmp/chess")), ExecutableRole::Wrong);
    EXPECT_EQ(RoleOfExecutable(QStringLiteral("quorvel2")), ExecutableRole::Wrong);
}

TEST(CommandLine, SwitchesTable)
{
    struct Row {
        const char* name;
        QStringList args;
        bool dev;
        QString port;
        bool debug;
        QString profile;
    };
    // The developer switch matches only in its exact case, and -p with a value is the port only in
    // lower case. A -prof prefix in any case names a profile and takes precedence over the port,
    // so -pROF1 gives profile 1. -debug matches in any case, and switches combine in any order.
    const Row rows[] = {
        {"nothing", {}, false, {}, false, {}},
        {"developer", {QStringLiteral("superzovcheatmodus")}, true, {}, false, {}},
        {"developer is case-sensitive",
         {QStringLiteral("SuperZovCheatModus")},
         false,
         {},
         false,
         {}},
        {"port", {QStringLiteral("-p9000")}, false, QStringLiteral("9000"), false, {}},
        {"capital P is nothing", {QStringLiteral("-P9000")}, false, {}, false, {}},
        {"-pROF1 is a profile", {QStringLiteral("-pROF1")}, false, {}, false, QStringLiteral("1")},
        {"-prof is a profile too",
         {QStringLiteral("-proftest")},
         false,
         {},
         false,
         QStringLiteral("test")},
        {"debug any case", {QStringLiteral("-debug")}, false, {}, true, {}},
        {"combined",
         {QStringLiteral("-PROFtest"), QStringLiteral("-DEBUG"), QStringLiteral("-p9878")},
         false,
         QStringLiteral("9878"),
         true,
         QStringLiteral("test")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CommandLine cl = ParseCommandLine(r.args);
        EXPECT_EQ(cl.developerMode, r.dev);
        EXPECT_EQ(cl.port, r.port);
        EXPECT_EQ(cl.debugLog, r.debug);
        EXPECT_EQ(cl.profileSuffix, r.profile);
    }
}

TEST(AppState, ProfileNamesDirectoriesAndSettings)
{
    QTemporaryDir root;
    AppState st;
    // The profile suffix is appended to the data and mail directory names and to the settings
    // application name; --datadir sets the root they are created under.
    st.applyCommandLine(
        ParseCommandLine({QStringLiteral("-PROFtest"), QStringLiteral("--datadir"), root.path()}));
    EXPECT_EQ(st.DataDir, QStringLiteral("datatest"));
    EXPECT_EQ(st.MailDir, QStringLiteral("mailtest"));
    EXPECT_EQ(st.settingsApplicationName(), QStringLiteral("Quorvel-test"));
    ASSERT_TRUE(st.createDirectories());
    for (const char* d : {"datatest", "datatest/upics", "datatest/tmpgames", "mailtest/in",
                          "mailtest/send", "mailtest/out", "mailtest/trash"})
        EXPECT_TRUE(QDir(root.filePath(QLatin1String(d))).exists()) << d;
    st.buildServerList();
    // Five server entries: the third ends in :1, and the last pairs the numeric host with :0.
    ASSERT_EQ(st.ServerList.size(), 5);
    EXPECT_TRUE(st.ServerList[2].endsWith(QStringLiteral(":1")));
    EXPECT_EQ(st.ServerList[4], st.settings.numericHost + QStringLiteral(":0"));
}

TEST(KeychainSecretStore, AnswersEvenWithoutASecretService)
{
    // Whatever the session bus holds, a read answers (a value, nothing, or
    // a failure with its reason) within the time-out instead of hanging.
    KeychainSecretStore store(3000);
    std::optional<SecretReply> reply;
    store.read(QStringLiteral("test"), nullptr, [&](const SecretReply& r) { reply = r; });
    QElapsedTimer clock;
    clock.start();
    // Events are pumped in 20 ms slices for up to 10 s, well beyond the store's 3000 ms time-out,
    // so a hang shows up as a missing reply.
    while (!reply && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(reply.has_value());
    // A failed read must name its reason; a successful one may hold a value or nothing.
    if (!reply->ok) {
        EXPECT_FALSE(reply->error.isEmpty());
    }
}
