/*
 * Tests the client's main-window shell: translating forms from tab-separated language lines, the
 * close question that lists pending work, the first-start flow (language choice, welcome dialog,
 * login), settings and form placement carried across restarts, unhandled-exception handling, the
 * country list, the update window's failure path and Qt's own catalogue. A Responder answers and
 * records every message box, and whenShown drives modal dialogs by polling for a visible top-level
 * widget of the wanted type. ShellFixture gives each test a temporary directory for the ini file
 * and data directories and an in-memory secret store, and StartClient builds the main form from
 * them. Tests that change the process-wide table behind app::Language() put it back before they
 * end.
 */
#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/webclient.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "ui/main/clientwiring.h"
#include "ui/main/dialogs.h"
#include "ui/main/except.h"
#include "ui/main/firststart.h"
#include "ui/main/formplacement.h"
#include "ui/main/frmupdate.h"
#include "ui/main/langsel.h"
#include "ui/main/mainwindow.h"
#include "ui/main/options.h"
#include "ui/main/startup.h"
#include "ui/main/translateform.h"

#include "../support/boxresponder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Records every question and answers with a fixed button, clicked in the
// shown box.
struct Responder {
    // Each message-box text in the order the boxes appear; tests clear it or check its size and
    // contents.
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Returns `answer` only if the box offers that button, otherwise Ok; for example, `answer` No
    // against a box that only has Ok yields Ok.
    test::BoxResponder boxes{[this](const QString& text, QMessageBox::StandardButtons buttons) {
        asked << text;
        return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
    }};
};

// Runs `action` on the next modal dialog of type T once it is shown.
template <typename T> void whenShown(std::function<void(T*)> action)
{
    // A timer is used because the dialog is modal: the code that opens it blocks in its own event
    // loop, and this timer still fires inside that loop every 20 ms until a visible T is found.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // qobject_cast keeps only widgets of type T, and the visibility check skips instances
            // that exist but are hidden.
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                // The timer stops before `action` runs, so a nested event loop started by the
                // action cannot fire it again and run the action twice.
                timer->stop();
                timer->deleteLater();
                action(d);
                return;
            }
        }
    });
    timer->start();
}

// The lines hold a key, then the text at index 0, then the text at index 1. LanguageIndex 0 is set
// before loading, so the first column is used, as in "Testfenster" below.
app::LanguageTable tableOf(const QStringList& lines)
{
    app::LanguageTable t;
    t.LanguageIndex = 0;
    t.LoadLanguageTable(lines);
    return t;
}

} // namespace

