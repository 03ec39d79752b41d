/*
 * A dialog for one client session: a tree of boxes on the left, and on the right either a
 * mail/note list with a message view or a forum page. Service signals arrive queued and call
 * refresh, which reloads the list model from the session's mail and pinboard and keeps the
 * selected message by id. rowChanged shows the body; for a new inbox mail it starts a single-shot
 * timer whose handler marks the mail read. Every change to the mail store is followed by saveMail
 * and then announceMail. ShowMailWindow keeps at most one window per session.
 */
#include "ui/mail/mailwindow.h"

#include "app/language.h"
#include "app/placement.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "net/webclient.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/frmmsg.h"
#include "ui/mail/frmpinnnew.h"
#include "ui/mail/mailindicator.h"
#include "ui/mail/mailsymbols.h"
#include "ui/mail/mailview.h"
#include "ui/main/formplacement.h"
#include "ui/main/translateform.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// kSection is both the object name and the language-table section used for translation;
// kPlacementName is the key under which the window geometry is stored.
constexpr const char* kSection = "frmMail";
constexpr const char* kPlacementName = "frmMail2";
// Each tree item holds its MailNode as an int under this role; nodeItem and currentNode read it
// back.
constexpr int kNodeRole = Qt::UserRole + 1;

// The node names of the language table's window section, in node order,
// with their German texts.
struct NodeText {
    const char* name;
    const char* german;
};
// updateTree indexes this array by int(MailNode) from 0 through Trash, so entry n must belong to
// node n, and int(MailNode::Trash) must not exceed 6.
constexpr NodeText kNodeTexts[] = {
    {"tnPostfach", "Privates Postfach"}, {"tnEingang", "Posteingang"}, {"tnAusgang", "Postausgang"},
    {"tnGesendet", "gesendete Post"},    {"tnForum", "Forum"},         {"tnPinnwand", "Pinnwand"},
    {"tnPapierkorb", "Papierkorb"},
};

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// One mail window per session.
QHash<net::ClientSession*, QPointer<TfrmMail2>>& openWindows()
{
    // QPointer turns null when its window is deleted; ShowMailWindow also removes the entry when
    // the window is destroyed.
    static QHash<net::ClientSession*, QPointer<TfrmMail2>> windows;
    return windows;
}

} // namespace

// The order matters: translate reaches the tree through updateTree, and connectServices needs
// sgm's selection model, so both run after buildUi.
TfrmMail2::TfrmMail2(net::ClientSession& session, MailIndicator* indicator, QWidget* parent)
    : QDialog(parent), m_session(session), m_indicator(indicator),
      m_web(std::make_unique<net::TWebClient>(session.state())),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    qv::app::TraceScope scope(QStringLiteral("TfrmMail2.FormCreate"));
    setObjectName(QLatin1String(kSection));
    // The timer gives the delay between showing a new inbox mail and marking it read; it is
    // single-shot, so each selection arms it at most once.
    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(kReadDelayMs);
    connect(&m_readTimer, &QTimer::timeout, this, &TfrmMail2::readTimerFired);
    buildUi();
    translate();
    connectServices();

    const auto& settings = session.state().settings;
    resize(900, 620);
    // A stored placement wins; otherwise the window is centred on its parent; without a parent it
    // keeps the default position.
    if (app::FindPlacement(settings.FormsNew, app::FormPlacementId(QLatin1String(kPlacementName))))
        LoadFormPlacement(QLatin1String(kPlacementName), this, settings.FormsNew);
    else if (parent)
        move(parent->geometry().center() - rect().center());

    // The error box is deferred to the event loop, so it appears after construction has finished
    // rather than from inside the constructor.
    const QString backgroundError = rvMail->applyBackground(settings);
    // The signals are connected by now, so this runs nodeChanged and fills the list.
    selectNode(MailNode::Inbox);
    if (!backgroundError.isEmpty())
        QTimer::singleShot(0, this, [this, backgroundError] {
            showBox(backgroundError, QMessageBox::Warning, QMessageBox::Ok);
        });
}

TfrmMail2::~TfrmMail2()
{
    // A web login still under way must not call back into a window that is
    // going away.
    m_dying = true;
    m_web.reset();
}

