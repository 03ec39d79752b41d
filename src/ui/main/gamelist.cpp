/*
 * Shows the session's stored games as a tabbed table with a board preview, a hover card and a
 * context menu. A change to the store queues one FillTabs, which rebuilds the tabs from the store
 * and calls Fill; Fill builds rows through FillRows into the model, which a sorting proxy feeds to
 * the table and TGameListDelegate paints. The current row drives btnState, which enables the open
 * button and, unless the preview is locked, refreshes the preview from the selected record. Column
 * widths live in two settings arrays, one for the watched tab and one for the rest, saved from the
 * grid before the set in use changes. Nothing fills before setSession gives a session.
 */
#include "ui/main/gamelist.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "net/webclient.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "store/spieleobj.h"
#include "ui/aux/frmuinfo.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/main/dialogs.h"
#include "widgets/fenbild.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

using app::LookupText;

namespace {

// Uses the explicit length, so embedded zero bytes are kept instead of ending the text.
QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Pixels per square; a framed preview is 10 * 16 + 2 = 162 pixels wide, an unframed one 8 * 16 + 2
// = 130.
constexpr int kPreviewSquare = 16;
// Wider than any column's text; a stored width beyond it is not the member's.
constexpr int kMaxColumnWidth = 400;
// How long the hover card waits for a member's details.
constexpr qint64 kUserAnswerMs = 5000;

// "dd.mm.yyyy hh:nn", empty for an unset date.
QString DateText(store::TDateTime value)
{
    if (value == 0) return {};
    const store::DateTimeParts p = store::DecodeDateTime(value);
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

// The position of a record: aktfen, else the move file played from the
// start; what was computed is kept in the record (with the last move's text).
QString PositionOf(net::ClientSession& session, store::TSpieleObj& game)
{
    // A stored aktfen wins, so a position is replayed at most once while the record keeps it.
    const std::string& aktfen = game.text("aktfen");
    if (!aktfen.empty()) return qs(aktfen);
    std::vector<std::string> moves, conditionals;
    store::LoadMoveFile(session.store().dataDir(), game.id, !game.IsWatched, moves, conditionals);
    const store::TReplayResult r =
        store::ReplayMoves(moves, game.startPositionText(), game.IsChess960);
    // A failed replay returns an empty text and caches nothing, so the next call replays again.
    if (r.fen.empty()) return {};
    // Writes into the record passed in, which callers take from the store's lists; later calls
    // then return at the aktfen check.
    game.fields.setText("aktfen", r.fen);
    if (!r.lastMove.empty()) game.fields.setText("LastZugPgn", r.lastMove);
    return qs(r.fen);
}

QPixmap PositionPicture(const QString& fen, bool whiteAtBottom, bool frame)
{
    const int side = (frame ? 10 : 8) * kPreviewSquare + 2;
    QPixmap pix(side, side);
    pix.fill(Qt::transparent);
    // A failed drawing gives a null pixmap, which leaves the receiving label empty.
    if (!widgets::ZeichneFenBild(pix, fen, kPreviewSquare, frame, whiteAtBottom)) return {};
    return pix;
}

store::TSpieleObj* FindRecord(net::ClientSession* session, const QString& id, bool watched)
{
    if (!session) return nullptr;
    // watched picks the watched list, otherwise the own games; the id goes through toStdString,
    // i.e. UTF-8.
    store::TGameList& list = watched ? session->store().WatchedGames : session->store().OwnGames;
    return list.find(id.toStdString());
}

// The preview's button glyphs, drawn here so that no font or image file
// is needed: a padlock (open or shut) and an eye.
QIcon PreviewIcon(const char* what)
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.4));
    const QByteArray kind(what);
    // Any name other than these three draws the two arrows, as "flip" does.
    if (kind == "locked" || kind == "open") {
        p.setBrush(QColor(220, 180, 60));
        p.drawRoundedRect(QRectF(3, 7.5, 10, 7), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        // The shut shackle enters the body at both x = 5 and x = 11; the open one rises only from
        // x = 11 and arcs off to the right.
        if (kind == "locked") {
            shackle.moveTo(5, 7.5);
            shackle.lineTo(5, 5);
            shackle.arcTo(QRectF(5, 1.5, 6, 7), 180, -180);
            shackle.lineTo(11, 7.5);
        } else {
            shackle.moveTo(11, 7.5);
            shackle.lineTo(11, 5);
            shackle.arcTo(QRectF(11, 1.5, 6, 7), 180, -180);
        }
        p.drawPath(shackle);
    } else if (kind == "eye") {
        QPainterPath lid;
        lid.moveTo(1, 8);
        lid.quadTo(8, 1, 15, 8);
        lid.quadTo(8, 15, 1, 8);
        p.setBrush(Qt::white);
        p.drawPath(lid);
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    } else {
        // Two arrows, up and down: the board turns.
        p.drawLine(QPointF(5, 2), QPointF(5, 14));
        p.drawLine(QPointF(5, 2), QPointF(2.5, 5));
        p.drawLine(QPointF(5, 2), QPointF(7.5, 5));
        p.drawLine(QPointF(11, 2), QPointF(11, 14));
        p.drawLine(QPointF(11, 14), QPointF(8.5, 11));
        p.drawLine(QPointF(11, 14), QPointF(13.5, 11));
    }
    return QIcon(pix);
}

} // namespace

// --- delegate --------------------------------------------------------------------

TGameListDelegate::TGameListDelegate(app::AppState& state, const GameListTexts& texts,
                                     QObject* parent)
    : QStyledItemDelegate(parent), m_state(state), m_texts(texts)
{}

QColor TGameListDelegate::rowColour(int design, int row)
{
    // The first data row is row 1 of the old grid (row 0 was its header): odd.
    const bool odd = (row + 1) % 2 == 1;
    // Example: row 0 gives (0 + 1) % 2 == 1, odd, so the first colour; rows 0, 2, 4 share it.
    // Design 2 uses the blue pair, any other design the beige pair.
    if (design == 2) return odd ? QColor(206, 222, 229) : QColor(222, 238, 245);
    return odd ? QColor(230, 223, 213) : QColor(219, 209, 194);
}

QPixmap TGameListDelegate::colourSymbol(bool white)
{
    // A pawn's outline, the same for both colours but filled with the colour.
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // White gets a light fill with a dark outline, black a dark fill with a light outline, so each
    // shape stays visible on the other's background.
    p.setPen(QPen(white ? QColor(40, 40, 40) : QColor(200, 200, 200), 1));
    p.setBrush(white ? QColor(250, 250, 250) : QColor(20, 20, 20));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(5.5, 7);
    body.lineTo(10.5, 7);
    body.lineTo(12.5, 13);
    body.lineTo(3.5, 13);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRoundedRect(QRectF(2.5, 12.5, 11, 3), 1, 1);
    return pix;
}

QSize TGameListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // At least 20 pixels, the row height buildUi gives the vertical header.
    s.setHeight(std::max(s.height(), 20));
    return s;
}

void TGameListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const app::TSettings& s = m_state.settings;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QRect r = option.rect;
    const int col = index.column();
    const int code = index.data(TGameListModel::StatusCodeRole).toInt();
    const bool watchedTab = index.data(TGameListModel::WatchedRole).toBool();
    // Rows without a record id get only their background, no text or symbol.
    const bool empty = index.data(TGameListModel::RecordIdRole).toString().isEmpty();
    painter->save();
    painter->fillRect(r, selected ? option.palette.highlight().color()
                                  : rowColour(s.Design, index.row()));
    if (empty) {
        painter->restore();
        return;
    }
    QFont font = option.font;
    QColor pen =
        selected ? option.palette.highlightedText().color() : option.palette.text().color();
    // Finished games are italic and grey; otherwise a row with VacationRole shows in blue.
    // Selected rows keep the highlight pen in both cases.
    if (code == store::kStatBeendet) {
        font.setItalic(true);
        if (!selected) pen = QColor(72, 72, 72);
    } else if (index.data(TGameListModel::VacationRole).toBool() && !selected) {
        pen = QColor(Qt::blue);
    }
    if (col == 3 && (code == store::kStatAmZug || code == store::kStatRemisangebot))
        font.setBold(true);
    // Column 5 turns red and bold when the model reports MayAbortRole, overriding any pen chosen
    // above, even on a selected row.
    if (col == 5 && index.data(TGameListModel::MayAbortRole).toBool()) {
        font.setBold(true);
        pen = QColor(Qt::red);
    }
    QString text = index.data(Qt::DisplayRole).toString();
    int textLeft = r.left() + 2;
    const bool iAmWhite = index.data(TGameListModel::IAmWhiteRole).toBool();
    // Column 1 on a non-watched tab: with figgeg the other side's colour (!iAmWhite) is drawn at
    // the left and the text moves 17 pixels right.
    if (!watchedTab && col == 1 && s.figgeg) {
        painter->drawPixmap(r.left(), r.top() + (r.height() - 16) / 2, colourSymbol(!iAmWhite));
        textLeft = r.left() + 17;
    }
    if (!watchedTab && col == 2 && s.zeigcol) {
        // colstype 2 replaces the cell's text with the own colour's symbol, centred; colstype 1
        // fills the cell white or dark by whether its text equals the "weiss" text and writes it
        // in tan; any other value leaves plain text.
        if (s.colstype == 2) {
            const QPixmap sym = colourSymbol(iAmWhite);
            painter->drawPixmap(r.left() + (r.width() - 16) / 2, r.top() + (r.height() - 16) / 2,
                                sym);
            painter->restore();
            return;
        }
        if (s.colstype == 1) {
            const bool white = text == m_texts.text("weiss");
            painter->fillRect(r, white ? QColor(245, 245, 245) : QColor(36, 36, 36));
            pen = QColor(193, 176, 151);
        }
    }
    auto stroke = [&] {
        painter->setPen(QPen(pen, 1));
        // A diagonal from the top right to the bottom left, inset 2 to 3 pixels, in the current
        // pen colour.
        painter->drawLine(QPoint(r.right() - 3, r.top() + 2), QPoint(r.left() + 3, r.bottom() - 2));
    };
    // Columns 7 to 9: a value goes through TimeCellText with the move count; an empty 7 or 8, or
    // an empty 9 on a finished game, gets the stroke; an empty 9 on any other game shows the
    // NoBZVerw text in italics.
    if (col >= 7 && col <= 9) {
        if (!text.isEmpty()) {
            text = TimeCellText(text, index.data(TGameListModel::MovesRole).toString(), m_texts);
        } else if (col < 9 || code == store::kStatBeendet) {
            stroke();
            painter->restore();
            return;
        } else {
            text = m_texts.text("NoBZVerw");
            font.setItalic(true);
        }
    }
    painter->setFont(font);
    painter->setPen(pen);
    const QRect textRect(textLeft, r.top() + 2, r.right() - textLeft, r.height() - 2);
    // Single line, top-left aligned, cut with an ellipsis to the rect's width.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// --- the list ------------------------------------------------------------------

