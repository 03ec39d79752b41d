// The chat room between members through a real qvserver: entering, the user
// list with live symbols and rooms, a line with a smiley, a link and a
// position, whispers that reach only their addressee, the ignore list, room
// changes, the live box and leaving.

#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmopen.h"
#include "ui/chat/chatarea.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatview.h"
#include "ui/chat/frmchatask.h"
#include "ui/chat/userlist.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;
using ui::TChatArea;
using ui::TestWindowSlots;
using ui::TUserListModel;

namespace {

// Each test gets a new demo server from SetUp, so members, rooms and ignore lists from one test
// never reach the next. The language table is reset as well, so texts such as "Benutzer online"
// come from the built-in lines.
class ChatE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        // The table is cleared before loading, so it holds only the built-in lines, whatever an
        // earlier test loaded.
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        // An ASSERT in SetUp stops the test before its body runs, and the server's merged output
        // is printed to show why the server did not start.
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    DemoServer server;
};

// A member in the chat: the main window, the chat entered (by the "zum
// Chat" button, or by AutoChat at the end of the synchronisation).
TChatArea& enter(Client& c, bool autoChat)
{
    for (app::TSignal& s : c.state().settings.ding)
        s.typ = 0;
    c.state().settings.AutoChat = autoChat;
    ui::TForm1& w = c.mainWindow();
    w.show();
    TChatArea& chat = *w.chat();
    // EXPECT rather than ASSERT: gtest's ASSERT macros return void, and this function must return
    // a reference.
    EXPECT_TRUE(c.sync());
    // Received challenges are answered first; the chat is entered after.
    if (waitFor([] { return ui::ChallengeListWindow() != nullptr; }, 300))
        ui::ChallengeListWindow()->close();
    // Without AutoChat, the synchronisation only offers the button and the chat stays hidden until
    // it is clicked. With AutoChat, the member is taken in by itself.
    if (!autoChat) {
        EXPECT_TRUE(waitFor([&] { return chat.joinButton()->isVisible(); }));
        EXPECT_FALSE(chat.chatShown());
        QTest::mouseClick(chat.joinButton(), Qt::LeftButton);
    }
    // Entering counts as finished once the server has listed the member, that is, once the own
    // nick has a row in its own user list.
    EXPECT_TRUE(waitFor([&] { return chat.users()->rowOfNick(c.state().settings.Nick) >= 0; }));
    EXPECT_TRUE(chat.chatShown());
    return chat;
}

// Replaces the whole input and presses Return. Nothing waits for the line to arrive, so callers
// poll hasLine afterwards.
void say(TChatArea& chat, const QString& text)
{
    chat.input()->setFocus();
    chat.input()->setPlainText(text);
    QTest::keyClick(chat.input(), Qt::Key_Return);
}

// Compares against the plain text of each buffered line as a substring. "(demo2) zeile 2" is
// therefore not found in "(demo2) zeile 12", because "zeile 1" stands between.
bool hasLine(TChatArea& chat, const QString& part)
{
    for (const QString& l : chat.view()->buffer())
        if (ui::PlainChatText(l).contains(part)) return true;
    return false;
}

} // namespace

