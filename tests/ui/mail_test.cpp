// The mail window without a server: the list, the reading delay, the trash,
// the pinboard, the write dialogs' limits, the view's background and the
// main window's indicator.

#include "app/language.h"
#include "app/placement.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/frmmsg.h"
#include "ui/mail/frmpinnnew.h"
#include "ui/mail/mailindicator.h"
#include "ui/mail/mailmodel.h"
#include "ui/mail/mailview.h"
#include "ui/mail/mailwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using ui::MailNode;
using ui::TMailListModel;

namespace {

// Runs the event loop for the given time so timers, queued signals and network replies can fire
// during the wait.
void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers the message boxes that open while it lives and keeps their texts.
struct BoxAnswerer {
    // Every 10 ms, looks for a visible message box among the top-level windows, records its text
    // and clicks the given button. A modal box runs its own event loop, so the timer still fires
    // while it waits. The timer goes away with the object, so the answering ends when the scope
    // ends.
    explicit BoxAnswerer(QMessageBox::StandardButton button)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    texts << box->text();
                    box->button(button)->click();
                }
        });
        timer.start(10);
    }
    QTimer timer;
    QStringList texts;
};

class MailWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        state.DataRoot = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        // Nothing answers at port 1 on this host, so web requests fail and no server is reached.
        state.settings.webHost = QStringLiteral("http://127.0.0.1:1");
        state.iniPath = dir.filePath(QStringLiteral("q.ini"));
        state.createDirectories();
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
    }
    void TearDown() override
    {
        // The window holds the session, so it is destroyed first.
        window.reset();
        session.reset();
    }

    store::TMailStore& mail() { return session->mail(); }
    ui::TfrmMail2& open()
    {
        window = std::make_unique<ui::TfrmMail2>(*session, nullptr);
        window->show();
        return *window;
    }
    QString modelText(int row, int column) const
    {
        return window->model()->index(row, column).data().toString();
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            out << modelText(r, c);
        return out;
    }
    // The parameter order differs from addMessage's order: text and subject are swapped, and the
    // nick comes last there. Every message goes into the "new" box.
    void receive(const std::string& id, const std::string& date, const std::string& nick,
                 const std::string& subject, const std::string& text, const std::string& first = {},
                 const std::string& last = {})
    {
        ASSERT_EQ(mail().addMessage("new", id, date, text, subject, first, last, nick),
                  store::StoreError::None);
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    std::unique_ptr<ui::TfrmMail2> window;
};

} // namespace

TEST_F(MailWindowTest, TheListSortsByTheClickedColumnAndFlipsTheDirection)
{
    receive("9", "2026-12-01 10:00", "bert", "b-Thema", "x");
    receive("10", "2026-12-03 10:00", "Carla", "A-Thema", "x");
    receive("100", "2026-12-02 10:00", "anna", "c-Thema", "x", "Anna", "Meyer");
    auto& w = open();
    ASSERT_EQ(w.currentNode(), MailNode::Inbox);
    // Initially by date, newest first.
    EXPECT_EQ(column(TMailListModel::ColId), (QStringList{"10", "100", "9"}));

    struct Click {
        int column;
        QStringList ids;
    };
    // The sort direction changes with every click, even on a new column. The order runs ascending,
    // descending, ascending, descending, ascending. The ID column sorts by number, so 9, 10, 100
    // and not 10, 100, 9.
    const Click clicks[] = {
        {TMailListModel::ColId,
         {"9", "10", "100"}}, // numbers, not text; ascending after descending
        {TMailListModel::ColId, {"100", "10", "9"}},      // the same column again flips
        {TMailListModel::ColPartner, {"100", "9", "10"}}, // anna, bert, Carla: case ignored
        {TMailListModel::ColSubject, {"100", "9", "10"}}, // descending now: c, b, A
        {TMailListModel::ColDate, {"9", "100", "10"}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.column);
        w.list()->horizontalHeader()->sectionClicked(c.column);
        EXPECT_EQ(column(TMailListModel::ColId), c.ids);
    }
    // The sort survives a refresh, and the selected message stays selected.
    ASSERT_TRUE(w.selectMessage(QStringLiteral("100")));
    receive("101", "2026-12-04 10:00", "dora", "d", "x");
    w.refresh();
    // The date sort stays ascending after the refresh, so 9 is still first and the newer 101 sorts
    // after it.
    EXPECT_EQ(column(TMailListModel::ColId).first(), QStringLiteral("9"));
    EXPECT_EQ(w.selectedId(), QStringLiteral("100"));
}

