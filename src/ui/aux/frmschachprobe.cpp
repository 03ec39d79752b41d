/*
 * Runs a test board window where the user tries moves on a board next to a notation panel,
 * starting from a FEN, a game text, or the current game of a game window. The board (TBrett) and
 * the notation (TNotation) are kept in step in both directions. A move made on the board goes to
 * the notation through boardMoveDone. Walking the notation sets the board through
 * setBoardFromNotation. After either one, checkPosition shows check, mate or stalemate, showTurn
 * sets the turn markers, and uciFollowPosition queues work for the external engine. There are two
 * analysers: the built-in engine runs only on request, while a started UCI engine follows every
 * position. Free-standing windows each hold one of the TestWindowSlots until closeEvent frees it.
 * Chess960 data in m_c960Daten is shared with the board, the notation and the built-in engine.
 */
#include "ui/aux/frmschachprobe.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "chess/fen.h"
#include "chess/minimax.h"
#include "chess/rules.h"
#include "net/clientsession.h"
#include "store/pgn.h"
#include "ui/game/boardlook.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/formplacement.h"
#include "ui/main/mainwindow.h"
#include "ui/main/translateform.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/engineadapter.h"
#include "widgets/notation.h"
#include "widgets/pieceset.h"
#include "widgets/uciengine.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

// The last PGN file name chosen in the save dialog, offered as its starting name next time. It is
// shared by all test windows, and the constructor clears it, so each new window starts without a
// remembered file.
QString LetzteTestPgnDatei;

namespace {

// Pixel width of the coordinate label strips. layoutBoard uses it as the board's offset from the
// panel edge and as the size of the label rows and columns.
constexpr int kStrip = 16; // coordinate strips around the board
constexpr int kNotationMinWidth = 170;
// Search depth handed to the built-in engine in startBuiltInAnalysis through EngineSettings.
constexpr int kEngineDepth = 6; // the built-in engine's analysis depth
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Looks up the translated text for a Latin-1 key in the application's language table.
QString Tr(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// The built-in set for a square size; the test board goes down to the two
// smallest sets.
widgets::TFigurenset setForSquare(int square)
{
    using S = widgets::TFigurenset;
    // Picks the largest built-in set that fits the square. For example, square 50 is over 48 and
    // gets WinboardF49, and square 40 gets WinboardF40. Anything from 64 up gets WinboardF64, and
    // 24 or less gets WinboardF21. layoutBoard clamps squares to 20..99, so these branches cover
    // every size it asks for.
    if (square >= 64) return S::WinboardF64;
    if (square > 57) return S::WinboardF58;
    if (square > 53) return S::WinboardF54;
    if (square > 48) return S::WinboardF49;
    if (square > 44) return S::WinboardF45;
    if (square >= 40) return S::WinboardF40;
    if (square > 36) return S::WinboardF37;
    if (square > 32) return S::WinboardF33;
    if (square > 28) return S::WinboardF29;
    if (square > 24) return S::WinboardF25;
    return S::WinboardF21;
}

// Draws a 12×12 triangle pointing right on a transparent background, with a black outline and a
// white or black fill. Two of these stand beside each name panel to show whose turn it is.
QPixmap turnMarker(bool white)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(white ? Qt::white : Qt::black);
    const QPointF tri[3] = {{1.5, 1.5}, {10.5, 6}, {1.5, 10.5}};
    p.drawPolygon(tri, 3);
    return pm;
}

// Returns the first top-level widget that is a TForm1, or nullptr. Free test boards use it as
// their parent, and the "Fenster" button uses it for its window menu.
TForm1* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TForm1*>(w)) return f;
    return nullptr;
}

// Builds the translated prefix for the error kind, followed by the engine's detail text. A value
// not listed in the switch returns the detail alone.
QString uciErrorText(widgets::UciError error, const QString& detail)
{
    switch (error) {
    case widgets::UciError::NotFound:
        return Tr("uciNichtGefunden") + QStringLiteral(" ") + detail;
    case widgets::UciError::CannotStart:
        return Tr("uciStartFehler") + QStringLiteral(" ") + detail;
    case widgets::UciError::NotAnEngine:
        return Tr("uciKeineEngine") + QStringLiteral(" ") + detail;
    case widgets::UciError::Crashed:
        return Tr("uciAbgestuerzt") + QStringLiteral(" ") + detail;
    }
    return detail;
}

// Formats a UCI score. A mate of -3 gives "-#3" and a mate of 2 gives "#2". For centipawns, 150
// gives "+1.50" and -40 gives "-0.40". Zero, or no score at all (value_or(0)), gives "0.00"
// without a plus sign.
QString scoreText(const widgets::UciInfo& info)
{
    if (info.mate)
        return (*info.mate > 0 ? QStringLiteral("#") : QStringLiteral("-#")) +
               QString::number(std::abs(*info.mate));
    const int cp = info.centipawns.value_or(0);
    return (cp > 0 ? QStringLiteral("+") : QString()) + QString::number(cp / 100.0, 'f', 2);
}

// A position that can stand on a board: one king each, no pawn on the first
// or last rank, and the side that is not to move not in check. Anything
// else is refused like an unreadable FEN (an engine may not survive it).
bool possiblePosition(const chess::TSchachbrett& board, const chess::TZug& zug)
{
    // Walks the 64 squares through Sq64To120 and counts each colour's kings by the sign of the
    // piece. It stops at once if a pawn stands on the first or last eight squares of that order.
    int whiteKings = 0, blackKings = 0;
    for (int i = 0; i < 64; ++i) {
        const int piece = board[chess::Sq64To120(i)];
        whiteKings += piece == chess::kKing;
        blackKings += piece == -chess::kKing;
        if (std::abs(piece) == chess::kPawn && (i < 8 || i >= 56)) return false;
    }
    if (whiteKings != 1 || blackKings != 1) return false;
    // A SideToMove of 0 counts as White here, matching how ZeigeTestbrett treats it. The king
    // looked up belongs to the side that is not to move, and the position passes only when that
    // king is not attacked.
    const bool whiteToMove = zug.SideToMove != -1;
    const chess::Square waiting = chess::FindKing(!whiteToMove, board);
    return !chess::IsAttacked(waiting, whiteToMove ? -1 : 1, board);
}

} // namespace

// The constructor order matters. buildWidgets creates the buttons, board and notation that
// buildMenus and connectBoard then wire up. TranslateForm runs after all child widgets have their
// object names. The background colour comes from the session setting testfeld, stored in Windows
// colour form. The window is grown to at least 760×520.
TfrmSchachProbe::TfrmSchachProbe(net::ClientSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("frmSchachProbe"));
    setWindowTitle(QStringLiteral("Schach zum probieren"));
    LetzteTestPgnDatei.clear();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, app::FromWindowsColour(session.state().settings.testfeld));
    setPalette(pal);
    m_engine = new widgets::EngineRunner(this);
    m_uci = new widgets::UciEngine(this);
    m_uci->setEnglish(app::Language().LanguageIndex == 1);
    buildWidgets();
    buildMenus();
    connectBoard();
    TranslateForm(QStringLiteral("frmSchachProbe"), this);
    resize(std::max(width(), 760), std::max(height(), 520));
}

