// Several challenges from one member answered in the received list. An
// answer on the wire names only the challenger and qvserver gives it to
// that member's oldest open challenge, so the list sends a member's answers
// in the order the challenges arrived and refuses to answer a newer one
// while an older one is open. Every accept/decline/leave combination of two
// and of three challenges is played through the windows against a real
// server, answering the newest first as the failing member did.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/services.h"
#include "store/localstore.h"
#include "ui/aux/frmsview.h"
#include "ui/challenge/challengeline.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmfragen.h"
#include "ui/game/frmanfsenden.h"
#include "ui/game/frmgrund.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qv;
using namespace qv::e2e;

namespace {

enum class Answer { Accept, Decline, Leave };

QString name(Answer a)
{
    return a == Answer::Accept    ? QStringLiteral("A")
           : a == Answer::Decline ? QStringLiteral("D")
                                  : QStringLiteral("L");
}

// Every combination of answers to n challenges, oldest first.
std::vector<std::vector<Answer>> combinations(int n)
{
    std::vector<std::vector<Answer>> all{{}};
    for (int i = 0; i < n; ++i) {
        std::vector<std::vector<Answer>> next;
        for (const auto& c : all)
            for (Answer a : {Answer::Accept, Answer::Decline, Answer::Leave}) {
                next.push_back(c);
                next.back().push_back(a);
            }
        all = std::move(next);
    }
    return all;
}

class ChallengeOrderE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadGermanTable();
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        challenger = std::make_unique<Client>(QStringLiteral("demo1"), server.port());
        challenged = std::make_unique<Client>(QStringLiteral("demo2"), server.port());
        challenged->mainWindow();
        ASSERT_TRUE(challenger->sync());
        ASSERT_TRUE(challenged->sync());
        ui::SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons buttons) {
            notices << text;
            // No reason for a refusal; the rest may be answered later.
            if (text == app::LookupText(QStringLiteral("FrageNachGrund"))) return QMessageBox::No;
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        ui::SetDialogResponder({});
        delete ui::ChallengeListWindow();
        challenged.reset();
        challenger.reset();
    }

    // demo1 challenges demo2 with the number of moves as its mark.
    bool challenge(int moves)
    {
        ui::TfrmFragen* dlg =
            ui::Challenge(nullptr, challenger->session(), QStringLiteral("demo2"));
        if (!dlg) return false;
        dlg->cbazft->setCurrentIndex(dlg->cbazft->findData(moves));
        dlg->memText->setPlainText(QStringLiteral("Partie %1").arg(moves));
        dlg->btnSchick->click();
        ui::TfrmAnfSenden* sending = nullptr;
        const bool answered = waitFor([&sending] {
            sending = findWidget<ui::TfrmAnfSenden>(QStringLiteral("frmAnfSenden"));
            return sending && sending->okButton()->isEnabled();
        });
        const bool sent = answered && sending->label() == QStringLiteral("gesendet");
        if (sending) sending->okButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sent;
    }

    // The ids of demo2's games against demo1, with the marks of their challenges.
    std::map<std::string, int> games()
    {
        std::map<std::string, int> marks;
        const auto& own = challenged->session().store().OwnGames;
        for (int i = 0; i < own.count(); ++i)
            if (own.at(i).text("gegner") == "demo1")
                marks[own.at(i).id] = own.at(i).integer("anzzuegefuertage");
        return marks;
    }
    // The marks of the challenges demo2 has not answered, as received.
    std::vector<int> openMarks()
    {
        std::vector<int> marks;
        for (const auto& line : challenged->session().store().AAN)
            marks.push_back(ui::ParseIncomingChallenge(line).moves.toInt());
        return marks;
    }

    // Opens the list from the main window's button, as a member does.
    ui::TfrmAnfList* openList()
    {
        auto* button =
            challenged->mainWindow().findChild<QToolButton*>(QStringLiteral("btnNeueAnfragen"));
        if (!button) return nullptr;
        button->click();
        ui::TfrmAnfList* list = ui::ChallengeListWindow();
        return list && list->isVisible() ? list : nullptr;
    }

    // The row of the challenge marked moves, or -1.
    static int rowOf(ui::TfrmAnfList* list, const std::vector<int>& shown, int moves)
    {
        const auto it = std::find(shown.begin(), shown.end(), moves);
        return it == shown.end() || list->lbAnfragen->count() != int(shown.size())
                   ? -1
                   : int(it - shown.begin());
    }

    void click(ui::TfrmAnfList* list, Answer a)
    {
        if (a == Answer::Accept)
            list->btnAnnehmen->click();
        else
            list->btnAblehnen->click();
    }

    // Closes the list, which sends its answers.
    bool closeAndSend(ui::TfrmAnfList* list)
    {
        list->btnSchliessen->click();
        return waitFor([this] { return challenged->session().store().ANT.empty(); });
    }

    void play(const std::vector<Answer>& answers)
    {
        QString label;
        for (Answer a : answers)
            label += name(a);
        SCOPED_TRACE(label.toStdString());
        std::vector<int> marks;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            marks.push_back(m_nextMark++);
            ASSERT_TRUE(challenge(marks.back()));
        }
        const std::map<std::string, int> gamesBefore = games();
        ASSERT_TRUE(waitFor([&] { return openMarks() == marks; })) << openMarks().size();
        ui::TfrmAnfList* list = openList();
        ASSERT_NE(list, nullptr);

        // The newest first: each answer to a challenge with an older one
        // still open is refused with the older one's challenger named.
        std::vector<int> shown = marks;
        for (std::size_t i = answers.size(); i-- > 0;) {
            if (answers[i] == Answer::Leave) continue;
            notices.clear();
            list->selectEntries({rowOf(list, shown, marks[i])});
            click(list, answers[i]);
            if (i > 0) {
                EXPECT_EQ(notices, QStringList{app::LookupText(QStringLiteral("anfAeltereZuerst"))
                                                   .arg(QStringLiteral("demo1"))});
                EXPECT_EQ(list->lbAnfragen->count(), int(shown.size())) << "nothing answered";
                EXPECT_TRUE(list->lbAnfragen->item(0)->isSelected()) << "the oldest is shown";
            } else {
                shown.erase(shown.begin());
            }
        }
        // Then in the order they arrived, up to the first one left open.
        std::set<int> accepted;
        std::vector<int> left;
        bool open = answers.front() == Answer::Leave;
        for (std::size_t i = 1; i < answers.size(); ++i) {
            if (answers[i] == Answer::Leave) open = true;
            if (open) {
                left.push_back(marks[i]);
                continue;
            }
            notices.clear();
            list->selectEntries({rowOf(list, shown, marks[i])});
            click(list, answers[i]);
            EXPECT_TRUE(notices.isEmpty() ||
                        notices == QStringList{app::LookupText(QStringLiteral("FrageNachGrund"))})
                << notices.join(QLatin1Char('|')).toStdString();
            shown.erase(shown.begin());
        }
        if (answers.front() == Answer::Leave) left.insert(left.begin(), marks.front());
        for (std::size_t i = 0; i < answers.size(); ++i)
            if (answers[i] == Answer::Accept &&
                std::find(left.begin(), left.end(), marks[i]) == left.end())
                accepted.insert(marks[i]);
        EXPECT_EQ(list->lbAnfragen->count(), int(left.size()));
        ASSERT_TRUE(closeAndSend(list));

        // Each accepted challenge became its own game, nothing else did, and
        // exactly those left are still open on the server.
        const auto newGames = [&] {
            std::multiset<int> marks;
            for (const auto& [id, mark] : games())
                if (!gamesBefore.count(id)) marks.insert(mark);
            return marks;
        };
        const std::multiset<int> expected(accepted.begin(), accepted.end());
        waitFor([&] { return newGames() == expected && openMarks() == left; });
        EXPECT_EQ(newGames(), expected);
        EXPECT_EQ(openMarks(), left);

        // Those left are declined together so the next row starts afresh.
        if (!left.empty()) {
            list = openList();
            ASSERT_NE(list, nullptr);
            QList<int> all;
            for (int r = 0; r < list->lbAnfragen->count(); ++r)
                all << r;
            list->selectEntries(all);
            list->btnAblehnen->click();
            ASSERT_TRUE(closeAndSend(list));
            EXPECT_TRUE(waitFor([&] { return openMarks().empty(); }));
        }
    }

    DemoServer server;
    std::unique_ptr<Client> challenger;
    std::unique_ptr<Client> challenged;
    QStringList notices;
    int m_nextMark = 1;
};

