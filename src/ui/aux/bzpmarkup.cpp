/*
 * Reads and draws the small markup used in table cells: colour values, inline tags and day-first
 * dates. ZeichneMarkup walks a text, draws the pieces between tags at advancing x positions, and
 * lets each tag change the font, text colour or background for the pieces after it. MarkupFarbe
 * turns a tag value into a colour from six hex digits or a listed CSS keyword. StripTags removes
 * the same tags to leave the plain text. The other functions convert between date texts,
 * QDateTime, QDate and the store's TDateTime day value, giving 0 where a text is no usable date.
 */
#include "ui/aux/bzpmarkup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace qv::ui {

namespace {

// The CSS colour keywords the log knows, sorted for the binary search. Qt
// knows more spellings ("grey", "lightgray", ...), which the log does not.
constexpr std::array<std::string_view, 140> kColourNames = {"aliceblue",
                                                            "antiquewhite",
                                                            "aqua",
                                                            "aquamarine",
                                                            "azure",
                                                            "beige",
                                                            "bisque",
                                                            "black",
                                                            "blanchedalmond",
                                                            "blue",
                                                            "blueviolet",
                                                            "brown",
                                                            "burlywood",
                                                            "cadetblue",
                                                            "chartreuse",
                                                            "chocolate",
                                                            "coral",
                                                            "cornflowerblue",
                                                            "cornsilk",
                                                            "crimson",
                                                            "cyan",
                                                            "darkblue",
                                                            "darkcyan",
                                                            "darkgoldenrod",
                                                            "darkgray",
                                                            "darkgreen",
                                                            "darkkhaki",
                                                            "darkmagenta",
                                                            "darkolivegreen",
                                                            "darkorange",
                                                            "darkorchid",
                                                            "darkred",
                                                            "darksalmon",
                                                            "darkseagreen",
                                                            "darkslateblue",
                                                            "darkslategray",
                                                            "darkturquoise",
                                                            "darkviolet",
                                                            "deeppink",
                                                            "deepskyblue",
                                                            "dimgray",
                                                            "dodgerblue",
                                                            "firebrick",
                                                            "floralwhite",
                                                            "forestgreen",
                                                            "fuchsia",
                                                            "gainsboro",
                                                            "ghostwhite",
                                                            "gold",
                                                            "goldenrod",
                                                            "gray",
                                                            "green",
                                                            "greenyellow",
                                                            "honeydew",
                                                            "hotpink",
                                                            "indianred",
                                                            "indigo",
                                                            "ivory",
                                                            "khaki",
                                                            "lavender",
                                                            "lavenderblush",
                                                            "lawngreen",
                                                            "lemonchiffon",
                                                            "lightblue",
                                                            "lightcoral",
                                                            "lightcyan",
                                                            "lightgoldenrodyellow",
                                                            "lightgreen",
                                                            "lightgrey",
                                                            "lightpink",
                                                            "lightsalmon",
                                                            "lightseagreen",
                                                            "lightskyblue",
                                                            "lightslategray",
                                                            "lightsteelblue",
                                                            "lightyellow",
                                                            "lime",
                                                            "limegreen",
                                                            "linen",
                                                            "magenta",
                                                            "maroon",
                                                            "mediumaquamarine",
                                                            "mediumblue",
                                                            "mediumorchid",
                                                            "mediumpurple",
                                                            "mediumseagreen",
                                                            "mediumslateblue",
                                                            "mediumspringgreen",
                                                            "mediumturquoise",
                                                            "mediumvioletred",
                                                            "midnightblue",
                                                            "mintcream",
                                                            "mistyrose",
                                                            "moccasin",
                                                            "navajowhite",
                                                            "navy",
                                                            "oldlace",
                                                            "olive",
                                                            "olivedrab",
                                                            "orange",
                                                            "orangered",
                                                            "orchid",
                                                            "palegoldenrod",
                                                            "palegreen",
                                                            "paleturquoise",
                                                            "palevioletred",
                                                            "papayawhip",
                                                            "peachpuff",
                                                            "peru",
                                                            "pink",
                                                            "plum",
                                                            "powderblue",
                                                            "purple",
                                                            "red",
                                                            "rosybrown",
                                                            "royalblue",
                                                            "saddlebrown",
                                                            "salmon",
                                                            "sandybrown",
                                                            "seagreen",
                                                            "seashell",
                                                            "sienna",
                                                            "silver",
                                                            "skyblue",
                                                            "slateblue",
                                                            "slategray",
                                                            "snow",
                                                            "springgreen",
                                                            "steelblue",
                                                            "tan",
                                                            "teal",
                                                            "thistle",
                                                            "tomato",
                                                            "turquoise",
                                                            "violet",
                                                            "wheat",
                                                            "white",
                                                            "whitesmoke",
                                                            "yellow",
                                                            "yellowgreen"};

// binary_search in MarkupFarbe needs the names in strictly ascending order. The static_assert
// below stops compilation if an entry is added out of order or twice.
constexpr bool sortedNames()
{
    for (std::size_t i = 1; i < kColourNames.size(); ++i)
        if (!(kColourNames[i - 1] < kColourNames[i])) return false;
    return true;
}
static_assert(sortedNames());

// Returns the value of the two characters at position at as 0..255, or -1 unless both are
// hexadecimal digits; "1f" gives 31.
int hexPair(const QString& s, int at)
{
    bool ok = false;
    // mid clips at the end of the string, so near the end fewer than two characters are read; the
    // size check below rejects that case.
    const int v = s.mid(at, 2).toInt(&ok, 16);
    // toInt accepts a sign or blank; only two hexadecimal digits count.
    if (!ok || s.size() < at + 2) return -1;
    // Each character must itself be an ASCII hexadecimal digit. The unicode() test rejects any
    // character above 127 whatever toLatin1 makes of it.
    for (int i = at; i < at + 2; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i].toLatin1())) || s[i].unicode() > 127)
            return -1;
    return v;
}

} // namespace

