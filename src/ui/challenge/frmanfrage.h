#pragma once

// "Spielanfrage Senden": sends a live challenge and waits for the answer.
// The live game's start line ends it with OK; the member's "Anfrage
// abbrechen" withdraws the challenge; the challenged member's refusal ends
// it with the refusal kept. It opens without blocking.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace qv::net {
class LiveService;
}

namespace qv::ui {

// What a live challenge asks for.
struct LiveChallengeOptions {
    QString colour = QStringLiteral("W"); // W, S or ?
    int seconds = 300;                    // per side; 0 without a clock
    int timeoutChoice = 1;                // 0 the game runs on, 1 it is lost
    int increment = 0;                    // seconds per move
    bool chess960 = false;
    QString backRank; // empty: drawn by the server
};

class TfrmAnfrage : public QDialog {
    Q_OBJECT
public:
    enum Outcome { Withdrawn = QDialog::Rejected, Started = QDialog::Accepted, Refused = 2 };

    TfrmAnfrage(net::LiveService& live, const QString& nick, const LiveChallengeOptions& options,
                QWidget* parent = nullptr);

    // Sends the challenge and shows the dialog.
    void send();
    // The refusal's two fields (the refusing nick and a reason, if any).
    QString refusedNick() const { return m_refusedNick; }
    QString refusedReason() const { return m_refusedReason; }
    QString startPayload() const { return m_startPayload; }

private:
    net::LiveService& m_live;
    QString m_nick;
    LiveChallengeOptions m_options;
    QLabel* m_lblText = nullptr;
    QPushButton* m_btnAbbrechen = nullptr;
    QString m_refusedNick, m_refusedReason, m_startPayload;
};

} // namespace qv::ui
