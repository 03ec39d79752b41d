/*
 * The window for starting a game, with three pages in one stacked widget: a member search whose
 * results lead to a correspondence challenge, a live page built by the live code, and a paged list
 * of public challenges to accept or withdraw. Searches and page requests go out through the
 * session's challenge service, and its signals return one row at a time (userFound, openChallenge)
 * followed by a finished signal. The search grid ends in one empty spare row: each found user is
 * written into it and a new spare row is appended, which resultCount leaves out. One window per
 * session is kept in g_window; its placement is restored when it is built and saved in done.
 */
#include "ui/challenge/frmopen.h"

#include "app/language.h"
#include "app/placement.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "ui/challenge/challengeline.h"
#include "ui/challenge/frmfragen.h"
#include "ui/challenge/livepage.h"
#include "ui/game/frmanfsenden.h"
#include "ui/main/formplacement.h"
#include "ui/main/translateform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace qv::ui {

namespace {

// QPointer becomes null once the window, deleted on close, is gone, so ShowOpenWindow then builds
// a new one.
QPointer<TfrmOpen> g_window;
// Key under which the window's placement is looked up, loaded and saved in settings.FormsNew.
const char* const kPlacementName = "FRMOPEN";

// Builds a read-only grid with one column per header key, each header translated by LookupText;
// whole rows are selected, one at a time, and each row is the font height plus 6 pixels tall.
QTableWidget* grid(QWidget* parent, const char* name, const QStringList& headerKeys)
{
    auto* g = new QTableWidget(0, int(headerKeys.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    QStringList headers;
    for (const QString& key : headerKeys)
        headers << app::LookupText(key);
    g->setHorizontalHeaderLabels(headers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range is set before the value, so a start value such as 5000 is not clamped to the spin
    // box's default maximum of 99 first.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

} // namespace

// Pages are added in the order search, live, public, which matches the Page values 0, 1 and 2;
// showPage uses each value as both the stack index and the button index.
TfrmOpen::TfrmOpen(net::ClientSession& session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmOpen"));
    setWindowTitle(QStringLiteral("Partie beginnen"));
    // Closing deletes the window, which also nulls g_window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* top = new QVBoxLayout(this);

    // Three big buttons choose the page; the pages have no tabs of their own.
    auto* bigRow = new QHBoxLayout;
    // names and captions are parallel arrays indexed by the loop counter i.
    const char* names[] = {"btnFern", "btnLive", "btnOffen"};
    const QString captions[] = {QStringLiteral("Offline-Spielmodus (Fernschach) "),
                                QStringLiteral("Online-Spielmodus (Live Schach)"),
                                QStringLiteral("offene Herausforderungen")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(captions[i], this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setMinimumHeight(48);
        // The tooltip shows the key that picks this page: 1, 2 or 3.
        b->setToolTip(QStringLiteral("%1").arg(i + 1));
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        // i is captured by value, so each button opens its own page.
        connect(b, &QPushButton::clicked, this, [this, i] { showPage(Page(i)); });
        bigRow->addWidget(b);
        pageButtons[std::size_t(i)] = b;
    }
    top->addLayout(bigRow);
    // Keys 1, 2, 3 choose the page; text fields keep their digits, as a
    // shortcut gives way to a field that takes the key.
    for (int i = 0; i < 3; ++i) {
        // Key codes for digits are consecutive, so Qt::Key_1 + i gives the keys 1, 2 and 3.
        auto* key = new QShortcut(QKeySequence(Qt::Key_1 + i), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, i] { showPage(Page(i)); });
    }
    pages = new QStackedWidget(this);
    top->addWidget(pages, 1);

    // --- search page
    auto* search = new QWidget(pages);
    search->setObjectName(QStringLiteral("tsFern"));
    auto* sl = new QVBoxLayout(search);
    auto* criteria = new QHBoxLayout;
    tabSuche = new QTabWidget(search);
    tabSuche->setObjectName(QStringLiteral("tabSuche"));
    // Every search field has a length limit and key filtering through eventFilter, and Return in
    // it starts a search.
    const auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->installEventFilter(this);
        connect(e, &QLineEdit::returnPressed, this, &TfrmOpen::btnSucheClick);
        return e;
    };
    edNick = edit("edNick", 15);
    edVorname = edit("edVorname", 30);
    edNachname = edit("edNachname", 30);
    edEmail = edit("edEmail", 50);
    auto* tNick = new QWidget(tabSuche);
    auto* tn = new QFormLayout(tNick);
    tn->addRow(app::LookupText(QStringLiteral("Nickname")) + QLatin1Char(':'), edNick);
    auto* tName = new QWidget(tabSuche);
    auto* tna = new QFormLayout(tName);
    tna->addRow(app::LookupText(QStringLiteral("Vorname")) + QLatin1Char(':'), edVorname);
    tna->addRow(app::LookupText(QStringLiteral("Nachname")) + QLatin1Char(':'), edNachname);
    auto* tMail = new QWidget(tabSuche);
    auto* tm = new QFormLayout(tMail);
    tm->addRow(app::LookupText(QStringLiteral("eMail")) + QLatin1Char(':'), edEmail);
    tabSuche->addTab(tNick, QStringLiteral("Nickname"));
    tabSuche->addTab(tName, QStringLiteral("Name"));
    tabSuche->addTab(tMail, QStringLiteral("eMail"));
    tNick->setObjectName(QStringLiteral("tsNickname"));
    tName->setObjectName(QStringLiteral("tsName"));
    tMail->setObjectName(QStringLiteral("tsEmail"));
    // Changing tabs empties all four fields, so only fields on the tab just chosen can carry
    // criteria into the next search.
    connect(tabSuche, &QTabWidget::currentChanged, this, &TfrmOpen::clearSearchFields);
    criteria->addWidget(tabSuche, 1);
    auto* limits = new QGridLayout;
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    edMinStaerke = spin(search, "edMinStaerke", 1, 10, 1);
    edMaxStaerke = spin(search, "edMaxStaerke", 1, 10, 10);
    edMinElo = spin(search, "edMinElo", 0, 5000, 1);
    edMaxElo = spin(search, "edMaxElo", 0, 5000, 5000);
    limits->addWidget(label("lbMinStaerke", QStringLiteral("Mindeststärke:")), 0, 0);
    limits->addWidget(edMinStaerke, 0, 1);
    limits->addWidget(label("lbMaxStaerke", QStringLiteral("Maximalstärke:")), 1, 0);
    limits->addWidget(edMaxStaerke, 1, 1);
    limits->addWidget(label("lbMinElo", QStringLiteral("Mindest-ELO:")), 0, 2);
    limits->addWidget(edMinElo, 0, 3);
    limits->addWidget(label("lbMaxElo", QStringLiteral("Maximal-ELO:")), 1, 2);
    limits->addWidget(edMaxElo, 1, 3);
    btnSuche = new QPushButton(QStringLiteral("&neue Suche starten"), search);
    btnSuche->setObjectName(QStringLiteral("btnSuche"));
    limits->addWidget(btnSuche, 2, 0, 1, 4);
    criteria->addLayout(limits);
    sl->addLayout(criteria);
    // Runs after either Elo box is edited: FixEloLimits takes both values by reference and both
    // boxes are set to what it leaves.
    const auto fixElo = [this] {
        int lo = edMinElo->value();
        int hi = edMaxElo->value();
        FixEloLimits(lo, hi);
        edMaxElo->setValue(hi);
        edMinElo->setValue(lo);
    };
    connect(edMinElo, &QSpinBox::editingFinished, this, fixElo);
    connect(edMaxElo, &QSpinBox::editingFinished, this, fixElo);

    // userFound fills these seven columns in this order; the e-mail is column 3, which the context
    // menu copies.
    sg = grid(search, "sg",
              {QStringLiteral("Nickname"), QStringLiteral("Vorname"), QStringLiteral("Nachname"),
               QStringLiteral("eMail"), QStringLiteral("Staerke"), QStringLiteral("ELO"),
               QStringLiteral("Lastlogin")});
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    sl->addWidget(sg, 1);
    auto* searchButtons = new QHBoxLayout;
    lbStatus = new QLabel(search);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    btnAnfrage = new QPushButton(QStringLiteral("&Anfrage schicken"), search);
    btnAnfrage->setObjectName(QStringLiteral("btnAnfrage"));
    searchButtons->addWidget(lbStatus, 1);
    searchButtons->addWidget(btnAnfrage);
    sl->addLayout(searchButtons);
    pages->addWidget(search);
    // The spare row that the first search result will be written into.
    addSpareRow();

    connect(btnSuche, &QPushButton::clicked, this, &TfrmOpen::btnSucheClick);
    connect(btnAnfrage, &QPushButton::clicked, this, &TfrmOpen::btnAnfrageClick);
    connect(sg, &QTableWidget::itemSelectionChanged, this, &TfrmOpen::updateSearchButtons);
    // A double click goes through the button's enabled state, so it checks the same things the
    // button does: no spare row and not one's own nick.
    connect(sg, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btnAnfrage->isEnabled()) btnAnfrageClick();
    });
    // The menu appears only over a real result row, never the spare row; choosing its entry copies
    // that row's e-mail column, if it has an item, to the clipboard.
    connect(sg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = sg->currentRow();
        if (row < 0 || row >= resultCount()) return;
        QMenu menu(this);
        QAction* copy = menu.addAction(app::LookupText(QStringLiteral("anfMailKopieren")));
        copy->setObjectName(QStringLiteral("mnuEmailClipboard"));
        if (menu.exec(sg->viewport()->mapToGlobal(at)) == copy && sg->item(row, 3))
            QApplication::clipboard()->setText(sg->item(row, 3)->text());
    });

