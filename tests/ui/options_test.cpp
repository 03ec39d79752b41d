// The options dialogs driven through their controls: every preference goes
// to the settings file and comes back, the language table covers the
// windows' controls, and the small rules (old design, profile limits, mail
// pieces, the tune composer, a WAV that is no WAV) hold.

#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/main/dialogs.h"
#include "ui/main/firststart.h"
#include "ui/main/optcon.h"
#include "ui/main/options.h"
#include "ui/main/optmail.h"
#include "ui/main/speakersound.h"

#include "../support/boxresponder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// Fixture for the options windows. Each test gets a fresh temporary data root with its own
// settings file, the built-in language table, an in-memory secret store, and a responder that
// answers every message box and records its text in `asked`.
class OptionsTest : public ::testing::Test {
protected:
    // The language table is emptied and reloaded with index 0, so every looked-up text is the
    // first column's. DataRoot and iniPath point into the temporary directory, so every write
    // lands there and vanishes with it.
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        state.DataRoot = dir.path();
        state.iniPath = dir.filePath(QStringLiteral("q.ini"));
        state.createDirectories();
        // The responder answers boxes from the event loop, so a dialog's modal question returns
        // without a person. It must exist before any dialog that may ask is opened.
        boxes = std::make_unique<test::BoxResponder>(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                asked << text;
                // Only a box that offers Yes gets `answer`; any other box gets Ok. For example,
                // with `answer` set to No, an Ok-only information box still returns Ok, so tests
                // can steer a Yes/No question without touching plain notices.
                return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
            });
    }
    void TearDown() override
    {
        // The responder goes first, then the table is cleared, so the next SetUp starts from an
        // empty table whatever language index a test chose.
        boxes.reset();
        app::Language().clear();
    }
    // The shown boxes are answered from the event loop, as by a click.
    bool waitAsked(qsizetype n)
    {
        // Returns true once at least n texts were recorded, or false after five seconds. Callers
        // ignore the result and check `asked` themselves.
        return QTest::qWaitFor([&] { return asked.size() >= n; }, 5000);
    }

    // A missing control is recorded as a failure naming it. The null pointer is still returned to
    // the caller.
    template <typename T> static T* child(QWidget* w, const QString& name)
    {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }

    // Builds settings only from what reached disk and the secret store, never from `state`. The
    // result shows what a later program start would see.
    app::TSettings readBack()
    {
        app::TSettings s;
        // The style names come from state, but every value is zeroed. A colour that comes back
        // non-zero must therefore have been read from the file.
        s.fontColors = state.settings.fontColors; // the style names the chat registers
        for (auto it = s.fontColors.begin(); it != s.fontColors.end(); ++it)
            it.value() = 0;
        QSettings ini(state.iniPath, QSettings::IniFormat);
        app::ReadReg(s, ini);
        app::LoadSecrets(s, &secrets, ini.fileName(), state.ProfileSuffix, nullptr, {});
        return s;
    }

    QTemporaryDir dir;
    app::AppState state;
    app::MemorySecretStore secrets;
    QStringList asked;
    // Default Yes. Tests set No to see a question declined.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::unique_ptr<test::BoxResponder> boxes;
};

