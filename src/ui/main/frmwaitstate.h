#pragma once

// The wait dialog: one status label while one request is answered (the
// login check, the profile, the mail templates). The answer ends it with
// OK or No; the asking window gets that through `finished`. It is shown
// with open(), so nothing waits inside a reply's handler.

#include <QDialog>

class QLabel;

namespace qv::ui {

class TfrmWaitState : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWaitState(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    QString status() const;
    // The reply arrived: OK (Accepted) or No (Rejected).
    void answer(bool ok);

private:
    QLabel* lbStatus = nullptr;
};

} // namespace qv::ui
