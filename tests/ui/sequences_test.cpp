// Conditional move sequences in the game window on a local store, without a
// server: the texts they are kept in, the recording rules, the sequence
// dialog on damaged proposals, and a game reopened with an accepted
// sequence in the outbox.

#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/chat/frmchatask.h"
#include "ui/game/frmeventual.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamesequences.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/translateform.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/notation.h"

#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Mailbox squares.
constexpr int b1 = 22, b5 = 62, h3 = 48, b8 = 92, c3 = 43, c5 = 63, c6 = 73, c7 = 83, d8 = 94,
              e2 = 35, e4 = 55, e5 = 65, e7 = 85, f1 = 26, f3 = 46, g1 = 27, g2 = 37, g4 = 57,
              h4 = 58;

void drag(widgets::TBrett& board, int from, int to)
{
    const QPoint a = board.squareCentre(from);
    const QPoint b = board.squareCentre(to);
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = a + (b - a) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), board.mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &move);
    }
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, b);
}

// --- The texts ------------------------------------------------------------------

TEST(SequenceTexts, DisplayTextNumbersEveryLaterWhiteMove)
{
    const struct {
        const char* startNr;
        QStringList sans;
        const char* shown;
    } cases[] = {
        {"2.", {"dxe5", "Sc6", "Sf3", "De7"}, "2. dxe5 Sc6 3. Sf3 De7"},
        {"1...", {"e5", "Sf3", "Sc6", "Lb5"}, "1... e5 2. Sf3 Sc6 3. Lb5"},
        {"12...", {"Sf6", "Lb5"}, "12... Sf6 13. Lb5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::SequenceDisplayText(QString::fromLatin1(c.startNr), c.sans),
                  QString::fromUtf8(c.shown));
}

TEST(SequenceTexts, RecordLineKeepsItsFieldsWhateverTheNameHolds)
{
    ui::SequenceRecord r;
    r.name = QStringLiteral("Spanisch; scharf\\");
    r.moves = {QStringLiteral("64440"), QStringLiteral("06250")};
    r.sans = {QStringLiteral("e5"), QStringLiteral("Sf3")};
    r.secret = true;
    r.standard = true;
    const QString line = ui::SequenceRecordLine(r);
    EXPECT_EQ(line, QStringLiteral("Spanisch, scharf/;64440,06250,;e5,Sf3,;0;1;"));
    const auto back = ui::ParseSequenceRecord(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->moves, r.moves);
    EXPECT_TRUE(back->secret);
    EXPECT_TRUE(back->standard);
    EXPECT_EQ(ui::SequenceOutboxLine(QStringLiteral("100002"), 3, r),
              QStringLiteral("100002;3;") + line);
}

TEST(SequenceTexts, StandardRuleAmongSequencesWithTheSameFirstMove)
{
    auto seq = [](const char* first) {
        ui::SequenceRecord r;
        r.moves = {QString::fromLatin1(first), QStringLiteral("06250")};
        return r;
    };
    QList<ui::SequenceRecord> list;
    ui::AddWithStandardRule(list, seq("64440"), false);
    EXPECT_FALSE(list[0].standard); // alone: nothing to choose between
    ui::AddWithStandardRule(list, seq("62420"), false);
    EXPECT_FALSE(list[1].standard);
    // A second 1...e5 unticked makes the first 1...e5 the standard one.
    ui::AddWithStandardRule(list, seq("64440"), false);
    EXPECT_TRUE(list[0].standard);
    EXPECT_FALSE(list[2].standard);
    // A third one ticked takes it over.
    ui::AddWithStandardRule(list, seq("64440"), true);
    EXPECT_FALSE(list[0].standard);
    EXPECT_FALSE(list[2].standard);
    EXPECT_TRUE(list[3].standard);
    EXPECT_FALSE(list[1].standard);
    // A fourth unticked leaves the standard where it is.
    ui::AddWithStandardRule(list, seq("64440"), false);
    EXPECT_TRUE(list[3].standard);
    EXPECT_FALSE(list[4].standard);
}

// --- The window -----------------------------------------------------------------

class SequenceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.iniPath = dir.filePath(QStringLiteral("quorvel.ini"));
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
        form = std::make_unique<ui::TForm1>(state, &secrets);
        ui::CreateGameWindows(*form, *session);
        ui::SetGameDialogResponder(
            [this](const QString& text, QMessageBox::StandardButtons buttons) {
                said << text;
                if (answers.contains(text)) return answers.value(text);
                return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        ui::SetChatAskAnswerer([this](ui::TfrmChatAsk& dialog) {
            ++named;
            offeredStandard = dialog.standardBox()->isVisibleTo(&dialog);
            secrecyFixed = !dialog.openButton()->isVisibleTo(&dialog) ||
                           !dialog.secretButton()->isVisibleTo(&dialog);
            (nameSecret ? dialog.secretButton() : dialog.openButton())->click();
            if (offeredStandard && tickStandard) dialog.standardBox()->click();
            return true;
        });
    }
    void TearDown() override
    {
        ui::SetGameDialogResponder({});
        ui::SetChatAskAnswerer({});
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot)) w->hide();
        for (auto& slot : ui::GameWindowSlots)
            slot.inUse = false;
    }

    // An own game of demo1 against demo2 with these move lines (and
    // proposed sequences, newest first as they arrive).
    ui::TfrmSchach1* openGame(const std::string& id, bool white, std::vector<std::string> moves,
                              const std::vector<std::string>& proposed = {})
    {
        store::TSpieleObj& g = session->store().OwnGames.add(id);
        g.fields.setCharacter("farbe", white ? 'W' : 'S');
        g.fields.setText("gegner", "demo2");
        g.fields.setText("namew", white ? "demo1" : "demo2");
        g.fields.setText("names", white ? "demo2" : "demo1");
        g.fields.setText("ergebnis", "*");
        g.fields.setInteger("aktanzzug", int(moves.size()));
        g.fields.setDateTime("ubdat", store::NowDateTime());
        g.computeDerived();
        for (const auto& p : proposed)
            moves.insert(moves.begin(), "EZF;" + p);
        EXPECT_EQ(store::SaveMoveFile(session->store().dataDir(), moves, id, true),
                  store::StoreError::None);
        return reopen(id);
    }
    ui::TfrmSchach1* reopen(const std::string& id)
    {
        if (ui::OpenStoredGame(*session, QString::fromStdString(id), false) !=
            ui::OpenGameResult::Opened)
            return nullptr;
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* w = ui::GameWindowOfSlot(slot);
                w && w->SpielID() == QString::fromStdString(id) && !w->isHidden())
                return w;
        return nullptr;
    }
    static void startRecording(ui::TfrmSchach1* w)
    {
        w->findChild<QToolButton*>(QStringLiteral("btnZFstart"))->click();
    }
    static void finishRecording(ui::TfrmSchach1* w)
    {
        w->findChild<QPushButton*>(QStringLiteral("btnZFEnd"))->click();
    }
    static int plies(ui::TfrmSchach1* w)
    {
        int n = 0;
        for (const chess::TBaum* m = w->notation()->model().currentMove(); m;
             m = chess::NotationModel::realPrevious(m))
            ++n;
        return n;
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    app::MemorySecretStore secrets;
    std::unique_ptr<ui::TForm1> form;
    QStringList said;
    QHash<QString, QMessageBox::StandardButton> answers;
    int named = 0;
    bool nameSecret = true;
    bool tickStandard = false;
    bool offeredStandard = false;
    bool secrecyFixed = false;
};