// One pass over all nine pages. Each control is moved off its default, OK is pressed, and the file
// is read back. A second window must then show the stored values.
TEST_F(OptionsTest, EveryControlOfEveryPageReachesTheSettingsFileAndComesBack)
{
    // Two chat styles give the styles list exactly two rows. Only the first is recoloured, so the
    // second must come back unchanged as 0x800000.
    state.settings.fontColors = {{QStringLiteral("NormalerText"), 0x000000},
                                 {QStringLiteral("eigeneZeile"), 0x800000}};
    ui::TfrmOpt dlg(state, &secrets, nullptr);
    QWidget* w = &dlg;

    // Every setting is moved away from its default.
    child<QRadioButton>(w, "rbStartFrage")->setChecked(true);
    child<QCheckBox>(w, "cbStartAskPW")->setChecked(true);
    child<QCheckBox>(w, "cbDelMail")->setChecked(false);
    child<QCheckBox>(w, "cbTrayIcon")->setChecked(false);
    child<QCheckBox>(w, "cbMin2Tray")->setChecked(true);
    child<QCheckBox>(w, "cbAltesDesign")->setChecked(true);
    child<QCheckBox>(w, "cbTabAlleSpiele")->setChecked(true);
    child<QCheckBox>(w, "cbFigGeg")->setChecked(false);
    child<QCheckBox>(w, "cbZeigCol")->setChecked(true);
    child<QComboBox>(w, "cbColsType")->setCurrentIndex(1);
    child<QCheckBox>(w, "cbMerkLastTab")->setChecked(false);
    child<QCheckBox>(w, "cbPListTooltip")->setChecked(false);
    child<QPushButton>(w, "btnHell")->setProperty("winColour", 0x112233);
    child<QPushButton>(w, "btnDunkel")->setProperty("winColour", 0x445566);
    child<QPushButton>(w, "btnTestfeld")->setProperty("winColour", 0x778899);
    child<QSpinBox>(w, "seFeldgr")->setValue(48);
    child<QRadioButton>(w, "rbFeldFile")->setChecked(true);
    child<QLineEdit>(w, "edFileHell")->setText(QStringLiteral("/pics/hell.bmp"));
    child<QLineEdit>(w, "edFileDunk")->setText(QStringLiteral("/pics/dunkel.bmp"));
    child<QRadioButton>(w, "rbFigCustom")->setChecked(true);
    child<QLineEdit>(w, "edFigCustFile")->setText(QStringLiteral("/pics/figuren.bmp"));
    // One kind per signal, used as an index into `kind` below: 0 rbAus, 1 rbBeep, 2 rbDatei, 3
    // rbSpeaker. Signal 3 gets 3, which is why rbSpeaker3 is checked in the second window.
    const int types[] = {0, 2, 3, 1, 0, 2, 3, 1, 0};
    for (int n = 1; n <= app::kSignalCount; ++n) {
        const QString k = QString::number(n);
        const char* kind[] = {"rbAus", "rbBeep", "rbDatei", "rbSpeaker"};
        child<QRadioButton>(w, QString::fromLatin1(kind[types[n - 1]]) + k)->setChecked(true);
        // Each text is distinct per signal, e.g. n = 2 gives "/s/2.wav;2000,2". A signal written
        // into another's slot therefore fails the comparison.
        child<QLineEdit>(w, QStringLiteral("edDing") + k)
            ->setText(QStringLiteral("/s/%1.wav;%1000,%1").arg(n));
    }
    auto* styles = child<QListWidget>(w, "lbStyles2");
    ASSERT_EQ(styles->count(), 2);
    // RGB 0x12,0x34,0x56 is stored with red in the lowest byte and reads back as 0x563412. This is
    // the same byte order the winColour properties use.
    styles->item(0)->setForeground(QColor(0x12, 0x34, 0x56));
    child<QRadioButton>(w, "rbBKFarbe")->setChecked(true);
    child<QPushButton>(w, "btnBKCol")->setProperty("winColour", 0x00C0FF);
    child<QLineEdit>(w, "edBKPic")->setText(QStringLiteral("/pics/chat.png"));
    child<QSpinBox>(w, "seFontSize1")->setValue(9);
    child<QSpinBox>(w, "seFontSize2")->setValue(14);
    child<QCheckBox>(w, "cbAutoChat")->setChecked(false);
    child<QCheckBox>(w, "cbTabCasesens")->setChecked(true);
    // Spaces around names and the blank line are dropped, so the friends file holds exactly "anna"
    // and "bert".
    child<QPlainTextEdit>(w, "mmFreunde")->setPlainText(QStringLiteral("  anna \n\nbert"));
    child<QPlainTextEdit>(w, "mmIgnore")->setPlainText(QStringLiteral("troll"));
    for (const char* name :
         {"cbAskZugMsg", "cbSendBestaet", "cbAufg2Bestaet", "cbRapSendSofort", "cbRapSendBestaet",
          "cbRapAskZugMsg", "cbRapAskZugOpt", "cbLiveOneClick"})
        child<QCheckBox>(w, QString::fromLatin1(name))->setChecked(false);
    for (const char* name :
         {"cbSendSofort", "cbBigClocks", "cbRapOneKlick", "cbShortcuts", "cbSkypeModul"})
        child<QCheckBox>(w, QString::fromLatin1(name))->setChecked(true);
    child<QRadioButton>(w, "rbFensterFrage")->setChecked(true);
    // The table has 36 fixed rows, and row 10 is labelled STRG+A. Row 0 comes back under key 48
    // and row 35 under key 90. Only rows with text are stored, so the map ends with two entries.
    // The semicolon inside a text survives the round trip.
    auto* keys = child<QTableWidget>(w, "sgKurztasten");
    ASSERT_EQ(keys->rowCount(), 36);
    EXPECT_EQ(keys->item(10, 0)->text(), QStringLiteral("STRG+A"));
    keys->item(0, 1)->setText(QStringLiteral("Hallo zusammen"));
    keys->item(35, 1)->setText(QStringLiteral("Tschüss; bis bald"));
    // The new Skype row is stored as "name=id" in skypezuord.qv, e.g. "demo2=demo.zwei".
    child<QPushButton>(w, "btnSkypeNeu")->click();
    auto* skype = child<QTableWidget>(w, "sgSkype");
    skype->item(0, 0)->setText(QStringLiteral("demo2"));
    skype->item(0, 1)->setText(QStringLiteral("demo.zwei"));

    // OK returns true only when the values were accepted and written. Everything below is read
    // back from the file, not taken from the dialog.
    ASSERT_TRUE(dlg.btnOKClick());
    const app::TSettings s = readBack();
    // The "ask" radios map to 2: rbStartFrage gives beimstart 2 and rbFensterFrage gives
    // FensterNachZug 2.
    EXPECT_EQ(s.beimstart, 2);
    EXPECT_TRUE(s.StartAskPW);
    EXPECT_FALSE(s.delmail);
    EXPECT_FALSE(s.TrayIcon);
    EXPECT_TRUE(s.Min2Tray);
    EXPECT_EQ(s.Design, 1);
    EXPECT_TRUE(s.TabAlleSpiele);
    EXPECT_FALSE(s.figgeg);
    EXPECT_TRUE(s.zeigcol);
    EXPECT_EQ(s.colstype, 1);
    EXPECT_FALSE(s.DoMerkLastTab);
    EXPECT_FALSE(s.PListTooltip);
    EXPECT_EQ(s.hell, 0x112233);
    EXPECT_EQ(s.dunk, 0x445566);
    EXPECT_EQ(s.testfeld, 0x778899);
    EXPECT_EQ(s.Feldgr, 48);
    // The three board fills are exclusive. Choosing rbFeldFile writes FeldCol and FeldWood as
    // false.
    EXPECT_FALSE(s.FeldCol);
    EXPECT_FALSE(s.FeldWood);
    EXPECT_TRUE(s.FeldFile);
    EXPECT_EQ(s.FileHell, QStringLiteral("/pics/hell.bmp"));
    EXPECT_EQ(s.FileDunk, QStringLiteral("/pics/dunkel.bmp"));
    EXPECT_TRUE(s.FigCustom);
    EXPECT_EQ(s.FigCustFile, QStringLiteral("/pics/figuren.bmp"));
    for (int n = 1; n <= app::kSignalCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.ding[n - 1].typ, types[n - 1]);
        EXPECT_EQ(s.ding[n - 1].text, QStringLiteral("/s/%1.wav;%1000,%1").arg(n));
    }
    EXPECT_EQ(s.fontColors.value(QStringLiteral("NormalerText")), 0x563412);
    EXPECT_EQ(s.fontColors.value(QStringLiteral("eigeneZeile")), 0x800000);
    // rbBKFarbe, a plain colour behind the chat, is stored as BKTyp 0.
    EXPECT_EQ(s.BKTyp, 0);
    EXPECT_EQ(s.BKCol, 0x00C0FF);
    EXPECT_EQ(s.BKPic, QStringLiteral("/pics/chat.png"));
    EXPECT_EQ(s.FontSize1, 9);
    EXPECT_EQ(s.FontSize2, 14);
    EXPECT_FALSE(s.AutoChat);
    EXPECT_TRUE(s.TabCasesens);
    EXPECT_FALSE(s.AskZugMsg);
    EXPECT_FALSE(s.SendBestaet);
    EXPECT_TRUE(s.SendSofort);
    EXPECT_FALSE(s.aufg2Bestaet);
    EXPECT_EQ(s.FensterNachZug, 2);
    EXPECT_TRUE(s.BigClocks);
    EXPECT_FALSE(s.RapSendSofort);
    EXPECT_FALSE(s.RapSendBestaet);
    EXPECT_FALSE(s.RapAskZugMsg);
    EXPECT_TRUE(s.RapOneKlick);
    EXPECT_FALSE(s.RapAskZugOpt);
    EXPECT_FALSE(s.oneclick);
    EXPECT_TRUE(s.Shortcuts);
    EXPECT_EQ(s.shortcuts.value(48), QStringLiteral("Hallo zusammen"));
    EXPECT_EQ(s.shortcuts.value(90), QStringLiteral("Tschüss; bis bald"));
    EXPECT_EQ(s.shortcuts.size(), 2);
    EXPECT_TRUE(s.SkypeModul);
    EXPECT_EQ(ui::ReadChatList(state.rootPath(QStringLiteral("friendslist.qv"))),
              (QStringList{QStringLiteral("anna"), QStringLiteral("bert")}));
    EXPECT_EQ(ui::ReadChatList(state.rootPath(QStringLiteral("ignorelist.qv"))),
              QStringList{QStringLiteral("troll")});
    EXPECT_EQ(ui::ReadChatList(state.rootPath(QStringLiteral("skypezuord.qv"))),
              QStringList{QStringLiteral("demo2=demo.zwei")});

    // A second window shows what the first one stored.
    state.settings = s;
    ui::TfrmOpt again(state, &secrets, nullptr);
    EXPECT_TRUE(child<QRadioButton>(&again, "rbFeldFile")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(&again, "rbSpeaker3")->isChecked());
    EXPECT_EQ(child<QPlainTextEdit>(&again, "mmFreunde")->toPlainText(),
              QStringLiteral("anna\nbert"));
    EXPECT_EQ(child<QTableWidget>(&again, "sgSkype")->item(0, 1)->text(),
              QStringLiteral("demo.zwei"));
    EXPECT_EQ(child<QTableWidget>(&again, "sgKurztasten")->item(35, 1)->text(),
              QStringLiteral("Tschüss; bis bald"));
}

