// The chat after a first start and after a dropped link: a nick chosen
// after the main window was built is the chat's own nick at once, and a
// member without AutoChat is offered "zum Chat" again after a reconnect;
// a line typed meanwhile waits in the input and reaches the room later.

#include "e2efixture.h"

#include "app/language.h"
#include "ui/challenge/frmanflist.h"
#include "ui/chat/chatarea.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatview.h"
#include "ui/chat/userlist.h"
#include "ui/main/mainwindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;
using ui::TChatArea;

namespace {

class ChatRejoinE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        ASSERT_TRUE(server.start()) << server.output().toStdString();
    }
    void TearDown() override { delete ui::ChallengeListWindow(); }

    static bool hasLine(TChatArea& chat, const QString& part)
    {
        for (const QString& l : chat.view()->buffer())
            if (ui::PlainChatText(l).contains(part)) return true;
        return false;
    }
    static bool inRoom(Client& c, TChatArea& chat)
    {
        return chat.users()->rowOfNick(c.state().settings.Nick) >= 0;
    }
    static void typeAndSend(TChatArea& chat, const QString& text)
    {
        chat.input()->setFocus();
        chat.input()->setPlainText(text);
        QTest::keyClick(chat.input(), Qt::Key_Return);
    }
    // Syncs and closes the challenge list a sync may show first.
    static bool sync(Client& c)
    {
        const bool done = c.sync();
        if (waitFor([] { return ui::ChallengeListWindow() != nullptr; }, 300))
            ui::ChallengeListWindow()->close();
        return done;
    }

    DemoServer server;
};

TEST_F(ChatRejoinE2E, ANickChosenAfterTheFirstStartIsTheChatsOwnNick)
{
    Client other(QStringLiteral("demo2"), server.port());
    other.state().settings.AutoChat = true;
    other.mainWindow();
    ASSERT_TRUE(sync(other));

    // The first start: the window is built before the member gave a nick.
    Client first(QStringLiteral("demo1"), server.port());
    first.state().settings.Nick.clear();
    first.state().settings.AutoChat = true;
    ui::TForm1& window = first.mainWindow();
    window.show();
    first.state().settings.Nick = QStringLiteral("demo1");
    ASSERT_TRUE(sync(first));
    TChatArea& chat = *window.chat();
    ASSERT_TRUE(waitFor([&] {
        return inRoom(first, chat) && chat.users()->rowOfNick(QStringLiteral("demo2")) >= 0;
    }));
    // The own row and demo2's (same room) are drawn as this room's.
    EXPECT_FALSE(chat.users()->inOtherRoom(chat.users()->rowOfNick(QStringLiteral("demo1"))));
    EXPECT_FALSE(chat.users()->inOtherRoom(chat.users()->rowOfNick(QStringLiteral("demo2"))));
    // Tab completion offers the others, never the member.
    chat.input()->setFocus();
    chat.input()->setPlainText(QStringLiteral("dem"));
    chat.input()->moveCursor(QTextCursor::End);
    QTest::keyClick(chat.input(), Qt::Key_Tab);
    EXPECT_TRUE(chat.input()->toPlainText().startsWith(QStringLiteral("demo2")))
        << chat.input()->toPlainText().toStdString();
}

TEST_F(ChatRejoinE2E, WithoutAutoChatAReconnectOffersTheButtonAndKeepsTheTypedLine)
{
    Client listener(QStringLiteral("demo2"), server.port());
    listener.state().settings.AutoChat = true;
    ui::TForm1& listenerWindow = listener.mainWindow();
    listenerWindow.show();
    ASSERT_TRUE(sync(listener));
    TChatArea& heard = *listenerWindow.chat();
    ASSERT_TRUE(waitFor([&] { return inRoom(listener, heard); }));

    Client member(QStringLiteral("demo1"), server.port());
    member.state().settings.AutoChat = false;
    ui::TForm1& window = member.mainWindow();
    window.show();
    ASSERT_TRUE(sync(member));
    TChatArea& chat = *window.chat();
    ASSERT_TRUE(waitFor([&] { return chat.joinButton()->isVisible(); }));
    QTest::mouseClick(chat.joinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return inRoom(member, chat); }));

    // The link drops; a line typed now is refused with a word and kept.
    QSignalSpy said(&chat, &TChatArea::messageWanted);
    member.connection().closeLink();
    ASSERT_TRUE(waitFor([&] { return !member.session().session().isConnected(); }));
    typeAndSend(chat, QStringLiteral("noch da?"));
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(chat.input()->toPlainText(), QStringLiteral("noch da?"));

    // Back online without AutoChat: not in the room, so the button again.
    ASSERT_TRUE(sync(member));
    ASSERT_TRUE(waitFor([&] { return chat.joinButton()->isVisible(); }));
    EXPECT_FALSE(chat.chatShown());
    EXPECT_FALSE(inRoom(member, chat));
    EXPECT_EQ(chat.input()->toPlainText(), QStringLiteral("noch da?"));

    // Entering again, the waiting line reaches the room.
    QTest::mouseClick(chat.joinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return inRoom(member, chat); }));
    EXPECT_EQ(chat.input()->toPlainText(), QStringLiteral("noch da?"));
    QTest::keyClick(chat.input(), Qt::Key_Return);
    EXPECT_TRUE(chat.input()->toPlainText().isEmpty());
    EXPECT_TRUE(waitFor([&] { return hasLine(heard, QStringLiteral("(demo1) noch da?")); }));
}

TEST_F(ChatRejoinE2E, ALineTypedBeforeTheRoomListedTheMemberStays)
{
    Client member(QStringLiteral("demo1"), server.port());
    member.state().settings.AutoChat = false;
    ui::TForm1& window = member.mainWindow();
    window.show();
    ASSERT_TRUE(sync(member));
    TChatArea& chat = *window.chat();
    // The chat shown, but the server has not taken the member in yet.
    chat.setChatShown(true);
    ASSERT_FALSE(inRoom(member, chat));
    QSignalSpy said(&chat, &TChatArea::messageWanted);
    typeAndSend(chat, QStringLiteral("Hallo"));
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.first().first().toString(), app::LookupText(QStringLiteral("nichtImChat")));
    EXPECT_EQ(chat.input()->toPlainText(), QStringLiteral("Hallo"));
}

} // namespace