TEST_F(SequenceWindowTest, RecordingFollowsItsRulesAndTheSequencesGoOutWithTheMove)
{
    ui::TfrmSchach1* w = openGame("100051", true, {});
    ASSERT_NE(w, nullptr);

    // Not before the own move.
    startRecording(w);
    EXPECT_TRUE(said.contains(ui::Tr("zferstnachzug")));
    EXPECT_FALSE(w->ZFAufnahme());

    drag(*w->board(), e2, e4);
    ASSERT_TRUE(w->AktionOffen());
    startRecording(w);
    ASSERT_TRUE(w->ZFAufnahme());
    EXPECT_TRUE(said.contains(ui::Tr("zfaufzeichnen")));

    // While recording, the window is neither closed nor sent.
    said.clear();
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    w->DoBtnSend(false);
    EXPECT_EQ(said.count(ui::Tr("zflaeuft")), 2);
    EXPECT_TRUE(session->store().ZAU.empty());

    // Three moves cannot be stored; a fourth ends with the own move.
    drag(*w->board(), e7, e5);
    drag(*w->board(), g1, f3);
    drag(*w->board(), b8, c6);
    said.clear();
    finishRecording(w);
    EXPECT_TRUE(said.contains(ui::Tr("zfeigenerzug")));
    EXPECT_TRUE(w->ZFAufnahme());
    EXPECT_EQ(named, 0);
    drag(*w->board(), f1, b5);
    finishRecording(w);
    EXPECT_EQ(named, 1);
    EXPECT_FALSE(w->ZFAufnahme());
    ASSERT_EQ(w->MeineZugfolgen().size(), 1);
    EXPECT_EQ(w->MeineZugfolgen()[0].moves, QStringList({"64440", "06250", "71520", "05410"}));
    EXPECT_EQ(w->MeineZugfolgen()[0].sans, QStringList({"e5", "Sf3", "Sc6", "Lb5"}));
    // The recorded moves left the notation; the own move is still pending.
    EXPECT_EQ(plies(w), 1);
    EXPECT_TRUE(w->AktionOffen());
    EXPECT_FALSE(w->DarfZiehen());

    // A secret first sequence forbids its first move in a second one.
    startRecording(w);
    said.clear();
    drag(*w->board(), e7, e5);
    EXPECT_TRUE(said.contains(ui::Tr("zfersterzug")));
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[e7], -chess::kPawn);
    drag(*w->board(), c7, c5);
    drag(*w->board(), b1, c3);
    nameSecret = false; // the page keeps the first one's secrecy anyway
    finishRecording(w);
    EXPECT_TRUE(secrecyFixed);
    ASSERT_EQ(w->MeineZugfolgen().size(), 2);
    EXPECT_TRUE(w->MeineZugfolgen()[1].secret);

    // Sent with the move: one outbox line each, the reply's half-move first.
    ASSERT_TRUE(w->close());
    ASSERT_EQ(session->store().ZAU.size(), 1u);
    ASSERT_EQ(session->store().EZA.size(), 2u);
    EXPECT_EQ(session->store().EZA[0],
              "100051;2;Zugfolge 1;64440,06250,71520,05410,;e5,Sf3,Sc6,Lb5,;0;0;");
    EXPECT_EQ(session->store().EZA[1], "100051;2;Zugfolge 2;62420,01220,;c5,Sc3,;0;0;");
    store::TLocalStore reread(session->store().dataDir());
    ASSERT_EQ(reread.LoadMainData().status, store::LoadReport::Status::Ok);
    EXPECT_EQ(reread.EZA, session->store().EZA);
}