// The checkbox shows "old design" for any stored value except 2. OK writes 1 when ticked and 2
// when not. Then one OK press announces which groups of options changed.
TEST_F(OptionsTest, OldDesignBoxAndWhatAppliesAtOnce)
{
    struct Case {
        int stored;
        bool ticked;
        int expected;
    };
    // Stored values 0, 1 and 3 all tick the box, and saving normalises them. For example {3,
    // ticked} stores 1 and {0, unticked} stores 2.
    const Case cases[] = {{2, true, 1}, {2, false, 2}, {1, false, 2}, {3, true, 1}, {0, false, 2}};
    for (const Case& c : cases) {
        // The trace joins both inputs, e.g. stored 3 and ticked gives 31.
        SCOPED_TRACE(c.stored * 10 + c.ticked);
        state.settings.Design = c.stored;
        ui::TfrmOpt dlg(state, &secrets, nullptr);
        EXPECT_EQ(child<QCheckBox>(&dlg, "cbAltesDesign")->isChecked(), c.stored != 2);
        child<QCheckBox>(&dlg, "cbAltesDesign")->setChecked(c.ticked);
        ASSERT_TRUE(dlg.btnOKClick());
        EXPECT_EQ(readBack().Design, c.expected);
    }

    ui::OptionChanges seen;
    int announcements = 0;
    // OptionsApplied is one shared instance for all tests, so the connection is removed right
    // after OK. Otherwise later tests would still write into this test's locals.
    auto conn = QObject::connect(&ui::OptionsApplied::instance(), &ui::OptionsApplied::applied,
                                 [&](ui::OptionChanges c) {
                                     seen = c;
                                     ++announcements;
                                 });
    ui::TfrmOpt dlg(state, &secrets, nullptr);
    child<QSpinBox>(&dlg, "seFontSize2")->setValue(20);
    child<QCheckBox>(&dlg, "cbTrayIcon")->setChecked(!state.settings.TrayIcon);
    child<QRadioButton>(&dlg, "rbFigFide")->setChecked(true);
    ASSERT_TRUE(dlg.btnOKClick());
    QObject::disconnect(conn);
    // One emission carries every changed group as flags. Font size gives ChatLook, the tray box
    // gives Tray, and the figure set gives BoardLook. GameList stays clear because no game-list
    // option moved.
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(seen.testFlag(ui::OptionChange::ChatLook));
    EXPECT_TRUE(seen.testFlag(ui::OptionChange::Tray));
    EXPECT_TRUE(seen.testFlag(ui::OptionChange::BoardLook));
    EXPECT_FALSE(seen.testFlag(ui::OptionChange::GameList));
    // The new figure set is put into the live state at once, not only into the file.
    EXPECT_EQ(state.settings.FigSet, 2);
}

