#pragma once

// TfrmSchach1: the game window. Seven exist for the whole run (the live
// window and six slot windows); each shows one game at a time and is only
// hidden when closed. A correspondence game is loaded from its record and
// move file (OfflShowWith) and refreshed in place when new moves arrive; a
// move the member makes stays the window's pending action until it is
// written to the move outbox on sending or closing.
//
// Board and notation: the notation holds the game; the board shows the
// position of the notation's current move. Moves from the store are applied
// to the notation first and the board follows it.

#include "chess/schachbrett.h"
#include "store/spieleobj.h"
#include "ui/game/gamesequences.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QAction;
class QBoxLayout;
class QKeyEvent;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace qv::net {
class ClientSession;
class TWebClient;
enum class StoreList;
} // namespace qv::net
namespace qv::widgets {
class TBrett;
class TNotation;
class TTimeLabel;
} // namespace qv::widgets

namespace qv::ui {

class TfrmAnfSenden;

// Window modes (FensterModus).
enum TFensterModus : int {
    fmLive = 0,
    fmFern = 1,
    fmAnsicht = 2,
    fmLiveVerfolgen = 3,
    fmFernBeobachten = 4,
};

class TfrmSchach1 : public QWidget {
    Q_OBJECT
public:
    // slot 0 is the live window, 1..6 the slot windows.
    TfrmSchach1(net::ClientSession& session, int slot, QWidget* parent = nullptr);
    ~TfrmSchach1() override;

    // --- Loading and showing ---------------------------------------------
    // moves: the move file's lines (shorter ones already dropped);
    // outboxMove/sequence/index: the queued own move of game state 3.
    void OfflShowWith(const store::TSpieleObj& game, const QStringList& moves, bool refresh,
                      const QString& outboxMove, const QString& acceptedSequence,
                      const QString& acceptedIndex, bool show, int spielStat,
                      const QStringList& proposedSequences);
    void ViewShowWith(bool followLive, const QString& white, int slot, const QString& gameId,
                      const QString& black);
    void InitBrettNota(bool clearMoves, const QString& fen);
    void SetPartieDaten(bool live);
    void zeigedran();
    void Brettdrehen1Click();
    void ResetFenster();
    // Reads the game's files again and refreshes the window when the store
    // says more moves or another result; false when it could not (out of
    // step: "SpielstandErr").
    bool RefreshFromStore();
    // Applies a move text (plus comment part) for the given side; false (after
    // "msgzugfehler") when it is illegal or unreadable.
    bool zovmove(const QString& text, bool moverWhite);

    // --- Move entry and sending -------------------------------------------
    int GetHalbZugNr() const;
    bool btnUndoClick();
    void DoBtnSend(bool closeAfterwards);
    void VersucheZugZuSenden();
    void btnRemisClick();
    void btnabbrClick();
    void btnAbbrechenClick();
    void btnWatchClick();
    void abortOrClaim(bool claim);

    // --- Conditional move sequences (gamewindowsequences.cpp) -------------
    void btnZFstartClick();
    void btnZFEndClick();
    void mnuZeigemeineZugfClick();
    void btnZFsClick();
    // True, after its notice, while a sequence is being recorded: sending,
    // closing and going to the next game stop then.
    bool ZFAufnahmeLaeuft();
    // The accepted proposed sequence becomes part of the pending action.
    void ZFAnnehmen(const QString& id, int lastIndex);
    bool ZFAufnahme() const { return m_zf.aufnahme; }
    const QList<SequenceRecord>& MeineZugfolgen() const { return m_zf.meineZugfolgen; }
    QString ZFAngenommen() const { return m_zfAngenommen; }
    QString ZFBisZug() const { return m_zfBisZug; }

