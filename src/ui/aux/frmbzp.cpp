/*
 * Runs the think-time log window of one game. ZeigeBZP creates the single window or reuses it,
 * clears it, shows the loading panel and requests the log. GameService then delivers lines one at
 * a time; each becomes a string list with its kind first and goes through BZPZeile to applyLine.
 * Kind 1 adds an info line, 2 gives the players and start date, 3 and 5 place moves, 4 adds a
 * vacation, 6 adds a time claim, and 0 ends the log in finish. Each table keeps one empty last row
 * that the next line fills, and finish drops it. g_farbeWeiss alternates across lines and decides
 * the colour of kind-3 moves.
 */
#include "ui/aux/frmbzp.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "ui/aux/bzpmarkup.h"
#include "ui/aux/zeitachse.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// A QPointer, so it becomes null once the window deletes itself on close, and the next ZeigeBZP
// builds a new window.
QPointer<TfrmBZP> g_window;
// Set by ZeigeBZP and cleared in the window's destructor, so BZPSpielID is empty once the window
// is gone.
QString g_spielId;
// The colour of the next move item of a kind "3" line: true White.
bool g_farbeWeiss = true;

QString Tr(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// Every cell draws itself: the grid line left and below (unless the text
// asks for no frame) and its marked-up text; the background only comes
// from a "cell-color" tag. Row 0 is the table's header row.
class MarkupDelegate : public QStyledItemDelegate {
public:
    // gridLine points at the window's own colour member, so the delegate must not outlive the
    // window. It is parented to a table inside that window.
    MarkupDelegate(const QColor* gridLine, QObject* parent)
        : QStyledItemDelegate(parent), m_gridLine(gridLine)
    {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        painter->save();
        // A selected row is filled with a lighter tint of the highlight colour before the text is
        // drawn over it.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(r, option.palette.color(QPalette::Highlight).lighter(170));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        ZeichneMarkup(*painter, r, r.left() + 2, r.top() + 2, text);
        // The header row and any cell whose raw text contains "<noframe>" get no grid lines. The
        // lines are drawn one pixel left of the cell and along its bottom edge.
        if (index.row() > 0 && !text.contains(QLatin1String("<noframe>"))) {
            painter->setPen(*m_gridLine);
            painter->drawLine(r.left() - 1, r.top(), r.left() - 1, r.bottom());
            painter->drawLine(r.left() - 1, r.bottom(), r.right(), r.bottom());
        }
        painter->restore();
    }

private:
    const QColor* m_gridLine;
};

QTableWidget* makeGrid(QWidget* parent, const char* name, int columns, int rowHeight,
                       const QColor* gridLine)
{
    // Starts with row 0 as the header and row 1 as the empty row the next data line fills.
    auto* t = new QTableWidget(2, columns, parent);
    t->setObjectName(QString::fromLatin1(name));
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setDefaultSectionSize(rowHeight);
    t->setShowGrid(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(false);
    t->setItemDelegate(new MarkupDelegate(gridLine, t));
    return t;
}

void setCell(QTableWidget* t, int row, int column, const QString& text)
{
    // Reuses an existing item so the cell text can be rewritten without creating a new item.
    if (auto* item = t->item(row, column))
        item->setText(text);
    else
        t->setItem(row, column, new QTableWidgetItem(text));
}

QString cell(const QTableWidget* t, int row, int column)
{
    const auto* item = t->item(row, column);
    // A cell never filled reads as empty, which finish uses to tell whether a table got any rows.
    return item ? item->text() : QString();
}

void resetGrid(QTableWidget* t)
{
    // clearContents keeps the row count, so the count is then set back to header plus one empty
    // row.
    t->clearContents();
    t->setRowCount(2);
}

QLabel* legendPanel(QWidget* parent, const char* name, const QString& caption, QColor fill,
                    QColor text)
{
    // The fill and text colours set here are read back by placeMove and by kind-4 lines, so the
    // timeline items match their legend.
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, fill);
    pal.setColor(QPalette::WindowText, text);
    l->setPalette(pal);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(18);
    return l;
}

} // namespace