TfrmSchachProbe::~TfrmSchachProbe()
{
    // The engine process ends with the window, not with the program.
    m_uci->shutdown();
}

// Builds the window from top to bottom: a tool row, a name row with turn markers, then a splitter
// holding the board panel on the left and the notation and analysis area on the right.
void TfrmSchachProbe::buildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    auto* bar = new QHBoxLayout;
    // Makes a text-only tool button, adds it to the top row, and returns it so the caller can
    // connect it or keep it.
    auto tool = [this, bar](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    connect(tool("btnSchliessen", QStringLiteral("&Schliessen")), &QToolButton::clicked, this,
            &QWidget::close);
    connect(tool("btnDrehen", QStringLiteral("  &Drehen")), &QToolButton::clicked, this,
            &TfrmSchachProbe::Drehen);
    // These two buttons are kept as members because buildMenus connects them later to the save
    // menu and the window menu.
    m_btnSpeichern = tool("btnSpeichern", QStringLiteral("&Speichern"));
    m_btnFenster = tool("btnFenster", QStringLiteral("geöffnete &Fenster"));
    auto* nurTest = new QLabel(QStringLiteral("Nur Testfeld !"), this);
    nurTest->setObjectName(QStringLiteral("lbNurTest"));
    QPalette red = nurTest->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    nurTest->setPalette(red);
    QFont bold = nurTest->font();
    bold.setBold(true);
    nurTest->setFont(bold);
    bar->addSpacing(12);
    bar->addWidget(nurTest);
    bar->addStretch(1);
    root->addLayout(bar);

    auto* nameBar = new QHBoxLayout;
    nameBar->setSpacing(3);
    auto* amZug = new QLabel(QStringLiteral("Am  Zug:"), this);
    amZug->setObjectName(QStringLiteral("lbAmZug"));
    nameBar->addWidget(amZug);
    // Name panels show White's name black on white and Black's name white on black, in a sunken
    // frame with a fixed-pitch bold font.
    auto namePanel = [this](const char* name, bool white) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, white ? Qt::white : Qt::black);
        p.setColor(QPalette::WindowText, white ? Qt::black : Qt::white);
        l->setPalette(p);
        l->setFont(QFont(QStringLiteral("Courier New"), 10, QFont::Bold));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(110);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto marker = [this](bool white) {
        auto* l = new QLabel(this);
        l->setPixmap(turnMarker(white));
        return l;
    };
    // Each side has a marker before and after its name panel. showTurn shows both markers of one
    // side and hides both of the other.
    m_markerWeiss[0] = marker(true);
    m_lblWeiss = namePanel("pnlWeiss", true);
    m_markerWeiss[1] = marker(true);
    m_markerSchwarz[0] = marker(false);
    m_lblSchwarz = namePanel("pnlSchwarz", false);
    m_markerSchwarz[1] = marker(false);
    for (QWidget* w : {static_cast<QWidget*>(m_markerWeiss[0]), static_cast<QWidget*>(m_lblWeiss),
                       static_cast<QWidget*>(m_markerWeiss[1])})
        nameBar->addWidget(w);
    nameBar->addSpacing(8);
    for (QWidget* w :
         {static_cast<QWidget*>(m_markerSchwarz[0]), static_cast<QWidget*>(m_lblSchwarz),
          static_cast<QWidget*>(m_markerSchwarz[1])})
        nameBar->addWidget(w);
    nameBar->addStretch(1);
    root->addLayout(nameBar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // With collapsing turned off, the splitter can never shrink the board panel or the notation to
    // zero width.
    m_splitter->setChildrenCollapsible(false);
    root->addWidget(m_splitter, 1);

    // The board area lays itself out from its width (layoutBoard).
    pnlFeld = new QWidget(m_splitter);
    pnlFeld->setObjectName(QStringLiteral("pnlFeld"));
    // The window filters pnlFeld's events so that each resize of the board panel runs layoutBoard.
    pnlFeld->installEventFilter(this);
    m_brett = new widgets::TBrett(pnlFeld);
    m_brett->setObjectName(QStringLiteral("Brett1"));
    auto coord = [this](const QString& text) {
        auto* l = new QLabel(text, pnlFeld);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(8);
        l->setFont(f);
        return l;
    };
    // The labels are created in screen order: files A..H from left to right and ranks 8..1 from
    // top to bottom. Drehen later swaps only their texts, never their places.
    for (int i = 0; i < 8; ++i) {
        const QString file(QChar(u'A' + i));
        m_filesTop[i] = coord(file);
        m_filesBottom[i] = coord(file);
        m_ranksLeft[i] = coord(QString::number(8 - i));
        m_ranksRight[i] = coord(QString::number(8 - i));
    }
    m_splitter->addWidget(pnlFeld);

    m_notationArea = new QWidget(m_splitter);
    m_notationArea->setObjectName(QStringLiteral("pnlNotation"));
    m_notationArea->setMinimumWidth(kNotationMinWidth);
    auto* nl = new QVBoxLayout(m_notationArea);
    nl->setContentsMargins(2, 0, 0, 0);
    nl->setSpacing(2);
    auto* btnReset = new QPushButton(QStringLiteral("Testpartie zurücksetzen"), m_notationArea);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    connect(btnReset, &QPushButton::clicked, this, &TfrmSchachProbe::reset);
    nl->addWidget(btnReset);
    m_notation = new widgets::TNotation(m_notationArea);
    m_notation->setObjectName(QStringLiteral("Notation1"));
    m_notation->setEnglish(app::Language().LanguageIndex == 1);
    nl->addWidget(m_notation, 1);
    auto* nav = new QHBoxLayout;
    nav->addStretch(1);
    // Each navigation button moves the notation first and then calls setBoardFromNotation, so the
    // board, check state and UCI analysis follow the new move.
    auto navButton = [this, nav](const char* name, const QString& text, const QString& hint,
                                 auto action) {
        auto* b = new QToolButton(m_notationArea);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, [this, action] {
            action(*m_notation);
            setBoardFromNotation();
        });
        nav->addWidget(b);
    };
    navButton("btnVarAnfang", QStringLiteral("|<"), QStringLiteral("vorherige Variante"),
              [](widgets::TNotation& n) { n.First(); });
    navButton("btnZurueck", QStringLiteral("<"), QStringLiteral("vorheriger Spielzug"),
              [](widgets::TNotation& n) { n.Back(); });
    navButton("btnVor", QStringLiteral(">"), QStringLiteral("nächster Spielzug"),
              [](widgets::TNotation& n) { n.Forward(); });
    navButton("btnVarEnde", QStringLiteral(">|"), QStringLiteral("nächste Variante"),
              [](widgets::TNotation& n) { n.Last(); });
    nav->addStretch(1);
    nl->addLayout(nav);
    // The check label's text is set only by BlinkSchachAn and the blink timer. It is cleared by
    // BlinkSchachAus.
    lbSchach = new QLabel(m_notationArea);
    lbSchach->setObjectName(QStringLiteral("lbSchach"));
    lbSchach->setAlignment(Qt::AlignCenter);
    QPalette checkPal = lbSchach->palette();
    checkPal.setColor(QPalette::WindowText, Qt::red);
    lbSchach->setPalette(checkPal);
    lbSchach->setFont(bold);
    nl->addWidget(lbSchach);
    m_lblStatus = new QLabel(m_notationArea);
    m_lblStatus->setObjectName(QStringLiteral("lbStatus"));
    m_lblStatus->setAlignment(Qt::AlignCenter);
    m_lblStatus->setFont(bold);
    nl->addWidget(m_lblStatus);

    // Analysis: the built-in engine, then the external one.
    auto* engineFrame = new QFrame(m_notationArea);
    engineFrame->setObjectName(QStringLiteral("pnlEngine"));
    engineFrame->setFrameShape(QFrame::StyledPanel);
    auto* el = new QVBoxLayout(engineFrame);
    el->setContentsMargins(4, 4, 4, 4);
    el->setSpacing(3);
    auto* engineRow = new QHBoxLayout;
    m_btnEngine = new QPushButton(QStringLiteral("Zugvorschlag"), engineFrame);
    m_btnEngine->setObjectName(QStringLiteral("btnEngine"));
    engineRow->addWidget(m_btnEngine);
    engineRow->addStretch(1);
    el->addLayout(engineRow);
    m_lblEngine = new QLabel(engineFrame);
    m_lblEngine->setObjectName(QStringLiteral("lbEngine"));
    m_lblEngine->setWordWrap(true);
    m_lblEngine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    el->addWidget(m_lblEngine);
    auto* uciRow = new QHBoxLayout;
    m_btnUci = new QPushButton(QStringLiteral("UCI-Engine starten"), engineFrame);
    m_btnUci->setObjectName(QStringLiteral("btnUci"));
    m_btnBest = new QPushButton(QStringLiteral("Besten Zug spielen"), engineFrame);
    m_btnBest->setObjectName(QStringLiteral("btnBest"));
    m_btnBest->setEnabled(false);
    auto* btnPath = new QToolButton(engineFrame);
    btnPath->setObjectName(QStringLiteral("btnEnginePfad"));
    btnPath->setText(QStringLiteral("..."));
    btnPath->setToolTip(QStringLiteral("UCI-Engine wählen"));
    uciRow->addWidget(m_btnUci);
    uciRow->addWidget(m_btnBest);
    uciRow->addWidget(btnPath);
    uciRow->addStretch(1);
    el->addLayout(uciRow);
    m_lblUci = new QLabel(engineFrame);
    m_lblUci->setObjectName(QStringLiteral("lbUci"));
    m_lblUci->setWordWrap(true);
    m_lblUci->setTextFormat(Qt::PlainText);
    m_lblUci->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblUci->setMinimumHeight(48);
    m_lblUci->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    el->addWidget(m_lblUci);
    nl->addWidget(engineFrame);
    m_splitter->addWidget(m_notationArea);
    // When the window is resized, the board side keeps its width and the notation side takes the
    // extra space.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    // One button both starts and stops the built-in analysis, depending on whether the runner is
    // working.
    connect(m_btnEngine, &QPushButton::clicked, this, [this] {
        if (m_engine->running())
            stopBuiltInAnalysis();
        else
            startBuiltInAnalysis();
    });
    // The UCI button starts the engine only from the Off state. In any other state, including
    // while it is still starting, it stops it.
    connect(m_btnUci, &QPushButton::clicked, this, [this] {
        if (m_uci->state() == widgets::UciEngine::State::Off)
            startUci();
        else
            stopUci();
    });
    connect(m_btnBest, &QPushButton::clicked, this, &TfrmSchachProbe::playBestMove);
    connect(btnPath, &QToolButton::clicked, this, &TfrmSchachProbe::chooseEnginePath);

    // While check is shown, the timer flips the text on and off once a second. BlinkSchachAn
    // starts the timer and BlinkSchachAus stops it.
    tmSchach = new QTimer(this);
    tmSchach->setInterval(1000);
    connect(tmSchach, &QTimer::timeout, this, [this] {
        m_schachAn = !m_schachAn;
        lbSchach->setText(m_schachAn ? QStringLiteral("- ") + Tr("Schach") + QStringLiteral(" -")
                                     : QString());
    });

    // Window keys: Escape closes, the arrows and page keys walk the game.
    auto key = [this](QKeySequence seq, auto action) {
        // Each shortcut belongs to this window, so the keys act only while the test board has
        // focus.
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
    key(QKeySequence(Qt::Key_Left), [this] {
        m_notation->Back();
        setBoardFromNotation();
    });
    key(QKeySequence(Qt::Key_Right), [this] {
        m_notation->Forward();
        setBoardFromNotation();
    });
    // PageUp and PageDown step five moves, calling Back or Forward five times before the board is
    // set once.
    key(QKeySequence(Qt::Key_PageUp), [this] {
        for (int i = 0; i < 5; ++i)
            m_notation->Back();
        setBoardFromNotation();
    });
    key(QKeySequence(Qt::Key_PageDown), [this] {
        for (int i = 0; i < 5; ++i)
            m_notation->Forward();
        setBoardFromNotation();
    });
    key(QKeySequence(Qt::Key_Home), [this] {
        m_notation->First();
        setBoardFromNotation();
    });
    key(QKeySequence(Qt::Key_End), [this] {
        m_notation->Last();
        setBoardFromNotation();
    });

    // The runner's progress text replaces the engine label while it searches. engineFinished
    // writes the final result into the same label.
    connect(m_engine, &widgets::EngineRunner::finished, this, &TfrmSchachProbe::engineFinished);
    connect(m_engine, &widgets::EngineRunner::progress, this,
            [this](const QString& trace) { m_lblEngine->setText(trace); });
    connect(m_uci, &widgets::UciEngine::info, this, &TfrmSchachProbe::uciInfo);
    connect(m_uci, &widgets::UciEngine::errorOccurred, this, &TfrmSchachProbe::uciError);
    // Once the engine has answered its handshake, the button becomes "stop", the label shows the
    // engine's name, and the current position is sent at once.
    connect(m_uci, &widgets::UciEngine::ready, this, [this] {
        m_btnUci->setText(Tr("uciStoppen"));
        m_lblUci->setText(m_uci->name());
        uciAnalyseNow();
    });
}

