// The game window in its live mode: a live game against a member who is
// online, started by the server's start line, with moves sent at once, the
// server's move lines feeding the clocks, the end actions as requests, and a
// private chat line to the opponent.
//
// The server is the judge of a live game: it decides flag fall, mate and the
// end, and the window follows its lines. A line that does not fit the running
// game (no game, a move that is not legal here, an echo of a move not made)
// is traced and dropped, so that a stray line cannot end or corrupt a game.

#include "ui/game/gamelive.h"
#include "ui/game/gamewindow.h"

#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/movetext.h"
#include "chess/rules.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "store/saveobj.h"
#include "ui/game/gamedialogs.h"
#include "ui/main/formplacement.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/timelabel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace qv::ui {

namespace {

// Holds one handler in a function-local static, so every live window shares it; it stays empty
// until SetLiveSignalHandler sets it, and an empty handler sends the sound to app::PlaySignal
// instead.
std::function<void(int)>& signalHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// Replaces only the first "%s" in the translated text with arg; a translation without "%s" comes
// back unchanged, so the name is then not shown.
QString withArg(const char* key, const QString& arg)
{
    QString text = Tr(key);
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, arg);
    return text;
}

// A square number of a move line: 0 to 77 with a file below 8.
bool squareField(const QString& text, int* square)
{
    // Rejects anything that is not an integer from 0 to 77 with a last digit of 0 to 7: "45"
    // passes, "48" and "78" fail, and " 12 " passes after trimming.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 77 || n % 10 > 7) return false;
    *square = n;
    return true;
}

// The server's promotion digits "1" to "8" as the move text's letters.
QString promotionCode(const QString& field)
{
    // A missing field gives the code "0"; a first character outside "1" to "8", such as "9" or a
    // letter, is passed on as it stands.
    const QString f = field.trimmed();
    if (f.isEmpty()) return QStringLiteral("0");
    // The digit is wrapped modulo 4, so "1" and "5" both give the queen's letter, "2" and "6" the
    // rook's, "3" and "7" the bishop's, and "4" and "8" the knight's.
    const int digit = f.at(0).unicode() - '1';
    if (digit < 0 || digit > 7) return f.left(1);
    static constexpr chess::Piece kByDigit[] = {chess::kQueen, chess::kRook, chess::kBishop,
                                                chess::kKnight};
    return QString(QLatin1Char(chess::MoveCodeChar(kByDigit[digit % 4], false)));
}

} // namespace

void SetLiveSignalHandler(std::function<void(int signal)> handler)
{
    signalHandler() = std::move(handler);
}

QStringList PrivateChatRequests(const QString& boxText, const QString& opponent)
{
    // Keeps the last ten lines of the box before the empty ones are dropped: a box of twelve
    // lines, the last of them blank, sends at most nine messages.
    QStringList lines = boxText.split(QLatin1Char('\n'));
    if (lines.size() > 10) lines = lines.mid(lines.size() - 10);
    QStringList requests;
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        // Each request is ".m ", the opponent, a space and the trimmed line.
        if (!t.isEmpty()) requests << QStringLiteral(".m ") + opponent + QLatin1Char(' ') + t;
    }
    return requests;
}

