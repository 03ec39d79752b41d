/*
 * Builds the chat area: the chat view, the input line, the command buttons and the table of
 * members, with a context menu on the table and another on the chat view. The area is built and
 * loads settings before any session exists; setSession loads the settings again and connects the
 * chat service to the view and to the user list model, and the session service to setConnected.
 * m_connected and m_chatShown decide what is visible: a new connection shows the chat only with
 * AutoChat, otherwise the "zum Chat" button, which enters the room. Everything typed or chosen in
 * the dialogs reaches the server through send() as a line, with dot commands such as ".m" for
 * whispers. The ignore, friends and Skype lists are read from files under the root path and
 * written back.
 */
#include "ui/chat/chatarea.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatstyles.h"
#include "ui/chat/chatview.h"
#include "ui/chat/frmchatask.h"
#include "ui/chat/userlist.h"
#include "ui/main/options.h"
#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

using app::LookupText;

namespace {

// Signal numbers of the settings' "ding" rows.
constexpr int kUserOnlineSignal = 2;
constexpr int kUserOfflineSignal = 4;
constexpr int kFriendOnlineSignal = 8;

// The buttons take no focus, so a click leaves the keyboard focus in the input line.
QToolButton* chatButton(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The short captions of the chat buttons in the normal view.
struct ShortCaption {
    const char* name;
    const char* text;
};
// Only these five buttons switch between short and full captions; btnas1 is not listed and keeps
// the arrow text from updateAutoScrollTexts.
constexpr ShortCaption kShort[] = {
    {"btnFluester", ".m"}, {"btnRaum", ".c"},    {"btnAction", ".a"},
    {"btnWecken", ".W"},   {"btnSmiley", ":-)"},
};

} // namespace

// The settings may not be read yet at this point; setSession calls loadSettings again once they
// are. Every later options dialog is applied through applyOptions.
TChatArea::TChatArea(app::AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("pnlChatArea"));
    buildUi();
    loadSettings();
    connect(&OptionsApplied::instance(), &OptionsApplied::applied, this,
            [this] { applyOptions(); });
}

// The blocker keeps cbLive's toggled handler from running while the saved value is set. That
// handler would write the setting back and, when connected, send it to the server. The Skype state
// is remembered so that applyOptions can tell when it was switched on.
void TChatArea::loadSettings()
{
    const app::TSettings& s = m_state.settings;
    reloadLists();
    rvChat->setSettings(&s);
    rvChat->setFontSize(m_enlarged ? s.FontSize2 : s.FontSize1);
    m_backgroundError = rvChat->applyBackground(s);
    refreshOwnNick();
    memSay->setCaseSensitive(s.TabCasesens);
    memSay->setShortcutTexts(s.shortcuts);
    const QSignalBlocker quiet(cbLive);
    cbLive->setChecked(s.Live);
    sgUser->setColumnHidden(TUserListModel::ColSkype, !s.SkypeModul);
    m_skypeWasOn = s.SkypeModul;
    setChatShown(s.AutoChat);
}

void TChatArea::refreshOwnNick()
{
    // The nick may be chosen after the area was built (the first start) or
    // changed in the options: it is read again before each connection.
    memSay->setOwnNick(m_state.settings.Nick);
    m_users->setOwnNick(m_state.settings.Nick);
}

// The own nick appears in the server's list only after the member has entered the room, so being
// connected alone is not enough.
bool TChatArea::inRoom() const
{
    return m_connected && m_users->rowOfNick(m_state.settings.Nick) >= 0;
}

// The order matters. TranslateForm writes the full captions, which are stored in the fullCaption
// property; setEnlarged then puts back the short captions when the area is not enlarged. Emitting
// headerDataChanged makes the table fetch the translated column titles again.
void TChatArea::retranslate()
{
    TranslateForm(QStringLiteral("Form1"), this);
    // Full captions are the tool tips of the short ones.
    for (const ShortCaption& sc : kShort)
        if (auto* b = findChild<QToolButton*>(QString::fromLatin1(sc.name)))
            b->setProperty("fullCaption", b->text());
    setEnlarged(m_enlarged);
    updateAutoScrollTexts();
    updateCountPanel();
    Q_EMIT m_users->headerDataChanged(Qt::Horizontal, 0, TUserListModel::ColumnCount - 1);
}

