/*
 * Runs one game window: it builds its board, notation, message and comment widgets, loads a
 * correspondence game from the local store and lets the member make one move plus actions such as
 * a draw offer, a draw answer or resignation, which are queued for the server when sent or when
 * the window closes. The pending action lives in m_aktionOffen, m_ausgangZug, m_ausgangSAN,
 * m_ausgangAktion and the comment and message fields until VersucheZugZuSenden writes the outbox
 * line and clears them. m_notationStand holds the game text as loaded from the store, so an undo
 * or a refresh rebuilds the board from it. m_bulk marks batch loading, during which board redraws,
 * captured-piece glyphs and draw-rule notices are held back. Store changes and arriving move files
 * come in through storeListsChanged and gameMovesArrived, and both end in RefreshFromStore, which
 * calls OfflShowWith again with refresh set.
 */
#include "ui/game/gamewindow.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/movetext.h"
#include "chess/rules.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "net/webclient.h"
#include "protocol/queuelines.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "store/pgn.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/frmschachprobe.h"
#include "ui/aux/frmuinfo.h"
#include "ui/game/boardlook.h"
#include "ui/game/frmanfsenden.h"
#include "ui/game/frmgrund.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelines.h"
#include "ui/game/gamelive.h"
#include "ui/game/gameprint.h"
#include "ui/main/dialogs.h"
#include "ui/main/formplacement.h"
#include "ui/main/translateform.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/pieceset.h"
#include "widgets/timelabel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

// Width of the rank label column and height of the file label row; the board panel is eight
// squares plus this.
constexpr int kCoordWidth = 16;
// Side of each captured-piece image; each row holds 15 of them.
constexpr int kCaptureCell = 18;
// Limit of the message to the opponent. The textChanged handler cuts longer text, and
// updateRestLabel shows what is left.
constexpr int kMessageMax = 800;
// Limit of the public and the private comment, set as the line edits' maximum length.
constexpr int kCommentMax = 150;

// Chooses the piece set from the square size in pixels. For example, 48 is not above 48 but is
// above 44, so it gives WinboardF45; anything up to 32 gives WinboardF29.
widgets::TFigurenset automaticSet(int square)
{
    using S = widgets::TFigurenset;
    if (square >= 64) return S::WinboardF64;
    if (square > 57) return S::WinboardF58;
    if (square > 53) return S::WinboardF54;
    if (square > 48) return S::WinboardF49;
    if (square > 44) return S::WinboardF45;
    if (square >= 40) return S::WinboardF40;
    if (square > 36) return S::WinboardF37;
    if (square > 32) return S::WinboardF33;
    return S::WinboardF29;
}

// The language text of key with each "%s" replaced by the next argument.
QString trf(const char* key, std::initializer_list<QString> args)
{
    // The search resumes after the inserted argument, so a "%s" inside an argument is left alone.
    // Arguments beyond the placeholders are ignored, and placeholders beyond the arguments stay as
    // they are.
    QString text = Tr(key);
    int from = 0;
    for (const QString& a : args) {
        const int at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, a);
        from = at + int(a.size());
    }
    return text;
}

QString tr1(const char* key, const QString& arg)
{
    return trf(key, {arg});
}

// Text-only buttons that are not auto-raised, named so they can be found by object name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(false);
    return b;
}

QAction* menuAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// Slot 0 gives "frmSchach1", slot 3 "frmSchach1_3"; the name is also the key under which FormClose
// saves the window's placement.
QString GameWindowName(int slot)
{
    return slot == 0 ? QStringLiteral("frmSchach1") : QStringLiteral("frmSchach1_%1").arg(slot);
}

TfrmSchach1::TfrmSchach1(net::ClientSession& session, int slot, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_slot(slot)
{
    setObjectName(GameWindowName(slot));
    // This window does not count when Qt decides whether closing the last window quits the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Widgets come first, since everything after this call works on them: TranslateForm, the
    // signal connections, the empty board and the mode setup.
    buildWidgets();
    buildMenu();
    buildRapidPanel();
    TranslateForm(QStringLiteral("frmSchach1"), this);
    connectServices();
    connectLive();
    // An empty start position gives the normal start position and clears the move list.
    InitBrettNota(true, {});
    StelleModusEin();
    applyBoardSize();
}

TfrmSchach1::~TfrmSchach1() = default;

// --- Construction -----------------------------------------------------------

void TfrmSchach1::buildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Holds everything except the notice panel; ZeigeDialog disables it while a notice is shown,
    // and closeNotice enables it again.
    m_content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_content);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    m_btnFirs = toolButton(this, "btnFirs", QStringLiteral("|<"));
    m_btnPrev = toolButton(this, "btnPrev", QStringLiteral("<"));
    m_btnNext = toolButton(this, "btnNext", QStringLiteral(">"));
    m_btnLas = toolButton(this, "btnLas", QStringLiteral(">|"));
    m_btnDrehen = toolButton(this, "btnDrehen", QStringLiteral("Drehen"));
    m_btnp = toolButton(this, "btnp", QStringLiteral("+"));
    m_btnm = toolButton(this, "btnm", QStringLiteral("-"));
    m_btnUndo = toolButton(this, "btnUndo", QStringLiteral("Undo"));
    m_btnRemis = toolButton(this, "btnRemis", QStringLiteral("Remis"));
    m_btnabbr = toolButton(this, "btnabbr", QStringLiteral("Aufgeben"));
    m_btnAbbrechen = toolButton(this, "btnAbbrechen", QStringLiteral("Abbrechen"));
    m_btnWatch = toolButton(this, "btnWatch", QStringLiteral("Beobachten"));
    m_btnTest = toolButton(this, "btnTest", QStringLiteral("Testbrett"));
    m_btnSend = toolButton(this, "btnSend", QStringLiteral("Zug übertragen"));
    m_btnClose = toolButton(this, "btnClose", QStringLiteral("Schließen"));
    // Navigation and board buttons first, then the game actions, then a stretch that pushes send
    // and close to the right edge.
    for (QToolButton* b : {m_btnFirs, m_btnPrev, m_btnNext, m_btnLas, m_btnDrehen, m_btnp, m_btnm})
        bar->addWidget(b);
    bar->addSpacing(8);
    for (QToolButton* b : {m_btnUndo, m_btnRemis, m_btnabbr, m_btnAbbrechen, m_btnWatch, m_btnTest})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(m_btnSend);
    bar->addWidget(m_btnClose);
    contentLayout->addLayout(bar);

    auto* body = new QHBoxLayout;
    contentLayout->addLayout(body, 1);

    // Left: captured pieces, player, board with coordinates, player, captured.
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    body->addLayout(left);
    // Fifteen hidden labels centred between two stretches; AddSchlagFigur fills them in capture
    // order and shows them.
    auto makeCaptureRow = [this](const char* name, std::array<QLabel*, 15>& images,
                                 const char* prefix) {
        auto* row = new QFrame(this);
        row->setObjectName(QString::fromLatin1(name));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addStretch(1);
        for (int i = 0; i < 15; ++i) {
            auto* img = new QLabel(row);
            img->setObjectName(QString::fromLatin1(prefix) + QString::number(i + 1));
            img->setFixedSize(kCaptureCell, kCaptureCell);
            img->hide();
            images[std::size_t(i)] = img;
            l->addWidget(img);
        }
        l->addStretch(1);
        row->setFixedHeight(kCaptureCell + 2);
        return row;
    };
    // A coloured panel with the turn marker, the player's name, which is clickable through the
    // event filter, and a clock that stays hidden unless a rapid game shows it.
    auto makePlayer = [this](const char* panel, const char* label, const char* marker,
                             QLabel*& name, QLabel*& turn, const char* clockName,
                             widgets::TTimeLabel*& clock) {
        auto* p = new QFrame(this);
        p->setObjectName(QString::fromLatin1(panel));
        p->setAutoFillBackground(true);
        p->setFrameShape(QFrame::StyledPanel);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(6, 2, 6, 2);
        turn = new QLabel(QStringLiteral("►"), p);
        turn->setObjectName(QString::fromLatin1(marker));
        name = new QLabel(p);
        name->setObjectName(QString::fromLatin1(label));
        name->setCursor(Qt::PointingHandCursor);
        l->addWidget(turn);
        l->addWidget(name, 1);
        clock = new widgets::TTimeLabel(p);
        clock->setObjectName(QString::fromLatin1(clockName));
        clock->hide();
        l->addWidget(clock);
        return p;
    };
    // Top to bottom: captured row, player, board with coordinates, player, captured row.
    m_pnlSchlagOben = makeCaptureRow("pnlSchlagOben", m_igo, "igo");
    m_pnlOben = makePlayer("pnlOben", "lblOben", "lblDranOben", m_lblOben, m_lblDranOben, "clkOben",
                           m_clkOben);
    m_pnlUnten = makePlayer("pnlUnten", "lblUnten", "lblDranUnten", m_lblUnten, m_lblDranUnten,
                            "clkUnten", m_clkUnten);
    m_pnlSchlagUnten = makeCaptureRow("pnlSchlagUnten", m_igu, "igu");
    // The filter opens the player's user info on a click on the name.
    m_lblOben->installEventFilter(this);
    m_lblUnten->installEventFilter(this);
    left->addWidget(m_pnlSchlagOben);
    left->addWidget(m_pnlOben);

    m_pnlBrett = new QFrame(this);
    m_pnlBrett->setObjectName(QStringLiteral("pnlBrett"));
    auto* grid = new QGridLayout(m_pnlBrett);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_brett = new widgets::TBrett(m_pnlBrett);
    m_brett->setObjectName(QStringLiteral("Brett1"));
    // Mouse tracking brings MouseMove events with no button pressed, which the event filter uses
    // to set the hover cursor over movable pieces.
    m_brett->setMouseTracking(true);
    m_brett->installEventFilter(this);
    // The board spans rows 0 to 7 and columns 1 to 8; rank labels fill column 0 and file labels
    // row 8. mirrorCoordinates sets their texts.
    grid->addWidget(m_brett, 0, 1, 8, 8);
    for (int i = 0; i < 8; ++i) {
        auto* rank = new QLabel(m_pnlBrett);
        rank->setObjectName(QStringLiteral("lblRank%1").arg(i + 1));
        rank->setAlignment(Qt::AlignCenter);
        rank->setFixedWidth(kCoordWidth);
        grid->addWidget(rank, i, 0);
        m_lblRanks[std::size_t(i)] = rank;
        auto* file = new QLabel(m_pnlBrett);
        file->setObjectName(QStringLiteral("lblFile%1").arg(i + 1));
        file->setAlignment(Qt::AlignCenter);
        file->setFixedHeight(kCoordWidth);
        grid->addWidget(file, 8, i + 1);
        m_lblFiles[std::size_t(i)] = file;
    }
    left->addWidget(m_pnlBrett, 0, Qt::AlignLeft);
    left->addWidget(m_pnlUnten);
    left->addWidget(m_pnlSchlagUnten);
    left->addStretch(1);

    // Right: navigation notice, check, notation, draw answer, messages, comments.
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    body->addLayout(right, 1);
    auto* status = new QHBoxLayout;
    // Shown by setBoardFromNotation whenever the notation is not at its last move.
    m_lblNavi = new QLabel(QStringLiteral("Navi-Modus"), this);
    m_lblNavi->setObjectName(QStringLiteral("lblNavi"));
    m_lblNavi->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_lblNavi->hide();
    // Blinks "- Schach -" while the side to move is in check, driven by m_tmSchach.
    m_pnlSchach = new QLabel(this);
    m_pnlSchach->setObjectName(QStringLiteral("pnlSchach"));
    m_pnlSchach->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    status->addWidget(m_lblNavi);
    status->addStretch(1);
    status->addWidget(m_pnlSchach);
    right->addLayout(status);
    buildClockPanel(right);
    m_notation = new widgets::TNotation(this);
    m_notation->setObjectName(QStringLiteral("Notation1"));
    m_notation->setMinimumSize(240, 160);
    right->addWidget(m_notation, 3);

    m_pnlRemisAntw = new QFrame(this);
    m_pnlRemisAntw->setObjectName(QStringLiteral("pnlRemisAntw"));
    // Background filling lets the palette changes of m_tmRemis show as a flashing panel.
    m_pnlRemisAntw->setAutoFillBackground(true);
    auto* remisLayout = new QHBoxLayout(m_pnlRemisAntw);
    remisLayout->setContentsMargins(4, 4, 4, 4);
    m_lblRemisAntw = new QLabel(m_pnlRemisAntw);
    m_lblRemisAntw->setObjectName(QStringLiteral("lblRemisAntw"));
    m_lblRemisAntw->setWordWrap(true);
    m_lblRemisAntw->hide();
    remisLayout->addWidget(m_lblRemisAntw, 1);
    // This button and the draw menu entries all lead to btnRemisClick, which tells accepting from
    // offering by m_remisStatus.
    m_btnRemisAntw = new QPushButton(QStringLiteral(" Remis Annehmen ..."), m_pnlRemisAntw);
    m_btnRemisAntw->setObjectName(QStringLiteral("btnRemisAntw"));
    remisLayout->addWidget(m_btnRemisAntw);
    m_pnlRemisAntw->hide();
    right->addWidget(m_pnlRemisAntw);

    // A yes/no question panel used in live mode, answered through liveQuestionAnswered.
    m_pnlLiveFrage = new QFrame(this);
    m_pnlLiveFrage->setObjectName(QStringLiteral("pnlLiveFrage"));
    m_pnlLiveFrage->setFrameShape(QFrame::StyledPanel);
    auto* frageLayout = new QHBoxLayout(m_pnlLiveFrage);
    frageLayout->setContentsMargins(4, 4, 4, 4);
    m_lblLiveFrage = new QLabel(m_pnlLiveFrage);
    m_lblLiveFrage->setObjectName(QStringLiteral("lblLiveFrage"));
    m_lblLiveFrage->setWordWrap(true);
    frageLayout->addWidget(m_lblLiveFrage, 1);
    m_btnLiveJa = new QPushButton(app::LookupText(QStringLiteral("ja")), m_pnlLiveFrage);
    m_btnLiveJa->setObjectName(QStringLiteral("btnLiveJa"));
    frageLayout->addWidget(m_btnLiveJa);
    m_btnLiveNein = new QPushButton(app::LookupText(QStringLiteral("nein")), m_pnlLiveFrage);
    m_btnLiveNein->setObjectName(QStringLiteral("btnLiveNein"));
    frageLayout->addWidget(m_btnLiveNein);
    m_pnlLiveFrage->hide();
    right->addWidget(m_pnlLiveFrage);
    buildSequenceControls(bar, right);

    m_lblNachrichtVon = new QLabel(this);
    m_lblNachrichtVon->setObjectName(QStringLiteral("lblNachrichtVon"));
    right->addWidget(m_lblNachrichtVon);
    // The opponent's message, read-only; zovmove fills it when a move arrives.
    m_memNachricht = new QPlainTextEdit(this);
    m_memNachricht->setObjectName(QStringLiteral("memNachricht"));
    m_memNachricht->setReadOnly(true);
    m_memNachricht->setMaximumHeight(70);
    right->addWidget(m_memNachricht, 1);
    m_lblMessag = new QLabel(QStringLiteral("Nachricht an den Gegner:"), this);
    m_lblMessag->setObjectName(QStringLiteral("lblMessag"));
    right->addWidget(m_lblMessag);
    // The message to the opponent. The event filter handles its navigation keys and the
    // textChanged handler keeps it within kMessageMax.
    m_edMessag = new QPlainTextEdit(this);
    m_edMessag->setObjectName(QStringLiteral("edMessag"));
    m_edMessag->setMaximumHeight(70);
    m_edMessag->installEventFilter(this);
    right->addWidget(m_edMessag, 1);
    auto* rest = new QHBoxLayout;
    m_lblRest1 = new QLabel(this);
    m_lblRest1->setObjectName(QStringLiteral("lblRest1"));
    m_lblRest2 = new QLabel(QStringLiteral(" Zeichen übrig"), this);
    m_lblRest2->setObjectName(QStringLiteral("lblRest2"));
    rest->addStretch(1);
    rest->addWidget(m_lblRest1);
    rest->addWidget(m_lblRest2);
    rest->setSpacing(0);
    right->addLayout(rest);

    m_pnlKommentar = new QFrame(this);
    m_pnlKommentar->setObjectName(QStringLiteral("pnlKommentar"));
    auto* comments = new QGridLayout(m_pnlKommentar);
    comments->setContentsMargins(0, 0, 0, 0);
    auto* lblPub = new QLabel(QStringLiteral("Kommentar:"), m_pnlKommentar);
    lblPub->setObjectName(QStringLiteral("lblSend"));
    auto* lblPriv = new QLabel(QStringLiteral("Privat:"), m_pnlKommentar);
    lblPriv->setObjectName(QStringLiteral("lblSendPriv"));
    // Public and private comments of the member's move; captureComments reads them into the
    // pending action.
    m_edSend = new QLineEdit(m_pnlKommentar);
    m_edSend->setObjectName(QStringLiteral("edSend"));
    m_edSend->setMaxLength(kCommentMax);
    m_edSend->installEventFilter(this);
    m_edSendPriv = new QLineEdit(m_pnlKommentar);
    m_edSendPriv->setObjectName(QStringLiteral("edSendPriv"));
    m_edSendPriv->setMaxLength(kCommentMax);
    m_edSendPriv->installEventFilter(this);
    comments->addWidget(lblPub, 0, 0);
    comments->addWidget(m_edSend, 0, 1);
    comments->addWidget(lblPriv, 1, 0);
    comments->addWidget(m_edSendPriv, 1, 1);
    right->addWidget(m_pnlKommentar);

    // The notice panel lies over the window and is not part of the layout.
    m_pnlDialog = new QFrame(this);
    m_pnlDialog->setObjectName(QStringLiteral("pnlDialog"));
    m_pnlDialog->setFrameShape(QFrame::Box);
    m_pnlDialog->setLineWidth(2);
    m_pnlDialog->setAutoFillBackground(true);
    m_pnlDialog->setStyleSheet(
        QStringLiteral("#pnlDialog { background: #fffbe6; border: 2px solid #806020; }"));
    auto* dl = new QVBoxLayout(m_pnlDialog);
    m_lblDialog = new QLabel(m_pnlDialog);
    m_lblDialog->setObjectName(QStringLiteral("lblDialog"));
    m_lblDialog->setWordWrap(true);
    m_lblDialog->setAlignment(Qt::AlignCenter);
    m_btnDialogOk = new QPushButton(QStringLiteral("OK"), m_pnlDialog);
    m_btnDialogOk->setObjectName(QStringLiteral("btnDialogOk"));
    // Enter on the notice's OK closes it, as in a message box.
    m_btnDialogOk->setAutoDefault(true);
    dl->addWidget(m_lblDialog);
    dl->addWidget(m_btnDialogOk, 0, Qt::AlignHCenter);
    m_pnlDialog->hide();
    connect(m_btnDialogOk, &QPushButton::clicked, this, &TfrmSchach1::closeNotice);

    // Toggles the check text every second, so it blinks until BlinkSchachAus stops the timer.
    m_tmSchach = new QTimer(this);
    m_tmSchach->setInterval(1000);
    connect(m_tmSchach, &QTimer::timeout, this, [this] {
        m_schachAn = !m_schachAn;
        m_pnlSchach->setText(m_schachAn ? QStringLiteral("- ") + Tr("Schach") + QStringLiteral(" -")
                                        : QString());
    });
    // Flashes the draw panel every 130 ms. Odd ticks show the window colour and even ticks pink;
    // after 20 ticks, about 2.6 s, the timer stops on pink. ResetFenster restores the panel's
    // palette.
    m_tmRemis = new QTimer(this);
    m_tmRemis->setInterval(130);
    connect(m_tmRemis, &QTimer::timeout, this, [this] {
        ++m_remisTicks;
        QPalette pal = m_pnlRemisAntw->palette();
        pal.setColor(QPalette::Window, m_remisTicks % 2 == 1 ? palette().color(QPalette::Window)
                                                             : QColor(255, 128, 192));
        m_pnlRemisAntw->setPalette(pal);
        if (m_remisTicks >= 20) m_tmRemis->stop();
    });
}