    // --- State for the registry, the tests and the screenshots ------------
    int slot() const { return m_slot; }
    int FensterModus() const { return m_modus; }
    QString SpielID() const { return m_spielId; }
    bool DarfZiehen() const { return m_darfZiehen; }
    bool AktionOffen() const { return m_aktionOffen; }
    QString AusgangZug() const { return m_ausgangZug; }
    QString AusgangAktion() const { return m_ausgangAktion; }
    bool WeissUnten() const { return m_weissUnten; }
    int RemisStatus() const { return m_remisStatus; }
    // The opponent's live draw offer as the draw panel shows it (empty when
    // no offer stands there).
    QString drawOfferText() const;
    // The live game's open question in its panel (empty when none).
    QString liveQuestionText() const;
    bool anyEndFlag() const
    {
        return m_endeVerloren || m_endeGewonnen || m_endePatt || m_endeFertig;
    }
    bool EndeGewonnen() const { return m_endeGewonnen; }
    bool EndeVerloren() const { return m_endeVerloren; }
    const QStringList& Zugliste() const { return m_zugliste; }
    int appliedMoves() const { return m_appliedMoves; }
    QString noticeText() const;
    bool noticeVisible() const;
    void closeNotice();
    QString menuCaption() const { return m_menuCaption; }
    QString NameWeiss() const { return m_nameWeiss; }
    QString NameSchwarz() const { return m_nameSchwarz; }
    // The game's Chess960 castling record, null for a standard game.
    const chess::TFischerInfo* C960Daten() const
    {
        return m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    }

    widgets::TBrett* board() const { return m_brett; }
    widgets::TNotation* notation() const { return m_notation; }
    // The small clocks of a rapid game: above and below the board.
    widgets::TTimeLabel* clockAbove() const { return m_clkOben; }
    widgets::TTimeLabel* clockBelow() const { return m_clkUnten; }

    // --- Live game and clocks (gamelive.cpp, gameclocks.cpp) ----------------
    void LiveShowWith(const QString& opponent, bool userWhite, const QString& backRank,
                      bool chess960, int seconds);
    // The opponent's move line (ZUG) and the echo of the member's own (ZKO).
    void OtherZug(const QString& line);
    void CheckMyZug(const QString& line);
    void StopSpiel();
    void LiveSpielEnde(const QString& result, int reason);
    // A followed live game: the clocks after its last move (the side to
    // move's runs), and its end.
    void LiveVerfolgenUhren(int whiteSeconds, int blackSeconds);
    void LiveVerfolgenEnde(const QString& result, int reason);
    // Sets both clocks; referenceTime is the moment the times were true
    // (a TDateTime); returns the whole seconds passed since.
    int SetzeUhren(int whiteSeconds, int blackSeconds, double referenceTime);
    void StarteUhr(int elapsed);
    // A private chat line with the live opponent (own: written by the member).
    void PrivatChatZeile(const QString& nick, const QString& text, bool own);
    bool SpielLaeuft() const { return m_spielLaeuft; }
    bool UhrenAktiv() const { return m_uhrenAktiv; }
    QString Gegner() const { return m_gegner; }
    bool MeineFarbe() const { return m_meineFarbe; }
    // The labels that are White's and Black's clock now (big or small).
    widgets::TTimeLabel* whiteClock() const;
    widgets::TTimeLabel* blackClock() const;
    widgets::TTimeLabel* bigClockWhite() const { return m_timew; }
    widgets::TTimeLabel* bigClockBlack() const { return m_times; }
    bool bigClocksShown() const;
    QPlainTextEdit* messageBox() const { return m_edMessag; }
    QPlainTextEdit* receivedBox() const { return m_memNachricht; }
    // The rapid settings panel (pnlGDRapid).
    void ZeigeRapidEinstellungen();
    bool rapidPanelVisible() const;
    void btnYesDelGameClick();
    // The web requests of the window (the game's page with the web login).
    net::TWebClient* web();

Q_SIGNALS:
    // The window was hidden and its slot freed.
    void closedWindow(qv::ui::TfrmSchach1* window);
    // "Schließen & zur nächsten Partie" chose this own game.
    void nextGameWanted(const QString& gameId);
    // The live window was configured for a game with the opponent, or closed.
    void liveGameShown(const QString& opponent);
    void liveWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void buildMenu();
    void connectServices();
    void StelleModusEin();
    bool FormCloseQuery();
    void FormClose();
    void applyBoardSize();
    void placeCaptureRows();
    void AddSchlagFigur(int piece);
    void clearCaptured();
    void MarkFeld();
    void ZeigeDialog(const QString& text);
    void ZeigeEndeStatus(const QString& text, int endeStatus);
    void ZeigeKommentar(const QString& commentPart, bool store);
    void rebuildComments();
    void setPlayerLabels();
    void mirrorCoordinates();
    void BlinkSchachAn();
    void BlinkSchachAus();
    void updateCheckIndicator();
    void RemisBlinken();
    void refreshLegalFrom();
    void updateMenuMirrors();
    void updateRestLabel();
    void captureComments();
    void FrageBegleitnachricht();
    void NaechstePartie(bool onlyMyTurn);
    void localEndDetection();
    void setBoardFromNotation();
    bool applyMoveCode(const QString& code, bool moverWhite, QString* san);
    void storeListsChanged(const QList<net::StoreList>& lists);
    void gameMovesArrived(const QString& id, bool own);
    void setDarfZiehen(bool on);
    void setupRapidClocks(bool started);
    bool whiteToMoveAtStart() const;
    bool isRapid() const { return m_istRapid; }
    void navigate(int how);
    void textKey(QWidget* field, QKeyEvent* key, bool* handled);