TEST_F(ChatE2E, TwoMembersChatWhisperIgnoreAndLeave)
{
    Client a(QStringLiteral("demo1"), server.port());
    Client b(QStringLiteral("demo2"), server.port());
    Client c(QStringLiteral("demo3"), server.port());
    // demo1 enters first and alone, so its count reads 1 before demo2 and demo3 join.
    TChatArea& ca = enter(a, false);
    EXPECT_EQ(ca.countPanel()->text(), QStringLiteral("1 Benutzer online"));
    TChatArea& cb = enter(b, true);
    TChatArea& cc = enter(c, true);

    // demo2 in demo1's list: accepts live challenges, room 1 like demo1.
    ASSERT_TRUE(waitFor([&] { return ca.users()->rowOfNick(QStringLiteral("demo3")) >= 0; }));
    const int row2 = ca.users()->rowOfNick(QStringLiteral("demo2"));
    ASSERT_GE(row2, 0);
    EXPECT_EQ(ca.users()->rows()[row2].live, ui::LiveState::Yes);
    EXPECT_EQ(ca.users()->rows()[row2].room, QStringLiteral("1"));
    EXPECT_FALSE(ca.users()->inOtherRoom(row2));
    EXPECT_EQ(ca.countPanel()->text(), QStringLiteral("3 Benutzer online"));
    EXPECT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("demo2 betritt den Chat")); }));

    // A smiley, a link and a position arrive as picture, anchor and diagram.
    const QString fen = QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1");
    // The position holds only the two kings. The FEN( ) wrapper is what the view turns into a
    // diagram.
    say(cb, QStringLiteral("Hallo :-) www.example.org FEN(") + fen + QLatin1Char(')'));
    ASSERT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("(demo2) Hallo")); }));
    ui::TChatView* va = ca.view();
    EXPECT_TRUE(va->linkList().contains(QStringLiteral("http://www.example.org")));
    EXPECT_TRUE(va->linkList().contains(QStringLiteral("fen;") + fen));
    const QString html = va->document()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("qvsmiley:0")));
    EXPECT_TRUE(html.contains(QStringLiteral("qvfen:")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"qvlink:")));
    // The FEN( ) wrapper disappears from the plain text, because the diagram stands in its place.
    EXPECT_FALSE(va->toPlainText().contains(QStringLiteral("FEN(")));
    EXPECT_FALSE(va->document()
                     ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qvsmiley:0")))
                     .isNull());
    // The diagram's test-board link opens a free test window with the position.
    const qsizetype testLink = va->linkList().indexOf(QStringLiteral("testfen;") + fen);
    ASSERT_GE(testLink, 0);
    // The index into linkList is the jump target. The test board is then found as the last slot in
    // use that has a window.
    va->rvJump(int(testLink));
    QWidget* board = nullptr;
    for (const auto& slot : TestWindowSlots)
        if (slot.inUse && slot.window) board = slot.window;
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->windowTitle().contains(QStringLiteral("FEN: ") + fen))
        << board->windowTitle().toStdString();
    board->close();

    // Twelve lines send ten.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("zeile %1").arg(i);
    say(cb, twelve.join(QLatin1Char('\n')));
    ASSERT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("(demo2) zeile 12")); }));
    EXPECT_FALSE(hasLine(ca, QStringLiteral("(demo2) zeile 2")));
    EXPECT_TRUE(hasLine(ca, QStringLiteral("(demo2) zeile 3")));
    EXPECT_TRUE(cb.input()->toPlainText().isEmpty());

    // Tab: the own nick is never offered, so "de" completes to "demo".
    cb.input()->setFocus();
    // demo2's own nick is skipped. demo1 and demo3 share only the prefix "demo", so Tab completes
    // "de" as far as that prefix and stops.
    QTest::keyClicks(cb.input(), QStringLiteral("hi de"));
    QTest::keyClick(cb.input(), Qt::Key_Tab);
    EXPECT_EQ(cb.input()->toPlainText(), QStringLiteral("hi demo"));
    cb.input()->clear();

    // A whisper reaches only its addressee; the box is pre-filled for the next.
    QSignalSpy whisperA(&ca, &TChatArea::whisperLine);
    say(cb, QStringLiteral(".m demo1 nur fuer dich"));
    ASSERT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("(*demo2*) nur fuer dich")); }));
    EXPECT_TRUE(waitFor([&] { return hasLine(cb, QStringLiteral("(+demo1+) nur fuer dich")); }));
    // After the whisper, the box holds ".m demo1 " fully selected, so typing replaces it and
    // Return-ready text continues the conversation.
    EXPECT_EQ(cb.input()->toPlainText(), QStringLiteral(".m demo1 "));
    EXPECT_EQ(cb.input()->textCursor().selectedText(), QStringLiteral(".m demo1 "));
    ASSERT_GE(whisperA.count(), 1);
    EXPECT_EQ(whisperA.first()[0].toString(), QStringLiteral("demo2"));
    EXPECT_FALSE(whisperA.first()[2].toBool());

    // The whisper dialog: the selected user preselected.
    ca.selectNick(QStringLiteral("demo3"));
    QToolButton* btnFluester = ca.findChild<QToolButton*>(QStringLiteral("btnFluester"));
    ASSERT_TRUE(btnFluester);
    QTest::mouseClick(btnFluester, Qt::LeftButton);
    ui::TfrmChatAsk* dlg = ca.chatDialog();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->nick(), QStringLiteral("demo3"));
    QTest::keyClicks(dlg->textBox(), QStringLiteral("per Dialog"));
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return hasLine(cc, QStringLiteral("(*demo1*) per Dialog")); }));
    EXPECT_EQ(ca.lastWhisperPartner(), QStringLiteral("demo3"));
    EXPECT_FALSE(hasLine(cc, QStringLiteral("nur fuer dich")));
    EXPECT_FALSE(hasLine(cb, QStringLiteral("per Dialog")));

    // demo1 ignores demo2: its lines leave the view, new ones do not come.
    ca.selectNick(QStringLiteral("demo2"));
    QAction* ignore = ca.userMenu()->findChild<QAction*>(QStringLiteral("mnuULIgnore"));
    ASSERT_TRUE(ignore);
    ignore->trigger();
    EXPECT_TRUE(ca.ignoreList().contains(QStringLiteral("demo2")));
    EXPECT_FALSE(hasLine(ca, QStringLiteral("(demo2) Hallo")));
    EXPECT_FALSE(va->toPlainText().contains(QStringLiteral("(demo2)")));
    say(cb, QStringLiteral("hoert mich wer"));
    ASSERT_TRUE(waitFor([&] { return hasLine(cc, QStringLiteral("(demo2) hoert mich wer")); }));
    // demo3's line is sent after demo2's. Once it reaches demo1, demo2's earlier line would have
    // arrived already, so its absence shows it was dropped.
    say(cc, QStringLiteral("ich schon"));
    ASSERT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("(demo3) ich schon")); }));
    EXPECT_FALSE(hasLine(ca, QStringLiteral("hoert mich wer")));

    // The own nick cannot be ignored or challenged; another can be challenged.
    ca.selectNick(QStringLiteral("demo1"));
    ignore->trigger();
    EXPECT_FALSE(ca.ignoreList().contains(QStringLiteral("demo1")));
    QAction* fern = ca.userMenu()->findChild<QAction*>(QStringLiteral("mnuULFern"));
    ASSERT_TRUE(fern);
    fern->trigger();
    EXPECT_EQ(ui::OpenWindow(), nullptr);
    ca.selectNick(QStringLiteral("demo3"));
    fern->trigger();
    ASSERT_NE(ui::OpenWindow(), nullptr);
    ui::OpenWindow()->close();

    // demo2 changes the room through its dialog: its row turns blue for demo1.
    QTest::mouseClick(cb.findChild<QToolButton*>(QStringLiteral("btnRaum")), Qt::LeftButton);
    ASSERT_TRUE(cb.chatDialog());
    QTest::keyClicks(cb.chatDialog()->textBox(), QStringLiteral("5"));
    QTest::mouseClick(cb.chatDialog()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return ca.users()->inOtherRoom(ca.users()->rowOfNick(QStringLiteral("demo2"))); }));
    const int moved = ca.users()->rowOfNick(QStringLiteral("demo2"));
    EXPECT_EQ(ca.users()->rows()[moved].room, QStringLiteral("5"));
    EXPECT_TRUE(
        ca.users()->data(ca.users()->index(moved, 0), TUserListModel::OtherRoomRole).toBool());
    // Seen from demo2, its own room is now "5", so demo1, still in room 1, is drawn as in another
    // room.
    EXPECT_TRUE(waitFor([&] { return cb.users()->ownRoom() == QStringLiteral("5"); }));
    EXPECT_TRUE(cb.users()->inOtherRoom(cb.users()->rowOfNick(QStringLiteral("demo1"))));

    // The live box: demo1 no longer takes live challenges.
    ca.liveBox()->setChecked(false);
    EXPECT_TRUE(waitFor([&] {
        const int r = cb.users()->rowOfNick(QStringLiteral("demo1"));
        return r >= 0 && cb.users()->rows()[r].live == ui::LiveState::No;
    }));

    // demo2 leaves: the count drops.
    b.session().session().disconnectFromServer();
    EXPECT_TRUE(waitFor([&] { return ca.users()->rowOfNick(QStringLiteral("demo2")) < 0; }));
    EXPECT_EQ(ca.countPanel()->text(), QStringLiteral("2 Benutzer online"));
    EXPECT_TRUE(
        waitFor([&] { return hasLine(cb, QStringLiteral("*** Verbindung getrennt ***")); }));
    EXPECT_EQ(cb.countPanel()->text(), QStringLiteral("nicht verbunden"));

    // Not connected: a chat dialog is refused with a message.
    QSignalSpy messages(&cb, &TChatArea::messageWanted);
    cb.askChat(TChatArea::Ask::Whisper);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.first().first().toString(), QStringLiteral("Nicht verbunden !"));
}