// Builds a single save menu that is used by the "Speichern" button and also as the context menu of
// the board and the notation.
void TfrmSchachProbe::buildMenus()
{
    m_mnuSpeichern = new QMenu(this);
    m_mnuSpeichern->setObjectName(QStringLiteral("mnuSpeichern"));
    auto entry = [this](const char* name, const QString& text) {
        QAction* a = m_mnuSpeichern->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(entry("mnuBild", QStringLiteral("&Brett als Bild speichern")), &QAction::triggered,
            this, [this] {
                const QString name = QFileDialog::getSaveFileName(
                    this, QString(), QString(), QStringLiteral("Bitmaps (*.bmp)"));
                // An empty name means the dialog was cancelled. A message appears only when
                // writing the picture fails.
                if (!name.isEmpty() && !saveBoardPicture(name)) message(Tr("FehlerSpeichern"));
            });
    connect(entry("mnuFen", QStringLiteral("Brett als &FEN in die Zwischenablage kopieren")),
            &QAction::triggered, this, [this] { m_brett->CopyFenToClipboard(); });
    connect(entry("mnuClip", QStringLiteral("Spiel in die &Zwischenablage kopieren")),
            &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(m_notation->GameText()); });
    m_mnuSpeichern->addSeparator();
    // Overwrite confirmation is off because saveAsPgn adds the game to an existing file rather
    // than replacing it.
    connect(entry("mnuPgn", QStringLiteral("&Speichern als PGN - Datei")), &QAction::triggered,
            this, [this] {
                const QString name = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Auswahl der PGN-Datei"), LetzteTestPgnDatei,
                    QStringLiteral("PGN-Files (*.pgn);;Partiedatenbank (*.ccf)"), nullptr,
                    QFileDialog::DontConfirmOverwrite);
                if (name.isEmpty()) return;
                // The name is remembered before saving, so the next dialog offers it even if this
                // save fails.
                LetzteTestPgnDatei = name;
                message(saveAsPgn(name) ? Tr("erfolgreichgespeichert") : Tr("FehlerSpeichern"));
            });
    connect(m_btnSpeichern, &QToolButton::clicked, this,
            [this] { m_mnuSpeichern->popup(pos() + m_btnSpeichern->pos() + QPoint(20, 55)); });
    connect(m_btnFenster, &QToolButton::clicked, this, [this] {
        // Without a main window, the button does nothing.
        if (TForm1* f = mainWindow())
            f->windowMenu()->popup(pos() + m_btnFenster->pos() + QPoint(20, 55));
    });
    // The save menu is also the board's and the notation's context menu.
    for (QWidget* w : {static_cast<QWidget*>(m_brett), static_cast<QWidget*>(m_notation)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { m_mnuSpeichern->popup(w->mapToGlobal(p)); });
    }
}

