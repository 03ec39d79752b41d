#pragma once

// The trace log: every line stamped "yyyy-mm-dd hh:nn:ss: ", the last 5000
// kept in memory and, with "-DEBUG", appended to "debug.log". Important
// operations trace "A: " + class.operation on entry and "E: " on exit.
//
// The log is process-wide on purpose: every layer above the cores writes to
// it, and a crash report must show what all of them did.

#include <QString>
#include <QStringList>

namespace qv::app {

inline constexpr int kTraceLines = 5000;

// Stamps `text`, appends it to TraceBuffer (dropping the oldest line beyond
// 5000) and, when file tracing is on, to the debug log file.
void WriteTrace(const QString& text);

// A protocol frame (or a text from the wire): the debug log file, which the
// member switches on, gets `whole` as before; the in-memory buffer, which a
// fault saves and shows without asking ("debug<time>.log", the fault
// window), gets only `summary` (command code and length), so mail bodies,
// chat lines and profiles never land in a file the member did not ask for.
void WriteFrameTrace(const QString& whole, const QString& summary);

// The summary of a frame for WriteFrameTrace: label, the command code and
// the length in characters.
QString FrameSummary(const QString& label, const QString& frameText);

// A copy of the in-memory lines, oldest first.
QStringList TraceBuffer();

// The last `maxChars` characters of the buffer as one text (lines joined by "\n").
QString TraceTail(int maxChars = 5000);

// Switches appending to `logFile` (normally "debug.log" in the data root) on or off.
void SetTraceFile(bool on, const QString& logFile = {});

// Writes the buffer to dir/"debug" + yyyyMMddhhmmss + ".log" and returns the
// path, or an empty text when it cannot be written.
QString SaveTraceBuffer(const QString& dir);

// Empties the buffer (tests).
void ClearTrace();

// Traces "A: name" now and "E: name" when the scope ends.
class TraceScope {
public:
    explicit TraceScope(QString name);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    QString m_name;
};

} // namespace qv::app