QString LiveEndText(const QString& result, int reason, const QString& nick, const QString& white,
                    const QString& black, const QString& opponent)
{
    // Example: result "1-0", reason 4, nick matching white without regard to case gives the end
    // text, "1-0", ".\n", the youwin text, a line break and the hattimeout text with the
    // opponent's name.
    QString text = Tr("spielendetmit") + result;
    if (reason == 3)
        text += QStringLiteral(" (") + Tr("Remis") + QLatin1Char(')');
    else if (reason == 5)
        text += QStringLiteral(" (") + Tr("Patt") + QLatin1Char(')');
    text += QStringLiteral(".\n");
    if (reason == 2) text += Tr("schachmatt") + QLatin1Char('.');
    // Both names are compared without regard to case; a result other than "1-0" or "0-1", or a
    // nick that matches neither player, adds neither a win line nor a loss line.
    const bool isWhite = nick.compare(white, Qt::CaseInsensitive) == 0;
    const bool isBlack = nick.compare(black, Qt::CaseInsensitive) == 0;
    if ((result == QLatin1String("1-0") && isWhite) ||
        (result == QLatin1String("0-1") && isBlack)) {
        text += Tr("youwin");
        if (reason == 1)
            text += QLatin1Char('\n') + withArg("hataufgegeben", opponent);
        else if (reason == 4)
            text += QLatin1Char('\n') + withArg("hattimeout", opponent);
        else if (reason == 6)
            text += QLatin1Char('\n') + withArg("hatdisconnect", opponent);
    } else if ((result == QLatin1String("1-0") && isBlack) ||
               (result == QLatin1String("0-1") && isWhite)) {
        text += Tr("youlose");
        if (reason == 1)
            text += QStringLiteral(" - ") + Tr("durchAufgabe");
        else if (reason == 4)
            text += QStringLiteral(" - ") + Tr("durchZeitüberschreitung");
    }
    return text;
}

void SaveGameSettings(app::AppState& state)
{
    // Writes only when openSettings gives a settings object; otherwise the call does nothing.
    auto ini = state.openSettings();
    if (ini) app::WriteReg(state.settings, *ini, false);
}

// --- Wiring ---------------------------------------------------------------------

void TfrmSchach1::connectLive()
{
    // Only a window whose m_slot is 0 connects to the live service, so the server's live lines
    // reach just that window.
    if (m_slot != 0) return;
    net::LiveService& live = m_session.live();
    connect(&live, &net::LiveService::gameStarted, this, [this](const net::LiveStart& s) {
        LiveShowWith(s.opponent, s.iAmWhite, s.backRank, s.chess960, s.seconds);
    });
    connect(&live, &net::LiveService::opponentMoved, this, &TfrmSchach1::OtherZug);
    connect(&live, &net::LiveService::ownMoveConfirmed, this, &TfrmSchach1::CheckMyZug);
    connect(&live, &net::LiveService::gameStopped, this, &TfrmSchach1::StopSpiel);
    connect(&live, &net::LiveService::gameEnded, this, &TfrmSchach1::LiveSpielEnde);
}

// --- Start ------------------------------------------------------------------------

void TfrmSchach1::LiveShowWith(const QString& opponent, bool userWhite, const QString& backRank,
                               bool chess960, int seconds)
{
    // A start line while this window's live game runs and is shown is dropped, so a second start
    // cannot reset a game in progress.
    if (m_modus == fmLive && m_spielLaeuft && isVisible()) {
        app::WriteTrace(
            QStringLiteral(
                "TfrmSchach1.LiveShowWith: a second start line while a game runs, dropped: ") +
            opponent);
        return;
    }
    app::WriteTrace(QStringLiteral("A: TfrmSchach1.LiveShowWith"));
    QString fen;
    if (chess960) {
        const std::string rank = backRank.trimmed().toStdString();
        // A Chess 960 start is checked before anything is reset; an invalid back rank leaves the
        // window and any previous game untouched.
        if (!chess::IsValidBackRank(rank)) {
            app::WriteTrace(QStringLiteral("TfrmSchach1.LiveShowWith: invalid back rank ") +
                            backRank.left(20));
            NotifyGame(this, QStringLiteral("Chess 960 - Startaufstellung ungültig."),
                       QMessageBox::Warning);
            return;
        }
        fen = QString::fromStdString(chess::Chess960StartFen(rank));
    }
    // The window is reset before the mode, colour and names are set, so the later setup calls see
    // the new game's values.
    ResetFenster();
    m_modus = fmLive;
    m_meineFarbe = userWhite;
    m_gegner = opponent;
    m_istC960 = chess960;
    m_istRapid = false;
    const QString nick = m_session.state().settings.Nick;
    m_nameWeiss = userWhite ? nick : opponent;
    m_nameSchwarz = userWhite ? opponent : nick;
    InitBrettNota(true, fen);
    StelleModusEin();
    // Clocks are stopped, hidden and marked inactive, then set only when the start line carries a
    // positive time; the move lines change them only while m_uhrenAktiv is true.
    stopAllClocks();
    m_pnlClocks->hide();
    m_clkOben->hide();
    m_clkUnten->hide();
    m_uhrenAktiv = false;
    if (seconds > 0) SetzeUhren(seconds, seconds, store::NowDateTime());
    // Turns the board when its orientation does not match the member's colour, so the member's
    // side is at the bottom.
    if (m_weissUnten != userWhite) Brettdrehen1Click();
    setPlayerLabels();
    // Only the side to move may drag: the server drops a move out of turn,
    // which would leave the two boards apart.
    setDarfZiehen(m_notation->WhiteToMoveAtEnd() == userWhite);
    m_btnabbr->setEnabled(true);
    m_actAufgeben->setEnabled(true);
    m_btnRemis->setEnabled(true);
    m_pnlDialog->hide();
    m_content->setEnabled(true);
    zeigedran();
    MarkFeld();
    updateMenuMirrors();
    // The stored placement is loaded only when the window is hidden, so a window already on screen
    // keeps its place.
    if (isHidden()) LoadFormPlacement(GameWindowName(0), this, m_session.state().settings.FormsNew);
    show();
    raise();
    activateWindow();
    StarteUhr(0);
    app::WriteTrace(QStringLiteral("E: TfrmSchach1.LiveShowWith"));
}

