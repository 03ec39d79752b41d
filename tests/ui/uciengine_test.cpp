// The external UCI engine: move texts, programs that are no engine, and
// Debian's stockfish on a mate in two (skipped when it is not installed).

#include "widgets/uciengine.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

// Morphy's problem: 1.Ra6! bxa6 2.b7#.
constexpr const char* kMateInTwo = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";

// Empty when no engine is found at the default path; the stockfish test skips then.
QString stockfish()
{
    return DefaultUciEnginePath(QString());
}

} // namespace

TEST(UciMoves, ReadWrittenAndShownAsMoveText)
{
    // Squares use the 120 numbering, e7 being 85 and e8 95; the q gives the promotion code 5.
    const auto m = ParseUciMove(QStringLiteral("e7e8q"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->from, 85);
    EXPECT_EQ(m->to, 95);
    EXPECT_EQ(m->promotion, 5);
    // Writing ignores the colour sign: Black's queen, -5, also gives the letter q.
    EXPECT_EQ(UciMoveText(85, 95, -5), QStringLiteral("e7e8q"));
    // Refused: empty text, half a move, rank 9, file i, promotion to a king, and a text that is
    // too long.
    for (const char* bad : {"", "e2", "e2e9", "i2i4", "e7e8k", "e2e4e5"})
        EXPECT_FALSE(ParseUciMove(QString::fromLatin1(bad))) << bad;

    const QString start =
        QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const QStringList line = {QStringLiteral("e2e4"), QStringLiteral("e7e5"),
                              QStringLiteral("g1f3"), QStringLiteral("b8c6"),
                              QStringLiteral("f1b5")};
    // The flag picks the piece letters: false gives S and L, true gives N and B.
    EXPECT_EQ(UciLineText(start, line, false), QStringLiteral("1.e4 e5 2.Sf3 Sc6 3.Lb5"));
    EXPECT_EQ(UciLineText(start, line, true), QStringLiteral("1.e4 e5 2.Nf3 Nc6 3.Bb5"));
    // Black to move, and a line that turns illegal stops there.
    const QString black = QStringLiteral("4k3/8/8/8/8/8/4P3/4K3 b - - 0 37");
    // d7d7 is illegal, so the text stops after 38.e4.
    EXPECT_EQ(UciLineText(black,
                          {QStringLiteral("e8d7"), QStringLiteral("e2e4"), QStringLiteral("d7d7")},
                          false),
              QStringLiteral("37...Kd7 38.e4"));
    // An unreadable FEN gives no text at all.
    EXPECT_TRUE(UciLineText(QStringLiteral("kaputt"), line, false).isEmpty());
}

TEST(UciEngineProcess, ProgramsThatAreNoEngineGiveAClearError)
{
    QTemporaryDir dir;
    // A script that talks but never says "uciok", one that ends at once, a
    // text file, and a path that does not exist.
    const QString talker = dir.filePath(QStringLiteral("talker.sh"));
    {
        QFile f(talker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nwhile read line; do echo \"what is $line\"; done\n");
    }
    // The script must be executable to reach the handshake; the text file, which is not, is
    // expected as NotFound.
    QFile::setPermissions(talker,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an engine\n");
    }
    struct Case {
        QString program;
        UciError error;
    };
    const Case cases[] = {
        {talker, UciError::NotAnEngine},
        {QStringLiteral("/bin/true"), UciError::NotAnEngine},
        {text, UciError::NotFound},
        {dir.filePath(QStringLiteral("missing")), UciError::NotFound},
        {QString(), UciError::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        UciEngine engine;
        // A short handshake timeout makes the talker, which never answers uciok, fail after 1.5 s.
        engine.setHandshakeTimeout(1500);
        QSignalSpy errors(&engine, &UciEngine::errorOccurred);
        engine.start(c.program);
        // The error may already have been sent inside start, so the spy is checked before waiting.
        ASSERT_TRUE(errors.count() > 0 || errors.wait(10000));
        EXPECT_EQ(errors.first().at(0).value<UciError>(), c.error);
        EXPECT_EQ(engine.state(), UciEngine::State::Off);
        // An engine that failed is Off and refuses any analysis.
        EXPECT_FALSE(engine.analyse(QString::fromLatin1(kMateInTwo)));
    }
}

TEST(UciEngineProcess, StockfishFindsTheMateInTwo)
{
    if (stockfish().isEmpty())
        GTEST_SKIP()
            << "stockfish is not installed (apt install stockfish); the UCI engine test is skipped";
    UciEngine engine;
    QSignalSpy ready(&engine, &UciEngine::ready);
    engine.start(stockfish());
    // As with errors, ready may already have arrived before the wait.
    ASSERT_TRUE(ready.count() > 0 || ready.wait(20000));
    EXPECT_FALSE(engine.name().isEmpty());
    bool mated = false;
    UciInfo last;
    QObject::connect(&engine, &UciEngine::info, [&](const UciInfo& info) {
        last = info;
        // Mate in 2 with a1a6 first, as in the problem, marks success; earlier info lines may show
        // other moves.
        mated =
            mated || (info.mate && *info.mate == 2 && info.pv.value(0) == QLatin1String("a1a6"));
    });
    ASSERT_TRUE(engine.analyse(QString::fromLatin1(kMateInTwo)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mated; }, 60000)) << last.pvText.toStdString();
    // The last info's line text uses T for the rook, so the rook sacrifice reads 1.Ta6.
    EXPECT_TRUE(last.pvText.startsWith(QStringLiteral("1.Ta6"))) << last.pvText.toStdString();

    // The same position from Black's side: the score turns to White's view.
    QSignalSpy best(&engine, &UciEngine::bestMove);
    bool blackMates = false;
    // The first handler stays connected; this one only watches for a negative mate score.
    QObject::connect(&engine, &UciEngine::info, [&](const UciInfo& info) {
        blackMates = blackMates || (info.mate && *info.mate < 0);
    });
    // The problem mirrored with Black to move: Black mates, so the score seen from White is
    // negative.
    ASSERT_TRUE(engine.analyse(QStringLiteral("r7/8/8/8/8/1p6/PP6/KBk5 b - - 0 1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blackMates; }, 60000));
    // stop makes the engine send its best move, which starts with the rook from a8.
    engine.stop();
    ASSERT_TRUE(best.count() > 0 || best.wait(10000));
    EXPECT_TRUE(best.last().at(0).toString().startsWith(QStringLiteral("a8a")));
    engine.shutdown();
    // After shutdown the engine is Off again.
    EXPECT_EQ(engine.state(), UciEngine::State::Off);
}