void TChatArea::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splUser = new QSplitter(Qt::Horizontal, this);
    splUser->setObjectName(QStringLiteral("splUser"));
    outer->addWidget(splUser);

    auto* left = new QWidget(splUser);
    left->setObjectName(QStringLiteral("pnlChatLeft"));
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(2);
    rvChat = new TChatView(left);
    rvChat->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(rvChat, 1);
    pnlSmileys = new TSmileyPanel(left);
    pnlSmileys->hide();
    ll->addWidget(pnlSmileys);
    memSay = new TChatInput(left);
    memSay->setSmileyPanel(pnlSmileys);
    // Two text lines high plus 12 pixels.
    memSay->setFixedHeight(memSay->fontMetrics().lineSpacing() * 2 + 12);
    // The lambda reads the model at each call, so completion always sees the current members.
    memSay->setNickSource([this] { return m_users->nicks(); });
    ll->addWidget(memSay);

    pnlButtons = new QWidget(left);
    pnlButtons->setObjectName(QStringLiteral("pnlChatButtons"));
    auto* bl = new QHBoxLayout(pnlButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(3);
    btnFluester = chatButton("btnFluester", "User anflüstern (.m)", pnlButtons);
    btnRaum = chatButton("btnRaum", "Raum wechseln (.c)", pnlButtons);
    btnAction = chatButton("btnAction", "Aktionsnachricht (.a)", pnlButtons);
    btnWecken = chatButton("btnWecken", "User wecken", pnlButtons);
    btnSmiley = chatButton("btnSmiley", "Smileys", pnlButtons);
    // A checkable toggle that starts checked; its arrow and tool tip come from
    // updateAutoScrollTexts.
    btnas1 = chatButton("btnas1", "", pnlButtons);
    btnas1->setCheckable(true);
    btnas1->setChecked(true);
    for (QToolButton* b : {btnFluester, btnRaum, btnAction, btnWecken, btnSmiley, btnas1})
        bl->addWidget(b);
    bl->addStretch(1);
    cbLive = new QCheckBox(QStringLiteral("Liveanfragen zulassen"), pnlButtons);
    cbLive->setObjectName(QStringLiteral("cbLive"));
    cbLive->setFocusPolicy(Qt::NoFocus);
    bl->addWidget(cbLive);
    ll->addWidget(pnlButtons);
    btnZumChat = new QPushButton(QStringLiteral("zum Chat"), left);
    btnZumChat->setObjectName(QStringLiteral("btnZumChat"));
    ll->addWidget(btnZumChat, 0, Qt::AlignCenter);
    // Hidden here; updateButtons shows it while connected with the chat hidden.
    btnZumChat->hide();

    pnlUser = new QWidget(splUser);
    pnlUser->setObjectName(QStringLiteral("pnlUser"));
    auto* ul = new QVBoxLayout(pnlUser);
    ul->setContentsMargins(0, 0, 0, 0);
    ul->setSpacing(2);
    pnlUserCount = new QLabel(pnlUser);
    pnlUserCount->setObjectName(QStringLiteral("pnlUserCount"));
    pnlUserCount->setAlignment(Qt::AlignCenter);
    pnlUserCount->setFrameShape(QFrame::StyledPanel);
    ul->addWidget(pnlUserCount);
    m_users = new TUserListModel(this);
    sgUser = new QTableView(pnlUser);
    sgUser->setObjectName(QStringLiteral("sgUser"));
    sgUser->setModel(m_users);
    sgUser->setItemDelegate(new TUserListDelegate(sgUser));
    sgUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgUser->setSelectionMode(QAbstractItemView::SingleSelection);
    sgUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgUser->setShowGrid(false);
    sgUser->verticalHeader()->hide();
    sgUser->verticalHeader()->setDefaultSectionSize(sgUser->fontMetrics().height() + 4);
    sgUser->horizontalHeader()->setSectionResizeMode(TUserListModel::ColNick, QHeaderView::Stretch);
    sgUser->horizontalHeader()->setSectionResizeMode(TUserListModel::ColLive, QHeaderView::Fixed);
    // Fixed widths in pixels: 34 for the live column and 44 for the room column; the nick column
    // takes the rest.
    sgUser->horizontalHeader()->resizeSection(TUserListModel::ColLive, 34);
    sgUser->horizontalHeader()->resizeSection(TUserListModel::ColRoom, 44);
    // The Skype column stays empty on this platform.
    sgUser->setColumnHidden(TUserListModel::ColSkype, !m_state.settings.SkypeModul);
    sgUser->setContextMenuPolicy(Qt::CustomContextMenu);
    ul->addWidget(sgUser, 1);
    splUser->addWidget(left);
    splUser->addWidget(pnlUser);
    splUser->setStretchFactor(0, 1);
    splUser->setStretchFactor(1, 0);
    splUser->setSizes({600, 200});

    // The user list's menu.
    mnuUL = new QMenu(this);
    mnuUL->setObjectName(QStringLiteral("mnuUL"));
    mnuChallengeFern = mnuUL->addAction(QStringLiteral("Benutzer zum &Fernschach herausfordern"));
    mnuChallengeFern->setObjectName(QStringLiteral("mnuULFern"));
    mnuChallengeLive = mnuUL->addAction(QStringLiteral("Benutzer zum &Liveschach herausfordern"));
    mnuChallengeLive->setObjectName(QStringLiteral("mnuULLive"));
    mnuIgnore = mnuUL->addAction(QStringLiteral("Benutzer zur &Ignorelist hinzufügen"));
    mnuIgnore->setObjectName(QStringLiteral("mnuULIgnore"));
    mnuUserInfo = mnuUL->addAction(QStringLiteral("Zeige Benutzer&info an"));
    mnuUserInfo->setObjectName(QStringLiteral("mnuULInfo"));
    mnuUL->addSeparator();
    auto* ulWake = mnuUL->addAction(QStringLiteral("Benutzer &wecken (.W)"));
    ulWake->setObjectName(QStringLiteral("mnuULWecken"));
    auto* ulWhisper = mnuUL->addAction(QStringLiteral("Flüsterfenster"));
    ulWhisper->setObjectName(QStringLiteral("mnuULFluester"));
    connect(mnuChallengeFern, &QAction::triggered, this, [this] { challengeSelected(false); });
    connect(mnuChallengeLive, &QAction::triggered, this, [this] { challengeSelected(true); });
    connect(mnuIgnore, &QAction::triggered, this, &TChatArea::ignoreSelected);
    connect(mnuUserInfo, &QAction::triggered, this, &TChatArea::showSelectedInfo);
    connect(ulWake, &QAction::triggered, this, [this] { askChat(Ask::Wake); });
    connect(ulWhisper, &QAction::triggered, this, [this] { askChat(Ask::Whisper); });
    connect(sgUser, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the row under the mouse first.
        const QModelIndex at = sgUser->indexAt(pos);
        if (at.isValid()) sgUser->selectRow(at.row());
        // The menu's enabled states are worked out for the row just selected under the mouse,
        // before the menu appears.
        updateMenus();
        mnuUL->popup(sgUser->viewport()->mapToGlobal(pos));
    });
    // A double click opens the whisper dialog only when a row is selected.
    connect(sgUser, &QTableView::doubleClicked, this, [this] {
        if (!selectedNick().isEmpty()) askChat(Ask::Whisper);
    });

    // The chat view's menu.
    mnuChat = new QMenu(this);
    mnuChat->setObjectName(QStringLiteral("mnuChat"));
    mnuAutoScroll = mnuChat->addAction(QString());
    mnuAutoScroll->setObjectName(QStringLiteral("mnuAutoScroll"));
    mnuLog = mnuChat->addAction(QStringLiteral("&LOG starten"));
    mnuLog->setObjectName(QStringLiteral("mnuLog"));
    mnuChat->addSeparator();
    auto* saveHtml = mnuChat->addAction(QStringLiteral("&Chattext als HTML speichern"));
    saveHtml->setObjectName(QStringLiteral("mnuSaveHtml"));
    auto* saveText = mnuChat->addAction(QStringLiteral("C&hattext als Text speichern"));
    saveText->setObjectName(QStringLiteral("mnuSaveText"));
    auto* copyAll =
        mnuChat->addAction(QStringLiteral("Kopiere kompletten Chattext in &Zwischenablage"));
    copyAll->setObjectName(QStringLiteral("mnuCopyAll"));
    mnuChat->addSeparator();
    auto* selectAll = mnuChat->addAction(QStringLiteral("alles &Markieren"));
    selectAll->setObjectName(QStringLiteral("mnuSelectAll"));
    auto* copySel = mnuChat->addAction(QStringLiteral("markierten Text &kopieren"));
    copySel->setObjectName(QStringLiteral("mnuCopy"));
    connect(mnuAutoScroll, &QAction::triggered, this, [this] {
        rvChat->setAutoScroll(!rvChat->autoScroll());
        updateAutoScrollTexts();
    });
    // The toolbar toggle fires the same action as the menu entry, so flipping auto-scroll and
    // updating its texts happen in one handler.
    connect(btnas1, &QToolButton::clicked, mnuAutoScroll, &QAction::trigger);
    connect(mnuLog, &QAction::triggered, this, &TChatArea::toggleLog);
    connect(saveHtml, &QAction::triggered, this, [this] { saveAs(true); });
    connect(saveText, &QAction::triggered, this, [this] { saveAs(false); });
    connect(copyAll, &QAction::triggered, rvChat, &TChatView::copyAll);
    connect(selectAll, &QAction::triggered, rvChat, &QTextEdit::selectAll);
    connect(copySel, &QAction::triggered, rvChat, &QTextEdit::copy);
    connect(rvChat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuChat->popup(rvChat->viewport()->mapToGlobal(pos)); });

    connect(btnFluester, &QToolButton::clicked, this, [this] { askChat(Ask::Whisper); });
    connect(btnRaum, &QToolButton::clicked, this, [this] { askChat(Ask::Room); });
    connect(btnAction, &QToolButton::clicked, this, [this] { askChat(Ask::Action); });
    connect(btnWecken, &QToolButton::clicked, this, [this] { askChat(Ask::Wake); });
    connect(btnSmiley, &QToolButton::clicked, this, [this] {
        memSay->toggleSmileyPanel();
        memSay->setFocus();
    });
    connect(btnZumChat, &QPushButton::clicked, this, &TChatArea::joinChat);
    connect(memSay, &TChatInput::enterPressed, this, &TChatArea::sendInput);
    connect(memSay, &TChatInput::escapePressed, this, &TChatArea::gameListFocusWanted);
    connect(rvChat, &TChatView::whisperLine, this, &TChatArea::whisperLine);
    connect(rvChat, &TChatView::messageWanted, this, &TChatArea::showMessage);
    connect(m_users, &TUserListModel::countTextChanged, this, &TChatArea::updateCountPanel);
    // No sound plays while m_quietAdds is set, or for the own nick. Friends are matched without
    // regard to case and get their own signal.
    connect(m_users, &TUserListModel::userAdded, this, [this](const QString& nick) {
        if (m_quietAdds || nick.compare(m_state.settings.Nick, Qt::CaseInsensitive) == 0) return;
        const bool isFriend = m_friends.contains(nick, Qt::CaseInsensitive);
        app::PlaySignal(m_state.settings, isFriend ? kFriendOnlineSignal : kUserOnlineSignal);
    });
    // Every removal plays the offline signal, friends included.
    connect(m_users, &TUserListModel::userRemoved, this,
            [this] { app::PlaySignal(m_state.settings, kUserOfflineSignal); });
    // The choice is stored in the settings at once. The server hears of it only while connected
    // and with a session; otherwise it is not sent now.
    connect(cbLive, &QCheckBox::toggled, this, [this](bool on) {
        m_state.settings.Live = on;
        if (m_connected && m_session) m_session->chat().setLiveChallenges(on);
    });

    // Runs last, because retranslate looks up the short-caption buttons by object name and they
    // must exist by then.
    retranslate();
}

