// The options window and the mail notification options against a real
// qvserver: what a member changes in the profile and the notification
// choices is on the server when the window opens again, also in a client
// started afresh; the name check holds only while connected; a row whose
// PGN box alone changed sends nothing.

#include "e2efixture.h"

#include "app/language.h"
#include "app/secretstore.h"
#include "app/trace.h"
#include "net/services.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "ui/main/dialogs.h"
#include "ui/main/options.h"
#include "ui/main/optmail.h"

#include "../support/boxresponder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::e2e;

namespace {

// The trace file a member switches on ("-DEBUG"): the one place that keeps
// whole requests (the in-memory trace keeps their codes and lengths).
QString traceFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("debug.log"));
}

void clearTrace()
{
    app::ClearTrace();
    QFile::remove(traceFile());
}

// The requests the client sent since the trace was cleared, read back from
// the trace file, where they are kept hidden from a casual reader.
QStringList sentRequests()
{
    const QString mark = QStringLiteral("*X* ");
    const QString prefix = QStringLiteral("A: TfrmSok.Sende: ");
    QStringList out;
    QFile file(traceFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(mark);
        if (at < 0) continue;
        const std::string hidden = line.mid(at + mark.size()).toStdString();
        const QString text = QString::fromStdString(store::hexDecode(store::StoreUnshift(hidden)));
        if (text.startsWith(prefix)) out.append(text.mid(prefix.size()));
    }
    return out;
}

int countStartingWith(const QStringList& requests, const QString& command)
{
    int n = 0;
    for (const QString& r : requests)
        n += r.startsWith(command) ? 1 : 0;
    return n;
}

class OptionsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        boxes = std::make_unique<test::BoxResponder>(
            [this](const QString& text, QMessageBox::StandardButtons) {
                asked << text;
                return QMessageBox::Yes;
            });
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        app::SetTraceFile(true, traceFile());
    }
    void TearDown() override
    {
        app::SetTraceFile(false);
        boxes.reset();
        app::Language().clear();
    }
    // The shown boxes are answered from the event loop, as by a click.
    bool waitAsked()
    {
        return waitFor([this] { return !asked.isEmpty(); }, 5000);
    }

    // The options window as the menu opens it, once the profile is in.
    std::unique_ptr<ui::TfrmOpt> openOptions(Client& c)
    {
        auto dlg = std::make_unique<ui::TfrmOpt>(c.state(), &secrets, &c.session());
        dlg->start();
        if (c.session().session().isConnected()) {
            EXPECT_TRUE(waitFor([&] { return dlg->profileOnline(); }));
        }
        return dlg;
    }

    std::unique_ptr<ui::TfrmOptMail> openMailOptions(Client& c)
    {
        auto dlg = std::make_unique<ui::TfrmOptMail>(c.session().profile());
        dlg->start();
        EXPECT_TRUE(waitFor([&] { return dlg->listComplete(); }));
        return dlg;
    }

    static void chooseCountry(ui::TfrmOpt& dlg, const QString& code)
    {
        auto* land = dlg.findChild<QComboBox*>(QStringLiteral("cbLand"));
        for (int i = 0; i < land->count(); ++i) {
            land->setCurrentIndex(i);
            if (dlg.profileFields().value(6) == code) return;
        }
        ADD_FAILURE() << "no country " << code.toStdString();
    }

    static QLineEdit* field(ui::TfrmOpt& dlg, const char* name)
    {
        return dlg.findChild<QLineEdit*>(QString::fromLatin1(name));
    }

    static void selectTemplate(ui::TfrmOptMail& dlg, int row, int templateNo)
    {
        QComboBox* box = dlg.templateBox(row);
        ASSERT_NE(box, nullptr);
        const int i = box->findData(templateNo);
        ASSERT_GE(i, 0) << "template " << templateNo;
        box->setCurrentIndex(i);
    }

    DemoServer server;
    app::MemorySecretStore secrets;
    QStringList asked;
    std::unique_ptr<test::BoxResponder> boxes;
};

