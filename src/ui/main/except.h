#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace qv::ui {

// The error window: the end of the trace log, read-only, for the user to
// copy into a report.
class TfrmExcept : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExcept(const QString& trace, const QString& savedTo, QWidget* parent = nullptr);
    QString traceText() const;

private:
    QPlainTextEdit* memTrace = nullptr;
};

// Saves the trace buffer to dir/"debug" + yyyyMMddhhmmss + ".log" and shows
// TfrmExcept modally with the last 5000 characters. Unattended runs only save.
void ShowTraceDialog(const QString& dir);

// What the program does with an exception that escaped an event handler:
// traces "Exception: " + message and, unless it is the one harmless
// painting message, calls ShowTraceDialog.
void HandleUnhandledException(const QString& message, const QString& dir);

} // namespace qv::ui