TEST_F(ChatE2E, SecretRoomAndWakeCall)
{
    Client a(QStringLiteral("demo1"), server.port());
    Client b(QStringLiteral("demo2"), server.port());
    TChatArea& ca = enter(a, true);
    TChatArea& cb = enter(b, true);
    // The spy is made before the wake call is sent, so the single expected wakeReceived is not
    // missed.
    QSignalSpy wakes(ca.view(), &ui::TChatView::wakeReceived);
    ASSERT_TRUE(waitFor([&] { return cb.users()->rowOfNick(QStringLiteral("demo1")) >= 0; }));
    cb.selectNick(QStringLiteral("demo1"));
    cb.askChat(TChatArea::Ask::Wake);
    ASSERT_TRUE(cb.chatDialog());
    EXPECT_EQ(cb.chatDialog()->nick(), QStringLiteral("demo1"));
    QTest::mouseClick(cb.chatDialog()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return wakes.count() == 1; }));
    EXPECT_TRUE(hasLine(ca, QStringLiteral("* DING! von demo2")));

    // ".c -007" is listed by the server as room "-7": the leading zeros are dropped and the sign
    // is kept.
    say(ca, QStringLiteral(".c -007"));
    ASSERT_TRUE(waitFor([&] {
        const int r = cb.users()->rowOfNick(QStringLiteral("demo1"));
        return r >= 0 && cb.users()->rows()[r].room == QStringLiteral("-7");
    }));
    // ".a" sends an action line, shown as "=> demo1 winkt". demo2, in room 1, never sees it.
    say(ca, QStringLiteral(".a winkt"));
    say(cb, QStringLiteral("niemand hier?"));
    // demo2's line is waited for on its own side first, and demo1's later line on demo1's side.
    // Only then is its absence from demo1's view checked.
    ASSERT_TRUE(waitFor([&] { return hasLine(cb, QStringLiteral("niemand hier?")); }));
    say(ca, QStringLiteral("allein"));
    ASSERT_TRUE(waitFor([&] { return hasLine(ca, QStringLiteral("(demo1) allein")); }));
    EXPECT_FALSE(hasLine(ca, QStringLiteral("niemand hier?"))) << "another room's lines stay there";
    EXPECT_TRUE(hasLine(ca, QStringLiteral("=> demo1 winkt")));
    EXPECT_FALSE(hasLine(cb, QStringLiteral("winkt")));
}