// The background error and the Skype notice are posted with a zero timer, so they are shown after
// setSession has returned. The style file is written with the normal font size, FontSize1.
void TChatArea::setSession(net::ClientSession* session)
{
    m_session = session;
    // The settings are read by now; the area was built before.
    loadSettings();
    WriteStyleFile(m_state.rootPath(QStringLiteral("qvstyle.ini")), m_state.settings,
                   m_state.settings.FontSize1);
    if (!m_backgroundError.isEmpty())
        QTimer::singleShot(0, this, [this] { showMessage(m_backgroundError); });
    if (m_state.settings.SkypeModul)
        QTimer::singleShot(0, this, [this] {
            showMessage(QStringLiteral("Skypemodule konnte nicht aktiviert werden."));
        });
    wireSession();
}

// Returns without wiring when the session is null.
void TChatArea::wireSession()
{
    if (!m_session) return;
    net::ChatService& chat = m_session->chat();
    net::SessionService& s = m_session->session();
    connect(&chat, &net::ChatService::chatLine, rvChat, &TChatView::addLine);
    // After a clear the server sends the whole list again; m_quietAdds mutes the online sounds for
    // 1500 ms so the refill does not ring once per member.
    connect(&chat, &net::ChatService::userListCleared, this, [this] {
        m_users->ULClear();
        m_quietAdds = true;
        QTimer::singleShot(1500, this, [this] { m_quietAdds = false; });
    });
    // The selection is saved by nick and restored, since inserting a row can move the selected
    // member to another index.
    connect(&chat, &net::ChatService::userJoined, this, [this](const net::ChatUser& u) {
        const QString selected = selectedNick();
        m_users->ULAdd(u);
        if (!selected.isEmpty()) selectNick(selected);
    });
    connect(&chat, &net::ChatService::userLeft, m_users, &TUserListModel::ULDel);
    connect(&chat, &net::ChatService::userLiveChanged, this,
            [this](const QString& nick, const QString& live) {
                m_users->ULChangeStat(nick, live, std::nullopt);
            });
    connect(&chat, &net::ChatService::userRoomChanged, this,
            [this](const QString& nick, const QString& room) {
                m_users->ULChangeStat(nick, std::nullopt, room);
            });
    connect(&s, &net::SessionService::connectedChanged, this, &TChatArea::setConnected);
    connect(&s, &net::SessionService::chatJoinOffered, this, [this] {
        m_joinOffered = true;
        updateButtons();
    });
    // Brings the area into line with a session that may already be connected.
    setConnected(s.isConnected());
}

