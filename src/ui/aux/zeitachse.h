#pragma once

// TZeitachse: the think-time log's time line, a painted widget of our own.
// Items stand on one of a few levels (rows) at a date; their width is either
// a number of days or a fixed number of pixels. The scale is the width of a
// year in pixels; the view starts at its first visible date and is moved by
// dragging, the wheel, the scroll bar or the owner's buttons.
//
// Dates are days since 1899-12-30 with the time as the fraction.

#include "store/saveobj.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollBar;

namespace qv::ui {

class TZeitachse : public QWidget {
    Q_OBJECT
public:
    struct Item {
        store::TDateTime date = 0;
        QString caption;
        QString hint;
        int level = 0;
        int days = 0; // width in days; 0: `pixels` wide
        int pixels = 50;
        QColor fill;
        QColor text;
    };

    explicit TZeitachse(QWidget* parent = nullptr);

    void clear();
    void addItem(const Item& item);
    const std::vector<Item>& items() const { return m_items; }

    store::TDateTime firstVisibleDate() const { return m_first; }
    void setFirstVisibleDate(store::TDateTime date);
    // Scrolls so that the date is the first visible one.
    void scrollToDate(store::TDateTime date) { setFirstVisibleDate(date); }

    int yearWidth() const { return m_yearWidth; }
    void setYearWidth(int pixels);

    int itemHeight() const { return m_itemHeight; }
    int topOffset() const { return m_topOffset; }
    void setSupportLineColour(const QColor& c);

    // The screen rectangle of an item (for tests and hints).
    QRect itemRect(const Item& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    double pixelsPerDay() const { return m_yearWidth / 365.25; }
    int xOf(store::TDateTime date) const;
    void updateScrollBar();

    std::vector<Item> m_items;
    store::TDateTime m_first = 0;
    int m_yearWidth = 5100;
    int m_itemHeight = 16;
    int m_topOffset = 20;
    QColor m_supportLines = QColor(112, 147, 202);
    QScrollBar* m_scroll = nullptr;
    bool m_syncingScroll = false;
    int m_dragX = 0;
    store::TDateTime m_dragFirst = 0;
};

} // namespace qv::ui
