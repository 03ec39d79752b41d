/*
 * Builds the error window: a caption text, the path the trace was saved to, and the trace itself
 * in a read-only memo, with every widget named before TranslateForm is called.
 * HandleUnhandledException always writes the message to the trace first. Then, for any message but
 * one exact text, it calls ShowTraceDialog, which saves the trace buffer and opens the window
 * without blocking.
 */
#include "ui/main/except.h"

#include "app/trace.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qv::ui {

TfrmExcept::TfrmExcept(const QString& trace, const QString& savedTo, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExcept"));
    setWindowTitle(QStringLiteral("Fehler"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("Es ist ein Fehler aufgetreten. Das Protokoll wurde gespeichert:"), this);
    label->setObjectName(QStringLiteral("lbInfo"));
    layout->addWidget(label);
    auto* file = new QLabel(savedTo, this);
    file->setObjectName(QStringLiteral("lbFile"));
    // Selectable so that the member can copy the path of the saved log.
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(file);
    memTrace = new QPlainTextEdit(this);
    memTrace->setObjectName(QStringLiteral("memTrace"));
    memTrace->setReadOnly(true);
    memTrace->setPlainText(trace);
    memTrace->setMinimumSize(640, 360);
    layout->addWidget(memTrace);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    TranslateForm(objectName(), this);
}

QString TfrmExcept::traceText() const
{
    return memTrace->toPlainText();
}

void ShowTraceDialog(const QString& dir)
{
    // The trace is saved before the window opens, so the file exists even if the window is never
    // read; the returned name is what lbFile shows.
    const QString saved = app::SaveTraceBuffer(dir);
    // Opened without waiting: the fault happened inside some handler, which
    // must not sit in a nested event loop while the member reads.
    auto* dialog = new TfrmExcept(app::TraceTail(5000), saved);
    // The dialog has no parent, so it deletes itself on close rather than waiting for an owner.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void HandleUnhandledException(const QString& message, const QString& dir)
{
    app::WriteTrace(QStringLiteral("Exception: ") + message);
    // The message is compared after trimming surrounding whitespace and is otherwise exact; this
    // message has already been traced above but opens no window.
    if (message.trimmed() == QLatin1String("Leinwand/Bild erlaubt kein Zeichnen")) return;
    ShowTraceDialog(dir);
}

} // namespace qv::ui