// Every action lives in the menu behind the close button; just before it opens, updateMenuMirrors
// aligns the entries with the buttons.
void TfrmSchach1::buildMenu()
{
    m_mnuSchliessen = new QMenu(this);
    m_mnuSchliessen->setObjectName(QStringLiteral("mnuSchliessen"));
    m_actSchliessen = menuAction(m_mnuSchliessen, "mnuFensterSchliessen",
                                 QStringLiteral("Fenster &schließen (Zug wird gesendet)"));
    // "&&" shows as a single "&" in a Qt menu text instead of marking a shortcut letter.
    m_actNaechsteAmZug =
        menuAction(m_mnuSchliessen, "mnuNaechsteAmZug",
                   QStringLiteral("Schließen && zur nächsten Partie, in der ich am Zug bin"));
    m_actNaechste = menuAction(m_mnuSchliessen, "mnuNaechste",
                               QStringLiteral("Schließen && zur nächsten Partie"));
    m_actNurSenden = menuAction(m_mnuSchliessen, "mnuNurSenden",
                                QStringLiteral("Nur Zug senden (Fenster bleibt offen)"));
    m_mnuSchliessen->addSeparator();
    m_actRemisAnbieten =
        menuAction(m_mnuSchliessen, "mnuRemisAnbieten", QStringLiteral("Remis anbieten"));
    m_actRemisAnnehmen =
        menuAction(m_mnuSchliessen, "mnuRemisAnnehmen", QStringLiteral("Remis a&nnehmen"));
    m_actAufgeben = menuAction(m_mnuSchliessen, "mnuAufgeben", QStringLiteral("Partie aufgeben"));
    m_actAbbrechen = menuAction(m_mnuSchliessen, "mnuAbbrechen", QStringLiteral("Abbrechen"));
    m_actBZReklam = menuAction(m_mnuSchliessen, "mnuBZReklam", QStringLiteral("BZ reklamieren"));
    // The sequence entries come in between the game actions and the board and export entries.
    m_actUndo = menuAction(m_mnuSchliessen, "mnuUndo", QStringLiteral("Undo - Rückgängig"));
    buildSequenceMenu();
    m_mnuSchliessen->addSeparator();
    m_actDrehen = menuAction(m_mnuSchliessen, "Brettdrehen1", QStringLiteral("Brett drehen"));
    m_actFen = menuAction(m_mnuSchliessen, "mnuFen",
                          QStringLiteral("Brett als &FEN in die Zwischenablage kopieren"));
    m_actBild = menuAction(m_mnuSchliessen, "mnuBild", QStringLiteral("&Brett als Bild speichern"));
    m_actClip = menuAction(m_mnuSchliessen, "mnuClip",
                           QStringLiteral("Spiel in die &Zwischenablage kopieren"));
    m_actPgn = menuAction(m_mnuSchliessen, "mnuPgn", QStringLiteral("&Speichern als PGN - Datei"));
    m_actLink = menuAction(m_mnuSchliessen, "mnuLink", QStringLiteral("Link zur Partiewebseite"));
    m_actBZProt = menuAction(m_mnuSchliessen, "mnuBZProt", QStringLiteral("Bedenkzeitprotokoll"));
    // The test board and the printed page are reached only through these two entries, so their
    // connections sit here.
    connect(menuAction(m_mnuSchliessen, "mnuTestfenster", QStringLiteral("Testfenster öffnen")),
            &QAction::triggered, this, [this] { OpenGameTestBoard(*this, m_session); });
    connect(menuAction(m_mnuSchliessen, "mnuDrucken", QStringLiteral("Partie drucken / Vorschau")),
            &QAction::triggered, this, [this] { PrintGame(*this); });
    m_mnuSchliessen->addSeparator();
    m_actZeigeKomm =
        menuAction(m_mnuSchliessen, "mnuZeigeKomm", QStringLiteral("Zeige Kommentare"));
    // Checkable entries that mirror ShowComments, ShowBZComments and the stay-on-top settings.
    m_actZeigeKomm->setCheckable(true);
    m_actZeigeBZ = menuAction(m_mnuSchliessen, "mnuZeigeBZ", QStringLiteral("Zeige Bedenkzeiten"));
    m_actZeigeBZ->setCheckable(true);
    m_actStayOnTop =
        menuAction(m_mnuSchliessen, "mnuStayOnTop", QStringLiteral("Immer im Vordergrund"));
    m_actStayOnTop->setCheckable(true);
    connect(m_mnuSchliessen, &QMenu::aboutToShow, this, &TfrmSchach1::updateMenuMirrors);
}