void TfrmSchach1::liveModusEin()
{
    const auto& s = m_session.state().settings;
    // Sets up the chat part: the message box takes one line without wrapping, at the height of one
    // text line plus 12 pixels.
    m_brett->setZugVorschlagen(s.oneclick);
    m_memNachricht->setEnabled(true);
    m_memNachricht->clear();
    m_lblNachrichtVon->setText(Tr("lbprvchat1") + QLatin1Char(' ') + Tr("lbprvchat2"));
    m_lblMessag->setText(Tr("lbprvchat2"));
    m_lblMessag->show();
    m_edMessag->show();
    m_edMessag->setEnabled(true);
    m_edMessag->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edMessag->setMaximumHeight(m_edMessag->fontMetrics().height() + 12);
    m_lblRest1->hide();
    m_lblRest2->hide();
    m_actStayOnTop->setChecked(s.LiveStayOnTop);
    m_actZeigeKomm->setVisible(false);
    m_actZeigeBZ->setVisible(false);
    m_menuCaption = withArg("Livepartiemit", m_gegner);
    setProperty("menuCaption", m_menuCaption);
    setWindowTitle(withArg("Livepartiemitxxx", m_gegner));
    const QString nick = m_session.state().settings.Nick;
    // Sets the player names from the colour again before SetPartieDaten(true) uses them.
    m_nameWeiss = m_meineFarbe ? nick : m_gegner;
    m_nameSchwarz = m_meineFarbe ? m_gegner : nick;
    SetPartieDaten(true);
    Q_EMIT liveGameShown(m_gegner);
}

// --- Moves ------------------------------------------------------------------------

void TfrmSchach1::liveMoveDone(int from, int to, QChar code, const QString& letters)
{
    // An own draw offer waiting for this move (status 2) adds the letter 'R', so the move goes out
    // with the offer.
    QString flags = letters;
    if (m_remisStatus == 2) {
        flags += QLatin1Char('R');
        m_btnRemis->setEnabled(true);
    }
    // A move made over the opponent's offer declines it.
    m_remisStatus = 0;
    m_pnlRemisAntw->hide();
    m_ausgangAktion.clear();
    // The clocks stay stopped until the server's echo of this move brings the new times in
    // CheckMyZug.
    stopAllClocks();
    // The letters S, M, P and R of the flags become the four flags of the move request.
    m_session.live().sendMove(from, to, QString(code), flags.contains(QLatin1Char('S')),
                              flags.contains(QLatin1Char('M')), flags.contains(QLatin1Char('P')),
                              flags.contains(QLatin1Char('R')));
    MarkFeld();
    refreshLegalFrom();
    zeigedran();
    updateMenuMirrors();
}

