#pragma once

// The game list of the main window: the tab strip, the grid sgSpiele over
// the game records, the summary, the open button, the preview of the
// selected game, the hover card and the context menu. It refreshes itself
// when the store says the games changed; what it asks of the server goes
// through the session services.

#include "ui/main/gamelistmodel.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTableView;
class QToolButton;

namespace qv::app {
struct AppState;
}
namespace qv::net {
class ClientSession;
class TWebClient;
} // namespace qv::net

namespace qv::ui {

// Paints the grid's cells as the two designs want them.
class TGameListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGameListDelegate(app::AppState& state, const GameListTexts& texts, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The background of an unselected row (row counts from 0 for the first
    // data row).
    static QColor rowColour(int design, int row);
    // The 16 x 16 symbol of a colour.
    static QPixmap colourSymbol(bool white);

private:
    app::AppState& m_state;
    const GameListTexts& m_texts;
};

// The preview state `Tminiprev`.
struct Tminiprev {
    QString id;
    QString white;
    QString black;
    QString fen;
    bool flipped = false;
    bool locked = false;
    bool stored = false;
    bool watched = false;
};

class TGameList : public QWidget {
    Q_OBJECT
public:
    TGameList(app::AppState& state, QWidget* parent = nullptr);
    ~TGameList() override;

    // Connects the list to the session; its store's changes refill it.
    void setSession(net::ClientSession* session);
    void setConnected(bool connected);

    // Rebuild the tabs, then Fill.
    void FillTabs(bool prompts);
    // Refill the grid for the selected tab.
    void Fill(bool prompts);
    // Enable and caption the open button, update the preview.
    void btnState();
    // Open the game in a game window, or bring its window forward.
    void btnSpiel(const QString& id, bool watched);

    // The selected row's game id and watched flag ("" when none).
    QString selectedId() const;
    bool selectedWatched() const;
    // Selects the row of a game id; false when it is not shown.
    bool selectGame(const QString& id);
    // Selects the tab of this caption and refills; false when absent.
    bool selectTab(const QString& caption);

    // Column widths: the set in use is saved back on a tab change and at close.
    void saveColumnWidths();

    // The preview panel.
    void showPreview(bool show);
    bool previewShown() const;
    void setPreviewLocked(bool locked);
    // Shows a game of the store in the preview.
    void previewGame(const QString& id, bool watched);
    const Tminiprev& miniprev() const { return m_prev; }

    // The hover card for a row and column of the grid (model coordinates),
    // near `globalPos`; hidden for a cell without a name.
    void showHoverCard(int proxyRow, int column, const QPoint& globalPos);
    QFrame* hoverCard() const { return pnlSgInfo; }
    QString hoverCardText() const;

    // Ending a watch: the selected watched game; `remove` also on the server.
    void endWatch(const QString& id, bool remove);

    // Widgets for the main window, tests and screenshots.
    QTabBar* tabs() const { return m_tabs; }
    QTableView* grid() const { return sgSpiele; }
    TGameListModel* model() const { return m_model; }
    TGameListProxy* proxy() const { return m_proxy; }
    QLabel* summary() const { return lbSummary; }
    QPushButton* openButton() const { return btnSpielzug; }
    QWidget* preview() const { return pnlprev; }
    QLabel* previewPicture() const { return imgPrev; }
    QWidget* tabPanel() const { return pnlTabs; }
    QWidget* tournamentLink() const { return pnlTurnierLink; }
    QWidget* watchEndPanel() const { return pnlWatchEnd; }
    QMenu* contextMenu() const { return mnuPList; }
    const GameListTabs& tabInfo() const { return m_tabInfo; }
    const GameListTexts& texts() const { return m_texts; }
    int movesExpected() const { return m_movesExpected; }

    // Language or design changed: texts looked up again, grid repainted.
    void retranslate();

Q_SIGNALS:
    // The tabs were rebuilt (the window menu lists them).
    void tabsRebuilt();
    // A rapid game asks to be opened (kind 2 of the question queue).
    void rapidGameQueued(const QString& id, const QString& opponent, const QString& date);
    // A message for the user, shown queued by the main window.
    void messageWanted(const QString& text);
    // Escape in the grid while connected.
    void chatFocusWanted();
    // The context menu asks for the user information of this nick.
    void userInfoWanted(const QString& nick);
    // "Bedenkzeitprotokoll" for the selected game.
    void thinkTimeLogWanted(const QString& gameId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void tabsClick(int index);
    void applyWidths(bool watchedSet);
    void updatePreviewPicture();
    void previewFromRecord(const QString& id, bool watched);
    void sgSpieleClickSort(int column);
    void sgSpieleContextMenu(const QPoint& pos);
    void btnWatchEndClick();
    void btnWatchClick();
    void edIdReturn();
    void imgPrevClick();
    void userDetailsArrived(const QStringList& lines);
    void refreshHoverCard(const QString& nick);
    void storeChanged();
    int currentRow() const; // model row of the selection, -1 when none
    net::TWebClient* web();
    const GameListTab* currentTab() const;

    app::AppState& m_state;
    net::ClientSession* m_session = nullptr;
    GameListTexts m_texts;
    GameListTabs m_tabInfo;
    bool m_refilling = false;
    bool m_connected = false;
    bool m_watchedSetActive = false;
    int m_movesExpected = 0;
    bool m_lastTabPending = true;
    bool m_fillQueued = false;
    int m_gridWidthSet = -1; // the width set the grid shows: 0 own, 1 watched, -1 none yet

    QWidget* pnlTabs = nullptr;
    QTabBar* m_tabs = nullptr;
    QTableView* sgSpiele = nullptr;
    TGameListModel* m_model = nullptr;
    TGameListProxy* m_proxy = nullptr;
    TGameListDelegate* m_delegate = nullptr;
    QLabel* lbSummary = nullptr;
    QPushButton* btnSpielzug = nullptr;
    QWidget* pnlWatchEnd = nullptr;
    QPushButton* btnWatchEnd = nullptr;
    QWidget* pnlTurnierLink = nullptr;
    QLabel* lbTurnierLink = nullptr;
    int m_shownWidth6 = 0;

    // preview
    QWidget* pnlprev = nullptr;
    QLabel* lbPrevTitle = nullptr;
    QLabel* imgPrev = nullptr;
    QToolButton* btnPrevLock = nullptr;
    QToolButton* btnPrevFlip = nullptr;
    QToolButton* btnPrevWatch = nullptr;
    QLineEdit* edPrevId = nullptr;
    QLineEdit* edPrevUser = nullptr;
    Tminiprev m_prev;
    void previewChosen(const Tminiprev& asked, int choice);

    // hover card
    QFrame* pnlSgInfo = nullptr;
    QLabel* lbSgInfo = nullptr;
    QLabel* imgSgInfo = nullptr;
    QString m_cardGame;
    QString m_cardNick;
    QHash<QString, QStringList> m_userCache;
    // Nicks asked for while connected, with when: each is asked once, and a
    // card that got no answer in time says so instead of waiting.
    QHash<QString, qint64> m_userAsked;

    QMenu* mnuPList = nullptr;
    net::TWebClient* m_web = nullptr;
};

} // namespace qv::ui
