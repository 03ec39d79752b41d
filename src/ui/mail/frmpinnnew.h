#pragma once

// `TfrmPinnNew` ("Pinnwandzettel schreiben"): one line of at most
// kMaxNoteLength characters for the pinboard. As in the write dialog, a
// longer text is kept and OK stays off until it fits.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

inline constexpr int kMaxNoteLength = 200;

class TfrmPinnNew : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPinnNew(QWidget* parent = nullptr);

    // The trimmed note.
    QString text() const;
    QLineEdit* noteEdit() const { return edPinn; }
    QLabel* counterLabel() const { return lbNoch; }
    QPushButton* okButton() const { return btnOK; }

private:
    void updateState();

    QLineEdit* edPinn;
    QLabel* lbNoch;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

} // namespace qv::ui