TEST_F(OptionsE2E, ProfileAndMailChoicesComeBackFromTheServerAlsoAfterARestart)
{
    {
        Client demo1(QStringLiteral("demo1"), server.port());
        ASSERT_TRUE(demo1.sync());
        ASSERT_TRUE(demo1.session().session().isConnected());

        auto opt = openOptions(demo1);
        EXPECT_EQ(field(*opt, "edNachname")->text(), QStringLiteral("Demo"));
        EXPECT_EQ(field(*opt, "edVorname")->text(), QStringLiteral("Dora"));
        EXPECT_TRUE(opt->findChild<QWidget*>(QStringLiteral("btnMailOpt"))->isEnabled());
        field(*opt, "edOrt")->setText(QStringLiteral("Lübeck; Altstadt"));
        chooseCountry(*opt, QStringLiteral("AUT"));
        clearTrace();
        ASSERT_TRUE(opt->btnOKClick());
        opt.reset();
        ASSERT_TRUE(
            waitFor([] { return countStartingWith(sentRequests(), QStringLiteral("SBP")) == 1; }));
        EXPECT_TRUE(sentRequests()
                        .filter(QStringLiteral("SBP"))
                        .value(0)
                        .contains(QStringLiteral(";Lübeck\\; Altstadt;AUT;")));

        auto mail = openMailOptions(demo1);
        ASSERT_EQ(mail->rowCount(), 4);
        selectTemplate(*mail, 0, 2);
        mail->pgnBox(0)->setChecked(true);
        selectTemplate(*mail, 1, 3);
        mail->pgnBox(2)->setChecked(true); // the PGN box alone: not sent
        EXPECT_EQ(mail->changedEntries(),
                  (QStringList{QStringLiteral("1,2,1;"), QStringLiteral("2,3,0;")}));
        QSignalSpy saved(mail.get(), &ui::TfrmOptMail::saved);
        mail->btnOKClick();
        ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
        EXPECT_EQ(mail->result(), QDialog::Accepted);
        mail.reset();

        // Reopened in the same run.
        opt = openOptions(demo1);
        EXPECT_EQ(field(*opt, "edOrt")->text(), QStringLiteral("Lübeck; Altstadt"));
        EXPECT_EQ(opt->profileFields().value(6), QStringLiteral("AUT"));
        opt.reset();
        demo1.session().session().disconnectFromServer();
    }

    // A client started afresh, with nothing of the first one's files.
    Client again(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(again.sync());
    auto opt = openOptions(again);
    EXPECT_EQ(field(*opt, "edOrt")->text(), QStringLiteral("Lübeck; Altstadt"));
    EXPECT_EQ(opt->profileFields().value(6), QStringLiteral("AUT"));
    EXPECT_EQ(field(*opt, "edNachname")->text(), QStringLiteral("Demo"));
    opt.reset();
    auto mail = openMailOptions(again);
    ASSERT_EQ(mail->rowCount(), 4);
    EXPECT_EQ(mail->templateBox(0)->currentData().toInt(), 2);
    EXPECT_TRUE(mail->pgnBox(0)->isChecked());
    EXPECT_EQ(mail->templateBox(1)->currentData().toInt(), 3);
    EXPECT_FALSE(mail->pgnBox(1)->isChecked());
    EXPECT_EQ(mail->templateBox(2)->currentData().toInt(), 0);
    EXPECT_FALSE(mail->pgnBox(2)->isChecked());
}

TEST_F(OptionsE2E, AnUnchangedProfileSendsNothing)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    clearTrace();
    auto opt = openOptions(demo1);
    // Typed and typed back: the same profile.
    field(*opt, "edVorname")->setText(QStringLiteral("Doris"));
    field(*opt, "edVorname")->setText(QStringLiteral("Dora"));
    ASSERT_TRUE(opt->btnOKClick());
    opt.reset();
    opt = openOptions(demo1); // answered after anything sent before it
    const QStringList sent = sentRequests();
    EXPECT_EQ(countStartingWith(sent, QStringLiteral("GBP")), 2)
        << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(countStartingWith(sent, QStringLiteral("SBP")), 0);
}

TEST_F(OptionsE2E, ChangingOnlyThePgnBoxSendsNothing)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    QSignalSpy savedOnServer(&demo1.session().profile(), &net::ProfileService::templatesSaved);
    auto mail = openMailOptions(demo1);
    ASSERT_EQ(mail->rowCount(), 4);
    mail->pgnBox(3)->setChecked(true);
    EXPECT_TRUE(mail->hasChanges());
    EXPECT_TRUE(mail->changedEntries().isEmpty());
    mail->btnOKClick();
    EXPECT_EQ(mail->result(), QDialog::Accepted);
    mail.reset();

    // A request after it is answered after it: had anything been sent, its
    // answer would have come first.
    auto check = openMailOptions(demo1);
    EXPECT_EQ(savedOnServer.count(), 0);
    EXPECT_FALSE(check->pgnBox(3)->isChecked());

    // Closing with changes asks first; No keeps the window open.
    check->pgnBox(3)->setChecked(true);
    ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
        asked << text;
        return QMessageBox::No;
    });
    check->show();
    check->reject();
    EXPECT_TRUE(check->isVisible());
    EXPECT_TRUE(asked.contains(app::LookupText(QStringLiteral("aenderungenverwerfen"))));
}

TEST_F(OptionsE2E, ShortSurnameBlocksOkOnlyWhileConnected)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    auto opt = openOptions(demo1);
    field(*opt, "edNachname")->setText(QStringLiteral(" Li "));
    field(*opt, "edOrt")->setText(QStringLiteral("Bremen"));
    EXPECT_FALSE(opt->btnOKClick());
    waitAsked();
    EXPECT_TRUE(asked.contains(app::LookupText(QStringLiteral("bitterichtigennamen"))));
    opt.reset();
    // Nothing of it reached the server.
    opt = openOptions(demo1);
    EXPECT_EQ(field(*opt, "edNachname")->text(), QStringLiteral("Demo"));
    EXPECT_EQ(field(*opt, "edOrt")->text(), QString());

    // The link goes while the window is open: OK keeps the local settings
    // and says that the profile was not saved.
    field(*opt, "edOrt")->setText(QStringLiteral("Bremen"));
    demo1.session().session().disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return !demo1.session().session().isConnected(); }));
    asked.clear();
    EXPECT_TRUE(opt->btnOKClick());
    waitAsked();
    EXPECT_EQ(asked, QStringList{app::LookupText(QStringLiteral("profilnichtgespeichert"))});
    opt.reset();

    asked.clear();
    opt = openOptions(demo1);
    EXPECT_FALSE(opt->profileOnline());
    EXPECT_FALSE(field(*opt, "edNachname")->isEnabled());
    EXPECT_FALSE(opt->findChild<QWidget*>(QStringLiteral("btnMailOpt"))->isEnabled());
    EXPECT_TRUE(opt->btnOKClick());
    QTest::qWait(200);
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
