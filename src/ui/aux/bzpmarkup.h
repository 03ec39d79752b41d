#pragma once

// The small markup language of the think-time log's table cells and the
// server's date reader.
//
// A cell is text with tags in angle brackets: "<b>", "</b>", "<i>", "</i>",
// "<u>", "</u>", "<red>", "<green>", "<blue>", "<font-color=C>",
// "<background-color=C>" (later text is drawn on C) and "<cell-color=C>"
// (the whole cell is filled with C). Every other tag ("<small>", "<zug>",
// "<datum>", "<noframe>", ...) draws nothing. Tag names compare exactly.
// A "<" without a closing ">" is drawn as plain text with everything after
// it, so a broken cell still shows what it holds.

#include "store/saveobj.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace qv::ui {

// The server's date "yyyy-mm-dd" (dots allowed) as days since 1899-12-30;
// 0 for an empty, short, all-zero or impossible date.
store::TDateTime LeseDatum(const QString& text);

// A colour value of the markup: "#RRGGBB" or "RRGGBB", else one of the 140
// CSS colour names (any case, "lightgrey" but otherwise "gray"); anything
// else is black.
QColor MarkupFarbe(const QString& value);

// The text with its tags removed: the first "<" and everything up to the
// first ">" after it, again and again while such a pair exists.
QString StripTags(QString text);

// Draws one cell's marked-up text at (x, y) (the top left of the text) in
// the painter's font and pen; the painter's font, pen and brush are as
// before afterwards. cell is the rectangle "<cell-color>" fills.
void ZeichneMarkup(QPainter& canvas, const QRect& cell, int x, int y, const QString& text);

// A date and time inside a table cell: "dd.mm.yyyy hh:mm" (seconds and the
// time may be left out); nullopt when it does not read.
std::optional<QDateTime> ReadCellDate(const QString& text);

// Days since 1899-12-30 of a date and time, and back.
store::TDateTime ToDateValue(const QDateTime& when);
QDate DateOfValue(store::TDateTime value);

} // namespace qv::ui
