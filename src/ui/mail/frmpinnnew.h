#pragma once

// `TfrmPinnNew` ("Pinnwandzettel schreiben"): one line of at most
// kMaxNoteLength characters for the pinboard. As in the write dialog, a
// longer text is kept and OK stays off until it fits.

#include <QDialog>

#include <functional>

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
    // Runs on OK; the dialog closes only when it returns true, so that what
    // could not be stored is still there to try again.
    void setAcceptCheck(std::function<bool()> check) { m_acceptCheck = std::move(check); }

private:
    void updateState();

    QLineEdit* edPinn;
    QLabel* lbNoch;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    std::function<bool()> m_acceptCheck;
};

} // namespace qv::ui