TEST_F(ChallengeOrderE2E, TwoChallengesFromOneMemberInEveryCombination)
{
    for (const auto& answers : combinations(2))
        play(answers);
}

TEST_F(ChallengeOrderE2E, ThreeChallengesFromOneMemberInEveryCombination)
{
    for (const auto& answers : combinations(3))
        play(answers);
}

} // namespace

namespace {

// The challenge dialog's theme shows its name and sends its number; the
// sending box holds the windows until its answer was read; the reason of a
// refusal counts the characters left.
TEST_F(ChallengeOrderE2E, ThemeByNameModalSendingBoxAndReasonCounter)
{
    ui::TfrmFragen* dlg = ui::Challenge(nullptr, challenger->session(), QStringLiteral("demo2"));
    ASSERT_NE(dlg, nullptr);
    QTimer::singleShot(0, [] {
        waitFor([] { return ui::SearchWindow() && ui::SearchWindow()->column(0).size() == 20; });
        if (ui::TfrmSView* picker = ui::SearchWindow()) {
            picker->grid()->selectRow(1);
            picker->btnOK->click();
        }
    });
    dlg->btnThemaClick();
    EXPECT_EQ(dlg->edThema->text(), QStringLiteral("Spanisch, Berliner Verteidigung"));
    EXPECT_TRUE(dlg->rbThema->isChecked());
    EXPECT_EQ(dlg->options().theme, 2);
    dlg->memText->setPlainText(QStringLiteral("Ein Thema?"));
    dlg->btnSchick->click();
    auto* sending = findWidget<ui::TfrmAnfSenden>(QStringLiteral("frmAnfSenden"));
    ASSERT_NE(sending, nullptr);
    EXPECT_NE(sending->windowModality(), Qt::NonModal);
    ASSERT_TRUE(waitFor([sending] { return sending->okButton()->isEnabled(); }));
    const QString answer = sending->label();
    EXPECT_EQ(answer, QStringLiteral("gesendet"));
    // A later answer to someone else's request leaves this box's text.
    Q_EMIT challenger->session().challenges().sendingReply(
        net::NetText{QStringLiteral("x"), {}, {}});
    EXPECT_EQ(sending->label(), answer);
    sending->okButton()->click();

    ui::TfrmGrund reason(app::LookupText(QStringLiteral("Grund")), 150, false);
    auto* rest = reason.findChild<QLabel*>(QStringLiteral("lblRest"));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->text(), QStringLiteral("150 Zeichen übrig."));
    reason.setText(QStringLiteral("keine Zeit"));
    EXPECT_EQ(rest->text(), QStringLiteral("140 Zeichen übrig."));
}

} // namespace
