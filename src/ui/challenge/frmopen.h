#pragma once

// "Partie beginnen": where a member starts a game. Three pages behind three
// big buttons (keys 1, 2, 3): a member search to challenge someone to a
// correspondence game, the live page (built by the live games code), and
// the public challenges anyone may accept. One window at a time.

#include "protocol/messages.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TfrmAnfSenden;

class TfrmOpen : public QDialog {
    Q_OBJECT
public:
    enum Page { SearchPage = 0, LivePage = 1, OpenPage = 2 };

    TfrmOpen(net::ClientSession& session, QWidget* parent = nullptr);

    net::ClientSession& session() const { return m_session; }
    void showPage(Page page);
    Page page() const;
    // Puts nick into the search (correspondence) or selects it on the live page.
    void preselect(const QString& nick, bool live);

    // Actions of the controls, as a user triggers them.
    void btnSucheClick();
    void btnAnfrageClick();
    void btnAnnehmenClick();
    void btnAusschreibenClick();
    void requestOpenPage(int page);

    // The rows of the search grid without the spare row; of the public
    // challenges, their IDs.
    int resultCount() const;
    QStringList openChallengeIds() const;
    QString status() const;
    QPointer<TfrmAnfSenden> sendingDialog() const { return m_sending; }

    std::array<QPushButton*, 3> pageButtons{};
    QStackedWidget* pages = nullptr;
    QTabWidget* tabSuche = nullptr;
    QLineEdit* edNick = nullptr;
    QLineEdit* edVorname = nullptr;
    QLineEdit* edNachname = nullptr;
    QLineEdit* edEmail = nullptr;
    QSpinBox* edMinStaerke = nullptr;
    QSpinBox* edMaxStaerke = nullptr;
    QSpinBox* edMinElo = nullptr;
    QSpinBox* edMaxElo = nullptr;
    QPushButton* btnSuche = nullptr;
    QTableWidget* sg = nullptr;
    QPushButton* btnAnfrage = nullptr;
    QWidget* livePage = nullptr;
    QTableWidget* sgOpenAnf = nullptr;
    QComboBox* cbSeite = nullptr;
    QLabel* lbVon = nullptr;
    QPushButton* btnAnnehmen = nullptr;
    QPushButton* btnAusschreiben = nullptr;
    QPushButton* btnAktualisieren = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void userFound(const qv::protocol::reply::UserFound& user);
    void openChallenge(const qv::protocol::reply::OpenChallenge& challenge);
    void openChallengePages(int pages);
    void openChallengesFinished();
    void updateSearchButtons();
    void updateOpenButtons();
    void clearSearchFields();
    void addSpareRow();
    QString selectedOpenChallenger() const;

    net::ClientSession& m_session;
    QLabel* lbStatus = nullptr;
    QPointer<TfrmAnfSenden> m_sending;
    bool m_openLoaded = false;
    int m_openPage = 1;
};

// Opens the window (or brings the open one forward) on its search page, or
// with nick preselected on the search or the live page. The user list's
// context menu calls it.
TfrmOpen* ShowOpenWindow(net::ClientSession& session, const QString& nick = {},
                         bool livePage = false, QWidget* parent = nullptr);
// The open window, or null.
TfrmOpen* OpenWindow();

} // namespace qv::ui