void TfrmMail2::buildUi()
{
    tvMail = new QTreeWidget(this);
    tvMail->setObjectName(QStringLiteral("tvMail"));
    tvMail->setHeaderHidden(true);
    tvMail->setRootIsDecorated(true);
    tvMail->setIndentation(14);
    // Only the node value is stored here; the texts are set later by updateTree.
    const auto makeItem = [](MailNode node) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, kNodeRole, int(node));
        return item;
    };
    auto* root = makeItem(MailNode::Root);
    root->addChild(makeItem(MailNode::Inbox));
    root->addChild(makeItem(MailNode::Outbox));
    root->addChild(makeItem(MailNode::Sent));
    tvMail->addTopLevelItem(root);
    tvMail->addTopLevelItem(makeItem(MailNode::Forum));
    tvMail->addTopLevelItem(makeItem(MailNode::Pinboard));
    tvMail->addTopLevelItem(makeItem(MailNode::Trash));
    root->setExpanded(true);
    nodeItem(MailNode::Inbox)->setIcon(0, MailSymbolIcon(MailSymbol::Unread));
    nodeItem(MailNode::Outbox)->setIcon(0, MailSymbolIcon(MailSymbol::Outbox));
    nodeItem(MailNode::Sent)->setIcon(0, MailSymbolIcon(MailSymbol::ReadByRecipient));
    nodeItem(MailNode::Pinboard)->setIcon(0, MailSymbolIcon(MailSymbol::Note));
    nodeItem(MailNode::Forum)->setIcon(0, ForumIcon());
    nodeItem(MailNode::Trash)->setIcon(0, TrashIcon());

    btnNeu = new QPushButton(QStringLiteral("&Neue Privatnachricht"), this);
    btnNeu->setObjectName(QStringLiteral("btnNeu"));
    btnAntworten = new QPushButton(QStringLiteral("&Antworten"), this);
    btnAntworten->setObjectName(QStringLiteral("btnAntworten"));
    btnLoeschen = new QPushButton(QStringLiteral(" &Löschen"), this);
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    btnPinn = new QPushButton(QStringLiteral("Neue Pinnwandnachricht"), this);
    btnPinn->setObjectName(QStringLiteral("btnPinn"));
    // With auto-default off, pressing Enter inside the dialog does not click whichever button last
    // had focus.
    for (QPushButton* b : {btnNeu, btnAntworten, btnLoeschen, btnPinn})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNeu);
    buttons->addWidget(btnAntworten);
    buttons->addWidget(btnLoeschen);
    buttons->addStretch(1);
    buttons->addWidget(btnPinn);

    m_model = new TMailListModel(this);
    sgm = new QTableView(this);
    sgm->setObjectName(QStringLiteral("sgm"));
    sgm->setModel(m_model);
    sgm->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgm->setSelectionMode(QAbstractItemView::SingleSelection);
    sgm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgm->setAlternatingRowColors(true);
    sgm->setShowGrid(false);
    sgm->setWordWrap(false);
    sgm->verticalHeader()->hide();
    // The row height is the font height plus 6 pixels.
    sgm->verticalHeader()->setDefaultSectionSize(sgm->fontMetrics().height() + 6);
    sgm->horizontalHeader()->setSectionsClickable(true);
    sgm->horizontalHeader()->setSortIndicatorShown(true);
    sgm->horizontalHeader()->setHighlightSections(false);
    sgm->horizontalHeader()->setSectionResizeMode(TMailListModel::ColSymbol, QHeaderView::Fixed);
    sgm->horizontalHeader()->setSectionResizeMode(TMailListModel::ColSubject, QHeaderView::Stretch);
    sgm->setColumnWidth(TMailListModel::ColSymbol, 26);
    sgm->setColumnWidth(TMailListModel::ColId, 90);
    sgm->setColumnWidth(TMailListModel::ColPartner, 190);
    QFont bold = sgm->font();
    bold.setBold(true);
    // The sample date-time only measures the width: its bold advance plus 16 pixels of padding.
    sgm->setColumnWidth(TMailListModel::ColDate,
                        QFontMetrics(bold).horizontalAdvance(QStringLiteral("2026-12-31 23:59")) +
                            16);
    sgm->setIconSize(QSize(16, 16));
    // nodeChanged shows the legend only in the Sent box.
    m_legend = new QWidget(this);
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    auto* iconUnread = new QLabel(m_legend);
    iconUnread->setPixmap(MailSymbolIcon(MailSymbol::Unread).pixmap(16, 16));
    lbLegendUnread = new QLabel(QStringLiteral("- ungelesene Post"), m_legend);
    lbLegendUnread->setObjectName(QStringLiteral("lbLegendUnread"));
    auto* iconRead = new QLabel(m_legend);
    iconRead->setPixmap(MailSymbolIcon(MailSymbol::ReadByRecipient).pixmap(16, 16));
    lbLegendRead = new QLabel(QStringLiteral("- gelesene Post"), m_legend);
    lbLegendRead->setObjectName(QStringLiteral("lbLegendRead"));
    legend->addWidget(iconUnread);
    legend->addWidget(lbLegendUnread);
    legend->addSpacing(16);
    legend->addWidget(iconRead);
    legend->addWidget(lbLegendRead);
    legend->addStretch(1);

    // askReadStatus shows this note. It is hidden when the read-state answer arrives, when the
    // connection drops, or when a box other than Sent is chosen.
    lbLoadStatus = new QLabel(QStringLiteral("Lade \"Gelesen-Status\" der Mails ..."), this);
    lbLoadStatus->setObjectName(QStringLiteral("lbLoadStatus"));
    lbLoadStatus->hide();
    lbPinnWait = new QLabel(this);
    lbPinnWait->setObjectName(QStringLiteral("lbPinnWait"));
    lbPinnWait->hide();

    auto* listPane = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(sgm, 1);
    listLayout->addWidget(m_legend);
    listLayout->addWidget(lbLoadStatus);
    listLayout->addWidget(lbPinnWait);

    rvMail = new TMailView(this);
    rvMail->setObjectName(QStringLiteral("rvMail"));

    auto* mailSplit = new QSplitter(Qt::Vertical, this);
    mailSplit->addWidget(listPane);
    mailSplit->addWidget(rvMail);
    mailSplit->setStretchFactor(0, 2);
    mailSplit->setStretchFactor(1, 3);
    mailSplit->setChildrenCollapsible(false);

    auto* forumPage = new QWidget(this);
    auto* forumLayout = new QVBoxLayout(forumPage);
    lbForum = new QLabel(QStringLiteral("Lade Forumseite . . ."), forumPage);
    lbForum->setObjectName(QStringLiteral("lbForum"));
    lbForum->setAlignment(Qt::AlignCenter);
    lbForum->setWordWrap(true);
    lbForum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnForum = new QPushButton(QStringLiteral("Forum im Browser öffnen"), forumPage);
    btnForum->setObjectName(QStringLiteral("btnForum"));
    btnForum->setAutoDefault(false);
    forumLayout->addStretch(1);
    forumLayout->addWidget(lbForum);
    forumLayout->addWidget(btnForum, 0, Qt::AlignHCenter);
    forumLayout->addStretch(2);

    // Page 0 is the mail list and view, page 1 the forum; nodeChanged switches pages by these
    // indexes.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(mailSplit);
    m_pages->addWidget(forumPage);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(m_pages, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tvMail);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 700});
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(split);
}