// Only changes of state act. A drop writes the disconnect line, empties the user list and forgets
// the join offer. A new connection reads the own nick again and applies AutoChat. Repeated calls
// with the same value only refresh the button and the count panel.
void TChatArea::setConnected(bool connected)
{
    const bool was = m_connected;
    m_connected = connected;
    if (was && !connected) {
        rvChat->addLine(LookupText(QStringLiteral("chverbgetrennt")));
        m_users->ULClear();
        m_joinOffered = false;
    }
    if (connected && !was) {
        refreshOwnNick();
        // Entering the chat is the synchronisation's last step; without
        // "AutoChat" it offers the button instead, also to a member who was
        // in the chat before the link dropped: the new link is not in the
        // room until the member enters it again.
        setChatShown(m_state.settings.AutoChat);
    }
    updateButtons();
    updateCountPanel();
}

// Hiding the chat also hides the smiley panel and the member list, and disables the table.
void TChatArea::setChatShown(bool shown)
{
    m_chatShown = shown;
    rvChat->setVisible(shown);
    memSay->setVisible(shown);
    pnlButtons->setVisible(shown);
    if (!shown) pnlSmileys->hide();
    pnlUser->setVisible(shown);
    sgUser->setEnabled(shown);
    updateButtons();
    updateCountPanel();
}