TEST(TranslateForm, SetsEveryKindOfControl)
{
    QWidget w;
    w.setObjectName(QStringLiteral("frmTest"));
    auto* btn = new QPushButton(&w);
    btn->setObjectName(QStringLiteral("btnOk"));
    auto* btnNoHint = new QPushButton(&w);
    btnNoHint->setObjectName(QStringLiteral("btnPlain"));
    btnNoHint->setToolTip(QStringLiteral("old hint"));
    auto* combo = new QComboBox(&w);
    combo->setObjectName(QStringLiteral("cbWahl"));
    combo->setEditable(true);
    auto* radios = new QGroupBox(&w);
    radios->setObjectName(QStringLiteral("rgFarbe"));
    radios->setProperty("radioGroup", true);
    new QRadioButton(radios);
    new QRadioButton(radios);
    auto* check = new QCheckBox(&w);
    check->setObjectName(QStringLiteral("cbMerken"));
    auto* label = new QLabel(&w);
    label->setObjectName(QStringLiteral("lbInfo"));
    auto* tabs = new QTabWidget(&w);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSeite"));
    tabs->addTab(page, QStringLiteral("x"));
    auto* action = new QAction(&w);
    action->setObjectName(QStringLiteral("mnuEnde"));

    // The keys show the rules: they match case-insensitively (FRMTEST.btnok, FRMCAPTION), "^"
    // separates a text from its tooltip or from item texts, and keys of a missing control or
    // another form (frmAnders.btnOk) change nothing.
    const app::LanguageTable table = tableOf({
        QStringLiteral("frmTest.FRMCAPTION\tTestfenster\ttest window"),
        QStringLiteral("FRMTEST.btnok\tOK^Bestätigen\tOK^confirm"),
        QStringLiteral("frmTest.btnPlain\tNur Text\tjust text"),
        QStringLiteral("frmTest.cbWahl\tA^B^C\tA^B^C"),
        QStringLiteral("frmTest.rgFarbe\tFarbe^Weiss^Schwarz\tcolour^white^black"),
        QStringLiteral("frmTest.cbMerken\tMerken^kein Hinweis\tremember"),
        QStringLiteral("frmTest.lbInfo\tZeile\\nzwei\tline"),
        QStringLiteral("frmTest.tsSeite\tSeite 1\tpage 1"),
        QStringLiteral("frmTest.mnuEnde\tBeenden\tquit"),
        QStringLiteral("frmTest.gibtsNicht\tnichts\tnothing"),
        QStringLiteral("frmAnders.btnOk\tfalsch\twrong"),
    });
    ui::TranslateForm(QStringLiteral("frmTest"), &w, table);

    // FRMCAPTION sets the window title, not a child control.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Testfenster"));
    EXPECT_EQ(btn->text(), QStringLiteral("OK"));
    EXPECT_EQ(btn->toolTip(), QStringLiteral("Bestätigen"));
    EXPECT_EQ(btnNoHint->text(), QStringLiteral("Nur Text"));
    // A text with no "^" leaves an existing tooltip as it was.
    EXPECT_EQ(btnNoHint->toolTip(), QStringLiteral("old hint"));
    // For an editable combo the first part becomes the edit text and the remaining parts become
    // the items: "A^B^C" gives the text A and the items B and C.
    EXPECT_EQ(combo->currentText(), QStringLiteral("A"));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("B"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("C"));
    // For a group marked with the radioGroup property, the first part is the title and the rest
    // label the radio buttons in order.
    EXPECT_EQ(radios->title(), QStringLiteral("Farbe"));
    const auto buttons = radios->findChildren<QRadioButton*>();
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Weiss"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Schwarz"));
    // A check box takes the whole text, "^" included.
    EXPECT_EQ(check->text(), QStringLiteral("Merken^kein Hinweis"));
    // A literal backslash-n in the table becomes CR LF in the label.
    EXPECT_EQ(label->text(), QStringLiteral("Zeile\r\nzwei"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Seite 1"));
    EXPECT_EQ(action->text(), QStringLiteral("Beenden"));
}

// The combo is not editable and has index 1 selected. The entry "A^eins^zwei^^drei" leaves two
// items, so nothing after the empty part is added, and index 1 is kept, giving "zwei".
TEST(TranslateForm, ComboKeepsItsSelection)
{
    QWidget w;
    auto* combo = new QComboBox(&w);
    combo->setObjectName(QStringLiteral("cb"));
    combo->addItems({QStringLiteral("x"), QStringLiteral("y")});
    combo->setCurrentIndex(1);
    ui::TranslateForm(QStringLiteral("frm"), &w,
                      tableOf({QStringLiteral("frm.cb\tA^eins^zwei^^drei\t")}));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("zwei"));
}

TEST(CloseQuery, ListsEachKindOfPendingWorkOnce)
{
    ui::PendingWork work;
    // An empty PendingWork gives an empty text, which the close path treats as nothing to ask.
    EXPECT_TRUE(ui::CloseQueryText(work).isEmpty());
    work.queuedMoves = 2;
    work.unreadMail = 1;
    const QString text = ui::CloseQueryText(work);
    // Layout: the heading, a space, then one "\r\n- " line per kind of work (moves before unread
    // mail), then CR LF and the closing question.
    EXPECT_EQ(text, app::LookupText(QStringLiteral("Duhastnoch")) + QStringLiteral(" \r\n- ") +
                        app::LookupText(QStringLiteral("ZügeimAusgang")) +
                        QStringLiteral("\r\n- ") +
                        app::LookupText(QStringLiteral("ungelesenePost")) + QStringLiteral("\r\n") +
                        app::LookupText(QStringLiteral("trotzdembeenden")));
}