QString TfrmMail2::entryText(const QString& name, const QString& german) const
{
    // An empty lookup result falls back to the German text.
    const QString t = app::LookupEntry(name, QLatin1String(kSection));
    return t.isEmpty() ? german : t;
}

void TfrmMail2::translate()
{
    setWindowTitle(QStringLiteral("Nachrichtensystem"));
    // updateTree runs after the form translation, because the tree texts carry counts that only it
    // adds.
    TranslateForm(QLatin1String(kSection), this);
    updateTree();
}

void TfrmMail2::connectServices()
{
    // Queued: a reply's handler has finished with the store before the
    // window looks at it (and before any box the refresh may show).
    connect(&m_session.mailService(), &net::MailService::mailChanged, this, &TfrmMail2::refresh,
            Qt::QueuedConnection);
    connect(&m_session.mailService(), &net::MailService::pinboardChanged, this, &TfrmMail2::refresh,
            Qt::QueuedConnection);
    // The note waits for the read-state answer itself, not for whatever
    // changes the mails next.
    connect(&m_session.mailService(), &net::MailService::readStatusArrived, lbLoadStatus,
            &QWidget::hide, Qt::QueuedConnection);
    // On a drop, no read-state answer will come, so the waiting note goes away.
    connect(
        &m_session.session(), &net::SessionService::connectedChanged, this,
        [this](bool connected) {
            if (!connected) lbLoadStatus->hide();
        },
        Qt::QueuedConnection);
    // Only a change that includes the PinboardOut list refreshes the window, which also updates
    // the waiting-notes label.
    connect(
        &m_session.storeOwner(), &net::StoreOwner::changed, this,
        [this](const QList<net::StoreList>& lists) {
            if (lists.contains(net::StoreList::PinboardOut)) refresh();
        },
        Qt::QueuedConnection);

    connect(tvMail, &QTreeWidget::currentItemChanged, this, &TfrmMail2::nodeChanged);
    connect(sgm->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmMail2::rowChanged);
    connect(sgm->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmMail2::headerClicked);
    connect(btnNeu, &QPushButton::clicked, this, &TfrmMail2::btnNeuClick);
    connect(btnAntworten, &QPushButton::clicked, this, &TfrmMail2::btnAntwortenClick);
    connect(btnLoeschen, &QPushButton::clicked, this, &TfrmMail2::btnLoeschenClick);
    connect(btnPinn, &QPushButton::clicked, this, &TfrmMail2::btnPinnClick);
    connect(btnForum, &QPushButton::clicked, this, &TfrmMail2::openForum);
    // The Delete key only works while the list has focus, and it follows the button's enabled
    // state, so the same rules apply as for a click.
    auto* del = new QShortcut(QKeySequence::Delete, sgm, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] {
        if (btnLoeschen->isEnabled()) btnLoeschenClick();
    });
    // A double-click replies only in the inbox.
    connect(sgm, &QTableView::doubleClicked, this, [this] {
        if (currentNode() == MailNode::Inbox) btnAntwortenClick();
    });
}