TfrmBZP::TfrmBZP(net::ClientSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("frmBZP"));
    // The window deletes itself on close, which nulls g_window and clears g_spielId through the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Bedenkzeitprotokoll"));
    resize(883, 700);
    applyDesign();
    buildWidgets();
    TranslateForm(objectName(), this);
    connect(&session.games(), &net::GameService::thinkTimeLogLine, this,
            [this](const protocol::reply::ThinkTimeLogLine& line) {
                // The rows name their cells by position, the kind first.
                QStringList cells{QString::number(line.kind)};
                for (const std::string& c : line.cells)
                    cells.append(QString::fromStdString(c));
                BZPZeile(cells);
            });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

TfrmBZP::~TfrmBZP()
{
    g_spielId.clear();
}

void TfrmBZP::applyDesign()
{
    // Must run before buildWidgets, which reads these colours for tints, the grid lines and the
    // timeline.
    if (m_session.state().settings.Design == 2) {
        m_gridLine = QColor(112, 147, 202);
        m_panel = QColor(201, 215, 220);
        m_label = QColor(217, 232, 231);
        m_window = QColor(126, 168, 230);
    } else {
        m_gridLine = QColor(193, 176, 151);
        m_panel = QColor(219, 209, 194);
        m_label = QColor(219, 209, 194);
        m_window = QColor(194, 177, 152);
    }
}