// The button is visible only while connected with the chat hidden.
void TChatArea::updateButtons()
{
    btnZumChat->setVisible(!m_chatShown && m_connected);
}

// With the chat hidden, the panel shows the "keinChat" text instead of the model's count.
void TChatArea::updateCountPanel()
{
    pnlUserCount->setText(m_chatShown ? m_users->countText()
                                      : LookupText(QStringLiteral("keinChat")));
}

// The toggle shows ↧ while auto-scroll is on and ↦ while it is off, and its tool tip repeats the
// menu entry's text.
void TChatArea::updateAutoScrollTexts()
{
    const bool on = rvChat->autoScroll();
    mnuAutoScroll->setText(LookupText(QStringLiteral("automatischscrollenist")) + QLatin1Char(' ') +
                           LookupText(on ? QStringLiteral("an") : QStringLiteral("aus")));
    btnas1->setChecked(on);
    btnas1->setText(on ? QStringLiteral("\u21A7") : QStringLiteral("\u21A6"));
    btnas1->setToolTip(mnuAutoScroll->text());
}

// Enlarged, the buttons show their full captions and have no tool tip; normally they show the
// short text, with the full caption as tool tip. After the font size changes, the view scrolls to
// the bottom.
void TChatArea::setEnlarged(bool enlarged)
{
    m_enlarged = enlarged;
    for (const ShortCaption& sc : kShort) {
        auto* b = findChild<QToolButton*>(QString::fromLatin1(sc.name));
        if (!b) continue;
        const QString full = b->property("fullCaption").toString();
        b->setText(enlarged ? full : QString::fromLatin1(sc.text));
        b->setToolTip(enlarged ? QString() : full);
    }
    rvChat->setFontSize(enlarged ? m_state.settings.FontSize2 : m_state.settings.FontSize1);
    rvChat->verticalScrollBar()->setValue(rvChat->verticalScrollBar()->maximum());
}