QTreeWidgetItem* TfrmMail2::nodeItem(MailNode node) const
{
    // A depth-first walk over all items; returns nullptr when no item holds the node.
    for (QTreeWidgetItemIterator it(tvMail); *it; ++it)
        if ((*it)->data(0, kNodeRole).toInt() == int(node)) return *it;
    return nullptr;
}

MailNode TfrmMail2::currentNode() const
{
    const QTreeWidgetItem* item = tvMail->currentItem();
    // No current item counts as Root.
    return item ? MailNode(item->data(0, kNodeRole).toInt()) : MailNode::Root;
}

void TfrmMail2::selectNode(MailNode node)
{
    if (QTreeWidgetItem* item = nodeItem(node)) tvMail->setCurrentItem(item);
}

// Returns false when the id is not in the model. Setting the current index, not just the
// selection, is what drives currentRowChanged.
bool TfrmMail2::selectMessage(const QString& id)
{
    const int row = m_model->rowOfId(id);
    if (row < 0) return false;
    sgm->selectRow(row);
    sgm->setCurrentIndex(m_model->index(row, TMailListModel::ColSubject));
    return true;
}

QString TfrmMail2::selectedId() const
{
    const MailRow* r = m_model->rowAt(sgm->currentIndex().row());
    return r ? r->id : QString();
}

void TfrmMail2::updateTree()
{
    const auto& stat = m_session.mail().stat();
    // Every node value from 0 through Trash is visited; a value without a tree item is skipped.
    for (int n = 0; n <= int(MailNode::Trash); ++n) {
        QTreeWidgetItem* item = nodeItem(MailNode(n));
        if (!item) continue;
        QString text =
            entryText(QLatin1String(kNodeTexts[n].name), QString::fromUtf8(kNodeTexts[n].german));
        int count = 0;
        if (MailNode(n) == MailNode::Inbox)
            count = stat.newCount;
        else if (MailNode(n) == MailNode::Outbox)
            count = stat.outCount;
        // For example, three new mails give "Posteingang (3)"; the inbox is also bolded while
        // newCount > 0.
        if (count > 0) text += QStringLiteral(" (%1)").arg(count);
        item->setText(0, text);
        QFont f = tvMail->font();
        f.setBold(MailNode(n) == MailNode::Inbox && stat.newCount > 0);
        item->setFont(0, f);
    }
}

void TfrmMail2::updateButtons()
{
    const MailNode node = currentNode();
    const bool row = !selectedId().isEmpty();
    btnAntworten->setEnabled(node == MailNode::Inbox && row);
    // Deleting works only in the four mail boxes, never in the forum or the pinboard.
    btnLoeschen->setEnabled(row && (node == MailNode::Inbox || node == MailNode::Outbox ||
                                    node == MailNode::Sent || node == MailNode::Trash));
}

