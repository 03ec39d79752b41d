#pragma once

// TfrmBZP: the think-time log of one correspondence game ("Bedenkzeit-
// protokoll"). The server sends every row, marker and colour as BZP lines;
// the window lays them out: information lines at the top, the move table
// with both players' moves, dates, durations and accounts, the vacations,
// the think-time claims and a time line with the moves and vacations.
//
// There is at most one log window. Lines arrive through the game service
// while it exists and are dropped otherwise. Opening it again (another game
// or the same) clears it and asks again.

#include "store/saveobj.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QTableWidget;
class QTimer;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TZeitachse;

class TfrmBZP : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBZP(net::ClientSession& session, QWidget* parent = nullptr);
    ~TfrmBZP() override;

    // Applies one BZP line (its fields, the kind first).
    void BZPZeile(const QStringList& fields);
    // Empties the tables, the time line and the information lines' count.
    void clearLog();
    // "Lade Daten ..." over the hidden move table until the end line.
    void setLoading(bool loading);
    bool loading() const;

    // For the tests and the screenshots.
    QTableWidget* moveTable() const { return sg2; }
    QTableWidget* vacationTable() const { return sgu; }
    QTableWidget* claimTable() const { return sgRek; }
    TZeitachse* timeline() const { return m_timeline; }
    QWidget* vacationPanel() const { return pnlUrlaub; }
    QWidget* claimPanel() const { return pnlBZReklam; }
    QString NameWeiss() const { return m_nameWeiss; }
    QString NameSchwarz() const { return m_nameSchwarz; }
    int InfoZeilen() const { return m_infoZeilen; }
    store::TDateTime SpielStart() const { return m_spielStart; }
    store::TDateTime LetztesZugDatum() const { return m_letztesZugDatum; }
    QPushButton* zoomInButton() const { return btnZoomIn; }
    QPushButton* zoomOutButton() const { return btnZoomOut; }
    // One step of the zoom timer: up (Zoom In) or down.
    void zoomStep(bool in);

    // Sorts the move table by a column (case ignored), as a click on its header.
    void sortByColumn(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void applyDesign();
    void setHeaders();
    void layoutColumns();
    void addInfoLine(const QString& name, const QString& value);
    void placeMove(store::TDateTime date, const QString& caption, bool white);
    void applyLine(const QStringList& fields);
    void finish(const QString& message);

    net::ClientSession& m_session;
    QString m_nameWeiss, m_nameSchwarz;
    store::TDateTime m_spielStart = 0;
    store::TDateTime m_letztesZugDatum = 0;
    int m_infoZeilen = 0;
    // Rows of the log that could not be read, and what was wrong with the first.
    int m_badRows = 0;
    QString m_firstBadRow;
    bool m_zoomIn = true;

    QWidget* pnlTop = nullptr;
    QLabel* LabelX = nullptr;
    QLabel* LabelTXT = nullptr;
    QWidget* pnlSGT = nullptr;
    QLabel* pnlW = nullptr;
    QLabel* pnlS = nullptr;
    QTableWidget* sg2 = nullptr;
    QLabel* pnlLoad = nullptr;
    QStackedLayout* m_tableStack = nullptr;
    QWidget* pnlUrlaub = nullptr;
    QTableWidget* sgu = nullptr;
    QWidget* pnlBZReklam = nullptr;
    QTableWidget* sgRek = nullptr;
    TZeitachse* m_timeline = nullptr;
    QLabel* m_legend[4] = {};
    QPushButton* btnZoomIn = nullptr;
    QPushButton* btnZoomOut = nullptr;
    QPushButton* btnAnfang = nullptr;
    QPushButton* btnHeute = nullptr;
    QPushButton* btnEnde = nullptr;
    QMenu* m_gridMenu = nullptr;
    QTimer* m_zoomTimer = nullptr;
    QTimer* m_repaintTimer = nullptr;
    QColor m_gridLine, m_panel, m_label, m_window;
};

// Opens the log of a game (logged in only; otherwise "Nichtverbunden").
void ZeigeBZP(QWidget* parent, net::ClientSession& session, const QString& gameId);
// The log window, or null.
TfrmBZP* BZPWindow();
// The game id of the last request; empty once the window is gone.
QString BZPSpielID();

} // namespace qv::ui