// Hands the board its callbacks and connects the notation's signals, so every change from either
// side ends in the same follow-up steps.
void TfrmSchachProbe::connectBoard()
{
    m_brett->reportError = [this](widgets::TBrett*, const QString& text) { message(text); };
    // The board asks before it accepts a move. The answer is the rules check on its current
    // position, using the Chess960 data when that is active.
    m_brett->OnMoveTry = [this](widgets::TBrett*) {
        chess::TZug zug;
        m_brett->GetZug(zug);
        chess::TSchachbrett board;
        m_brett->GetStellung(board);
        return chess::IsLegalMove(board, zug, fischer());
    };
    // For a square the board reports while a move is being made, it passes back what the built-in
    // engine's SuggestMove returns for that position.
    m_brett->OnMovePart = [this](widgets::TBrett*, int square) {
        chess::TZug zug;
        m_brett->GetZug(zug);
        chess::TSchachbrett board;
        m_brett->GetStellung(board);
        return static_cast<int>(m_engine->engine().SuggestMove(board, zug, square));
    };
    connect(m_brett, &widgets::TBrett::OnMoveDone, this, &TfrmSchachProbe::boardMoveDone);
    connect(m_notation, &widgets::TNotation::MoveEntered, this,
            [this](widgets::TNotation*, bool added) {
                // added means the move went into the notation and the board already shows it, so
                // only the follow-up runs. Otherwise the board is set back to the notation's
                // position.
                if (added)
                    afterMove();
                else
                    setBoardFromNotation();
            });
    connect(m_notation, &widgets::TNotation::VariationChosen, this,
            [this](widgets::TNotation*, bool) { setBoardFromNotation(); });
    connect(m_notation, &widgets::TNotation::OnMoveChange, this,
            [this](widgets::TNotation*, const chess::TZug&, const chess::TSchachbrett&, bool) {
                // Clicks in the notation move the board; a move made on the
                // board is already there.
                chess::TSchachbrett board;
                chess::TZug zug;
                m_brett->GetStellung(board);
                m_brett->GetZug(zug);
                const auto& model = m_notation->model();
                // The board is reset only when its squares or side to move differ from the
                // notation's current position. This keeps a move just made on the board from being
                // set a second time.
                if (board != model.currentBoard() ||
                    zug.SideToMove != model.currentZug().SideToMove)
                    m_brett->SetPosition(model.currentBoard(), model.currentZug());
                showTurn();
                uciFollowPosition();
            });
    // The notation reports while it changes; the messages wait until it is done.
    connect(m_notation, &widgets::TNotation::OnError, this,
            [this](widgets::TNotation*, const QString& text) { messageLater(text); });
    // Rule messages from the notation are deferred too, so they appear after the move that caused
    // them has been fully processed.
    connect(m_notation, &widgets::TNotation::On50MovesRule, this,
            [this](widgets::TNotation*) { messageLater(Tr("Regel50")); });
    connect(m_notation, &widgets::TNotation::On3Repetition, this,
            [this](widgets::TNotation*) { messageLater(Tr("Wiederholung3")); });
    // Chess960 data that the notation finds, for example in a loaded game text, is passed on to
    // the board and the engine through setC960Daten.
    connect(m_notation, &widgets::TNotation::OnFischerInfo, this,
            [this](widgets::TNotation*, const chess::TFischerInfo& fi) { setC960Daten(fi); });
}

// Returns a pointer to the stored Chess960 data only when it is active, otherwise nullptr. Every
// legality, move and FEN call in the file passes this on, so nullptr means standard chess.
const chess::TFischerInfo* TfrmSchachProbe::fischer() const
{
    return m_c960Daten.Active ? &m_c960Daten : nullptr;
}

// Stores a copy and hands the board a pointer to it. The notation is given the pointer only when
// it does not already hold this exact pointer.
void TfrmSchachProbe::setC960Daten(const chess::TFischerInfo& info)
{
    m_c960Daten = info;
    m_brett->setFischerInfo(fischer());
    if (m_notation->FischerInfo() != fischer()) m_notation->setFischerInfo(fischer());
    // The worker reads it while it searches; a search gets its own copy
    // through the runner's settings.
    if (m_engine->engine().isIdle()) m_engine->engine().FischerInfo = fischer();
}

void TfrmSchachProbe::message(const QString& text)
{
    // The text is emitted as messageShown before the message is shown.
    Q_EMIT messageShown(text);
    ShowMessage(this, text);
}

