/*
 * Builds and drives the main window: menus, a toolbar, a vertical splitter with the game list over
 * the chat, a status line and a floating yes/no panel for queued questions. Start-up runs through
 * showEvent, which queues FormFirstShow once. FormFirstShow waits while start steps are pending
 * (counted by startStepPending and startStepDone), then runs either the welcome dialog or the
 * keyring notice, the start password and the connect choice in turn. The window only asks for
 * connecting, disconnecting and ending through signals its owner handles; setConnected, loggedIn
 * and loginRefused report back. Closing asks about pending work, closes game windows, then saves
 * settings and lists once.
 */
#include "ui/main/mainwindow.h"
#include "ui/main/optcon.h"
#include "ui/main/options.h"

#include "app/appinfo.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "ui/chat/chatarea.h"
#include "ui/chat/chatinput.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/firststart.h"
#include "ui/main/formplacement.h"
#include "ui/main/gamelist.h"
#include "ui/main/langsel.h"
#include "ui/main/translateform.h"
#include "ui/main/waitload.h"
#include "ui/main/windowslots.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

using app::LookupText;

// One "- " line is added per kind of work left, and the whole is joined with CRLF. With nothing
// pending the result is empty, which FormCloseQuery takes as no question; two queued moves and one
// unread mail give the "Duhastnoch" text, two lines and the "trotzdembeenden" text.
QString CloseQueryText(const PendingWork& work)
{
    const QString crlf = QStringLiteral("\r\n");
    QString lines;
    auto add = [&](bool pending, const char* key) {
        if (pending) lines += QStringLiteral("- ") + LookupText(QString::fromUtf8(key)) + crlf;
    };
    add(work.queuedMoves > 0, "ZügeimAusgang");
    add(work.queuedAnswers > 0, "SpielantwortenimAusgang");
    add(work.unansweredChallenges > 0, "unbeantworteteAnfrage");
    add(work.unreadMail > 0, "ungelesenePost");
    add(work.outgoingMail > 0, "PostimAusgang");
    if (lines.isEmpty()) return {};
    return LookupText(QStringLiteral("Duhastnoch")) + QLatin1Char(' ') + crlf + lines +
           LookupText(QStringLiteral("trotzdembeenden"));
}

TForm1::TForm1(app::AppState& state, app::SecretStore* secrets, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_secrets(secrets)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(app::applicationTitle());
    resize(1000, 700);
    buildMainUi();
    // The window starts disconnected, so the button caption and status line are set before any
    // session exists.
    setConnected(false);
}

