#pragma once

// One window, four server lists fetched page by page: the search for
// correspondence games ("Partien anschauen"), the live games now played
// ("Livepartien verfolgen"), the theme library ("Themenbibliothek", also a
// modal picker for the challenge dialog) and the rating list ("QV ELO
// Rangliste"). At most one window exists; opening any mode reuses it.

#include "protocol/messages.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

// The request text of a game search; empty when a needed field is empty
// (the window then shows "msgdatagef"). selection is the code 1 to 4.
QString SViewGameRequest(int selection, const QString& page, const QString& first,
                         const QString& second, int resultFilter);
// The request text of a theme search (no closing ";").
QString SViewThemeRequest(const QString& page, const QString& shortName, const QString& name,
                          const QString& moves);
// Field 4 of a theme line: the second blank-separated word of each item,
// each followed by one blank.
QString SViewThemeMoves(const QString& list);
// The players of a live list line: White and Black, trimmed.
QPair<QString, QString> SViewLivePlayers(const QString& players);
// The PGN text a theme opens with in a test board.
QString SViewThemePgn(const QString& moves);

class TfrmSView : public QDialog {
    Q_OBJECT
public:
    enum Mode { GameSearch = 0, LiveGames = 1, Themes = 2, RatingList = 3 };

    TfrmSView(net::ClientSession& session, QWidget* parent = nullptr);

    // Sets up a mode as the main window's menu entries do (no request yet
    // in the game search; the live list, the first theme page and the
    // first rating page are asked for at once).
    void openMode(Mode mode);
    Mode mode() const { return m_mode; }
    bool loading() const;

    QTableWidget* grid() const { return sg; }
    // The texts of column c in the rows that hold a line.
    QStringList column(int c) const;
    QString pageText() const;

    // Actions of the controls, as a user triggers them.
    void btnSearchClick();
    void btnPrevClick();
    void btnNextClick();
    void btnoClick();
    void watchSelected();
    void watchAll();

    // The theme picker's result: its number (-1 when cancelled) and name.
    int pickedTheme() const { return m_picked; }
    QString pickedName() const { return m_pickedName; }
    void setPicker(bool on);

    QComboBox* cbwahl = nullptr;
    QLineEdit* ed1 = nullptr;
    QLineEdit* ed2 = nullptr;
    QComboBox* cbErgebnis = nullptr;
    QLineEdit* edKurz = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edZuege = nullptr;
    QComboBox* cbSeite = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnWatch = nullptr;
    QPushButton* btno = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnclose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectServices();
    void clearGrid();
    void addRow(const QStringList& cells);
    void setPages(const QString& count);
    void updateButtons();
    void filterLayout();
    void searchEnded(const QString& code);
    void liveRow(const qv::protocol::reply::LiveGameLine& row);
    void beginLoading();
    void endLoading();
    void search();
    bool requireLogin();
    int selectedRow() const;

    net::ClientSession& m_session;
    Mode m_mode = GameSearch;
    bool m_picker = false;
    int m_picked = -1;
    QString m_pickedName;
    QStackedWidget* m_filter = nullptr;
    QWidget* m_pageBar = nullptr;
    QLabel* lbAnz = nullptr;
    QLabel* lbColon = nullptr;
    QLabel* lbErgebnis = nullptr;
    QLabel* m_loadingPanel = nullptr;
    QTimer* m_loadingTimer = nullptr;
    QTableWidget* sg = nullptr;
    QMenu* m_watchMenu = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
};

// The entry points of the main window's "&Partien" menu.
TfrmSView* ShowGameSearch(QWidget* parent, net::ClientSession& session, TfrmSView::Mode mode);
// The challenge dialog's theme picker: the theme number (or -1) and its name.
int PickTheme(QWidget* parent, net::ClientSession& session, QString* name);
TfrmSView* SearchWindow();

// How an open button reaches the game windows (view or follow a server
// game) and the test boards (a theme); set by the program's wiring.
// Opens a game from the server in a game window; false when none was
// opened (no free window, already followed), after saying so.
using ServerGameViewer = std::function<bool(const QString& id, const QString& white,
                                            const QString& black, bool fromWindow, bool follow)>;
void SetServerGameViewer(ServerGameViewer viewer);
using ThemeBoardOpener = std::function<void(const QString& caption, const QString& menuCaption,
                                            const QString& pgn, bool whiteToMove)>;
void SetThemeBoardOpener(ThemeBoardOpener opener);

} // namespace qv::ui
