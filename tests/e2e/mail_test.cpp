// The mail window between two members through a real qvserver: a mail
// written offline travels at the next synchronisation, is read (the read
// notice reaches the sender's sent box), answered and deleted; pinboard notes
// travel with the full synchronisation only; hostile and oversized input is
// shown as it is and loses nothing.

#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/frmmsg.h"
#include "ui/mail/frmpinnnew.h"
#include "ui/mail/mailview.h"
#include "ui/mail/mailwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;
using ui::MailNode;
using ui::TMailListModel;

namespace {

class MailE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    DemoServer server;
};

// The mail window of a client, opened as the main window would open it.
ui::TfrmMail2* openMail(Client& c)
{
    return ui::ShowMailWindow(nullptr, c.session());
}

void closeMail(ui::TfrmMail2* w)
{
    QPointer<ui::TfrmMail2> guard(w);
    w->close();
    waitFor([&] { return guard.isNull(); }, 2000);
}

// Writes a message through the window's button and dialog, as a user would.
void writeMail(ui::TfrmMail2& w, const QString& to, const QString& subject, const QString& text)
{
    QSignalSpy opened(&w, &ui::TfrmMail2::writeDialogOpened);
    w.newButton()->click();
    ASSERT_EQ(opened.count(), 1);
    auto* dlg = opened.first().first().value<ui::Tfrmmsg*>();
    QTest::keyClicks(dlg->recipientEdit(), to);
    QTest::keyClicks(dlg->subjectEdit(), subject);
    dlg->textEdit()->setPlainText(text);
    ASSERT_TRUE(dlg->okButton()->isEnabled());
    dlg->okButton()->click();
}

int findEntry(const store::TMailStore& mail, const std::string& box, const std::string& subject)
{
    const auto& e = mail.entries();
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].box() == box && e[i].subject == subject) return static_cast<int>(i);
    return -1;
}

QString entryId(const store::TMailStore& mail, const std::string& box, const std::string& subject)
{
    const int i = findEntry(mail, box, subject);
    return i < 0 ? QString() : QString::fromStdString(mail.entries()[std::size_t(i)].id);
}

} // namespace