void TForm1::buildMainUi()
{
    const app::TSettings& s = m_state.settings;
    auto* mnuDatei = menuBar()->addMenu(QStringLiteral("&Datei"));
    mnuDatei->setObjectName(QStringLiteral("mnuDatei"));
    auto* mnuBeenden = mnuDatei->addAction(QStringLiteral("&Beenden"));
    mnuBeenden->setObjectName(QStringLiteral("mnuBeenden"));
    mnuBeenden->setShortcut(QKeySequence::Quit);
    connect(mnuBeenden, &QAction::triggered, this, &QWidget::close);

    auto* mnuOptionen = menuBar()->addMenu(QStringLiteral("&Optionen"));
    mnuOptionen->setObjectName(QStringLiteral("mnuOptionen"));
    mnuShowPrev = mnuOptionen->addAction(QStringLiteral("Zeige Spiel&vorschau"));
    mnuShowPrev->setObjectName(QStringLiteral("mnuShowPrev"));
    mnuShowPrev->setCheckable(true);
    // setChecked runs before the connect, so the initial state does not call into m_gameList,
    // which is created only later in this method.
    mnuShowPrev->setChecked(s.ShowPrev);
    connect(mnuShowPrev, &QAction::toggled, this, [this](bool on) { m_gameList->showPreview(on); });
    auto* mnuSprachwahl = mnuOptionen->addAction(QStringLiteral("Sprachwahl"));
    mnuSprachwahl->setObjectName(QStringLiteral("mnuSprachwahl"));
    connect(mnuSprachwahl, &QAction::triggered, this, &TForm1::mnuSprachwahlClick);
    mnuOptionen->addSeparator();
    auto* mnuEinstellungen = mnuOptionen->addAction(QStringLiteral("&Einstellungen ..."));
    mnuEinstellungen->setObjectName(QStringLiteral("mnuEinstellungen"));
    connect(mnuEinstellungen, &QAction::triggered, this, &TForm1::showOptions);
    auto* mnuVerbindung = mnuOptionen->addAction(QStringLiteral("&Verbindung ..."));
    mnuVerbindung->setObjectName(QStringLiteral("mnuVerbindung"));
    connect(mnuVerbindung, &QAction::triggered, this,
            [this] { OpenConnectionOptions(this, m_state, m_secrets); });

    mnuFenster = menuBar()->addMenu(QStringLiteral("&Fenster"));
    mnuFenster->setObjectName(QStringLiteral("mnuFenster"));
    mnuPartieliste = mnuFenster->addMenu(QStringLiteral("Partieliste"));
    mnuPartieliste->setObjectName(QStringLiteral("mnuPartieliste"));
    mnuZeigePartieliste = mnuPartieliste->addAction(QStringLiteral("Zeige Partieliste"));
    mnuZeigePartieliste->setObjectName(QStringLiteral("mnuZeigePartieliste"));
    // Brings the window back from tray or minimised and switches from the enlarged chat back to
    // the list.
    connect(mnuZeigePartieliste, &QAction::triggered, this, [this] {
        restoreFromTray();
        if (m_chatEnlarged) btnUmschaltClick();
    });
    mnuPartieliste->addSeparator();
    mnuChatfenster = mnuFenster->addAction(QStringLiteral("Chatfenster"));
    mnuChatfenster->setObjectName(QStringLiteral("mnuChatfenster"));
    connect(mnuChatfenster, &QAction::triggered, this, [this] {
        restoreFromTray();
        if (!m_chatEnlarged) btnUmschaltClick();
    });
    // rebuildWindowEntries appends its entries after this separator and removes only those, so the
    // fixed entries above stay.
    mnuWindowsSeparator = mnuFenster->addSeparator();
    // Game windows announce themselves; the SF/FT entries follow them.
    connect(&GameWindows::instance(), &GameWindows::windowsChanged, this,
            &TForm1::rebuildWindowEntries);

    m_toolbar = addToolBar(QStringLiteral("Werkzeuge"));
    m_toolbar->setObjectName(QStringLiteral("tbMain"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btncon = new QToolButton(this);
    btncon->setObjectName(QStringLiteral("btncon"));
    m_toolbar->addWidget(btncon);
    // One button for both ways: when connected it asks the owner to disconnect, otherwise it goes
    // through requestConnect, which may ask for the password first.
    connect(btncon, &QToolButton::clicked, this, [this] {
        if (m_connected)
            Q_EMIT disconnectRequested();
        else
            requestConnect();
    });
    m_toolbar->addSeparator();
    // Windows of later issues: present, disabled until they exist.
    for (const auto& [name, caption] :
         {std::pair{"btnHerausforderung", "Herausforderung"}, std::pair{"btnPost", "Post"},
          std::pair{"btnSuche", "Suche"}, std::pair{"btnTestbrett", "Testbrett"},
          std::pair{"btnOptionen", "Optionen"}}) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(QString::fromUtf8(caption));
        b->setEnabled(false);
        m_toolbar->addWidget(b);
    }
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    lbTitel = new QLabel(this);
    lbTitel->setObjectName(QStringLiteral("lbTitel"));
    QFont titleFont = lbTitel->font();
    titleFont.setBold(true);
    lbTitel->setFont(titleFont);
    m_toolbar->addWidget(lbTitel);
    btnUmschalt = new QToolButton(this);
    btnUmschalt->setObjectName(QStringLiteral("btnUmschalt"));
    m_toolbar->addWidget(btnUmschalt);
    connect(btnUmschalt, &QToolButton::clicked, this, &TForm1::btnUmschaltClick);

    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("splMain"));
    m_gameList = new TGameList(m_state, m_split);
    m_split->addWidget(m_gameList);
    // The chat room with its user list.
    pnlChat = new QFrame(m_split);
    pnlChat->setObjectName(QStringLiteral("pnlChat"));
    auto* chatLayout = new QVBoxLayout(pnlChat);
    chatLayout->setContentsMargins(2, 2, 2, 2);
    m_chat = new TChatArea(m_state, pnlChat);
    chatLayout->addWidget(m_chat);
    m_split->addWidget(pnlChat);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    // The chat gets its remembered height, at least 60 pixels, and the list the rest of the
    // window's height. At 700 pixels, chatheight 150 gives 550 and 150, and chatheight 20 gives
    // 640 and 60.
    m_split->setSizes({height() - std::max(60, s.chatheight), std::max(60, s.chatheight)});
    setCentralWidget(m_split);
    // Only a visible chat that is not enlarged records its height, so the enlarged state never
    // overwrites the remembered value.
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!m_chatEnlarged && pnlChat->height() > 0)
            m_state.settings.chatheight = pnlChat->height();
    });
    connect(m_gameList, &TGameList::tabsRebuilt, this, &TForm1::rebuildGameListMenu);
    // The game list and the chat's input box hand the focus to each other.
    connect(m_gameList, &TGameList::chatFocusWanted, this, [this] { m_chat->input()->setFocus(); });
    connect(m_chat, &TChatArea::gameListFocusWanted, this, [this] {
        if (m_gameList->isVisible()) m_gameList->setFocus();
    });
    // Queued, so the message box opens from the event loop after the emitting code has returned.
    connect(
        m_chat, &TChatArea::messageWanted, this,
        [this](const QString& text) { OpenMessage(this, text); }, Qt::QueuedConnection);
    connect(
        m_gameList, &TGameList::messageWanted, this,
        [this](const QString& text) { OpenMessage(this, text); }, Qt::QueuedConnection);
    connect(m_gameList, &TGameList::rapidGameQueued, this,
            [this](const QString& id, const QString& opponent, const QString& date) {
                // A rapid question is queued as kind 2 with the line "id;opponent;date;";
                // answerQuestion takes the id back as the first field.
                queueQuestion({2, id + QLatin1Char(';') + opponent + QLatin1Char(';') + date +
                                      QLatin1Char(';')});
            });

    // Alt+Left and Alt+Right walk through the tabs.
    auto* prevTab = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(prevTab, &QShortcut::activated, this, [this] {
        QTabBar* t = m_gameList->tabs();
        // Stops at the first and last tab instead of wrapping around.
        if (t->currentIndex() > 0) t->setCurrentIndex(t->currentIndex() - 1);
    });
    auto* nextTab = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(nextTab, &QShortcut::activated, this, [this] {
        QTabBar* t = m_gameList->tabs();
        if (t->currentIndex() + 1 < t->count()) t->setCurrentIndex(t->currentIndex() + 1);
    });

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    statusBar()->addWidget(lbStatus, 1);

    // The pending-question panel floats over the centre of the window.
    pnlMainDlg = new QFrame(this);
    pnlMainDlg->setObjectName(QStringLiteral("pnlMainDlg"));
    pnlMainDlg->setFrameShape(QFrame::Panel);
    pnlMainDlg->setFrameShadow(QFrame::Raised);
    pnlMainDlg->setAutoFillBackground(true);
    auto* dlgLayout = new QVBoxLayout(pnlMainDlg);
    lbMainDlg = new QLabel(pnlMainDlg);
    lbMainDlg->setObjectName(QStringLiteral("lbMainDlg"));
    lbMainDlg->setWordWrap(true);
    dlgLayout->addWidget(lbMainDlg);
    auto* dlgButtons = new QHBoxLayout;
    auto* btnJa = new QPushButton(QStringLiteral("Ja"), pnlMainDlg);
    btnJa->setObjectName(QStringLiteral("btnMainDlgJa"));
    auto* btnNein = new QPushButton(QStringLiteral("Nein"), pnlMainDlg);
    btnNein->setObjectName(QStringLiteral("btnMainDlgNein"));
    dlgButtons->addStretch(1);
    dlgButtons->addWidget(btnJa);
    dlgButtons->addWidget(btnNein);
    dlgLayout->addLayout(dlgButtons);
    connect(btnJa, &QPushButton::clicked, this, [this] { answerQuestion(true); });
    connect(btnNein, &QPushButton::clicked, this, [this] { answerQuestion(false); });
    pnlMainDlg->resize(380, 110);
    pnlMainDlg->hide();

    // Comes after the menus because the tray icon uses mnuFenster as its context menu.
    applyTraySetting();
    updateSwitchTexts();
    // The game list, the chat and the status line show members' texts.
    KeepLabelsPlain(this);
}

