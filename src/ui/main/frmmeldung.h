#pragma once

// The notice window for the server's notices (MSG): the text as the
// server sent it, and an OK button. Notices that arrive while it is open
// are added below the ones already shown, so none is lost.

#include <QDialog>

class QPlainTextEdit;

namespace qv::ui {

class TfrmMeldung : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMeldung(QWidget* parent = nullptr);

    void addNotice(const QString& text);
    QString text() const;

private:
    QPlainTextEdit* memMeldung = nullptr;
};

} // namespace qv::ui