TGameList::TGameList(app::AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_texts(GameListTexts::fromLanguage())
{
    setObjectName(QStringLiteral("pnlGameList"));
    buildUi();
    // Set before showPreview, whose call to btnState skips the preview while it is locked.
    m_prev.locked = false;
    // Also writes the stored ShowPrev back to the settings.
    showPreview(m_state.settings.ShowPrev);
}

TGameList::~TGameList() = default;

void TGameList::buildUi()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 0);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    outer->addLayout(left, 1);

    pnlTabs = new QWidget(this);
    pnlTabs->setObjectName(QStringLiteral("pnlTabs"));
    auto* tabsLayout = new QHBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(pnlTabs);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true); // the two tab-scroll buttons
    m_tabs->setDrawBase(false);
    tabsLayout->addWidget(m_tabs, 1);
    left->addWidget(pnlTabs);
    connect(m_tabs, &QTabBar::currentChanged, this, &TGameList::tabsClick);
    // The card belongs to a row of the tab it was shown over.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        pnlSgInfo->hide();
        // Clearing m_cardGame and m_cardNick makes the next hover rebuild the card, even over the
        // same cell.
        m_cardGame.clear();
        m_cardNick.clear();
    });

    // Source model, sorting proxy, view: the view and delegate see proxy indices, while
    // selectedId, rowOf and the hover card map them back to source rows.
    m_model = new TGameListModel(this);
    m_proxy = new TGameListProxy(this);
    m_proxy->setSourceModel(m_model);
    sgSpiele = new QTableView(this);
    sgSpiele->setObjectName(QStringLiteral("sgSpiele"));
    sgSpiele->setModel(m_proxy);
    m_delegate = new TGameListDelegate(m_state, m_texts, this);
    sgSpiele->setItemDelegate(m_delegate);
    sgSpiele->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgSpiele->setSelectionMode(QAbstractItemView::SingleSelection);
    sgSpiele->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgSpiele->verticalHeader()->hide();
    sgSpiele->verticalHeader()->setDefaultSectionSize(20);
    sgSpiele->horizontalHeader()->setSectionsClickable(true);
    sgSpiele->horizontalHeader()->setHighlightSections(false);
    sgSpiele->setShowGrid(true);
    sgSpiele->setMouseTracking(true);
    sgSpiele->horizontalHeader()->setStretchLastSection(true);
    sgSpiele->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport filter feeds hover and leave events to the card; the view filter takes the keys
    // (see eventFilter).
    sgSpiele->viewport()->installEventFilter(this);
    sgSpiele->installEventFilter(this);
    left->addWidget(sgSpiele, 1);
    connect(sgSpiele->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TGameList::sgSpieleClickSort);
    connect(sgSpiele, &QTableView::doubleClicked, this, [this] {
        if (btnSpielzug->isEnabled()) btnSpielzug->click();
    });
    connect(sgSpiele, &QTableView::customContextMenuRequested, this,
            &TGameList::sgSpieleContextMenu);
    // Ignored while a refill runs; Fill calls btnState itself once the rows and selection are in
    // place.
    connect(sgSpiele->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_refilling) btnState();
    });

    auto* bottom = new QHBoxLayout;
    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    bottom->addWidget(lbSummary, 1);
    pnlTurnierLink = new QWidget(this);
    pnlTurnierLink->setObjectName(QStringLiteral("pnlTurnierLink"));
    auto* linkLayout = new QHBoxLayout(pnlTurnierLink);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    lbTurnierLink = new QLabel(pnlTurnierLink);
    lbTurnierLink->setObjectName(QStringLiteral("lbTurnierLink"));
    lbTurnierLink->setTextFormat(Qt::RichText);
    lbTurnierLink->setText(QStringLiteral("<a href=\"#\">Turnierstatus</a>"));
    linkLayout->addWidget(lbTurnierLink);
    connect(lbTurnierLink, &QLabel::linkActivated, this, [this] {
        const GameListTab* tab = currentTab();
        // Only tabs numbered above 2 take the link, the same test Fill uses to show it; the number
        // goes into the page address as tid.
        if (!tab || tab->number <= 2) return;
        web()->openPage(QStringLiteral("/turniere/turnierstatus.php3?tid=") +
                            QString::number(tab->number),
                        true, QStringLiteral("&"));
    });
    bottom->addWidget(pnlTurnierLink);
    pnlWatchEnd = new QWidget(this);
    pnlWatchEnd->setObjectName(QStringLiteral("pnlWatchEnd"));
    auto* weLayout = new QHBoxLayout(pnlWatchEnd);
    weLayout->setContentsMargins(0, 0, 0, 0);
    btnWatchEnd = new QPushButton(QStringLiteral("Beobachten Ende"), pnlWatchEnd);
    btnWatchEnd->setObjectName(QStringLiteral("btnWatchEnd"));
    weLayout->addWidget(btnWatchEnd);
    connect(btnWatchEnd, &QPushButton::clicked, this, &TGameList::btnWatchEndClick);
    bottom->addWidget(pnlWatchEnd);
    btnSpielzug = new QPushButton(m_texts.text("Spielansehen"), this);
    btnSpielzug->setObjectName(QStringLiteral("btnSpielzug"));
    btnSpielzug->setEnabled(false);
    bottom->addWidget(btnSpielzug);
    connect(btnSpielzug, &QPushButton::clicked, this, [this] {
        const QString id = selectedId();
        if (!id.isEmpty()) btnSpiel(id, selectedWatched());
    });
    left->addLayout(bottom);

    // Preview
    pnlprev = new QWidget(this);
    pnlprev->setObjectName(QStringLiteral("pnlprev"));
    auto* pv = new QVBoxLayout(pnlprev);
    pv->setContentsMargins(4, 0, 0, 0);
    pv->setSpacing(2);
    lbPrevTitle = new QLabel(pnlprev);
    lbPrevTitle->setObjectName(QStringLiteral("lbPrevTitle"));
    lbPrevTitle->setAlignment(Qt::AlignCenter);
    // Title, picture and both fields are kept to the framed picture's width, 162 pixels.
    lbPrevTitle->setMaximumWidth(10 * kPreviewSquare + 2);
    pv->addWidget(lbPrevTitle);
    imgPrev = new QLabel(pnlprev);
    imgPrev->setObjectName(QStringLiteral("imgPrev"));
    imgPrev->setFixedSize(10 * kPreviewSquare + 2, 10 * kPreviewSquare + 2);
    imgPrev->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; the mouse release reaches imgPrevClick through eventFilter.
    imgPrev->installEventFilter(this);
    pv->addWidget(imgPrev);
    auto* prevButtons = new QHBoxLayout;
    auto tool = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(pnlprev);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(text);
        b->setToolTip(tip);
        prevButtons->addWidget(b);
        return b;
    };
    btnPrevLock = tool("btnPrevLock", QString(), QStringLiteral("Vorschau festhalten"));
    btnPrevLock->setIcon(PreviewIcon("open"));
    btnPrevLock->setCheckable(true);
    connect(btnPrevLock, &QToolButton::toggled, this, &TGameList::setPreviewLocked);
    btnPrevFlip = tool("btnPrevFlip", QString(), QStringLiteral("Brett drehen"));
    btnPrevFlip->setIcon(PreviewIcon("flip"));
    connect(btnPrevFlip, &QToolButton::clicked, this, [this] {
        // Only the side at the bottom changes; the record is not read again.
        m_prev.flipped = !m_prev.flipped;
        updatePreviewPicture();
    });
    btnPrevWatch = tool("btnPrevWatch", QString(), QStringLiteral("Partie beobachten"));
    btnPrevWatch->setIcon(PreviewIcon("eye"));
    connect(btnPrevWatch, &QToolButton::clicked, this, &TGameList::btnWatchClick);
    prevButtons->addStretch(1);
    pv->addLayout(prevButtons);
    edPrevId = new QLineEdit(pnlprev);
    edPrevId->setObjectName(QStringLiteral("edPrevId"));
    edPrevId->setPlaceholderText(QStringLiteral("ID"));
    edPrevId->setMaximumWidth(10 * kPreviewSquare + 2);
    connect(edPrevId, &QLineEdit::returnPressed, this, &TGameList::edIdReturn);
    pv->addWidget(edPrevId);
    edPrevUser = new QLineEdit(pnlprev);
    edPrevUser->setObjectName(QStringLiteral("edPrevUser"));
    edPrevUser->setPlaceholderText(QStringLiteral("Nick"));
    edPrevUser->setMaximumWidth(10 * kPreviewSquare + 2);
    connect(edPrevUser, &QLineEdit::returnPressed, this, [this] {
        const QString nick = edPrevUser->text().trimmed();
        if (!nick.isEmpty() && m_session) ShowUserInfo(window(), *m_session, nick);
    });
    pv->addWidget(edPrevUser);
    pv->addStretch(1);
    outer->addWidget(pnlprev);

    // Hover card
    pnlSgInfo = new QFrame(this, Qt::ToolTip);
    pnlSgInfo->setObjectName(QStringLiteral("pnlSgInfo"));
    pnlSgInfo->setFrameShape(QFrame::Box);
    pnlSgInfo->setAutoFillBackground(true);
    QPalette cardPalette = pnlSgInfo->palette();
    cardPalette.setColor(QPalette::Window, QColor(255, 255, 225));
    cardPalette.setColor(QPalette::WindowText, Qt::black);
    pnlSgInfo->setPalette(cardPalette);
    auto* card = new QHBoxLayout(pnlSgInfo);
    card->setContentsMargins(6, 4, 6, 4);
    lbSgInfo = new QLabel(pnlSgInfo);
    lbSgInfo->setObjectName(QStringLiteral("lbSgInfo"));
    // Markup of our own; every member's text in it is escaped.
    lbSgInfo->setTextFormat(Qt::RichText);
    card->addWidget(lbSgInfo);
    imgSgInfo = new QLabel(pnlSgInfo);
    imgSgInfo->setObjectName(QStringLiteral("imgSgInfo"));
    card->addWidget(imgSgInfo);
    pnlSgInfo->hide();

    // Context menu
    mnuPList = new QMenu(this);
    mnuPList->setObjectName(QStringLiteral("mnuPList"));
    auto entry = [&](const char* name, const QString& text) {
        QAction* a = mnuPList->addAction(text);
        a->setObjectName(QString::fromUtf8(name));
        return a;
    };
    // Every entry acts on the current row; with none, four of them report KeinSpielGew through
    // messageWanted and the user entry reports keinbenutzergew.
    QAction* open = entry("mnuPListOpen", QStringLiteral("Partie öffnen"));
    connect(open, &QAction::triggered, this, [this] {
        const QString id = selectedId();
        if (id.isEmpty()) {
            Q_EMIT messageWanted(LookupText(QStringLiteral("KeinSpielGew")));
            return;
        }
        btnSpiel(id, selectedWatched());
    });
    connect(entry("mnuPListBZProt", QStringLiteral("Bedenkzeitprotokoll")), &QAction::triggered,
            this, [this] {
                const QString id = selectedId();
                if (id.isEmpty()) {
                    Q_EMIT messageWanted(LookupText(QStringLiteral("KeinSpielGew")));
                    return;
                }
                Q_EMIT thinkTimeLogWanted(id);
            });
    connect(entry("mnuPListLink", QStringLiteral("Link zur Partie auf der Webseite")),
            &QAction::triggered, this, [this] {
                const QString id = selectedId();
                if (id.isEmpty()) {
                    Q_EMIT messageWanted(LookupText(QStringLiteral("KeinSpielGew")));
                    return;
                }
                web()->openGame(id);
            });
    connect(entry("mnuPListFen", QStringLiteral("Partie als FEN in Zwischenablage kopieren")),
            &QAction::triggered, this, [this] {
                const QString id = selectedId();
                store::TSpieleObj* game = FindRecord(m_session, id, selectedWatched());
                if (id.isEmpty() || !game) {
                    Q_EMIT messageWanted(LookupText(QStringLiteral("KeinSpielGew")));
                    return;
                }
                // PositionOf may replay the moves and cache the result in the record; a failed
                // replay copies an empty text.
                QApplication::clipboard()->setText(PositionOf(*m_session, *game));
            });
    connect(entry("mnuPListUser", QStringLiteral("Benutzerinfo anzeigen")), &QAction::triggered,
            this, [this] {
                const store::TSpieleObj* game =
                    FindRecord(m_session, selectedId(), selectedWatched());
                // The nick comes from the record's gegner field, cleaned by CleanNick; an empty
                // result gives the keinbenutzergew message.
                const QString nick =
                    game ? CleanNick(QString::fromStdString(game->text("gegner"))) : QString();
                if (nick.isEmpty()) {
                    Q_EMIT messageWanted(LookupText(QStringLiteral("keinbenutzergew")));
                    return;
                }
                Q_EMIT userInfoWanted(nick);
            });
    // There is no Skype on this platform: the entry never shows.
    entry("mnuPListSkype", QStringLiteral("Skype"))->setVisible(false);
}

