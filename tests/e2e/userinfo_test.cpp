// The user information window against a real qvserver and its web side:
// the profile, the statistics with their chart, the picture downloaded
// over HTTP, the printed report, and hostile or stalled pictures.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/webclient.h"
#include "ui/aux/frmuinfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

class UserInfoE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        // A portrait is placed in the web root under images/fotos, so the user info has a picture
        // to download over HTTP.
        ASSERT_TRUE(WritePortrait(server.webRoot() + QStringLiteral("/images/fotos/pfdemo1.jpg"),
                                  QColor(60, 90, 140)));
    }
    void TearDown() override
    {
        // The window is deleted and the language table cleared after each test, so the next test
        // starts without a window or a loaded language.
        delete ui::UserInfoWindow();
        app::Language().clear();
    }

    WebDemoServer server;
};

TEST_F(UserInfoE2E, ShowsTheProfileStatisticsChartAndPicture)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmUInfo* w = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1"));
    ASSERT_NE(w, nullptr);
    // Up to 15 seconds are allowed for the picture download before the fields are checked.
    ASSERT_TRUE(waitFor([w] { return w->hasPicture(); }, 15000));
    EXPECT_EQ(w->value(QStringLiteral("edn")), QStringLiteral("demo1"));
    EXPECT_EQ(w->value(QStringLiteral("lbName")), QStringLiteral("Dora Demo"));
    EXPECT_EQ(w->value(QStringLiteral("lbElo")), QStringLiteral("1450 - 1 gewertete Partien"));
    EXPECT_EQ(w->value(QStringLiteral("lbkb")), QStringLiteral("Kein Bild"));
    const QStringList stats = w->statistics();
    // Exactly 15 statistic lines are expected, and the win rate line at index 13 reads 100 % for
    // one game won.
    ASSERT_EQ(stats.size(), 15);
    EXPECT_EQ(stats[0], QStringLiteral("4 Partien am laufen"));
    EXPECT_EQ(stats[2], QStringLiteral("1 Partien gewonnen"));
    EXPECT_EQ(stats[3], QStringLiteral("1 durch Matt"));
    EXPECT_EQ(stats[13], QStringLiteral("100 % Gewinnquote"));
    // The pie has three slices; the first holds the one win and is green (0,128,0), and the second
    // is red.
    ASSERT_EQ(w->pie()->count(), 3);
    EXPECT_EQ(w->pie()->slices()[0]->value(), 1.0);
    EXPECT_EQ(w->pie()->slices()[0]->brush().color(), QColor(0, 128, 0));
    EXPECT_EQ(w->pie()->slices()[1]->brush().color(), QColor(255, 0, 0));
    // The downloaded picture is kept in the client's data folder under upics, named after the
    // member.
    EXPECT_TRUE(QFile::exists(demo3.state().dataPath(QStringLiteral("upics/demo1.jpg"))));
    // The picture loaded: the chart turns to the right.
    const int before = w->chartAngle();
    // The angle is read before the wait, and the test allows 3 seconds for it to change.
    ASSERT_TRUE(waitFor([w, before] { return w->chartAngle() != before; }, 3000));

    // The report prints to a PDF without a printer.
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("report.pdf")));
    w->renderReport(printer);
    QFile pdf(out.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The first five bytes must begin with the PDF magic "%PDF".
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 10000);

    // An unknown member: the message, and the fields stay.
    DialogAnswers answer(QMessageBox::Ok);
    ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("niemand"));
    ASSERT_TRUE(waitFor([&answer] { return !answer.texts.isEmpty(); }));
    EXPECT_EQ(answer.texts.first(), QStringLiteral("Benutzer nicht gefunden"));
    // The earlier member's name stays in the window after the failed lookup.
    EXPECT_EQ(w->value(QStringLiteral("lbName")), QStringLiteral("Dora Demo"));
}

TEST_F(UserInfoE2E, WithoutALoginNothingIsAsked)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    DialogAnswers answer(QMessageBox::Ok);
    // Without sync() there is no login, so ShowUserInfo returns null and only shows the "not
    // connected" message.
    EXPECT_EQ(ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1")), nullptr);
    ASSERT_TRUE(waitFor([&answer] { return !answer.texts.isEmpty(); }));
    EXPECT_EQ(answer.texts.first(), QStringLiteral("Nicht verbunden !"));
}

