/*
 * Draws dated items as coloured bars on stacked rows under a month and day header, with a dashed
 * red line for the current time and a horizontal scroll bar at the bottom. Each view change
 * (clear, addItem, setFirstVisibleDate, resize) recomputes the scroll bar and repaints, and the
 * scroll bar, mouse drags and the wheel all move the view through setFirstVisibleDate. Positions
 * come from m_first and pixelsPerDay, shared by painting, hit-testing and scrolling.
 */
#include "ui/aux/zeitachse.h"

#include "ui/aux/bzpmarkup.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {
// Space reserved at the bottom for the scroll bar; grid lines stop above it.
constexpr int kScrollBarHeight = 14;
}

TZeitachse::TZeitachse(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
    setMouseTracking(false);
    setAutoFillBackground(true);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("timelineScroll"));
    // The bar's value is the first visible day; while updateScrollBar sets it, m_syncingScroll
    // stops the signal from feeding back and cutting a fractional m_first to a whole day.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int day) {
        if (!m_syncingScroll) setFirstVisibleDate(day);
    });
    m_first = ToDateValue(QDateTime::currentDateTime());
    updateScrollBar();
}

void TZeitachse::clear()
{
    m_items.clear();
    updateScrollBar();
    update();
}

void TZeitachse::addItem(const Item& item)
{
    m_items.push_back(item);
    updateScrollBar();
    update();
}

void TZeitachse::setFirstVisibleDate(store::TDateTime date)
{
    m_first = date;
    updateScrollBar();
    update();
}

void TZeitachse::setYearWidth(int pixels)
{
    // A zero or negative width becomes 1 pixel.
    m_yearWidth = std::max(1, pixels);
    update();
}

void TZeitachse::setSupportLineColour(const QColor& c)
{
    m_supportLines = c;
    update();
}

int TZeitachse::xOf(store::TDateTime date) const
{
    // Days from m_first times pixels per day, rounded; earlier dates give negative x. Example:
    // m_first 100.0, date 103.5, 4 px per day gives 14.
    return static_cast<int>(std::lround((date - m_first) * pixelsPerDay()));
}

QRect TZeitachse::itemRect(const Item& item) const
{
    // Bars start at midnight of their day; an item with no day count uses its fixed pixel width
    // instead.
    const int x = xOf(std::floor(item.date));
    const int w = item.days > 0
                      ? std::max(1, static_cast<int>(std::lround(item.days * pixelsPerDay())))
                      : item.pixels;
    // Rows stack by level with 4 px between them; with a 16 px item height, level 2 starts 42 px
    // below m_topOffset.
    const int y = m_topOffset + 2 + item.level * (m_itemHeight + 4);
    return QRect(x, y, w, m_itemHeight);
}

void TZeitachse::updateScrollBar()
{
    // The bar spans the items and today, with a month to spare each side.
    double lo = m_first, hi = m_first;
    // The range includes now, so the present stays reachable even with no items.
    for (const Item& i : m_items) {
        lo = std::min(lo, i.date);
        hi = std::max(hi, i.date + i.days);
    }
    hi = std::max(hi, ToDateValue(QDateTime::currentDateTime()));
    m_syncingScroll = true;
    m_scroll->setRange(static_cast<int>(lo) - 30, static_cast<int>(hi) + 30);
    // The page step is the number of visible days; the 0.01 floor avoids dividing by zero.
    m_scroll->setPageStep(std::max(1, static_cast<int>(width() / std::max(0.01, pixelsPerDay()))));
    m_scroll->setValue(static_cast<int>(m_first));
    m_syncingScroll = false;
}

void TZeitachse::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page step depends on the width, so the bar is rebuilt after each resize.
    m_scroll->setGeometry(0, height() - kScrollBarHeight, width(), kScrollBarHeight);
    updateScrollBar();
}

void TZeitachse::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const double ppd = pixelsPerDay();
    const int bottom = height() - kScrollBarHeight;
    const QLocale locale;
    // Month names along the top, day numbers below them when there is room.
    const QDate firstDay = DateOfValue(std::floor(m_first));
    // Two extra days, plus starting at d = -1, cover partly visible days at both edges.
    const int days = static_cast<int>(width() / std::max(0.01, ppd)) + 2;
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    p.setFont(small);
    const QFontMetrics fm(small);
    for (int d = -1; d <= days; ++d) {
        const QDate day = firstDay.addDays(d);
        const int x = xOf(ToDateValue(QDateTime(day, QTime(0, 0))));
        // The day before the first visible one also gets a month label, so the leftmost month is
        // always named; its text is clamped to x = 0.
        if (day.day() == 1 || d == -1) {
            p.setPen(m_supportLines.darker(130));
            p.drawLine(x, 0, x, bottom);
            p.setPen(palette().color(QPalette::Text));
            const QString month = locale.monthName(day.month(), QLocale::LongFormat) +
                                  QLatin1Char(' ') + QString::number(day.year());
            p.drawText(std::max(x, 0) + 3, fm.ascent(), month);
        } else if (ppd >= 6) {
            p.setPen(m_supportLines);
            p.drawLine(x, fm.height(), x, bottom);
        }
        // Day numbers appear only when a day is wide enough for two digits plus 4 px.
        if (ppd >= fm.horizontalAdvance(QStringLiteral("00")) + 4) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRect(x, fm.height(), static_cast<int>(ppd), m_topOffset - fm.height() + 4),
                       Qt::AlignCenter, QString::number(day.day()));
        }
    }
    p.setFont(font());
    const QFontMetrics ifm(font());
    for (const Item& i : m_items) {
        const QRect r = itemRect(i);
        // Items wholly outside the visible width are skipped.
        if (r.right() < 0 || r.left() > width()) continue;
        p.fillRect(r, i.fill);
        p.setPen(i.fill.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(i.text);
        p.drawText(r.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   ifm.elidedText(i.caption, Qt::ElideRight, r.width() - 3));
    }
    // Today.
    const int now = xOf(ToDateValue(QDateTime::currentDateTime()));
    p.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    p.drawLine(now, m_topOffset, now, bottom);
}

void TZeitachse::mousePressEvent(QMouseEvent* event)
{
    m_dragX = event->position().toPoint().x();
    m_dragFirst = m_first;
}

void TZeitachse::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int dx = event->position().toPoint().x() - m_dragX;
    // Measured from the press position and m_dragFirst, so rounding does not build up: dragging 40
    // px right at 4 px per day shows 10 days earlier.
    setFirstVisibleDate(m_dragFirst - dx / pixelsPerDay());
}

void TZeitachse::wheelEvent(QWheelEvent* event)
{
    // Vertical wheel movement wins; horizontal movement is used only when there is none.
    const int steps =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // One notch moves a week, or a tenth of the view when it shows less.
    const double days = std::min(7.0, width() / pixelsPerDay() / 10.0);
    // 120 units make one notch; turning the wheel up (positive) moves to earlier dates.
    setFirstVisibleDate(m_first - steps / 120.0 * days);
}

bool TZeitachse::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Searched from the last added item, which is painted on top, so the visible bar answers.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (itemRect(*it).contains(help->pos())) {
                // Hints carry members' texts (a vacation's reason): shown
                // as they stand, never as markup.
                const QString& text = it->hint.isEmpty() ? it->caption : it->hint;
                QToolTip::showText(help->globalPos(),
                                   text.isEmpty()
                                       ? QString()
                                       : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                                   this);
                return true;
            }
        // Over empty space the tip is hidden and the event still counts as handled.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace qv::ui