void TfrmMail2::nodeChanged()
{
    MailNode node = currentNode();
    // Selecting the mailbox itself redirects to the inbox. This is deferred, so the current item
    // is not changed from inside its own change signal.
    if (node == MailNode::Root) {
        // The mailbox itself shows its inbox.
        QTimer::singleShot(0, this, [this] { selectNode(MailNode::Inbox); });
        return;
    }
    // Leaving a box cancels any pending read mark and empties the view.
    m_readTimer.stop();
    m_shownId.clear();
    rvMail->clear();
    m_pages->setCurrentIndex(node == MailNode::Forum ? 1 : 0);
    m_legend->setVisible(node == MailNode::Sent);
    if (node != MailNode::Sent) lbLoadStatus->hide();
    // The inbox and the pinboard list senders; the other boxes list recipients.
    const QString partner =
        node == MailNode::Inbox || node == MailNode::Pinboard
            ? entryText(QStringLiteral("hdAbsender"), QStringLiteral("Absender"))
            : entryText(QStringLiteral("hdEmpfaenger"), QStringLiteral("Empfänger"));
    m_model->setHeaderTexts({QString(), entryText(QStringLiteral("hdID"), QStringLiteral("ID")),
                             partner,
                             entryText(QStringLiteral("hdBetreff"), QStringLiteral("Betreff")),
                             entryText(QStringLiteral("hdDatum"), QStringLiteral("Datum"))});
    refresh();
    // askReadStatus asks only once per window and only while connected.
    if (node == MailNode::Sent) askReadStatus();
    // The forum opens by itself only on the first visit; the button opens it again later.
    if (node == MailNode::Forum && !m_forumOpened) openForum();
}

void TfrmMail2::refresh()
{
    // A queued refresh can still arrive while the window is being destroyed.
    if (m_dying) return;
    const MailNode node = currentNode();
    const QString keep = selectedId();
    // The reset moves the current row away and back: the message shown, its
    // scroll position and a running read delay stay as they are when the
    // same message is selected again.
    m_refreshing = true;
    m_model->showNode(node, m_session.mail(), m_session.pinboard());
    sgm->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    // PAU holds the notes waiting to be sent; its size fills the pinboard's waiting label.
    const int pending = static_cast<int>(m_session.store().PAU.size());
    lbPinnWait->setVisible(node == MailNode::Pinboard && pending > 0);
    lbPinnWait->setText(app::LookupText(QStringLiteral("pinnwartend")).arg(pending));
    // When the same id is selected again, nothing else is done, and the view keeps its text and
    // scroll position.
    const bool kept = !keep.isEmpty() && selectMessage(keep);
    m_refreshing = false;
    // The selection is gone, so nothing is shown and no read mark is pending.
    if (!kept) {
        m_shownId.clear();
        m_readTimer.stop();
        rvMail->clear();
    }
    updateTree();
    updateButtons();
}

void TfrmMail2::rowChanged()
{
    // Row changes made by refresh or headerClicked are handled by those methods.
    if (m_refreshing) return;
    updateButtons();
    const MailRow* row = m_model->rowAt(sgm->currentIndex().row());
    if (!row || row->id.isEmpty()) {
        m_shownId.clear();
        m_readTimer.stop();
        rvMail->clear();
        return;
    }
    // Reselecting the message already shown keeps its scroll position and leaves a running read
    // timer alone.
    if (row->id == m_shownId) return;
    m_shownId = row->id;
    m_readTimer.stop();
    if (currentNode() == MailNode::Pinboard) {
        const auto& lines = m_session.pinboard().lines();
        // row->position indexes the pinboard lines and is bounds-checked before use.
        if (row->position >= 0 && row->position < static_cast<int>(lines.size())) {
            const auto note = store::ParsePinnLine(lines[static_cast<std::size_t>(row->position)]);
            rvMail->showNote(qs(note.text), ChatStyleColour(m_session.state().settings,
                                                            QStringLiteral("PinnwandNachricht"),
                                                            QColor(10, 109, 69)));
        }
        return;
    }
    // The store entry is found from the row's numeric id, position and id; when it is not found
    // (-1), an empty message is shown.
    const int index = m_session.mail().locate(row->numericId, row->position, row->id.toStdString());
    rvMail->showMessage(index < 0 ? QString() : qs(m_session.mail().body(index)));
    // Only a mail still marked "new" in the inbox starts the delay; readTimerFired checks it again
    // when the timer runs.
    if (currentNode() == MailNode::Inbox && row->marker == QLatin1String("new")) {
        m_readCandidate = row->id;
        m_readTimer.start();
    }
}