// Shows the message from the event loop once the current handler has returned. The QPointer drops
// it if the window was deleted in the meantime, for example after closing with WA_DeleteOnClose.
void TfrmSchachProbe::messageLater(const QString& text)
{
    QPointer<TfrmSchachProbe> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (self) self->message(text);
    });
}

// Starts the window over from one of two sources. A non-empty FEN gives a set-up start position.
// Otherwise the game text is loaded and shown at its last move. Names, sources and orientation are
// stored so reset can repeat the call.
void TfrmSchachProbe::ZeigeTestbrett(const QString& nameWeiss, const QString& nameSchwarz,
                                     bool weissAmZug, const QString& fen, const QString& spieltext,
                                     bool ausrichtung)
{
    app::WriteTrace(QStringLiteral("A: TfrmSchachProbe.ZeigeTestbrett"));
    m_nameWeiss = nameWeiss;
    m_nameSchwarz = nameSchwarz;
    m_testStellung = fen;
    m_testSpieltext = spieltext;
    m_ausrichtung = ausrichtung;
    // Any running search is stopped, the notation is emptied, and the check and status displays
    // are cleared before the new position arrives.
    stopBuiltInAnalysis();
    m_notation->NewGame();
    m_amZugWeiss = true;
    BlinkSchachAus();
    m_lblStatus->clear();
    m_lblWeiss->setText(nameWeiss);
    m_lblSchwarz->setText(nameSchwarz);
    m_amZugWeiss = weissAmZug;
    bool fenFailed = false;
    if (!fen.isEmpty()) {
        chess::TSchachbrett board = chess::EmptyBoard;
        chess::TZug zug;
        // White to move is the default, so a FEN without a side field still leaves a side to move.
        zug.SideToMove = 1;
        std::int16_t number = 1;
        // The FEN is trimmed before reading. An unreadable FEN and a position that
        // possiblePosition refuses are treated the same way.
        if (!chess::ReadFen(fen.trimmed().toStdString(), board, zug, nullptr, number) ||
            !possiblePosition(board, zug)) {
            // The window goes on with an empty board (border intact), White
            // to move; the message comes once the window is settled.
            fenFailed = true;
            board = chess::EmptyBoard;
            zug = chess::TZug{};
            zug.SideToMove = 1;
            number = 1;
        }
        // A side of 0 is stored as White, so the board and notation never get an undefined side to
        // move.
        if (zug.SideToMove == 0) zug.SideToMove = 1;
        // The start move number is at least 1. For example, a FEN with a move number of 0 starts
        // at move 1.
        m_notation->SetStartPosition(board, zug, std::max<int>(1, number));
        m_brett->SetPosition(board, zug);
    } else {
        m_notation->LoadGame(spieltext);
        m_notation->Last();
        // After the game text is loaded, the stored Chess960 data is handed again to the board,
        // the notation and the idle engine.
        if (m_c960Daten.Active) setC960Daten(m_c960Daten);
        m_brett->SetPosition(m_notation->model().currentBoard(), m_notation->model().currentZug());
    }
    // true chooses the "schachmatt" text for a game that starts already mated, rather than the
    // "Matt" shown after a move.
    checkPosition(true);
    // Drehen toggles the board, so it is called only when the wanted orientation differs from the
    // current one.
    if (m_ausrichtung != m_weissUnten) Drehen();
    showTurn();
    show();
    raise();
    activateWindow();
    uciFollowPosition();
    if (fenFailed) message(Tr("Fehlerfen"));
    app::WriteTrace(QStringLiteral("E: TfrmSchachProbe.ZeigeTestbrett"));
}

// Repeats ZeigeTestbrett with the stored names, side, FEN, game text and orientation, which throws
// away every move tried since.
void TfrmSchachProbe::reset()
{
    ZeigeTestbrett(m_nameWeiss, m_nameSchwarz, m_amZugWeiss, m_testStellung, m_testSpieltext,
                   m_ausrichtung);
}

// Blinking and status are cleared first, so a position without check or game end leaves both
// empty. A mate is marked in the notation only when a move leads to it, not when the start
// position is already mate.
void TfrmSchachProbe::checkPosition(bool onOpening)
{
    BlinkSchachAus();
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    m_lblStatus->clear();
    if (m_engine->engine().IsCheck(board, zug)) BlinkSchachAn();
    const chess::GameStateCode state = chess::GameState(board, zug);
    if (state == chess::GameStateCode::Checkmate) {
        if (m_notation->model().currentMove()) m_notation->MarkMate();
        m_lblStatus->setText(onOpening ? Tr("schachmatt") : Tr("Matt"));
    } else if (state == chess::GameStateCode::Stalemate) {
        m_lblStatus->setText(Tr("Patt"));
    }
}

void TfrmSchachProbe::boardMoveDone()
{
    chess::TZug zug;
    m_brett->GetZug(zug);
    // AddMove has three outcomes. Done means the move was entered. Refused means the board is set
    // back to the notation. Asking means the notation is asking the user, for example whether to
    // start a variation, and its MoveEntered signal finishes the job later.
    switch (m_notation->AddMove(zug)) {
    case widgets::TNotation::Entry::Done:
        afterMove();
        break;
    case widgets::TNotation::Entry::Refused:
        setBoardFromNotation();
        break;
    case widgets::TNotation::Entry::Asking:
        break; // MoveEntered follows
    }
}

// Plays a move given as board squares, for the UCI best move. The trial keeps the current move
// record with only the from and to squares replaced and no castling kind. An illegal move returns
// false and leaves the board as it was.
bool TfrmSchachProbe::playMove(int from, int to, int promotionKind)
{
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    chess::TZug trial = zug;
    trial.FromSq = from;
    trial.ToSq = to;
    trial.CastleKind = chess::Castling::None;
    if (!chess::IsLegalMove(board, trial, fischer())) return false;
    const int piece = board[static_cast<std::size_t>(from)];
    // A pawn reaching square 91 or above, or 28 or below, promotes. A promotion kind of 0 becomes
    // a queen. For example, a White pawn to 95 with kind 0 gives +kQueen, and Black gets the
    // negated kind.
    const bool promotes = std::abs(piece) == chess::kPawn && (to >= 91 || to <= 28);
    const int kind = promotes ? (promotionKind == 0 ? chess::kQueen : promotionKind) : 0;
    // After the board has made the move, boardMoveDone enters it in the notation the same way as a
    // move made by hand.
    m_brett->DoMove(from, to, false, zug.SideToMove == 1 ? kind : -kind);
    boardMoveDone();
    return true;
}

// Used after the notation has taken a move that the board already shows: it updates check and
// status, turn markers and the UCI position.
void TfrmSchachProbe::afterMove()
{
    checkPosition(false);
    showTurn();
    uciFollowPosition();
}

// Used whenever the notation is ahead of the board: the board takes the notation's current
// position, and the same follow-up as afterMove runs.
void TfrmSchachProbe::setBoardFromNotation()
{
    m_brett->SetPosition(m_notation->model().currentBoard(), m_notation->model().currentZug());
    checkPosition(false);
    showTurn();
    uciFollowPosition();
}