void TForm1::applyTraySetting()
{
    const bool wanted = m_state.settings.TrayIcon && QSystemTrayIcon::isSystemTrayAvailable();
    // The icon is created once, on first need, and afterwards only shown or hidden.
    if (wanted && !m_tray) {
        m_tray = new QSystemTrayIcon(
            windowIcon().isNull() ? QApplication::windowIcon() : windowIcon(), this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        m_tray->setToolTip(app::applicationTitle());
        // Its menu is the window menu.
        m_tray->setContextMenu(mnuFenster);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick) restoreFromTray();
                });
    }
    // The icon is hidden rather than deleted: others keep a pointer to it
    // for their messages and look whether it is visible.
    if (m_tray) m_tray->setVisible(wanted);
    // Without the icon nothing could bring a window hidden in the tray back.
    if (!wanted && isHidden() && m_firstShowDone) restoreFromTray();
}

// The stored pointer is also read by pendingWork, the options and the first-start flow; until this
// call it may be null, and pendingWork then reports nothing.
void TForm1::setSession(net::ClientSession* session)
{
    m_session = session;
    m_gameList->setSession(session);
    m_chat->setSession(session);
}

// setConnected runs again to redo the button caption and status line in the new language.
void TForm1::retranslate()
{
    TranslateForm(objectName(), this);
    m_gameList->retranslate();
    m_chat->retranslate();
    updateSwitchTexts();
    setConnected(m_connected);
}