    // Conditional move sequences (gamewindowsequences.cpp).
    void buildSequenceControls(QHBoxLayout* toolbar, QVBoxLayout* right);
    void buildSequenceMenu();
    void zfModusEin();
    void zfMenuMirrors();
    // Clears the sequences of the game shown; true when the notation holds
    // sequence moves beyond the stored game.
    bool zfReset();
    void zfMoveDone();
    void zfEnd(bool aborted);
    bool zfUndoConfirmed();
    void zfQueueSequences();
    void zfShowProposed();
    void zfApplyAccepted(const QString& id, const QString& index);
    void zfOpenDialog(bool acceptMode, const QStringList& lines);

    // Live game and clocks.
    void buildClockPanel(QBoxLayout* into);
    void buildRapidPanel();
    void connectLive();
    void liveModusEin();
    void liveMoveDone(int from, int to, QChar code, const QString& letters);
    bool liveMoveLine(const QString& line, bool own);
    bool liveCloseQuery();
    void liveFormClose();
    void liveRemisClick();
    void liveAbbrClick();
    // A question during a live game, in the window's own panel: the board
    // stays usable and no time is lost to a modal box while the clock runs.
    // Yes applies only to the game the question was asked about; once that
    // game has ended the answer is dropped with a notice.
    void askLive(const QString& text, std::function<void()> onYes);
    void closeLiveQuestion();
    void liveQuestionAnswered(bool yes);
    bool liveTextKey(QObject* field, QKeyEvent* key);
    void sendPrivateChat();
    void clockTick(widgets::TTimeLabel* clock);
    void stopAllClocks();
    void showClockPair(bool big);
    void setRapidClocksFromRecord(bool start);

    // Board and notation events.
    bool Brett1MoveTry();
    void Brett1MoveDone();
    void NotationMoveChange();
    void Notation3Repetition();
    void Notation50Moves();
    // Writes the draw rules the last added move met into its comment and,
    // with notify, tells the member (a move that arrived in bulk).
    void announceDrawRules(bool notify);

    net::ClientSession& m_session;
    int m_slot;

