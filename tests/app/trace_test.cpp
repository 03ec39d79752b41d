/*
 * Runs one sequence over the shared trace buffer. It clears the buffer, logs one line to a file,
 * fills the buffer past its capacity, saves it, and then adds a scope pair.
 */
#include "app/trace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::app;

TEST(Trace, StampsKeepsTheLast5000AndAppendsToTheLogFile)
{
    QTemporaryDir dir;
    ClearTrace();
    SetTraceFile(true, dir.filePath(QStringLiteral("debug.log")));
    WriteTrace(QStringLiteral("erste"));
    SetTraceFile(false);
    // This loop writes kTraceLines + 10 numbers after "erste", so 11 lines fall out and the oldest
    // line kept is "10".
    for (int i = 0; i < kTraceLines + 10; ++i)
        WriteTrace(QString::number(i));
    const QStringList lines = TraceBuffer();
    ASSERT_EQ(lines.size(), kTraceLines);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": 10")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: \\d+$"))
            .match(lines.last())
            .hasMatch());

    QFile log(dir.filePath(QStringLiteral("debug.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only "erste" reached the file, because file logging was off before the loop.
    EXPECT_EQ(log.readAll().count('\n'), 1);

    const QString saved = SaveTraceBuffer(dir.path());
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(QStringLiteral("debug")));
    EXPECT_LE(TraceTail(100).size(), 100);
    {
        TraceScope scope(QStringLiteral("TfrmSok.DoRealConnect"));
    }
    // A scope writes "A:" on entry and "E:" on exit. The buffer is full, so these are its last two
    // lines.
    EXPECT_TRUE(
        TraceBuffer().at(kTraceLines - 2).endsWith(QStringLiteral("A: TfrmSok.DoRealConnect")));
    EXPECT_TRUE(TraceBuffer().last().endsWith(QStringLiteral("E: TfrmSok.DoRealConnect")));
}