void TForm1::updateSwitchTexts()
{
    const QString list = LookupText(QStringLiteral("Partieliste"));
    const QString chat = LookupText(QStringLiteral("Chatfenster"));
    // The button names the area it switches to: with the chat enlarged it offers the list,
    // otherwise the chat.
    btnUmschalt->setText((m_chatEnlarged ? list : chat) + QStringLiteral(" >>"));
    lbTitel->setText(LookupText(m_chatEnlarged ? QStringLiteral("Chatfenster")
                                               : QStringLiteral("laufendePartien")));
    mnuChatfenster->setText(chat);
    mnuZeigePartieliste->setText(LookupText(QStringLiteral("ZeigePartieliste")));
}

void TForm1::btnUmschaltClick()
{
    app::TSettings& s = m_state.settings;
    if (!m_chatEnlarged) {
        // The chat's height is remembered before it takes the whole area.
        if (pnlChat->height() > 0) s.chatheight = pnlChat->height();
        m_gameList->hide();
        m_chatEnlarged = true;
    } else {
        m_gameList->show();
        const int total = m_split->height();
        // The list gets what the splitter's height leaves after the remembered chat height, never
        // less than zero.
        m_split->setSizes({std::max(0, total - s.chatheight), s.chatheight});
        m_chatEnlarged = false;
    }
    m_chat->setEnlarged(m_chatEnlarged);
    updateSwitchTexts();
}

void TForm1::rebuildGameListMenu()
{
    // The list of actions is copied first, so the indexes stay valid while entries are removed.
    const QList<QAction*> actions = mnuPartieliste->actions();
    // The first two entries (the list itself and a separator) stay.
    for (int i = 2; i < actions.size(); ++i) {
        mnuPartieliste->removeAction(actions[i]);
        // deleteLater keeps each action alive until control returns to the event loop.
        actions[i]->deleteLater();
    }
    QTabBar* tabs = m_gameList->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString caption = tabs->tabText(i);
        QAction* a = mnuPartieliste->addAction(caption);
        // Entries are named PS_0, PS_1, ... by tab position; each is bound to its tab's caption,
        // which selectTab looks up.
        a->setObjectName(QStringLiteral("PS_") + QString::number(i));
        connect(a, &QAction::triggered, this, [this, caption] {
            restoreFromTray();
            if (m_chatEnlarged) btnUmschaltClick();
            m_gameList->selectTab(caption);
        });
    }
}

void TForm1::rebuildWindowEntries()
{
    for (QAction* a : m_windowEntries) {
        mnuFenster->removeAction(a);
        a->deleteLater();
    }
    m_windowEntries.clear();
    auto add = [this](const QString& name, QWidget* window) {
        // A window may name its entry otherwise than its title (a theme board).
        const QString caption = window->property("menuCaption").toString();
        QAction* a = mnuFenster->addAction(caption.isEmpty() ? window->windowTitle() : caption);
        a->setObjectName(name);
        // The QPointer turns null if the window is destroyed, so a stale entry only restores the
        // main window.
        QPointer<QWidget> target(window);
        connect(a, &QAction::triggered, this, [this, target] {
            restoreFromTray();
            if (target) {
                target->showNormal();
                target->raise();
                target->activateWindow();
            }
        });
        m_windowEntries.append(a);
    };
    // Slot i is named SF(i + 1), so the first game window is SF1; test windows get FT the same
    // way.
    for (std::size_t i = 0; i < GameWindowSlots.size(); ++i)
        if (GameWindowSlots[i].inUse && GameWindowSlots[i].window)
            add(QStringLiteral("SF") + QString::number(i + 1), GameWindowSlots[i].window);
    for (std::size_t i = 0; i < TestWindowSlots.size(); ++i)
        if (TestWindowSlots[i].inUse && TestWindowSlots[i].window)
            add(QStringLiteral("FT") + QString::number(i + 1), TestWindowSlots[i].window);
}