TEST_F(MailE2E, AMailWrittenOfflineIsSentReadAnsweredAndDeleted)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    auto& mail1 = demo1.session().mail();
    auto& mail2 = demo2.session().mail();

    // Offline: the mail waits in the outbox.
    ui::TfrmMail2* w1 = openMail(demo1);
    writeMail(*w1, QStringLiteral("demo2"), QStringLiteral("Offline geschrieben"),
              QStringLiteral("Zeile eins\nZeile; zwei"));
    EXPECT_EQ(mail1.stat().outCount, 1);
    w1->selectNode(MailNode::Outbox);
    ASSERT_EQ(w1->model()->rowCount(), 1);
    EXPECT_EQ(w1->model()->index(0, TMailListModel::ColPartner).data().toString(),
              QStringLiteral("demo2"));
    closeMail(w1);
    EXPECT_EQ(mail1.stat().outCount, 1);

    // demo1 synchronises: the server confirms it, it moves to the sent box.
    ASSERT_TRUE(demo1.sync());
    EXPECT_EQ(mail1.stat().outCount, 0);
    const QString sentId = entryId(mail1, "send", "Offline geschrieben");
    ASSERT_FALSE(sentId.isEmpty());

    // demo2's synchronisation brings it, unread.
    ASSERT_TRUE(demo2.sync());
    const QString inId = entryId(mail2, "new", "Offline geschrieben");
    ASSERT_EQ(inId, sentId);
    ui::TfrmMail2* w2 = openMail(demo2);
    ASSERT_EQ(w2->currentNode(), MailNode::Inbox);
    const int row = w2->model()->rowOfId(inId);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w2->model()->index(row, 0).data(TMailListModel::MarkerRole).toString(),
              QStringLiteral("new"));
    EXPECT_TRUE(w2->model()
                    ->index(row, TMailListModel::ColSubject)
                    .data(Qt::FontRole)
                    .value<QFont>()
                    .bold());

    // Reading it: after two seconds it is read, the notice goes when the
    // window closes while connected.
    ASSERT_TRUE(w2->selectMessage(inId));
    EXPECT_EQ(w2->view()->toPlainText(), QStringLiteral("Zeile eins\nZeile; zwei"));
    ASSERT_TRUE(waitFor([&] { return mail2.stat().readNotices == 1; }, 5000));
    EXPECT_GE(findEntry(mail2, "in", "Offline geschrieben"), 0);
    closeMail(w2);
    ASSERT_TRUE(waitFor([&] {
        return mail2.stat().readNotices == 0 && demo2.connection().task() == net::Task::Idle;
    }));

    // demo1 opens the sent box while connected: the read state arrives.
    ASSERT_TRUE(demo1.session().session().isConnected());
    w1 = openMail(demo1);
    w1->selectNode(MailNode::Sent);
    EXPECT_TRUE(w1->loadingNote()->isVisibleTo(w1));
    ASSERT_TRUE(waitFor([&] {
        const int i = mail1.findById(sentId.toStdString(), "send");
        return i >= 0 && mail1.entries()[std::size_t(i)].folder == "send,read";
    }));
    ASSERT_TRUE(waitFor([&] { return !w1->loadingNote()->isVisibleTo(w1); }, 2000));
    const int sentRow = w1->model()->rowOfId(sentId);
    ASSERT_GE(sentRow, 0);
    EXPECT_EQ(w1->model()->index(sentRow, 0).data(TMailListModel::MarkerRole).toString(),
              QStringLiteral("read"));

    // demo2 answers from the inbox; being connected, it goes at once, and
    // the server's notice brings it into demo1's open window.
    w2 = openMail(demo2);
    ASSERT_TRUE(w2->selectMessage(inId));
    QSignalSpy opened(w2, &ui::TfrmMail2::writeDialogOpened);
    w2->replyButton()->click();
    ASSERT_EQ(opened.count(), 1);
    auto* reply = opened.first().first().value<ui::Tfrmmsg*>();
    EXPECT_EQ(reply->recipient(), QStringLiteral("demo1"));
    EXPECT_EQ(reply->subject(), QStringLiteral("Re: Offline geschrieben"));
    reply->textEdit()->setPlainText(QStringLiteral("Danke!"));
    reply->okButton()->click();
    ASSERT_TRUE(
        waitFor([&] { return !entryId(mail1, "new", "Re: Offline geschrieben").isEmpty(); }));
    const QString replyId = entryId(mail1, "new", "Re: Offline geschrieben");
    w1->selectNode(MailNode::Inbox);
    ASSERT_TRUE(waitFor([&] { return w1->model()->rowOfId(replyId) >= 0; }, 2000));
    EXPECT_TRUE(w1->nodeItem(MailNode::Inbox)->font(0).bold());
    closeMail(w2);

    // demo1 deletes the answer to the trash, then from the trash.
    ASSERT_TRUE(w1->selectMessage(replyId));
    EXPECT_EQ(w1->view()->toPlainText(), QStringLiteral("Danke!"));
    w1->deleteButton()->click();
    EXPECT_LT(w1->model()->rowOfId(replyId), 0);
    ASSERT_GE(findEntry(mail1, "trash", "Re: Offline geschrieben"), 0);
    w1->selectNode(MailNode::Trash);
    ASSERT_TRUE(w1->selectMessage(replyId));
    const auto bodyFile = mail1.bodyPath(
        mail1.entries()[std::size_t(findEntry(mail1, "trash", "Re: Offline geschrieben"))]);
    ASSERT_TRUE(std::filesystem::exists(bodyFile));
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        w1->deleteButton()->click();
        ASSERT_TRUE(waitFor([&] { return !yes.texts.isEmpty(); }, 2000));
        EXPECT_EQ(yes.texts.first(), app::LookupText(QStringLiteral("msgdelfrag")));
    }
    EXPECT_LT(mail1.findById(replyId.toStdString()), 0);
    EXPECT_FALSE(std::filesystem::exists(bodyFile));
    closeMail(w1);

    // What is on disk is what the window showed.
    store::TMailStore reread(mail1.mailDir(), {});
    ASSERT_EQ(reread.load(), store::StoreError::None);
    EXPECT_EQ(reread.entries(), mail1.entries());
}