    // --- live page: the live games code builds it
    livePage = CreateLiveChallengePage(session, pages);
    // Added second, so the live page sits at stack index 1, matching LivePage.
    pages->addWidget(livePage);

    // --- public challenges
    auto* open = new QWidget(pages);
    open->setObjectName(QStringLiteral("tsOffen"));
    auto* ol = new QVBoxLayout(open);
    auto* pageRow = new QHBoxLayout;
    auto* lbSeite = new QLabel(app::LookupText(QStringLiteral("Seite")), open);
    lbSeite->setObjectName(QStringLiteral("lbSeite"));
    cbSeite = new QComboBox(open);
    cbSeite->setObjectName(QStringLiteral("cbSeite"));
    // Only page "1" until openChallengePages reports how many pages there are.
    cbSeite->addItem(QStringLiteral("1"));
    lbVon = new QLabel(app::LookupText(QStringLiteral("anfSeiteVon")) + QStringLiteral(" 1"), open);
    lbVon->setObjectName(QStringLiteral("lbVon"));
    btnAktualisieren = new QPushButton(app::LookupText(QStringLiteral("anfAktualisieren")), open);
    btnAktualisieren->setObjectName(QStringLiteral("btnAktualisieren"));
    pageRow->addWidget(lbSeite);
    pageRow->addWidget(cbSeite);
    pageRow->addWidget(lbVon);
    pageRow->addStretch(1);
    pageRow->addWidget(btnAktualisieren);
    ol->addLayout(pageRow);
    sgOpenAnf = grid(open, "sgOpenAnf",
                     {QStringLiteral("von"), QStringLiteral("Farbe"), QStringLiteral("bedenkzeit"),
                      QStringLiteral("maxZeitueb"), QStringLiteral("BZaufsp"),
                      QStringLiteral("Thema"), QStringLiteral("gruss")});
    ol->addWidget(sgOpenAnf, 1);
    auto* openButtons = new QHBoxLayout;
    btnAusschreiben = new QPushButton(
        QStringLiteral("öffentliche Herausforderung au&sschreiben - hier klicken"), open);
    btnAusschreiben->setObjectName(QStringLiteral("btnAusschreiben"));
    btnAnnehmen = new QPushButton(app::LookupText(QStringLiteral("Herausforderungannehmen")), open);
    btnAnnehmen->setObjectName(QStringLiteral("btnAnnehmen"));
    // Stays disabled until updateOpenButtons finds a real challenge row selected.
    btnAnnehmen->setEnabled(false);
    openButtons->addWidget(btnAusschreiben);
    openButtons->addStretch(1);
    openButtons->addWidget(btnAnnehmen);
    ol->addLayout(openButtons);
    pages->addWidget(open);