void TForm1::queueQuestion(const PendingQuestion& question)
{
    // Questions are shown one at a time in arrival order; the panel always shows the front of the
    // queue.
    m_questions.append(question);
    // Shown after the current handler: a fill may still be on the stack.
    QTimer::singleShot(0, this, &TForm1::showNextQuestion);
}

void TForm1::showNextQuestion()
{
    // With the queue empty the panel hides and the central area, menu bar and toolbar take input
    // again.
    if (m_questions.isEmpty()) {
        pnlMainDlg->hide();
        centralWidget()->setEnabled(true);
        menuBar()->setEnabled(true);
        m_toolbar->setEnabled(true);
        return;
    }
    const PendingQuestion& q = m_questions.first();
    if (q.kind == 2) lbMainDlg->setText(LookupText(QStringLiteral("RapidOeffnen")));
    // While a question is open the central area, menu bar and toolbar are disabled, leaving the
    // panel's Ja and Nein buttons to answer it.
    centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
    m_toolbar->setEnabled(false);
    // Centred in the window; resizeEvent repeats this while the panel is visible.
    pnlMainDlg->move((width() - pnlMainDlg->width()) / 2, (height() - pnlMainDlg->height()) / 2);
    pnlMainDlg->show();
    pnlMainDlg->raise();
}

void TForm1::answerQuestion(bool yes)
{
    // A click with no question left only brings the window back to its normal state.
    if (m_questions.isEmpty()) {
        showNextQuestion();
        return;
    }
    // Taken by value before showNextQuestion, so it stays valid while the queue changes.
    const PendingQuestion q = m_questions.takeFirst();
    // The panel is settled before a game window opens.
    showNextQuestion();
    // The game id is the first ';' field of the line; a "Nein" just drops the question.
    if (yes && q.kind == 2) m_gameList->btnSpiel(q.line.section(QLatin1Char(';'), 0, 0), false);
}

QString TForm1::areaTitle() const
{
    return lbTitel->text();
}

QWidget* TForm1::questionPanel() const
{
    return pnlMainDlg;
}

QString TForm1::questionText() const
{
    return pnlMainDlg->isVisible() ? lbMainDlg->text() : QString();
}

void TForm1::restoreFromTray()
{
    // A window already shown normally is left as it is.
    if (isHidden() || isMinimized()) {
        showNormal();
        raise();
        activateWindow();
    }
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimising hides to the tray only when the icon exists, is visible and Min2Tray is set; the
    // hide is deferred until the state change has been handled.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray &&
        m_tray->isVisible() && m_state.settings.Min2Tray) {
        // The tray icon brings it back.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (pnlMainDlg && pnlMainDlg->isVisible())
        pnlMainDlg->move((width() - pnlMainDlg->width()) / 2,
                         (height() - pnlMainDlg->height()) / 2);
}

TForm1::~TForm1() = default;

PendingWork TForm1::pendingWork() const
{
    PendingWork work;
    // Without a session the default-constructed counts are returned.
    if (!m_session) return work;
    const store::TLocalStore& store = m_session->store();
    work.queuedMoves = static_cast<int>(store.ZAU.size());
    work.queuedAnswers = static_cast<int>(store.ANT.size());
    // Answering a challenge removes it from the received list.
    work.unansweredChallenges = static_cast<int>(store.AAN.size());
    work.unreadMail = m_session->mail().stat().newCount;
    work.outgoingMail = m_session->mail().stat().outCount;
    return work;
}

void TForm1::setConnected(bool connected)
{
    m_connected = connected;
    if (m_gameList) m_gameList->setConnected(connected);
    // The caption is the first '^'-separated part of the button's entry for this form; "Verbinden"
    // stands in when the table gives nothing.
    m_btnconCaption =
        app::LookupEntry(QStringLiteral("btncon"), objectName()).split(QLatin1Char('^')).value(0);
    if (m_btnconCaption.isEmpty()) m_btnconCaption = QStringLiteral("Verbinden");
    btncon->setText(connected ? LookupText(QStringLiteral("Trennen")) : m_btnconCaption);
    lbStatus->setText(connected ? m_state.settings.Nick
                                : LookupText(QStringLiteral("nichtverbunden")));
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormFirstShow is queued only on the first showEvent and runs once that show has finished.
    if (!m_firstShowQueued) {
        m_firstShowQueued = true;
        QTimer::singleShot(0, this, &TForm1::FormFirstShow);
    }
}

