/*
 * Tests TTimeLabel in two ways: a table of FormatTime results, and clocks whose passing time comes
 * from a FakeClock installed with setClock before Start. Each timing test advances fake.ms by hand
 * and calls tick() directly, so the remaining time is worked out from clock readings rather than
 * from timer events. Between them the tests cover the warning colour, stopping and restarting,
 * irregular ticks, time-control bonuses and the signals that tick emits.
 */
#include "widgets/timelabel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

// The lambda captures this, so the label reads the current ms at every call. fake is declared
// before label in each test, so it outlives the label that holds its lambda.
struct FakeClock {
    std::int64_t ms = 1'000'000;
    TTimeLabel::Clock clock()
    {
        return [this] { return ms; };
    }
};

TEST(TimeLabelFormat, Table)
{
    struct Row {
        std::int64_t ms;
        bool centi;
        const char* text;
    };
    // Whole seconds round half to even (1'500 and 2'500 both give 2 s). 59'999 rounds up to 60 s,
    // so it shows "01:00". Hours appear only from 3'600'000. With tenths, one digit follows: 250
    // gives 2 and 350 gives 4. A negative time shows as zero.
    const Row rows[] = {
        {0, false, "00:00"},
        {300'000, false, "05:00"},
        {3'725'000, false, "01:02:05"},
        {3'600'000, false, "01:00:00"},
        {59'999, false, "01:00"},
        {61'000, false, "01:01"},
        {500, false, "00:00"},   // half to even: 0
        {1'500, false, "00:02"}, // half to even: 2
        {2'500, false, "00:02"},
        {2'501, false, "00:03"},
        {59'400, true, "00:59:4"},
        {250, true, "00:00:2"},
        {350, true, "00:00:4"},
        {3'600'000, true, "01:00:00:0"},
        {-5'000, false, "00:00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ms);
        EXPECT_EQ(TTimeLabel::FormatTime(r.ms, r.centi), QString::fromLatin1(r.text));
    }
}

TEST(TimeLabel, NewLabelShowsZeroUntilATimeIsSet)
{
    TTimeLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("00:00"));
    EXPECT_FALSE(label.Running());
    label.setSecTotal(300);
    EXPECT_EQ(label.text(), QStringLiteral("05:00"));
    label.SetRemaining(59'400);
    label.setShowCentiSecs(true);
    // The timer interval follows the shown precision: 100 ms with tenths, 1000 ms without.
    EXPECT_EQ(label.timerInterval(), 100);
    EXPECT_EQ(label.text(), QStringLiteral("00:59:4"));
    label.setShowCentiSecs(false);
    EXPECT_EQ(label.timerInterval(), 1000);
}

TEST(TimeLabel, WarningColourFrom30999MillisecondsAndBackAtZero)
{
    FakeClock fake;
    TTimeLabel label;
    label.setClock(fake.clock());
    label.setSecWarning(30);
    label.setColorWarning(QColor(0xEA, 0x1B, 0x15));
    const QColor normal(0xF0, 0xF0, 0xF0);
    label.setColor(normal);
    label.SetRemaining(31'001);
    label.Start();

    struct Step {
        std::int64_t advance;
        std::int64_t remaining;
        QColor colour;
    };
    // The run starts at 31'001. The first millisecond gives 31'000, still the normal colour. The
    // next gives 30'999, which takes the warning colour, so with setSecWarning(30) the warning
    // starts below 31'000 ms. At zero the colour returns to normal, and further time leaves
    // remaining at 0.
    const Step steps[] = {
        {1, 31'000, normal},
        {1, 30'999, label.ColorWarning()},
        {20'000, 10'999, label.ColorWarning()},
        {10'999, 0, normal},
        {5'000, 0, normal}, // never below zero
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.remaining);
        fake.ms += s.advance;
        label.tick();
        EXPECT_EQ(label.remaining(), s.remaining);
        EXPECT_EQ(label.color(), s.colour);
    }
    EXPECT_TRUE(label.Running()); // the owner stops it
}

// Stop folds the 2'000 ms since the last tick into remaining, taking 50'000 to 48'000. The 30'000
// ms that pass while stopped are not counted. After the restart, 5'000 ms give 43'000.
TEST(TimeLabel, StoppedAndRestartedClockKeepsItsTime)
{
    FakeClock fake;
    TTimeLabel label;
    label.setClock(fake.clock());
    label.SetRemaining(60'000);
    label.Start();
    fake.ms += 10'000;
    label.tick();
    EXPECT_EQ(label.remaining(), 50'000);
    fake.ms += 2'000;
    label.Stop();
    EXPECT_EQ(label.remaining(), 48'000);
    EXPECT_FALSE(label.Running());
    fake.ms += 30'000; // the opponent thinks
    label.Start();
    fake.ms += 5'000;
    label.tick();
    EXPECT_EQ(label.remaining(), 43'000);
    EXPECT_EQ(label.text(), QStringLiteral("00:43"));
}

TEST(TimeLabel, LateTicksDoNotDrift)
{
    FakeClock fake;
    TTimeLabel label;
    label.setClock(fake.clock());
    label.SetRemaining(100'000);
    label.Start();
    // Irregular ticks: what counts is the time that passed.
    for (int gap : {1'300, 700, 2'950, 50, 5'000}) {
        fake.ms += gap;
        label.tick();
    }
    EXPECT_EQ(label.remaining(), 90'000);
}

TEST(TimeLabel, TimeControlBonusOnTheControlMoves)
{
    FakeClock fake;
    TTimeLabel label;
    label.setClock(fake.clock());
    label.setTimeControl1afterMove(40);
    label.setTimeControl1PlusSec(60);
    label.setTimeControl2afterMove(60);
    label.setTimeControl2PlusSec(30);
    label.SetRemaining(100'400);
    label.Start();
    fake.ms += 400;

    // setMoveActual first charges the 400 ms that passed, giving 100'000. Reaching move 40 adds 60
    // s (160'000, SecTotal 160), and move 60 adds 30 s (190'000).
    label.setMoveActual(39);
    EXPECT_EQ(label.remaining(), 100'000); // brought up to date, no bonus
    label.setMoveActual(40);
    EXPECT_EQ(label.remaining(), 160'000);
    EXPECT_EQ(label.SecTotal(), 160);
    label.setMoveActual(60);
    EXPECT_EQ(label.remaining(), 190'000);
    EXPECT_EQ(label.text(), QStringLiteral("03:10"));
}

TEST(TimeLabel, TickEvents)
{
    FakeClock fake;
    TTimeLabel label;
    label.setClock(fake.clock());
    label.SetRemaining(1'000);
    QSignalSpy recommended(&label, &TTimeLabel::MoveRecommended);
    QSignalSpy zue(&label, &TTimeLabel::Zue);
    // With 1'000 ms left and no time passed, the first tick emits MoveRecommended once.
    label.Start();
    label.tick();
    EXPECT_EQ(recommended.count(), 1); // MoveNecessary has no receiver yet

    // The spy is attached only after the first tick. When the clock reaches zero, the tick emits
    // MoveNecessary and Zue once each with no second MoveRecommended, and MoveNecessary carries
    // the label's own pointer.
    QSignalSpy necessary(&label, &TTimeLabel::MoveNecessary);
    fake.ms += 1'000;
    label.tick();
    EXPECT_EQ(necessary.count(), 1);
    EXPECT_EQ(recommended.count(), 1);
    EXPECT_EQ(zue.count(), 1);
    EXPECT_EQ(necessary.at(0).at(0).value<TTimeLabel*>(), &label);
}

} // namespace