    connect(btnAnnehmen, &QPushButton::clicked, this, &TfrmOpen::btnAnnehmenClick);
    connect(btnAusschreiben, &QPushButton::clicked, this, &TfrmOpen::btnAusschreibenClick);
    // Refresh fetches the page currently shown again.
    connect(btnAktualisieren, &QPushButton::clicked, this, [this] { requestOpenPage(m_openPage); });
    connect(sgOpenAnf, &QTableWidget::itemSelectionChanged, this, &TfrmOpen::updateOpenButtons);
    connect(sgOpenAnf, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btnAnnehmen->isEnabled()) btnAnnehmenClick();
    });
    // Choosing a page fetches it.
    connect(cbSeite, &QComboBox::activated, this,
            [this](int index) { requestOpenPage(index + 1); });

    // The service's replies fill the grids; connecting with this as context drops the connections
    // when the window is deleted.
    net::ChallengeService& c = session.challenges();
    connect(&c, &net::ChallengeService::userFound, this, &TfrmOpen::userFound);
    // The end of a search clears the "search running" status text.
    connect(&c, &net::ChallengeService::userSearchFinished, this, [this] { lbStatus->clear(); });
    connect(&c, &net::ChallengeService::openChallenge, this, &TfrmOpen::openChallenge);
    connect(&c, &net::ChallengeService::openChallengePages, this, &TfrmOpen::openChallengePages);
    connect(&c, &net::ChallengeService::openChallengesFinished, this,
            &TfrmOpen::openChallengesFinished);

    // Default size; a saved placement replaces it, otherwise the window is centred on the parent,
    // if there is one.
    resize(760, 520);
    TranslateForm(objectName(), this);
    const auto& settings = session.state().settings;
    if (app::FindPlacement(settings.FormsNew, app::FormPlacementId(QLatin1String(kPlacementName))))
        LoadFormPlacement(QLatin1String(kPlacementName), this, settings.FormsNew);
    else if (parent)
        move(parent->geometry().center() - rect().center());
    // The window always opens on the search page; the public list loads on first show.
    showPage(SearchPage);
}