TEST_F(OptionsTest, BackToPlainColoursTellsWhenTheyApply)
{
    // Starts from wood. Returning to plain colours must show the "boardcolnect" notice.
    state.settings.FeldCol = false;
    state.settings.FeldWood = true;
    ui::TfrmOpt dlg(state, &secrets, nullptr);
    child<QRadioButton>(&dlg, "rbFeldCol")->setChecked(true);
    ASSERT_TRUE(dlg.btnOKClick());
    // The notice is answered from the event loop, so the test waits for its text before looking.
    waitAsked(1);
    EXPECT_TRUE(asked.contains(app::LookupText(QStringLiteral("boardcolnect"))));
}

// Eight pages take their heading from the language table in this order. The Skype page's heading
// is a fixed text. Nine tabs in all.
TEST_F(OptionsTest, PagesShowTheirHeadingsAndFirstStartHasNoWayOut)
{
    ui::TfrmOpt dlg(state, &secrets, nullptr);
    const char* keys[] = {"benutzereinstel",   "allgemeineEinstel", "SchachbrettEinstel",
                          "akustischeSignale", "FarbgebungChat",    "ChatEinstel",
                          "PartieEinstel",     "ChatKurztasten"};
    for (int p = 0; p < 8; ++p) {
        dlg.showPage(p);
        EXPECT_EQ(dlg.heading(), app::LookupText(QString::fromLatin1(keys[p])));
    }
    dlg.showPage(ui::TfrmOpt::PageSkype);
    EXPECT_EQ(dlg.heading(), QStringLiteral("Skype-Modul"));
    EXPECT_EQ(child<QTabWidget>(&dlg, "PageControl1")->count(), 9);

    // Offline the profile is shown as not available.
    EXPECT_FALSE(dlg.profileOnline());
    // No session was passed, so the profile counts as offline: its fields and the mail button are
    // disabled and the offline label shows.
    EXPECT_FALSE(child<QLineEdit>(&dlg, "edNachname")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dlg, "btnMailOpt")->isEnabled());
    EXPECT_FALSE(child<QLabel>(&dlg, "pnlOffline")->isHidden());

    ui::TfrmOpt first(state, &secrets, nullptr);
    // On first start Cancel is hidden and the first page opens. Rejecting leaves the window
    // visible, so the user cannot leave without OK.
    first.setFirstStart(true);
    first.show();
    EXPECT_FALSE(child<QPushButton>(&first, "btnAbbrechen")->isVisible());
    EXPECT_EQ(child<QTabWidget>(&first, "PageControl1")->currentIndex(), 0);
    first.reject();
    EXPECT_TRUE(first.isVisible());
}