TEST_F(SequenceWindowTest, OpenSequencesWithTheSameFirstMoveAskForTheStandardOne)
{
    nameSecret = false;
    ui::TfrmSchach1* w = openGame("100052", true, {});
    ASSERT_NE(w, nullptr);
    drag(*w->board(), e2, e4);
    auto record = [&](int to, bool tick) {
        tickStandard = tick;
        startRecording(w);
        drag(*w->board(), e7, e5);
        drag(*w->board(), g1, to);
        finishRecording(w);
    };
    record(f3, false);
    EXPECT_FALSE(offeredStandard);
    record(h3, false);
    EXPECT_TRUE(offeredStandard);
    record(e2, true);
    ASSERT_EQ(w->MeineZugfolgen().size(), 3);
    EXPECT_FALSE(w->MeineZugfolgen()[0].secret);

    // Undo asks before the sequences go; No keeps everything.
    answers.insert(ui::Tr("zfloeschen"), QMessageBox::No);
    EXPECT_FALSE(w->btnUndoClick());
    EXPECT_EQ(w->MeineZugfolgen().size(), 3);
    EXPECT_TRUE(w->AktionOffen());

    ASSERT_TRUE(w->close());
    ASSERT_EQ(session->store().EZA.size(), 3u);
    EXPECT_EQ(session->store().EZA[0], "100052;2;Zugfolge 1;64440,06250,;e5,Sf3,;1;0;");
    EXPECT_EQ(session->store().EZA[1], "100052;2;Zugfolge 2;64440,06270,;e5,Sh3,;1;0;");
    EXPECT_EQ(session->store().EZA[2], "100052;2;Zugfolge 3;64440,06140,;e5,Se2,;1;1;");
}