    // Window state.
    int m_modus = fmFern;
    // The mode a server game was opened in (viewed or followed); its moves
    // arrive as a watched record, which must not make it a watched game.
    int m_viewModus = 0;
    store::TSpieleObj m_spiel;
    QString m_spielId;
    QString m_gegner, m_nameWeiss, m_nameSchwarz;
    bool m_meineFarbe = true;
    bool m_weissUnten = true;
    bool m_istC960 = false;
    chess::TFischerInfo m_c960Daten;
    bool m_istRapid = false;
    QString m_startFen;
    QStringList m_zugliste;
    int m_zugAnzahl = 0;
    std::string m_notationStand;
    QString m_letzterZug;
    QString m_partieNr;
    QStringList m_kommentarListe;
    bool m_darfZiehen = false;
    bool m_spielLaeuft = false;
    int m_schlagObenAnz = 0, m_schlagUntenAnz = 0;
    std::array<int, 15> m_schlagOben{}, m_schlagUnten{};
    bool m_nachladen = false;
    bool m_wiederholung3 = false;
    bool m_repetitionSeen = false;
    bool m_fiftySeen = false;
    bool m_ausgangGezeigt = false;
    bool m_endeVerloren = false, m_endeGewonnen = false, m_endePatt = false, m_endeFertig = false;
    int m_spielStat = 0;
    QStringList m_vorschlaege; // the opponent's proposed sequences (.ezf lines)
    QString m_menuCaption;
    int m_appliedMoves = 0; // moves applied by the last load or refresh
    bool m_bulk = false;    // the board follows the notation only at the end

    // Pending action.
    bool m_aktionOffen = false;
    QString m_ausgangZug, m_ausgangSAN, m_ausgangAktion;
    QString m_kommentarOeffentlich, m_kommentarPrivat, m_begleitnachricht;
    QString m_zfAngenommen, m_zfBisZug;
    chess::TSchachbrett m_stellungVorZug{};
    int m_remisStatus = 0;
    int m_abbrechenArt = 0;
    // The opponent, to move, has overstepped the think time: the server
    // takes a claim now, whether or not the abort is offered too.
    bool m_kannReklamieren = false;
    QAction* m_actBZReklam = nullptr;
    // An abort sent from this window waits for the server's answer.
    bool m_abortPending = false;
    net::TWebClient* m_web = nullptr;
    bool m_closingAllowed = false;

    // Controls.
    widgets::TBrett* m_brett = nullptr;
    widgets::TNotation* m_notation = nullptr;
    QFrame* m_pnlBrett = nullptr;
    QFrame* m_pnlOben = nullptr;
    QFrame* m_pnlUnten = nullptr;
    QLabel* m_lblOben = nullptr;
    QLabel* m_lblUnten = nullptr;
    QLabel* m_lblDranOben = nullptr;
    QLabel* m_lblDranUnten = nullptr;
    QFrame* m_pnlSchlagOben = nullptr;
    QFrame* m_pnlSchlagUnten = nullptr;
    std::array<QLabel*, 15> m_igo{}, m_igu{};
    std::array<QLabel*, 8> m_lblFiles{}, m_lblRanks{};
    widgets::TTimeLabel* m_clkOben = nullptr;
    widgets::TTimeLabel* m_clkUnten = nullptr;
    QLabel* m_lblNavi = nullptr;
    QLabel* m_pnlSchach = nullptr;
    QLabel* m_lblNachrichtVon = nullptr;
    QPlainTextEdit* m_memNachricht = nullptr;
    QLabel* m_lblMessag = nullptr;
    QPlainTextEdit* m_edMessag = nullptr;
    QLabel* m_lblRest1 = nullptr;
    QLabel* m_lblRest2 = nullptr;
    QFrame* m_pnlKommentar = nullptr;
    QLineEdit* m_edSend = nullptr;
    QLineEdit* m_edSendPriv = nullptr;
    QFrame* m_pnlRemisAntw = nullptr;
    QLabel* m_lblRemisAntw = nullptr;
    QPushButton* m_btnRemisAntw = nullptr;
    // The live game's question panel (see askLive).
    QFrame* m_pnlLiveFrage = nullptr;
    QLabel* m_lblLiveFrage = nullptr;
    QPushButton* m_btnLiveJa = nullptr;
    QPushButton* m_btnLiveNein = nullptr;
    std::function<void()> m_liveFrageJa;
    int m_liveFrageSpiel = 0;
    int m_liveSpielNummer = 0;
    bool m_liveSchliessenBestaetigt = false;
    QToolButton *m_btnFirs = nullptr, *m_btnPrev = nullptr, *m_btnNext = nullptr,
                *m_btnLas = nullptr;
    QToolButton *m_btnDrehen = nullptr, *m_btnp = nullptr, *m_btnm = nullptr;
    QToolButton *m_btnUndo = nullptr, *m_btnRemis = nullptr, *m_btnabbr = nullptr,
                *m_btnAbbrechen = nullptr;
    QToolButton *m_btnSend = nullptr, *m_btnClose = nullptr, *m_btnTest = nullptr,
                *m_btnWatch = nullptr;
    QFrame* m_pnlDialog = nullptr;
    QLabel* m_lblDialog = nullptr;
    QPushButton* m_btnDialogOk = nullptr;
    QWidget* m_content = nullptr;