// Checks and applies one move line; false when it does not fit the game.
bool TfrmSchach1::liveMoveLine(const QString& line, bool own)
{
    const char* what = own ? "CheckMyZug" : "OtherZug";
    auto drop = [&](const QString& why) {
        app::WriteTrace(QStringLiteral("TfrmSchach1.%1: %2, dropped: %3")
                            .arg(QLatin1String(what), why, line.left(80)));
        return false;
    };
    // Fields of the line: 0 and 1 are the squares, 2 the promotion, 3 the flags (read in
    // OtherZug), 4 the member's own clock and 5 the opponent's.
    if (m_modus != fmLive || !m_spielLaeuft) return drop(QStringLiteral("no live game runs"));
    const QStringList f = net::splitFields(line);
    int from = 0, to = 0;
    if (!squareField(f.value(0), &from) || !squareField(f.value(1), &to))
        return drop(QStringLiteral("no squares"));
    bool okMine = false, okTheirs = false;
    const int mine = f.value(4).trimmed().toInt(&okMine);
    const int theirs = f.value(5).trimmed().toInt(&okTheirs);
    // Clock times are only used when both parse and neither is below -86400; the move itself is
    // still applied when they fail.
    const bool clocksOk = okMine && okTheirs && mine >= -86400 && theirs >= -86400;
    const QString text = QString::fromStdString(
        chess::MoveCodeText({from, to, promotionCode(f.value(2)).at(0).toLatin1()}));

    // Counts the plies up to the end of the notation, so the checks below can compare it with
    // m_zugliste, the moves the server has confirmed.
    m_notation->Last();
    int plies = 0;
    for (const chess::TBaum* n = m_notation->model().currentMove(); n;
         n = chess::NotationModel::realPrevious(n))
        ++plies;
    if (own) {
        // The echo names the move the member made last, once.
        const chess::TZug* last = m_notation->CurrentZugPtr();
        // Example: the member plays white and has made the first move: plies is 1, m_zugliste is
        // empty, black is to move and the squares match, so the echo is taken; a second echo fails
        // because m_zugliste then holds 1.
        if (!last || plies == 0 || m_zugliste.size() != plies - 1 ||
            m_notation->WhiteToMoveAtEnd() == m_meineFarbe ||
            chess::SquareToServer(last->FromSq) != from || chess::SquareToServer(last->ToSq) != to)
            return drop(QStringLiteral("not the move made"));
    } else {
        // An opponent's move is taken only on the opponent's turn and only when every ply on the
        // board has been confirmed, so it cannot arrive while the member's own move waits for its
        // echo.
        if (m_notation->WhiteToMoveAtEnd() == m_meineFarbe || m_zugliste.size() != plies)
            return drop(QStringLiteral("not the opponent's turn"));
        // The repetition and fifty-move flags are cleared before the move is applied and announced
        // after it; m_bulk is set only around applyMoveCode.
        m_bulk = true;
        m_repetitionSeen = false;
        m_fiftySeen = false;
        const bool ok = applyMoveCode(text, !m_meineFarbe, nullptr);
        m_bulk = false;
        if (!ok) return drop(QStringLiteral("not a legal move"));
        announceDrawRules(true);
        setBoardFromNotation();
    }
    // Both kinds of accepted line are recorded here, which keeps the size of m_zugliste equal to
    // the confirmed plies that the checks above compare against.
    m_zugliste << text;
    m_letzterZug = text;
    if (!clocksOk)
        app::WriteTrace(
            QStringLiteral(
                "TfrmSchach1.%1: clock fields unreadable, the clocks keep their times: %2")
                .arg(QLatin1String(what), line.left(80)));
    if (m_uhrenAktiv) {
        if (clocksOk)
            SetzeUhren(m_meineFarbe ? mine : theirs, m_meineFarbe ? theirs : mine,
                       store::NowDateTime());
        else
            stopAllClocks();
    }
    return true;
}

