#pragma once

// The connection's status window: the current line in a label, every line
// of this connection attempt in a memo, and an OK button that appears when
// the attempt is over. At most one exists; it is made when the first line
// arrives and released when it closes.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

class TfrmState : public QDialog {
    Q_OBJECT
public:
    explicit TfrmState(QWidget* parent = nullptr);

    // Hides OK, adds the line to the memo, shows it in the label, shows the window.
    void setLine(const QString& text);
    // Adds the text to the label and the memo, shows the window.
    void append(const QString& text);
    // Shows the OK button and gives it the focus.
    void finish();
    // Closes the window unless it waits for its OK.
    void closeWindow();

    QString line() const;
    QString memoText() const;
    bool finished() const;

private:
    QLabel* lbState = nullptr;
    QPlainTextEdit* memState = nullptr;
    QPushButton* btnOK = nullptr;
};

} // namespace qv::ui