// The chat is shown before the server is asked to enter it, so the member lines that follow land
// in a visible list.
void TChatArea::joinChat()
{
    if (!m_connected || !m_session) {
        showMessage(LookupText(QStringLiteral("nichtverbunden")));
        return;
    }
    setChatShown(true);
    m_session->chat().enterChat();
    memSay->setFocus();
}

TfrmChatAsk* TChatArea::chatDialog() const
{
    return m_dialog;
}

// Without a selection model or a selection the result is empty; a row index past the model's rows
// gives a default row, whose nick is empty.
QString TChatArea::selectedNick() const
{
    const QModelIndexList rows =
        sgUser->selectionModel() ? sgUser->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return {};
    return m_users->rows().value(rows.first().row()).nick;
}

void TChatArea::selectNick(const QString& nick)
{
    const int r = m_users->rowOfNick(nick);
    if (r >= 0) sgUser->selectRow(r);
}

void TChatArea::setChallengeHandler(std::function<void(const QString&, bool)> handler)
{
    m_challenge = std::move(handler);
    updateMenus();
}

void TChatArea::setTestBoardOpener(std::function<void(const QString&)> open)
{
    rvChat->setTestBoardOpener(std::move(open));
}

// Challenging and ignoring stay enabled with no selection, so the click leads to the "no user
// selected" notice, but they are disabled for the own nick. Challenges also need a handler.
// Showing info needs a selection.
void TChatArea::updateMenus()
{
    const QString nick = selectedNick();
    const bool other =
        !nick.isEmpty() && nick.compare(m_state.settings.Nick, Qt::CaseInsensitive) != 0;
    mnuChallengeFern->setEnabled(bool(m_challenge) && (other || nick.isEmpty()));
    mnuChallengeLive->setEnabled(bool(m_challenge) && (other || nick.isEmpty()));
    mnuIgnore->setEnabled(other || nick.isEmpty());
    mnuUserInfo->setEnabled(!nick.isEmpty());
}

// Only the live challenge needs a connection; a correspondence challenge goes to the handler even
// when offline.
void TChatArea::challengeSelected(bool live)
{
    if (!m_challenge) return;
    if (live && !m_connected) {
        showMessage(LookupText(QStringLiteral("nichtverbunden")));
        return;
    }
    const QString nick = selectedNick();
    if (nick.isEmpty()) {
        showMessage(LookupText(QStringLiteral("KeinBenutzergew")));
        return;
    }
    // The own nick is never challenged.
    if (nick.compare(m_state.settings.Nick, Qt::CaseInsensitive) == 0) return;
    m_challenge(nick, live);
}

// The own nick and a nick already listed, compared without regard to case, are skipped. The chat
// view gets the new list at once.
void TChatArea::ignoreSelected()
{
    const QString nick = selectedNick();
    if (nick.isEmpty()) {
        showMessage(LookupText(QStringLiteral("keinbenutzergew")));
        return;
    }
    if (nick.compare(m_state.settings.Nick, Qt::CaseInsensitive) == 0 ||
        m_ignore.contains(nick, Qt::CaseInsensitive))
        return;
    m_ignore.append(nick);
    rvChat->setIgnoreList(m_ignore);
    // Kept at once, so that a crash does not bring the nick back.
    if (!WriteChatList(m_state.rootPath(QStringLiteral("ignorelist.qv")), m_ignore))
        app::WriteTrace(QStringLiteral("ignorelist.qv konnte nicht geschrieben werden"));
}