void TGameList::setSession(net::ClientSession* session)
{
    m_session = session;
    // A null session is kept as the pointer; nothing is connected or filled.
    if (!session) return;
    connect(&session->storeOwner(), &net::StoreOwner::changed, this,
            [this](const QList<net::StoreList>& lists) {
                // Only the own, watched and queued-move lists matter; the return makes a signal
                // naming several of them call storeChanged once.
                for (net::StoreList l : lists)
                    if (l == net::StoreList::OwnGames || l == net::StoreList::WatchedGames ||
                        l == net::StoreList::QueuedMoves) {
                        storeChanged();
                        return;
                    }
            });
    connect(&session->chat(), &net::ChatService::userDetails, this, &TGameList::userDetailsArrived);
    connect(&session->session(), &net::SessionService::syncFinished, this,
            [this] { FillTabs(true); });
    FillTabs(false);
}

void TGameList::storeChanged()
{
    // Refills come after the change is complete: the store emits while the
    // session still handles the reply. A burst of changes (a sync) gives one.
    if (m_fillQueued) return;
    // The flag stays set until the queued call runs, so e.g. ten changes during one reply give one
    // FillTabs.
    m_fillQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fillQueued = false;
            FillTabs(false);
        },
        Qt::QueuedConnection);
}

net::TWebClient* TGameList::web()
{
    // Created on first use and owned by this widget as its Qt parent.
    if (!m_web) m_web = new net::TWebClient(m_state, this);
    return m_web;
}

void TGameList::setConnected(bool connected)
{
    // A new connection may know a nick the last one did not.
    if (connected != m_connected) m_userAsked.clear();
    m_connected = connected;
}

void TGameList::retranslate()
{
    m_texts = GameListTexts::fromLanguage();
    FillTabs(false);
}

const GameListTab* TGameList::currentTab() const
{
    const int i = m_tabs->currentIndex();
    // No tab (index -1) or an index past the built list gives nullptr; Fill then uses its fallback
    // tab.
    if (i < 0 || i >= static_cast<int>(m_tabInfo.tabs.size())) return nullptr;
    return &m_tabInfo.tabs[static_cast<std::size_t>(i)];
}

void TGameList::FillTabs(bool prompts)
{
    if (!m_session) return;
    app::TSettings& s = m_state.settings;
    const bool wasWatched = m_watchedSetActive;
    m_refilling = true;
    QString remembered;
    // The saved lasttab is used only on the first fill after m_lastTabPending was set, and only
    // with DoMerkLastTab; later fills keep the caption shown now.
    if (m_lastTabPending && s.DoMerkLastTab && !s.lasttab.isEmpty())
        remembered = s.lasttab;
    else if (m_tabs->currentIndex() >= 0)
        remembered = m_tabs->tabText(m_tabs->currentIndex());
    m_lastTabPending = false;

    m_tabInfo = BuildTabs(m_session->store(), m_texts, s.TabAlleSpiele);
    // Removing and adding tabs emits currentChanged; m_refilling makes tabsClick ignore those
    // signals, so lasttab stays as the user left it.
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    // Without a caption match the free tab is chosen; with duplicate captions the last match wins.
    int select = m_tabInfo.freeIndex;
    for (std::size_t i = 0; i < m_tabInfo.tabs.size(); ++i) {
        m_tabs->addTab(m_tabInfo.tabs[i].caption);
        if (m_tabInfo.tabs[i].caption == remembered) select = static_cast<int>(i);
    }
    m_tabs->setCurrentIndex(select);
    const bool nowWatched = select == m_tabInfo.watchedIndex;
    // Widths are saved into the outgoing set before the flag turns to the new one.
    if (nowWatched != wasWatched) {
        saveColumnWidths();
        m_watchedSetActive = nowWatched;
    }
    Fill(prompts);
    m_refilling = false;
    // The tab bar shows only when there are two tabs or more.
    pnlTabs->setVisible(m_tabs->count() > 1);
    Q_EMIT tabsRebuilt();
}