void TfrmSchach1::connectServices()
{
    // Board and notation.
    m_brett->OnMoveTry = [this](widgets::TBrett*) { return Brett1MoveTry(); };
    // The suggestion for a pressed square: its only legal target, if it has
    // exactly one (the board uses it only when suggestions are switched on).
    m_brett->OnMovePart = [this](widgets::TBrett*, int square) {
        // 0 means no suggestion; it also comes back when the member may not move.
        if (!m_darfZiehen) return 0;
        const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
        chess::MoveList legal;
        chess::GenerateLegalMoves(m_notation->model().currentBoard(),
                                  m_notation->model().currentZug(), fi, legal);
        int target = 0;
        for (const chess::Move& m : legal) {
            // Moves from other squares are skipped, and so are repeats of the target already
            // found: the four promotions of one pawn share one target, so that target is still
            // returned.
            if (m.from != square || m.to == target) continue;
            // A second, different target makes the suggestion ambiguous, so none is given: a
            // knight with two moves gives 0.
            if (target != 0) return 0;
            target = m.to;
        }
        return target;
    };
    m_brett->reportError = [this](widgets::TBrett*, const QString& text) {
        NotifyGame(this, text);
    };
    connect(m_brett, &widgets::TBrett::OnMoveDone, this, [this] { Brett1MoveDone(); });
    connect(m_notation, &widgets::TNotation::OnMoveChange, this, [this] { NotationMoveChange(); });
    connect(m_notation, &widgets::TNotation::On3Repetition, this,
            [this] { Notation3Repetition(); });
    connect(m_notation, &widgets::TNotation::On50MovesRule, this, [this] { Notation50Moves(); });
    connect(m_notation, &widgets::TNotation::OnFischerInfo, this,
            [this](widgets::TNotation*, const chess::TFischerInfo& fi) {
                // The board gets the data only while it is active; otherwise it gets a null
                // pointer.
                m_c960Daten = fi;
                m_brett->setFischerInfo(m_c960Daten.Active ? &m_c960Daten : nullptr);
            });

    // Toolbar.
    connect(m_btnFirs, &QToolButton::clicked, this, [this] { navigate(0); });
    connect(m_btnPrev, &QToolButton::clicked, this, [this] { navigate(1); });
    connect(m_btnNext, &QToolButton::clicked, this, [this] { navigate(2); });
    connect(m_btnLas, &QToolButton::clicked, this, [this] { navigate(3); });
    connect(m_btnDrehen, &QToolButton::clicked, this, &TfrmSchach1::Brettdrehen1Click);
    connect(m_actDrehen, &QAction::triggered, this, &TfrmSchach1::Brettdrehen1Click);
    connect(m_btnp, &QToolButton::clicked, this, [this] {
        // Eight pixels wider is one pixel more per square, capped at 99-pixel squares plus
        // coordinates. applyBoardSize then snaps the width, so 400 becomes 408 and gives 49-pixel
        // squares.
        m_session.state().settings.pnlFeldBreite =
            std::min(m_pnlBrett->width() + 8, 8 * 99 + kCoordWidth);
        applyBoardSize();
    });
    connect(m_btnm, &QToolButton::clicked, this, [this] {
        // One pixel less per square, down to 20-pixel squares.
        m_session.state().settings.pnlFeldBreite =
            std::max(m_pnlBrett->width() - 8, 8 * 20 + kCoordWidth);
        applyBoardSize();
    });
    connect(m_btnUndo, &QToolButton::clicked, this, [this] { btnUndoClick(); });
    connect(m_actUndo, &QAction::triggered, this, [this] { btnUndoClick(); });
    connect(m_btnRemis, &QToolButton::clicked, this, &TfrmSchach1::btnRemisClick);
    connect(m_btnRemisAntw, &QPushButton::clicked, this, &TfrmSchach1::btnRemisClick);
    connect(m_btnLiveJa, &QPushButton::clicked, this, [this] { liveQuestionAnswered(true); });
    connect(m_btnLiveNein, &QPushButton::clicked, this, [this] { liveQuestionAnswered(false); });
    connect(m_actRemisAnbieten, &QAction::triggered, this, &TfrmSchach1::btnRemisClick);
    connect(m_actRemisAnnehmen, &QAction::triggered, this, &TfrmSchach1::btnRemisClick);
    connect(m_btnabbr, &QToolButton::clicked, this, &TfrmSchach1::btnabbrClick);
    connect(m_actAufgeben, &QAction::triggered, this, &TfrmSchach1::btnabbrClick);
    connect(m_btnAbbrechen, &QToolButton::clicked, this, &TfrmSchach1::btnAbbrechenClick);
    connect(m_actAbbrechen, &QAction::triggered, this, &TfrmSchach1::btnAbbrechenClick);
    connect(m_actBZReklam, &QAction::triggered, this, [this] {
        // The entry only acts while the record allows a claim.
        if (m_kannReklamieren) abortOrClaim(true);
    });
    // Sends without closing; closing is left to the member.
    connect(m_btnSend, &QToolButton::clicked, this, [this] { DoBtnSend(false); });
    connect(m_actNurSenden, &QAction::triggered, this, [this] { DoBtnSend(false); });
    connect(m_btnClose, &QToolButton::clicked, this, [this] {
        updateMenuMirrors();
        // The menu opens just below the close button.
        m_mnuSchliessen->popup(m_btnClose->mapToGlobal(QPoint(0, m_btnClose->height())));
    });
    // Closing runs FormCloseQuery, which ends by queueing the pending action; the menu text says
    // the move is sent.
    connect(m_actSchliessen, &QAction::triggered, this, &QWidget::close);
    connect(m_actNaechsteAmZug, &QAction::triggered, this, [this] { NaechstePartie(true); });
    connect(m_actNaechste, &QAction::triggered, this, [this] { NaechstePartie(false); });
    connect(m_btnWatch, &QToolButton::clicked, this, [this] {
        // Watching needs the server, so it is refused offline with a notice.
        if (!m_session.session().isConnected()) {
            NotifyGame(this, Tr("nichtverbunden"));
            return;
        }
        btnWatchClick();
    });

    // Other menu actions.
    connect(m_actFen, &QAction::triggered, this, [this] { m_brett->CopyFenToClipboard(); });
    connect(m_actBild, &QAction::triggered, this, [this] {
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        const QString name = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                          QStringLiteral("Bitmaps (*.bmp)"));
        // An empty name means the chooser was cancelled.
        if (!name.isEmpty() && !m_brett->picture().save(name, "BMP"))
            NotifyGame(this, Tr("fehlerspeichern") + QStringLiteral(": ") + name,
                       QMessageBox::Warning);
    });
    connect(m_actClip, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(QString::fromStdString(m_notation->model().GameText()));
    });
    connect(m_actPgn, &QAction::triggered, this, [this] {
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        const QString name =
            QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("PGN (*.pgn)"));
        if (name.isEmpty()) return;
        store::TPGN pgn;
        // A failed write is reported with the file name; nothing else changes.
        if (!store::SaveCurrentGame(pgn, name.toStdString(), m_notation->model().GameText(), false))
            NotifyGame(this, Tr("fehlerspeichern") + QStringLiteral(": ") + name,
                       QMessageBox::Warning);
    });
    connect(m_actBZProt, &QAction::triggered, this,
            [this] { ZeigeBZP(this, m_session, m_spielId); });
    connect(m_btnTest, &QToolButton::clicked, this,
            [this] { OpenGameTestBoard(*this, m_session); });
    // The game's page opens logged in, as from the game list.
    connect(m_actLink, &QAction::triggered, this, [this] { web()->openGame(m_spielId); });
    connect(m_actZeigeKomm, &QAction::triggered, this, [this](bool on) {
        // The setting changes first, because rebuildComments reads it through ZeigeKommentar.
        m_session.state().settings.ShowComments = on;
        rebuildComments();
    });
    connect(m_actZeigeBZ, &QAction::triggered, this, [this](bool on) {
        m_session.state().settings.ShowBZComments = on;
        rebuildComments();
    });
    connect(m_actStayOnTop, &QAction::triggered, this, [this](bool on) {
        // The stay-on-top setting is kept separately for live and for correspondence windows.
        if (m_modus == fmLive)
            m_session.state().settings.LiveStayOnTop = on;
        else
            m_session.state().settings.FernStayOnTop = on;
        // In Qt, setWindowFlag hides a visible window, so this window is shown again below, and
        // the test board gets its visibility back.
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (TfrmSchachProbe* test = GameTestBoard(*this)) {
            const bool shown = test->isVisible();
            test->setWindowFlag(Qt::WindowStaysOnTopHint, on);
            test->setVisible(shown);
        }
        show();
        raise();
    });

    // Text fields.
    connect(m_edMessag, &QPlainTextEdit::textChanged, this, [this] {
        QString t = m_edMessag->toPlainText();
        // Over the limit the text is cut and written back with signals blocked, so the handler
        // does not call itself; the cursor goes back to the end.
        if (t.size() > kMessageMax) {
            t.truncate(kMessageMax);
            const QSignalBlocker block(m_edMessag);
            m_edMessag->setPlainText(t);
            m_edMessag->moveCursor(QTextCursor::End);
        }
        updateRestLabel();
        // The message is taken into the pending action only while one is open; otherwise
        // FrageBegleitnachricht or captureComments picks it up later.
        if (m_aktionOffen) m_begleitnachricht = t.trimmed();
    });
    // textEdited fires only for typing, not for the clear() calls of this class, so clearing a
    // field never touches the pending comments.
    for (QLineEdit* e : {m_edSend, m_edSendPriv})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (m_aktionOffen) captureComments();
        });

    // Window shortcuts: a text field with the focus keeps its keys, as
    // QLineEdit and QPlainTextEdit claim them (ShortcutOverride).
    auto shortcut = [this](QKeySequence key, std::function<void()> f) {
        auto* s = new QShortcut(key, this);
        // Window shortcuts work anywhere in this window.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, f);
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence(Qt::Key_Left), [this] { navigate(1); });
    shortcut(QKeySequence(Qt::Key_Right), [this] { navigate(2); });
    shortcut(QKeySequence(Qt::Key_Home), [this] { navigate(0); });
    shortcut(QKeySequence(Qt::Key_End), [this] { navigate(3); });
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { navigate(4); });
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { navigate(5); });

    // The store and the server.
    connect(&m_session.storeOwner(), &net::StoreOwner::changed, this,
            &TfrmSchach1::storeListsChanged);
    connect(&m_session.games(), &net::GameService::gameMovesArrived, this,
            &TfrmSchach1::gameMovesArrived);
    connect(&m_session.games(), &net::GameService::abortAnswered, this, [this](bool accepted) {
        // Only an abort this window asked for is handled; the flag is dropped before the answer is
        // looked at.
        if (!m_abortPending) return;
        m_abortPending = false;
        if (!accepted) return;
        // The server tells the other player of the ended game, not the one
        // who ended it: the headers are fetched at once, and until they
        // arrive the game can no longer be aborted here.
        m_abbrechenArt = 0;
        m_btnAbbrechen->setVisible(false);
        m_actAbbrechen->setEnabled(false);
        m_session.games().sendNow();
    });
}

net::TWebClient* TfrmSchach1::web()
{
    // Created on first use, with this window as its parent.
    if (!m_web) m_web = new net::TWebClient(m_session.state(), this);
    return m_web;
}

// --- Loading ----------------------------------------------------------------

void TfrmSchach1::ResetFenster()
{
    // Resets the game state and the send and draw state but leaves the notation and board alone;
    // InitBrettNota clears those.
    m_viewModus = 0;
    m_uhrenAktiv = false;
    m_spielId.clear();
    m_spielLaeuft = false;
    m_endeVerloren = m_endeGewonnen = m_endePatt = m_endeFertig = false;
    m_zugliste.clear();
    m_kommentarListe.clear();
    m_ausgangZug.clear();
    m_ausgangSAN.clear();
    m_ausgangAktion.clear();
    m_aktionOffen = false;
    m_ausgangGezeigt = false;
    m_begleitnachricht.clear();
    m_kommentarOeffentlich.clear();
    m_kommentarPrivat.clear();
    m_zfAngenommen.clear();
    m_zfBisZug.clear();
    m_remisStatus = 0;
    m_tmRemis->stop();
    m_pnlRemisAntw->setPalette(palette());
    // The next close runs FormCloseQuery again.
    m_closingAllowed = false;
    m_pnlDialog->hide();
    m_content->setEnabled(true);
}

void TfrmSchach1::InitBrettNota(bool clearMoves, const QString& fen)
{
    // Everything restarts from an empty notation; with an empty or unreadable FEN, the normal
    // start position is used.
    m_notation->NewGame();
    m_startFen = fen.trimmed();
    m_c960Daten = chess::TFischerInfo{};
    m_brett->setFischerInfo(nullptr);
    chess::TSchachbrett board = chess::StartBoard;
    chess::TZug zug;
    zug.CastleRights = 0x1E;
    // SideToMove 1 is White to move, as the checks elsewhere in this file take it.
    zug.SideToMove = 1;
    std::int16_t moveNumber = 1;
    if (!m_startFen.isEmpty()) {
        chess::TFischerInfo fi;
        fi.Active = m_istC960 ? 1 : 0;
        chess::TSchachbrett b = chess::EmptyBoard;
        chess::TZug z;
        // A FEN that ReadFen refuses leaves the normal start position without any notice.
        if (chess::ReadFen(m_startFen.toStdString(), b, z, &fi, moveNumber)) {
            board = b;
            zug = z;
            // A side to move of 0 from the FEN is taken as White to move.
            if (zug.SideToMove == 0) zug.SideToMove = 1;
        }
    }
    if (m_istC960) chess::FischerInfoFromBoard(&m_c960Daten, board);
    // The move number is at least 1, even when the FEN has 0 or none.
    m_notation->SetStartPosition(board, zug, std::max<int>(1, moveNumber));
    if (m_istC960) {
        // The rook squares come from the start arrangement whatever the
        // castling field of the stored start position says.
        chess::FischerInfoFromBoard(&m_c960Daten, board);
        m_notation->model().setFischerInfo(&m_c960Daten);
        m_brett->setFischerInfo(&m_c960Daten);
    }
    m_brett->SetPosition(board, zug);
    BlinkSchachAus();
    zeigedran();
    {
        // The blocker keeps the textChanged handler from taking the cleared text into a pending
        // message; updateRestLabel below runs by hand.
        const QSignalBlocker b1(m_edMessag);
        m_edMessag->clear();
    }
    m_memNachricht->clear();
    m_edSend->clear();
    m_edSendPriv->clear();
    updateRestLabel();
    // Only the stored move list depends on clearMoves; the captured rows are always emptied, since
    // the board starts anew.
    if (clearMoves) m_zugliste.clear();
    clearCaptured();
}

// Fills the notation's PGN header data: the names, an event text for live or correspondence play,
// today's date and the game number as meta keywords; the Elo ratings are set to 0.
void TfrmSchach1::SetPartieDaten(bool live)
{
    chess::TEventData& e = m_notation->model().eventData();
    e.white = m_nameWeiss.toStdString();
    e.black = m_nameSchwarz.toStdString();
    e.event = Tr(live ? "qvlivegame" : "qvofflgame").toStdString();
    e.site.clear();
    e.eco.clear();
    e.whiteElo = 0;
    e.blackElo = 0;
    e.annotator = Tr("qvanno").toStdString();
    const QDate today = QDate::currentDate();
    e.dateYear = std::int16_t(today.year());
    e.dateMonth = std::int16_t(today.month());
    e.dateDay = std::uint16_t(today.day());
    e.metaKeywords = m_partieNr.toStdString();
}

void TfrmSchach1::ViewShowWith(bool followLive, const QString& white, int slot,
                               const QString& gameId, const QString& black)
{
    // m_viewModus remembers the view mode, so a later OfflShowWith keeps it instead of switching
    // to watching.
    m_modus = followLive ? fmLiveVerfolgen : fmAnsicht;
    m_viewModus = m_modus;
    // caplivwat gets white and black; cappartvie gets white, black and the game id.
    setWindowTitle(followLive ? trf("caplivwat", {white, black})
                              : trf("cappartvie", {white, black, gameId}));
    m_slot = slot;
    m_spielId = gameId;
    m_istC960 = false;
    InitBrettNota(true, {});
    m_nameWeiss = white;
    m_nameSchwarz = black;
    StelleModusEin();
}