void TfrmBZP::buildWidgets()
{
    auto tint = [](QWidget* w, const QColor& c) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
    };
    tint(this, m_window);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(3);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    tint(pnlTop, m_panel);
    auto* top = new QGridLayout(pnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    top->setHorizontalSpacing(4);
    top->setVerticalSpacing(1);
    top->setColumnStretch(1, 1);
    // The templates of the information lines stay hidden; each line copies them.
    LabelX = new QLabel(pnlTop);
    LabelX->setObjectName(QStringLiteral("LabelX"));
    LabelX->setFixedWidth(109);
    LabelX->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tint(LabelX, m_label);
    LabelX->hide();
    LabelTXT = new QLabel(pnlTop);
    LabelTXT->setObjectName(QStringLiteral("LabelTXT"));
    tint(LabelTXT, m_panel);
    LabelTXT->hide();
    root->addWidget(pnlTop);

    auto caption = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    root->addWidget(caption("lbZuege", QStringLiteral("Züge:")));

    // pnlW and pnlS are children of this panel with no layout; layoutColumns places them over the
    // move table's column groups.
    pnlSGT = new QWidget(this);
    pnlSGT->setObjectName(QStringLiteral("pnlSGT"));
    pnlSGT->setFixedHeight(16);
    tint(pnlSGT, m_panel);
    auto makeBar = [this](const char* name, QColor fill, QColor text) {
        auto* l = new QLabel(pnlSGT);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, fill);
        pal.setColor(QPalette::WindowText, text);
        l->setPalette(pal);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    pnlW = makeBar("pnlW", QColor(112, 147, 202), Qt::white);
    pnlS = makeBar("pnlS", QColor(112, 147, 202), Qt::black);
    root->addWidget(pnlSGT);

    sg2 = makeGrid(this, "sg2", 12, 17, &m_gridLine);
    // The loading panel stands in the move table's place while it is hidden.
    auto* tableArea = new QWidget(this);
    // Holds sg2 and pnlLoad; setLoading switches between them and loading() reads which one is
    // current.
    m_tableStack = new QStackedLayout(tableArea);
    m_tableStack->setContentsMargins(0, 0, 0, 0);
    m_tableStack->addWidget(sg2);
    root->addWidget(tableArea, 1);
    m_gridMenu = new QMenu(sg2);
    QAction* redraw = m_gridMenu->addAction(QStringLiteral("Gitter neu zeichnen"));
    redraw->setObjectName(QStringLiteral("mnuNeuZeichnen"));
    connect(redraw, &QAction::triggered, sg2->viewport(), qOverload<>(&QWidget::update));
    sg2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_gridMenu->popup(sg2->viewport()->mapToGlobal(p)); });
    // Only a click on the header row sorts; data rows are just selected.
    connect(sg2, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (row == 0) sortByColumn(column);
    });

    pnlLoad = new QLabel(QStringLiteral("Lade Daten ..."), this);
    pnlLoad->setObjectName(QStringLiteral("pnlLoad"));
    QFont loadFont = pnlLoad->font();
    loadFont.setBold(true);
    loadFont.setPointSize(16);
    pnlLoad->setFont(loadFont);
    pnlLoad->setAlignment(Qt::AlignCenter);
    pnlLoad->setFrameShape(QFrame::Panel);
    pnlLoad->setFrameShadow(QFrame::Raised);
    tint(pnlLoad, m_panel);
    m_tableStack->addWidget(pnlLoad);

    auto bottomPanel = [&](const char* name, const char* labelName, const QString& label,
                           QTableWidget*& grid, const char* gridName, int height) {
        auto* panel = new QWidget(this);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setFixedHeight(height);
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        auto* lb = caption(labelName, label);
        lb->setWordWrap(true);
        lb->setFixedWidth(110);
        lb->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        l->addWidget(lb);
        grid = makeGrid(panel, gridName, 6, 18, &m_gridLine);
        l->addWidget(grid, 1);
        root->addWidget(panel);
        return panel;
    };
    pnlUrlaub = bottomPanel("pnlUrlaub", "lbUrlaub", QStringLiteral("Urlaub:"), sgu, "sgu", 89);
    pnlBZReklam = bottomPanel("pnlBZReklam", "lbReklam",
                              QStringLiteral("Bedenkzeit- reklamationen:"), sgRek, "sgRek", 64);
    // Both panels stay hidden until finish finds a filled row 1 in their table.
    pnlUrlaub->hide();
    pnlBZReklam->hide();

    // The time line with its legend and buttons.
    auto* timeRow = new QWidget(this);
    timeRow->setObjectName(QStringLiteral("pnlZeitachse"));
    timeRow->setFixedHeight(171);
    auto* tl = new QHBoxLayout(timeRow);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    side->addWidget(caption("lbZeitachse", QStringLiteral("Zeitachse:")));
    m_legend[0] = legendPanel(timeRow, "pnlLegWeiss", QStringLiteral("Züge von Weiß"),
                              QColor(243, 243, 243), Qt::black);
    m_legend[1] = legendPanel(timeRow, "pnlLegSchwarz", QStringLiteral("Züge von Schwarz"),
                              QColor(55, 55, 55), Qt::white);
    m_legend[2] = legendPanel(timeRow, "pnlLegUrlWeiss", QStringLiteral("Urlaub von Weiß"),
                              QColor(122, 116, 44), Qt::white);
    m_legend[3] = legendPanel(timeRow, "pnlLegUrlSchwarz", QStringLiteral("Urlaub von Schwarz"),
                              QColor(255, 255, 166), Qt::black);
    for (QLabel* l : m_legend) {
        l->setFixedWidth(120);
        side->addWidget(l);
    }
    auto* zoom = new QHBoxLayout;
    btnZoomIn = new QPushButton(QStringLiteral("Zoom In"), timeRow);
    btnZoomIn->setObjectName(QStringLiteral("btnZoomIn"));
    btnZoomOut = new QPushButton(QStringLiteral("Zoom Out"), timeRow);
    btnZoomOut->setObjectName(QStringLiteral("btnZoomOut"));
    zoom->addWidget(btnZoomIn);
    zoom->addWidget(btnZoomOut);
    side->addLayout(zoom);
    side->addStretch(1);
    tl->addLayout(side);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    m_timeline = new TZeitachse(timeRow);
    m_timeline->setSupportLineColour(m_gridLine);
    QPalette tp = m_timeline->palette();
    tp.setColor(QPalette::Base, m_panel);
    m_timeline->setPalette(tp);
    right->addWidget(m_timeline, 1);
    auto* nav = new QHBoxLayout;
    btnAnfang = new QPushButton(QStringLiteral("Zum Partieanfang"), timeRow);
    btnAnfang->setObjectName(QStringLiteral("btnAnfang"));
    btnHeute = new QPushButton(QStringLiteral("Heute"), timeRow);
    btnHeute->setObjectName(QStringLiteral("btnHeute"));
    btnEnde = new QPushButton(QStringLiteral("Zum Partieende"), timeRow);
    btnEnde->setObjectName(QStringLiteral("btnEnde"));
    nav->addWidget(btnAnfang);
    nav->addStretch(1);
    nav->addWidget(btnHeute);
    nav->addStretch(1);
    nav->addWidget(btnEnde);
    right->addLayout(nav);
    tl->addLayout(right, 1);
    root->addWidget(timeRow);

    connect(btnAnfang, &QPushButton::clicked, this, [this] {
        m_timeline->scrollToDate(m_spielStart);
        m_timeline->setFocus();
    });
    connect(btnEnde, &QPushButton::clicked, this, [this] {
        m_timeline->scrollToDate(m_letztesZugDatum);
        m_timeline->setFocus();
    });
    connect(btnHeute, &QPushButton::clicked, this, [this] {
        // The floor of today's day value is midnight of the current day.
        m_timeline->scrollToDate(std::floor(ToDateValue(QDateTime::currentDateTime())));
        m_timeline->setFocus();
    });
    // The zoom runs while a button is held.
    m_zoomTimer = new QTimer(this);
    m_zoomTimer->setInterval(10);
    // Steps every 10 ms while a button is held, until released.
    connect(m_zoomTimer, &QTimer::timeout, this, [this] { zoomStep(m_zoomIn); });
    connect(btnZoomIn, &QPushButton::pressed, this, [this] {
        m_zoomIn = true;
        m_zoomTimer->start();
    });
    connect(btnZoomOut, &QPushButton::pressed, this, [this] {
        m_zoomIn = false;
        m_zoomTimer->start();
    });
    for (QPushButton* b : {btnZoomIn, btnZoomOut}) {
        connect(b, &QPushButton::released, m_zoomTimer, &QTimer::stop);
        // The filter gives the same buttons their keyboard behaviour; see eventFilter.
        b->installEventFilter(this);
    }

    // Started by finish, so the move table is repainted 100 ms after a complete log.
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setInterval(100);
    connect(m_repaintTimer, &QTimer::timeout, sg2->viewport(), qOverload<>(&QWidget::update));
    setHeaders();
}

