/*
 * A search window with four modes in one dialog: game search, live games, themes and the rating
 * list. The filter fields are turned into ';'-separated request texts by the SView helpers and
 * sent through the session's search service. Result rows come back as signals and are appended to
 * a grid that always keeps one empty spare row at its end. Showing a row goes through callbacks
 * registered from outside: a game viewer, a theme board opener, or the user info. While a game is
 * being fetched, a loading panel blocks closing until the "PSX" end code arrives, a timeout fires
 * or the link drops. One shared window is kept in g_window: ShowGameSearch reuses it, and
 * PickTheme runs it modally and then deletes it.
 */
#include "ui/aux/frmsview.h"

#include "app/appinfo.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "ui/aux/frmuinfo.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"
#include "ui/main/windowslots.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// A QPointer so that it reads null once the window has deleted itself on close (WA_DeleteOnClose),
// which lets the entry points create a fresh one.
QPointer<TfrmSView> g_window;
// Set by SetServerGameViewer; while it is empty, btnoClick only writes a trace for games.
ServerGameViewer g_viewer;
// Set by SetThemeBoardOpener; while it is empty, a theme is only traced.
ThemeBoardOpener g_themeOpener;

// After 30 seconds without the game, the loading wait ends and the window closes.
constexpr int kLoadingTimeoutMs = 30000;

QString lang(const char* key)
{
    return app::LookupText(QString::fromUtf8(key));
}

// Fields in the request texts are separated by ';', so each ';' inside a field is sent as "\;":
// "a;b" becomes "a\;b".
QString escaped(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char(';'), QStringLiteral("\\;"));
}

// Used for watch requests: " 12a3" gives "123". No digit gives an empty string, and the callers
// skip that row.
QString digitsOnly(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit()) out += c;
    return out;
}

} // namespace

// Builds "selection;page;first;[second;]filter;". Only selection 2 carries the second field, and
// an empty page becomes "1". Example: (2, "", "x", "y", 3) gives "2;1;x;y;3;". The result is empty
// when first is empty, or when selection is 2 and second is empty; search() then shows
// "msgdatagef".
QString SViewGameRequest(int selection, const QString& page, const QString& first,
                         const QString& second, int resultFilter)
{
    if (first.isEmpty() || (selection == 2 && second.isEmpty())) return {};
    QString text = QString::number(selection) + QLatin1Char(';') +
                   (page.isEmpty() ? QStringLiteral("1") : page) + QLatin1Char(';') +
                   escaped(first) + QLatin1Char(';');
    if (selection == 2) text += escaped(second) + QLatin1Char(';');
    return text + QString::number(resultFilter) + QLatin1Char(';');
}

// Builds "page;short;name;moves", with no ';' at the end. Empty filter fields stay as empty
// fields, e.g. "1;;;".
QString SViewThemeRequest(const QString& page, const QString& shortName, const QString& name,
                          const QString& moves)
{
    return (page.isEmpty() ? QStringLiteral("1") : page) + QLatin1Char(';') + escaped(shortName) +
           QLatin1Char(';') + escaped(name) + QLatin1Char(';') + escaped(moves);
}

// Takes the second space-separated word of each item, so an item "a b c" gives "b". Items with
// fewer words are skipped, and each kept word is followed by a space.
QString SViewThemeMoves(const QString& list)
{
    QString out;
    for (const std::string& item : protocol::reply::ThemeRow::MoveItems(list.toStdString())) {
        const QString move =
            QString::fromStdString(item).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1);
        if (!move.isEmpty()) out += move + QLatin1Char(' ');
    }
    return out;
}

// Splits at the first '-' and trims both sides: "x - y" gives ("x", "y"). A missing part becomes
// an empty string through QStringList::value.
QPair<QString, QString> SViewLivePlayers(const QString& players)
{
    const QStringList parts = players.split(QLatin1Char('-'));
    return {parts.value(0).trimmed(), parts.value(1).trimmed()};
}

