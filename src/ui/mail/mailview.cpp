/*
 * Shows one mail or pinboard note as plain text in a read-only browser, over either a palette
 * colour or a tiled picture. applyBackground picks the tile and the palette from the settings.
 * showMessage and showNote empty the document and then fill it. paintEvent draws the tile under
 * the text before the browser paints. The tile member is the state these share: applyBackground
 * sets it, and paintEvent and hasPicture read it.
 */
#include "ui/mail/mailview.h"

#include "app/language.h"
#include "app/settings.h"
#include "store/mailstore.h"
#include "ui/mail/mailsymbols.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

namespace qv::ui {
namespace {

// Routes the body through the store's display conversion; the QString round trip goes through
// UTF-8 both ways.
QString displayText(const QString& body)
{
    return QString::fromStdString(store::MailBodyForDisplay(body.toStdString()));
}

} // namespace

QColor ChatStyleColour(const app::TSettings& settings, const QString& style, QColor fallback)
{
    // A style missing from the font colour map gives the caller's fallback; a present one is
    // converted from its Windows colour value.
    const auto it = settings.fontColors.constFind(style);
    return it == settings.fontColors.constEnd() ? fallback : app::FromWindowsColour(*it);
}

TMailView::TMailView(QWidget* parent) : QTextBrowser(parent)
{
    // Clicks on link-like text are not followed, either inside the browser or by the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString TMailView::applyBackground(const app::TSettings& settings)
{
    QString error;
    // Cleared first, so that a picture from an earlier call does not survive when BKTyp is now 0.
    m_tile = {};
    if (settings.BKTyp != 0) {
        if (!settings.BKPic.isEmpty() && QFileInfo::exists(settings.BKPic)) {
            QImageReader reader(settings.BKPic);
            const QImage img = reader.read();
            if (img.isNull())
                error = settings.BKPic + QLatin1Char(' ') +
                        app::LookupText(QStringLiteral("HintergrundbildError"));
            else
                m_tile = QPixmap::fromImage(img);
        }
        // Covers an empty path, a missing file and an unreadable file alike; only the unreadable
        // case also sets the error text.
        if (m_tile.isNull()) m_tile = BuiltinBackgroundTile();
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Text,
                 ChatStyleColour(settings, QStringLiteral("NormalerText"), QColor(0, 0, 128)));
    // With a tile, the base must be transparent or it would cover what paintEvent drew underneath.
    pal.setColor(QPalette::Base, m_tile.isNull() ? app::FromWindowsColour(settings.BKCol)
                                                 : QColor(Qt::transparent));
    setPalette(pal);
    // The picture is painted by paintEvent so that it scrolls with the text.
    viewport()->setAutoFillBackground(m_tile.isNull());
    viewport()->update();
    // Reapplying the background leaves the view scrolled to the end of its text.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    return error;
}

void TMailView::showMessage(const QString& body)
{
    // Plain text takes the current character format, which a note shown
    // before left coloured: a mail starts from the view's own formats.
    clear();
    // Without this reset, text set after showNote would inherit the note's colour.
    setCurrentCharFormat(QTextCharFormat());
    setAlignment(Qt::AlignLeft);
    setPlainText(displayText(body));
}

void TMailView::showNote(const QString& text, const QColor& colour)
{
    clear();
    QTextCursor c(document());
    QTextCharFormat f;
    f.setForeground(colour);
    // After clear() the document holds one empty block; inserting a block leaves that one empty
    // above and moves the cursor into the new block, which gets the centred format.
    c.insertBlock(); // the empty line above the note
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    // Line breaks inside the note stay inside its centred paragraph.
    QString t = displayText(text.trimmed());
    // A line separator breaks the line but stays in the same block, so every line of the note
    // stays centred.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    c.insertText(t, f);
    // A note is shown from its top.
    verticalScrollBar()->setValue(0);
}

void TMailView::paintEvent(QPaintEvent* event)
{
    if (!m_tile.isNull()) {
        QPainter p(viewport());
        // The brush origin follows the scroll offsets: scrolled 40 pixels down, the origin is at y
        // = -40, so the tile moves up with the text.
        p.setBrushOrigin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        p.fillRect(viewport()->rect(), QBrush(m_tile));
    }
    // Painted after the tile; the transparent base set by applyBackground lets the tile show
    // through.
    QTextBrowser::paintEvent(event);
}

} // namespace qv::ui