void TfrmSchach1::OtherZug(const QString& line)
{
    // Each step below runs only for a line that liveMoveLine has accepted and applied.
    if (!liveMoveLine(line, false)) return;
    const QStringList f = net::splitFields(line);
    // The opponent's move ends any standing offer; a new one is raised below only when this line
    // carries it.
    m_remisStatus = 0;
    m_pnlRemisAntw->hide();
    m_tmRemis->stop();
    m_btnRemis->setEnabled(true);
    m_btnabbr->setEnabled(true);
    updateCheckIndicator();
    const auto& board = m_notation->model().currentBoard();
    const auto& zug = m_notation->model().currentZug();
    const auto state = chess::GameState(board, zug);
    // At mate the result is the opponent's win: "0-1" when the member plays white, "1-0" when
    // black.
    if (state == chess::kCheckmate) {
        // The server's end line follows; the board shows it at once.
        m_notation->MarkMate();
        m_notation->model().eventData().result = m_meineFarbe ? "0-1" : "1-0";
    }
    // Dragging is stopped after mate or stalemate; otherwise it is now the member's turn.
    setDarfZiehen(state != chess::kCheckmate && state != chess::kStalemate);
    StarteUhr(0);
    zeigedran();
    // An offer is shown only with the flag 'R' and a position that plays on; status 1 is what
    // liveRemisClick reads to accept it and what liveMoveDone clears.
    if (f.value(3).contains(QLatin1Char('R')) && state == chess::kPlayOn) {
        // The offer stands in the draw panel: accepting is one click there,
        // moving declines it; no box stands over the running clock.
        m_remisStatus = 1;
        const QString offer = withArg("xxxbietetremis", m_gegner);
        m_lblRemisAntw->setText(offer);
        m_lblRemisAntw->show();
        m_pnlRemisAntw->show();
        m_btnRemis->setEnabled(false);
        m_memNachricht->appendPlainText(offer);
        RemisBlinken();
    }
    MarkFeld();
    refreshLegalFrom();
    updateMenuMirrors();
    // Sound event 6 goes to the handler set by SetLiveSignalHandler when there is one, else to the
    // settings' signal.
    if (signalHandler())
        signalHandler()(6);
    else
        app::PlaySignal(m_session.state().settings, 6);
}

void TfrmSchach1::CheckMyZug(const QString& line)
{
    // The echo of an own move: the draw blinking stops, and the draw button stays off because the
    // opponent is now to move.
    if (!liveMoveLine(line, true)) return;
    m_tmRemis->stop();
    m_pnlRemisAntw->setPalette(palette());
    m_btnRemis->setEnabled(false);
    m_btnabbr->setEnabled(true);
    StarteUhr(0);
    updateMenuMirrors();
}

// --- End ----------------------------------------------------------------------------

void TfrmSchach1::StopSpiel()
{
    // A stop line outside a running live game is traced and dropped.
    if (m_modus != fmLive || !m_spielLaeuft) {
        app::WriteTrace(QStringLiteral("TfrmSchach1.StopSpiel: no live game runs, dropped"));
        return;
    }
    // The game ends here: clocks stop, any offer is cleared, the end buttons go off, and the board
    // may be dragged again.
    stopAllClocks();
    m_spielLaeuft = false;
    m_remisStatus = 0;
    m_pnlRemisAntw->hide();
    m_btnabbr->setEnabled(false);
    m_btnRemis->setEnabled(false);
    setDarfZiehen(true);
    m_memNachricht->appendPlainText(Tr("usergamesbreak"));
    updateMenuMirrors();
    NotifyGame(this, Tr("usergamesbreak"));
}

void TfrmSchach1::LiveSpielEnde(const QString& result, int reason)
{
    if (m_modus != fmLive || !m_spielLaeuft) {
        app::WriteTrace(QStringLiteral("TfrmSchach1.LiveSpielEnde: no live game runs, dropped: ") +
                        result);
        return;
    }
    // Sets the result first, then builds the text from the players' names before the running state
    // is cleared.
    m_notation->model().eventData().result = result.toStdString();
    if (reason == 2) m_notation->MarkMate();
    const QString text = LiveEndText(result, reason, m_session.state().settings.Nick, m_nameWeiss,
                                     m_nameSchwarz, m_gegner);
    m_btnabbr->setEnabled(false);
    m_btnRemis->setEnabled(false);
    m_remisStatus = 0;
    m_pnlRemisAntw->hide();
    m_tmRemis->stop();
    stopAllClocks();
    m_spielLaeuft = false;
    setDarfZiehen(true);
    m_memNachricht->appendPlainText(text);
    updateMenuMirrors();
    // The dialog comes last, after all live state has been cleared and the sound has been played.
    if (signalHandler())
        signalHandler()(6);
    else
        app::PlaySignal(m_session.state().settings, 6);
    ZeigeDialog(text);
}