void TfrmSchach1::OfflShowWith(const store::TSpieleObj& game, const QStringList& moves,
                               bool refresh, const QString& outboxMove,
                               const QString& acceptedSequence, const QString& acceptedIndex,
                               bool show, int spielStat, const QStringList& proposedSequences)
{
    // Entry and exit are traced, so a trace shows whether loading finished.
    app::WriteTrace(QStringLiteral("A: TfrmSchach1.OfflShowWith"));
    // The record.
    m_spiel = game;
    m_gegner = QString::fromStdString(game.text("gegner"));
    m_meineFarbe = game.IAmWhite;
    m_spielId = QString::fromStdString(game.id);
    m_vorschlaege = proposedSequences;
    m_istRapid = game.integer("rapid_gesamtzeit") > 0;
    m_istC960 = game.IsChess960;
    m_spielStat = spielStat;
    m_nameWeiss = QString::fromStdString(game.text("namew"));
    m_nameSchwarz = QString::fromStdString(game.text("names"));
    m_zfAngenommen = acceptedSequence;
    m_zfBisZug = acceptedIndex;
    // A sequence still shown from earlier forces the rebuild below.
    const bool zfShown = zfReset();

    // Which lines are already shown? A line that differs
    // from the shown one at the same index means the game shown so far is
    // not the stored one: it is built again from the start.
    QStringList old = refresh ? m_zugliste : QStringList();
    int keep = 0;
    // Only the first five characters, the move code, are compared, so a changed comment does not
    // count. Shown e2e4 and e7e5 with stored e2e4, e7e5 and g1f3 give keep 2: nothing is rebuilt
    // and only g1f3 is applied.
    while (keep < old.size() && keep < moves.size() && old[keep].left(5) == moves[keep].left(5))
        ++keep;
    // A first load, a differing stored move, a pending action, a shown outbox move or a shown
    // sequence all mean the board must first show the stored game again.
    const bool rebuild =
        !refresh || keep < old.size() || m_aktionOffen || m_ausgangGezeigt || zfShown;

    // Start position, or the game as it was loaded.
    m_bulk = true;
    if (!refresh || keep < old.size()) {
        InitBrettNota(true, QString::fromStdString(game.startPositionText()));
        m_kommentarListe.clear();
        if (keep < old.size()) {
            old = old.mid(0, keep);
            m_zugliste = old;
        }
    } else if (rebuild) {
        // Drops what the member did since (a pending move, the outbox move
        // shown): the game on the board must be the stored one first.
        InitBrettNota(false, m_startFen);
        m_notation->model().LoadGame(m_notationStand);
        m_notation->Last();
    } else {
        m_notation->Last();
    }
    m_aktionOffen = false;
    m_ausgangGezeigt = false;
    m_ausgangZug.clear();
    m_ausgangSAN.clear();
    m_ausgangAktion.clear();

    // Mode.
    const bool weissUntenBefore = m_weissUnten;
    // Own game: correspondence mode. A watched game keeps a view mode set by ViewShowWith, or else
    // gets watching mode.
    m_modus = !game.IsWatched ? fmFern : m_viewModus ? m_viewModus : fmFernBeobachten;
    StelleModusEin();
    // Clicking a piece moves it at once only in rapid games with that setting.
    m_brett->setZugVorschlagen(m_istRapid && m_session.state().settings.RapOneKlick);

    // Orientation. A board the member turned stays turned when the window
    // is refreshed with new moves.
    const bool whiteBelow = refresh ? weissUntenBefore : game.IsWatched ? true : m_meineFarbe;
    if (m_weissUnten != whiteBelow) Brettdrehen1Click();
    setPlayerLabels();

    // Abort or think-time claim.
    m_abbrechenArt = 0;
    const bool running = game.text("ergebnis") == "*";
    // The claim goes where the server takes it: a timed game whose opponent
    // is to move and has no think time left.
    const bool whiteToMove = (game.integer("aktanzzug") % 2 == 0) == whiteToMoveAtStart();
    // A claim needs a running own game with a time control of days per number of moves, negative
    // days left for the opponent, and the opponent to move.
    m_kannReklamieren = running && !game.IsWatched && game.integer("anztagefuerzuege") > 0 &&
                        game.integer("anzzuegefuertage") > 0 && game.integer("gegresttage") < 0 &&
                        whiteToMove != m_meineFarbe;
    // Kind 1 is an abort the server allows, kind 2 a claim; when both apply, abort wins.
    if (running && !game.IsWatched) {
        if (game.fields.boolean("darfabbrechen"))
            m_abbrechenArt = 1;
        else if (m_kannReklamieren)
            m_abbrechenArt = 2;
    }
    m_actBZReklam->setText(Tr("BZReklam"));
    m_actBZReklam->setVisible(m_kannReklamieren);
    m_actBZReklam->setEnabled(m_kannReklamieren);
    m_btnAbbrechen->setVisible(m_abbrechenArt != 0);
    m_actAbbrechen->setText(m_abbrechenArt == 1   ? Tr("abbrverd")
                            : m_abbrechenArt == 2 ? Tr("BZReklam")
                                                  : QStringLiteral("Abbrechen"));

    // The opponent's draw offer.
    if (spielStat == store::kStatRemisangebot && !game.IsWatched) {
        m_remisStatus = 1;
        m_pnlRemisAntw->show();
        RemisBlinken();
    } else {
        m_remisStatus = 0;
        m_pnlRemisAntw->hide();
    }

    // The moves.
    bool failed = false;
    m_appliedMoves = 0;
    const int shownBefore = int(old.size());
    for (int i = 0; i < moves.size(); ++i) {
        if (i < old.size()) continue;
        m_nachladen = i < shownBefore;
        // Reset before each move, so announceDrawRules reports only what this move triggered.
        m_repetitionSeen = false;
        m_fiftySeen = false;
        // Colours alternate from the side that starts the game: with a Black start, index 0 is
        // Black's move.
        const bool moverWhite = i % 2 == 0 ? whiteToMoveAtStart() : !whiteToMoveAtStart();
        if (!zovmove(moves[i], moverWhite)) {
            failed = true;
            break;
        }
        ++m_appliedMoves;
        // The member who receives the opponent's newest move hears of a
        // draw rule it met, as the mover did on the board.
        announceDrawRules(i == int(moves.size()) - 1 && !m_nachladen && m_modus == fmFern &&
                          moverWhite != m_meineFarbe && !game.IsWatched);
    }
    m_nachladen = false;
    m_bulk = false;
    // A move that cannot be played leaves the board at the last good position and closes the
    // window without asking (m_closingAllowed).
    if (failed) {
        setBoardFromNotation();
        m_closingAllowed = true;
        close();
        return;
    }
    m_zugliste = moves;
    m_zugAnzahl = int(moves.size());
    m_letzterZug = moves.isEmpty() ? QString() : moves.last().left(5);
    // Snapshot of the stored game without the outbox move; undo and rebuilds start from it.
    m_notationStand = m_notation->model().GameText();

    // The own move waiting in the outbox.
    if (!outboxMove.isEmpty()) {
        m_bulk = true;
        // The accepted sequence is shown first, then the member's queued move on top of it.
        zfApplyAccepted(acceptedSequence, acceptedIndex);
        const bool ok = zovmove(outboxMove, m_meineFarbe);
        m_bulk = false;
        if (ok) {
            ++m_zugAnzahl;
            // The outbox move counts as a half-move, blocks moving (see darf below) and can be
            // taken back with Undo.
            m_ausgangGezeigt = true;
            m_letzterZug = outboxMove.left(5);
        }
    }
    setBoardFromNotation();

    // The result.
    QString label = game.IsWatched ? trf("watchgamelabel", {m_nameWeiss, m_nameSchwarz, m_spielId})
                                   : trf("partielabel", {m_gegner, m_spielId});
    if (!game.IsWatched) {
        const QString result = QString::fromStdString(game.text("ergebnis"));
        // Win or loss is judged from the member's colour; a draw adds nothing to the label.
        if ((result == QLatin1String("1-0") && m_meineFarbe) ||
            (result == QLatin1String("0-1") && !m_meineFarbe))
            label += QLatin1Char(' ') + Tr("youwin");
        else if ((result == QLatin1String("1-0") && !m_meineFarbe) ||
                 (result == QLatin1String("0-1") && m_meineFarbe))
            label += QLatin1Char(' ') + Tr("youlose");
    }
    m_pnlDialog->hide();
    m_content->setEnabled(true);
    // ZeigeEndeStatus shows a notice only for end states 1 to 5.
    ZeigeEndeStatus(label, game.integer("endestatus"));

    // Our own draw offer waits for its answer.
    if (spielStat == store::kStatRemisangeboten) ZeigeDialog(Tr("remisangebotenwait"));
    if (m_abbrechenArt == 1) ZeigeDialog(Tr("kannbzreklam"));

    // May the member move?
    bool darf = !game.IsWatched && running && m_notation->WhiteToMoveAtEnd() == m_meineFarbe &&
                spielStat != store::kStatRemisangeboten && game.integer("endestatus") == 0 &&
                !m_ausgangGezeigt;
    // A game that is visible but has not started shows its start time and blocks moving.
    if (game.integer("ShowSek") > 0 && game.ShowDeadline > store::NowDateTime()) {
        const auto parts = store::DecodeDateTime(game.ShowDeadline);
        const QDateTime start(QDate(parts.year, parts.month, parts.day),
                              QTime(parts.hour, parts.minute, parts.second));
        ZeigeDialog(QStringLiteral(
                        "Partie hat noch nicht begonnen, ist nur schon sichtbar.\r\nStartzeit: ") +
                    start.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        darf = false;
    }
    setDarfZiehen(darf);
    m_spielLaeuft = running;

    // The clocks of a rapid game; the side to move's runs once the
    // game has started.
    const bool started = game.integer("ShowSek") < 1 || game.ShowDeadline <= store::NowDateTime();
    setupRapidClocks(running && started);
    // The rapid settings are offered on a first load only, not on refreshes.
    if (!refresh && m_istRapid && running && m_modus == fmFern &&
        m_session.state().settings.RapAskZugOpt)
        ZeigeRapidEinstellungen();

    // Draw button.
    m_btnRemis->setEnabled(m_darfZiehen || m_remisStatus == 1);
    m_btnUndo->setEnabled(m_ausgangGezeigt);
    // Send stays off until a move or action makes it available.
    m_btnSend->setEnabled(false);

    // A game decided on the board.
    localEndDetection();

    // The caption follows the state (a refresh may bring the member's turn).
    if (m_viewModus) {
        // A viewed game keeps the title ViewShowWith gave it.
        m_menuCaption = windowTitle();
    } else if (game.IsWatched) {
        m_menuCaption = Tr("Fernschachpartie") + QLatin1Char(' ') + m_nameWeiss +
                        QStringLiteral(" - ") + m_nameSchwarz;
        setWindowTitle(QStringLiteral("ID:") + m_spielId + QStringLiteral(" - ") + m_menuCaption);
    } else {
        m_menuCaption =
            Tr("Fernschachpartie") + QLatin1Char(' ') + Tr("mit") + QLatin1Char(' ') + m_gegner;
        setWindowTitle(QStringLiteral("ID:") + m_spielId + QStringLiteral(" - ") + m_menuCaption +
                       QStringLiteral(" - ") +
                       Tr(spielStat == store::kStatAmZug ? "Zug machen" : "Gegner am Zug"));
    }
    // Two games with the same opponent are told apart in the window menu.
    // (A viewed game's caption names its id already.)
    setProperty("menuCaption", m_viewModus ? m_menuCaption
                                           : m_menuCaption + QStringLiteral(" (ID:") + m_spielId +
                                                 QLatin1Char(')'));

    zfShowProposed();
    zeigedran();
    MarkFeld();
    refreshLegalFrom();
    SetPartieDaten(false);
    updateMenuMirrors();
    updateRestLabel();
    // Refreshes pass false, so a refreshed window does not jump to the front.
    if (show) {
        QWidget::show();
        raise();
        activateWindow();
    }
    app::WriteTrace(QStringLiteral("E: TfrmSchach1.OfflShowWith"));
}

bool TfrmSchach1::whiteToMoveAtStart() const
{
    // Without a start FEN the game starts from the normal position, where White moves first.
    return m_startFen.isEmpty() || chess::WhiteToMoveInFen(m_startFen.toStdString());
}

void TfrmSchach1::localEndDetection()
{
    m_endeVerloren = m_endeGewonnen = m_endePatt = m_endeFertig = false;
    // Only own correspondence games are judged here; other modes keep every end flag off.
    if (m_modus != fmFern) return;
    const auto& board = m_notation->model().currentBoard();
    const auto& zug = m_notation->model().currentZug();
    updateCheckIndicator();
    const auto state = chess::GameState(board, zug);
    bool ended = false;
    if (state == chess::kCheckmate) {
        // The side to move is the mated one; when that is the member, the game is lost.
        const bool userMated = (zug.SideToMove == 1) == m_meineFarbe;
        if (userMated)
            m_endeVerloren = true;
        else if (m_spielStat != store::kStatSynchronisieren)
            m_endeGewonnen = true;
        m_notation->MarkMate();
        ended = true;
    } else if (state == chess::kStalemate) {
        m_endePatt = true;
        ended = true;
    } else if (m_spielStat == store::kStatBeendet) {
        m_endeFertig = true;
        ended = true;
    }
    if (ended) {
        std::string shown = m_spiel.text("ergebnis");
        // A stalemate always shows 1/2-1/2; otherwise the record's result is used, but "*" or an
        // empty result is never written.
        if (m_endePatt) shown = "1/2-1/2";
        if (!shown.empty() && shown != "*") m_notation->model().eventData().result = shown;
        m_btnabbr->setEnabled(false);
        m_actAufgeben->setEnabled(false);
        setDarfZiehen(false);
        m_btnRemis->setEnabled(false);
    }
}

// Returns false only when the move file cannot be read or its move count differs from the record's
// aktanzzug; every other case, including doing nothing, returns true.
bool TfrmSchach1::RefreshFromStore()
{
    if (m_spielId.isEmpty() || (m_modus != fmFern && m_modus != fmFernBeobachten) || !isVisible())
        return true;
    const bool own = m_modus == fmFern;
    auto& list = own ? m_session.store().OwnGames : m_session.store().WatchedGames;
    const store::TSpieleObj* game = list.find(m_spielId.toStdString());
    if (!game) return true;
    // GetHalbZugNr counts a pending move too, so a move the member made does not look like news.
    const bool moreMoves = GetHalbZugNr() < game->integer("aktanzzug");
    const QString shownResult = QString::fromStdString(m_spiel.text("ergebnis"));
    const bool otherResult = shownResult != QString::fromStdString(game->text("ergebnis"));
    const bool otherStatus = m_spiel.text("status") != game->text("status");
    // Without new moves and without a changed result or status, nothing is reloaded.
    if (!moreMoves && !otherResult && !otherStatus) return true;
    std::vector<std::string> lines, sequences;
    const auto err =
        store::LoadMoveFile(m_session.store().dataDir(), game->id, own, lines, sequences);
    QStringList moves;
    // Lines shorter than five characters after trimming cannot hold a move code and are skipped.
    for (const auto& l : lines)
        if (QString::fromStdString(l).trimmed().size() >= 5) moves << QString::fromStdString(l);
    if (err != store::StoreError::None || moves.size() != game->integer("aktanzzug")) return false;
    QStringList proposed;
    for (const auto& l : sequences)
        proposed << QString::fromStdString(l);
    const auto stat = store::GetSpielStat(*game, m_session.store().ZAU);
    QString outMove, outSeq, outIdx;
    // The queued own move is looked up only when the game's status is synchronising and the queue
    // index points into ZAU.
    if (stat.code == store::kStatSynchronisieren && stat.queueIndex >= 0 &&
        stat.queueIndex < int(m_session.store().ZAU.size())) {
        const std::string& q = m_session.store().ZAU[std::size_t(stat.queueIndex)];
        if (const auto queued = protocol::QueuedMoveOf(q)) {
            outMove = QString::fromStdString(queued->move);
            outSeq = QString::fromStdString(queued->acceptedSequence);
            outIdx = QString::fromStdString(queued->acceptedIndex);
        }
    }
    // A move the member made here and has not sent yet, or a sequence
    // accepted here, survives a refresh that brings nothing new to the board.
    if ((m_aktionOffen || m_zf.angenommenGezeigt) && !moreMoves) return true;
    // The refresh keeps the orientation and does not raise the window.
    OfflShowWith(*game, moves, true, outMove, outSeq, outIdx, false, stat.code, proposed);
    return true;
}

void TfrmSchach1::storeListsChanged(const QList<net::StoreList>& lists)
{
    // A watching window reacts to the watched list, any other window to the own list.
    const bool mine = lists.contains(m_modus == fmFernBeobachten ? net::StoreList::WatchedGames
                                                                 : net::StoreList::OwnGames);
    if (!mine || m_spielId.isEmpty() || !isVisible()) return;
    // The record may be ahead of the move file while a synchronisation runs;
    // the move file's arrival refreshes then (gameMovesArrived).
    const bool own = m_modus == fmFern;
    auto& list = own ? m_session.store().OwnGames : m_session.store().WatchedGames;
    const store::TSpieleObj* game = list.find(m_spielId.toStdString());
    if (!game) return;
    std::vector<std::string> lines, sequences;
    if (store::LoadMoveFile(m_session.store().dataDir(), game->id, own, lines, sequences) !=
        store::StoreError::None)
        return;
    int count = 0;
    for (const auto& l : lines)
        if (QString::fromStdString(l).trimmed().size() >= 5) ++count;
    // Refreshes only when the move file's count matches the record; otherwise gameMovesArrived
    // refreshes later.
    if (count == game->integer("aktanzzug")) RefreshFromStore();
}

void TfrmSchach1::gameMovesArrived(const QString& id, bool own)
{
    // Only this window's game, from the list its mode shows, while visible.
    if (id != m_spielId || own != (m_modus == fmFern) || !isVisible()) return;
    if (!RefreshFromStore()) {
        NotifyGame(this, Tr("SpielstandErr"), QMessageBox::Warning);
        auto& list = own ? m_session.store().OwnGames : m_session.store().WatchedGames;
        if (store::TSpieleObj* game = list.find(id.toStdString())) {
            // After a failed refresh, both move counters of the record are set to 0 and the list
            // is saved.
            game->fields.setInteger("aktanzzug", 0);
            game->fields.setInteger("OldAnzZug", 0);
            m_session.storeOwner().save(own ? store::kTagSPJ : store::kTagWAJ);
        }
    }
}

// --- Moves ------------------------------------------------------------------

bool TfrmSchach1::applyMoveCode(const QString& text, bool moverWhite, QString* san)
{
    // Only the first five characters form the move code; the rest is comment text.
    const std::string code = text.left(5).toStdString();
    const auto parsed = store::ParseMoveCode(code);
    if (!parsed) return false;
    // The move is always added at the end, even if the member was looking at an earlier position.
    if (!m_notation->IsAtEnd()) m_notation->Last();
    const chess::TSchachbrett board = m_notation->model().currentBoard();
    const chess::TZug zug = m_notation->model().currentZug();
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    const auto found = LegalMoveOfCode(board, zug, *parsed, moverWhite, fi);
    if (!found) return false;
    chess::TZug move = zug;
    move.FromSq = found->from;
    move.ToSq = found->to;
    move.Promotion = found->promotion;
    move.CastleKind = found->castleKind;
    // Taken from the board before the move, since the piece is gone afterwards.
    const chess::Piece captured = chess::CapturedPieceOf(board, move);
    if (san) {
        // The SAN is made on a copy, before AddMove changes the notation.
        chess::TSchachbrett b = board;
        chess::TZug z = zug;
        std::string text;
        chess::MakeMove(b, z, found->from, found->to, found->promotion,
                        chess::IsChess960Castling(found->castleKind), fi, &text);
        *san = QString::fromStdString(text);
    }
    if (m_notation->AddMove(move) != widgets::TNotation::Entry::Done) return false;
    // The captured piece is shown only once the notation has taken the move.
    AddSchlagFigur(captured);
    return true;
}

bool TfrmSchach1::zovmove(const QString& text, bool moverWhite)
{
    bool ok = false;
    try {
        ok = applyMoveCode(text, moverWhite, nullptr);
    } catch (const std::exception& e) {
        // Exceptions and refused moves both end with a critical notice and a trace line, and both
        // return false.
        NotifyGame(this, tr1("msgzugfehler2", QString::fromLocal8Bit(e.what())),
                   QMessageBox::Critical);
        app::WriteTrace(QStringLiteral("TfrmSchach1.zovmove: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (!ok) {
        NotifyGame(this, tr1("msgzugfehler", text.left(60)), QMessageBox::Critical);
        app::WriteTrace(QStringLiteral("TfrmSchach1.zovmove: illegal move ") + text.left(60));
        return false;
    }
    const bool fromOpponent = m_modus == fmFernBeobachten || moverWhite != m_meineFarbe;
    // Everything after the five-character code is the comment part, stored for the new move by
    // ZeigeKommentar.
    const QString part = text.mid(5);
    ZeigeKommentar(part, true);
    if (fromOpponent && m_modus == fmFern) {
        const MoveComment c = ParseMoveComment(part);
        // In an own game, the opponent's move always replaces the message shown, with an empty one
        // if the move carries none.
        m_memNachricht->setPlainText(c.fields ? c.message : QString());
    } else if (m_modus == fmFernBeobachten) {
        const MoveComment c = ParseMoveComment(part);
        // A watched game keeps the previous message when the move brings none.
        if (c.fields && !c.message.isEmpty()) m_memNachricht->setPlainText(c.message);
    }
    if (!m_bulk) setBoardFromNotation();
    return true;
}

// Called by the board before a move; returning false refuses it.
bool TfrmSchach1::Brett1MoveTry()
{
    if (!m_darfZiehen || m_pnlDialog->isVisible()) return false;
    chess::TZug zug;
    // The board holds the tried move, and its position is still the one before the move.
    m_brett->GetZug(zug);
    chess::TSchachbrett board;
    m_brett->GetStellung(board);
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    if (!chess::IsLegalMove(board, zug, fi)) return false;
    // A move made while navigated back would not go at the end, so it is refused with a notice.
    if (!m_notation->IsAtEnd()) {
        NotifyGame(this, Tr("navimsg"));
        return false;
    }
    // In a live game the move itself declines the offer shown in the draw
    // panel: no question while the clock runs.
    if (m_modus != fmLive && m_remisStatus == 1 &&
        (m_btnRemis->isEnabled() || m_pnlRemisAntw->isVisible()) &&
        !m_ausgangAktion.contains(QLatin1Char('N'))) {
        // Asked before the board changes anything.
        if (!AskGameYesNo(this, Tr("msgremismove"))) return false;
        m_ausgangAktion += QLatin1Char('N');
    }
    // Kept as the position before the move.
    m_stellungVorZug = board;
    return true;
}

void TfrmSchach1::Brett1MoveDone()
{
    // While a sequence is being recorded, the move belongs to the sequence, not to the game.
    if (m_zf.aufnahme) {
        zfMoveDone();
        return;
    }
    chess::TZug zug;
    m_brett->GetZug(zug);
    // When the notation refuses the move, the board goes back to the notation's position.
    if (m_notation->AddMove(zug) != widgets::TNotation::Entry::Done) {
        setBoardFromNotation();
        return;
    }
    // A move declines the opponent's open offer, so the answer panel and draw button go away.
    if (m_pnlRemisAntw->isVisible() && m_remisStatus == 1) {
        m_pnlRemisAntw->hide();
        m_btnRemis->setEnabled(false);
    }
    const int promo = std::abs(zug.Promotion);
    const QChar code = QLatin1Char(chess::MoveCodeChar(
        zug.Promotion, promo == 0 && chess::IsChess960Castling(zug.CastleKind) && m_istC960 &&
                           m_c960Daten.Active));
    if (promo != 0 && (promo < chess::kRook || promo > chess::kQueen))
        NotifyGame(this, QStringLiteral("Falsche Umwandlungsfigur"));
    // SAN and the captured piece from the position before the move.
    {
        const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
        chess::TSchachbrett before;
        chess::TZug zugBefore;
        // The position before the new node, since the notation already holds the move.
        m_notation->model().positionBefore(m_notation->model().currentMove(), before, zugBefore);
        chess::TSchachbrett after = before;
        chess::TZug made = zugBefore;
        std::string text;
        chess::MakeMove(after, made, zug.FromSq, zug.ToSq, zug.Promotion,
                        chess::IsChess960Castling(zug.CastleKind), fi, &text);
        m_ausgangSAN = QString::fromStdString(text);
        chess::TZug capture = zugBefore;
        capture.FromSq = zug.FromSq;
        capture.ToSq = zug.ToSq;
        // The en passant square from making the move lets an en passant capture find its pawn.
        capture.EpCaptureSq = made.EpCaptureSq;
        AddSchlagFigur(chess::CapturedPieceOf(before, capture));
    }
    setDarfZiehen(false);
    // The own time stops with the move; the server books it when it arrives.
    m_clkOben->Stop();
    m_clkUnten->Stop();
    QString letters;
    BlinkSchachAus();
    const auto& board = m_notation->model().currentBoard();
    const auto& now = m_notation->model().currentZug();
    // S marks a move that gives check; M below marks mate and P stalemate. They go into the action
    // letters.
    if (chess::IsAttacked(chess::FindKing(now.SideToMove == 1, board), now.SideToMove, board)) {
        BlinkSchachAn();
        letters += QLatin1Char('S');
    }
    const auto state = chess::GameState(board, now);
    // In the live window the server decides the end and says so.
    const bool live = m_modus == fmLive && m_spielLaeuft;
    if (state == chess::kCheckmate) {
        m_notation->MarkMate();
        if (!live) {
            NotifyGame(this, Tr("mattwon"));
            m_spielLaeuft = false;
        }
        letters += QLatin1Char('M');
        // Mate by the member's own move: the member's colour wins.
        m_notation->model().eventData().result = m_meineFarbe ? "1-0" : "0-1";
    } else if (state == chess::kStalemate) {
        if (!live) {
            NotifyGame(this, Tr("pattende"));
            m_spielLaeuft = false;
        }
        letters += QLatin1Char('P');
        m_notation->model().eventData().result = "1/2-1/2";
    }
    // A live move goes to the live handling and never becomes a pending correspondence action.
    if (live) {
        liveMoveDone(chess::SquareToServer(zug.FromSq), chess::SquareToServer(zug.ToSq), code,
                     letters);
        return;
    }
    m_aktionOffen = true;
    m_ausgangZug = MoveCodeOf(zug.FromSq, zug.ToSq, code);
    m_btnUndo->setEnabled(true);
    m_btnSend->setEnabled(true);
    captureComments();
    m_ausgangAktion += letters;
    MarkFeld();
    const auto& s = m_session.state().settings;
    // With instant sending on, the move is sent once this handler has returned; DoBtnSend(true)
    // may then close the window as set up.
    if (isRapid() ? s.RapSendSofort : s.SendSofort)
        QTimer::singleShot(0, this, [this] { DoBtnSend(true); });
    refreshLegalFrom();
    zeigedran();
    updateMenuMirrors();
}

int TfrmSchach1::GetHalbZugNr() const
{
    // Stored half-moves plus one for a pending move: with 10 stored and a move made, 11.
    return int(m_zugliste.size()) + (m_aktionOffen && !m_ausgangZug.isEmpty() ? 1 : 0);
}

void TfrmSchach1::captureComments()
{
    m_kommentarOeffentlich = m_edSend->text().trimmed();
    m_kommentarPrivat = m_edSendPriv->text().trimmed();
    m_begleitnachricht = m_edMessag->toPlainText().trimmed();
    // The comment is put on the move only when comments are shown, a move was made and the
    // notation is at its end, so it lands on the member's move.
    if (m_session.state().settings.ShowComments && !m_ausgangZug.isEmpty() &&
        m_notation->IsAtEnd()) {
        QString c = m_kommentarOeffentlich;
        // The private part is shown in brackets behind the public one.
        if (!m_kommentarPrivat.isEmpty())
            c += QStringLiteral(" [ ") + Tr("privat") + QStringLiteral(": ") + m_kommentarPrivat +
                 QStringLiteral(" ]");
        m_notation->SetComment(c.trimmed());
    }
}

void TfrmSchach1::FrageBegleitnachricht()
{
    if (!m_aktionOffen) return;
    m_begleitnachricht = m_edMessag->toPlainText().trimmed();
    auto& s = m_session.state().settings;
    // A reference to the rapid or the normal setting, so "don't ask again" clears the right one.
    bool& ask = isRapid() ? s.RapAskZugMsg : s.AskZugMsg;
    // No question when a message already exists, asking is switched off or no one is there to
    // answer.
    if (!m_begleitnachricht.isEmpty() || !ask || UnattendedPlatform()) return;
    TfrmGrund dialog(Tr("zugmsg"), kMessageMax, true, this);
    if (dialog.exec() == QDialog::Accepted) m_begleitnachricht = dialog.text().trimmed();
    if (dialog.dontAskAgain()) {
        ask = false;
        // A choice the member made once holds after a restart too.
        SaveGameSettings(m_session.state());
    }
}

void TfrmSchach1::VersucheZugZuSenden()
{
    if (!m_aktionOffen) return;
    app::WriteTrace(QStringLiteral("A: TfrmSchach1.VersucheZugZuSenden"));
    auto& store = m_session.store();
    // Checked first, so no line is queued for a game that is no longer in the own list.
    if (!store.OwnGames.find(m_spielId.toStdString())) {
        // The game left the store (ended and removed by a synchronisation):
        // a queued line for it would only be refused by the server.
        NotifyGame(this, tr1("msgpartieweg", m_spielId), QMessageBox::Warning);
        m_aktionOffen = false;
        return;
    }
    OutboxEntry e;
    e.gameId = m_spielId;
    // The half-move after the stored ones, which the member's move is.
    e.halfMove = m_zugAnzahl + 1;
    e.move = m_ausgangZug;
    e.san = m_ausgangSAN;
    e.actions = m_ausgangAktion;
    e.publicComment = m_kommentarOeffentlich;
    e.privateComment = m_kommentarPrivat;
    e.message = m_begleitnachricht;
    e.acceptedSequence = m_zfAngenommen;
    e.acceptedIndex = m_zfBisZug;
    m_session.storeOwner().queueMove(BuildOutboxLine(e));
    zfQueueSequences();
    // A failed save is reported, but the pending state is cleared all the same.
    const auto err = m_session.storeOwner().save(store::kTagZAU);
    if (err != store::StoreError::None)
        NotifyGame(this, Tr("fehlerspeichern") + QStringLiteral(" (schach.dat)"),
                   QMessageBox::Warning);
    // Read before the fields are cleared: a draw answer or resignation has no move and does not
    // raise the count.
    const bool withMove = !m_ausgangZug.isEmpty();
    m_aktionOffen = false;
    m_zfAngenommen.clear();
    m_zfBisZug.clear();
    {
        const QSignalBlocker block(m_edMessag);
        m_edMessag->clear();
    }
    m_edSend->clear();
    m_edSendPriv->clear();
    m_kommentarOeffentlich.clear();
    m_kommentarPrivat.clear();
    m_begleitnachricht.clear();
    m_ausgangAktion.clear();
    m_ausgangSAN.clear();
    if (withMove) {
        m_ausgangGezeigt = true;
        ++m_zugAnzahl;
    }
    m_btnSend->setEnabled(false);
    updateRestLabel();
    // Offline the line waits in the outbox.
    if (m_session.session().isConnected()) m_session.games().sendNow();
    updateMenuMirrors();
    app::WriteTrace(QStringLiteral("E: TfrmSchach1.VersucheZugZuSenden"));
}

void TfrmSchach1::DoBtnSend(bool closeAfterwards)
{
    // No sending while a sequence is being recorded.
    if (ZFAufnahmeLaeuft()) return;
    if (!m_aktionOffen) return;
    FrageBegleitnachricht();
    const auto& s = m_session.state().settings;
    if (!m_ausgangZug.isEmpty() && (isRapid() ? s.RapSendBestaet : s.SendBestaet)) {
        if (AskGame(this, Tr("fragezugsenden"), QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::Abort, QMessageBox::Yes) != QMessageBox::Yes)
            return;
    }
    // Offline sending is refused with a notice; the action stays open for later.
    if (!m_session.session().isConnected()) {
        NotifyGame(this, Tr("nichtverbunden"));
        return;
    }
    VersucheZugZuSenden();
    if (!closeAfterwards) return;
    // FensterNachZug 1 closes, 2 asks first, anything else keeps the window open.
    switch (s.FensterNachZug) {
    case 1:
        close();
        break;
    case 2:
        if (AskGameYesNo(this, Tr("frageclosewindow"))) close();
        break;
    default:
        break;
    }
}

bool TfrmSchach1::btnUndoClick()
{
    if (!zfUndoConfirmed()) return false;
    // A move already in the outbox is taken back only after confirmation and is removed from the
    // queue, which is then saved.
    if (m_ausgangGezeigt && !m_aktionOffen) {
        if (!AskGameYesNo(
                this, QStringLiteral(
                          "Wollen Sie den Zug wirklich zurücknehmen, auch aus dem Zugausgang?")))
            return false;
        if (m_session.storeOwner().dropQueuedMoves(m_spielId.toStdString()))
            m_session.storeOwner().save(store::kTagZAU);
    }
    m_ausgangGezeigt = false;
    // Batch and reload flags keep the rebuild from redrawing or repeating draw-rule notices.
    m_bulk = true;
    InitBrettNota(false, m_startFen);
    m_nachladen = true;
    m_notation->model().LoadGame(m_notationStand);
    m_notation->Last();
    m_nachladen = false;
    m_bulk = false;
    // The captured pieces of the stored moves, found again.
    {
        chess::TSchachbrett b = m_notation->model().currentBoard();
        Q_UNUSED(b);
        const chess::TBaum* node = m_notation->model().currentMove();
        std::vector<const chess::TBaum*> path;
        // Walks back from the last move to the start, then replays the path in game order, so the
        // captured rows fill as in the game.
        for (const chess::TBaum* n = node; n; n = chess::NotationModel::realPrevious(n))
            path.push_back(n);
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            chess::TSchachbrett before;
            chess::TZug z;
            m_notation->model().positionBefore(*it, before, z);
            AddSchlagFigur(chess::CapturedPieceOf(before, (*it)->zug));
        }
    }
    // Back to the stored half-moves only.
    m_zugAnzahl = int(m_zugliste.size());
    setBoardFromNotation();
    setDarfZiehen(true);
    updateCheckIndicator();
    m_btnRemis->setEnabled(true);
    m_ausgangZug.clear();
    m_ausgangSAN.clear();
    m_ausgangAktion.clear();
    m_begleitnachricht.clear();
    m_zfAngenommen.clear();
    m_zfBisZug.clear();
    m_aktionOffen = false;
    // The opponent's offer can be answered again after the undo.
    if (m_remisStatus == 1) {
        m_pnlRemisAntw->show();
    }
    m_btnUndo->setEnabled(false);
    m_btnSend->setEnabled(false);
    zeigedran();
    MarkFeld();
    SetPartieDaten(false);
    refreshLegalFrom();
    updateMenuMirrors();
    return true;
}

// --- Game-ending actions ------------------------------------------------------

void TfrmSchach1::btnRemisClick()
{
    if (m_modus == fmLive) {
        liveRemisClick();
        return;
    }
    // Outside live mode, only own correspondence games have draws.
    if (m_modus != fmFern) return;
    if (m_edMessag->isEnabled()) m_edMessag->setFocus();
    // The opponent offered a draw and the member has not declined it yet.
    if (m_remisStatus == 1 && !m_ausgangAktion.contains(QLatin1Char('N'))) {
        const auto answer =
            AskGame(this, Tr("frageremisannehmen"), QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            // Accepting replaces any move: the move is undone and the action is just "R", sent by
            // the close query.
            if (!m_ausgangZug.isEmpty()) btnUndoClick();
            m_aktionOffen = true;
            m_ausgangZug.clear();
            m_ausgangSAN.clear();
            m_ausgangAktion = QStringLiteral("R");
            m_zfAngenommen.clear();
            m_zfBisZug.clear();
            captureComments();
            close();
        } else if (answer == QMessageBox::No) {
            // Declining opens an action of its own, with Undo to take it back.
            m_aktionOffen = true;
            m_ausgangAktion += QLatin1Char('N');
            m_btnRemis->setEnabled(false);
            m_pnlRemisAntw->hide();
            m_btnUndo->setEnabled(true);
        }
        updateMenuMirrors();
        return;
    }
    // An offer goes with the member's move, so it is refused while the opponent is to move and
    // nothing is pending.
    if (!m_darfZiehen && !m_aktionOffen) {
        NotifyGame(this, Tr("gegnerzugnoremis"));
        return;
    }
    if (!AskGameYesNo(this, Tr("remisfrage"), QMessageBox::Warning)) return;
    if (!m_aktionOffen) NotifyGame(this, Tr("msgremisangebotmitzug"));
    // "R" is added once, whatever else the action holds.
    if (!m_ausgangAktion.contains(QLatin1Char('R'))) m_ausgangAktion += QLatin1Char('R');
    m_btnRemis->setEnabled(false);
    m_btnUndo->setEnabled(true);
    updateMenuMirrors();
}

void TfrmSchach1::btnabbrClick()
{
    if (m_modus == fmLive) {
        liveAbbrClick();
        return;
    }
    if (m_modus != fmFern) return;
    // A resignation cannot go together with a move already made.
    if (m_aktionOffen) {
        NotifyGame(this, Tr("schongezogen"));
        return;
    }
    const QString question = tr1("fragespielende", m_gegner);
    if (!AskGameYesNo(this, question, QMessageBox::Warning)) return;
    // With the double-confirmation setting, the same question is asked twice.
    if (m_session.state().settings.aufg2Bestaet &&
        !AskGameYesNo(this, question, QMessageBox::Warning))
        return;
    m_endeVerloren = m_endeGewonnen = m_endePatt = m_endeFertig = false;
    m_aktionOffen = true;
    m_ausgangZug.clear();
    m_ausgangSAN.clear();
    // The action is "L" alone; closing sends it through FormCloseQuery.
    m_ausgangAktion = QStringLiteral("L");
    m_zfAngenommen.clear();
    m_zfBisZug.clear();
    close();
}

void TfrmSchach1::btnWatchClick()
{
    if (!m_session.session().isConnected()) {
        NotifyGame(this, Tr("nichtverbunden"));
        return;
    }
    if (m_modus == fmAnsicht) {
        const QString& nick = m_session.state().settings.Nick;
        // The member's own games cannot be watched.
        if (m_nameWeiss == nick || m_nameSchwarz == nick) {
            NotifyGame(this, Tr("noownwatch"));
            return;
        }
        if (AskGameYesNo(this, Tr("fragePartiewatch"))) m_session.games().watchGame(m_spielId);
        return;
    }
    if (m_modus != fmFernBeobachten) return;
    // The same choice as in the game list: off the server's list too, or
    // only out of this client.
    auto caption = [](const char* name, const char* fallback) {
        const QString t =
            app::LookupEntry(QString::fromUtf8(name), QStringLiteral("frmwatchendfr"));
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    const int choice =
        AskChoice(this, caption("FRMCAPTION", "Beobachtung beenden"),
                  caption("lbFrage", "Wollen Sie die Partie aus der Beobachtungsliste entfernen ?"),
                  {caption("btnJa", "Ja, entfernen"),
                   caption("btnClient", "Nur im Client, nicht auf der Webseite"),
                   caption("btnAbbrechen", "Abbrechen")});
    // 0 removes the game on the server too, 1 only in this client; anything else cancels.
    if (choice != 0 && choice != 1) return;
    const QString id = m_spielId;
    m_session.games().stopWatching(id, choice == 0);
    if (m_session.store().WatchedGames.remove(id.toStdString()))
        m_session.storeOwner().save(store::kTagWAJ);
    // The game is no longer on the list this window shows it from.
    m_closingAllowed = true;
    close();
}

void TfrmSchach1::btnAbbrechenClick()
{
    // Kind 0 means the record allows neither an abort nor a claim.
    if (m_abbrechenArt == 0) {
        NotifyGame(this, Tr("msgabbruchnichtmoeglich"));
        return;
    }
    abortOrClaim(m_abbrechenArt == 2);
}

void TfrmSchach1::abortOrClaim(bool claim)
{
    // Abort and claim are done by the server, so both need a connection.
    if (!m_session.session().isConnected()) {
        NotifyGame(this, Tr("msgoptonlyonline"));
        return;
    }
    if (!AskGameYesNo(this, Tr(claim ? "fragebzreklam" : "frageabbruch"),
                      claim ? QMessageBox::Question : QMessageBox::Information))
        return;
    // The dialog listens before the request goes out, so the answer cannot
    // pass it by.
    auto* dialog = new TfrmAnfSenden(m_session.challenges(), this);
    dialog->setLabel(Tr(claim ? "bzwirdrekl" : "abbruchgesendet"));
    m_anfSenden = dialog;
    dialog->open();
    if (claim) {
        m_session.games().claimThinkTime(m_spielId);
    } else {
        // The flag lets the abortAnswered handler accept only this window's answer.
        m_abortPending = true;
        m_session.games().abortGame(m_spielId);
    }
}

void TfrmSchach1::RemisBlinken()
{
    // Each call restarts the 20-tick flashing from the first tick.
    m_remisTicks = 0;
    m_tmRemis->start();
}

void TfrmSchach1::Notation3Repetition()
{
    m_wiederholung3 = true;
    m_repetitionSeen = true;
    // During reloads and batch loads only the flags are set; announceDrawRules uses them.
    if (m_nachladen || m_bulk) return;
    m_notation->SetComment(Tr("msglive3fach"));
    // The notation is in the middle of its move: the notice comes after it.
    QTimer::singleShot(0, this, [this] { NotifyGame(this, Tr("msglive3fach")); });
}

void TfrmSchach1::announceDrawRules(bool notify)
{
    QStringList texts;
    if (m_repetitionSeen) texts << Tr("msglive3fach");
    if (m_fiftySeen) texts << Tr("msglive50zuege");
    // Texts already in the move's comment are not added twice; new ones are joined with a blank.
    QString comment = m_notation->GetComment();
    for (const QString& t : texts)
        if (!comment.contains(t))
            comment += (comment.isEmpty() ? QString() : QStringLiteral(" ")) + t;
    if (!texts.isEmpty()) m_notation->SetComment(comment);
    if (notify)
        for (const QString& t : texts)
            QTimer::singleShot(0, this, [this, t] { NotifyGame(this, t); });
}

void TfrmSchach1::Notation50Moves()
{
    m_fiftySeen = true;
    // In a batch load only the flag is set, for announceDrawRules to report.
    if (m_bulk) return;
    m_notation->SetComment(Tr("msglive50zuege"));
    QTimer::singleShot(0, this, [this] { NotifyGame(this, Tr("msglive50zuege")); });
}

// --- Display ------------------------------------------------------------------

void TfrmSchach1::setBoardFromNotation()
{
    // The board shows the notation's current position, which may be an earlier move while
    // navigating.
    m_brett->SetPosition(m_notation->model().currentBoard(), m_notation->model().currentZug());
    m_lblNavi->setVisible(!m_notation->IsAtEnd());
    MarkFeld();
}

void TfrmSchach1::NotationMoveChange()
{
    // Batch loads redraw once at the end.
    if (m_bulk) return;
    setBoardFromNotation();
}

void TfrmSchach1::navigate(int how)
{
    // Navigation is locked while a notice is shown.
    if (m_pnlDialog->isVisible()) return;
    switch (how) {
    case 0:
        m_notation->First();
        break;
    case 1:
        m_notation->Back();
        break;
    case 2:
        m_notation->Forward();
        break;
    case 3:
        m_notation->Last();
        break;
    case 4:
        for (int i = 0; i < 5; ++i)
            m_notation->Back();
        break;
    case 5:
        for (int i = 0; i < 5; ++i)
            m_notation->Forward();
        break;
    default:
        break;
    }
    setBoardFromNotation();
}

void TfrmSchach1::zeigedran()
{
    // The side to move at the end of the game, not at the position being viewed.
    const bool whiteToMove = m_notation->WhiteToMoveAtEnd();
    const bool bottomToMove = whiteToMove == m_weissUnten;
    m_lblDranUnten->setVisible(bottomToMove);
    m_lblDranOben->setVisible(!bottomToMove);
    QFont bold = m_lblUnten->font();
    bold.setBold(true);
    QFont regular = bold;
    regular.setBold(false);
    m_lblUnten->setFont(bottomToMove ? bold : regular);
    m_lblOben->setFont(bottomToMove ? regular : bold);
}

void TfrmSchach1::setPlayerLabels()
{
    const QString white = PlayerLabelName(m_nameWeiss);
    const QString black = PlayerLabelName(m_nameSchwarz);
    m_lblUnten->setText(m_weissUnten ? white : black);
    m_lblOben->setText(m_weissUnten ? black : white);
    // The white player's panel is white with black text, the black one's the reverse.
    auto paint = [](QFrame* panel, QLabel* label, QLabel* marker, bool white) {
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, white ? Qt::white : Qt::black);
        pal.setColor(QPalette::WindowText, white ? Qt::black : Qt::white);
        panel->setPalette(pal);
        label->setPalette(pal);
        marker->setPalette(pal);
    };
    paint(m_pnlUnten, m_lblUnten, m_lblDranUnten, m_weissUnten);
    paint(m_pnlOben, m_lblOben, m_lblDranOben, !m_weissUnten);
}

void TfrmSchach1::mirrorCoordinates()
{
    for (int i = 0; i < 8; ++i) {
        // With White at the bottom, files read A to H from left to right and ranks 8 to 1 from the
        // top; flipped, H to A and 1 to 8.
        const int file = m_weissUnten ? i : 7 - i;
        const int rank = m_weissUnten ? 7 - i : i;
        m_lblFiles[std::size_t(i)]->setText(QString(QChar(u'A' + file)));
        m_lblRanks[std::size_t(i)]->setText(QString::number(rank + 1));
    }
}

void TfrmSchach1::Brettdrehen1Click()
{
    m_brett->Flip();
    m_weissUnten = !m_weissUnten;
    mirrorCoordinates();
    setPlayerLabels();
    // Captured pieces follow their player, so codes, counts, images and visibility all change
    // rows.
    std::swap(m_schlagOben, m_schlagUnten);
    std::swap(m_schlagObenAnz, m_schlagUntenAnz);
    for (int i = 0; i < 15; ++i) {
        auto* o = m_igo[std::size_t(i)];
        auto* u = m_igu[std::size_t(i)];
        const QPixmap po = o->pixmap();
        const QPixmap pu = u->pixmap();
        const bool vo = !o->isHidden();
        const bool vu = !u->isHidden();
        o->setPixmap(pu);
        u->setPixmap(po);
        o->setVisible(vu);
        u->setVisible(vo);
    }
    {
        // The clocks stay in their panels; their times and running states
        // change places with the players.
        const std::int64_t above = m_clkOben->remaining();
        const std::int64_t below = m_clkUnten->remaining();
        const bool aboveRuns = m_clkOben->Running();
        const bool belowRuns = m_clkUnten->Running();
        m_clkOben->Stop();
        m_clkUnten->Stop();
        m_clkOben->SetRemaining(below);
        m_clkUnten->SetRemaining(above);
        if (belowRuns) m_clkOben->Start();
        if (aboveRuns) m_clkUnten->Start();
    }
    zeigedran();
    MarkFeld();
}

void TfrmSchach1::clearCaptured()
{
    m_schlagObenAnz = m_schlagUntenAnz = 0;
    m_schlagOben.fill(0);
    m_schlagUnten.fill(0);
    for (QLabel* l : m_igo)
        l->hide();
    for (QLabel* l : m_igu)
        l->hide();
}

void TfrmSchach1::AddSchlagFigur(int piece)
{
    if (piece == 0) return;
    // Positive pieces are White's: a captured white piece goes in the bottom row when White is at
    // the bottom.
    const bool below = (piece > 0) == m_weissUnten;
    int& count = below ? m_schlagUntenAnz : m_schlagObenAnz;
    // Beyond 15 pieces per row, captures are not shown.
    if (count >= 15) return;
    auto& codes = below ? m_schlagUnten : m_schlagOben;
    auto& images = below ? m_igu : m_igo;
    codes[std::size_t(count)] = piece;
    QLabel* img = images[std::size_t(count)];
    ++count;
    // During a batch load, a label that already has a glyph keeps it, so the glyph is not rendered
    // again for every reloaded capture.
    if (!m_bulk || img->pixmap().isNull()) img->setPixmap(m_brett->pieceGlyph(piece, kCaptureCell));
    img->show();
}

void TfrmSchach1::MarkFeld()
{
    m_brett->ClearMarks();
    const chess::TZug* z = m_notation->CurrentZugPtr();
    // At the start position no move is marked.
    if (!z || !m_notation->model().currentMove()) return;
    m_brett->MarkSquare(z->FromSq, QColor(255, 0, 0));
    m_brett->MarkSquare(z->ToSq, QColor(255, 0, 0));
    m_brett->update();
}

void TfrmSchach1::BlinkSchachAn()
{
    m_schachAn = true;
    m_pnlSchach->setText(QStringLiteral("- ") + Tr("Schach") + QStringLiteral(" -"));
    m_tmSchach->start();
}

void TfrmSchach1::BlinkSchachAus()
{
    m_tmSchach->stop();
    m_schachAn = false;
    m_pnlSchach->clear();
}

void TfrmSchach1::updateCheckIndicator()
{
    BlinkSchachAus();
    const auto& board = m_notation->model().currentBoard();
    const auto& zug = m_notation->model().currentZug();
    // A side to move of 0 counts as unknown and gets no check test.
    if (zug.SideToMove != 0 &&
        chess::IsAttacked(chess::FindKing(zug.SideToMove == 1, board), zug.SideToMove, board))
        BlinkSchachAn();
}

void TfrmSchach1::ZeigeKommentar(const QString& commentPart, bool store)
{
    const chess::TBaum* node = m_notation->model().currentMove();
    int index = 0;
    // Counting the nodes back to the start and subtracting one gives the move's index: the first
    // move is 0, and the start position gives -1, where nothing is stored.
    for (const chess::TBaum* n = node; n; n = chess::NotationModel::realPrevious(n))
        ++index;
    --index;
    if (store && index >= 0) {
        // The list grows with empty entries so the index exists.
        while (m_kommentarListe.size() <= index)
            m_kommentarListe << QString();
        m_kommentarListe[index] = commentPart;
    }
    const auto& s = m_session.state().settings;
    const QString text = ShownComment(ParseMoveComment(commentPart), s.ShowComments,
                                      s.ShowBZComments, isRapid(), Tr("privat"));
    // An empty shown text leaves the move's comment as it is.
    if (!text.isEmpty()) m_notation->SetComment(text);
}

void TfrmSchach1::rebuildComments()
{
    m_bulk = true;
    m_notation->First();
    int i = 0;
    // Each move's comment is cleared and built again from its stored part, in game order; the loop
    // ends at the last move or when Forward fails.
    while (m_notation->Forward() == widgets::TNotation::Entry::Done &&
           m_notation->model().currentMove()) {
        m_notation->SetComment(QString());
        if (i < m_kommentarListe.size()) ZeigeKommentar(m_kommentarListe[i], false);
        ++i;
        if (m_notation->IsAtEnd()) break;
    }
    m_notation->Last();
    m_bulk = false;
    setBoardFromNotation();
}

void TfrmSchach1::updateRestLabel()
{
    // With 30 characters typed, the counter shows 770.
    const int left = kMessageMax - int(m_edMessag->toPlainText().size());
    m_lblRest1->setText(QString::number(left));
}

void TfrmSchach1::ZeigeDialog(const QString& text)
{
    QString shown = text;
    // A second, different notice while one is shown is added below it after a blank line.
    if (m_pnlDialog->isVisible() && !m_lblDialog->text().isEmpty() && m_lblDialog->text() != text)
        shown = m_lblDialog->text() + QStringLiteral("\n\n") + text;
    m_lblDialog->setText(shown);
    m_pnlDialog->adjustSize();
    // At least 320 pixels wide, then centred over the window.
    m_pnlDialog->resize(std::max(320, m_pnlDialog->sizeHint().width()),
                        m_pnlDialog->sizeHint().height());
    m_pnlDialog->move((width() - m_pnlDialog->width()) / 2, (height() - m_pnlDialog->height()) / 2);
    // The window's content is locked until OK is pressed.
    m_content->setEnabled(false);
    m_pnlDialog->show();
    m_pnlDialog->raise();
    m_btnDialogOk->setFocus();
}

void TfrmSchach1::closeNotice()
{
    m_pnlDialog->hide();
    m_lblDialog->clear();
    m_content->setEnabled(true);
}

QString TfrmSchach1::noticeText() const
{
    return m_lblDialog->text();
}

bool TfrmSchach1::noticeVisible() const
{
    return !m_pnlDialog->isHidden();
}

void TfrmSchach1::ZeigeEndeStatus(const QString& text, int endeStatus)
{
    QString shown;
    // End states 1 to 5 get their text; any other value shows no notice.
    switch (endeStatus) {
    case 1:
        shown = text + QLatin1Char(' ') + Tr("PartieAufgabe") + QStringLiteral(" - ") + text;
        break;
    case 2:
        shown = text + QLatin1Char(' ') + Tr("schachmatt") + QStringLiteral(" - ") + text;
        break;
    case 3:
        shown = text + QLatin1Char(' ') + Tr("finishedwithremis");
        break;
    case 4:
        shown = text + QLatin1Char(' ') + Tr("Zeitueberschreitung") + QStringLiteral(" - ") + text;
        break;
    case 5:
        shown = text + QLatin1Char(' ') + Tr("pattende");
        break;
    default:
        return;
    }
    ZeigeDialog(shown);
}

void TfrmSchach1::setDarfZiehen(bool on)
{
    m_darfZiehen = on;
    m_brett->setZiehenmoeglich(on);
    // The movable squares follow the permission at once.
    refreshLegalFrom();
}

void TfrmSchach1::refreshLegalFrom()
{
    m_legalFrom.clear();
    // With moving not allowed, the list stays empty, so no piece gets a hand cursor.
    if (!m_darfZiehen) return;
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    chess::MoveList legal;
    chess::GenerateLegalMoves(m_notation->model().currentBoard(), m_notation->model().currentZug(),
                              fi, legal);
    // Each from-square appears once, however many moves start there.
    for (const chess::Move& m : legal)
        if (std::find(m_legalFrom.begin(), m_legalFrom.end(), m.from) == m_legalFrom.end())
            m_legalFrom.push_back(m.from);
}

void TfrmSchach1::updateMenuMirrors()
{
    auto mirror = [](QAction* a, QWidget* w) { a->setEnabled(!w->isHidden() && w->isEnabled()); };
    mirror(m_actNurSenden, m_btnSend);
    m_actNurSenden->setEnabled(m_actNurSenden->isEnabled() && m_aktionOffen);
    // Send is available only with an open action in an own game, and the send entry follows the
    // button.
    m_btnSend->setEnabled(m_aktionOffen && m_modus == fmFern);
    m_actNurSenden->setEnabled(m_btnSend->isEnabled() && !m_btnSend->isHidden());
    mirror(m_actRemisAnbieten, m_btnRemis);
    mirror(m_actAufgeben, m_btnabbr);
    mirror(m_actAbbrechen, m_btnAbbrechen);
    mirror(m_actUndo, m_btnUndo);
    // Accept is available only while the answer panel shows with its button enabled.
    m_actRemisAnnehmen->setEnabled(!m_pnlRemisAntw->isHidden() && m_btnRemisAntw->isEnabled());
    m_actZeigeKomm->setChecked(m_session.state().settings.ShowComments);
    m_actZeigeBZ->setChecked(m_session.state().settings.ShowBZComments);
    zfMenuMirrors();
}

void TfrmSchach1::StelleModusEin()
{
    // The common parts are reset first; each mode then shows what it needs.
    m_btnAbbrechen->hide();
    m_actBZReklam->setVisible(false);
    m_actLink->setVisible(false);
    m_actZeigeKomm->setVisible(false);
    m_actZeigeBZ->setVisible(false);
    m_actBZProt->setVisible(false);
    m_edMessag->setMaximumHeight(24);
    m_lblNachrichtVon->clear();
    const auto& s = m_session.state().settings;
    switch (m_modus) {
    case fmLive:
        m_memNachricht->clear();
        m_pnlRemisAntw->hide();
        m_btnRemis->setEnabled(true);
        m_btnSend->hide();
        m_pnlKommentar->hide();
        // A random game number from 1000000 to 1009999 for the live game's header.
        m_partieNr = QString::number(1000000 + std::rand() % 10000);
        m_spielLaeuft = true;
        // A question of an earlier game does not carry over.
        ++m_liveSpielNummer;
        closeLiveQuestion();
        m_lblRemisAntw->hide();
        m_btnabbr->show();
        m_btnRemis->show();
        m_btnUndo->hide();
        m_btnWatch->hide();
        setWindowFlag(Qt::WindowStaysOnTopHint, s.LiveStayOnTop);
        liveModusEin();
        break;
    case fmFern:
        m_actBZProt->setVisible(true);
        m_actLink->setVisible(true);
        m_memNachricht->setEnabled(true);
        m_lblNachrichtVon->setText(Tr("nachrichtvon") + QLatin1Char(' ') + m_gegner +
                                   QLatin1Char(':'));
        m_edMessag->setEnabled(true);
        m_edMessag->show();
        m_lblMessag->show();
        m_edMessag->setMaximumHeight(90);
        m_edMessag->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_lblRest1->show();
        m_lblRest2->show();
        m_pnlKommentar->show();
        m_btnRemis->show();
        m_btnRemis->setEnabled(true);
        m_btnSend->show();
        m_btnSend->setEnabled(false);
        // A correspondence game's number is its id.
        m_partieNr = m_spielId;
        m_actZeigeKomm->setVisible(true);
        m_actZeigeBZ->setVisible(true);
        m_actZeigeKomm->setChecked(s.ShowComments);
        m_actZeigeBZ->setChecked(s.ShowBZComments);
        m_btnUndo->show();
        m_btnUndo->setEnabled(false);
        m_btnabbr->show();
        m_btnabbr->setEnabled(true);
        m_actAufgeben->setEnabled(true);
        m_btnWatch->hide();
        m_actStayOnTop->setChecked(s.FernStayOnTop);
        break;
    case fmAnsicht:
    case fmLiveVerfolgen:
    case fmFernBeobachten:
        if (m_modus != fmLiveVerfolgen) {
            m_actBZProt->setVisible(true);
            m_actLink->setVisible(true);
            m_btnWatch->show();
            m_btnWatch->setEnabled(true);
        } else {
            m_btnWatch->hide();
        }
        m_lblNachrichtVon->setText(Tr("nachrichtvon") + QStringLiteral(":"));
        // The view modes always put White at the bottom.
        if (!m_weissUnten) Brettdrehen1Click();
        setDarfZiehen(false);
        m_btnabbr->hide();
        m_btnUndo->hide();
        m_btnRemis->hide();
        m_btnSend->hide();
        m_pnlRemisAntw->hide();
        m_edMessag->setEnabled(false);
        m_edMessag->hide();
        m_lblMessag->hide();
        m_pnlKommentar->hide();
        m_lblRest1->hide();
        m_lblRest2->hide();
        m_memNachricht->clear();
        m_partieNr = m_spielId;
        break;
    default:
        break;
    }
    zfModusEin();
    mirrorCoordinates();
    setPlayerLabels();
    updateMenuMirrors();
}

void TfrmSchach1::applyBoardSize()
{
    auto& s = m_session.state().settings;
    // Without a stored width, 48-pixel squares are used.
    int width = s.pnlFeldBreite > 0 ? s.pnlFeldBreite : 8 * 48 + kCoordWidth;
    // Squares are 20 to 99 pixels, and the width is snapped to whole squares: 405 gives 48-pixel
    // squares and a stored width of 400.
    const int square = std::clamp((width - kCoordWidth) / 8, 20, 99);
    width = square * 8 + kCoordWidth;
    s.pnlFeldBreite = width;
    ApplyBoardLook(*m_brett, s, square, automaticSet(square));
    m_brett->setFixedSize(square * 8, square * 8);
    for (QLabel* l : m_lblFiles)
        l->setFixedWidth(square);
    for (QLabel* l : m_lblRanks)
        l->setFixedHeight(square);
    m_pnlBrett->setFixedWidth(width);
    m_pnlOben->setFixedWidth(width);
    m_pnlUnten->setFixedWidth(width);
    m_pnlSchlagOben->setFixedWidth(width);
    m_pnlSchlagUnten->setFixedWidth(width);
    // The pieces of the captured rows follow the set.
    for (int i = 0; i < 15; ++i) {
        if (m_schlagOben[std::size_t(i)] != 0 && i < m_schlagObenAnz)
            m_igo[std::size_t(i)]->setPixmap(
                m_brett->pieceGlyph(m_schlagOben[std::size_t(i)], kCaptureCell));
        if (m_schlagUnten[std::size_t(i)] != 0 && i < m_schlagUntenAnz)
            m_igu[std::size_t(i)]->setPixmap(
                m_brett->pieceGlyph(m_schlagUnten[std::size_t(i)], kCaptureCell));
    }
    MarkFeld();
}

// --- Window -------------------------------------------------------------------

void TfrmSchach1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The message field gets the focus when it can be used.
    if (m_edMessag->isEnabled() && !m_edMessag->isHidden()) m_edMessag->setFocus();
    // The board size is applied again 50 ms after showing.
    QTimer::singleShot(50, this, [this] { applyBoardSize(); });
}

void TfrmSchach1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the notice centred when the window changes size.
    if (!m_pnlDialog->isHidden())
        m_pnlDialog->move((width() - m_pnlDialog->width()) / 2,
                          (height() - m_pnlDialog->height()) / 2);
}