void TForm1::setSplash(TfrmWaitLoad* splash)
{
    m_splash = splash;
}

void TForm1::freeSplash()
{
    // deleteLater lets the splash finish any event it is still handling.
    if (m_splash) m_splash->deleteLater();
    m_splash = nullptr;
}

void TForm1::startStepPending()
{
    // Each start step that must finish before the first show adds one here; startStepDone takes
    // one away.
    ++m_pendingStartSteps;
}

void TForm1::startStepDone()
{
    // The count never drops below zero, so an unmatched done call leaves it at zero.
    if (m_pendingStartSteps > 0) --m_pendingStartSteps;
    // If FormFirstShow had to wait, the last pending step resumes it here.
    if (m_pendingStartSteps == 0 && m_firstShowWaiting) {
        m_firstShowWaiting = false;
        FormFirstShow();
    }
}

void TForm1::secretsLoaded(const app::SecretStatus& status)
{
    // A missing keyring is remembered for showKeyringNotice, whose text takes the error in place
    // of %s.
    if (!status.available) {
        m_keyringMissing = true;
        m_keyringError = status.errorString;
    } else if (!m_state.settings.PW.isEmpty()) {
        // The keyring works again (a locked one reads as empty): a later
        // failure is worth a notice again.
        keyringWorks();
    }
    startStepDone();
}

void TForm1::keyringWorks()
{
    // Only a notice already seen is reset, and the reset is written to the settings file at once.
    if (!m_state.settings.KeyringNoticeSeen) return;
    m_state.settings.KeyringNoticeSeen = false;
    auto ini = m_state.openSettings();
    ini->setValue(QStringLiteral("Option/KeyringNoticeSeen"), 0);
}

void TForm1::showKeyringNotice(std::function<void()> then)
{
    app::TSettings& s = m_state.settings;
    // With no keyring problem, or with the notice already seen, the continuation runs directly.
    if (!m_keyringMissing || s.KeyringNoticeSeen) {
        then();
        return;
    }
    // Said once: the member learns why the password is asked for, and the
    // next starts ask without repeating it.
    s.KeyringNoticeSeen = true;
    {
        auto ini = m_state.openSettings();
        ini->setValue(QStringLiteral("Option/KeyringNoticeSeen"), 1);
    }
    OpenMessage(
        this,
        LookupText(QStringLiteral("keyringfehlt")).replace(QLatin1String("%s"), m_keyringError),
        QMessageBox::Warning, std::move(then));
}

// attempt is 1 or 2. The continuation runs only when the entry matches the stored PW; Cancel gives
// no value and counts as a wrong answer.
void TForm1::askStartPassword(int attempt, std::function<void()> then)
{
    OpenTextQuestion(this, app::applicationTitle(), LookupText(QStringLiteral("PasswortBitte")),
                     QLineEdit::Password, QString(),
                     [this, attempt, then](const std::optional<QString>& entered) {
                         if (entered && *entered == m_state.settings.PW) {
                             then();
                             return;
                         }
                         OpenMessage(this,
                                     LookupText(attempt == 1 ? QStringLiteral("falschesPW1")
                                                             : QStringLiteral("falschesPW2")),
                                     QMessageBox::Warning, [this, attempt, then] {
                                         // The start password guards the session: the
                                         // second wrong answer ends the program.
                                         if (attempt == 1)
                                             askStartPassword(2, then);
                                         else
                                             Q_EMIT terminateRequested(0);
                                     });
                     });
}

void TForm1::requestConnect()
{
    const app::TSettings& s = m_state.settings;
    // Never log in with an empty password: the server would refuse it and
    // the refusal of a stored login erases the nickname.
    if (!s.Nick.isEmpty() && s.PW.isEmpty()) {
        askLoginPassword();
        return;
    }
    Q_EMIT connectRequested();
}

void TForm1::askLoginPassword()
{
    // A prompt that is already open is brought forward instead of opening a second one.
    if (m_passwordPrompt) {
        m_passwordPrompt->raise();
        m_passwordPrompt->activateWindow();
        return;
    }
    m_passwordPrompt = OpenTextQuestion(
        this, app::applicationTitle(), LookupText(QStringLiteral("PasswortBitte")),
        QLineEdit::Password, QString(), [this](const std::optional<QString>& entered) {
            // Cancelled or empty: no connection, nothing else changes.
            if (!entered || entered->isEmpty()) return;
            app::TSettings& s = m_state.settings;
            // Only the first 15 characters are kept.
            s.PW = entered->left(15);
            // Records the nickname a typed password belongs to; loggedIn and loginRefused read it
            // to tell a typed login from a stored one.
            m_typedLogin = s.Nick;
            m_typedPasswordStored = false;
            Q_EMIT connectRequested();
        });
}