void TfrmSchachProbe::showTurn()
{
    // The marker shows the side the opener gave, whatever is tried here.
    for (QLabel* l : m_markerWeiss)
        l->setVisible(m_amZugWeiss);
    for (QLabel* l : m_markerSchwarz)
        l->setVisible(!m_amZugWeiss);
}

bool TfrmSchachProbe::whiteMarkerShown() const
{
    // isVisibleTo(this) answers from the marker's own state, so the result is correct even before
    // the window is shown.
    return m_markerWeiss[0]->isVisibleTo(this);
}

void TfrmSchachProbe::BlinkSchachAn()
{
    // The text is set at once, so check shows without waiting a second. The timer then makes it
    // blink.
    m_schachAn = true;
    lbSchach->setText(QStringLiteral("- ") + Tr("Schach") + QStringLiteral(" -"));
    tmSchach->start();
}

void TfrmSchachProbe::BlinkSchachAus()
{
    tmSchach->stop();
    m_schachAn = false;
    lbSchach->clear();
}

// The answer depends on whether the timer is running, not on the blink phase, so it stays stable
// while the label flickers.
QString TfrmSchachProbe::checkText() const
{
    return tmSchach->isActive() ? QStringLiteral("- ") + Tr("Schach") + QStringLiteral(" -")
                                : QString();
}

QString TfrmSchachProbe::statusText() const
{
    return m_lblStatus->text();
}

QString TfrmSchachProbe::uciText() const
{
    return m_lblUci->text();
}

QString TfrmSchachProbe::engineText() const
{
    return m_lblEngine->text();
}

// Reads the bottom file label at index 0..7 from the left. After Drehen it shows the mirrored
// letter.
QString TfrmSchachProbe::fileLabel(int index) const
{
    return m_filesBottom[index]->text();
}

QString TfrmSchachProbe::rankLabel(int index) const
{
    return m_ranksLeft[index]->text();
}

// Builds the FEN of the board's position with the notation's next move number. atoi reads the
// leading digits, so "12." gives 12, and text with no number, or 0, gives 1.
QString TfrmSchachProbe::currentFen() const
{
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    const std::string number = m_notation->model().NextMoveNumberText();
    int moveNumber = std::atoi(number.c_str());
    if (moveNumber < 1) moveNumber = 1;
    return QString::fromStdString(chess::FenOf(board, zug, moveNumber, fischer()));
}

// Flips the board and mirrors every coordinate label in place. For example, 'B' becomes 'A' + ('H'
// − 'B') = 'G', and '3' becomes '1' + ('8' − '3') = '6'. Calling it twice restores the texts.
void TfrmSchachProbe::Drehen()
{
    m_brett->Flip();
    m_weissUnten = !m_weissUnten;
    auto mirror = [](QLabel* l) {
        const QChar c = l->text().isEmpty() ? QChar() : l->text()[0];
        if (c >= QLatin1Char('A') && c <= QLatin1Char('H'))
            l->setText(QString(QChar(u'A' + (u'H' - c.unicode()))));
        else if (c >= QLatin1Char('1') && c <= QLatin1Char('8'))
            l->setText(QString(QChar(u'1' + (u'8' - c.unicode()))));
    };
    for (int i = 0; i < 8; ++i)
        for (QLabel* l : {m_filesTop[i], m_filesBottom[i], m_ranksLeft[i], m_ranksRight[i]})
            mirror(l);
}

// Applies the session's board look for this square size, with the piece set setForSquare chooses.
void TfrmSchachProbe::applyAppearance(int square)
{
    const auto& s = m_session.state().settings;
    ApplyBoardLook(*m_brett, s, square, setForSquare(square));
}

void TfrmSchachProbe::layoutBoard()
{
    // Setting geometries and the minimum height can resize pnlFeld again, which sends it back here
    // through eventFilter. The flag stops that nested run.
    if (m_inLayout) return;
    m_inLayout = true;
    // The square size is the panel width minus both strips and 3 pixels, divided by 8 and clamped
    // to 20..99. For example, a width of 420 gives (420 − 32 − 3) / 8 = 48, so the board is 384
    // pixels wide and starts at (17, 17).
    const int square = std::clamp((pnlFeld->width() - 2 * kStrip - 3) / 8, 20, 99);
    applyAppearance(square);
    const int side = 8 * square;
    m_brett->setGeometry(kStrip + 1, kStrip + 1, side, side);
    for (int i = 0; i < 8; ++i) {
        m_filesTop[i]->setGeometry(kStrip + 1 + i * square, 0, square, kStrip);
        m_filesBottom[i]->setGeometry(kStrip + 1 + i * square, kStrip + 2 + side, square, kStrip);
        m_ranksLeft[i]->setGeometry(0, kStrip + 1 + i * square, kStrip, square);
        m_ranksRight[i]->setGeometry(kStrip + 2 + side, kStrip + 1 + i * square, kStrip, square);
    }
    pnlFeld->setMinimumHeight(side + 2 * kStrip + 3);
    // The window's minimum width fits a 20-pixel board with its strips plus the notation's
    // minimum: 160 + 32 + 3 + 170 + 10 = 375.
    setMinimumWidth(8 * 20 + 2 * kStrip + 3 + kNotationMinWidth + 10);
    m_inLayout = false;
}

bool TfrmSchachProbe::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the board panel are acted on. Every event still goes on to the base class.
    if (watched == pnlFeld && event->type() == QEvent::Resize) layoutBoard();
    return QWidget::eventFilter(watched, event);
}

void TfrmSchachProbe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Brings back the board panel width saved in closeEvent. With none saved it uses 8 × 48 + 32 +
    // 3 = 419. For example, splitter sizes 500 and 300 become 419 and 381, and the notation never
    // gets less than 170.
    const int width = m_session.state().settings.testfeldbr;
    const int boardWidth = width > 0 ? width : 8 * 48 + 2 * kStrip + 3;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2 && sizes[0] != boardWidth)
        m_splitter->setSizes(
            {boardWidth, std::max(kNotationMinWidth, sizes[0] + sizes[1] - boardWidth)});
    layoutBoard();
}

void TfrmSchachProbe::closeEvent(QCloseEvent* event)
{
    auto& s = m_session.state().settings;
    // The board panel's width is saved for the next showEvent. Placement is stored per slot, so
    // each of the numbered free windows keeps its own place.
    s.testfeldbr = pnlFeld->width();
    const QString name = m_testSlot > 0
                             ? QStringLiteral("frmSchachProbe_") + QString::number(m_testSlot)
                             : QStringLiteral("frmSchachProbe");
    SaveFormPlacement(name, this, s.FormsNew);
    // Both engines are stopped on every close, so a hidden game test board keeps no search or
    // engine process running.
    stopBuiltInAnalysis();
    m_uci->shutdown();
    m_btnUci->setText(Tr("uciStarten"));
    m_btnBest->setEnabled(false);
    // Only free windows hold a slot. Freeing it lets openFree reuse the number, and only these
    // windows are deleted on close. A game's test board just hides and is found again by
    // GameTestBoard.
    if (m_testSlot > 0) {
        auto& slot = TestWindowSlots[static_cast<std::size_t>(m_testSlot - 1)];
        slot.inUse = false;
        slot.window = nullptr;
        m_testSlot = 0;
        setAttribute(Qt::WA_DeleteOnClose);
        Q_EMIT closedWindow();
        Q_EMIT GameWindows::instance().windowsChanged();
    }
    event->accept();
}

