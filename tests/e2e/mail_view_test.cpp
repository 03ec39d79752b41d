// The mail window after pinboard notes: the notes keep the pinboard's order
// (newest first) whatever the mail list is sorted by, a mail shown after a
// note is drawn in the view's own format, and the read-state note waits for
// the read-state answer itself.

#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/frmmsg.h"
#include "ui/mail/frmpinnnew.h"
#include "ui/mail/mailmodel.h"
#include "ui/mail/mailview.h"
#include "ui/mail/mailwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;
using ui::MailNode;
using ui::TMailListModel;

namespace {

class MailViewE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    static void close(ui::TfrmMail2* w)
    {
        QPointer<ui::TfrmMail2> guard(w);
        w->close();
        waitFor([&] { return guard.isNull(); }, 2000);
    }
    // The colour and alignment of the view's first character.
    static std::pair<QColor, Qt::Alignment> firstFormat(ui::TMailView* view)
    {
        QTextCursor c(view->document());
        c.movePosition(QTextCursor::NextCharacter);
        return {c.charFormat().foreground().color(), c.blockFormat().alignment()};
    }
    DemoServer server;
};

TEST_F(MailViewE2E, NotesKeepThePinboardOrderAndAMailAfterANoteIsDrawnPlainly)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmMail2* w = ui::ShowMailWindow(nullptr, demo1.session());
    w->selectNode(MailNode::Pinboard);
    QSignalSpy opened(w, &ui::TfrmMail2::noteDialogOpened);
    for (const QString& text :
         {QStringLiteral("Erster Zettel"), QStringLiteral("Zweiter Zettel")}) {
        w->pinButton()->click();
        ASSERT_EQ(opened.count(), 1);
        auto* dlg = opened.takeFirst().first().value<ui::TfrmPinnNew*>();
        QTest::keyClicks(dlg->noteEdit(), text);
        dlg->okButton()->click();
    }
    ASSERT_TRUE(demo1.sync());
    const auto& lines = demo1.session().pinboard().lines();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_TRUE(waitFor([&] { return w->model()->rowCount() == int(lines.size()); }));

    // Rows in pinboard order, newest first, while the mails sort by date.
    QStringList shown, pinboard;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        shown << w->model()->index(r, TMailListModel::ColId).data().toString();
    for (const auto& line : lines)
        pinboard << QString::fromStdString(store::ParsePinnLine(line).id).trimmed();
    EXPECT_EQ(shown, pinboard);
    EXPECT_EQ(shown.first().toInt(), std::max(shown.first().toInt(), shown.last().toInt()));

    // A note, then a mail: the mail in the view's own colour, left aligned.
    w->list()->selectRow(0);
    const auto [noteColour, noteAlign] = firstFormat(w->view());
    EXPECT_TRUE(noteAlign & Qt::AlignHCenter);
    w->selectNode(MailNode::Inbox);
    ASSERT_GT(w->model()->rowCount(), 0);
    w->list()->selectRow(0);
    ASSERT_FALSE(w->view()->toPlainText().isEmpty());
    const auto [mailColour, mailAlign] = firstFormat(w->view());
    EXPECT_NE(mailColour, noteColour);
    EXPECT_FALSE(mailAlign & Qt::AlignHCenter);
    close(w);
}

TEST_F(MailViewE2E, TheReadStateNoteWaitsForItsOwnAnswer)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    ASSERT_TRUE(demo1.sync());
    ui::TfrmMail2* w = ui::ShowMailWindow(nullptr, demo1.session());
    QSignalSpy opened(w, &ui::TfrmMail2::writeDialogOpened);
    w->newButton()->click();
    ASSERT_EQ(opened.count(), 1);
    auto* dlg = opened.first().first().value<ui::Tfrmmsg*>();
    QTest::keyClicks(dlg->recipientEdit(), QStringLiteral("demo2"));
    QTest::keyClicks(dlg->subjectEdit(), QStringLiteral("Gelesen?"));
    dlg->textEdit()->setPlainText(QStringLiteral("Bitte lesen."));
    dlg->okButton()->click();
    close(w);
    ASSERT_TRUE(demo1.sync());
    ASSERT_FALSE(demo1.session().mail().readStatusIds().empty());

    w = ui::ShowMailWindow(nullptr, demo1.session());
    QSignalSpy answered(&demo1.session().mailService(), &net::MailService::readStatusArrived);
    w->selectNode(MailNode::Sent);
    ASSERT_TRUE(w->loadingNote()->isVisibleTo(w));
    // Another change of the mails before the answer leaves the note.
    demo1.session().storeOwner().announce({net::StoreList::Mail});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(w->loadingNote()->isVisibleTo(w));
    ASSERT_TRUE(waitFor([&] { return answered.count() > 0; }));
    EXPECT_TRUE(waitFor([&] { return !w->loadingNote()->isVisibleTo(w); }));
    close(w);
}

} // namespace