TEST_F(MailWindowTest, RowsShowPartnerNamesMarkersAndSymbols)
{
    receive("5", "2026-12-01 10:00", "anna", "Hallo", "x", "Anna", "Meyer");
    ASSERT_EQ(mail().addMessage("in", "6", "2026-12-01 11:00", "y", "Alt", "", "", "bert"),
              store::StoreError::None);
    ASSERT_EQ(mail().addMessage("send", "7", "2026-12-01 12:00", "z", "Gesendet", "", "", "carla"),
              store::StoreError::None);
    ASSERT_EQ(mail().addMessage("send", "8", "2026-12-01 13:00", "z", "Gelesen", "", "", "dora"),
              store::StoreError::None);
    // Marks message 8 as read by its recipient. One entry changed.
    ASSERT_EQ(mail().applyReadStatus("8;"), 1);
    auto& w = open();

    const int anna = w.model()->rowOfId(QStringLiteral("5"));
    const int bert = w.model()->rowOfId(QStringLiteral("6"));
    // A partner with a first and last name shows them in brackets after the nick.
    EXPECT_EQ(modelText(anna, TMailListModel::ColPartner), QStringLiteral("anna (Anna Meyer)"));
    EXPECT_EQ(modelText(bert, TMailListModel::ColPartner), QStringLiteral("bert"));
    EXPECT_EQ(w.model()->index(anna, 0).data(TMailListModel::MarkerRole).toString(),
              QStringLiteral("new"));
    // New messages are bold in column 2, and the inbox node is bold while it holds new mail.
    // Messages in the "in" box have no font set.
    EXPECT_TRUE(w.model()->index(anna, 2).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(w.model()->index(bert, 2).data(Qt::FontRole).isValid());
    EXPECT_TRUE(w.nodeItem(MailNode::Inbox)->font(0).bold());
    EXPECT_EQ(w.model()->headerData(TMailListModel::ColPartner, Qt::Horizontal).toString(),
              QStringLiteral("Absender"));

    w.selectNode(MailNode::Sent);
    EXPECT_EQ(w.model()->headerData(TMailListModel::ColPartner, Qt::Horizontal).toString(),
              QStringLiteral("Empfänger"));
    const int read = w.model()->rowOfId(QStringLiteral("8"));
    const int unread = w.model()->rowOfId(QStringLiteral("7"));
    EXPECT_EQ(w.model()->index(read, 0).data(TMailListModel::MarkerRole).toString(),
              QStringLiteral("read"));
    EXPECT_EQ(w.model()->index(read, 0).data(TMailListModel::SymbolRole).toInt(),
              int(ui::MailSymbol::ReadByRecipient));
    EXPECT_EQ(w.model()->index(unread, 0).data(TMailListModel::SymbolRole).toInt(),
              int(ui::MailSymbol::Unread));
    // Offline: no read-state request, no loading note.
    EXPECT_FALSE(w.loadingNote()->isVisible());

    // The mailbox node itself shows the inbox.
    w.selectNode(MailNode::Root);
    waitMs(50);
    EXPECT_EQ(w.currentNode(), MailNode::Inbox);
}

TEST_F(MailWindowTest, AReplyAddressesThePartnersNick)
{
    receive("5", "2026-12-01 10:00", "anna", "Hallo; du", "Text", "Anna", "Meyer");
    auto& w = open();
    EXPECT_FALSE(w.replyButton()->isEnabled());
    ASSERT_TRUE(w.selectMessage(QStringLiteral("5")));
    ASSERT_TRUE(w.replyButton()->isEnabled());
    QSignalSpy opened(&w, &ui::TfrmMail2::writeDialogOpened);
    w.replyButton()->click();
    ASSERT_EQ(opened.count(), 1);
    auto* dlg = opened.first().first().value<ui::Tfrmmsg*>();
    EXPECT_EQ(dlg->recipient(), QStringLiteral("anna"));
    // The reply subject is "Re: " plus the original subject; the semicolon in it is kept.
    EXPECT_EQ(dlg->subject(), QStringLiteral("Re: Hallo; du"));
    QTest::keyClicks(dlg->textEdit(), QStringLiteral("Gern"));
    dlg->okButton()->click();
    ASSERT_EQ(mail().stat().outCount, 1);
    const auto& e = mail().entries().back();
    EXPECT_EQ(e.partner, "anna");
    EXPECT_EQ(e.subject, "Re: Hallo; du");
    EXPECT_EQ(mail().body(int(mail().entries().size()) - 1), "Gern");
    w.selectNode(MailNode::Outbox);
    EXPECT_EQ(w.model()->rowCount(), 1);
    // The outbox node shows its count in brackets.
    EXPECT_EQ(w.nodeItem(MailNode::Outbox)->text(0), QStringLiteral("Postausgang (1)"));
}

TEST_F(MailWindowTest, ANewMessageIsReadOnlyAfterStayingSelectedForTwoSeconds)
{
    receive("5", "2026-12-01 10:00", "anna", "Eins", "erste\\n\\nzweite");
    receive("6", "2026-12-01 11:00", "bert", "Zwei", "x");
    auto& w = open();
    ASSERT_TRUE(w.selectMessage(QStringLiteral("5")));
    // The stored "\\n" pairs show as real line breaks.
    EXPECT_EQ(w.view()->toPlainText(), QStringLiteral("erste\n\nzweite"));
    // A new message is marked read only after staying selected for two seconds. Each selection
    // here lasts 1.2 s, so nothing is read yet.
    waitMs(1200);
    ASSERT_TRUE(w.selectMessage(QStringLiteral("6")));
    waitMs(1200);
    ASSERT_TRUE(w.selectMessage(QStringLiteral("5")));
    waitMs(1200);
    // Neither stayed two seconds.
    EXPECT_EQ(mail().stat().newCount, 2);
    EXPECT_EQ(mail().stat().readNotices, 0);
    // A change of the store meanwhile (a synchronisation) neither restarts
    // the delay nor leaves the message.
    receive("7", "2026-12-01 12:00", "carla", "Drei", "x");
    // The selection survives the refresh and the timer is not restarted. 1.2 s plus 1.2 s passes
    // two seconds, so message 5 is read. newCount stays 2: three new messages minus the one now
    // read.
    w.refresh();
    EXPECT_EQ(w.selectedId(), QStringLiteral("5"));
    waitMs(1200);
    EXPECT_EQ(mail().stat().newCount, 2);
    EXPECT_EQ(mail().stat().readNotices, 1);
    // The read message has moved to the "in" box and has lost its marker.
    EXPECT_EQ(mail().entries()[size_t(mail().findById("5", "in"))].box(), "in");
    EXPECT_EQ(w.selectedId(), QStringLiteral("5"));
    EXPECT_TRUE(w.model()
                    ->index(w.model()->rowOfId(QStringLiteral("5")), 0)
                    .data(TMailListModel::MarkerRole)
                    .toString()
                    .isEmpty());
    // The notice is in the saved index too.
    store::TMailStore reread(mail().mailDir(), {});
    ASSERT_EQ(reread.load(), store::StoreError::None);
    EXPECT_EQ(reread.stat().readNotices, 1);
}

TEST_F(MailWindowTest, DeletingMovesToTheTrashAndFromThereAfterTheQuestion)
{
    const std::string id = mail().compose("anna", "Entwurf", "nie gesendet");
    ASSERT_FALSE(id.empty());
    auto& w = open();
    w.selectNode(MailNode::Outbox);
    ASSERT_TRUE(w.selectMessage(QString::fromStdString(id)));
    // A message that is still in the outbox goes to the trash without any request being sent.
    w.deleteButton()->click();
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(mail().stat().outCount, 0);
    EXPECT_TRUE(mail().outgoingRequests().empty()); // never sent

    w.selectNode(MailNode::Trash);
    ASSERT_TRUE(w.selectMessage(QString::fromStdString(id)));
    EXPECT_EQ(w.view()->toPlainText(), QStringLiteral("nie gesendet"));
    // The body path is taken now, because the entry is gone after the final delete.
    const auto path = mail().bodyPath(mail().entries()[size_t(mail().findById(id, "trash"))]);
    {
        // From the trash, deleting asks first. No keeps the message.
        BoxAnswerer no(QMessageBox::No);
        w.deleteButton()->click();
        waitMs(100);
        ASSERT_EQ(no.texts, QStringList{app::LookupText(QStringLiteral("msgdelfrag"))});
    }
    EXPECT_GE(mail().findById(id, "trash"), 0);
    {
        BoxAnswerer yes(QMessageBox::Yes);
        w.deleteButton()->click();
        waitMs(100);
        ASSERT_EQ(yes.texts.size(), 1);
    }
    EXPECT_LT(mail().findById(id), 0);
    // Yes removes both the index entry and the body file.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(w.model()->rowCount(), 0);
}

TEST_F(MailWindowTest, ARowWhoseMessageIsGoneShowsTheAssignmentError)
{
    receive("5", "2026-12-01 10:00", "anna", "Eins", "x");
    auto& w = open();
    ASSERT_TRUE(w.selectMessage(QStringLiteral("5")));
    // The message leaves the index behind the window's back (no announcement).
    ASSERT_EQ(mail().moveToTrash(mail().findById("5")), store::StoreError::None);
    ASSERT_EQ(mail().deleteForever(mail().findById("5")), store::StoreError::None);
    BoxAnswerer ok(QMessageBox::Ok);
    w.deleteButton()->click();
    waitMs(100);
    EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Zuordnungsfehler!")});
    EXPECT_EQ(w.model()->rowCount(), 0);
}

TEST_F(MailWindowTest, ThePinboardListsItsNotesAndTakesTwoPendingNotesAtMost)
{
    auto& pin = session->pinboard();
    // Each pinboard line holds the note ID, date, nick and text in fixed-width columns. "\\n" in
    // the text marks a paragraph.
    pin.append("12    2026-12-10 09:30demo2          Wer spielt heute Abend eine Blitzpartie?");
    pin.append("11    2026-12-09 18:00demo3          Kurz\\n\\nmit Absatz");
    auto& w = open();
    w.selectNode(MailNode::Pinboard);
    ASSERT_EQ(w.model()->rowCount(), 2);
    const int row = w.model()->rowOfId(QStringLiteral("12"));
    EXPECT_EQ(modelText(row, TMailListModel::ColPartner), QStringLiteral("demo2"));
    // Long note texts are cut in the subject column and end with " ...".
    EXPECT_EQ(modelText(row, TMailListModel::ColSubject), QStringLiteral("Wer spielt heut ..."));
    EXPECT_EQ(modelText(row, TMailListModel::ColDate), QStringLiteral("2026-12-10 09:30"));
    ASSERT_TRUE(w.selectMessage(QStringLiteral("11")));
    const QTextDocument* doc = w.view()->document();
    // A note is shown as an empty first block and then its text centred. The paragraph marks
    // become line separators inside that one block.
    ASSERT_EQ(doc->blockCount(), 2);
    EXPECT_TRUE(doc->firstBlock().text().isEmpty());
    EXPECT_EQ(doc->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(doc->lastBlock().text(),
              QStringLiteral("Kurz%1%1mit Absatz").arg(QChar(QChar::LineSeparator)));

    QSignalSpy opened(&w, &ui::TfrmMail2::noteDialogOpened);
    // Each pin click opens a note dialog. The note text is trimmed before it is queued in PAU.
    for (const char* note : {"  erster Zettel  ", "zweiter Zettel"}) {
        w.pinButton()->click();
        ASSERT_EQ(opened.count(), 1);
        auto* dlg = opened.takeFirst().first().value<ui::TfrmPinnNew*>();
        dlg->noteEdit()->setText(QString::fromUtf8(note));
        dlg->okButton()->click();
    }
    EXPECT_EQ(session->store().PAU, (std::vector<std::string>{"erster Zettel", "zweiter Zettel"}));
    // Written at once: a new start finds them.
    store::TLocalStore reread(session->store().dataDir());
    reread.LoadMainData();
    EXPECT_EQ(reread.PAU.size(), 2u);
    waitMs(50);
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lbPinnWait"))->isVisible());

    // A third note is refused with the only2 text, and no dialog opens.
    BoxAnswerer ok(QMessageBox::Ok);
    w.pinButton()->click();
    waitMs(100);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(ok.texts, QStringList{app::LookupText(QStringLiteral("only2"))});
    EXPECT_EQ(session->store().PAU.size(), 2u);

    // An empty pinboard shows one empty row.
    pin.clear();
    w.refresh();
    // An empty pinboard still gives one row, with an empty ID.
    ASSERT_EQ(w.model()->rowCount(), 1);
    EXPECT_TRUE(modelText(0, TMailListModel::ColId).isEmpty());
}

TEST(MailDialogs, TheCounterFollowsTheTextAndAnOverlongTextIsKeptButNotAccepted)
{
    ui::Tfrmmsg msg({QStringLiteral("demo2")});
    ui::TfrmPinnNew pin;
    struct Case {
        const char* name;
        std::function<void(const QString&)> setText;
        std::function<QString()> text;
        QLabel* counter;
        QPushButton* ok;
        int limit;
    };
    // The recipient is set so that only the text length decides whether OK is enabled.
    msg.setRecipient(QStringLiteral("demo2"));
    const Case cases[] = {
        {"message", [&](const QString& t) { msg.textEdit()->setPlainText(t); },
         [&] { return msg.textEdit()->toPlainText(); }, msg.counterLabel(), msg.okButton(),
         ui::kMaxMessageLength},
        {"note", [&](const QString& t) { pin.noteEdit()->setText(t); },
         [&] { return pin.noteEdit()->text(); }, pin.counterLabel(), pin.okButton(),
         ui::kMaxNoteLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setText(QStringLiteral("Hallo"));
        // The counter shows limit minus length. "Hallo" leaves limit - 5.
        EXPECT_EQ(c.counter->text(), ui::RemainingCharsText(c.limit - 5));
        EXPECT_TRUE(c.ok->isEnabled());
        // Exactly at the limit the counter reads 0 and OK is still enabled.
        c.setText(QString(c.limit, QLatin1Char('x')));
        EXPECT_EQ(c.counter->text(), ui::RemainingCharsText(0));
        EXPECT_TRUE(c.ok->isEnabled());
        // 100 KB pasted: kept whole, counted, refused until shortened.
        const QString big(20000, QLatin1Char('y'));
        c.setText(big);
        EXPECT_EQ(c.text(), big);
        // Over the limit the whole text is kept, the counter goes negative and OK is disabled.
        EXPECT_EQ(c.counter->text(), ui::RemainingCharsText(c.limit - big.size()));
        EXPECT_FALSE(c.ok->isEnabled());
    }
    // No recipient, no OK.
    msg.textEdit()->setPlainText(QStringLiteral("Hallo"));
    // A recipient made only of spaces counts as none, so OK is disabled.
    msg.setRecipient(QStringLiteral("   "));
    EXPECT_FALSE(msg.okButton()->isEnabled());
    // The counter text is the "Noch" word, the number and the "Zeichen" word, joined by spaces.
    EXPECT_EQ(ui::RemainingCharsText(7),
              QStringLiteral("%1 7 %2").arg(app::LookupText(QStringLiteral("Noch")),
                                            app::LookupText(QStringLiteral("Zeichen"))));
}

TEST(MailView, ShowsEveryCharacterAsTextAndFollowsTheBackgroundSetting)
{
    QTemporaryDir dir;
    ui::TMailView view;
    app::TSettings s;
    const QString markup = QStringLiteral("<b>fett</b> &amp; <a href=\"http://x\">x</a> ") +
                           QChar(0x203A) + QChar(2) + QChar(0x153) + QChar(5);
    // Markup, entities and control characters are all shown as plain text, just as given.
    view.showMessage(markup);
    EXPECT_EQ(view.toPlainText(), markup);

    struct Case {
        const char* name;
        int typ;
        QString picture;
        bool picture_shown;
        bool error;
    };
    QFile broken(dir.filePath(QStringLiteral("kaputt.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("kein Bild");
    broken.close();
    QImage good(8, 8, QImage::Format_RGB32);
    good.fill(Qt::green);
    ASSERT_TRUE(good.save(dir.filePath(QStringLiteral("gut.png"))));
    // Type 0 uses the colour. Type 1 shows a picture; a missing file still counts as shown with no
    // error. Only a file that exists but cannot be read returns an error.
    const Case cases[] = {
        {"colour", 0, {}, false, false},
        {"built-in", 1, {}, true, false},
        {"missing file", 1, dir.filePath(QStringLiteral("fehlt.png")), true, false},
        {"own picture", 1, dir.filePath(QStringLiteral("gut.png")), true, false},
        {"broken file", 1, broken.fileName(), true, true},
    };
    // 0x00C0FFEE read as 0x00BBGGRR gives red EE, green FF and blue C0. The text colour 0x000080FF
    // likewise gives red FF, green 80 and blue 00.
    s.BKCol = 0x00C0FFEE; // 0x00BBGGRR
    s.fontColors[QStringLiteral("NormalerText")] = 0x000080FF;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.BKTyp = c.typ;
        s.BKPic = c.picture;
        const QString error = view.applyBackground(s);
        EXPECT_EQ(view.hasPicture(), c.picture_shown);
        EXPECT_EQ(!error.isEmpty(), c.error);
        if (c.error) {
            // The error text is the file name, a space and the background-picture error text.
            EXPECT_EQ(error, broken.fileName() + QLatin1Char(' ') +
                                 app::LookupText(QStringLiteral("HintergrundbildError")));
        }
        if (!c.picture_shown) {
            EXPECT_EQ(view.palette().color(QPalette::Base), QColor(0xEE, 0xFF, 0xC0));
        }
        EXPECT_EQ(view.palette().color(QPalette::Text), QColor(0xFF, 0x80, 0x00));
    }
}

TEST_F(MailWindowTest, TheIndicatorAnnouncesNewMailOnceAndCountsOutgoing)
{
    receive("5", "2026-12-01 10:00", "anna", "alt", "x"); // known at start: no news
    ui::MailIndicator indicator(*session);
    QSignalSpy counts(&indicator, &ui::MailIndicator::indicatorsChanged);
    QSignalSpy button(&indicator, &ui::MailIndicator::newMailButtonVisible);
    QSignalSpy notice(&indicator, &ui::MailIndicator::newMailArrived);
    // A message already present at start is counted but not announced. The first refresh emits the
    // counts once and shows the new-mail button.
    indicator.refresh();
    EXPECT_EQ(counts.count(), 1);
    ASSERT_EQ(button.count(), 1);
    EXPECT_TRUE(button.first().first().toBool());
    EXPECT_EQ(notice.count(), 0);

    // The new message is added as one semicolon-separated line, then announced as a change to the
    // mail list.
    ASSERT_EQ(mail().addIncoming("6;2026-12-02 10:00;bert;;;Partie?;Lust?"),
              store::StoreError::None);
    session->storeOwner().announce({net::StoreList::Mail});
    waitMs(50); // the indicator listens queued
    // The announcement names the sender and subject. A later refresh does not announce the same
    // message again.
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice.first().at(0).toString(), app::LookupText(QStringLiteral("neumsg")));
    EXPECT_EQ(notice.first().at(1).toString(),
              app::LookupText(QStringLiteral("nachrichtvon")) + QStringLiteral(" bert: Partie?"));
    EXPECT_EQ(indicator.unread(), 2);
    indicator.refresh();
    EXPECT_EQ(notice.count(), 1);

    ASSERT_FALSE(mail().compose("bert", "Ja", "gern").empty());
    indicator.refresh();
    EXPECT_EQ(indicator.outgoing(), 1);
    // The second argument of the counts signal is the outgoing count.
    EXPECT_EQ(counts.last().at(1).toInt(), 1);

    // The user list feeds the completion.
    net::ChatUser user;
    user.fields = QStringList{QStringLiteral("1"), QStringLiteral("Zora"), QStringLiteral("16")};
    Q_EMIT session->chat().userJoined(user);
    user.fields[1] = QStringLiteral("adam");
    Q_EMIT session->chat().userJoined(user);
    // Online nicks are sorted without case, so adam comes before Zora. A leaving nick is also
    // matched without case, so "zora" removes "Zora".
    EXPECT_EQ(indicator.onlineNicks(), (QStringList{"adam", "Zora"}));
    Q_EMIT session->chat().userLeft(QStringLiteral("zora"));
    EXPECT_EQ(indicator.onlineNicks(), QStringList{"adam"});
}

TEST_F(MailWindowTest, TheWindowSpeaksTheChosenLanguage)
{
    // Index 1 gives the English texts. The tests without the fixture do not reload the table, so
    // the index is set back to 0 at the end.
    app::Language().LanguageIndex = 1;
    auto& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Message system"));
    EXPECT_EQ(w.newButton()->text(), QStringLiteral("&New private message"));
    EXPECT_EQ(w.nodeItem(MailNode::Trash)->text(0), QStringLiteral("Trash"));
    EXPECT_EQ(w.model()->headerData(TMailListModel::ColSubject, Qt::Horizontal).toString(),
              QStringLiteral("Subject"));
    app::Language().LanguageIndex = 0;
}

TEST_F(MailWindowTest, TheForumOpensInTheBrowserWithTheWebLogin)
{
    auto& w = open();
    QList<QUrl> opened;
    bool browserStarts = true;
    // Records each address instead of starting a browser. The returned value tells the window
    // whether the browser started.
    w.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return browserStarts;
    });
    auto* label = w.findChild<QLabel*>(QStringLiteral("lbForum"));
    w.selectNode(MailNode::Forum);
    // The web host of this test answers nothing: the page opens without a login text.
    QElapsedTimer t;
    t.start();
    // The page opens only after the web login request has failed, so the test waits up to ten
    // seconds. With no login text the address ends in "&".
    while (opened.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(),
              QStringLiteral("http://127.0.0.1:1/forum/list.php?f=1&pureforum=1&collapse=1&"));
    EXPECT_EQ(label->text(), app::LookupText(QStringLiteral("forumimbrowser")));
    // Selecting the node again does not open a second page; the button does.
    w.selectNode(MailNode::Inbox);
    w.selectNode(MailNode::Forum);
    waitMs(100);
    EXPECT_EQ(opened.size(), 1);
    // When the browser does not start, the label ends with the page's address on a new line,
    // without the trailing "&".
    browserStarts = false;
    w.findChild<QPushButton*>(QStringLiteral("btnForum"))->click();
    t.restart();
    while (opened.size() < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(label->text().endsWith(
        QStringLiteral("\nhttp://127.0.0.1:1/forum/list.php?f=1&pureforum=1&collapse=1")));
}

TEST_F(MailWindowTest, EscapeClosesTheWindowWhichKeepsItsPlaceAndSavesTheIndex)
{
    receive("5", "2026-12-01 10:00", "anna", "Eins", "x");
    auto* w = ui::ShowMailWindow(nullptr, *session);
    // A second call returns the same window.
    EXPECT_EQ(ui::ShowMailWindow(nullptr, *session), w); // one per session
    QPointer<ui::TfrmMail2> guard(w);
    w->move(40, 30);
    w->resize(700, 500);
    w->list()->setFocus();
    QTest::keyClick(w->list(), Qt::Key_Escape);
    waitMs(50);
    // The guard is null, so Escape has closed and deleted the window.
    ASSERT_TRUE(guard.isNull());
    // The placement is saved under the window's name with its size, and the saved index matches
    // the store in memory.
    const auto placement = app::FindPlacement(state.settings.FormsNew,
                                              app::FormPlacementId(QStringLiteral("frmMail2")));
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->rect.size(), QSize(700, 500));
    store::TMailStore reread(mail().mailDir(), {});
    ASSERT_EQ(reread.load(), store::StoreError::None);
    EXPECT_EQ(reread.entries(), mail().entries());
    // The next window opens where this one was.
    auto* again = ui::ShowMailWindow(nullptr, *session);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(700, 500));
    // The window is closed and the events are run, so it is deleted before the session is torn
    // down.
    again->close();
    waitMs(50);
}

TEST_F(MailWindowTest, AMessageThatCannotBeStoredStaysInItsDialog)
{
    auto& w = open();
    // The outbox folder cannot be written: a file stands where it should be.
    const auto out = mail().mailDir() / "out";
    // A file put where the outbox folder belongs makes saving the message fail.
    std::filesystem::remove_all(out);
    QFile blocker(QString::fromStdString(out.string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QSignalSpy opened(&w, &ui::TfrmMail2::writeDialogOpened);
    w.newButton()->click();
    ASSERT_EQ(opened.count(), 1);
    QPointer<ui::Tfrmmsg> dlg = opened.first().first().value<ui::Tfrmmsg*>();
    dlg->setRecipient(QStringLiteral("anna"));
    dlg->textEdit()->setPlainText(QStringLiteral("Ein langer Brief"));
    BoxAnswerer ok(QMessageBox::Ok);
    dlg->okButton()->click();
    waitMs(100);
    // After the save error the dialog stays open with its text, and nothing is counted in the
    // outbox. reject() closes it at the end.
    EXPECT_EQ(ok.texts, QStringList{app::LookupText(QStringLiteral("FehlerSpeichern"))});
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->text(), QStringLiteral("Ein langer Brief"));
    EXPECT_EQ(mail().stat().outCount, 0);
    dlg->reject();
}