// Checks only the button of the page shown, which also re-checks a checkable button that a click
// on the current page had just unchecked.
void TfrmOpen::showPage(Page page)
{
    pages->setCurrentIndex(int(page));
    for (int i = 0; i < 3; ++i)
        pageButtons[std::size_t(i)]->setChecked(i == int(page));
}

TfrmOpen::Page TfrmOpen::page() const
{
    return Page(pages->currentIndex());
}

// A live preselect goes to the live page. Otherwise the nick tab is used, with the nick cut to the
// field's 15 characters, and a search starts at once unless the nick is empty.
void TfrmOpen::preselect(const QString& nick, bool live)
{
    if (live) {
        showPage(LivePage);
        PreselectLiveUser(livePage, nick);
        return;
    }
    showPage(SearchPage);
    tabSuche->setCurrentIndex(0);
    edNick->setText(nick.left(15));
    if (!nick.isEmpty()) btnSucheClick();
}

// Only the first show loads page 1 of the public challenges; m_openLoaded keeps later shows from
// reloading and resetting the page.
void TfrmOpen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_openLoaded) {
        m_openLoaded = true;
        requestOpenPage(1);
    }
}

// Accept and reject both pass through done, so the placement is saved however the window is
// closed.
void TfrmOpen::done(int result)
{
    SaveFormPlacement(QLatin1String(kPlacementName), this, m_session.state().settings.FormsNew);
    QDialog::done(result);
}

// Swallows printable keys that SearchFieldValid refuses for the watched field and shows
// "nurbuchst" in the status line. Keys with Ctrl or Alt and non-printing keys such as Backspace or
// the arrows always pass.
bool TfrmOpen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // The keys the search itself allows: letters, digits, ".", "_", "*"
        // and "-" (names also umlauts, the e-mail "@" and "+").
        const bool name = watched == edVorname || watched == edNachname;
        // The second argument marks the first and last name fields, the third the e-mail field.
        if (printable && !SearchFieldValid(text, name, watched == edEmail)) {
            lbStatus->setText(app::LookupText(QStringLiteral("nurbuchst")));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOpen::clearSearchFields()
{
    for (QLineEdit* e : {edNick, edVorname, edNachname, edEmail})
        e->clear();
}

void TfrmOpen::addSpareRow()
{
    sg->insertRow(sg->rowCount());
}

// Counts rows without the spare row, never below zero: 3 rows mean 2 results, and 0 rows mean 0.
int TfrmOpen::resultCount() const
{
    return std::max(0, sg->rowCount() - 1);
}

QString TfrmOpen::status() const
{
    return lbStatus->text();
}

// Checks the trimmed nick, last name and first name in that order. The first one refused is named
// in the status line, gets the focus and stops the search; the e-mail is checked only by the key
// filter. Otherwise the grid is cut back to one spare row and the criteria are sent.
void TfrmOpen::btnSucheClick()
{
    const std::pair<QLineEdit*, bool> checked[] = {
        {edNick, false}, {edNachname, true}, {edVorname, true}};
    for (const auto& [e, name] : checked) {
        if (!SearchFieldValid(e->text().trimmed(), name)) {
            const QString header = e == edNick       ? QStringLiteral("Nickname")
                                   : e == edNachname ? QStringLiteral("Nachname")
                                                     : QStringLiteral("Vorname");
            lbStatus->setText(app::LookupText(header) + QStringLiteral(": ") +
                              app::LookupText(QStringLiteral("nurbuchst")));
            e->setFocus();
            return;
        }
    }
    const QString criteria = SearchCriteria(edNick->text(), edNachname->text(), edVorname->text(),
                                            edMinStaerke->value(), edMaxStaerke->value(),
                                            edEmail->text(), edMinElo->value(), edMaxElo->value());
    // Dropping all rows before adding the spare row leaves results from an earlier search nowhere
    // in the grid.
    sg->setRowCount(0);
    addSpareRow();
    updateSearchButtons();
    lbStatus->setText(app::LookupText(QStringLiteral("Suchelaeuft")));
    m_session.challenges().searchUsers(criteria);
}

// Writes the reply into the spare last row and appends a new spare row; absent numbers show as
// empty cells. With 3 rows (2 results and the spare), row 2 is filled, giving 4 rows and
// resultCount 3.
void TfrmOpen::userFound(const protocol::reply::UserFound& u)
{
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    const auto n = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString(); };
    const int row = sg->rowCount() - 1;
    const QString columns[] = {q(u.nick),     q(u.firstName), q(u.lastName), q(u.email),
                               n(u.strength), n(u.elo),       q(u.lastLogin)};
    for (int c = 0; c < 7; ++c)
        sg->setItem(row, c, new QTableWidgetItem(columns[c]));
    addSpareRow();
    updateSearchButtons();
}