void TfrmSchach1::LiveVerfolgenUhren(int whiteSeconds, int blackSeconds)
{
    // Clock lines reach a followed game only while it runs.
    if (m_modus != fmLiveVerfolgen || !m_spielLaeuft) return;
    SetzeUhren(whiteSeconds, blackSeconds, store::NowDateTime());
    StarteUhr(0);
}

void TfrmSchach1::LiveVerfolgenEnde(const QString& result, int reason)
{
    if (m_modus != fmLiveVerfolgen) return;
    // The reason number 1 to 6 picks the translation key from this array; any other number gives
    // no reason text.
    static const char* const reasons[] = {"Aufgabe", "Matt", "Remis",
                                          "timeout", "Patt", "Disconnect"};
    stopAllClocks();
    m_spielLaeuft = false;
    // An empty result is shown and stored as "*".
    const QString shown = result.trimmed().isEmpty() ? QStringLiteral("*") : result.trimmed();
    m_notation->model().eventData().result = shown.toStdString();
    if (reason == 2) m_notation->MarkMate();
    const QString why = reason >= 1 && reason <= 6 ? Tr(reasons[reason - 1]) : QString();
    ZeigeDialog(Tr("Spielendedurch") + QLatin1Char(' ') + why + QLatin1Char('\n') + Tr("Ergebnis") +
                QLatin1Char(' ') + shown);
}

void TfrmSchach1::liveRemisClick()
{
    // The message field takes focus back on each click, before any check.
    if (m_edMessag->isEnabled() && !m_edMessag->isHidden()) m_edMessag->setFocus();
    if (!m_spielLaeuft) return;
    // With the opponent's offer standing (status 1), the click asks whether to accept it.
    if (m_remisStatus == 1) {
        askLive(Tr("frageremisangebot"), [this] {
            // A move made meanwhile has declined the offer.
            if (m_remisStatus != 1) {
                m_memNachricht->appendPlainText(Tr("gegnerzugnoremis"));
                return;
            }
            m_session.live().acceptDraw();
        });
        return;
    }
    // Outside the member's turn no offer can go with a move, so only a notice appears.
    if (!m_darfZiehen) {
        NotifyGame(this, Tr("gegnerzugnoremis"));
        return;
    }
    askLive(Tr("remisfrage"), [this] {
        // The offer goes with the next move; once a move has been made, or
        // an offer of the opponent has come meanwhile, it is too late.
        if (!m_darfZiehen || m_remisStatus != 0) {
            m_memNachricht->appendPlainText(Tr("gegnerzugnoremis"));
            return;
        }
        // Status 2 holds the offer until liveMoveDone sends it with the next move.
        m_remisStatus = 2;
        m_memNachricht->appendPlainText(Tr("msgremisangebotmitzug"));
        m_btnRemis->setEnabled(false);
        updateMenuMirrors();
    });
}

void TfrmSchach1::liveAbbrClick()
{
    if (m_edMessag->isEnabled() && !m_edMessag->isHidden()) m_edMessag->setFocus();
    if (!m_spielLaeuft) return;
    // Resigning is sent only after the question is answered yes, and only if the game still runs
    // then.
    askLive(Tr("frageaufgeben"), [this] { m_session.live().resign(); });
}