bool TfrmSchach1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_brett && event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only hovering without a pressed button changes the cursor; the event still goes on to
        // the board.
        if (me->buttons() == Qt::NoButton) {
            const int sq = m_brett->squareAtPoint(me->position().toPoint());
            const bool legal = sq != 0 && std::find(m_legalFrom.begin(), m_legalFrom.end(), sq) !=
                                              m_legalFrom.end();
            m_brett->setCursor(legal ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return false;
    }
    if ((watched == m_lblOben || watched == m_lblUnten) &&
        event->type() == QEvent::MouseButtonRelease) {
        // The player's nick is what stands before a name in parentheses.
        const bool white = (watched == m_lblUnten) == m_weissUnten;
        // What stands before "(" is the nick: "name (x)" gives "name".
        const QString nick =
            (white ? m_nameWeiss : m_nameSchwarz).section(QLatin1Char('('), 0, 0).trimmed();
        if (!nick.isEmpty()) ShowUserInfo(this, m_session, nick);
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        (watched == m_edMessag || watched == m_edSend || watched == m_edSendPriv)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Live mode can take a key for itself first.
        if (m_modus == fmLive && liveTextKey(watched, key)) return true;
        // Arrow, Home and End keys navigate the game only when the field is empty, so they still
        // move the cursor in text.
        const bool empty = watched == m_edMessag
                               ? m_edMessag->toPlainText().isEmpty()
                               : static_cast<QLineEdit*>(watched)->text().isEmpty();
        switch (key->key()) {
        case Qt::Key_Left:
            if (empty) {
                navigate(1);
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (empty) {
                navigate(2);
                return true;
            }
            return false;
        case Qt::Key_Home:
            if (empty) {
                navigate(0);
                return true;
            }
            return false;
        case Qt::Key_End:
            if (empty) {
                navigate(3);
                return true;
            }
            return false;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint()) return false;
        // Braces are refused: PGN uses them to enclose comments in move text.
        if (text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('}'))) return true;
        // The member cannot write comments or messages while the opponent is to move and nothing
        // is pending.
        if (m_modus == fmFern && !m_darfZiehen && !m_aktionOffen) {
            NotifyGame(this, Tr("msggegneramzugnocom"));
            return true;
        }
        // Typing a comment while navigated back first jumps to the last move, so the comment lands
        // on the member's move.
        if (watched != m_edMessag && !m_notation->IsAtEnd()) navigate(3);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSchach1::closeEvent(QCloseEvent* event)
{
    // m_closingAllowed skips the query once; it is reset for the next close.
    if (!m_closingAllowed && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closingAllowed = false;
    event->accept();
    FormClose();
}

bool TfrmSchach1::FormCloseQuery()
{
    if (m_modus == fmLive) return liveCloseQuery();
    if (m_modus != fmFern) return true;
    // (a) A sequence being recorded.
    if (ZFAufnahmeLaeuft()) return false;
    // (b) The test board is still open.
    if (TfrmSchachProbe* test = GameTestBoard(*this);
        test && test->isVisible() && !AskGameYesNo(this, Tr("testfeldschl")))
        return false;
    // (c) The opponent's open draw offer.
    if (m_remisStatus == 1) {
        // An open action that only declines the offer: answering yes to the remisabl question
        // keeps the window open; otherwise the decline is dropped.
        if (m_aktionOffen && m_ausgangZug.isEmpty() && m_ausgangAktion == QLatin1String("N")) {
            if (AskGameYesNo(this, Tr("remisabl"))) return false;
            m_aktionOffen = false;
            m_ausgangAktion.clear();
        }
        // Without an action, closing leaves the offer unanswered, so the member is asked first.
        if (!m_aktionOffen && !AskGameYesNo(this, Tr("remisclose"))) return false;
    }
    // (d) The message that goes with the action.
    FrageBegleitnachricht();
    // (e) Send confirmation.
    const auto& s = m_session.state().settings;
    if (m_aktionOffen && (isRapid() ? s.RapSendBestaet : s.SendBestaet)) {
        if (AskGame(this, Tr("zugsenden"), QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::Abort, QMessageBox::Yes) != QMessageBox::Yes)
            return false;
    }
    // (f) A game decided on the board.
    if (anyEndFlag()) {
        // Agreeing replaces any move with the end letter: L lost, G won, P stalemate, E finished.
        if (AskGameYesNo(this, Tr("keineübertr"), QMessageBox::Warning)) {
            m_aktionOffen = true;
            m_ausgangZug.clear();
            m_ausgangSAN.clear();
            m_zfAngenommen.clear();
            m_zfBisZug.clear();
            m_ausgangAktion = m_endeVerloren   ? QStringLiteral("L")
                              : m_endeGewonnen ? QStringLiteral("G")
                              : m_endePatt     ? QStringLiteral("P")
                                               : QStringLiteral("E");
        }
        // The end flags are cleared whatever the answer, so the next close does not ask again.
        m_endeVerloren = m_endeGewonnen = m_endePatt = m_endeFertig = false;
    }
    // (g)
    VersucheZugZuSenden();
    return true;
}

void TfrmSchach1::FormClose()
{
    BlinkSchachAus();
    // Clocks, blinking and a waiting request dialog end with the window.
    stopAllClocks();
    m_tmRemis->stop();
    if (m_anfSenden) m_anfSenden->close();
    if (m_modus == fmLive) liveFormClose();
    SaveFormPlacement(GameWindowName(m_slot), this, m_session.state().settings.FormsNew);
    // Emitted once per loaded correspondence game: the id is cleared, so a later close emits
    // nothing.
    if (m_modus != fmLive && !m_spielId.isEmpty()) {
        m_spielId.clear();
        Q_EMIT closedWindow(this);
    }
}

void TfrmSchach1::NaechstePartie(bool onlyMyTurn)
{
    if (ZFAufnahmeLaeuft()) return;
    auto& games = m_session.store().OwnGames;
    const int here = games.indexOf(m_spielId.toStdString());
    QString next;
    // Searches the own games in a circle after the current one: with the current game at index 2
    // of 5, it tries 3, 4, 0 and 1 and stops at 2. With no games the loop does not run.
    for (int step = 1; step <= games.count(); ++step) {
        const int i = (std::max(here, 0) + step) % games.count();
        if (i == here) break;
        const auto stat = store::GetSpielStat(games.at(i), m_session.store().ZAU);
        if (!onlyMyTurn || stat.code == store::kStatAmZug) {
            next = QString::fromStdString(games.at(i).id);
            break;
        }
    }
    // The next game is found before closing, since closing clears the id; a refused close stops
    // here.
    if (!close()) return;
    if (next.isEmpty()) {
        // The window is closing, so the notice gets no parent.
        NotifyGame(nullptr, Tr(onlyMyTurn ? "keinweitererzug" : "KeineweiterePartie"));
        return;
    }
    Q_EMIT nextGameWanted(next);
}

} // namespace qv::ui