TEST_F(UserInfoE2E, HostilePictureNamesAndStalledAnswersWriteNothing)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmUInfo* w = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([w] { return w->hasPicture(); }, 15000));
    const QDir upics(demo3.state().dataPath(QStringLiteral("upics")));
    const QStringList before = upics.entryList(QDir::Files);

    // A name that climbs out of the picture folder is never asked for.
    QSignalSpy loaded(&w->web(), &net::TWebClient::pictureLoaded);
    // HandleCMD feeds a server line straight into the connection, as if the server had sent a
    // picture name with "../../".
    demo3.session().session().connection().HandleCMD(QStringLiteral("UIX0;../../escape"));
    // The count is read right after the call, so a request started while the command is handled
    // would show up here.
    ASSERT_EQ(loaded.count(), 0);
    EXPECT_FALSE(w->hasPicture());
    EXPECT_EQ(w->value(QStringLiteral("lbkb")), QStringLiteral("Kein Bild"));
    EXPECT_FALSE(QFile::exists(demo3.state().dataPath(QStringLiteral("escape.jpg"))));
    // Both the data path resolution and DataRoot itself are checked, because the name climbs two
    // folders up.
    EXPECT_FALSE(QFile::exists(demo3.state().DataRoot + QStringLiteral("/escape.jpg")));

    // A web side that announces a picture and never sends it: the transfer
    // times out, quietly, and leaves no file.
    StallingSite stall(
        "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n\xff\xd8");
    ASSERT_TRUE(stall.listening());
    demo3.state().settings.webHost = stall.host();
    // A 1000 ms picture timeout keeps the stalled download short against the 10 second wait below.
    w->web().setPictureTimeout(1000);
    demo3.session().session().connection().HandleCMD(QStringLiteral("UIX0;stalled"));
    // The label turns to "Lade Bild" at once, while the transfer is still open.
    EXPECT_EQ(w->value(QStringLiteral("lbkb")), QStringLiteral("Lade Bild"));
    ASSERT_TRUE(waitFor([&loaded] { return loaded.count() > 0; }, 10000));
    // The signal's second argument is false, so the stalled transfer counts as failed.
    EXPECT_FALSE(loaded.first().at(1).toBool());
    EXPECT_EQ(w->value(QStringLiteral("lbkb")), QStringLiteral("Kein Bild"));
    EXPECT_FALSE(w->hasPicture());
    QStringList after = upics.entryList(QDir::Files);
    // demo1.jpg is left from the successful download, so every other file in upics comes from one
    // of the failed requests.
    after.removeAll(QStringLiteral("demo1.jpg"));
    EXPECT_TRUE(after.isEmpty()) << after.join(QLatin1Char(',')).toStdString();
    Q_UNUSED(before);
}

} // namespace

namespace {

// The print preview opens on a whole page, and the report is titled with
// the member whose data it shows, also after a nick the server did not know.
TEST_F(UserInfoE2E, ThePreviewShowsAPageTitledWithTheShownMember)
{
    Client demo3(QStringLiteral("demo3"), server.port());
    server.useFor(demo3.state());
    ASSERT_TRUE(demo3.sync());
    ui::TfrmUInfo* w = ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("demo1"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([w] { return w->value(QStringLiteral("lbName")) == "Dora Demo"; }));
    // The title holds two spaces and the nick in double quotes.
    EXPECT_EQ(w->reportTitle(), QStringLiteral("Benutzerinfo  \"demo1\""));
    {
        // The DialogAnswers object lives only in this block, so the print preview opened later is
        // not answered by it.
        DialogAnswers answer(QMessageBox::Ok);
        ui::ShowUserInfo(nullptr, demo3.session(), QStringLiteral("niemand"));
        ASSERT_TRUE(waitFor([&answer] { return !answer.texts.isEmpty(); }));
    }
    EXPECT_EQ(w->value(QStringLiteral("lbName")), QStringLiteral("Dora Demo"));
    EXPECT_EQ(w->reportTitle(), QStringLiteral("Benutzerinfo  \"demo1\""));

    QSize size;
    qreal zoom = 0;
    // btnDruckClick blocks in the modal preview, so this zero-delay timer runs inside that
    // dialog's event loop, finds the dialog, reads its size and zoom and rejects it to return
    // control.
    QTimer::singleShot(0, [&] {
        QPrintPreviewDialog* preview = nullptr;
        waitFor([&] {
            preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            return preview != nullptr;
        });
        if (!preview) return;
        // The 200 ms pause gives the preview time to lay out and set its zoom before they are
        // read.
        QTest::qWait(200);
        size = preview->size();
        if (auto* view = preview->findChild<QPrintPreviewWidget*>()) zoom = view->zoomFactor();
        preview->reject();
    });
    w->btnDruckClick();
    EXPECT_GE(size.height(), 400) << size.width() << "x" << size.height();
    EXPECT_GE(size.width(), 400);
    // A zoom factor above 0.2 together with at least 400 by 400 pixels means a whole page is shown
    // at a readable size.
    EXPECT_GT(zoom, 0.2);
}

} // namespace