TEST_F(OptionsTest, LanguageTableCoversTheControlsOfEachWindow)
{
    // One style suffices here; only the controls are counted.
    state.settings.fontColors = {{QStringLiteral("NormalerText"), 0}};
    ui::TfrmOpt opt(state, &secrets, nullptr);
    ui::TfrmOptCon con(state, &secrets, nullptr);
    ui::TfrmSpeakerSound tune(QString(), 1, nullptr);
    net::ClientSession session(state);
    ui::TfrmOptMail mail(session.profile());
    QStringList lines;
    // Each line holds three tab-separated columns: "window.control", then one text per language.
    // Index 1 picks the second text, as the English check at the end shows.
    QFile f(QStringLiteral(":/qv/lang/qvlang_frmopt.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QMap<QString, QSet<QString>> names;
    for (const QString& l : lines) {
        const QStringList cols = l.split(QLatin1Char('\t'));
        ASSERT_EQ(cols.size(), 3) << l.toStdString();
        EXPECT_FALSE(cols[1].isEmpty() || cols[2].isEmpty()) << l.toStdString();
        const QString key = cols[0];
        // The key splits at its first dot, e.g. "frmOpt.btnAbbrechen" gives section frmOpt and
        // name btnAbbrechen. Everything after that dot is kept as the name.
        names[key.section(QLatin1Char('.'), 0, 0)].insert(key.section(QLatin1Char('.'), 1));
    }
    const std::pair<const char*, QWidget*> windows[] = {
        {"frmOpt", &opt}, {"frmOptCon", &con}, {"frmSpeakerSound", &tune}, {"frmOptMail", &mail}};
    for (const auto& [section, window] : windows) {
        SCOPED_TRACE(section);
        // operator[] yields an empty set for a section with no lines. The FRMCAPTION check then
        // fails for that window.
        const QSet<QString>& entries = names[QString::fromLatin1(section)];
        EXPECT_TRUE(entries.contains(QStringLiteral("FRMCAPTION")));
        // Every entry names a control, and every captioned control has an entry.
        for (const QString& n : entries) {
            if (n != QLatin1String("FRMCAPTION")) {
                EXPECT_NE(window->findChild<QWidget*>(n), nullptr) << n.toStdString();
            }
        }
        // The reverse direction covers buttons other than tool buttons, group boxes, and labels
        // with text. Unnamed widgets, Qt's internal "qt_" children, lbUeberschrift and lbFrequenz
        // are exempt. lbFrequenz shows a live value such as "340 Hz".
        for (QWidget* c : window->findChildren<QWidget*>()) {
            // Tool buttons are the tab bar's own scroll arrows.
            const bool captioned =
                (qobject_cast<QAbstractButton*>(c) && !qobject_cast<QToolButton*>(c)) ||
                qobject_cast<QGroupBox*>(c) ||
                (qobject_cast<QLabel*>(c) && !qobject_cast<QLabel*>(c)->text().isEmpty());
            if (captioned && !c->objectName().isEmpty() &&
                !c->objectName().startsWith(QLatin1String("qt_")) &&
                c->objectName() != QLatin1String("lbUeberschrift") &&
                c->objectName() != QLatin1String("lbFrequenz")) {
                EXPECT_TRUE(entries.contains(c->objectName())) << c->objectName().toStdString();
            }
        }
    }
    // The English column reaches the windows.
    app::Language().LanguageIndex = 1;
    ui::TfrmOpt english(state, &secrets, nullptr);
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(child<QPushButton>(&english, "btnAbbrechen")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QComboBox>(&english, "cbStaerke")->itemText(0), QStringLiteral("beginner"));
}

TEST_F(OptionsTest, ProfileFieldsFromTheServerAreCutAndEscapedOnTheWayBack)
{
    // Eleven fields, each probing one rule: a 45-character name, a semicolon, a date with time,
    // too long a short field, a newline plus 60 characters, a long country, a URL with a
    // semicolon, and a 70-character last field.
    QStringList hostile{QString(45, QLatin1Char('n')),
                        QStringLiteral("Ann;a"),
                        QStringLiteral("1980-01-01T00:00"),
                        QStringLiteral("xy"),
                        QStringLiteral("4"),
                        QStringLiteral("Köln;Porz\nZeile2") + QString(60, QLatin1Char('c')),
                        QStringLiteral("GERMANY"),
                        QStringLiteral("1"),
                        QStringLiteral("https://x;y"),
                        QStringLiteral("0"),
                        QString(70, QLatin1Char('s'))};
    const QStringList clean = ui::CleanProfileFields(hostile);
    ASSERT_EQ(clean.size(), ui::kProfileFields);
    // Only fields with a positive limit are checked against it.
    for (int i = 0; i < ui::kProfileFields; ++i)
        if (ui::kProfileLimits[i] > 0) {
            EXPECT_LE(clean[i].size(), ui::kProfileLimits[i]) << i;
        }
    EXPECT_EQ(clean[1], QStringLiteral("Ann;a"));
    EXPECT_FALSE(clean[5].contains(QLatin1Char('\n')));
    // The country is cut to three characters: "GERMANY" becomes "GER".
    EXPECT_EQ(clean[6], QStringLiteral("GER"));
    // Cleaning keeps a semicolon, as clean[1] shows; the text for the server escapes it as "\;".
    // The newline became a space. The name is cut from 45 to 30 characters, the date to
    // "1980-01-01", "xy" to "x", and the last field from 70 to 50. Every field is followed by a
    // semicolon.
    const QString text = ui::ProfileText(clean);
    EXPECT_TRUE(text.startsWith(QString(30, QLatin1Char('n')) +
                                QStringLiteral(";Ann\\;a;1980-01-01;x;4;Köln\\;Porz Zeile2")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(";GER;1;https://x\\;y;0;") +
                              QString(50, QLatin1Char('s')) + QStringLiteral(";")));
    // Fewer fields than eleven: the rest is empty, still eleven separators.
    EXPECT_EQ(ui::ProfileText(ui::CleanProfileFields({QStringLiteral("A")})),
              QStringLiteral("A;;;;;;;;;;;"));
}

TEST_F(OptionsTest, MailChoicesAreSentInPiecesBeyondEightHundredCharacters)
{
    // No choices give no piece. Two short entries are joined into a single piece.
    EXPECT_TRUE(ui::MailChoicePieces({}).isEmpty());
    EXPECT_EQ(ui::MailChoicePieces({QStringLiteral("1,2,0;"), QStringLiteral("3,4,1;")}),
              QStringList{QStringLiteral("1,2,0;3,4,1;")});
    QStringList many;
    // 300 entries of 11 characters each make 3300 characters. Joining the pieces must restore them
    // exactly, so no entry is lost or split.
    for (int e = 100; e < 400; ++e)
        many << QStringLiteral("%1,%2,1;").arg(e).arg(e + 1000); // 11 characters each
    const QStringList pieces = ui::MailChoicePieces(many);
    EXPECT_EQ(pieces.join(QString()), many.join(QString()));
    ASSERT_GT(pieces.size(), 3);
    // Every piece but the last passes kMailChoicePiece by at most one entry of 11 characters and
    // ends on an entry's semicolon. The last piece may be shorter.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_GT(pieces[i].size(), ui::kMailChoicePiece);
        EXPECT_LE(pieces[i].size(), ui::kMailChoicePiece + 11);
        EXPECT_TRUE(pieces[i].endsWith(QLatin1Char(';')));
    }
}

TEST_F(OptionsTest, TuneComposerAddsNotesByPositionAndRestoresDefaults)
{
    // The three points shown here, x = 0, 100 and 200, fit 40 + 3·x Hz. Clicking at 200 adds 640
    // Hz.
    EXPECT_EQ(ui::KeyboardFrequency(0), 40);
    EXPECT_EQ(ui::KeyboardFrequency(100), 340);
    // A tune is a chain of "frequency,milliseconds" notes separated by "/". It starts here from
    // signal 1's "619,90".
    ui::TfrmSpeakerSound dlg(QStringLiteral("619,90"), 1, nullptr);
    // Shown so mouse events reach the strip and isVisible reports the real state.
    dlg.show();
    auto* strip = child<QWidget>(&dlg, "pnlKeyboard");
    auto* freq = child<QLabel>(&dlg, "lbFrequenz");
    QTest::mouseMove(strip, QPoint(100, 20));
    EXPECT_EQ(freq->text(), QStringLiteral("340 Hz"));
    // A click adds a note at the pointer's frequency with the shortest length, kMinNoteMs.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(dlg.tune(), QStringLiteral("619,90/640,%1").arg(ui::kMinNoteMs));
    // A 5000 ms note is stored as 2000 ms.
    dlg.addNote(1000, 5000);
    EXPECT_TRUE(dlg.tune().endsWith(QStringLiteral("/1000,2000")));
    // btnLoeschen removes only the last note, leaving the clicked one.
    child<QPushButton>(&dlg, "btnLoeschen")->click();
    EXPECT_EQ(dlg.tune(), QStringLiteral("619,90/640,%1").arg(ui::kMinNoteMs));
    EXPECT_TRUE(child<QPushButton>(&dlg, "btnStandard")->isVisible());
    // Standard restores signal 1's default tune. Signal 12 offers no Standard button.
    child<QPushButton>(&dlg, "btnStandard")->click();
    EXPECT_EQ(dlg.tune(), app::DefaultSignalTune(1));

    ui::TfrmSpeakerSound other(QString(), 12, nullptr);
    other.show();
    EXPECT_FALSE(child<QPushButton>(&other, "btnStandard")->isVisible());
}

TEST_F(OptionsTest, OnlyRealWavFilesAreTaken)
{
    // Writes the bytes to a file in the temporary directory and returns its path.
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    };
    // Little-endian 32-bit value, e.g. 40 becomes bytes 28 00 00 00.
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // A 16-byte format chunk laid out as the RIFF WAVE standard defines, starting with format tag
    // 1, which is PCM.
    QByteArray fmt = QByteArray("fmt ") + le32(16) + QByteArray::fromHex("01000100") + le32(22050) +
                     le32(44100) + QByteArray::fromHex("02001000");
    // The RIFF size counts everything after its own field: 4 ("WAVE") + 24 (fmt chunk) + 8 (data
    // header) + 4 (samples) = 40. The file is 48 bytes.
    QByteArray good =
        QByteArray("RIFF") + le32(36 + 4) + "WAVE" + fmt + "data" + le32(4) + QByteArray(4, 0);
    EXPECT_TRUE(ui::IsPlayableWav(write("good.wav", good)));
    EXPECT_FALSE(ui::IsPlayableWav(write("text.wav", "just some text, not a sound")));
    QByteArray mp3 = good;
    // Byte 20 is the format tag's low byte: 12 bytes of RIFF header plus the 8-byte "fmt " chunk
    // header.
    mp3[20] = 0x55; // format 0x55: MPEG layer 3 inside a WAV
    EXPECT_FALSE(ui::IsPlayableWav(write("mp3.wav", mp3)));
    // Cut after 30 bytes, inside the format chunk.
    EXPECT_FALSE(ui::IsPlayableWav(write("cut.wav", good.left(30))));
    EXPECT_FALSE(ui::IsPlayableWav(dir.filePath(QStringLiteral("missing.wav"))));
}