// Enabled only when a real result row is selected and its nick differs from one's own, ignoring
// case; the spare row never qualifies because its index equals resultCount.
void TfrmOpen::updateSearchButtons()
{
    const int row = sg->currentRow();
    const bool selected =
        !sg->selectedItems().isEmpty() || (row >= 0 && sg->selectionModel()->isRowSelected(row));
    QString nick;
    if (selected && row >= 0 && row < resultCount() && sg->item(row, 0))
        nick = sg->item(row, 0)->text();
    btnAnfrage->setEnabled(!nick.isEmpty() &&
                           nick.compare(m_session.state().settings.Nick, Qt::CaseInsensitive) != 0);
}

// The same row checks as updateSearchButtons, repeated because a call can come from a double
// click.
void TfrmOpen::btnAnfrageClick()
{
    const int row = sg->currentRow();
    if (row < 0 || row >= resultCount() || !sg->item(row, 0)) return;
    Challenge(this, m_session, sg->item(row, 0)->text());
}

// --- public challenges ----------------------------------------------------------

void TfrmOpen::requestOpenPage(int page)
{
    // The page is at least 1 and is kept for refreshing and for reloading after an accept. The
    // grid is emptied first, so only rows of this request arrive; page 2 is requested as "2;".
    m_openPage = std::max(1, page);
    sgOpenAnf->setRowCount(0);
    updateOpenButtons();
    m_session.challenges().requestOpenChallenges(QString::number(m_openPage) + QLatin1Char(';'));
}

// Adds one row per reply: the reply's fields, in the order of the line, become the shown columns
// through OpenChallengeColumns.
void TfrmOpen::openChallenge(const protocol::reply::OpenChallenge& c)
{
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    const auto n = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString(); };
    // The columns are made from the row's fields in the order of the line.
    const QStringList fields{q(c.challengeId), q(c.challenger), q(c.colour), n(c.days), n(c.moves),
                             n(c.overruns),    n(c.saving),     q(c.theme),  q(c.text)};
    const int row = sgOpenAnf->rowCount();
    sgOpenAnf->insertRow(row);
    const QStringList columns = OpenChallengeColumns(fields);
    for (int c = 0; c < columns.size(); ++c)
        sgOpenAnf->setItem(row, c, new QTableWidgetItem(columns.at(c)));
    // The trimmed challenge id is kept under UserRole in column 0 for openChallengeIds and
    // btnAnnehmenClick; the placeholder row has no such id.
    sgOpenAnf->item(row, 0)->setData(Qt::UserRole, fields.value(0).trimmed());
}

// Rebuilds the page box as 1..count, with count at least 1, and clamps the current page to it. If
// the current page is 5 and 3 pages are reported, page 3 is selected at index 2.
void TfrmOpen::openChallengePages(int pages)
{
    const int count = std::max(1, pages);
    // Blocked so clearing and refilling the box fires none of its signals.
    const QSignalBlocker block(cbSeite);
    cbSeite->clear();
    for (int i = 1; i <= count; ++i)
        cbSeite->addItem(QString::number(i));
    m_openPage = std::min(m_openPage, count);
    cbSeite->setCurrentIndex(m_openPage - 1);
    lbVon->setText(app::LookupText(QStringLiteral("anfSeiteVon")) + QLatin1Char(' ') +
                   QString::number(count));
}