TEST_F(SequenceWindowTest, AMateEndsTheRecordingWithoutStoringIt)
{
    // 1.f3 e5 (pending), then 2.g4 Qh4#.
    ui::TfrmSchach1* w = openGame("100053", false, {"15250"});
    ASSERT_NE(w, nullptr);
    drag(*w->board(), e7, e5);
    startRecording(w);
    drag(*w->board(), g2, g4);
    drag(*w->board(), d8, h4);
    EXPECT_TRUE(said.contains(ui::Tr("zfmatt")));
    EXPECT_FALSE(w->ZFAufnahme());
    EXPECT_TRUE(w->MeineZugfolgen().isEmpty());
    EXPECT_EQ(plies(w), 2);
    EXPECT_EQ(named, 0);
    // Undo works again once the recording is over.
    EXPECT_TRUE(w->btnUndoClick());
    EXPECT_EQ(plies(w), 1);
}

TEST_F(SequenceWindowTest, DamagedProposalsAreReportedMoveByMoveAndCannotBeAccepted)
{
    // demo2 opened 1.e4; three proposals for demo1 (Black).
    ui::TfrmSchach1* w = openGame("100054", false, {"14340"},
                                  {"9;Gut;64440,06250,71520,05410,;e5,Sf3,Sc6,Lb5,;",
                                   "8;Illegal;64440,14440,06250,;e5,?,Sf3,;",
                                   "7;Kaputt;64440,zz,06250,71520,;e5,?,Sf3,Sc6,;", "6;Leer"});
    ASSERT_NE(w, nullptr);
    auto* proposals = w->findChild<QPushButton*>(QStringLiteral("btnZFs"));
    ASSERT_TRUE(proposals->isVisible());
    proposals->click();
    auto* dialog = w->findChild<ui::TfrmEventual*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rowCount(), 4);

    // "zz" is no move: reported, and the moves after it still follow.
    auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("sgZugfolgen"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Gut")); // in the order they arrived
    said.clear();
    dialog->selectRow(2);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(" Zug: zz")));
    EXPECT_EQ(dialog->selectedIndex(), 2);
    chess::TSchachbrett board;
    w->board()->GetStellung(board);
    EXPECT_EQ(board[c6], -chess::kKnight);
    said.clear();
    dialog->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
    EXPECT_TRUE(said.contains(ui::Tr("zfkaputt")));

    // An illegal move the same way.
    said.clear();
    dialog->selectRow(1);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(" Zug: 14440")));
    EXPECT_EQ(dialog->selectedIndex(), 1);

    // A line without moves says so and offers nothing to accept.
    said.clear();
    dialog->selectRow(3);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(" Zug: ")));
    EXPECT_EQ(dialog->selectedIndex(), -1);

    // The sound one is accepted up to 2.Nf3.
    dialog->selectRow(0);
    dialog->findChild<QToolButton*>(QStringLiteral("btnFirst"))->click();
    dialog->findChild<QToolButton*>(QStringLiteral("btnNext"))->click();
    dialog->findChild<QToolButton*>(QStringLiteral("btnNext"))->click();
    EXPECT_EQ(dialog->selectedIndex(), 1);
    dialog->findChild<QPushButton*>(QStringLiteral("btnAnnehmen"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ZFAngenommen() == QLatin1String("9"); }));
    EXPECT_EQ(w->ZFBisZug(), QStringLiteral("1"));
    EXPECT_EQ(plies(w), 3);

    // The own move goes out with the acceptance.
    drag(*w->board(), b8, c6);
    ASSERT_TRUE(w->AktionOffen());
    ASSERT_TRUE(w->close());
    ASSERT_EQ(session->store().ZAU.size(), 1u);
    const std::string line = session->store().ZAU.front();
    EXPECT_EQ(store::SplitField(line, ';', 2), "2");
    EXPECT_EQ(store::SplitField(line, ';', 3), "71520");
    EXPECT_EQ(store::SplitField(line, ';', 9), "9");
    EXPECT_EQ(store::SplitField(line, ';', 10), "1");

    // Reopened with the line still in the outbox: the accepted moves, then
    // the own one.
    w = reopen("100054");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(plies(w), 4);
    w->board()->GetStellung(board);
    EXPECT_EQ(board[f3], chess::kKnight);
    EXPECT_EQ(board[c6], -chess::kKnight);
    EXPECT_FALSE(w->DarfZiehen());
}