TEST_F(OptionsTest, WithoutAudioDeviceASignalBeepsAndSaysWhy)
{
    // Only a machine without output can show the fallback.
    if (app::AudioOutputAvailable()) GTEST_SKIP() << "this machine has an audio device";
    // The counter is static so the capture-free lambda can reach it. It is reset because a static
    // keeps its value across runs.
    static int beeps = 0;
    beeps = 0;
    app::SetBeepHandler([] { ++beeps; });
    app::ClearTrace();
    app::TSettings s;
    // Signal 1 is a speaker tune, signal 2 a missing file, and signal 3 is off. Only the first two
    // beep, each with one trace line naming its signal.
    s.ding[0] = {3, QStringLiteral(";440,100")};
    s.ding[1] = {2, QStringLiteral("/nowhere.wav;")};
    s.ding[2] = {0, QString()};
    app::PlaySignal(s, 1);
    app::PlaySignal(s, 2);
    app::PlaySignal(s, 3);
    // The handler is removed before the checks, so a failing expectation cannot leave it counting
    // beeps elsewhere.
    app::SetBeepHandler(nullptr);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(app::TraceBuffer().filter(QStringLiteral("no audio device, signal 1")).size() == 1);
    EXPECT_TRUE(app::TraceBuffer().filter(QStringLiteral("no audio device, signal 2")).size() == 1);
}