void TfrmBZP::zoomStep(bool in)
{
    const int w = m_timeline->yearWidth();
    // Each step is 1% of the current width, so holding a button grows the zoom geometrically.
    // Example: 1000 becomes 1010, then 1020, and so on. The width is clamped to 500..6500.
    const int step = w / 100;
    if (in && w < 6500)
        m_timeline->setYearWidth(std::min(6500, w + step));
    else if (!in && w > 500)
        m_timeline->setYearWidth(std::max(500, w - step));
}

bool TfrmBZP::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard: Space held on "Zoom In" zooms in like the mouse, every
    // key pressed on "Zoom Out" is one step out; releasing a key stops.
    if (watched == btnZoomIn || watched == btnZoomOut) {
        // A key release on either button stops the timer and is still passed on.
        if (event->type() == QEvent::KeyRelease) {
            m_zoomTimer->stop();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Any key press on "Zoom Out", auto-repeats included, is consumed and gives one step.
            if (watched == btnZoomOut) {
                zoomStep(false);
                return true;
            }
            if (key->key() == Qt::Key_Space) {
                m_zoomIn = true;
                // Auto-repeated presses find the timer already running and do not restart it. Keys
                // other than Space on "Zoom In" pass through.
                if (!m_zoomTimer->isActive()) m_zoomTimer->start();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmBZP::setHeaders()
{
    // Column 0 is the shared number, columns 1..5 are White's group, column 6 is the gap between
    // the groups, and 7..11 are Black's group.
    static const char* const kMoves[12] = {"<cell-color=#7093CA><b>Nr.",
                                           "<cell-color=#7093CA><b><font-color=#ffffff>Zug",
                                           "<cell-color=#7093CA><font-color=#ffffff><small>",
                                           "<cell-color=#7093CA><b><font-color=#ffffff>Datum",
                                           "<cell-color=#7093CA><b><font-color=#ffffff>Dauer",
                                           "<cell-color=#7093CA><b><font-color=#ffffff>Rest",
                                           "",
                                           "<cell-color=#7093CA><b><font-color=#000000>Zug",
                                           "<cell-color=#7093CA><font-color=#000000><small>",
                                           "<cell-color=#7093CA><b><font-color=#000000>Datum",
                                           "<cell-color=#7093CA><b><font-color=#000000>Dauer",
                                           "<cell-color=#7093CA><b><font-color=#000000>Rest"};
    static const char* const kVacations[6] = {"Name", "Von", "Bis", "Dauer", "Typ", "Beschreibung"};
    static const char* const kClaims[6] = {"Zug",   "Reklamierer",  "Bedenkzeit",
                                           "Datum", "Erledigt von", "Status"};
    // Only row 0 is written, so sorting and clearing data rows never touches the headers.
    for (int c = 0; c < 12; ++c)
        setCell(sg2, 0, c, QString::fromUtf8(kMoves[c]));
    for (int c = 0; c < 6; ++c) {
        setCell(sgu, 0, c,
                QStringLiteral("<cell-color=#7093CA><b>") + QString::fromUtf8(kVacations[c]));
        setCell(sgRek, 0, c,
                QStringLiteral("<cell-color=#7093CA><b>") + QString::fromUtf8(kClaims[c]));
    }
}

void TfrmBZP::clearLog()
{
    m_infoZeilen = 0;
    m_badRows = 0;
    // Info labels from a longer log are hidden, not deleted; addInfoLine finds them again by
    // object name and shows them.
    m_firstBadRow.clear();
    // Lines left from a longer log stay for reuse, but out of sight.
    for (QLabel* l : pnlTop->findChildren<QLabel*>())
        if (l != LabelX && l != LabelTXT) l->hide();
    resetGrid(sg2);
    resetGrid(sgu);
    resetGrid(sgRek);
    setHeaders();
    m_timeline->clear();
    // A new log starts with no last move, so "Zum Partieende" scrolls to day value 0 until a move
    // is placed.
    m_letztesZugDatum = 0;
}

void TfrmBZP::setLoading(bool loading)
{
    m_tableStack->setCurrentWidget(loading ? static_cast<QWidget*>(pnlLoad) : sg2);
}

bool TfrmBZP::loading() const
{
    return m_tableStack->currentWidget() == pnlLoad;
}

void TfrmBZP::addInfoLine(const QString& name, const QString& value)
{
    // n is both the grid row and the suffix of the object names ("lbBez0", "lbTXT0", ...), which
    // is how hidden labels are reused.
    const int n = m_infoZeilen;
    auto label = [this, n](const QString& prefix, QLabel* tmpl, int column) {
        const QString objectName = prefix + QString::number(n);
        auto* l = pnlTop->findChild<QLabel*>(objectName);
        if (!l) {
            l = new QLabel(pnlTop);
            l->setObjectName(objectName);
            // The server's text as it stands, and never wider than the window.
            l->setTextFormat(Qt::PlainText);
            // PlainText shows the server's text without rich-text interpretation. A minimum width
            // of 1 keeps long values from widening the window.
            l->setMinimumWidth(1);
            l->setFont(tmpl->font());
            l->setPalette(tmpl->palette());
            l->setAutoFillBackground(tmpl->autoFillBackground());
            l->setAlignment(tmpl->alignment());
            // Only a fixed-width template passes its width on, so names get LabelX's 109 pixels
            // and values stretch in column 1.
            if (tmpl->maximumWidth() == tmpl->minimumWidth())
                l->setFixedWidth(tmpl->minimumWidth());
            static_cast<QGridLayout*>(pnlTop->layout())->addWidget(l, n, column);
        }
        l->show();
        return l;
    };
    label(QStringLiteral("lbBez"), LabelX, 0)->setText(QLatin1Char(' ') + name);
    label(QStringLiteral("lbTXT"), LabelTXT, 1)->setText(QLatin1Char(' ') + value);
    ++m_infoZeilen;
}

void TfrmBZP::placeMove(store::TDateTime date, const QString& caption, bool white)
{
    // A move earlier than the visible start scrolls the timeline back to it.
    if (date < m_timeline->firstVisibleDate()) m_timeline->scrollToDate(date);
    // Holds the last move placed, not the latest date, and is the target of "Zum Partieende".
    m_letztesZugDatum = date;
    TZeitachse::Item item;
    item.date = date;
    item.caption = caption;
    item.hint = caption + QStringLiteral("  ") +
                QLocale().toString(DateOfValue(date), QLocale::ShortFormat);
    // Level 0 is White's lane and 1 is Black's; each move is a 50-pixel item.
    item.level = white ? 0 : 1;
    item.pixels = 50;
    const QLabel* legend = m_legend[white ? 0 : 1];
    item.fill = legend->palette().color(QPalette::Window);
    item.text = legend->palette().color(QPalette::WindowText);
    m_timeline->addItem(item);
}

void TfrmBZP::BZPZeile(const QStringList& fields)
{
    // One bad line never stops the log. Only std::exception types are caught, and finish reports
    // the count with the first message.
    try {
        applyLine(fields);
    } catch (const std::exception& e) {
        // A log of thousands of bad rows would otherwise ask thousands of
        // times: the end of the log names the first and counts the rest.
        if (m_badRows++ == 0) m_firstBadRow = QString::fromUtf8(e.what());
    }
}

void TfrmBZP::applyLine(const QStringList& fields)
{
    // Only the first character counts, so "51" is handled as kind 5; unknown kinds are ignored.
    const QString kind = fields.value(0).left(1);
    if (kind == QLatin1String("0")) {
        finish(fields.value(1));
    } else if (kind == QLatin1String("1")) {
        addInfoLine(fields.value(1), fields.value(2));
    } else if (kind == QLatin1String("2")) {
        m_nameWeiss = fields.value(2);
        m_nameSchwarz = fields.value(3);
        // Field 1 is the start date and fields 2 and 3 are the White and Black names. The start is
        // read back from the timeline, so "Zum Partieanfang" uses whatever the timeline stored.
        m_timeline->setFirstVisibleDate(LeseDatum(fields.value(1)));
        m_spielStart = m_timeline->firstVisibleDate();
        pnlW->setText(Tr("BZPWeiss") + QStringLiteral(": ") + m_nameWeiss);
        pnlS->setText(Tr("BZPSchwarz") + QStringLiteral(": ") + m_nameSchwarz);
    } else if (kind == QLatin1String("3")) {
        // Field 3 is the date and field 2 the caption; the colour alternates line by line through
        // g_farbeWeiss.
        placeMove(LeseDatum(fields.value(3)), fields.value(2), g_farbeWeiss);
        g_farbeWeiss = !g_farbeWeiss;
    } else if (kind == QLatin1String("4")) {
        const store::TDateTime from = LeseDatum(fields.value(2));
        const store::TDateTime to = LeseDatum(fields.value(3));
        const int row = sgu->rowCount() - 1;
        setCell(sgu, row, 0, fields.value(1));
        setCell(sgu, row, 1, DateOfValue(from).toString(QStringLiteral("dd.MM.yyyy")));
        setCell(sgu, row, 2, DateOfValue(to).toString(QStringLiteral("dd.MM.yyyy")));
        // Counts both ends: from 45000 to 45006 gives 7 days.
        const int days = static_cast<int>(std::trunc(to - from + 1));
        setCell(sgu, row, 3, QString::number(days));
        setCell(sgu, row, 4,
                fields.value(4) == QLatin1String("1") ? Tr("BZPSonder") : Tr("BZPRegulaer"));
        setCell(sgu, row, 5, fields.value(5));
        sgu->setRowCount(sgu->rowCount() + 1);
        if (from < m_timeline->firstVisibleDate()) m_timeline->scrollToDate(from);
        // Decided by the player's name, so a kind-2 line must come first; otherwise every vacation
        // goes in Black's lane.
        const bool white = fields.value(1) == m_nameWeiss;
        TZeitachse::Item item;
        item.date = from;
        item.caption = fields.value(5);
        item.hint = fields.value(1) + QStringLiteral(": ") + fields.value(5);
        item.level = white ? 2 : 3;
        // Counts whole days from the truncated ends, so a fraction on either date does not change
        // the span's length.
        item.days = static_cast<int>(std::trunc(to)) - static_cast<int>(std::trunc(from)) + 1;
        const QLabel* legend = m_legend[white ? 2 : 3];
        item.fill = legend->palette().color(QPalette::Window);
        item.text = legend->palette().color(QPalette::WindowText);
        m_timeline->addItem(item);
        g_farbeWeiss = !g_farbeWeiss;
    } else if (kind == QLatin1String("5")) {
        const int row = sg2->rowCount() - 1;
        QString moveText;
        QList<QPair<QString, QString>> pairs;
        for (int c = 0; c < 12; ++c) {
            const QString f = fields.value(c + 1);
            setCell(sg2, row, c, f);
            // The caption is the last "<zug>" cell seen before each "<datum>" cell. The first date
            // pair goes to White (i % 2 == 0), the second to Black.
            if (f.contains(QLatin1String("<zug>"))) moveText = StripTags(f);
            if (f.contains(QLatin1String("<datum>"))) pairs.append({moveText, StripTags(f)});
        }
        for (int i = 0; i < pairs.size(); ++i) {
            const auto when = ReadCellDate(pairs[i].second);
            // The throw comes after the cells are written but before the row is appended, so the
            // next kind-5 line writes into the same row.
            if (!when)
                throw std::runtime_error("'" + pairs[i].second.toStdString() +
                                         "' ist kein gültiges Datum");
            placeMove(ToDateValue(*when), pairs[i].first, i % 2 == 0);
        }
        sg2->setRowCount(sg2->rowCount() + 1);
        g_farbeWeiss = !g_farbeWeiss;
    } else if (kind == QLatin1String("6")) {
        const int row = sgRek->rowCount() - 1;
        for (int c = 0; c < 6; ++c)
            setCell(sgRek, row, c, fields.value(c + 1));
        sgRek->setRowCount(sgRek->rowCount() + 1);
    }
}

void TfrmBZP::finish(const QString& message)
{
    setLoading(false);
    // Drops the trailing empty row, but only when at least one data row exists.
    if (sg2->rowCount() > 2) sg2->setRowCount(sg2->rowCount() - 1);
    setHeaders();
    for (auto [grid, panel] : {std::pair{sgRek, pnlBZReklam}, std::pair{sgu, pnlUrlaub}}) {
        // A table whose row 1 is empty got no lines; its panel stays hidden and its empty row
        // stays.
        if (!cell(grid, 1, 0).isEmpty()) {
            panel->show();
            grid->setRowCount(grid->rowCount() - 1);
        } else {
            panel->hide();
        }
    }
    layoutColumns();
    if (m_badRows > 0) {
        // The counters are reset before the deferred message, so a later log starts counting anew.
        const QString text = Tr("BZPZeilenFehler").arg(m_badRows).arg(m_firstBadRow);
        m_badRows = 0;
        m_firstBadRow.clear();
        QPointer<TfrmBZP> self(this);
        // Deferred to after the current line handler returns; the QPointer skips the message if
        // the window was closed meanwhile.
        QTimer::singleShot(0, this, [self, text] {
            if (self) ShowMessage(self, text);
        });
    }
    if (!message.isEmpty()) {
        // Shown after this line's handler, then the window goes.
        QPointer<TfrmBZP> self(this);
        // The window may close while the message is open, so self is checked again before close().
        QTimer::singleShot(0, this, [self, message] {
            if (!self) return;
            ShowMessage(self, message);
            if (self) self->close();
        });
        return;
    }
    m_repaintTimer->start();
}

void TfrmBZP::sortByColumn(int column)
{
    // With header plus at most one row there is nothing to reorder.
    if (sg2->rowCount() < 3) return;
    struct Row {
        QString key;
        QStringList cells;
    };
    std::vector<Row> rows;
    // Row 1 onward is collected, including the empty last row while a log is still loading.
    for (int r = 1; r < sg2->rowCount(); ++r) {
        Row row;
        for (int c = 0; c < sg2->columnCount(); ++c)
            row.cells << cell(sg2, r, c);
        // The key is the visible text, tags stripped and lower-cased, compared locale-aware.
        row.key = StripTags(row.cells.value(column)).toLower();
        rows.push_back(row);
    }
    // Always ascending and stable, so a second click on the same column keeps the order and equal
    // keys keep their relative order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return QString::localeAwareCompare(a.key, b.key) < 0;
    });
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < sg2->columnCount(); ++c)
            setCell(sg2, static_cast<int>(i) + 1, c, rows[i].cells.value(c));
}

