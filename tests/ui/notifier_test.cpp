// What the desktop notices say of a move, and how much think time an own
// game has left by its record (the reminders' measure).

#include "store/saveobj.h"
#include "store/spieleobj.h"
#include "ui/main/notifier.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qv;

namespace {

TEST(NoticeMoveText, NumbersTheMoveAndSpeaksTheUsersPieceLetters)
{
    const struct {
        int plies;
        const char* move;
        bool english;
        const char* expected;
    } cases[] = {
        {4, "Sc6", false, "2... Sc6"}, {5, "Lb5", false, "3. Lb5"},
        {5, "Lb5", true, "3. Bb5"},    {6, "Dxd5+", true, "3... Qxd5+"},
        {7, "Txa8", true, "4. Rxa8"},  {8, "exd1=S#", true, "4... exd1=N#"},
        {9, "e8=D", true, "5. e8=Q"},  {1, "O-O", true, "1. O-O"},
        {2, "Kd7", true, "1... Kd7"},  {10, "Sbd2", false, "5... Sbd2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::NoticeMoveText(c.plies, QString::fromLatin1(c.move), c.english).toStdString(),
                  c.expected)
            << c.plies << ' ' << c.move;
}

// An own game of "me" against "opp" from a header line (the server's 28
// fields), received `ago` seconds before `now`. The server tells the think
// time in whole days (`thought`) and the time of the last move
// (`lastMoveAgo` seconds before the arrival).
struct Header {
    const char* colour = "W";
    int plies = 2;
    const char* status = "";
    int days = 40, moves = 10, daysLeft = 0, movesLeft = 10;
    int thought = 0;
    std::optional<qint64> lastMoveAgo;
    const char* result = "";
    int rapidTotal = 0, rapidWhite = 0, rapidBlack = 0;
    int playCap = 0, playLeft = 0;
    int showSek = 0;
};

class ThinkTimeLeftTest : public ::testing::Test {
protected:
    const store::TSpieleObj& game(const Header& h, qint64 ago = 0)
    {
        const QDateTime at = now.addSecs(-ago);
        const std::string lastMove = !h.lastMoveAgo ? std::string()
                                                    : at.addSecs(-*h.lastMoveAgo)
                                                          .toString(QStringLiteral("yyMMddhhmmss"))
                                                          .toStdString();
        const std::string line =
            std::to_string(++m_lastId) + ";" + std::string(h.colour) + ";" + h.status + ";opp;" +
            std::to_string(h.plies) + ";;;" + std::to_string(h.days) + ";" +
            std::to_string(h.moves) + ";" + std::to_string(h.daysLeft) + ";5;" +
            std::to_string(h.movesLeft) + ";7;" + std::to_string(h.rapidWhite) + ";" +
            std::to_string(h.rapidBlack) + ";0;" + h.result + ";0;" + std::to_string(h.thought) +
            ";;" + std::to_string(h.rapidTotal) + ";" + std::to_string(h.showSek) + ";1200;1200;" +
            lastMove + ";" + std::to_string(h.playCap) + ";" + std::to_string(h.playLeft) + ";0";
        store::TSpieleObj* g = store::GetGamesHeader(list, line, true, "me");
        g->fields.setDateTime("ubdat",
                              store::EncodeDateTime(at.date().year(), at.date().month(),
                                                    at.date().day(), at.time().hour(),
                                                    at.time().minute(), at.time().second()));
        g->ShowDeadline = g->fields.dateTime("ubdat") + h.showSek / 86400.0;
        return *g;
    }

    store::TGameList list;
    std::vector<std::string> queue;
    int m_lastId = 100100;
    const QDateTime now{QDate(2026, 3, 1), QTime(12, 0, 0)};
};

// The server sends the running think time in whole days, as the service
// does; the seconds come from the time of the opponent's last move.
TEST_F(ThinkTimeLeftTest, ThePeriodsFirstMoveIsExactLaterOnlyTheWholeDaysAreSure)
{
    Header first;
    first.thought = 1; // began with whole days, one day and an hour ago
    first.lastMoveAgo = 25 * 3600;
    const auto exact = ui::OwnThinkTimeLeft(game(first), queue, now);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->seconds, 23 * 3600);
    EXPECT_TRUE(exact->exact);

    Header later = first;
    later.movesLeft = 8;
    later.daysLeft = 2;
    const auto bound = ui::OwnThinkTimeLeft(game(later), queue, now);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->seconds, 2 * 86400);
    EXPECT_FALSE(bound->exact);

