/*
 * Checks the signal helpers in three steps. Tune strings parse into notes, and rendered notes give
 * sample bytes whose length follows the durations. The type stored in a settings slot picks the
 * action for a signal number. The playback calls at the end run without an audio device and only
 * need to return.
 */
#include "app/settings.h"
#include "app/signals.h"

#include <gtest/gtest.h>

using namespace qv::app;

TEST(Tune, ParsingSkipsBadNotesAndCapsDurations)
{
    struct Row {
        const char* name;
        QString tune;
        std::vector<Note> notes;
    };
    // Notes are split at '/' and each one reads 'frequency,milliseconds'. A note that fails to
    // parse or lacks a duration is dropped entirely, and a duration above 2000 ms is cut to 2000.
    const Row rows[] = {
        {"default tune", QStringLiteral("619,90/0,30/619,90"), {{619, 90}, {0, 30}, {619, 90}}},
        {"long note capped", QStringLiteral("440,5000"), {{440, 2000}}},
        {"bad first note, then a pause", QStringLiteral("x,100/0,300"), {{0, 300}}},
        {"missing duration", QStringLiteral("440/500,10"), {{500, 10}}},
        {"empty", QString(), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ParseTune(r.tune), r.notes);
    }
}

TEST(Tune, RenderedLengthFollowsTheDurations)
{
    const int rate = 8000;
    auto msOf = [&](const QString& tune) {
        // There are two bytes per sample. A 5000 ms note capped to 2000 gives 16000 samples at
        // 8000 Hz, which is 32000 bytes, and 32000/2*1000/8000 gives back 2000.
        return RenderTune(ParseTune(tune), rate).size() / 2 * 1000 / rate;
    };
    EXPECT_EQ(msOf(QStringLiteral("440,5000")), 2000);
    EXPECT_EQ(msOf(QStringLiteral("x,100/0,300")), 300);
    // The length is 90 + 30 + 90 = 210 ms, so the pause counts toward it.
    EXPECT_EQ(msOf(QStringLiteral("619,90/0,30/619,90")), 210);

    // A pause is silence, a tone is not.
    const QByteArray pause = RenderTune({{0, 50}}, rate);
    EXPECT_EQ(pause.count('\0'), pause.size());
    const QByteArray tone = RenderTune({{440, 50}}, rate);
    EXPECT_NE(tone.count('\0'), tone.size());
}

TEST(Signals, TypeChoosesTheAction)
{
    TSettings s;
    s.ding[0] = {0, QStringLiteral(";1,1")};
    s.ding[1] = {1, QString()};
    s.ding[2] = {2, QStringLiteral("/x/a.wav;500,50")};
    s.ding[3] = {3, QStringLiteral("/x/a.wav;500,50")};
    // Signal n reads slot ding[n-1]. Type 0 means no action, 1 a beep, 2 a file and 3 a tune, and
    // numbers outside 1 to 4 give None.
    EXPECT_EQ(ActionOfSignal(s, 1), SignalAction::None);
    EXPECT_EQ(ActionOfSignal(s, 2), SignalAction::Beep);
    EXPECT_EQ(ActionOfSignal(s, 3), SignalAction::Wav);
    EXPECT_EQ(ActionOfSignal(s, 4), SignalAction::Tune);
    EXPECT_EQ(ActionOfSignal(s, 0), SignalAction::None);
    EXPECT_EQ(ActionOfSignal(s, 10), SignalAction::None);
    // The slot text holds a file path and a tune split at ';'.
    EXPECT_EQ(WavOfSignalText(s.ding[2].text), QStringLiteral("/x/a.wav"));
    EXPECT_EQ(TuneOfSignalText(s.ding[3].text), QStringLiteral("500,50"));
    // No audio device in CI: playing must simply return.
    for (int n = 0; n <= 10; ++n)
        PlaySignal(s, n);
    PlaySpeakerTune(QStringLiteral("440,10"));
}