// Draws the sequence dialog over its game window for docs/screenshots, in
// German, into the folder QV_SCREENSHOT_DIR names:
//   QV_SCREENSHOT_DIR=docs/screenshots build/bin/sequences_tests --gtest_filter='*Screenshot*'
TEST_F(SequenceWindowTest, ScreenshotOfTheSequenceDialog)
{
    // Without QV_SCREENSHOT_DIR the pictures are drawn all the same (the
    // drawing is what the test checks) and thrown away.
    QTemporaryDir scratch;
    QString out = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (out.isEmpty()) out = scratch.path();
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    // 1.e4 e5 2.Nf3, demo1 (Black) to move; demo2 proposes two lines.
    ui::TfrmSchach1* w =
        openGame("100055", false, {"14340", "64440", "06250"},
                 {"12;Russisch;76550,25440,63530,44250,55340,;Sf6,Sxe5,d6,Sf3,Sxe4,;",
                  "11;Spanisch;71520,05410,60500,41300,76550,04060,;Sc6,Lb5,a6,La4,Sf6,O-O,;"});
    ASSERT_NE(w, nullptr);
    TranslateForm(QStringLiteral("frmSchach1"), w);
    w->resize(1200, 660);
    w->show();
    QTest::qWait(150);
    w->findChild<QPushButton*>(QStringLiteral("btnZFs"))->click();
    auto* dialog = w->findChild<ui::TfrmEventual*>();
    ASSERT_NE(dialog, nullptr);
    dialog->selectRow(1);
    dialog->findChild<QToolButton*>(QStringLiteral("btnPrev"))->click();
    dialog->findChild<QToolButton*>(QStringLiteral("btnPrev"))->click();
    ASSERT_EQ(dialog->selectedIndex(), 3); // 4.La4, and demo1 is to move
    QTest::qWait(150);

    // Offscreen there is no window manager to stack them: the dialog, with
    // a plain title bar, is painted over the window.
    QPixmap shot = w->grab();
    const QPixmap top = dialog->grab();
    {
        QPainter p(&shot);
        constexpr int title = 24;
        // To the right, so that the board behind shows the chosen position.
        const QRect frame(shot.width() - top.width() - 12,
                          (shot.height() - top.height() - title) / 2 + 20, top.width(),
                          top.height() + title);
        p.fillRect(frame.translated(4, 4), QColor(0, 0, 0, 60));
        p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), title)), QColor(60, 80, 110));
        p.setPen(Qt::white);
        p.drawText(QRect(frame.topLeft() + QPoint(8, 0), QSize(frame.width() - 16, title)),
                   Qt::AlignVCenter, dialog->windowTitle());
        p.drawPixmap(frame.topLeft() + QPoint(0, title), top);
        p.setPen(QColor(60, 80, 110));
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    EXPECT_TRUE(shot.save(out + QStringLiteral("/sequence-dialog.png")));
    dialog->reject();
    table.clear();
}

} // namespace