// Reads a year-first date from the first ten characters, with '-' or '.' as separators, and
// returns its value at midnight. Anything after the tenth character, such as a time, is ignored.
store::TDateTime LeseDatum(const QString& text)
{
    QString t = text.trimmed().left(10);
    t.replace(QLatin1Char('.'), QLatin1Char('-'));
    // Fewer than ten characters, or the all-zero date, give 0, the no-date value.
    if (t.size() < 10 || t == QLatin1String("0000-00-00")) return 0;
    // The parts are taken in year, month, day order. A missing part reads as an empty string,
    // which fails toInt and gives 0. A day-first text of ten characters puts its four-digit year
    // into the day, which TryEncodeDateTime rejects.
    const QStringList parts = t.split(QLatin1Char('-'));
    bool okY = false, okM = false, okD = false;
    const int y = parts.value(0).toInt(&okY);
    const int m = parts.value(1).toInt(&okM);
    const int d = parts.value(2).toInt(&okD);
    if (!okY || !okM || !okD) return 0;
    // An impossible date such as month 13 gives 0 rather than an exception.
    return store::TryEncodeDateTime(y, m, d, 0, 0, 0).value_or(0);
}

// Takes a colour as six hex digits, with or without a leading '#', or as a CSS keyword from
// kColourNames in any letter case. Anything else gives black.
QColor MarkupFarbe(const QString& value)
{
    const QString v = value.startsWith(QLatin1Char('#')) ? value.mid(1) : value;
    // For example, "#ff8000" gives r 255, g 128, b 0. Only the first six characters after '#' are
    // read, so trailing characters do not stop a hex match.
    const int r = hexPair(v, 0), g = hexPair(v, 2), b = hexPair(v, 4);
    if (r >= 0 && g >= 0 && b >= 0) return QColor(r, g, b);
    // The keyword lookup uses value, not v, so a name with a leading '#' is not found and gives
    // black. Lower-casing first lets "Red" match "red".
    const std::string name = value.toLower().toStdString();
    if (std::binary_search(kColourNames.begin(), kColourNames.end(), std::string_view(name)))
        return QColor::fromString(QString::fromStdString(name));
    return QColor(Qt::black);
}

// Removes each '<' up to the next '>' after it, editing the by-value copy. A '<' with no later '>'
// ends the work and stays with the rest, so "a<b>c<d" gives "ac<d".
QString StripTags(QString text)
{
    for (;;) {
        const int open = text.indexOf(QLatin1Char('<'));
        if (open < 0) return text;
        const int close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0) return text;
        // After a removal the search restarts from the beginning, since the text has shifted.
        // "a<<b>>" loses "<<b>" and leaves "a>".
        text.remove(open, close - open + 1);
    }
}