// Each test gets its own temporary directory, so ini values and data from one test never reach
// another.
struct ShellFixture : ::testing::Test {
    QTemporaryDir dir;
    app::MemorySecretStore secrets;
    app::AppState state;
    QString ini() const { return dir.filePath(QStringLiteral("quorvel.ini")); }
    QStringList args() const
    {
        // "-PROFtest" names the profile "test", which shows up as the suffix of datatest and
        // mailtest and in LoginSecretKey("test").
        return {QStringLiteral("-PROFtest"), QStringLiteral("--datadir"), dir.path()};
    }
    app::AppState freshState() const
    {
        app::AppState s;
        s.iniPath = ini();
        return s;
    }
    // A stored nick and language let the start skip both the language dialog and the welcome
    // dialog, as the tests without them show.
    void storeNick()
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Option/Nick"), QStringLiteral("tester"));
        // The ini holds LanguageIndex + 1: German gives index 0 and ini 1, English gives ini 2.
        s.setValue(QStringLiteral("Option/lang"), 1);
    }
};

TEST_F(ShellFixture, CloseQueryAsksOnceAndNoKeepsTheWindow)
{
    storeNick();
    state = freshState();
    Responder responder;
    std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
    // Two moves queued and a challenge unanswered: two kinds of work.
    form->session()->store().ZAU = {"000123;14340;;", "000456;64440;;"};
    form->session()->store().AAN = {"herausforderer;xxxxxxxxxxxxxxxW;P;Lust auf eine Partie?;"};
    form->show();
    form->FormFirstShow();

    responder.answer = QMessageBox::No;
    responder.asked.clear();
    // With No the window stays open. The single question lists two items, queued moves and an
    // unanswered challenge.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(responder.asked.size(), 1);
    EXPECT_EQ(responder.asked[0].count(QStringLiteral("- ")), 2);

    responder.answer = QMessageBox::Yes;
    // With Yes the same close goes through.
    EXPECT_TRUE(form->close());
}

TEST_F(ShellFixture, FreshProfileAsksForTheLanguageThenWelcomes)
{
    state = freshState();
    Responder responder;
    bool langDialogSeen = false, firstNoticeVisible = false;
    // Registered before StartClient because the language dialog opens modally inside StartClient.
    whenShown<ui::TfrmLangSel>([&](ui::TfrmLangSel* d) {
        langDialogSeen = true;
        firstNoticeVisible = d->firstStartLabel()->isVisible();
        d->germanButton()->click();
    });
    std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
    QTest::qWaitFor([&] { return app::Language().LanguageIndex == 0; }, 5000);
    EXPECT_TRUE(langDialogSeen);
    EXPECT_TRUE(firstNoticeVisible);
    EXPECT_EQ(app::Language().LanguageIndex, 0);
    EXPECT_EQ(QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Option/lang")).toInt(),
              1);
    // Start creates the profile-suffixed data and mail directories, including the subdirectories
    // tmpgames and trash.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("datatest/tmpgames"))).exists());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("mailtest/trash"))).exists());

    QString welcomeTitle;
    whenShown<ui::TfrmFirstStart>([&](ui::TfrmFirstStart* d) {
        welcomeTitle = d->windowTitle();
        d->reject(); // "endefrage" is answered Yes: the program ends
    });
    // The spy is attached before FormFirstShow because the welcome dialog and the end question run
    // from there.
    QSignalSpy terminate(form.get(), &ui::TForm1::terminateRequested);
    form->show();
    form->FormFirstShow();
    // The welcome dialog opens and answers later, as a person closes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminate.count() > 0; }, 5000));
    EXPECT_EQ(welcomeTitle, QStringLiteral("Herzlich Willkommen - der erste Start von Quorvel"));
    EXPECT_EQ(terminate.count(), 1);
    EXPECT_TRUE(responder.asked.contains(app::LookupText(QStringLiteral("endefrage"))));
}