TEST_F(MailE2E, PinboardNotesTravelWithTheFullSynchronisationOnly)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    ASSERT_TRUE(demo2.sync());
    const QString note = QStringLiteral("Wer hat Lust auf eine Partie Chess960? Heute ab 20 Uhr.");
    const auto hasNote = [&](Client& c) {
        for (const auto& line : c.session().pinboard().lines()) {
            const auto n = store::ParsePinnLine(line);
            if (n.nick == "demo1" && QString::fromStdString(n.text) == note) return true;
        }
        return false;
    };
    ASSERT_FALSE(hasNote(demo2));

    ui::TfrmMail2* w1 = openMail(demo1);
    w1->selectNode(MailNode::Pinboard);
    QSignalSpy opened(w1, &ui::TfrmMail2::noteDialogOpened);
    for (const QString& text : {note, QStringLiteral("Zweiter Zettel")}) {
        w1->pinButton()->click();
        ASSERT_EQ(opened.count(), 1);
        auto* dlg = opened.takeFirst().first().value<ui::TfrmPinnNew*>();
        QTest::keyClicks(dlg->noteEdit(), text);
        dlg->okButton()->click();
    }
    ASSERT_EQ(demo1.session().store().PAU.size(), 2u);
    {
        // A third before the synchronisation is refused with the text that says why.
        MessageBoxAnswerer ok(QMessageBox::Ok);
        w1->pinButton()->click();
        ASSERT_TRUE(waitFor([&] { return !ok.texts.isEmpty(); }, 2000));
        EXPECT_EQ(ok.texts.first(), app::LookupText(QStringLiteral("only2")));
        EXPECT_TRUE(ok.texts.first().startsWith(QStringLiteral("Sie dürfen maximal 2 Zettel")));
    }
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(demo1.session().store().PAU.size(), 2u);

    ASSERT_TRUE(demo1.sync());
    EXPECT_TRUE(demo1.session().store().PAU.empty());
    ASSERT_TRUE(waitFor([&] { return w1->model()->rowCount() > 0 && hasNote(demo1); }, 2000));
    closeMail(w1);
    // demo2 is still connected but learns of it only with its next full synchronisation.
    EXPECT_FALSE(hasNote(demo2));
    ASSERT_TRUE(demo2.sync());
    ASSERT_TRUE(hasNote(demo2));

    ui::TfrmMail2* w2 = openMail(demo2);
    w2->selectNode(MailNode::Pinboard);
    int row = -1;
    for (int r = 0; r < w2->model()->rowCount(); ++r)
        if (w2->model()->index(r, TMailListModel::ColPartner).data().toString() ==
                QLatin1String("demo1") &&
            w2->model()->index(r, TMailListModel::ColSubject).data().toString() ==
                ui::NoteSubject(note))
            row = r;
    ASSERT_GE(row, 0);
    w2->list()->selectRow(row);
    EXPECT_EQ(w2->view()->toPlainText().trimmed(), note);
    closeMail(w2);
}

