// Text from other members and from the server is shown as it stands: a
// profile field or a vacation reason that looks like markup never becomes
// rich text (a picture read from the viewer's disk, a link), long fields
// do not widen a window past the screen, and a server-sent picture name
// never reaches a file outside the picture folder.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/frmsok.h"
#include "net/webclient.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/frmsview.h"
#include "ui/aux/frmuinfo.h"
#include "ui/aux/frmurlaub.h"
#include "ui/aux/zeitachse.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/mail/mailwindow.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// An image tag whose source is a device file: any label reading it as rich text would try to load
// that file. Each check compares against this exact string.
const QString kPicture = QStringLiteral("<img src=/dev/zero>");

// Labels of a window that would read markup: those left in Qt's AutoText.
QStringList autoTextLabels(QWidget* window)
{
    // Takes every QLabel below the window, plus the window itself when it is a label. Each one
    // still in AutoText is named as window name, a dot, then label name, so an empty list means no
    // label would read markup.
    QStringList names;
    QList<QLabel*> labels = window->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(window)) labels << self;
    for (QLabel* l : labels)
        if (l->textFormat() == Qt::AutoText)
            names << window->objectName() + QLatin1Char('.') + l->objectName();
    return names;
}

class PlainTextE2E : public ::testing::Test {
protected:
    // Each test gets the German table and its own web demo server.
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    // Deletes the shared windows the tests may have opened, so the next test builds fresh ones;
    // deleting a null pointer does nothing.
    void TearDown() override
    {
        delete ui::UserInfoWindow();
        delete ui::BZPWindow();
        delete ui::SearchWindow();
        delete ui::VacationWindow();
        delete ui::ChallengeListWindow();
        app::Language().clear();
    }

    WebDemoServer server;
};

TEST_F(PlainTextE2E, AProfileFieldWithMarkupIsShownAsText)
{
    // demo2 writes a picture tag into the city field of the profile.
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo2.sync());
    // demo2 sends the profile request itself, with kPicture as the city field, so the server
    // stores the tag as a member would have typed it.
    ASSERT_TRUE(demo2.connection().Sende(QStringLiteral("SBPBeispiel;Dieter;;;1;") + kPicture +
                                         QStringLiteral(";GER;0;;0;")));

    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmUInfo* w = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo2"));
    ASSERT_NE(w, nullptr);
    // The city must arrive exactly as sent, not altered on the way.
    ASSERT_TRUE(waitFor([w] { return w->value(QStringLiteral("lbStadt")) == kPicture; }));
    auto* city = w->findChild<QLabel*>(QStringLiteral("lbStadt"));
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->textFormat(), Qt::PlainText);
    // Drawn as text: markup would read /dev/zero here until memory ran out.
    EXPECT_FALSE(w->grab().isNull());
    EXPECT_EQ(autoTextLabels(w), QStringList{});

    // Fields of thousands of characters neither widen the window nor hold
    // it wider than the screen.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    const int width = w->width();
    QStringList fields;
    // Field 1 is the nick and the other 19 are 3000 'W' each. They are joined with ';' behind
    // "UI1" and handed to HandleCMD as if the server had sent them, then processEvents lets the
    // layout run before the sizes are compared.
    for (int i = 1; i <= 20; ++i)
        fields << (i == 1 ? QStringLiteral("demo2") : QString(3000, QLatin1Char('W')));
    demo3.session().session().connection().HandleCMD(QStringLiteral("UI1") +
                                                     fields.join(QLatin1Char(';')));
    QCoreApplication::processEvents();
    EXPECT_LT(w->minimumSizeHint().width(), screenWidth);
    EXPECT_EQ(w->width(), width);
}

TEST_F(PlainTextE2E, AServerPictureNameNeverDeletesAFileOutsideThePictures)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmUInfo* w = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1"));
    ASSERT_NE(w, nullptr);
    QTemporaryDir elsewhere;
    // One victim lies in the data root, one in a temporary folder outside it, and both exist
    // before any picture name arrives.
    const QString root = demo3.state().DataRoot + QStringLiteral("/victim.jpg");
    const QString absolute = elsewhere.filePath(QStringLiteral("victim.jpg"));
    for (const QString& file : {root, absolute}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpg");
    }
    // Each case pairs the picture path the server names with the file that path would reach.
    const struct {
        const char* name;
        QString path;
        QString victim;
    } cases[] = {
        {"climbing", QStringLiteral("../victim"), root},
        {"absolute", elsewhere.filePath(QStringLiteral("victim")), absolute},
    };
    QSignalSpy loaded(&w->web(), &net::TWebClient::pictureLoaded);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fed in as a server line; afterwards the victim must still exist and the picture label
        // must show the no-picture text.
        demo3.session().session().connection().HandleCMD(QStringLiteral("UIX0;") + c.path);
        EXPECT_TRUE(QFile::exists(c.victim));
        EXPECT_EQ(w->value(QStringLiteral("lbkb")), QStringLiteral("Kein Bild"));
    }
    // The spy shows no picture was ever loaded through the web client for either path.
    EXPECT_EQ(loaded.count(), 0) << "nothing is asked of the web side";
}

