// Think-time accounting of a game record, without the network.

#include "gamerow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::server {
namespace {

constexpr std::int64_t kDay = 86400;

TEST(GameRow, NewPeriodCarriesTheBalanceByTheSavingRule)
{
    // 10 days for 2 moves; White uses 3 days for each of its two moves, so
    // 4 days are left when the period ends; Black answers at once and keeps 10.
    struct Case {
        std::int64_t saving;
        std::int64_t whiteDays;
        std::int64_t blackDays;
    };
    const Case cases[] = {
        {0, 10, 10},   // nothing carried
        {999, 14, 20}, // everything carried
        {3, 13, 13},   // at most three days carried
        {30, 14, 20},  // a cap above the balance changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saving);
        GameRow g;
        g.days = 10;
        g.moves = 2;
        g.saving = c.saving;
        g.whiteAccount = g.blackAccount = 10 * kDay;
        std::int64_t now = 0;
        for (int move = 0; move < 4; ++move) {
            const bool white = move % 2 == 0;
            now += white ? 3 * kDay : 0;
            ++g.plies;
            g.chargeMove(white, now);
        }
        EXPECT_EQ(g.whiteAccount, c.whiteDays * kDay);
        EXPECT_EQ(g.whiteUsed, 6 * kDay);
        EXPECT_EQ(g.blackAccount, c.blackDays * kDay);
        EXPECT_EQ(g.movesLeftInPeriod(true), 2);
    }
}

TEST(GameRow, OverdraftIsCarriedAndTheRunningTurnCounts)
{
    GameRow g;
    g.days = 1;
    g.moves = 1;
    g.saving = 999;
    g.whiteAccount = g.blackAccount = kDay;
    ++g.plies;
    g.chargeMove(true, 3 * kDay); // two days over
    EXPECT_EQ(g.whiteAccount, -kDay);
    EXPECT_EQ(g.timeLeft(false, 3 * kDay + 3600), kDay - 3600);
    EXPECT_FALSE(g.whiteToMove());
    const std::string line = ownHeaderLine(g, g.white, 3 * kDay);
    EXPECT_NE(line.find(";-1;1;"), std::string::npos) << line; // own days -1, opponent's 1
}

TEST(GameRow, ClockStopsAreNotThinkTime)
{
    GameRow g;
    g.days = 10;
    g.moves = 10;
    g.whiteAccount = g.blackAccount = 10 * kDay;
    g.whiteStops = {{2 * kDay, 4 * kDay}, {6 * kDay, 7 * kDay}};
    struct Case {
        std::int64_t from, to, think;
    };
    const Case cases[] = {
        {0, kDay, kDay},              // before any stop
        {0, 3 * kDay, 2 * kDay},      // into the first
        {3 * kDay, 5 * kDay, kDay},   // out of the first
        {0, 8 * kDay, 5 * kDay},      // across both
        {2 * kDay, 4 * kDay, 0},      // inside one
        {5 * kDay, 5 * kDay - 10, 0}, // an empty stretch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(g.thinkSeconds(true, c.from, c.to), c.think);
        EXPECT_EQ(g.thinkSeconds(false, c.from, c.to), std::max<std::int64_t>(c.to - c.from, 0));
    }
    EXPECT_EQ(g.timeLeft(true, 8 * kDay), 5 * kDay);
    EXPECT_EQ(g.timeLeft(false, 8 * kDay), 10 * kDay); // not to move
    ++g.plies;
    g.chargeMove(true, 8 * kDay);
    EXPECT_EQ(g.whiteAccount, 5 * kDay);
    EXPECT_EQ(g.whiteUsed, 5 * kDay);
}

TEST(GameRow, SideToMoveFollowsTheStartPosition)
{
    GameRow g;
    g.startPos = "4k3/8/8/8/8/8/8/4K3 b - - 0 1";
    EXPECT_FALSE(g.whiteToMove());
    g.plies = 1;
    EXPECT_TRUE(g.whiteToMove());
    EXPECT_EQ(g.movesMadeBy(false), 1);
    EXPECT_EQ(g.movesMadeBy(true), 0);
    g.startPos = "BQNBRKNR";
    g.plies = 0;
    EXPECT_TRUE(g.whiteToMove());
}

} // namespace
} // namespace qv::server