bool TForm1::loginWasTyped() const
{
    return !m_typedLogin.isEmpty();
}

void TForm1::loggedIn()
{
    // A password typed at the prompt goes to the keyring once the server
    // has taken it, so the next start needs no prompt.
    if (m_typedLogin.isEmpty() || m_typedPasswordStored || !m_secrets) return;
    // Set before the asynchronous store, so a repeated loggedIn does not store the password again.
    m_typedPasswordStored = true;
    auto ini = m_state.openSettings();
    app::StoreSecret(m_state.settings, false, m_secrets, ini->fileName(), m_state.ProfileSuffix,
                     this, [this](const app::SecretStatus& status) {
                         if (status.available) {
                             keyringWorks();
                             return;
                         }
                         m_keyringMissing = true;
                         m_keyringError = status.errorString;
                         app::WriteTrace(QStringLiteral("keyring not available - ") +
                                         status.errorString);
                         showKeyringNotice([] {});
                     });
}

void TForm1::loginRefused()
{
    app::TSettings& s = m_state.settings;
    if (!m_typedLogin.isEmpty()) {
        // A typo at the prompt: the nickname stays, the member is told and
        // asked again; Cancel there leaves the client offline.
        s.Nick = m_typedLogin;
        s.PW.clear();
        m_typedLogin.clear();
        // Refreshes the button caption and the status line for the restored nickname.
        setConnected(m_connected);
        OpenMessage(this,
                    LookupText(QStringLiteral("erranm"))
                        .replace(QLatin1String("%s"), LookupText(QStringLiteral("pwfehler"))),
                    QMessageBox::Warning, [this] { askLoginPassword(); });
        return;
    }
    // The stored login was refused: the member reads why before the stored
    // nickname and password are cleared and the program ends.
    OpenMessage(this, LookupText(QStringLiteral("udatfail")), QMessageBox::Warning, [this] {
        app::TSettings& settings = m_state.settings;
        settings.Nick.clear();
        settings.PW.clear();
        auto ini = m_state.openSettings();
        // The cleared nickname is written and synced before the program ends, so the next start
        // finds none and runs the welcome dialog.
        app::WriteReg(settings, *ini, false);
        ini->sync();
        app::StoreSecret(settings, false, m_secrets, ini->fileName(), m_state.ProfileSuffix,
                         nullptr);
        Q_EMIT terminateRequested(0);
    });
}

void TForm1::FormFirstShow()
{
    // Runs once; later calls, from startStepDone or a second show, stop here.
    if (m_firstShowDone) return;
    if (m_pendingStartSteps > 0) {
        // The keyring has not answered yet, or the language is still being
        // chosen: the first show waits (without blocking; the answer, or
        // the keyring's time-out, resumes here).
        m_firstShowWaiting = true;
        return;
    }
    m_firstShowDone = true;
    app::TraceScope trace(QStringLiteral("TForm1.FormShow"));
    app::TSettings& s = m_state.settings;

    setConnected(m_connected);
    freeSplash();
    // With no stored nickname the welcome dialog takes over the start.
    if (s.Nick.isEmpty()) {
        runWelcome();
        return;
    }
    // Only a stored nickname needs its password now; the welcome dialog
    // reports a missing keyring when it stores the first one.
    showKeyringNotice([this] {
        const app::TSettings& settings = m_state.settings;
        // The start password guards the whole session: it is settled before
        // anything connects in the member's name.
        if (!settings.PW.isEmpty() && settings.StartAskPW)
            askStartPassword(1, [this] { connectAtStart(); });
        else
            connectAtStart();
    });
}

void TForm1::connectAtStart()
{
    const app::TSettings& s = m_state.settings;
    // beimstart 1 connects at once and 2 asks first; any other value stays offline.
    if (s.beimstart == 1)
        requestConnect();
    else if (s.beimstart == 2)
        OpenYesNo(this, LookupText(QStringLiteral("SofortVerbinden")), [this](bool yes) {
            if (yes) requestConnect();
        });
}