void TfrmMail2::readTimerFired()
{
    // The selection or the box may have changed during the delay; then nothing is marked.
    if (selectedId() != m_readCandidate || currentNode() != MailNode::Inbox) return;
    const MailRow* row = m_model->rowAt(sgm->currentIndex().row());
    if (!row) return;
    auto& mail = m_session.mail();
    const int index = mail.locate(row->numericId, row->position, row->id.toStdString());
    // An entry no longer in box "new" is not marked again.
    if (index < 0 || mail.entries()[static_cast<std::size_t>(index)].box() != "new") return;
    // A failed mark is only traced; saving and announcing still follow.
    if (mail.markRead(index) != store::StoreError::None)
        app::WriteTrace(QStringLiteral("TfrmMail2: read notice not stored for ") + row->id);
    saveMail();
    announceMail();
}

void TfrmMail2::headerClicked(int column)
{
    const QString keep = selectedId();
    // Sorting moves rows, so the selection is kept by id as in refresh. If it is lost, rowChanged
    // is called directly, because its signal was ignored during the sort.
    m_refreshing = true;
    m_model->sortBy(column);
    sgm->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    const bool kept = !keep.isEmpty() && selectMessage(keep);
    m_refreshing = false;
    if (!kept) rowChanged();
}

void TfrmMail2::askReadStatus()
{
    // m_statusAsked is set only after the connection check, so a visit to Sent while offline lets
    // a later visit ask.
    if (m_statusAsked || !m_session.session().isConnected()) return;
    m_statusAsked = true;
    const std::string ids = m_session.mail().readStatusIds();
    // With no ids to ask about, no request is sent and the note stays hidden.
    if (ids.empty()) return;
    lbLoadStatus->show();
    m_session.mailService().requestStatus(qs(ids));
}

void TfrmMail2::openForum()
{
    m_forumOpened = true;
    lbForum->setText(entryText(QStringLiteral("lbForum"), QStringLiteral("Lade Forumseite . . .")));
    // The login answer may come after the window is gone; the QPointer is then null.
    QPointer<TfrmMail2> guard(this);
    m_web->WebLogin([guard](const QString& login) {
        if (!guard || guard->m_dying) return;
        // The login text goes after the page's own parameters; a failed
        // login opens the page without it.
        const QUrl url = guard->m_web->pageUrl(QLatin1String(kForumPath), QLatin1Char('&') + login);
        // Only http and https addresses are handed to the desktop opener.
        const bool web =
            url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
        if (web && guard->m_openUrl(url)) {
            guard->lbForum->setText(app::LookupText(QStringLiteral("forumimbrowser")));
            return;
        }
        // The address without the login text, which is the member's key to the site.
        guard->lbForum->setText(app::LookupText(QStringLiteral("forumnichtgeoeffnet")) +
                                QLatin1Char('\n') +
                                guard->m_web->pageUrl(QLatin1String(kForumPath)).toString());
    });
}

QStringList TfrmMail2::completionNicks() const
{
    // Keyed by lower case, so names differing only in case count once; the list comes out sorted
    // by that key, with the spelling of the last insert.
    QMap<QString, QString> nicks;
    if (m_indicator)
        for (const QString& n : m_indicator->onlineNicks())
            nicks.insert(n.toLower(), n);
    // The partners of the mailbox help offline, when the user list is empty.
    for (const auto& e : m_session.mail().entries()) {
        const QString p = qs(e.partner).trimmed();
        // Partners with a blank in the name and entries in box "read" are left out.
        if (!p.isEmpty() && !p.contains(QLatin1Char(' ')) && e.box() != "read")
            nicks.insert(p.toLower(), p);
    }
    return nicks.values();
}