void TChatArea::showSelectedInfo()
{
    const QString nick = selectedNick();
    if (nick.isEmpty()) {
        showMessage(LookupText(QStringLiteral("keinbenutzergew")));
        return;
    }
    Q_EMIT userInfoWanted(nick);
}

// Friend entries are trimmed and blank ones dropped; the ignore and Skype lists are kept exactly
// as read.
void TChatArea::reloadLists()
{
    m_ignore = ReadChatList(m_state.rootPath(QStringLiteral("ignorelist.qv")));
    m_friends.clear();
    for (const QString& f : ReadChatList(m_state.rootPath(QStringLiteral("friendslist.qv"))))
        if (!f.trimmed().isEmpty()) m_friends.append(f.trimmed());
    m_skype = ReadChatList(m_state.rootPath(QStringLiteral("skypezuord.qv")));
    rvChat->setIgnoreList(m_ignore);
}

// Each of the three files is written on its own; a failure is only traced, and the other files are
// still written.
void TChatArea::saveLists() const
{
    for (const auto& [file, lines] : {std::pair{QStringLiteral("ignorelist.qv"), m_ignore},
                                      std::pair{QStringLiteral("friendslist.qv"), m_friends},
                                      std::pair{QStringLiteral("skypezuord.qv"), m_skype}})
        if (!WriteChatList(m_state.rootPath(file), lines))
            app::WriteTrace(QStringLiteral("Chatliste nicht geschrieben: ") + file);
}

// Unlike loadSettings, this shows a background error at once and rewrites the style file. It
// reports the Skype module only when it was just switched on. It leaves cbLive and the Skype
// column as they are.
void TChatArea::applyOptions()
{
    const app::TSettings& s = m_state.settings;
    reloadLists();
    rvChat->setSettings(&s);
    rvChat->setFontSize(m_enlarged ? s.FontSize2 : s.FontSize1);
    const QString error = rvChat->applyBackground(s);
    if (!error.isEmpty()) showMessage(error);
    refreshOwnNick();
    memSay->setCaseSensitive(s.TabCasesens);
    memSay->setShortcutTexts(s.shortcuts);
    WriteStyleFile(m_state.rootPath(QStringLiteral("qvstyle.ini")), s, s.FontSize1);
    if (s.SkypeModul && !m_skypeWasOn)
        showMessage(QStringLiteral("Skypemodule konnte nicht aktiviert werden."));
    m_skypeWasOn = s.SkypeModul;
}

// Without a session the line is dropped.
void TChatArea::send(const QString& text)
{
    if (m_session) m_session->chat().say(text);
}

void TChatArea::showMessage(const QString& text)
{
    Q_EMIT messageWanted(text);
}

// When not connected, the message comes from the translated "pnlUserCount" text of "Form1", or
// from a fixed German text if that text is empty. Each line is sent and stored in the history,
// then the input is cleared. When the last line yields a whisper prefill, it is put back fully
// selected, so the next keystroke replaces it.
void TChatArea::sendInput()
{
    if (!m_connected) {
        QString text = app::LookupEntry(QStringLiteral("pnlUserCount"), QStringLiteral("Form1"));
        showMessage(text.isEmpty() ? QStringLiteral("nicht verbunden") : text);
        return;
    }
    // The server drops the lines of a member who is not in the room: the
    // line stays in the input until it can reach anyone.
    if (!inRoom()) {
        if (!memSay->toPlainText().trimmed().isEmpty())
            showMessage(LookupText(QStringLiteral("nichtImChat")));
        return;
    }
    const QStringList lines = LinesToSend(memSay->toPlainText());
    for (const QString& l : lines) {
        send(l);
        memSay->history().add(l);
    }
    memSay->clear();
    if (lines.isEmpty()) return;
    const QString prefill = WhisperPrefill(lines.last());
    if (!prefill.isEmpty()) {
        memSay->setPlainText(prefill);
        memSay->selectAll();
    }
}