TEST_F(OptionsTest, ConnectionOptionsCheckAndWriteTheConnectionGroup)
{
    state.settings.Server = QStringLiteral("localhost");
    ui::TfrmOptCon dlg(state, &secrets, nullptr);
    QWidget* w = &dlg;
    // Typing a host chooses the other server.
    auto* host = child<QLineEdit>(w, "edServer");
    QTest::keyClicks(host, QStringLiteral("schach.example:99999"));
    EXPECT_TRUE(child<QRadioButton>(w, "rbAnderer")->isChecked());
    EXPECT_FALSE(dlg.btnOKClick());
    waitAsked(1);
    EXPECT_TRUE(asked.contains(app::LookupText(QStringLiteral("servernamefalsch"))));
    host->setText(QStringLiteral("schach.example:9000"));

    // Dial-up chosen with no entry named fails with exactly one box, "keinDFÜ". `asked` was
    // cleared first so the comparison sees only it.
    child<QRadioButton>(w, "rbWaehlen")->setChecked(true);
    asked.clear();
    EXPECT_FALSE(dlg.btnOKClick());
    waitAsked(1);
    EXPECT_EQ(asked, QStringList{app::LookupText(QStringLiteral("keinDFÜ"))});
    // Made editable so an entry name can be typed in.
    child<QComboBox>(w, "cbEintrag")->setEditable(true);
    child<QComboBox>(w, "cbEintrag")->setEditText(QStringLiteral("Modem"));

    child<QRadioButton>(w, "rbSocks4")->setChecked(true);
    child<QLineEdit>(w, "edSocksServer")->setText(QStringLiteral("proxy.local"));
    child<QLineEdit>(w, "edSocksPort")->setText(QStringLiteral("1080"));
    // The SOCKS password field is usable only while authentication is ticked.
    EXPECT_FALSE(child<QLineEdit>(w, "edSocksPW")->isEnabled());
    child<QCheckBox>(w, "cbAuth")->setChecked(true);
    EXPECT_TRUE(child<QLineEdit>(w, "edSocksPW")->isEnabled());
    child<QLineEdit>(w, "edSocksUser")->setText(QStringLiteral("pu"));
    child<QLineEdit>(w, "edSocksPW")->setText(QStringLiteral("geheim"));
    child<QCheckBox>(w, "cbNoPing")->setChecked(false);
    child<QRadioButton>(w, "rbTrenImmer")->setChecked(true);
    child<QRadioButton>(w, "rbPassGespeichert")->setChecked(true);
    child<QLineEdit>(w, "edDfuUser")->setText(QStringLiteral("du"));
    child<QLineEdit>(w, "edDfuPass")->setText(QStringLiteral("dp"));
    ASSERT_TRUE(dlg.btnOKClick());

    const app::TSettings s = readBack();
    EXPECT_TRUE(s.ExtServer);
    EXPECT_EQ(s.Server, QStringLiteral("schach.example:9000"));
    // rbSocks4 stores "4", rbWaehlen stores wahl 1, rbTrenImmer stores tren 2, and
    // rbPassGespeichert stores Passabfrage 2.
    EXPECT_EQ(s.socks, QStringLiteral("4"));
    EXPECT_EQ(s.server, QStringLiteral("proxy.local"));
    EXPECT_EQ(s.port, QStringLiteral("1080"));
    EXPECT_TRUE(s.auth);
    EXPECT_EQ(s.user, QStringLiteral("pu"));
    EXPECT_EQ(s.pw, QStringLiteral("geheim"));
    EXPECT_FALSE(s.NOPING);
    EXPECT_EQ(s.Eintrag, QStringLiteral("Modem"));
    EXPECT_EQ(s.wahl, 1);
    EXPECT_EQ(s.tren, 2);
    EXPECT_EQ(s.Passabfrage, 2);
    EXPECT_EQ(s.dfuUser, QStringLiteral("du"));
    EXPECT_EQ(s.pass1, QStringLiteral("dp"));
    // No password in the clear in the file.
    QFile ini(state.iniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("geheim"));
    EXPECT_FALSE(text.contains("=dp"));
    // The options window's own preferences were not written by it.
    EXPECT_FALSE(text.contains("FontSize1"));
}