// Returns false when the file name cannot be set. Otherwise the result of replaceGame with the
// notation's whole game text.
bool TfrmSchachProbe::saveAsPgn(const QString& fileName)
{
    // Appended as it stands: no game of the file is looked for or replaced.
    store::TPGN pgn;
    if (!pgn.setFileName(fileName.toStdString())) return false;
    int ordinal = -1;
    return pgn.replaceGame(ordinal, m_notation->GameText().toStdString());
}

bool TfrmSchachProbe::saveBoardPicture(const QString& fileName)
{
    // Always written as BMP, whatever extension the chosen name has.
    return m_brett->picture().save(fileName, "BMP");
}

// --- Analysis -------------------------------------------------------------------

void TfrmSchachProbe::startBuiltInAnalysis()
{
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    widgets::EngineSettings settings;
    settings.depth = kEngineDepth;
    settings.english = app::Language().LanguageIndex == 1;
    if (fischer()) settings.fischerInfo = m_c960Daten;
    // The button and label change only when the runner accepts the start. The settings carry depth
    // 6, the language, and a copy of the Chess960 data when it is active.
    if (m_engine->start(board, zug, settings)) {
        m_btnEngine->setText(Tr("Stopp"));
        m_lblEngine->setText(Tr("Suchelaeuft"));
    }
}

void TfrmSchachProbe::stopBuiltInAnalysis()
{
    if (m_engine->running()) m_engine->stop();
}

// Mate and stalemate are reported first. Otherwise a move with a from square is played on a copy
// of the board only to get its SAN text for display. The board itself is left unchanged. Non-empty
// trace lines are added below the result.
void TfrmSchachProbe::engineFinished(const chess::EngineResult& result)
{
    m_btnEngine->setText(Tr("Zugvorschlag"));
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    QString text;
    if (result.status == chess::EngineStatus::Checkmated)
        text = Tr("schachmatt");
    else if (result.status == chess::EngineStatus::Stalemate)
        text = Tr("Patt");
    else if (result.zug.FromSq != 0 && result.status != chess::EngineStatus::NoMove) {
        chess::TSchachbrett after = board;
        chess::TZug made = zug;
        std::string san;
        chess::MakeMove(after, made, result.zug.FromSq, result.zug.ToSq, result.zug.Promotion,
                        chess::IsChess960Castling(result.zug.CastleKind), fischer(), &san);
        text = Tr("Vorschlag") + QStringLiteral(": ") + QString::fromStdString(san) +
               QStringLiteral("  (") + QString::fromStdString(result.scoreText) +
               QStringLiteral(")");
    }
    QStringList lines;
    for (const std::string& l : result.trace)
        if (!l.empty()) lines << QString::fromStdString(l);
    m_lblEngine->setText(text + (lines.isEmpty()
                                     ? QString()
                                     : QStringLiteral("\n") + lines.join(QLatin1Char('\n'))));
}

void TfrmSchachProbe::setUciHandshakeTimeout(int ms)
{
    m_uci->setHandshakeTimeout(ms);
}

void TfrmSchachProbe::startUci()
{
    // The path comes from the settings through DefaultUciEnginePath. The outcome arrives later
    // through the ready or errorOccurred signal.
    const QString path = widgets::DefaultUciEnginePath(m_session.state().settings.UciEngine);
    m_lblUci->setText(Tr("uciStartet"));
    m_uci->start(path);
}

// Shuts the engine down and clears the best move, so "Besten Zug spielen" cannot play a move from
// an engine that has stopped.
void TfrmSchachProbe::stopUci()
{
    m_uci->shutdown();
    m_btnUci->setText(Tr("uciStarten"));
    m_btnBest->setEnabled(false);
    m_bestMove.clear();
}

void TfrmSchachProbe::uciFollowPosition()
{
    // One move can change the position through several events; the engine
    // hears of it once, when they are over.
    if (!m_uci->isRunning() || m_uciFollowQueued) return;
    // The flag stays set until the queued call runs, so several position events in one turn of the
    // event loop lead to one analysis request.
    m_uciFollowQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_uciFollowQueued = false;
        uciAnalyseNow();
    });
}

void TfrmSchachProbe::uciAnalyseNow()
{
    if (!m_uci->isRunning()) return;
    // The old best move is dropped before anything else, so it can never be played in a position
    // it was not found for.
    m_bestMove.clear();
    m_btnBest->setEnabled(false);
    chess::TSchachbrett board;
    chess::TZug zug;
    m_brett->GetStellung(board);
    m_brett->GetZug(zug);
    const chess::GameStateCode state = chess::GameState(board, zug);
    // A mate or stalemate has nothing to analyse, so any running search is just stopped.
    if (state == chess::GameStateCode::Checkmate || state == chess::GameStateCode::Stalemate) {
        m_uci->stop();
        return;
    }
    // Chess960 castling would need the engine's own castling notation; a
    // position that cannot stand (from a game text's set-up) is not sent.
    if (fischer() || !possiblePosition(board, zug)) {
        m_uci->stop();
        m_lblUci->setText(m_uci->name() + QLatin1Char('\n') +
                          Tr(fischer() ? "uciKein960" : "Fehlerfen"));
        return;
    }
    // The engine is given the FEN that currentFen builds from the board and the notation's move
    // number.
    m_uci->analyse(currentFen());
}

void TfrmSchachProbe::uciInfo(const widgets::UciInfo& info)
{
    // The first move of the principal variation becomes the move that "Besten Zug spielen" plays.
    // With no PV the button is disabled.
    m_bestMove = info.pv.value(0);
    m_btnBest->setEnabled(!m_bestMove.isEmpty());
    // Speed uses integer division, so 2,500,000 nodes per second shows as "2500 kN/s" and 800
    // shows as "800 N/s".
    const QString speed = info.nps >= 1000
                              ? QString::number(info.nps / 1000) + QStringLiteral(" kN/s")
                              : QString::number(info.nps) + QStringLiteral(" N/s");
    m_lblUci->setText(m_uci->name() + QLatin1Char('\n') + Tr("uciTiefe") + QStringLiteral(" ") +
                      QString::number(info.depth) + QStringLiteral("   ") + scoreText(info) +
                      QStringLiteral("   ") + speed + QLatin1Char('\n') + info.pvText);
}