void TGameList::tabsClick(int index)
{
    // Only user clicks get through: refills set m_refilling, and index -1 arrives when the last
    // tab is removed.
    if (m_refilling || index < 0) return;
    // The tab the user chose is the one the next start reopens.
    m_state.settings.lasttab = m_tabs->tabText(index);
    const bool nowWatched = index == m_tabInfo.watchedIndex;
    if (nowWatched != m_watchedSetActive) {
        saveColumnWidths();
        m_watchedSetActive = nowWatched;
    }
    Fill(false);
}

bool TGameList::selectTab(const QString& caption)
{
    // setCurrentIndex emits currentChanged only for another index, so choosing the tab already
    // shown does not refill.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == caption) {
            m_tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void TGameList::saveColumnWidths()
{
    // Only the set in use, and only widths the grid really has.
    app::TSettings& s = m_state.settings;
    // sgBreiten holds the watched tab's widths, sgSpalten those of the others.
    auto& set = m_watchedSetActive ? s.sgBreiten : s.sgSpalten;
    // The last shown column fills the rest of the grid: that width is the
    // window's, not one the member chose, and kept it would push the
    // columns that come with the time data out of view.
    const QHeaderView* header = sgSpiele->horizontalHeader();
    int stretched = -1;
    // Walks visual positions from the right to find the logical index of the last column not
    // hidden; that one is skipped below while the header stretches it.
    for (int v = header->count() - 1; v >= 0 && stretched < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v))) stretched = header->logicalIndex(v);
    for (int c = 0; c < m_model->columnCount() && c < app::kGameListColumns; ++c) {
        if (c == stretched && header->stretchLastSection()) continue;
        if (m_watchedSetActive == false && c == 2 && sgSpiele->isColumnHidden(2)) continue;
        if (!m_watchedSetActive && c == 6 && sgSpiele->isColumnHidden(6)) continue;
        const int w = sgSpiele->columnWidth(c);
        // A hidden or zero-width column keeps the width stored before.
        if (w > 0 && !sgSpiele->isColumnHidden(c)) set[static_cast<std::size_t>(c)] = w;
    }
}

void TGameList::applyWidths(bool watchedSet)
{
    const app::TSettings& s = m_state.settings;
    const auto& set = watchedSet ? s.sgBreiten : s.sgSpalten;
    const int columns = m_model->columnCount();
    for (int c = 0; c < columns; ++c) {
        // Start value: 120 for the columns from 7 on, otherwise nothing; a positive stored width
        // replaces it.
        int w = c >= 7 ? 120 : 0;
        if (set[static_cast<std::size_t>(c)] > 0) w = set[static_cast<std::size_t>(c)];
        // The colour column's own width is never taken over from the watched set.
        if (c == 2 && !watchedSet && s.sgSpalten[2] > 0) w = s.sgSpalten[2];
        // A width no column needs is one an earlier layout stored by mistake.
        if (w > kMaxColumnWidth) w = 0;
        if (w <= 0) {
            static const int kDefaults[] = {70, 150, 60, 150, 50, 70, 120, 120, 120, 140};
            w = kDefaults[c];
        }
        sgSpiele->setColumnWidth(c, w);
    }
}