// Three lists are written to disk, then the clean-up is declined once and accepted once. Only
// acceptance empties the lists, tells the user, and asks the program to end.
TEST_F(OptionsTest, DataCleanUpAsksEmptiesTheLocalListsAndEndsTheProgram)
{
    net::ClientSession session(state);
    net::StoreOwner& owner = session.storeOwner();
    owner.queueMove("100001;1;0;1;e2e4;");
    owner.addOwnChallenge("5;demo2;w;0;Hallo;");
    owner.addIncomingChallenge("6;demo3;s;0;Servus;");
    // Written so the reread at the end shows that acceptance empties the files, not only memory.
    owner.writeFile();
    int ends = 0;
    auto conn = QObject::connect(&ui::OptionsApplied::instance(),
                                 &ui::OptionsApplied::programEndRequested, [&] { ++ends; });

    ui::TfrmOpt dlg(state, &secrets, &session);
    // Declining keeps the queued move and requests no end. qWait gives any late reaction time to
    // show.
    answer = QMessageBox::No;
    child<QPushButton>(&dlg, "btnDatenAufraeumen")->click();
    waitAsked(1);
    QTest::qWait(50);
    EXPECT_EQ(session.store().ZAU.size(), 1u);
    EXPECT_EQ(ends, 0);

    answer = QMessageBox::Yes;
    asked.clear();
    child<QPushButton>(&dlg, "btnDatenAufraeumen")->click();
    QTest::qWaitFor([&] { return ends > 0; }, 5000);
    QObject::disconnect(conn);
    // On acceptance two boxes appear: the question, and then the "DatenBerein" notice.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Wollen Sie die Daten aufräumen?")));
    EXPECT_EQ(asked[1], app::LookupText(QStringLiteral("DatenBerein")));
    EXPECT_EQ(ends, 1);
    // What is on disk is empty too.
    store::TLocalStore reread(session.store().dataDir());
    reread.LoadMainData();
    EXPECT_TRUE(reread.ZAU.empty());
    EXPECT_TRUE(reread.EAN.empty());
    EXPECT_TRUE(reread.AAN.empty());
    EXPECT_EQ(reread.OwnGames.count(), 0);
}

TEST_F(OptionsTest, WelcomeDialogOpensTheConnectionOptions)
{
    ui::TfrmFirstStart welcome;
    // The connection button stays disabled until a handler is set. Each click then calls the
    // handler once.
    EXPECT_FALSE(welcome.connectionButton()->isEnabled());
    int opened = 0;
    welcome.setOpenConnectionOptions([&] { ++opened; });
    ASSERT_TRUE(welcome.connectionButton()->isEnabled());
    welcome.connectionButton()->click();
    EXPECT_EQ(opened, 1);
}

} // namespace