TEST_F(MailE2E, MarkupOversizeAndAnUnknownRecipientAreShownBouncedAndLoseNothing)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    Client demo2(QStringLiteral("demo2"), server.port());
    auto& mail1 = demo1.session().mail();
    auto& mail2 = demo2.session().mail();
    // Markup of every kind the views know, and the chat's style and picture
    // bytes: all of it is text here.
    const QString markup =
        QStringLiteral("<b>fett</b> <script>alert(1)</script> &amp; <a href=\"http://x\">x</a> ") +
        QChar(0x203A) + QLatin1Char('2') + QChar(0x153) + QLatin1Char('5') +
        QStringLiteral(" FEN(8/8/8/8/8/8/8/K6k w - - 0 1)");

    ui::TfrmMail2* w1 = openMail(demo1);
    writeMail(*w1, QStringLiteral("demo2"), QStringLiteral("Markup"), markup);
    writeMail(*w1, QStringLiteral("niemand_da"), QStringLiteral("Ins Leere"),
              QStringLiteral("Hallo?"));
    {
        // 100 KB pasted into the dialog: kept in the field, counted, not accepted.
        QSignalSpy opened(w1, &ui::TfrmMail2::writeDialogOpened);
        w1->newButton()->click();
        ASSERT_EQ(opened.count(), 1);
        auto* dlg = opened.first().first().value<ui::Tfrmmsg*>();
        QTest::keyClicks(dlg->recipientEdit(), QStringLiteral("demo2"));
        const QString big(100 * 1024, QLatin1Char('z'));
        dlg->textEdit()->setPlainText(big);
        EXPECT_EQ(dlg->text().size(), big.size());
        EXPECT_FALSE(dlg->okButton()->isEnabled());
        EXPECT_EQ(dlg->counterLabel()->text(),
                  ui::RemainingCharsText(ui::kMaxMessageLength - int(big.size())));
        dlg->reject();
    }
    EXPECT_EQ(mail1.stat().outCount, 2);
    closeMail(w1);

    ASSERT_TRUE(demo1.sync());
    EXPECT_EQ(mail1.stat().outCount, 0);
    // The unknown recipient's mail is confirmed and kept; the bounce arrives.
    EXPECT_GE(findEntry(mail1, "send", "Ins Leere"), 0);
    EXPECT_GE(findEntry(mail1, "send", "Markup"), 0);
    ASSERT_TRUE(waitFor([&] { return findEntry(mail1, "new", "Unzustellbar: Ins Leere") >= 0; }));
    w1 = openMail(demo1);
    ASSERT_TRUE(w1->selectMessage(entryId(mail1, "new", "Unzustellbar: Ins Leere")));
    EXPECT_TRUE(w1->view()->toPlainText().contains(QStringLiteral("niemand_da")));
    EXPECT_TRUE(w1->view()->toPlainText().endsWith(QStringLiteral("Hallo?")));
    closeMail(w1);

    ASSERT_TRUE(demo2.sync());
    const QString markupId = entryId(mail2, "new", "Markup");
    ASSERT_FALSE(markupId.isEmpty());
    // A message far beyond what the server sends (an imported one, say) is
    // shown whole.
    const std::string huge(100 * 1024, 'h');
    ASSERT_EQ(mail2.addIncoming("990001;2026-12-13 05:00;demo1;;;Riesig;" + huge),
              store::StoreError::None);
    demo2.session().storeOwner().announce({net::StoreList::Mail});
    ui::TfrmMail2* w2 = openMail(demo2);
    ASSERT_TRUE(w2->selectMessage(markupId));
    EXPECT_EQ(w2->view()->toPlainText(), markup);
    EXPECT_TRUE(w2->view()->document()->toHtml().contains(QStringLiteral("&lt;script&gt;")));
    ASSERT_TRUE(w2->selectMessage(QStringLiteral("990001")));
    EXPECT_EQ(w2->view()->toPlainText().size(), qsizetype(huge.size()));
    closeMail(w2);

    // Nothing went missing from either index, on disk as in memory.
    for (Client* c : {&demo1, &demo2}) {
        store::TMailStore reread(c->session().mail().mailDir(), {});
        ASSERT_EQ(reread.load(), store::StoreError::None);
        EXPECT_EQ(reread.entries(), c->session().mail().entries());
    }
}