void TGameList::Fill(bool prompts)
{
    if (!m_session) return;
    app::TraceScope trace(QStringLiteral("TForm1.Fill"));
    const app::TSettings& s = m_state.settings;
    // Read before the rows are replaced, so the selection returns to the same record.
    const QString rememberedId = selectedId();
    const GameListTab* tab = currentTab();
    // Without a tab the rows are built as for a free tab numbered 0.
    GameListTab fallback{m_texts.text("freieSpiele"), 0, TabKind::Free};
    if (!tab) tab = &fallback;
    const bool watchedTab = tab->kind == TabKind::Watched;

    FillResult r = FillRows(m_session->store(), *tab, m_texts, prompts);
    m_movesExpected = r.movesExpected;
    const bool wasRefilling = m_refilling;
    // Row changes while the model and selection are rebuilt must not call btnState; the previous
    // value is restored because FillTabs holds the flag too.
    m_refilling = true;
    // Widths the user dragged since the last fill belong to the set shown.
    if (m_gridWidthSet == static_cast<int>(m_watchedSetActive)) saveColumnWidths();
    m_model->setRows(std::move(r.rows), r.hasTimeData, watchedTab, m_texts);
    // applyWidths picks the set by the tab's kind, not by m_watchedSetActive.
    applyWidths(watchedTab);
    m_gridWidthSet = static_cast<int>(m_watchedSetActive);
    // The tournament column only where games of several tournaments meet.
    const bool turnierShown =
        tab->kind == TabKind::MyMove || tab->kind == TabKind::All || watchedTab;
    sgSpiele->setColumnHidden(6, !turnierShown);
    sgSpiele->setColumnHidden(2, !(s.zeigcol || watchedTab));
    // On the watched tab column 2 gets column 1's width, overriding the stored one.
    if (watchedTab) sgSpiele->setColumnWidth(2, sgSpiele->columnWidth(1));
    pnlWatchEnd->setVisible(watchedTab);
    // Design 2 gets a blue header; an empty style sheet gives any other design the platform's
    // look.
    sgSpiele->horizontalHeader()->setStyleSheet(
        s.Design == 2
            ? QStringLiteral(
                  "QHeaderView::section { background-color: rgb(136,170,204); border: none; "
                  "border-right: 1px solid rgb(110,140,175); padding: 2px; }")
            : QString());
    lbSummary->setText(SummaryText(r.ownGames, r.movesExpected, m_texts));
    pnlTurnierLink->setVisible(tab->number > 2);
    // The saved sort order is applied to every new row set.
    m_proxy->ordneGitter(s.Gitterordnung);

    int row = m_model->rowOf(rememberedId);
    // A record that has left the tab falls back to the first row.
    if (row < 0) row = 0;
    const QModelIndex proxyIndex = m_proxy->mapFromSource(m_model->index(row, 0));
    sgSpiele->selectionModel()->setCurrentIndex(proxyIndex, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    m_refilling = wasRefilling;
    // A locked preview is drawn again from its record, so it shows the refreshed data while the
    // selection moves on.
    if (m_prev.locked && !m_prev.id.isEmpty()) previewFromRecord(m_prev.id, m_prev.watched);
    btnState();
    // With no row selected the preview no longer counts as a stored game, so a click on it asks
    // the server instead.
    if (selectedId().isEmpty()) {
        m_prev.stored = false;
        m_prev.watched = false;
    }
    if (r.rapid) Q_EMIT rapidGameQueued(r.rapid->id, r.rapid->opponent, r.rapid->date);
}

int TGameList::currentRow() const
{
    const QModelIndex current = sgSpiele->selectionModel()->currentIndex();
    if (!current.isValid()) return -1;
    // Selection works in proxy rows; every model lookup here uses the mapped source row.
    return m_proxy->mapToSource(current).row();
}

QString TGameList::selectedId() const
{
    const int row = currentRow();
    if (row < 0) return {};
    return m_model->index(row, 0).data(TGameListModel::RecordIdRole).toString();
}

bool TGameList::selectedWatched() const
{
    const int row = currentRow();
    return row >= 0 && m_model->index(row, 0).data(TGameListModel::WatchedRole).toBool();
}

bool TGameList::selectGame(const QString& id)
{
    const int row = m_model->rowOf(id);
    if (row < 0) return false;
    sgSpiele->selectionModel()->setCurrentIndex(m_proxy->mapFromSource(m_model->index(row, 0)),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    return true;
}

void TGameList::btnState()
{
    const int row = currentRow();
    // A row counts as a game only if its column 1 text is not empty.
    const bool has = row >= 0 && !m_model->index(row, 1).data().toString().isEmpty();
    const int code =
        row >= 0 ? m_model->index(row, 0).data(TGameListModel::StatusCodeRole).toInt() : 0;
    btnSpielzug->setEnabled(has);
    const QString caption = LookupText(code == store::kStatAmZug ? QStringLiteral("Spielzugmachen")
                                                                 : QStringLiteral("Spielansehen"));
    btnSpielzug->setText(caption);
    // tag is 1 when the status is kStatAmZug, 2 otherwise; the open menu entry follows the same
    // caption and enabled state.
    btnSpielzug->setProperty("tag", code == store::kStatAmZug ? 1 : 2);
    if (QAction* open = mnuPList->findChild<QAction*>(QStringLiteral("mnuPListOpen"))) {
        open->setEnabled(has);
        open->setText(caption);
    }
    if (!has) {
        // Without a game the preview panel hides, whatever ShowPrev says.
        pnlprev->setVisible(false);
        return;
    }
    pnlprev->setVisible(m_state.settings.ShowPrev);
    bool numeric = false;
    // Only ids that parse as whole numbers are previewed, and never while the preview is locked.
    selectedId().toLongLong(&numeric);
    if (m_state.settings.ShowPrev && numeric && !m_prev.locked)
        previewGame(selectedId(), selectedWatched());
}

void TGameList::btnSpiel(const QString& id, bool watched)
{
    if (!m_session) return;
    app::TraceScope trace(QStringLiteral("TForm1.btnSpiel"));
    // The game windows show their own messages ("zuvieleFenster",
    // "SpielstandErr", "SyncZüge").
    OpenStoredGame(*m_session, id, watched);
}

// --- preview -----------------------------------------------------------------------

void TGameList::showPreview(bool show)
{
    m_state.settings.ShowPrev = show;
    // The panel shows only with a game selected, i.e. while the open button is enabled.
    pnlprev->setVisible(show && btnSpielzug->isEnabled());
    if (show) btnState();
}

bool TGameList::previewShown() const
{
    // isHidden reports the panel's own flag, so this is true even while the list itself is not on
    // screen.
    return !pnlprev->isHidden();
}

void TGameList::setPreviewLocked(bool locked)
{
    m_prev.locked = locked;
    // Keeps the button's checked state in step when locking is set from code.
    if (btnPrevLock->isChecked() != locked) btnPrevLock->setChecked(locked);
    btnPrevLock->setIcon(PreviewIcon(locked ? "locked" : "open"));
    // Unlocking previews the current selection at once.
    if (!locked) btnState();
}

void TGameList::previewGame(const QString& id, bool watched)
{
    previewFromRecord(id, watched);
}

void TGameList::previewFromRecord(const QString& id, bool watched)
{
    store::TSpieleObj* game = FindRecord(m_session, id, watched);
    // An id in neither list leaves the preview as it was.
    if (!game) return;
    // A new game is seen from the user's side; the same game keeps its turn.
    if (m_prev.id != id || m_prev.watched != watched)
        m_prev.flipped = !watched && game->fields.character("farbe") != 'W';
    m_prev.id = id;
    m_prev.stored = true;
    m_prev.watched = watched;
    const bool iAmWhite = game->fields.character("farbe") == 'W';
    if (watched) {
        m_prev.white = CleanNick(qs(game->text("namew")));
        m_prev.black = CleanNick(qs(game->text("names")));
    } else {
        const QString me = m_state.settings.Nick;
        const QString opponent = CleanNick(qs(game->text("gegner")));
        m_prev.white = iAmWhite ? me : opponent;
        m_prev.black = iAmWhite ? opponent : me;
    }
    // May replay and cache the position in the record (see PositionOf).
    m_prev.fen = PositionOf(*m_session, *game);
    edPrevId->setText(id);
    lbPrevTitle->setText(m_prev.white + QStringLiteral(" - ") + m_prev.black);
    updatePreviewPicture();
}

void TGameList::updatePreviewPicture()
{
    // Framed picture; whiteAtBottom is the inverse of the flip state.
    const QPixmap pix = PositionPicture(m_prev.fen, !m_prev.flipped, true);
    imgPrev->setPixmap(pix);
    imgPrev->setToolTip(m_prev.fen);
}

void TGameList::edIdReturn()
{
    const QString id = edPrevId->text().trimmed();
    if (id.isEmpty()) return;
    // The own list is searched first, so an id found in both previews the own record.
    if (FindRecord(m_session, id, false)) {
        previewFromRecord(id, false);
        return;
    }
    if (FindRecord(m_session, id, true)) {
        previewFromRecord(id, true);
        return;
    }
    // Not in the lists: the server finds it by its id and the answer opens
    // a view of it.
    if (m_connected && m_session)
        m_session->games().fetchGame(id);
    else
        Q_EMIT messageWanted(LookupText(QStringLiteral("musspartieladen")));
}

void TGameList::imgPrevClick()
{
    if (m_prev.id.isEmpty()) return;
    // A stored preview opens the local game window; one that is not stored is viewed from the
    // server, which needs a connection.
    if (m_prev.stored) {
        btnSpiel(m_prev.id, m_prev.watched);
        return;
    }
    if (!m_connected) {
        Q_EMIT messageWanted(LookupText(QStringLiteral("nichtverbunden")));
        return;
    }
    if (m_session) ViewServerGame(*m_session, m_prev.id, m_prev.white, m_prev.black, false, false);
}

void TGameList::btnWatchClick()
{
    if (m_prev.id.isEmpty()) return;
    if (!m_connected) {
        Q_EMIT messageWanted(LookupText(QStringLiteral("nichtverbunden")));
        return;
    }
    const QString text = lbPrevTitle->text() + QStringLiteral(" (") + m_prev.id + QLatin1Char(')');
    auto caption = [](const char* name, const char* fallback) {
        // Texts come from the frmMiniFrage section of the language table; an empty entry falls
        // back to the built-in text.
        const QString t = app::LookupEntry(QString::fromUtf8(name), QStringLiteral("frmMiniFrage"));
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    // The answer applies to the game previewed when asking, even when a
    // synchronisation changes the preview while the question is open.
    const Tminiprev asked = m_prev;
    OpenChoice(this, caption("FRMCAPTION", "Vorschau ..."), text,
               {caption("btnWatch", "Partie in Beobachtungsliste aufnehmen"),
                caption("btnOpen", "Partie in einem Partiefenster öffnen"),
                caption("btnCancel", "Abbrechen")},
               [this, asked](int choice) { previewChosen(asked, choice); });
}

void TGameList::previewChosen(const Tminiprev& asked, int choice)
{
    if (choice == 0) {
        const QString me = m_state.settings.Nick;
        // Watching is refused when either side's name equals the user's nick, ignoring case.
        if (asked.white.compare(me, Qt::CaseInsensitive) == 0 ||
            asked.black.compare(me, Qt::CaseInsensitive) == 0) {
            Q_EMIT messageWanted(LookupText(QStringLiteral("msgnoownwat")));
            return;
        }
        if (!m_connected || !m_session) {
            Q_EMIT messageWanted(LookupText(QStringLiteral("nichtverbunden")));
            return;
        }
        m_session->games().watchGame(asked.id);
    } else if (choice == 1 && asked.stored) {
        btnSpiel(asked.id, asked.watched);
    }
}

// --- watching ----------------------------------------------------------------------

void TGameList::btnWatchEndClick()
{
    if (!m_connected) {
        Q_EMIT messageWanted(LookupText(QStringLiteral("nichtverbunden")));
        return;
    }
    const QString id = selectedId();
    if (id.isEmpty() || !selectedWatched()) {
        Q_EMIT messageWanted(LookupText(QStringLiteral("KeinSpielGew")));
        return;
    }
    auto caption = [](const char* name, const char* fallback) {
        const QString t =
            app::LookupEntry(QString::fromUtf8(name), QStringLiteral("frmwatchendfr"));
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    // The game asked about is the one whose watching ends, whatever the
    // selection shows when the answer comes.
    OpenChoice(this, caption("FRMCAPTION", "Beobachtung beenden"),
               caption("lbFrage", "Wollen Sie die Partie aus der Beobachtungsliste entfernen ?"),
               {caption("btnJa", "Ja, entfernen"),
                caption("btnClient", "Nur im Client, nicht auf der Webseite"),
                caption("btnAbbrechen", "Abbrechen")},
               [this, id](int choice) {
                   // Choice 0 ends watching with remove true, 1 with remove false; any other
                   // choice returns. The connection is checked again because it may have dropped
                   // while the question was open.
                   if (choice != 0 && choice != 1) return;
                   if (!m_connected) {
                       Q_EMIT messageWanted(LookupText(QStringLiteral("nichtverbunden")));
                       return;
                   }
                   endWatch(id, choice == 0);
               });
}

void TGameList::endWatch(const QString& id, bool remove)
{
    if (!m_session) return;
    // The server is told first; the local record is removed and the kTagWAJ list saved only if the
    // record was there.
    m_session->games().stopWatching(id, remove);
    if (m_session->store().WatchedGames.remove(id.toStdString()))
        m_session->storeOwner().save(store::kTagWAJ);
    // The save announces the change; the list refills from that.
}

// --- hover card -----------------------------------------------------------------

QString TGameList::hoverCardText() const
{
    return pnlSgInfo->isVisible() ? lbSgInfo->text() : QString();
}

void TGameList::showHoverCard(int proxyRow, int column, const QPoint& globalPos)
{
    const bool watchedTab = m_model->watchedTab();
    // Name cells only: column 1, and on the watched tab also column 2.
    const bool nameCell = column == 1 || (watchedTab && column == 2);
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(proxyRow, 0));
    const QString id = source.data(TGameListModel::RecordIdRole).toString();
    if (!m_state.settings.PListTooltip || !nameCell || id.isEmpty()) {
        pnlSgInfo->hide();
        m_cardGame.clear();
        m_cardNick.clear();
        return;
    }
    const bool watched = source.data(TGameListModel::WatchedRole).toBool();
    store::TSpieleObj* game = FindRecord(m_session, id, watched);
    // A row whose record has vanished hides the card but keeps m_cardGame and m_cardNick.
    if (!game) {
        pnlSgInfo->hide();
        return;
    }
    const QString nick = CleanNick(m_model->index(source.row(), column).data().toString());
    // Moving within the cell of the card already shown rebuilds nothing; clearing m_cardGame
    // elsewhere forces a rebuild.
    if (pnlSgInfo->isVisible() && m_cardGame == id && m_cardNick == nick) return;
    m_cardGame = id;
    m_cardNick = nick;

    const bool iAmWhite = game->fields.character("farbe") == 'W';
    QStringList lines;
    lines << QStringLiteral("<b>") + nick.toHtmlEscaped() + QStringLiteral("</b>");
    // Cache and asked-list keys are the lowercase nick, so nicks differing only in case share one
    // entry.
    const QString key = nick.toLower();
    const auto cached = m_userCache.constFind(key);
    if (cached != m_userCache.constEnd()) {
        // Returns the rest of the first line with this prefix, e.g. ELO=1850 gives 1850, or an
        // empty text; ELOP= and VNAME= lines do not match ELO= and NAME=.
        auto value = [&](const QString& key) {
            for (const QString& l : *cached)
                if (l.startsWith(key)) return l.mid(key.size());
            return QString();
        };
        const QString elo = value(QStringLiteral("ELO="));
        const QString names =
            value(QStringLiteral("VNAME=")) + QLatin1Char(' ') + value(QStringLiteral("NAME="));
        if (elo.isEmpty() && names.trimmed().isEmpty()) {
            // The server's answer for a nick it does not know.
            lines << LookupText(QStringLiteral("KarteUnbekannt"));
        } else {
            lines << names.toHtmlEscaped();
            lines << QStringLiteral("Elo ") + elo.toHtmlEscaped() + QStringLiteral(" (") +
                         value(QStringLiteral("ELOP=")).toHtmlEscaped() + QLatin1Char(' ') +
                         LookupText(QStringLiteral("KartePartien")) + QLatin1Char(')');
        }
    } else if (m_connected && m_session) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A nick is asked once; the time of asking stays in m_userAsked until the answer removes
        // it or the connection state changes.
        if (!m_userAsked.contains(key)) {
            m_userAsked.insert(key, now);
            m_session->chat().requestUserDetails(nick);
            // No answer in time: the card says so, if it still shows him.
            QTimer::singleShot(kUserAnswerMs, Qt::PreciseTimer, this, [this, nick] {
                // The wait is over whatever the clock says.
                m_userAsked[nick.toLower()] = 0;
                // Nothing to redo if the card is gone, shows another nick, or the answer came in
                // time.
                if (!pnlSgInfo->isVisible() || m_cardNick != nick ||
                    m_userCache.contains(nick.toLower()))
                    return;
                const QPoint at = pnlSgInfo->pos() - QPoint(5, 0);
                const QString id = m_cardGame;
                // Cleared so the early return in showHoverCard does not keep the old lines.
                m_cardGame.clear();
                const int row = m_model->rowOf(id);
                if (row < 0) return;
                const QModelIndex p = m_proxy->mapFromSource(m_model->index(row, 0));
                int column = 1;
                // On the watched tab the nick may be in column 2; the card goes back to the cell
                // whose name matches.
                if (m_model->watchedTab() &&
                    CleanNick(m_model->index(row, 2).data().toString()) == nick)
                    column = 2;
                showHoverCard(p.row(), column, at);
            });
        }
        // Example: a nick asked 2000 ms ago gives LadeDaten; once the timer has set the value to
        // 0, now - 0 far exceeds 5000 and gives msgUnotfound.
        lines << LookupText(now - m_userAsked.value(key) < kUserAnswerMs
                                ? QStringLiteral("LadeDaten")
                                : QStringLiteral("msgUnotfound"));
    } else {
        lines << LookupText(QStringLiteral("KarteNichtVerbunden"));
    }
    // An Elo of 0 is shown as a dash.
    auto elo = [](std::int32_t e) { return e == 0 ? QStringLiteral("-") : QString::number(e); };
    const std::int32_t eloW = game->integer("EloW");
    const std::int32_t eloS = game->integer("EloS");
    if (watched) {
        lines << QStringLiteral("- ") + CleanNick(qs(game->text("namew"))).toHtmlEscaped() +
                     QStringLiteral(": ") + elo(eloW);
        lines << QStringLiteral("- ") + CleanNick(qs(game->text("names"))).toHtmlEscaped() +
                     QStringLiteral(": ") + elo(eloS);
    } else {
        lines << LookupText(QStringLiteral("KarteIch")) + QLatin1Char(' ') +
                     elo(iAmWhite ? eloW : eloS);
        lines << LookupText(QStringLiteral("KarteGegner")) + QLatin1Char(' ') +
                     elo(iAmWhite ? eloS : eloW);
    }
    const QString fen = PositionOf(*m_session, *game);
    const std::int32_t plies = game->integer("aktanzzug");
    if (plies > 0) {
        // Move number from the half-move count: 5 plies give (5 + 1) / 2 = 3 and "3. " (odd,
        // white's move); 6 plies give 3 and "3. ... ".
        const QString number = QString::number((plies + 1) / 2) + QStringLiteral(". ");
        const QString move = qs(game->text("LastZugPgn"));
        lines << (plies % 2 == 1 ? number : number + QStringLiteral("... ")) +
                     move.toHtmlEscaped() + QLatin1Char(' ') +
                     DateText(game->fields.dateTime("LastZugDat"));
    }
    lbSgInfo->setText(lines.join(QStringLiteral("<br>")));
    // The card's board has no frame; it shows white at the bottom for watched games and for own
    // games as white, black otherwise.
    imgSgInfo->setPixmap(PositionPicture(fen, watched || iAmWhite, false));
    pnlSgInfo->adjustSize();
    // Five pixels right of the cursor; refreshes subtract those five again to keep the spot.
    pnlSgInfo->move(globalPos + QPoint(5, 0));
    pnlSgInfo->show();
}

void TGameList::userDetailsArrived(const QStringList& lines)
{
    QString nick;
    // The answer's nick comes from its NICK= line; with several, the last wins, and without one
    // the answer is dropped.
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("NICK="))) nick = l.mid(5);
    if (nick.isEmpty()) return;
    m_userCache.insert(nick.toLower(), lines);
    // Removing the asked entry lets the nick be asked again later, though the cache answers first.
    m_userAsked.remove(nick.toLower());
    // Only a card that still waits for this nick is filled.
    if (pnlSgInfo->isVisible() && m_cardNick.compare(nick, Qt::CaseInsensitive) == 0)
        refreshHoverCard(nick);
}