TEST_F(ShellFixture, WelcomeLoginStoresNickAndPasswordInTheKeyring)
{
    state = freshState();
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Option/lang"), 1);
    }
    Responder responder;
    std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
    QString sentNick;
    bool synced = false;
    // Replaces the server login, so no network is used; `done(true, {})` reports success.
    form->setLoginCheck(
        [&](const QString& nick, const QString&, std::function<void(bool, const QString&)> done) {
            sentNick = nick;
            // The test login leaves the link up, before any nickname is stored.
            form->setConnected(true);
            done(true, {});
        });
    // Removes every existing receiver of connectRequested so only the test's flag observes it.
    QObject::disconnect(form.get(), &ui::TForm1::connectRequested, nullptr, nullptr);
    QObject::connect(form.get(), &ui::TForm1::connectRequested, [&] { synced = true; });
    whenShown<ui::TfrmFirstStart>([](ui::TfrmFirstStart* d) {
        d->nickEdit()->setText(QStringLiteral("einSehrLangerNickname"));
        d->passwordEdit()->setText(QStringLiteral("pw"));
        d->checkButton()->click();
    });
    // The settings at the first start are confirmed before anything syncs.
    whenShown<ui::TfrmOpt>([](ui::TfrmOpt* d) { d->accept(); });
    form->show();
    form->FormFirstShow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return synced; }, 5000));
    // The nick is cut to 15 characters: the 21-character "einSehrLangerNickname" becomes
    // "einSehrLangerNi".
    EXPECT_EQ(sentNick, QStringLiteral("einSehrLangerNi"));
    EXPECT_TRUE(synced);
    EXPECT_EQ(
        QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Option/Nick")).toString(),
        sentNick);
    // The password lands in the secret store under the profile's key, and Option/PW in the ini
    // stays empty.
    EXPECT_EQ(secrets.values().value(app::LoginSecretKey(QStringLiteral("test"))),
              QStringLiteral("pw"));
    EXPECT_TRUE(QSettings(ini(), QSettings::IniFormat)
                    .value(QStringLiteral("Option/PW"))
                    .toString()
                    .isEmpty());
    auto* status = form->findChild<QLabel*>(QStringLiteral("lbStatus"));
    ASSERT_NE(status, nullptr);
    // After login the status label shows the stored nick.
    EXPECT_EQ(status->text(), sentNick);
}

// The mail store lives in an inner scope and is saved there, so its files are complete before the
// client reads them at start.
TEST_F(ShellFixture, CloseQueryCountsTheStoredMailAndChallenges)
{
    storeNick();
    {
        // One message waiting to be sent and one received unread, as a
        // previous run left them.
        store::TMailStore mail(dir.filePath(QStringLiteral("mailtest")).toStdString(),
                               dir.filePath(QStringLiteral("datatest")).toStdString());
        QDir().mkpath(dir.filePath(QStringLiteral("mailtest/out")));
        QDir().mkpath(dir.filePath(QStringLiteral("mailtest/in")));
        ASSERT_FALSE(mail.compose("partner", "Betreff", "Text").empty());
        ASSERT_EQ(mail.addIncoming("17;2026-01-02 10:00;absender;Vor;Nach;Hallo;Text"),
                  store::StoreError::None);
        ASSERT_EQ(mail.save(), store::StoreError::None);
    }
    state = freshState();
    Responder responder;
    std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
    ASSERT_NE(form->session(), nullptr);
    form->session()->store().AAN.push_back(
        "herausforderer;xxxxxxxxxxxxxxxW;P;Lust auf eine Partie?;");

    // Only the stored mail and the pushed challenge count here: ZAU is empty, so queuedMoves is 0,
    // while compose gives one outgoing and addIncoming one unread message.
    const ui::PendingWork work = form->pendingWork();
    EXPECT_EQ(work.queuedMoves, 0);
    EXPECT_EQ(work.unansweredChallenges, 1);
    EXPECT_EQ(work.unreadMail, 1);
    EXPECT_EQ(work.outgoingMail, 1);
    const QString text = ui::CloseQueryText(work);
    // Three items, ordered challenges, unread mail, then outgoing mail.
    EXPECT_EQ(text.count(QStringLiteral("- ")), 3);
    EXPECT_LT(text.indexOf(app::LookupText(QStringLiteral("unbeantworteteAnfrage"))),
              text.indexOf(app::LookupText(QStringLiteral("ungelesenePost"))));
    EXPECT_LT(text.indexOf(app::LookupText(QStringLiteral("ungelesenePost"))),
              text.indexOf(app::LookupText(QStringLiteral("PostimAusgang"))));
}