// Writes fixed PGN headers with CRLF line ends and then numbers the moves. Each even index gets
// "n." in front, so "e4 e5 Nf3" becomes "1.e4 e5 2.Nf3".
QString SViewThemePgn(const QString& moves)
{
    const QString crlf = QStringLiteral("\r\n");
    QString pgn = QStringLiteral("[Event \"Quorvel Thema\"]") + crlf +
                  QStringLiteral("[Site \"?\"]") + crlf + QStringLiteral("[Date \"2006.02.04\"]") +
                  crlf + QStringLiteral("[White \"w\"]") + crlf + QStringLiteral("[Black \"s\"]") +
                  crlf + QStringLiteral("[Result \"*\"]") + crlf + QStringLiteral("[Annotator \"") +
                  app::applicationTitle() + QStringLiteral(" -> ") +
                  QStringLiteral("https://www.quorvel.de") + QStringLiteral("\"]") + crlf + crlf;
    const QStringList list = moves.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) pgn += QLatin1Char(' ');
        if (i % 2 == 0) pgn += QString::number(i / 2 + 1) + QLatin1Char('.');
        pgn += list[i];
    }
    return pgn;
}

// --- TfrmSView ------------------------------------------------------------------

TfrmSView::TfrmSView(net::ClientSession& session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmSView"));
    // Closing frees the window, and g_window then reads null. PickTheme turns this off for its
    // modal run.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    // The game filter.
    auto* partien = new QWidget(this);
    partien->setObjectName(QStringLiteral("partien"));
    // Its index plus one is the selection number (1..4) that filterLayout and search() use.
    cbwahl = new QComboBox(partien);
    cbwahl->setObjectName(QStringLiteral("cbwahl"));
    cbwahl->addItems({QStringLiteral("alle Partien von:"), QStringLiteral("alle Partien zwischen:"),
                      QStringLiteral("Partie mit ID:"), QStringLiteral("Partien aus Turnier:")});
    ed1 = new QLineEdit(partien);
    ed1->setObjectName(QStringLiteral("ed1"));
    lbColon = new QLabel(QStringLiteral(":"), partien);
    ed2 = new QLineEdit(partien);
    ed2->setObjectName(QStringLiteral("ed2"));
    lbErgebnis = new QLabel(QStringLiteral("Ergebnisfilter:"), partien);
    lbErgebnis->setObjectName(QStringLiteral("lbErgebnis"));
    cbErgebnis = new QComboBox(partien);
    cbErgebnis->setObjectName(QStringLiteral("cbErgebnis"));
    // These six entries are fixed. filterLayout adds two more only for selection 1, and the index
    // is sent as the result filter.
    cbErgebnis->addItems({QStringLiteral("alle Partien"), QStringLiteral("laufende Partien"),
                          QStringLiteral("beendete Partien"), QStringLiteral("1-0"),
                          QStringLiteral("1/2-1/2"), QStringLiteral("0-1")});
    auto* pl = new QHBoxLayout(partien);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(cbwahl);
    pl->addWidget(ed1, 1);
    pl->addWidget(lbColon);
    pl->addWidget(ed2, 1);
    pl->addSpacing(12);
    pl->addWidget(lbErgebnis);
    pl->addWidget(cbErgebnis);

    // The theme filter.
    auto* themen = new QWidget(this);
    themen->setObjectName(QStringLiteral("themen"));
    auto* tg = new QGridLayout(themen);
    tg->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(
        QStringLiteral("Filter  -  (Benutzen Sie den * als Platzhalter , z.B. *Sizilianisch*)"),
        themen);
    hint->setObjectName(QStringLiteral("lbFilterHint"));
    edKurz = new QLineEdit(themen);
    edKurz->setObjectName(QStringLiteral("edKurz"));
    edName = new QLineEdit(themen);
    edName->setObjectName(QStringLiteral("edName"));
    edZuege = new QLineEdit(themen);
    edZuege->setObjectName(QStringLiteral("edZuege"));
    auto* lbKurz = new QLabel(QStringLiteral("ECO/Kurz"), themen);
    lbKurz->setObjectName(QStringLiteral("lbKurz"));
    auto* lbName = new QLabel(QStringLiteral("Name"), themen);
    lbName->setObjectName(QStringLiteral("lbName"));
    auto* lbZuege = new QLabel(QStringLiteral("Züge (ohne Zugnr. z.B. g3 Sc6 Lg2)"), themen);
    lbZuege->setObjectName(QStringLiteral("lbZuege"));
    tg->addWidget(hint, 0, 0, 1, 3);
    tg->addWidget(lbKurz, 1, 0);
    tg->addWidget(lbName, 1, 1);
    tg->addWidget(lbZuege, 1, 2);
    tg->addWidget(edKurz, 2, 0);
    tg->addWidget(edName, 2, 1);
    tg->addWidget(edZuege, 2, 2);
    tg->setColumnStretch(1, 2);
    tg->setColumnStretch(2, 2);

    // Page 0 holds the game filter and page 1 the theme filter; openMode picks the page by mode.
    m_filter = new QStackedWidget(this);
    m_filter->addWidget(partien);
    m_filter->addWidget(themen);

    // The page bar.
    m_pageBar = new QWidget(this);
    auto* lbSeite = new QLabel(QStringLiteral("Seite"), m_pageBar);
    lbSeite->setObjectName(QStringLiteral("lbSeite"));
    cbSeite = new QComboBox(m_pageBar);
    cbSeite->setObjectName(QStringLiteral("cbSeite"));
    cbSeite->setMinimumWidth(60);
    lbAnz = new QLabel(QStringLiteral(" / 1"), m_pageBar);
    lbAnz->setObjectName(QStringLiteral("lbAnz"));
    btnPrev = new QPushButton(QStringLiteral("<"), m_pageBar);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext = new QPushButton(QStringLiteral(">"), m_pageBar);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    for (QPushButton* b : {btnPrev, btnNext})
        b->setFixedWidth(30);
    btnSearch = new QPushButton(QStringLiteral("Partien suchen"), m_pageBar);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAutoDefault(false);
    auto* bl = new QHBoxLayout(m_pageBar);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(lbSeite);
    bl->addWidget(cbSeite);
    bl->addWidget(lbAnz);
    bl->addWidget(btnPrev);
    bl->addWidget(btnNext);
    bl->addStretch(1);
    bl->addWidget(btnSearch);

    // Every mode uses these five columns. In Themes the hidden column 4 keeps the raw move list.
    sg = new QTableWidget(0, 5, this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(20);
    sg->horizontalHeader()->setStretchLastSection(false);
    sg->installEventFilter(this);
    // A child of sg so that it lies over the grid. Its visibility is the loading() state that the
    // buttons and the close check read.
    m_loadingPanel = new QLabel(QStringLiteral("Lade Partie ..."), sg);
    m_loadingPanel->setObjectName(QStringLiteral("pnlLaden"));
    m_loadingPanel->setAlignment(Qt::AlignCenter);
    m_loadingPanel->setStyleSheet(
        QStringLiteral("background: #fff8d0; border: 1px solid #a08000; padding: 12px;"));
    m_loadingPanel->hide();
    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setSingleShot(true);
    m_loadingTimer->setInterval(kLoadingTimeoutMs);
    // A game that never came does not keep the window: the wait ends and
    // the window closes, as its caption promised.
    connect(m_loadingTimer, &QTimer::timeout, this, [this] {
        endLoading();
        close();
    });

    btnWatch = new QPushButton(QStringLiteral("Beobachtungsliste"), this);
    btnWatch->setObjectName(QStringLiteral("btnWatch"));
    // Only visible in game search and outside picker mode (see openMode and setPicker).
    m_watchMenu = new QMenu(btnWatch);
    QAction* one =
        m_watchMenu->addAction(QStringLiteral("&ausgewählte Partie in Beobachtungsliste einfügen"));
    one->setObjectName(QStringLiteral("mnuWatchOne"));
    QAction* all = m_watchMenu->addAction(QStringLiteral(
        "alle gefundenen Partien in Beobachtungsliste &einfügen (nur die der aktuellen Seite!)"));
    all->setObjectName(QStringLiteral("mnuWatchAll"));
    connect(one, &QAction::triggered, this, &TfrmSView::watchSelected);
    connect(all, &QAction::triggered, this, &TfrmSView::watchAll);
    btnWatch->setMenu(m_watchMenu);
    btnOK = new QPushButton(QStringLiteral("Übernehmen"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btno = new QPushButton(QStringLiteral("Partie anzeigen"), this);
    btno->setObjectName(QStringLiteral("btno"));
    btnclose = new QPushButton(QStringLiteral("S&chließen"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    // No auto-default, so Return presses no button. eventFilter handles Return instead.
    for (QPushButton* b : {btnWatch, btnOK, btno, btnclose})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    // btnOK takes the place of btnWatch.
    bottom->addWidget(btnWatch);
    bottom->addWidget(btnOK);
    bottom->addStretch(1);
    bottom->addWidget(btno);
    bottom->addWidget(btnclose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_pageBar);
    layout->addWidget(sg, 1);
    layout->addLayout(bottom);
    resize(640, 520);

    // Return in any filter field starts a search through eventFilter.
    for (QLineEdit* e : {ed1, ed2, edKurz, edName, edZuege})
        e->installEventFilter(this);

    TranslateForm(objectName(), this);
    // clearGrid builds the headings for the current m_mode and the spare row. setPages then starts
    // the page list at one page.
    clearGrid();
    setPages(QStringLiteral("1"));
    connectServices();
    filterLayout();
}

void TfrmSView::connectServices()
{
    net::SearchService& s = m_session.search();
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    // Each row handler adds a row only in its own mode, so a late answer from another mode's
    // search is dropped.
    connect(&s, &net::SearchService::gameRow, this, [this, q](const protocol::reply::GameRow& r) {
        if (m_mode == GameSearch)
            addRow({q(r.gameId), q(r.white), q(r.black), QString::number(r.moves), q(r.result)});
    });
    // Column 3 shows the extracted moves, which btnoClick counts. Column 4 keeps the raw list
    // hidden.
    connect(&s, &net::SearchService::themeRow, this, [this, q](const protocol::reply::ThemeRow& r) {
        if (m_mode == Themes)
            addRow({QString::number(r.number), q(r.eco), q(r.name), SViewThemeMoves(q(r.moves)),
                    q(r.moves)});
    });
    connect(&s, &net::SearchService::ratingRow, this,
            [this, q](const protocol::reply::RatingRow& r) {
                if (m_mode == RatingList)
                    addRow({QString::number(r.rank), q(r.nick), QString::number(r.elo),
                            QString::number(r.games)});
            });
    // The reported page count rebuilds the page list and keeps the current page where it still
    // fits.
    connect(&s, &net::SearchService::searchPages, this,
            [this](const QString&, int pages) { setPages(QString::number(pages)); });
    connect(&s, &net::SearchService::searchEnded, this, &TfrmSView::searchEnded);
    // A dropped link brings no game any more.
    connect(&m_session.session(), &net::SessionService::connectedChanged, this,
            [this](bool connected) {
                // Without a connection no game comes any more, so the wait ends at once instead of
                // after the timeout.
                if (!connected && loading()) endLoading();
            });
    connect(&m_session.live(), &net::LiveService::liveGameRow, this, &TfrmSView::liveRow);
    connect(cbwahl, &QComboBox::currentIndexChanged, this, &TfrmSView::filterLayout);
    // activated fires only on a user's choice, and setPages blocks signals while it rebuilds, so
    // only a user's choice starts a search.
    connect(cbSeite, &QComboBox::activated, this, [this] { search(); });
    connect(btnPrev, &QPushButton::clicked, this, &TfrmSView::btnPrevClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmSView::btnNextClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmSView::btnSearchClick);
    connect(btno, &QPushButton::clicked, this, &TfrmSView::btnoClick);
    // Picker mode: column 0 becomes the picked theme number and column 2 its name. accept() ends
    // the exec in PickTheme, which reads both values.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row < 0) return;
        m_picked = sg->item(row, 0)->text().trimmed().toInt();
        m_pickedName = sg->item(row, 2)->text();
        accept();
    });
    connect(btnclose, &QPushButton::clicked, this, &QWidget::close);
    connect(sg, &QTableWidget::itemSelectionChanged, this, &TfrmSView::updateButtons);
    // A double click acts like the show button, and only when that button is enabled.
    connect(sg, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btno->isEnabled()) btnoClick();
    });
}

void TfrmSView::openMode(Mode mode)
{
    // Game search waits for the user. Live games are requested at once when logged in, and Themes
    // and the rating list search the current page at once.
    m_mode = mode;
    m_filter->setVisible(mode == GameSearch || mode == Themes);
    m_filter->setCurrentIndex(mode == Themes ? 1 : 0);
    m_pageBar->setVisible(mode != LiveGames);
    btnWatch->setVisible(mode == GameSearch);
    btnOK->setVisible(false);
    btnclose->setText(app::LookupText(QStringLiteral("svSchliessen")));
    switch (mode) {
    case GameSearch:
        setWindowTitle(app::LookupText(QStringLiteral("svTitelPartien")));
        btnSearch->setText(app::LookupText(QStringLiteral("svPartienSuchen")));
        btno->setText(app::LookupText(QStringLiteral("svPartieAnzeigen")));
        break;
    case LiveGames:
        setWindowTitle(app::LookupText(QStringLiteral("svTitelLive")));
        btno->setText(app::LookupText(QStringLiteral("svPartieOeffnen")));
        break;
    case Themes:
        setWindowTitle(app::LookupText(QStringLiteral("svTitelThemen")));
        btnSearch->setText(app::LookupText(QStringLiteral("svThemenSuchen")));
        btno->setText(app::LookupText(QStringLiteral("svThemaAnzeigen")));
        break;
    case RatingList:
        setWindowTitle(app::LookupText(QStringLiteral("svTitelRangliste")));
        btnSearch->setText(app::LookupText(QStringLiteral("svSeiteAnzeigen")));
        btno->setText(app::LookupText(QStringLiteral("svUserinfo")));
        break;
    }
    // The columns' widths by mode; the count columns are a little wider
    // than the original's so that their headings fit this font.
    if (mode == GameSearch) {
        const int widths[] = {70, 110, 110, 75, 70};
        for (int i = 0; i < 5; ++i)
            sg->setColumnWidth(i, widths[i]);
    } else if (mode == Themes) {
        // The width 0 goes to column 4, which is hidden below for these modes.
        const int widths[] = {40, 56, 220, 350, 0};
        for (int i = 0; i < 5; ++i)
            sg->setColumnWidth(i, widths[i]);
    } else if (mode == RatingList) {
        const int widths[] = {50, 150, 50, 95, 0};
        for (int i = 0; i < 5; ++i)
            sg->setColumnWidth(i, widths[i]);
    }
    sg->setColumnHidden(4, mode == Themes || mode == RatingList);
    clearGrid();
    filterLayout();
    if (mode == LiveGames) {
        if (requireLogin()) m_session.live().requestLiveGames();
    } else if (mode == Themes || mode == RatingList) {
        search();
    }
}

// Picker mode shows "Übernehmen", hides the watch list button and names the close button
// "Abbruch". Turning the mode off leaves the close button's text for openMode to set again.
void TfrmSView::setPicker(bool on)
{
    m_picker = on;
    btnOK->setVisible(on);
    btnWatch->setVisible(!on && m_mode == GameSearch);
    if (on) btnclose->setText(QStringLiteral("Abbruch"));
    updateButtons();
}

bool TfrmSView::loading() const
{
    return m_loadingPanel->isVisible();
}

// Returns cell c of each row whose id cell is non-empty, so the spare row is left out. A missing
// item gives an empty string.
QStringList TfrmSView::column(int c) const
{
    QStringList out;
    for (int r = 0; r < sg->rowCount(); ++r)
        if (sg->item(r, 0) && !sg->item(r, 0)->text().isEmpty())
            out.append(sg->item(r, c) ? sg->item(r, c)->text() : QString());
    return out;
}

// The current page plus lbAnz's text: "2" and " / 5" give "2 / 5".
QString TfrmSView::pageText() const
{
    return cbSeite->currentText() + lbAnz->text();
}

// clearContents keeps the rows, so the count is cut to one row and new items are set. Live games
// share the game search headings.
void TfrmSView::clearGrid()
{
    sg->clearContents();
    // One empty spare row that the next line fills.
    sg->setRowCount(1);
    QStringList header;
    switch (m_mode) {
    case GameSearch:
    case LiveGames:
        header = {lang("ID"), lang("weiss"), lang("schwarz"), lang("AnzZüge"), lang("Ergebnis")};
        break;
    case Themes:
        header = {lang("ID"), QStringLiteral("ECO/Kurz"), QStringLiteral("Name"),
                  QStringLiteral("Züge"), QString()};
        break;
    case RatingList:
        header = {QStringLiteral("Platz"), QStringLiteral("Name"), QStringLiteral("Elo"),
                  QStringLiteral("Anz.gewertet"), QString()};
        break;
    }
    sg->setHorizontalHeaderLabels(header);
    for (int c = 0; c < 5; ++c)
        sg->setItem(0, c, new QTableWidgetItem);
    updateButtons();
}

// Fills the spare last row and then inserts a new empty one below it. After clearGrid, rowCount is
// 1; the first addRow fills row 0 and leaves rowCount at 2.
void TfrmSView::addRow(const QStringList& cells)
{
    const int row = sg->rowCount() - 1;
    for (int c = 0; c < 5; ++c)
        sg->item(row, c)->setText(cells.value(c));
    sg->insertRow(row + 1);
    for (int c = 0; c < 5; ++c)
        sg->setItem(row + 1, c, new QTableWidgetItem);
}

// The count is at least 1, so text that is not a number gives one page. The current page is kept
// but clamped: page 4 with a count of 3 becomes page 3. Signals are blocked so that the rebuild
// fires no search.
void TfrmSView::setPages(const QString& count)
{
    const int n = std::max(1, count.trimmed().toInt());
    const int current = std::max(
        1, cbSeite->currentText().trimmed().isEmpty() ? 1 : cbSeite->currentText().toInt());
    const QSignalBlocker block(cbSeite);
    cbSeite->clear();
    for (int i = 1; i <= n; ++i)
        cbSeite->addItem(QString::number(i));
    cbSeite->setCurrentIndex(std::min(n, current) - 1);
    lbAnz->setText(QStringLiteral(" / ") + QString::number(n));
}

// Returns -1 when nothing is selected or when the selected row has an empty id, such as the spare
// row.
int TfrmSView::selectedRow() const
{
    const auto rows = sg->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    const int row = rows.first().row();
    const QTableWidgetItem* id = sg->item(row, 0);
    return id && !id->text().trimmed().isEmpty() ? row : -1;
}

// Show and watch are also blocked during loading. "Übernehmen" only needs a row.
void TfrmSView::updateButtons()
{
    const bool on = selectedRow() >= 0;
    btno->setEnabled(on && !loading());
    btnWatch->setEnabled(on && !loading());
    btnOK->setEnabled(on);
}

// Only selection 2 shows the second field. Selection 3 (a game id) has no result filter. For
// selection 1, "gewonnen" and "verloren" are added as entries 6 and 7; the count check keeps them
// from being added twice. Any other selection removes them.
void TfrmSView::filterLayout()
{
    const int sel = cbwahl->currentIndex() + 1;
    ed2->setVisible(sel == 2);
    lbColon->setVisible(sel == 2);
    const bool filter = sel == 1 || sel == 2 || sel == 4;
    lbErgebnis->setVisible(filter);
    cbErgebnis->setVisible(filter);
    if (sel == 1 && cbErgebnis->count() == 6) {
        cbErgebnis->addItem(lang("gewonnen"));
        cbErgebnis->addItem(lang("verloren"));
    } else if (sel != 1) {
        while (cbErgebnis->count() > 6)
            cbErgebnis->removeItem(6);
    }
    // Resets to "alle Partien" when the filter is hidden, or when the current entry was just
    // removed and no index is left.
    if (!filter || cbErgebnis->currentIndex() < 0) cbErgebnis->setCurrentIndex(0);
}

bool TfrmSView::requireLogin()
{
    // Logged out: the message is shown and false is returned, and every caller stops.
    if (m_session.session().isLoggedIn()) return true;
    ShowMessage(this, lang("Verbindungunterbr"));
    return false;
}

void TfrmSView::search()
{
    const QString page = cbSeite->currentText().trimmed();
    switch (m_mode) {
    case GameSearch: {
        // The trimmed text is written back, so the request and the shown fields agree.
        ed1->setText(ed1->text().trimmed());
        ed2->setText(ed2->text().trimmed());
        const int sel = cbwahl->currentIndex() + 1;
        // "Partie mit ID:" has no result filter.
        const int filter = sel == 3 ? 0 : std::max(0, cbErgebnis->currentIndex());
        const QString text = SViewGameRequest(sel, page, ed1->text(), ed2->text(), filter);
        if (text.isEmpty()) {
            ShowMessage(this, lang("msgdatagef"));
            return;
        }
        // The fields are checked before the login, and the grid is cleared only after both checks
        // pass, so the old rows stay after a refused search.
        if (!requireLogin()) return;
        clearGrid();
        m_session.search().searchGames(text);
        break;
    }
    case Themes:
        if (!requireLogin()) return;
        clearGrid();
        m_session.search().searchThemes(
            SViewThemeRequest(page, edKurz->text(), edName->text(), edZuege->text()));
        break;
    case RatingList:
        if (!requireLogin()) return;
        clearGrid();
        // The rating list request is just "page;", with "1" for an empty page.
        m_session.search().requestRatingList((page.isEmpty() ? QStringLiteral("1") : page) +
                                             QLatin1Char(';'));
        break;
    case LiveGames:
        break;
    }
}

void TfrmSView::btnSearchClick()
{
    search();
}

void TfrmSView::btnPrevClick()
{
    // Stepping stops at the first and last page without a search.
    if (cbSeite->currentIndex() <= 0) return;
    cbSeite->setCurrentIndex(cbSeite->currentIndex() - 1);
    search();
}

void TfrmSView::btnNextClick()
{
    if (cbSeite->currentIndex() + 1 >= cbSeite->count()) return;
    cbSeite->setCurrentIndex(cbSeite->currentIndex() + 1);
    search();
}

void TfrmSView::searchEnded(const QString& code)
{
    // A "PSN" end in game search shows the no-games message and falls back to one page, page 1.
    if (code == QLatin1String("PSN") && m_mode == GameSearch) {
        ShowMessage(this, lang("msgNogamesfound"));
        setPages(QStringLiteral("1"));
        cbSeite->setCurrentIndex(0);
    } else if (code == QLatin1String("PSE") || code == QLatin1String("THE") ||
               code == QLatin1String("RLE")) {
        // The rating list's end updates the buttons like the other lists, so
        // that "User&info" is ready for a selected row.
        updateButtons();
    } else if (code == QLatin1String("PSX")) {
        // A "PSX" end ends the loading wait that btnoClick started.
        endLoading();
    }
}

void TfrmSView::liveRow(const protocol::reply::LiveGameLine& row)
{
    // Rows that arrive outside live mode are dropped.
    if (m_mode != LiveGames) return;
    const QString id = QString::fromStdString(row.gameId);
    if (!id.isEmpty()) {
        const auto players = SViewLivePlayers(QString::fromStdString(row.players));
        // The result is always shown as "*" for a live game.
        addRow(
            {id, players.first, players.second, QString::number(row.moves), QStringLiteral("*")});
        return;
    }
    // The empty id ends the list.
    if (sg->rowCount() < 2)
        ShowMessage(this, lang("nolivgam"));
    else
        sg->removeRow(sg->rowCount() - 1);
    updateButtons();
}

void TfrmSView::btnoClick()
{
    // Each show action requires a login, including the user info.
    if (!requireLogin()) return;
    const int row = selectedRow();
    if (row < 0) return;
    const auto cell = [this, row](int c) {
        return sg->item(row, c) ? sg->item(row, c)->text() : QString();
    };
    switch (m_mode) {
    case RatingList:
        ShowUserInfo(parentWidget(), m_session, cell(1).trimmed());
        break;
    case Themes: {
        int free = -1;
        // Looks for the first free test window slot. With all five in use, a message is shown and
        // nothing opens.
        for (std::size_t i = 0; i < TestWindowSlots.size(); ++i)
            if (!TestWindowSlots[i].inUse) {
                free = int(i);
                break;
            }
        if (free < 0) {
            ShowMessage(this, lang("SieHabenSchon") + QStringLiteral(" 5 ") +
                                  lang("freieTestfensterauf"));
            return;
        }
        const QString moves = cell(3);
        // The side to move follows the move count: "e4 e5" has 2 moves, an even count, so White
        // moves.
        const int count = int(moves.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        if (g_themeOpener)
            g_themeOpener(QStringLiteral("Thema ") + cell(2),
                          QStringLiteral("Themapartie ") + cell(1), SViewThemePgn(moves),
                          count % 2 == 0);
        else
            app::WriteTrace(QStringLiteral("TfrmSView: no test boards to open a theme in"));
        break;
    }
    case GameSearch:
    case LiveGames: {
        const bool follow = m_mode == LiveGames;
        if (!g_viewer) {
            app::WriteTrace(QStringLiteral("TfrmSView: no game windows to show a game in"));
            break;
        }
        // The window waits only for a game that is really coming: with
        // every game window in use nothing is asked of the server.
        if (g_viewer(cell(0), cell(1), cell(2), true, follow) && !follow) beginLoading();
        break;
    }
    }
}

void TfrmSView::beginLoading()
{
    // The panel is centred in the grid's current size, so it is placed on each start.
    m_loadingPanel->adjustSize();
    m_loadingPanel->move((sg->width() - m_loadingPanel->width()) / 2,
                         (sg->height() - m_loadingPanel->height()) / 2);
    m_loadingPanel->show();
    m_loadingPanel->raise();
    // Disabling btnclose makes closeEvent refuse to close until endLoading.
    for (QPushButton* b : {btnSearch, btno, btnWatch, btnclose})
        b->setEnabled(false);
    m_loadingTimer->start();
}

void TfrmSView::endLoading()
{
    // Stops the timer and hides the panel. updateButtons then works out show and watch again from
    // the selection.
    m_loadingTimer->stop();
    m_loadingPanel->hide();
    btnSearch->setEnabled(true);
    btnclose->setEnabled(true);
    updateButtons();
}

void TfrmSView::watchSelected()
{
    if (!requireLogin()) return;
    const int row = selectedRow();
    if (row < 0) return;
    // The id is taken as its digits only, and a row without digits does nothing.
    const QString id = digitsOnly(sg->item(row, 0)->text());
    if (id.isEmpty()) return;
    const QString nick = m_session.state().settings.Nick;
    // A game in which the own nick plays either colour is not added; a message is shown instead.
    if (sg->item(row, 1)->text() == nick || sg->item(row, 2)->text() == nick) {
        ShowMessage(this, lang("msgnoownwat"));
        return;
    }
    if (AskYesNo(this, lang("FragWatch"))) m_session.games().watchGame(id);
}

// Takes every row of the current page after one confirmation. The spare row has no digits and is
// skipped, as are the own games.
void TfrmSView::watchAll()
{
    if (!requireLogin()) return;
    if (!AskYesNo(this, lang("FragAllWat"))) return;
    const QString nick = m_session.state().settings.Nick;
    for (int row = 0; row < sg->rowCount(); ++row) {
        const QString id = digitsOnly(sg->item(row, 0) ? sg->item(row, 0)->text() : QString());
        if (id.isEmpty() || sg->item(row, 1)->text() == nick || sg->item(row, 2)->text() == nick)
            continue;
        m_session.games().watchGame(id);
    }
}

void TfrmSView::closeEvent(QCloseEvent* event)
{
    // btnclose is disabled only while loading, so closing is refused then with a message.
    if (!btnclose->isEnabled()) {
        ShowMessage(this, lang("msgwailload"));
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmSView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The filter layout is set again on each show, and the game search puts focus in the first
    // field.
    filterLayout();
    if (m_mode == GameSearch) ed1->setFocus();
}

bool TfrmSView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return in the grid shows the selected row, and Return in a filter field searches. It is
        // consumed so that the dialog does not see it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == sg) {
                if (btno->isEnabled()) btnoClick();
            } else {
                search();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- entry points -------------------------------------------------------------------

TfrmSView* ShowGameSearch(QWidget* parent, net::ClientSession& session, TfrmSView::Mode mode)
{
    // Reuses the shared window, or makes one if it was freed, and always leaves picker mode.
    if (!g_window) g_window = new TfrmSView(session, parent);
    g_window->setPicker(false);
    g_window->openMode(mode);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

// Returns -1 unless a theme was taken. The QPointer tells whether the window still exists after
// exec. It is deleted at the end, so g_window reads null afterwards.
int PickTheme(QWidget* parent, net::ClientSession& session, QString* name)
{
    if (!g_window) g_window = new TfrmSView(session, parent);
    QPointer<TfrmSView> w = g_window;
    // The run's result is read from the window after it ended.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->openMode(TfrmSView::Themes);
    w->setPicker(true);
    const bool taken = w->exec() == QDialog::Accepted;
    int result = -1;
    if (w) {
        if (taken) {
            result = w->pickedTheme();
            if (name) *name = w->pickedName();
        }
        delete w.data();
    }
    return result;
}

TfrmSView* SearchWindow()
{
    return g_window;
}

void SetServerGameViewer(ServerGameViewer viewer)
{
    // Replaces any earlier viewer; an empty one makes game rows only traced.
    g_viewer = std::move(viewer);
}

void SetThemeBoardOpener(ThemeBoardOpener opener)
{
    // Replaces any earlier opener; an empty one makes themes only traced.
    g_themeOpener = std::move(opener);
}

} // namespace qv::ui