// Any earlier dialog is closed first, so only one is open. A whisper goes to the selected member,
// or to the last whispered nick when nothing is selected or the own nick is selected; waking takes
// the selection as it is. The dialog is opened non-blocking and deletes itself on close.
void TChatArea::askChat(Ask kind)
{
    if (!m_connected) {
        showMessage(LookupText(QStringLiteral("Nichtverbunden")));
        return;
    }
    if (m_dialog) m_dialog->close();
    ChatAskRequest r;
    r.nicks = m_users->nicks();
    const QString selected = selectedNick();
    switch (kind) {
    case Ask::Whisper:
        r.info = LookupText(QStringLiteral("flüster"));
        r.wantNick = r.wantText = true;
        r.nick =
            !selected.isEmpty() && selected.compare(m_state.settings.Nick, Qt::CaseInsensitive) != 0
                ? selected
                : m_lastWhisper;
        break;
    case Ask::Room:
        r.info = LookupText(QStringLiteral("RaumWechsel"));
        r.wantText = true;
        break;
    case Ask::Action:
        r.info = LookupText(QStringLiteral("actionmsg"));
        r.wantText = true;
        break;
    case Ask::Wake:
        r.info = LookupText(QStringLiteral("wakeuser"));
        r.wantNick = true;
        r.nick = selected;
        break;
    }
    auto* dlg = new TfrmChatAsk(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->showChatPage(r);
    m_dialog = dlg;
    connect(dlg, &QDialog::accepted, this, [this, dlg, kind] {
        // The connection may have gone while the dialog was open.
        if (!m_connected) {
            showMessage(LookupText(QStringLiteral("Nichtverbunden")));
            return;
        }
        // Each kind becomes a dot command: a whisper to nick x with text hi is sent as ".m x hi",
        // a room change as ".c room", an action as ".a text", and a wake call as ".W nick". Only a
        // whisper updates m_lastWhisper.
        switch (kind) {
        case Ask::Whisper:
            m_lastWhisper = dlg->nick();
            send(QStringLiteral(".m ") + dlg->nick() + QLatin1Char(' ') + dlg->text());
            break;
        case Ask::Room:
            send(QStringLiteral(".c ") + dlg->text());
            break;
        case Ask::Action:
            send(QStringLiteral(".a ") + dlg->text());
            break;
        case Ask::Wake:
            send(QStringLiteral(".W ") + dlg->nick());
            break;
        }
        memSay->setFocus();
    });
    dlg->open();
}

// A non-empty log file name means logging is on, and a second call stops it. The proposed name is
// "ChatLog" plus today's date as yyyy-MM-dd plus ".log", under the root path.
void TChatArea::toggleLog()
{
    if (!rvChat->logFile().isEmpty()) {
        rvChat->stopLog();
        mnuLog->setText(LookupText(QStringLiteral("startLOG")));
        return;
    }
    const QString proposal = m_state.rootPath(
        QStringLiteral("ChatLog") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
        QStringLiteral(".log"));
    // A chooser the member opens with a click; it waits for the choice, and
    // what follows uses only the choice and this window, nothing a network
    // reply could change meanwhile.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Logfile ..."), proposal,
                                                      QStringLiteral("*.log"));
    if (path.isEmpty()) return;
    if (!rvChat->startLog(path)) {
        showMessage(LookupText(QStringLiteral("FehlerSpeichern")) + QLatin1Char(' ') + path);
        return;
    }
    mnuLog->setText(LookupText(QStringLiteral("stoppLOG")));
}

// A name without a suffix gets ".html" or ".txt", so "chat" becomes "chat.html" when saving HTML.
// A failed write shows the translated error followed by the path.
void TChatArea::saveAs(bool html)
{
    const QString title =
        html ? LookupText(QStringLiteral("Chattextals")) + QStringLiteral(" HTML ...")
             : LookupText(QStringLiteral("Chattextals")) + QLatin1Char(' ') +
                   LookupText(QStringLiteral("Text")) + QStringLiteral(" ...");
    // A chooser the member opens with a click; it waits for the choice, and
    // what follows uses only the choice and this window, nothing a network
    // reply could change meanwhile.
    QString path = QFileDialog::getSaveFileName(
        this, title, QString(), html ? QStringLiteral("*.htm*") : QStringLiteral("*.txt"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty())
        path += html ? QStringLiteral(".html") : QStringLiteral(".txt");
    if (!(html ? rvChat->saveHtml(path) : rvChat->saveText(path)))
        showMessage(LookupText(QStringLiteral("FehlerSpeichern")) + QLatin1Char(' ') + path);
}

} // namespace qv::ui