// The first form lives in an inner scope: values changed in state.settings after the form is shown
// must be written by close() and read by a fresh AppState.
TEST_F(ShellFixture, ValuesWrittenAtCloseAreReadAtTheNextStart)
{
    storeNick();
    Responder responder;
    {
        state = freshState();
        std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
        form->show();
        form->FormFirstShow();
        form->resize(640, 480);
        form->move(30, 40);
        state.settings.lasttab = QStringLiteral("Turnier 12");
        state.settings.chatheight = 222;
        state.settings.Live = false;
        ASSERT_TRUE(form->close());
    }
    app::AppState next = freshState();
    std::unique_ptr<ui::TForm1> form(ui::StartClient(next, secrets, args()));
    EXPECT_EQ(next.settings.lasttab, QStringLiteral("Turnier 12"));
    EXPECT_EQ(next.settings.chatheight, 222);
    EXPECT_FALSE(next.settings.Live);
    // DIR is stored as the absolute path of the data directory given by --datadir.
    EXPECT_EQ(next.settings.DIR, QDir(dir.path()).absolutePath());
    ASSERT_EQ(next.settings.FormsNew.size(), 1);
    // Each placement line starts with a form number and ";" (15 for frmOpen below); the main
    // form's single entry starts with 1.
    EXPECT_TRUE(next.settings.FormsNew[0].startsWith(QStringLiteral("1;")));
    EXPECT_EQ(form->size(), QSize(640, 480));
}

TEST(FormPlacement, UnknownNameIsReportedAndTinyWindowsGrow)
{
    Responder responder;
    QWidget w;
    ui::LoadFormPlacement(QStringLiteral("frmNirgends"), &w, {});
    // The unknown-name notice is awaited rather than checked at once, so it may appear after
    // LoadFormPlacement returns.
    QTest::qWaitFor([&] { return !responder.asked.isEmpty(); }, 5000);
    ASSERT_EQ(responder.asked.size(), 1);
    EXPECT_EQ(responder.asked[0], QStringLiteral("Achtung, unbekannter Formularname: frmNirgends"));
    // Fields are number;x;y;width;height;flag. Here x -50 is raised to 0 and width 3 to 10, while
    // y 5 and height 200 are kept.
    ui::LoadFormPlacement(QStringLiteral("frmMail"), &w, {QStringLiteral("13;-50;5;3;200;0;")});
    EXPECT_EQ(w.pos(), QPoint(0, 5));
    EXPECT_EQ(w.size(), QSize(10, 200));
}

TEST_F(ShellFixture, ChangingTheLanguageLaterEndsTheProgram)
{
    storeNick();
    state = freshState();
    Responder responder;
    std::unique_ptr<ui::TForm1> form(ui::StartClient(state, secrets, args()));
    form->show();
    form->FormFirstShow();
    bool noticeHidden = false;
    whenShown<ui::TfrmLangSel>([&](ui::TfrmLangSel* d) {
        // When the dialog is opened from the menu, the first-start notice is hidden.
        noticeHidden = !d->firstStartLabel()->isVisible();
        d->englishButton()->click();
    });
    QSignalSpy terminate(form.get(), &ui::TForm1::terminateRequested);
    form->mnuSprachwahlClick();
    QTest::qWaitFor([&] { return terminate.count() > 0; }, 5000);
    EXPECT_TRUE(noticeHidden);
    EXPECT_EQ(terminate.count(), 1);
    // The restart message comes in the newly chosen language.
    EXPECT_TRUE(responder.asked.contains(
        QStringLiteral("You changed the language. The program needs to restarted now.")));
    EXPECT_EQ(QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Option/lang")).toInt(),
              2);
    // The process-wide index goes back to German so later tests see the same language.
    app::Language().LanguageIndex = 0;
}