// An empty list gets one placeholder row that spans all columns. It has no id, so it can never be
// accepted and openChallengeIds skips it.
void TfrmOpen::openChallengesFinished()
{
    if (sgOpenAnf->rowCount() == 0) {
        sgOpenAnf->insertRow(0);
        sgOpenAnf->setItem(
            0, 0, new QTableWidgetItem(app::LookupText(QStringLiteral("keineOffenenAnf"))));
        sgOpenAnf->setSpan(0, 0, 1, sgOpenAnf->columnCount());
    }
    sgOpenAnf->resizeColumnsToContents();
    updateOpenButtons();
}

QStringList TfrmOpen::openChallengeIds() const
{
    QStringList ids;
    for (int r = 0; r < sgOpenAnf->rowCount(); ++r)
        if (QTableWidgetItem* i = sgOpenAnf->item(r, 0);
            i && !i->data(Qt::UserRole).toString().isEmpty())
            ids << i->data(Qt::UserRole).toString();
    return ids;
}

// Returns empty when there is no current row, when the row is the placeholder or has no id, or
// when the current row is not also selected; otherwise returns the text of column 0.
QString TfrmOpen::selectedOpenChallenger() const
{
    const int row = sgOpenAnf->currentRow();
    QTableWidgetItem* i = row >= 0 ? sgOpenAnf->item(row, 0) : nullptr;
    if (!i || i->data(Qt::UserRole).toString().isEmpty() ||
        !sgOpenAnf->selectionModel()->isRowSelected(row))
        return {};
    return i->text();
}

// The button works only with a real challenge selected and while m_sending holds no sending
// dialog. When the challenge is one's own, the caption turns to withdraw, but the click still
// sends the same accept request with the id.
void TfrmOpen::updateOpenButtons()
{
    const QString challenger = selectedOpenChallenger();
    btnAnnehmen->setEnabled(!challenger.isEmpty() && !m_sending);
    const bool own = challenger.compare(m_session.state().settings.Nick, Qt::CaseInsensitive) == 0;
    btnAnnehmen->setText(app::LookupText(own ? QStringLiteral("Herausforderungzurückziehen")
                                             : QStringLiteral("Herausforderungannehmen")));
}

// Shows the sending dialog, modal to this window, and sends the selected challenge's id as "id;".
void TfrmOpen::btnAnnehmenClick()
{
    const int row = sgOpenAnf->currentRow();
    if (selectedOpenChallenger().isEmpty()) return;
    const QString id = sgOpenAnf->item(row, 0)->data(Qt::UserRole).toString();
    m_sending = new TfrmAnfSenden(m_session.challenges(), this);
    m_sending->setWindowModality(Qt::WindowModal);
    // Once the server answered, the list and the game list catch up.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        &m_session.challenges(), &net::ChallengeService::sendingReply, this,
        [this, once] {
            QObject::disconnect(*once);
            // The game list is pushed at once, then the current page of challenges is fetched
            // again.
            m_session.games().sendNow();
            requestOpenPage(m_openPage);
        },
        Qt::QueuedConnection);
    m_sending->show();
    // Disabled at once, so a second click before the answer arrives cannot send again.
    btnAnnehmen->setEnabled(false);
    m_session.challenges().acceptOpenChallenge(id + QLatin1Char(';'));
}

void TfrmOpen::btnAusschreibenClick()
{
    // An empty nick makes Challenge open a public challenge.
    Challenge(this, m_session, QString());
}

// --- entry points -----------------------------------------------------------------

TfrmOpen* ShowOpenWindow(net::ClientSession& session, const QString& nick, bool livePage,
                         QWidget* parent)
{
    // One window per session (a second session exists only in tests).
    if (!g_window || &g_window->session() != &session) g_window = new TfrmOpen(session, parent);
    // Preselects only when there is something to preselect, so a plain call keeps the page the
    // user left.
    if (!nick.isEmpty() || livePage) g_window->preselect(nick, livePage);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

// Returns the current window, or null when none exists or it has been closed.
TfrmOpen* OpenWindow()
{
    return g_window;
}

} // namespace qv::ui