void TForm1::runWelcome()
{
    auto* welcome = new TfrmFirstStart(this);
    welcome->setAttribute(Qt::WA_DeleteOnClose);
    // Hooks set by the owner are passed on only when they are set.
    if (m_loginCheck) welcome->setLoginCheck(m_loginCheck);
    if (m_openPage) welcome->setOpenPage(m_openPage);
    // guard turns null if the dialog is deleted, so the options hook and the finished handler
    // check it before use.
    QPointer<TfrmFirstStart> guard(welcome);
    welcome->setOpenConnectionOptions([this, guard] {
        if (guard) OpenConnectionOptions(guard, m_state, m_secrets);
    });
    connect(welcome, &QDialog::finished, this, [this, guard](int result) {
        // Cancelling the welcome, or losing the dialog, ends the program.
        if (result != QDialog::Accepted || !guard) {
            Q_EMIT terminateRequested(0);
            return;
        }
        app::TSettings& s = m_state.settings;
        s.Nick = guard->nick();
        s.PW = guard->password();
        auto ini = m_state.openSettings();
        // The nickname is written and synced before the password goes to the keyring together with
        // the settings file's name.
        app::WriteReg(s, *ini, false);
        ini->sync();
        app::StoreSecret(s, false, m_secrets, ini->fileName(), m_state.ProfileSuffix, this,
                         [this](const app::SecretStatus& status) {
                             if (status.available) return;
                             OpenMessage(this,
                                         LookupText(QStringLiteral("keyringfehlt"))
                                             .replace(QLatin1String("%s"), status.errorString),
                                         QMessageBox::Warning);
                         });
        // The login check connected while no nickname was stored yet.
        setConnected(m_connected);
        // The member's settings start on the user page, which must be
        // confirmed: there is no Cancel at the first start. The
        // synchronisation follows the confirmation.
        OpenOptions(this, m_session, m_state, m_secrets, TfrmOpt::PageBenutzer, true,
                    [this](bool) { Q_EMIT connectRequested(); });
    });
    welcome->open();
}

void TForm1::showOptions()
{
    OpenOptions(this, m_session, m_state, m_secrets, TfrmOpt::PageBenutzer, false);
}

void TForm1::mnuSprachwahlClick()
{
    app::LanguageTable& table = app::Language();
    // The language at opening is kept, so the restart notice shows only for a real change.
    const int before = table.LanguageIndex;
    OpenLanguageDialog(
        this, table, false,
        [this](int lang) {
            auto ini = m_state.openSettings();
            app::WriteLanguage(lang, *ini);
            m_state.settings.lang = lang;
        },
        [this, before](int chosen) {
            if (chosen < 0 || chosen == before) return;
            // The program ends once the member has read why.
            OpenMessage(this, LookupText(QStringLiteral("langselrestart")),
                        QMessageBox::Information, [this] {
                            // An open connection is asked to close before the program is asked to
                            // end.
                            if (m_connected) Q_EMIT disconnectRequested();
                            Q_EMIT terminateRequested(0);
                        });
        });
}

bool TForm1::FormCloseQuery()
{
    const QString question = CloseQueryText(pendingWork());
    // When the member declines the pending-work question, the close stops here.
    if (!question.isEmpty() && !AskYesNo(this, question)) return false;
    for (WindowSlot& slot : GameWindowSlots) {
        // Only windows that are in use or visible are asked to close.
        if (!slot.window || !(slot.inUse || slot.window->isVisible())) continue;
        slot.window->close();
        // Checked again after close(): a window still in use or visible cancels the main window's
        // close, leaving the later windows open.
        if (slot.window && (slot.inUse || slot.window->isVisible())) return false;
    }
    return true;
}

void TForm1::FormClose()
{
    // The guard makes sure saving happens only once.
    if (m_closed) return;
    m_closed = true;
    app::TraceScope trace(QStringLiteral("TForm1.FormClose"));
    if (m_connected) Q_EMIT disconnectRequested();
    app::TSettings& s = m_state.settings;
    // lasttab and chatheight follow the user's choices as they are made.
    m_gameList->saveColumnWidths();
    // The window's placement is saved under "FORM1".
    SaveFormPlacement(QStringLiteral("FORM1"), this, s.FormsNew);
    auto ini = m_state.openSettings();
    app::WriteCloseValues(s, *ini);
    ini->sync();
    // A failed write is only traced; closing goes on.
    if (ini->status() != QSettings::NoError)
        app::WriteTrace(QStringLiteral("Einstellungen konnten nicht geschrieben werden: ") +
                        ini->fileName());
    // The session's lists are saved only when a session was set.
    if (m_session) m_session->saveLists();
    m_chat->saveLists();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Once closing has begun, later close events are accepted without asking again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Set before FormClose, so any further close event is accepted directly.
    m_closing = true;
    FormClose();
    event->accept();
}

} // namespace qv::ui