TEST(UnhandledException, IsTracedSavedAndOnePaintingMessageIsIgnored)
{
    Responder responder; // no error window waits in a test
    QTemporaryDir dir;
    app::ClearTrace();
    // The trailing spaces are part of the one message that is only traced: no debug*.log file
    // appears for it.
    ui::HandleUnhandledException(QStringLiteral("Leinwand/Bild erlaubt kein Zeichnen  "),
                                 dir.path());
    EXPECT_TRUE(app::TraceBuffer().last().endsWith(
        QStringLiteral("Exception: Leinwand/Bild erlaubt kein Zeichnen  ")));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("debug*.log")}).isEmpty());

    // Any other message is traced and also writes one debug*.log file into the given directory.
    ui::HandleUnhandledException(QStringLiteral("vector::at"), dir.path());
    EXPECT_TRUE(app::TraceBuffer().last().endsWith(QStringLiteral("Exception: vector::at")));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("debug*.log")}).size(), 1);
}

TEST(FormPlacement, SavedPlacementComesBack)
{
    Responder responder;
    QStringList list;
    QWidget a;
    a.move(40, 50);
    a.resize(320, 240);
    ui::SaveFormPlacement(QStringLiteral("frmOpen"), &a, list);
    ASSERT_EQ(list.size(), 1);
    // The saved line holds the frmOpen form number 15, then x, y, width, height and the flag 0.
    EXPECT_TRUE(list[0].startsWith(QStringLiteral("15;40;50;320;240;0;")));
    QWidget b;
    // The name lookup ignores case, and a known name raises no question.
    ui::LoadFormPlacement(QStringLiteral("FRMOPEN"), &b, list);
    EXPECT_EQ(b.pos(), QPoint(40, 50));
    EXPECT_EQ(b.size(), QSize(320, 240));
    EXPECT_TRUE(responder.asked.isEmpty());
}

TEST(FillCountryList, CurrentLanguageNamesWithCodesAndGermanySelected)
{
    app::LanguageTable& table = app::Language();
    const app::LanguageTable saved = table;
    table.clear();
    // Index 1 picks the second column, so the names come out in English.
    table.LanguageIndex = 1;
    // Only keys of the form land_N count, in any case. The part before ";" is the shown name and
    // the part after it is the code; "other" is ignored.
    table.LoadLanguageTable({QStringLiteral("TR.land_1\tAfghanistan;AFG\tAfghanistan;AFG"),
                             QStringLiteral("TR.other\tx\ty"),
                             QStringLiteral("TR.LAND_2\tDeutschland;GER\tGermany;GER")});
    QComboBox combo;
    QStringList codes;
    ui::FillCountryList(&combo, codes);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("AFG"), QStringLiteral("GER")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Germany"));
    // Item data holds N from the key, so GER carries 2.
    EXPECT_EQ(combo.itemData(1).toInt(), 2);
    table = saved;
}

TEST(TfrmUpdate, FailedDownloadShowsTheTextOfItsKeyAndEndsWithCodeTwo)
{
    app::LanguageTable& table = app::Language();
    const app::LanguageTable saved = table;
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable({QStringLiteral("TR.downloaderr\tFehler beim Download des Updates "
                                            "!\tError while downloading the update!")});
    QTemporaryDir dir;
    app::AppState state;
    state.DataRoot = dir.path();
    // Port 1 on the loopback address makes the download fail quickly.
    state.settings.webHost = QStringLiteral("http://127.0.0.1:1"); // nothing listens there
    ui::TfrmUpdate window(state);
    int exitCode = -1;
    window.setExit([&](int code) { exitCode = code; });
    QSignalSpy finished(&window.download(), &net::TUpdateDownload::finished);
    ASSERT_TRUE(finished.wait(10000));
    // A failed download calls the exit function with code 2, and the status shows the downloaderr
    // text in the index-0 column.
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(window.statusText(), QStringLiteral("Fehler beim Download des Updates !"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel Programm - Update"));
    table = saved;
}

// The buttons Qt labels itself (message boxes, file dialogs) follow the
// program's language, and going back to English removes the catalogue.
TEST(QtTranslations, MessageBoxButtonsFollowTheProgramLanguage)
{
    const QString yes = QStringLiteral("&Yes");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's German catalogue is not installed";
    // Index 0 installs Qt's German catalogue and returns true, so Qt's own button texts change.
    ASSERT_TRUE(qv::ui::InstallQtTranslations(0));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
    // Index 1 returns false and removes the catalogue, so Qt's English text comes back.
    EXPECT_FALSE(qv::ui::InstallQtTranslations(1));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
}