    // Time passes from the record's arrival on.
    const auto older = ui::OwnThinkTimeLeft(game(first, 3600), queue, now);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->seconds, 22 * 3600);

    // Overdue: negative days, and the rest of the day reached.
    Header overdue = first;
    overdue.daysLeft = -1;
    overdue.thought = 41;
    overdue.lastMoveAgo = 41 * 86400 + 3600;
    EXPECT_EQ(ui::OwnThinkTimeLeft(game(overdue), queue, now)->seconds, -3600);
}

// Where the last move's time does not give the seconds thought, only the
// whole days left are sure: the reminder counts from that lower bound.
TEST_F(ThinkTimeLeftTest, WithoutTheSecondsThoughtTheWholeDaysAreTheBound)
{
    const struct {
        const char* why;
        int plies, thought, daysLeft;
        std::optional<qint64> lastMoveAgo;
    } cases[] = {
        // A day of the user's vacation: the server counts an hour.
        {"vacation", 2, 0, 39, 25 * 3600},
        {"no date", 2, 1, 38, std::nullopt},
        // The client's clock two days behind the server's.
        {"clock out of step", 2, 3, 36, 25 * 3600},
        {"the move lies ahead", 2, 0, 39, -7200},
        // The turn began at the game's start, not at a move.
        {"no move yet", 0, 0, 39, std::nullopt},
    };
    for (const auto& c : cases) {
        Header h;
        h.plies = c.plies;
        h.thought = c.thought;
        h.daysLeft = c.daysLeft;
        h.lastMoveAgo = c.lastMoveAgo;
        const auto left = ui::OwnThinkTimeLeft(game(h), queue, now);
        ASSERT_TRUE(left) << c.why;
        EXPECT_EQ(left->seconds, qint64(c.daysLeft) * 86400) << c.why;
        EXPECT_FALSE(left->exact) << c.why;
    }
}

TEST_F(ThinkTimeLeftTest, TheSmallestCountedTimeWins)
{
    Header capped;
    capped.daysLeft = 39;
    capped.playCap = 100 * 3600;
    capped.playLeft = 7200;
    const auto left = ui::OwnThinkTimeLeft(game(capped), queue, now);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->seconds, 7200);
    EXPECT_TRUE(left->exact);

    Header rapid;
    rapid.colour = "S";
    rapid.plies = 3;
    rapid.days = rapid.moves = 0;
    rapid.rapidTotal = 3600;
    rapid.rapidWhite = 100;
    rapid.rapidBlack = 1500;
    EXPECT_EQ(ui::OwnThinkTimeLeft(game(rapid), queue, now)->seconds, 1500);
}

TEST_F(ThinkTimeLeftTest, NothingIsCountedWhenTheUserNeedNotMove)
{
    Header base;
    base.thought = 1;

    Header theirs = base;
    theirs.plies = 3;
    EXPECT_FALSE(ui::OwnThinkTimeLeft(game(theirs), queue, now)) << "opponent to move";

    Header untimed = base;
    untimed.days = untimed.moves = 0;
    EXPECT_FALSE(ui::OwnThinkTimeLeft(game(untimed), queue, now)) << "no time control";

    Header ended = base;
    ended.result = "1-0";
    EXPECT_FALSE(ui::OwnThinkTimeLeft(game(ended), queue, now)) << "ended";

    Header notYet = base;
    notYet.showSek = 600;
    EXPECT_FALSE(ui::OwnThinkTimeLeft(game(notYet), queue, now)) << "not begun";

    const store::TSpieleObj& queued = game(base);
    EXPECT_TRUE(ui::OwnThinkTimeLeft(queued, queue, now));
    queue.push_back(queued.id + ";3;14340;e4;;;;;;;");
    EXPECT_FALSE(ui::OwnThinkTimeLeft(queued, queue, now)) << "move queued";
}

} // namespace
