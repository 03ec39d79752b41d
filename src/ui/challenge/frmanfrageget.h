#pragma once

// "Spielanfrage": a live challenge from a member who is online, answered at
// once. The dialog stays on top, brings the program to the front and closes
// when the challenger withdraws. InstallLiveChallenges makes one per
// challenge for a session.

#include "net/services.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TfrmAnfrageGet : public QDialog {
    Q_OBJECT
public:
    TfrmAnfrageGet(net::LiveService& live, const net::LiveChallenge& challenge,
                   QWidget* parent = nullptr);

    QString text() const;
    QString nick() const { return m_nick; }

    // The challenge's text: nick "mit" colour, the description, Chess960
    // and its start arrangement.
    static QString describe(const net::LiveChallenge& challenge);

private:
    net::LiveService& m_live;
    QString m_nick;
    QLabel* m_lblVon = nullptr;
    QPlainTextEdit* m_memText = nullptr;
    QPushButton* m_btnAnnehmen = nullptr;
    QPushButton* m_btnAblehnen = nullptr;
};

// Shows each incoming live challenge of the session in a TfrmAnfrageGet over
// parent; a withdrawn challenge closes it.
void InstallLiveChallenges(QWidget* parent, net::ClientSession& session);

} // namespace qv::ui
