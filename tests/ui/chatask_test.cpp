// The chat room's small dialog: its chat page for the dot commands and its
// naming page for conditional move sequences.

#include "app/language.h"
#include "ui/chat/frmchatask.h"
#include "ui/main/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

class ChatAskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        SetDialogResponder({});
        SetChatAskAnswerer({});
        app::Language().clear();
    }
    QStringList asked;
};

} // namespace

TEST_F(ChatAskTest, ChatPageShowsOnlyWhatTheCommandNeedsAndWantsItFilled)
{
    TfrmChatAsk dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Chat"));

    // Whisper: nick preselected from the list, text still missing.
    dlg.showChatPage({QStringLiteral("User anflüstern:"),
                      true,
                      true,
                      {QStringLiteral("anna"), QStringLiteral("bert")},
                      QStringLiteral("BERT")});
    EXPECT_EQ(dlg.infoLabel()->text(), QStringLiteral("User anflüstern:"));
    EXPECT_TRUE(dlg.nickBox()->isVisible());
    EXPECT_TRUE(dlg.textBox()->isVisible());
    EXPECT_EQ(dlg.nick(), QStringLiteral("bert")) << "the list's spelling wins";
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    QTest::keyClicks(dlg.textBox(), QStringLiteral("  hallo du "));
    EXPECT_TRUE(dlg.okButton()->isEnabled());
    EXPECT_EQ(dlg.text(), QStringLiteral("hallo du"));
    // A nick of two words would turn the text into part of the nick.
    dlg.nickBox()->setEditText(QStringLiteral("an na"));
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    dlg.nickBox()->setEditText(QStringLiteral("anna"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // Room change: the text alone; the old text is gone.
    dlg.show();
    dlg.showChatPage({QStringLiteral("Raum"), false, true, {QStringLiteral("anna")}, QString()});
    EXPECT_FALSE(dlg.nickBox()->isVisible());
    EXPECT_TRUE(dlg.text().isEmpty());
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    QTest::keyClicks(dlg.textBox(), QStringLiteral("-5"));
    EXPECT_TRUE(dlg.okButton()->isEnabled());

    // Wake: the nick alone; Enter in an empty box does not accept.
    dlg.showChatPage(
        {QStringLiteral("User aufwecken:"), true, false, {QStringLiteral("anna")}, QString()});
    EXPECT_FALSE(dlg.textBox()->isVisible());
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    dlg.setResult(-1);
    QTest::keyClick(dlg.nickBox(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), -1);
    QTest::keyClicks(dlg.nickBox(), QStringLiteral("anna"));
    EXPECT_TRUE(dlg.okButton()->isEnabled());
}

TEST_F(ChatAskTest, NamingPagePresetsAndFixedSecrecy)
{
    TfrmChatAsk dlg;
    dlg.show();

    // The first sequence: open by default, no standard box.
    dlg.showSequencePage({QStringLiteral("12... Sf6 13. Lb5 a6"), 0, std::nullopt, false});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Eventualzugfolge"));
    EXPECT_EQ(dlg.pages()->currentWidget(), dlg.sequencePage());
    EXPECT_EQ(dlg.nameBox()->text(), QStringLiteral("Zugfolge 1"));
    EXPECT_EQ(dlg.nameBox()->selectedText(), QStringLiteral("Zugfolge 1"));
    EXPECT_TRUE(dlg.openButton()->isChecked());
    EXPECT_TRUE(dlg.secretButton()->isVisible());
    EXPECT_FALSE(dlg.standardBox()->isVisible());
    EXPECT_FALSE(dlg.standardHelpButton()->isVisible());
    QTest::mouseClick(dlg.secretButton(), Qt::LeftButton);
    dlg.nameBox()->setText(QStringLiteral("  Hauptlinie; scharf  "));
    SequenceChoice c = dlg.sequenceChoice();
    EXPECT_EQ(c.name, QStringLiteral("Hauptlinie; scharf"));
    EXPECT_TRUE(c.secret);
    EXPECT_FALSE(c.standard);
    dlg.nameBox()->clear();
    EXPECT_EQ(dlg.sequenceChoice().name, QStringLiteral("Zugfolge 1"))
        << "an emptied name falls back to the preset";

    // A later secret sequence with the same first move: the secrecy is
    // fixed, the open choice hidden; the standard box and its help show.
    dlg.showSequencePage({QStringLiteral("12... Sf6"), 2, true, true});
    EXPECT_EQ(dlg.nameBox()->text(), QStringLiteral("Zugfolge 3"));
    EXPECT_FALSE(dlg.openButton()->isVisible());
    EXPECT_TRUE(dlg.secretButton()->isChecked());
    EXPECT_FALSE(dlg.secretButton()->isEnabled());
    EXPECT_EQ(dlg.secretButton()->text(),
              QStringLiteral("geheim (Server antwortet)  (wie erste ZF)"));
    EXPECT_TRUE(dlg.standardBox()->isVisible());
    QTest::mouseClick(dlg.standardBox(), Qt::LeftButton);
    c = dlg.sequenceChoice();
    EXPECT_TRUE(c.secret);
    EXPECT_TRUE(c.standard);
    QTest::mouseClick(dlg.standardHelpButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Wenn mehrere Zugfolgen existieren")));
    EXPECT_TRUE(asked.first().contains(QStringLiteral("\r\n- und wenn der Gegner")));

    // Shown again for an open first sequence: the suffix is not doubled and
    // the secret choice is the hidden one.
    dlg.showSequencePage({QStringLiteral("12... Sf6"), 1, false, false});
    EXPECT_EQ(dlg.openButton()->text(),
              QStringLiteral("offen (Gegner kann diese sehen)  (wie erste ZF)"));
    EXPECT_EQ(dlg.secretButton()->text(), QStringLiteral("geheim (Server antwortet)"));
    EXPECT_FALSE(dlg.secretButton()->isVisible());
    EXPECT_FALSE(dlg.sequenceChoice().secret);
    EXPECT_FALSE(dlg.standardBox()->isVisible());
}

TEST_F(ChatAskTest, AskSequenceNameAnswers)
{
    // Ja with the user's choices, Nein with nothing.
    SetChatAskAnswerer([](TfrmChatAsk& dlg) {
        dlg.nameBox()->setText(QStringLiteral("Plan B"));
        dlg.secretButton()->setChecked(true);
        return true;
    });
    const auto yes = AskSequenceName(nullptr, {QStringLiteral("1. e4"), 0, std::nullopt, false});
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->name, QStringLiteral("Plan B"));
    EXPECT_TRUE(yes->secret);
    SetChatAskAnswerer([](TfrmChatAsk&) { return false; });
    EXPECT_FALSE(AskSequenceName(nullptr, {QStringLiteral("1. e4"), 0, std::nullopt, false}));

    // Without an answerer, a dialog responder is asked the question and a
    // yes takes the presets.
    SetChatAskAnswerer({});
    const auto preset =
        AskSequenceName(nullptr, {QStringLiteral("5. Sf3 Sc6"), 4, std::nullopt, false});
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name, QStringLiteral("Zugfolge 5"));
    EXPECT_FALSE(preset->secret);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), QStringLiteral("Wollen Sie folgende Zugfolge speichern?\n5. Sf3 Sc6"));
}

TEST_F(ChatAskTest, EnglishTexts)
{
    app::Language().LanguageIndex = 1;
    TfrmChatAsk dlg;
    dlg.showSequencePage({QStringLiteral("1. e4"), 1, false, true});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("conditional moves"));
    EXPECT_EQ(dlg.openButton()->text(),
              QStringLiteral("open (the opponent can see it)  (as the first sequence)"));
    EXPECT_EQ(dlg.standardBox()->text(), QStringLiteral("standard sequence"));
    dlg.showChatPage({QStringLiteral("x"), true, true, {}, {}});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("chat"));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(),
              QStringLiteral("cancel"));
}