void TGameList::refreshHoverCard(const QString& nick)
{
    const QPoint at = pnlSgInfo->pos() - QPoint(5, 0);
    const QString id = m_cardGame;
    // Cleared so showHoverCard rebuilds instead of returning early for the same game and nick.
    m_cardGame.clear();
    const int row = m_model->rowOf(id);
    // If the game has left the model, the card stays as it was.
    if (row < 0) return;
    const QModelIndex p = m_proxy->mapFromSource(m_model->index(row, 0));
    int column = 1;
    if (m_model->watchedTab() &&
        CleanNick(m_model->index(row, 2).data().toString()).compare(nick, Qt::CaseInsensitive) == 0)
        column = 2;
    showHoverCard(p.row(), column, at);
}

// --- grid events ------------------------------------------------------------------

void TGameList::sgSpieleClickSort(int column)
{
    app::TSettings& s = m_state.settings;
    // clickSort derives the new order from the old one and the clicked column; kept in the
    // settings, it is applied again by Fill to each new row set.
    s.Gitterordnung = TGameListProxy::clickSort(s.Gitterordnung, column);
    m_proxy->ordneGitter(s.Gitterordnung);
}

void TGameList::sgSpieleContextMenu(const QPoint& pos)
{
    const QModelIndex index = sgSpiele->indexAt(pos);
    // A right-click on a row selects it first, so the entries act on that row; on empty space the
    // selection stays.
    if (index.isValid())
        sgSpiele->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    mnuPList->popup(sgSpiele->viewport()->mapToGlobal(pos));
}

bool TGameList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sgSpiele->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            // indexAt gives a proxy index, whose row is what showHoverCard expects.
            const QModelIndex index = sgSpiele->indexAt(me->position().toPoint());
            if (index.isValid())
                showHoverCard(index.row(), index.column(), me->globalPosition().toPoint());
            else
                pnlSgInfo->hide();
        } else if (event->type() == QEvent::Leave) {
            pnlSgInfo->hide();
            // Leaving forgets the game, so the next hover rebuilds the card.
            m_cardGame.clear();
        }
    } else if (watched == sgSpiele && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Return, Enter and Space open the selected game when the button is enabled and are
        // consumed; otherwise the view handles them.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter ||
             ke->key() == Qt::Key_Space) &&
            btnSpielzug->isEnabled()) {
            btnSpielzug->click();
            return true;
        }
        // Escape is taken only while connected; offline it reaches the view.
        if (ke->key() == Qt::Key_Escape && m_connected) {
            Q_EMIT chatFocusWanted();
            return true;
        }
    } else if (watched == imgPrev && event->type() == QEvent::MouseButtonRelease) {
        // The release on the preview picture is consumed after imgPrevClick.
        imgPrevClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::ui
