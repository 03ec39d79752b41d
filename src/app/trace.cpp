/*
 * Keeps a process-wide trace: each line is stamped with local time and kept in a deque capped at
 * kTraceLines. While file tracing is on, each line is also appended to the log file. The shared
 * state is a function-local static, created on first use.
 */
#include "app/trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <deque>

namespace qv::app {
namespace {

struct TraceState {
    std::deque<QString> lines;
    bool toFile = false;
    QString file;
};

TraceState& state()
{
    static TraceState s;
    return s;
}

} // namespace

namespace {

QString stamped(const QString& text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral(": ") + text;
}

void toBuffer(const QString& line)
{
    TraceState& s = state();
    s.lines.push_back(line);
    // The oldest lines go first, so the 5001st line drops the first one.
    while (s.lines.size() > static_cast<size_t>(kTraceLines))
        s.lines.pop_front();
}

void toFile(const QString& line)
{
    const TraceState& s = state();
    if (!s.toFile || s.file.isEmpty()) return;
    QFile f(s.file);
    // The file is opened for each line and closed when f goes out of scope, so no handle stays
    // open between lines.
    if (f.open(QIODevice::Append | QIODevice::Text)) f.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace

void WriteTrace(const QString& text)
{
    const QString line = stamped(text);
    toBuffer(line);
    toFile(line);
}

void WriteFrameTrace(const QString& whole, const QString& summary)
{
    toBuffer(stamped(summary));
    toFile(stamped(whole));
}

QString FrameSummary(const QString& label, const QString& frameText)
{
    QString code = frameText.left(3);
    for (QChar& c : code)
        if (!c.isLetterOrNumber()) c = QLatin1Char('?');
    // Example: label "in " and frame "M5;hello" give "in M5? (8 characters)".
    return label + code + QStringLiteral(" (%1 characters)").arg(frameText.size());
}

QStringList TraceBuffer()
{
    const TraceState& s = state();
    return QStringList(s.lines.begin(), s.lines.end());
}

QString TraceTail(int maxChars)
{
    const QString all = TraceBuffer().join(QLatin1Char('\n'));
    // The cut counts characters, so the tail may start inside a line.
    return all.size() > maxChars ? all.right(maxChars) : all;
}

void SetTraceFile(bool on, const QString& logFile)
{
    state().toFile = on;
    // An empty logFile keeps the earlier path, so switching tracing off and on again resumes the
    // same file.
    if (!logFile.isEmpty()) state().file = logFile;
}

QString SaveTraceBuffer(const QString& dir)
{
    const QString path =
        QDir(dir).filePath(QStringLiteral("debug") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
                           QStringLiteral(".log"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return {};
    for (const QString& line : state().lines)
        f.write((line + QLatin1Char('\n')).toUtf8());
    // QSaveFile writes to a temporary file, and only commit puts it at path, so a failed save
    // leaves no partial log there.
    return f.commit() ? path : QString();
}

void ClearTrace()
{
    state().lines.clear();
}

TraceScope::TraceScope(QString name) : m_name(std::move(name))
{
    WriteTrace(QStringLiteral("A: ") + m_name);
}

TraceScope::~TraceScope()
{
    // Runs during stack unwinding as well, so a scope left by an exception still traces its exit.
    WriteTrace(QStringLiteral("E: ") + m_name);
}

} // namespace qv::app