    QMenu* m_mnuSchliessen = nullptr;
    QAction *m_actSchliessen = nullptr, *m_actNaechsteAmZug = nullptr, *m_actNaechste = nullptr;
    QAction *m_actNurSenden = nullptr, *m_actRemisAnbieten = nullptr, *m_actRemisAnnehmen = nullptr;
    QAction *m_actAufgeben = nullptr, *m_actAbbrechen = nullptr, *m_actUndo = nullptr;
    QAction *m_actFen = nullptr, *m_actBild = nullptr, *m_actClip = nullptr, *m_actPgn = nullptr;
    QAction *m_actLink = nullptr, *m_actBZProt = nullptr, *m_actDrehen = nullptr;
    QAction *m_actZeigeKomm = nullptr, *m_actZeigeBZ = nullptr, *m_actStayOnTop = nullptr;

    QTimer* m_tmSchach = nullptr;
    bool m_schachAn = false;
    QTimer* m_tmRemis = nullptr;
    int m_remisTicks = 0;
    QPointer<TfrmAnfSenden> m_anfSenden;

    // Conditional move sequences: what the member recorded here and not yet
    // sent, the recording under way, and their controls.
    struct ZFState {
        QList<SequenceRecord> meineZugfolgen;
        bool aufnahme = false;
        QStringList zuege, san;
        QString startNr;
        std::string notationVorher;
        chess::TFischerInfo c960Vorher;
        bool angenommenGezeigt = false; // accepted moves are in the notation
        QToolButton* btnZFstart = nullptr;
        QFrame* pnlZFEnde = nullptr;
        QPushButton* btnZFEnd = nullptr;
        QFrame* pnlZFs = nullptr;
        QPushButton* btnZFs = nullptr;
        QAction *actZFstart = nullptr, *actZFEnd = nullptr, *actZeigeMeine = nullptr,
                *actZFs = nullptr;
    } m_zf;
    std::vector<int> m_legalFrom;

    // Live game and clocks.
    bool m_uhrenAktiv = false;
    QFrame* m_pnlClocks = nullptr;
    widgets::TTimeLabel* m_timew = nullptr;
    widgets::TTimeLabel* m_times = nullptr;
    QFrame* m_pnlGDRapid = nullptr;
    QCheckBox *m_cbRapSofort = nullptr, *m_cbRapBestaet = nullptr, *m_cbRapZugMsg = nullptr;
    QCheckBox *m_cbRapOneKlick = nullptr, *m_cbBigClocks = nullptr, *m_cbRapNichtFragen = nullptr;
    QPushButton* m_btnYesDelGame = nullptr;
};

// The window's registry name: "frmSchach1" for the live window, then
// "frmSchach1_1" .. "frmSchach1_6".
QString GameWindowName(int slot);

} // namespace qv::ui
