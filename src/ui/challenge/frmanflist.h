#pragma once

// "Partie - Anfragen ...": the correspondence challenges addressed to the
// member, answered with yes or no (and a reason). Answers wait in the store
// and are sent when the window closes while connected, else at the next
// synchronisation. TfrmFenView shows a challenge's start position.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TfrmFenView : public QDialog {
    Q_OBJECT
public:
    // fen: a FEN or a Chess960 back rank.
    TfrmFenView(const QString& fen, QWidget* parent = nullptr);
    QString sideText() const;
    QString castlingText() const;

private:
    QLabel* m_side = nullptr;
    QLabel* m_castling = nullptr;
};

// The castling line of the FEN view: "weiß 0-0 0-0-0 " style per side, or
// "./." for a side without rights; empty when the FEN does not read.
QString FenViewCastling(const QString& fen);

class TfrmAnfList : public QDialog {
    Q_OBJECT
public:
    TfrmAnfList(net::ClientSession& session, QWidget* parent = nullptr);

    net::ClientSession& session() const { return m_session; }
    // Fills the list from the store's received challenges.
    void reload();
    // Set while the end of a synchronisation waits for this window.
    void setSyncWaiting(bool on) { m_syncWaiting = on; }
    bool syncWaiting() const { return m_syncWaiting; }

    QStringList entries() const;
    bool oldFormatShown() const;
    QString detailText() const;
    QString gameType() const;
    QString startPosition() const;
    bool startPositionShown() const;
    QPointer<TfrmFenView> fenView() const { return m_fenView; }

    // Actions of the controls, as a user triggers them.
    void selectEntries(const QList<int>& rows);
    void btnAnnehmenClick();
    void btnAblehnenClick();
    void btnFenClick();

    QListWidget* lbAnfragen = nullptr;
    QPushButton* btnAnnehmen = nullptr;
    QPushButton* btnAblehnen = nullptr;
    QPushButton* btnSchliessen = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        std::string line;
        bool unreadable = false;
    };
    void showFocused();
    void updateButtons();
    QList<int> selectedRows() const;
    // The row of an unselected challenge from the same member that arrived
    // before one of rows, or -1.
    int olderUnanswered(const QList<int>& rows) const;
    // False (after saying so and selecting the older challenge) when rows
    // would be answered before an older challenge of the same member.
    bool answerOrderKept(const QList<int>& rows);
    // Takes the entries of rows off the received list and the window,
    // queueing the answer made for each in the order the challenges arrived.
    void answer(const QList<int>& rows, bool accept, const QString& reason);
    bool confirmClose();
    void finish();

    net::ClientSession& m_session;
    std::vector<Entry> m_entries;
    bool m_syncWaiting = false;
    bool m_finished = false;
    bool m_closeConfirmed = false;
    bool m_answering = false;
    QLabel* lbAlt = nullptr;
    QLabel* lbTyp = nullptr;
    QLabel* lbBedingungen = nullptr;
    QPlainTextEdit* memText = nullptr;
    QWidget* pnlFen = nullptr;
    QLineEdit* edFen = nullptr;
    QPushButton* btnFen = nullptr;
    QPointer<TfrmFenView> m_fenView;
};

// Opens the list of received challenges (or brings the open one forward).
// syncWaiting: the end of a synchronisation waits for the answer, which
// the window gives when it closes.
TfrmAnfList* ShowChallengeList(net::ClientSession& session, QWidget* parent = nullptr,
                               bool syncWaiting = false);
// The open list window, or null.
TfrmAnfList* ChallengeListWindow();

} // namespace qv::ui