void TfrmMail2::openWriteDialog(const QString& recipient, const QString& subject)
{
    // m_openDialog is shared with btnPinnClick, so only one write or note dialog is open at a
    // time; a visible one is brought to the front.
    if (m_openDialog && m_openDialog->isVisible()) {
        m_openDialog->raise();
        m_openDialog->activateWindow();
        return;
    }
    auto* dlg = new Tfrmmsg(completionNicks(), this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setRecipient(recipient);
    dlg->setSubject(subject);
    if (!recipient.isEmpty()) dlg->textEdit()->setFocus();
    m_openDialog = dlg;
    // Runs when the user accepts. An empty id from compose means the mail was not stored;
    // returning false keeps the dialog open with its text.
    dlg->setAcceptCheck([this, dlg] {
        const std::string id =
            m_session.mail().compose(dlg->recipient().toStdString(), dlg->subject().toStdString(),
                                     dlg->text().toStdString());
        if (id.empty()) {
            // The dialog stays open with the text.
            showBox(app::LookupText(QStringLiteral("FehlerSpeichern")), QMessageBox::Warning,
                    QMessageBox::Ok);
            return false;
        }
        saveMail();
        announceMail();
        // While connected, the new mail is sent at once.
        if (m_session.session().isConnected()) m_session.mailService().sendAndReceive();
        return true;
    });
    dlg->open();
    Q_EMIT writeDialogOpened(dlg);
}

void TfrmMail2::btnNeuClick()
{
    openWriteDialog({}, {});
}

void TfrmMail2::btnAntwortenClick()
{
    if (currentNode() != MailNode::Inbox) return;
    const MailRow* row = m_model->rowAt(sgm->currentIndex().row());
    if (!row || row->id.isEmpty()) return;
    // The reply goes to the recipient derived from the partner, with "Re: " before the subject.
    openWriteDialog(ReplyRecipient(row->partner), QStringLiteral("Re: ") + row->subject);
}

// Returns the store index of the selected row, or -1; with complain set, a row that no longer
// matches the store shows a box.
int TfrmMail2::locateSelected(bool complain)
{
    const MailRow* row = m_model->rowAt(sgm->currentIndex().row());
    if (!row || row->id.isEmpty()) return -1;
    const int index = m_session.mail().locate(row->numericId, row->position, row->id.toStdString());
    if (index < 0 && complain)
        showBox(app::LookupText(QStringLiteral("Zuordnungsfehler!")), QMessageBox::Warning,
                QMessageBox::Ok);
    return index;
}

void TfrmMail2::btnLoeschenClick()
{
    const MailNode node = currentNode();
    if (node != MailNode::Inbox && node != MailNode::Outbox && node != MailNode::Sent &&
        node != MailNode::Trash)
        return;
    const MailRow* row = m_model->rowAt(sgm->currentIndex().row());
    if (!row || row->id.isEmpty()) return;
    if (node != MailNode::Trash) {
        deleteSelected();
        return;
    }
    // A stale row fails here, before the question is asked.
    if (locateSelected(true) < 0) {
        refresh();
        return;
    }
    // Asked first; the message is looked up again after the answer.
    const qint64 numericId = row->numericId;
    const int position = row->position;
    const QString id = row->id;
    showBox(app::LookupText(QStringLiteral("msgdelfrag")), QMessageBox::Warning,
            QMessageBox::Yes | QMessageBox::No, [this, numericId, position, id](int button) {
                if (button == QMessageBox::Yes) deleteForeverAnswered(numericId, position, id);
            });
}

void TfrmMail2::deleteSelected()
{
    const int index = locateSelected(true);
    if (index < 0) {
        refresh();
        return;
    }
    // Outside the trash, deleting moves the mail into the trash; Duplicate means it is already
    // there.
    const auto err = m_session.mail().moveToTrash(index);
    if (err == store::StoreError::Duplicate)
        showBox(app::LookupText(QStringLiteral("mailschonimpapierkorb")), QMessageBox::Warning,
                QMessageBox::Ok);
    if (err == store::StoreError::None) {
        saveMail();
        announceMail();
    }
    refresh();
}

void TfrmMail2::deleteForeverAnswered(qint64 numericId, int position, const QString& id)
{
    auto& mail = m_session.mail();
    const int index = mail.locate(numericId, position, id.toStdString());
    // Looked up again after the answer; the entry must still be found and still be in the trash.
    if (index < 0 || mail.entries()[static_cast<std::size_t>(index)].box() != "trash") {
        showBox(app::LookupText(QStringLiteral("Zuordnungsfehler!")), QMessageBox::Warning,
                QMessageBox::Ok);
        refresh();
        return;
    }
    if (mail.deleteForever(index) == store::StoreError::None) {
        saveMail();
        announceMail();
    }
    refresh();
}

void TfrmMail2::btnPinnClick()
{
    const auto tooMany = [this] {
        // The number of waiting notes, PAU, is checked against kMaxPendingNotes before the dialog
        // opens.
        return static_cast<int>(m_session.store().PAU.size()) >= store::kMaxPendingNotes;
    };
    if (tooMany()) {
        showBox(app::LookupText(QStringLiteral("only2")), QMessageBox::Information,
                QMessageBox::Ok);
        return;
    }
    if (m_openDialog && m_openDialog->isVisible()) {
        m_openDialog->raise();
        return;
    }
    auto* dlg = new TfrmPinnNew(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    m_openDialog = dlg;
    dlg->setAcceptCheck([this, dlg] {
        const QString text = dlg->text();
        // One line of the store: line breaks and other control characters
        // become blanks.
        QString line;
        line.reserve(text.size());
        // Every control character and separator becomes one blank: "a\nb" becomes "a b".
        for (const QChar c : text)
            line += c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                            c == QChar::ParagraphSeparator
                        ? QChar(QLatin1Char(' '))
                        : c;
        line = line.trimmed();
        // An empty note closes the dialog and stores nothing.
        if (line.isEmpty()) return true;
        // The store keeps the limit of waiting notes.
        auto& owner = m_session.storeOwner();
        // When queueNote refuses the note, the limit message is shown and the dialog still closes.
        if (owner.queueNote(line.toStdString()) != store::StoreError::None) {
            showBox(app::LookupText(QStringLiteral("only2")), QMessageBox::Information,
                    QMessageBox::Ok);
            return true;
        }
        // PAU is marked for saving and then written to the file at once.
        owner.save(store::kTagPAU);
        // PAU alone is only put into the list: written now, so that the note
        // survives a crash before the next synchronisation.
        if (owner.writeFile() != store::StoreError::None)
            showBox(app::LookupText(QStringLiteral("FehlerSpeichern")), QMessageBox::Warning,
                    QMessageBox::Ok);
        refresh();
        return true;
    });
    dlg->open();
    Q_EMIT noteDialogOpened(dlg);
}

bool TfrmMail2::saveMail()
{
    // On failure, the problem is traced and shown, and false is returned.
    if (m_session.mail().save() == store::StoreError::None) return true;
    app::WriteTrace(QStringLiteral("TfrmMail2: the mail index could not be saved"));
    showBox(app::LookupText(QStringLiteral("FehlerSpeichern")), QMessageBox::Warning,
            QMessageBox::Ok);
    return false;
}

void TfrmMail2::announceMail()
{
    // This tells the store owner that the Mail list changed.
    m_session.storeOwner().announce({net::StoreList::Mail});
}

void TfrmMail2::showBox(const QString& text, int icon, int buttons, std::function<void(int)> then)
{
    // The box is window-modal through open() and deletes itself on close; plain text format shows
    // file names and messages exactly as they are.
    auto* box = new QMessageBox(QMessageBox::Icon(icon), windowTitle(), text,
                                QMessageBox::StandardButtons(buttons), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // For yes/no questions, No is the default button.
    if (buttons & QMessageBox::No) box->setDefaultButton(QMessageBox::No);
    if (then)
        connect(box, &QMessageBox::finished, this, [box, then = std::move(then)](int) {
            auto* clicked = box->clickedButton();
            // A box closed without a button, for example with Escape, counts as No.
            then(clicked ? int(box->standardButton(clicked)) : int(QMessageBox::No));
        });
    box->open();
}

// done runs for accept, reject and close alike; m_closing makes the closing work run only once.
void TfrmMail2::done(int result)
{
    if (!m_closing) {
        m_closing = true;
        qv::app::TraceScope scope(QStringLiteral("TfrmMail2.FormClose"));
        m_readTimer.stop();
        SaveFormPlacement(QLatin1String(kPlacementName), this, m_session.state().settings.FormsNew);
        const auto& stat = m_session.mail().stat();
        // Sends and receives only while connected and only when there is outgoing mail or a read
        // notice to deliver.
        if ((stat.outCount > 0 || stat.readNotices > 0) && m_session.session().isConnected())
            m_session.mailService().sendAndReceive();
        // The save result is not checked here.
        m_session.mail().save();
        announceMail();
    }
    QDialog::done(result);
}

TfrmMail2* ShowMailWindow(QWidget* parent, net::ClientSession& session, MailIndicator* indicator)
{
    // operator[] adds an empty entry for a new session; it is filled just below.
    QPointer<TfrmMail2>& open = openWindows()[&session];
    if (open) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* window = new TfrmMail2(session, indicator, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the main window only: the game windows keep running.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    open = window;
    // With WA_DeleteOnClose, closing deletes the window, and this removes the session's entry.
    QObject::connect(window, &QObject::destroyed, [s = &session] { openWindows().remove(s); });
    window->show();
    return window;
}

} // namespace qv::ui