bool TfrmSchach1::liveCloseQuery()
{
    // The flag set by the yes-answer below lets the close() it calls pass here once; it is cleared
    // so a later close asks again.
    if (m_liveSchliessenBestaetigt) {
        m_liveSchliessenBestaetigt = false;
        return true;
    }
    if (m_spielLaeuft) {
        // While the abort button is visible and enabled, the window refuses to close and shows
        // only a notice.
        if (!m_btnabbr->isHidden() && m_btnabbr->isEnabled()) {
            NotifyGame(this, Tr("liveläuft"));
            return false;
        }
        // Asked in the panel; the window closes with the answer.
        askLive(Tr("willabbr"), [this] {
            m_session.live().stopGame();
            m_spielLaeuft = false;
            m_liveSchliessenBestaetigt = true;
            close();
        });
        return false;
    }
    // Without a running game the service is told to end the game and the window closes.
    m_session.live().endGame();
    return true;
}

QString TfrmSchach1::drawOfferText() const
{
    // Empty unless both the draw panel and its label are visible.
    return m_pnlRemisAntw->isHidden() || m_lblRemisAntw->isHidden() ? QString()
                                                                    : m_lblRemisAntw->text();
}

QString TfrmSchach1::liveQuestionText() const
{
    return m_pnlLiveFrage->isHidden() ? QString() : m_lblLiveFrage->text();
}

void TfrmSchach1::askLive(const QString& text, std::function<void()> onYes)
{
    // One question at a time: a new question replaces the text and the yes-action of any
    // unanswered one.
    m_lblLiveFrage->setText(text);
    m_liveFrageJa = std::move(onYes);
    // Records the game the question belongs to, so liveQuestionAnswered can refuse a yes for an
    // earlier game.
    m_liveFrageSpiel = m_liveSpielNummer;
    m_pnlLiveFrage->show();
    m_btnLiveJa->setFocus();
}

void TfrmSchach1::closeLiveQuestion()
{
    m_liveFrageJa = nullptr;
    m_pnlLiveFrage->hide();
}

void TfrmSchach1::liveQuestionAnswered(bool yes)
{
    // The action is moved out before the question is closed, so closing cannot destroy it and an
    // action that asks anew sets a fresh question.
    std::function<void()> onYes = std::move(m_liveFrageJa);
    const int askedIn = m_liveFrageSpiel;
    closeLiveQuestion();
    if (!yes || !onYes) return;
    if (!m_spielLaeuft || askedIn != m_liveSpielNummer) {
        // The game the question was about has ended meanwhile.
        m_memNachricht->appendPlainText(Tr("KeineweiterePartie"));
        return;
    }
    onYes();
}

void TfrmSchach1::liveFormClose()
{
    Q_EMIT liveWindowClosed();
}

// --- Private chat -------------------------------------------------------------------

bool TfrmSchach1::liveTextKey(QObject* field, QKeyEvent* key)
{
    // Tab and Enter never become characters in the live window's fields.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // Tab moves focus forward and Backtab backward; returning true consumes the key.
        focusNextPrevChild(key->key() == Qt::Key_Tab);
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter sends the chat only from the message field; in any other field it is swallowed.
    if (field == m_edMessag) sendPrivateChat();
    return true;
}

void TfrmSchach1::sendPrivateChat()
{
    const QStringList requests = PrivateChatRequests(m_edMessag->toPlainText(), m_gegner);
    for (const QString& r : requests)
        m_session.chat().say(r);
    // Signals of the field are blocked while it is cleared, so clearing it sends nothing.
    const QSignalBlocker block(m_edMessag);
    m_edMessag->clear();
}

void TfrmSchach1::PrivatChatZeile(const QString& nick, const QString& text, bool own)
{
    // Whispers are shown only while a live game window is visible.
    if (m_modus != fmLive || isHidden()) return;
    // nick is the partner of the whisper (or, for an own line, may be the
    // member); only lines with the opponent belong here.
    const QString me = m_session.state().settings.Nick;
    const bool withOpponent = nick.compare(m_gegner, Qt::CaseInsensitive) == 0;
    // A line is kept when its nick is the opponent, or when it is the member's own line with the
    // member's nick.
    if (!withOpponent && !(own && nick.compare(me, Qt::CaseInsensitive) == 0)) return;
    m_memNachricht->appendPlainText(QLatin1Char('(') + (own ? me : m_gegner) +
                                    QStringLiteral(") ") + text.trimmed());
}

} // namespace qv::ui
