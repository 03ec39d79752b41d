#pragma once

// "Anfrage wird gesendet ...": shows that a request is on its way to the
// server and, when the answer comes, the answer; its OK button stays
// disabled until then. It opens without blocking and frees itself when
// closed. Game windows (abort, think-time claim) and the challenge windows
// use it.

#include "net/nettypes.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace qv::net {
class ChallengeService;
}

namespace qv::ui {

class TfrmAnfSenden : public QDialog {
    Q_OBJECT
public:
    // The answer arrives through the service's sendingReply.
    TfrmAnfSenden(net::ChallengeService& replies, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const;
    QPushButton* okButton() const { return m_btnOK; }
    // The server's answer: its text into the label, OK enabled.
    void replyArrived(const net::NetText& text);

private:
    QLabel* m_lblText = nullptr;
    QPushButton* m_btnOK = nullptr;
};

} // namespace qv::ui