TEST_F(PlainTextE2E, AVacationReasonWithMarkupIsAPlainToolTipAndBadRowsGiveOneNotice)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::CreateGameWindows(demo1.mainWindow(), demo1.session());
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100003"), false),
              ui::OpenGameResult::Opened);
    ui::TfrmSchach1* game = nullptr;
    // Looks through the six slots for the window holding game 100003.
    for (int slot = 1; slot <= 6 && !game; ++slot)
        if (auto* g = ui::GameWindowOfSlot(slot); g && g->SpielID() == QLatin1String("100003"))
            game = g;
    ASSERT_TRUE(game);
    EXPECT_EQ(autoTextLabels(game), QStringList{});

    // Rows the server sends for the log: a vacation whose reason carries
    // markup, and three thousand rows whose dates do not read.
    DialogAnswers answers(QMessageBox::Ok);
    net::GameService& games = demo1.session().games();
    bool injected = false;
    net::TfrmSok& link = demo1.session().session().connection();
    // Runs on the first think-time line of kind 2 only; the flag stops a second injection. It adds
    // one vacation row whose reason carries markup and 3000 rows whose dates do not parse.
    QObject::connect(&games, &net::GameService::thinkTimeLogLine, &games,
                     [&link, &injected](const protocol::reply::ThinkTimeLogLine& line) {
                         if (injected || line.kind != 2) return;
                         injected = true;
                         link.HandleCMD(QStringLiteral("BZP4;demo1;2026-01-02;2026-01-09;0;"
                                                       "<b>krank</b> ") +
                                        kPicture);
                         for (int i = 0; i < 3000; ++i)
                             link.HandleCMD(QStringLiteral("BZP5;1.;<zug>e4;<datum>99.99.2026"));
                     });
    auto* entry = game->findChild<QAction*>(QStringLiteral("mnuBZProt"));
    ASSERT_TRUE(entry);
    entry->trigger();
    ASSERT_TRUE(waitFor([] { return ui::BZPWindow() && !ui::BZPWindow()->loading(); }));
    ui::TfrmBZP* log = ui::BZPWindow();
    EXPECT_EQ(autoTextLabels(log), QStringList{});

    // One notice for all the bad rows, naming how many there were.
    ASSERT_TRUE(waitFor([&answers] { return !answers.texts.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts.value(0).startsWith(QStringLiteral("3000 ")))
        << answers.texts.value(0).toStdString();

    // The vacation's tool tip shows the reason as it was written.
    ui::TZeitachse* line = log->timeline();
    const auto& items = line->items();
    // Finds the vacation by its hint and scrolls it into view. A tool-tip help event is then sent
    // at the centre of its rectangle, as a hover would.
    const auto vacation = std::find_if(
        items.begin(), items.end(), [](const auto& item) { return item.hint.contains(kPicture); });
    ASSERT_NE(vacation, items.end());
    line->scrollToDate(vacation->date);
    const QPoint at = line->itemRect(*vacation).center();
    QHelpEvent help(QEvent::ToolTip, at, line->mapToGlobal(at));
    QCoreApplication::sendEvent(line, &help);
    ASSERT_TRUE(waitFor([] { return !QToolTip::text().isEmpty(); }));
    const QString tip = QToolTip::text();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    // The tag must come back escaped as entities, not as a live tag.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=/dev/zero&gt;"))) << tip.toStdString();
    // Hidden so the tip does not stay up after the test.
    QToolTip::hideText();
}

TEST_F(PlainTextE2E, NoWindowLeavesALabelToReadMarkup)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    server.useFor(demo1.state());
    ASSERT_TRUE(demo1.sync());
    ui::TForm1& main = demo1.mainWindow();
    ui::CreateGameWindows(main, demo1.session());
    ASSERT_EQ(ui::OpenStoredGame(demo1.session(), QStringLiteral("100001"), false),
              ui::OpenGameResult::Opened);
    // The main window, every open game window, the search, vacation, challenge list, challenge
    // dialog and mail window are all checked.
    QList<QWidget*> windows{&main};
    for (int slot = 1; slot <= 6; ++slot)
        if (QWidget* g = ui::GameWindowOfSlot(slot)) windows << g;
    windows << ui::ShowGameSearch(nullptr, demo1.session(), ui::TfrmSView::GameSearch);
    windows << ui::ShowVacation(nullptr, demo1.session());
    windows << ui::ShowChallengeList(demo1.session());
    auto* fragen = ui::Challenge(nullptr, demo1.session(), QStringLiteral("demo2"));
    windows << fragen;
    auto* mail = ui::ShowMailWindow(nullptr, demo1.session());
    windows << mail;
    for (QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(autoTextLabels(w), QStringList{});
    }
    // These two are deleted here because TearDown does not delete them.
    delete fragen;
    delete mail;
}

} // namespace