// Draws text from x, y (the top of the line) inside cell, applying tags as it goes. save and
// restore leave the painter's font and pen as they were. Tag names are compared case-sensitively,
// and unknown tags are dropped without being drawn.
void ZeichneMarkup(QPainter& canvas, const QRect& cell, int x, int y, const QString& text)
{
    canvas.save();
    QFont font = canvas.font();
    // The starting text colour is the painter's pen colour. No tag returns to it; the colour tags
    // only set new values.
    QColor fontColour = canvas.pen().color();
    std::optional<QColor> background;
    // Each piece uses the font and colours current at that moment. It is drawn with its baseline
    // at y plus the ascent and moves x right by its advance width, so the next piece follows it.
    auto drawText = [&](const QString& piece) {
        if (piece.isEmpty()) return;
        canvas.setFont(font);
        const QFontMetrics fm(font);
        const int w = fm.horizontalAdvance(piece);
        // The background covers only this piece's width and one line height, not the whole cell.
        if (background) canvas.fillRect(QRect(x, y, w, fm.height()), *background);
        canvas.setPen(fontColour);
        canvas.drawText(QPoint(x, y + fm.ascent()), piece);
        x += w;
    };
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            drawText(text.mid(pos));
            break;
        }
        // Text before the tag is drawn with the state set by earlier tags, before this tag takes
        // effect.
        drawText(text.mid(pos, open - pos));
        const int close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0) {
            // An unclosed tag: the rest is shown as it stands.
            drawText(text.mid(open));
            break;
        }
        // A tag is name or name=value, split at the first '='. "font-color=#00ff00" sets the text
        // colour for everything after it.
        const QString tag = text.mid(open + 1, close - open - 1);
        pos = close + 1;
        const int eq = tag.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? tag : tag.left(eq);
        const QString value = eq < 0 ? QString() : tag.mid(eq + 1);
        if (name == QLatin1String("font-color"))
            fontColour = MarkupFarbe(value);
        else if (name == QLatin1String("background-color"))
            background = MarkupFarbe(value);
        else if (name == QLatin1String("cell-color")) {
            // cell-color fills the whole cell at once, covering pieces already drawn, and also
            // becomes the background of the pieces that follow.
            background = MarkupFarbe(value);
            canvas.fillRect(cell, *background);
        } else if (name == QLatin1String("b") || name == QLatin1String("/b"))
            font.setBold(name == QLatin1String("b"));
        else if (name == QLatin1String("i") || name == QLatin1String("/i"))
            font.setItalic(name == QLatin1String("i"));
        else if (name == QLatin1String("u") || name == QLatin1String("/u"))
            font.setUnderline(name == QLatin1String("u"));
        else if (name == QLatin1String("red"))
            fontColour = QColor(255, 0, 0);
        else if (name == QLatin1String("green"))
            fontColour = QColor(0, 128, 0);
        else if (name == QLatin1String("blue"))
            fontColour = QColor(0, 0, 255);
    }
    // restore undoes the setFont and setPen calls made in drawText. x is a local copy, so the end
    // position is not returned.
    canvas.restore();
}

// Reads a day-first date with an optional time. fromString must match the whole trimmed text, so
// each format accepts only its own shape: with seconds, without seconds, or date only.
std::optional<QDateTime> ReadCellDate(const QString& text)
{
    const QString t = text.trimmed();
    // In Qt's format hh is the hour, mm the minutes and MM the month. An impossible date or time
    // makes the parse invalid and the next format is tried; nullopt follows when none fits.
    for (const char* format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy"}) {
        const QDateTime when = QDateTime::fromString(t, QLatin1String(format));
        if (when.isValid()) return when;
    }
    return std::nullopt;
}

// Seconds are the finest part kept and milliseconds are dropped. Parts that TryEncodeDateTime
// rejects give 0, the no-date value.
store::TDateTime ToDateValue(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return store::TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
        .value_or(0);
}

QDate DateOfValue(store::TDateTime value)
{
    // Only the calendar day is used; the time-of-day fraction is dropped.
    const store::DateTimeParts p = store::DecodeDateTime(value);
    return QDate(p.year, p.month, p.day);
}

} // namespace qv::ui
