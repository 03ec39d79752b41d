#pragma once

// TfrmSchachProbe ("Schach zum probieren"): a free analysis board. Both
// sides move, the notation keeps variations, and what was played can be
// copied, saved as a picture, a FEN, a PGN file or a game database. Nothing
// done here reaches the server or a game.
//
// Two roles: the test board of a game window (one per game window, filled
// with its game, only hidden when closed), and up to five numbered free test
// windows (TestWindowSlots, the main window's "FT" entries) made for the
// start position, a chat position or a theme game, freed when closed.
//
// Analysis: the built-in engine on its worker thread (a suggestion with its
// trace, stoppable), and optionally an external UCI engine (Stockfish by
// default) with depth, score from White's view, speed and the principal
// variation, whose best move can be played on the board.

#include "chess/schachbrett.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;

namespace qv::net {
class ClientSession;
}
namespace qv::widgets {
class EngineRunner;
class TBrett;
class TNotation;
class UciEngine;
struct UciInfo;
enum class UciError;
} // namespace qv::widgets
namespace qv::chess {
struct EngineResult;
}

namespace qv::ui {

class TfrmSchach1;

class TfrmSchachProbe : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSchachProbe(net::ClientSession& session, QWidget* parent = nullptr);
    ~TfrmSchachProbe() override;

    // Fills the board: either a start position (FEN) or a game text (PGN).
    void ZeigeTestbrett(const QString& nameWeiss, const QString& nameSchwarz, bool weissAmZug,
                        const QString& fen, const QString& spieltext, bool ausrichtung);
    // "Testpartie zurücksetzen": fills it again with the kept values.
    void reset();
    void Drehen();

    int TestSlot() const { return m_testSlot; }
    void setTestSlot(int slot) { m_testSlot = slot; }
    void setC960Daten(const chess::TFischerInfo& info);

    // Save menu actions (the dialogs ask for the file first).
    bool saveAsPgn(const QString& fileName);
    bool saveBoardPicture(const QString& fileName);

    // Built-in engine: analyses the shown position; the suggestion and the
    // trace appear in the engine panel.
    void startBuiltInAnalysis();
    void stopBuiltInAnalysis();
    // External engine.
    void startUci();
    void stopUci();
    void playBestMove();
    // Makes a move as a hand on the board would (promotion kind 2..5, 0 a
    // queen); false when it is not legal here.
    bool playMove(int from, int to, int promotionKind = 0);
    void setUciHandshakeTimeout(int ms);

    // For the tests and the screenshots.
    widgets::TBrett* board() const { return m_brett; }
    widgets::TNotation* notation() const { return m_notation; }
    widgets::UciEngine* uci() const { return m_uci; }
    widgets::EngineRunner* engine() const { return m_engine; }
    QString checkText() const;
    QString statusText() const;
    QString uciText() const;
    QString engineText() const;
    QString fileLabel(int index) const;
    QString rankLabel(int index) const;
    bool WeissUnten() const { return m_weissUnten; }
    bool AmZugWeiss() const { return m_amZugWeiss; }
    bool whiteMarkerShown() const;
    QString currentFen() const;

Q_SIGNALS:
    // A free test window closed (its slot is free again).
    void closedWindow();
    // The last message box text, also for the tests.
    void messageShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void buildMenus();
    void connectBoard();
    void layoutBoard();
    void applyAppearance(int square);
    void afterMove();
    void boardMoveDone();
    void checkPosition(bool onOpening);
    void showTurn();
    void BlinkSchachAn();
    void BlinkSchachAus();
    void setBoardFromNotation();
    void message(const QString& text);
    void messageLater(const QString& text);
    void uciInfo(const widgets::UciInfo& info);
    void uciError(widgets::UciError error, const QString& detail);
    void uciFollowPosition();
    void uciAnalyseNow();
    void engineFinished(const chess::EngineResult& result);
    void chooseEnginePath();
    const chess::TFischerInfo* fischer() const;

    net::ClientSession& m_session;
    int m_testSlot = 0;
    QString m_nameWeiss, m_nameSchwarz;
    bool m_amZugWeiss = true;
    QString m_testStellung;
    QString m_testSpieltext;
    bool m_ausrichtung = true;
    bool m_weissUnten = true;
    chess::TFischerInfo m_c960Daten;
    bool m_inLayout = false;
    QString m_bestMove;
    bool m_uciFollowQueued = false;

    widgets::TBrett* m_brett = nullptr;
    widgets::TNotation* m_notation = nullptr;
    widgets::EngineRunner* m_engine = nullptr;
    widgets::UciEngine* m_uci = nullptr;
    QWidget* pnlFeld = nullptr;
    QWidget* m_notationArea = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_lblWeiss = nullptr;
    QLabel* m_lblSchwarz = nullptr;
    QLabel* m_markerWeiss[2] = {};
    QLabel* m_markerSchwarz[2] = {};
    QLabel* m_filesTop[8] = {};
    QLabel* m_filesBottom[8] = {};
    QLabel* m_ranksLeft[8] = {};
    QLabel* m_ranksRight[8] = {};
    QLabel* lbSchach = nullptr;
    QLabel* m_lblStatus = nullptr;
    QLabel* m_lblEngine = nullptr;
    QLabel* m_lblUci = nullptr;
    QPushButton* m_btnEngine = nullptr;
    QPushButton* m_btnUci = nullptr;
    QPushButton* m_btnBest = nullptr;
    QToolButton* m_btnSpeichern = nullptr;
    QToolButton* m_btnFenster = nullptr;
    QMenu* m_mnuSpeichern = nullptr;
    QTimer* tmSchach = nullptr;
    bool m_schachAn = false;
};

// The last PGN file chosen on any test board; cleared when a test board
// window is created.
extern QString LetzteTestPgnDatei;

// A free test window with a position, e.g. from a chat diagram link: "Fehler
// fen" and an empty board for a position that cannot be read. Null when all
// five free test windows are open (the "SieHabenSchon" message is shown).
TfrmSchachProbe* OpenFreeTestBoard(net::ClientSession* session, const QString& fen);
// The main window's empty test window (the start position).
TfrmSchachProbe* OpenEmptyTestBoard(net::ClientSession& session);
// A theme game of the game search in a free test window.
TfrmSchachProbe* OpenThemeTestBoard(net::ClientSession& session, const QString& caption,
                                    const QString& menuCaption, const QString& pgn,
                                    bool whiteToMove);
// The game window's test board: created, filled, raised or filled again.
TfrmSchachProbe* OpenGameTestBoard(TfrmSchach1& gameWindow, net::ClientSession& session);
// The game window's test board if it has one.
TfrmSchachProbe* GameTestBoard(const TfrmSchach1& gameWindow);

} // namespace qv::ui