void TfrmSchachProbe::uciError(widgets::UciError error, const QString& detail)
{
    // After any engine error the controls go back to the not-running state and the best move is
    // cleared.
    m_btnUci->setText(Tr("uciStarten"));
    m_btnBest->setEnabled(false);
    m_bestMove.clear();
    const QString text = uciErrorText(error, detail);
    m_lblUci->setText(text);
    // Reported after the engine's own handler has returned.
    messageLater(text);
}

void TfrmSchachProbe::playBestMove()
{
    // A best move that cannot be parsed does nothing. playMove still checks legality on the
    // current board.
    if (const auto m = widgets::ParseUciMove(m_bestMove)) playMove(m->from, m->to, m->promotion);
}

void TfrmSchachProbe::chooseEnginePath()
{
    auto& s = m_session.state().settings;
    const QString current = widgets::DefaultUciEnginePath(s.UciEngine);
    // The dialog starts at the current engine path, or at /usr/games when there is none.
    const QString name = QFileDialog::getOpenFileName(
        this, Tr("uciWaehlen"), current.isEmpty() ? QStringLiteral("/usr/games") : current);
    if (name.isEmpty()) return;
    s.UciEngine = name;
    // A new path takes effect at once by starting again, but only while the engine is not Off.
    if (m_uci->state() != widgets::UciEngine::State::Off) startUci();
}

// --- Entry points -----------------------------------------------------------------

namespace {

// Finds the first free slot in TestWindowSlots. Slot number i + 1 goes into the window's slot
// field and object name, so closeEvent can free it and placement is stored per number. With every
// slot taken, the user gets a message and nullptr is returned.
TfrmSchachProbe* openFree(net::ClientSession& session, const QString& caption,
                          const QString& menuCaption)
{
    int free = -1;
    for (std::size_t i = 0; i < TestWindowSlots.size(); ++i)
        if (!TestWindowSlots[i].inUse) {
            free = static_cast<int>(i);
            break;
        }
    if (free < 0) {
        ShowMessage(mainWindow(),
                    Tr("SieHabenSchon") + QStringLiteral(" 5 ") + Tr("freieTestfensterauf"));
        return nullptr;
    }
    auto* w = new TfrmSchachProbe(session, mainWindow());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setTestSlot(free + 1);
    w->setObjectName(QStringLiteral("frmSchachProbe_") + QString::number(free + 1));
    // The slot records the window, which closeEvent clears again.
    TestWindowSlots[static_cast<std::size_t>(free)] = {true, w};
    w->setWindowTitle(caption);
    w->setProperty("menuCaption", menuCaption);
    LoadFormPlacement(w->objectName(), w, session.state().settings.FormsNew);
    Q_EMIT GameWindows::instance().windowsChanged();
    return w;
}

} // namespace

// Returns nullptr without a session. The slot number shown in the caption is found the same way
// openFree finds it, so the two match. With no slot free the number is 0, but openFree then
// refuses anyway.
TfrmSchachProbe* OpenFreeTestBoard(net::ClientSession* session, const QString& fen)
{
    if (!session) return nullptr;
    int slot = 0;
    for (std::size_t i = 0; i < TestWindowSlots.size() && slot == 0; ++i)
        if (!TestWindowSlots[i].inUse) slot = static_cast<int>(i) + 1;
    const QString caption = Tr("Testfenster") + QLatin1Char(' ') + QString::number(slot) +
                            QStringLiteral(" FEN: ") + fen;
    TfrmSchachProbe* w = openFree(*session, caption, caption);
    // The window starts from the given FEN with White marked to move, no names, and orientation
    // flag true. A bad FEN leaves an empty board and a message.
    if (w) w->ZeigeTestbrett(QString(), QString(), true, fen, QString(), true);
    return w;
}

// Opens a free test window with the normal chess start position.
TfrmSchachProbe* OpenEmptyTestBoard(net::ClientSession& session)
{
    int slot = 0;
    for (std::size_t i = 0; i < TestWindowSlots.size() && slot == 0; ++i)
        if (!TestWindowSlots[i].inUse) slot = static_cast<int>(i) + 1;
    const QString caption = Tr("freiesTestfenster") + QLatin1Char(' ') + QString::number(slot);
    TfrmSchachProbe* w = openFree(session, caption, caption);
    if (w)
        w->ZeigeTestbrett(QString(), QString(), true, QString::fromLatin1(kStartFen), QString(),
                          true);
    return w;
}

TfrmSchachProbe* OpenThemeTestBoard(net::ClientSession& session, const QString& caption,
                                    const QString& menuCaption, const QString& pgn,
                                    bool whiteToMove)
{
    TfrmSchachProbe* w = openFree(session, caption, menuCaption);
    // Loads the given game text under the translated labels "weiss" and "schwarz", with the turn
    // marker set by whiteToMove.
    if (w) w->ZeigeTestbrett(Tr("weiss"), Tr("schwarz"), whiteToMove, QString(), pgn, true);
    return w;
}

TfrmSchachProbe* GameTestBoard(const TfrmSchach1& gameWindow)
{
    // Only a direct child with the plain name "frmSchachProbe" is found. Free windows are renamed
    // with their slot number and belong to the main window, so this finds only the game's own test
    // board.
    return gameWindow.findChild<TfrmSchachProbe*>(QStringLiteral("frmSchachProbe"),
                                                  Qt::FindDirectChildrenOnly);
}

TfrmSchachProbe* OpenGameTestBoard(TfrmSchach1& gameWindow, net::ClientSession& session)
{
    TfrmSchachProbe* w = GameTestBoard(gameWindow);
    // A board that is already visible is only brought to the front and keeps whatever the user has
    // tried. A hidden one is loaded again from the game below.
    if (w && w->isVisible()) {
        w->raise();
        w->activateWindow();
        return w;
    }
    if (!w) {
        w = new TfrmSchachProbe(session, &gameWindow);
        // The test board stays on top exactly when its game window does.
        w->setWindowFlag(Qt::WindowStaysOnTopHint,
                         gameWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        LoadFormPlacement(w->objectName(), w, session.state().settings.FormsNew);
        // The game window frees its test board when it closes.
        QObject::connect(&gameWindow, &TfrmSchach1::closedWindow, w, &QObject::deleteLater);
    }
    // The game's Chess960 data is copied across. Without any, a default TFischerInfo replaces data
    // left from an earlier use.
    if (const chess::TFischerInfo* fi = gameWindow.C960Daten())
        w->setC960Daten(*fi);
    else
        w->setC960Daten(chess::TFischerInfo{});
    widgets::TNotation* n = gameWindow.notation();
    // This moves the game window's own notation to its last move before its game text and side to
    // move are read.
    n->Last();
    const bool whiteToMove = n->WhiteToMove();
    // The test board opens with the game's player names, whole game text, and an orientation that
    // follows MeineFarbe.
    w->ZeigeTestbrett(gameWindow.NameWeiss(), gameWindow.NameSchwarz(), whiteToMove, QString(),
                      n->GameText(), gameWindow.MeineFarbe());
    return w;
}

} // namespace qv::ui