void TfrmBZP::layoutColumns()
{
    const int W = sg2->viewport()->width() - 2;
    const double p[6] = {3.7, 8, 3.5, 13, 13, 9};
    int sum = 0;
    for (int c = 0; c < 6; ++c) {
        // Columns 0..5 take fixed percentages of W, and 1..5 are copied to 7..11. With W = 1000
        // the widths are 37, 80, 35, 130, 130, 90, and the sum is 37 + 2 * 465 = 967.
        const int w = static_cast<int>(W * p[c] / 100);
        sg2->setColumnWidth(c, w);
        sum += w;
        if (c > 0) {
            sg2->setColumnWidth(c + 6, w);
            sum += w;
        }
    }
    // The gap column takes what is left less 12, at least 4; with W = 1000 that is 1000 - 967 - 12
    // = 21.
    const int gap = std::max(4, W - sum - 12);
    sg2->setColumnWidth(6, gap);
    // The name bars stand over their players' column groups.
    const int whiteLeft = sg2->columnWidth(0) + 1 + sg2->frameWidth();
    int groupWidth = 0;
    for (int c = 1; c <= 5; ++c)
        groupWidth += sg2->columnWidth(c);
    pnlW->setGeometry(whiteLeft, 0, groupWidth + 6, pnlSGT->height());
    pnlS->setGeometry(sg2->columnWidth(6) + whiteLeft + groupWidth + 6 - 6, 0, groupWidth + 6,
                      pnlSGT->height());
    for (QTableWidget* t : {sgu, sgRek}) {
        // Six equal columns, with the last one taking the rest: a width of 605 gives 100 each and
        // 105 for the last.
        const int w = t->viewport()->width() / 6;
        for (int c = 0; c < 6; ++c)
            t->setColumnWidth(c, c == 5 ? t->viewport()->width() - 5 * w : w);
    }
}

void TfrmBZP::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

void TfrmBZP::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutColumns();
}

// --- entry points -----------------------------------------------------------

void ZeigeBZP(QWidget* parent, net::ClientSession& session, const QString& gameId)
{
    // When logged out, only the message is shown; no window is made or changed.
    if (!session.session().isLoggedIn()) {
        ShowMessage(parent, Tr("nichtverbunden"));
        return;
    }
    if (!g_window) g_window = new TfrmBZP(session, parent);
    // A reused window is cleared so the new game's lines do not add to the old log.
    g_window->clearLog();
    g_window->setLoading(true);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    g_spielId = gameId;
    // Reset before the request so the first kind-3 line of the new log is White.
    g_farbeWeiss = true;
    app::WriteTrace(QStringLiteral("A: TfrmBZP.ZeigeBZP: ") + gameId);
    session.games().requestThinkTimeLog(gameId);
}

TfrmBZP* BZPWindow()
{
    // Null after the window has closed, since g_window is a QPointer.
    return g_window;
}

QString BZPSpielID()
{
    return g_spielId;
}

} // namespace qv::ui
