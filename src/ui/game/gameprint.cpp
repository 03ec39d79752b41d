/*
 * Builds a one-page print of a game window: GamePageOf collects the title, a FEN of the board, the
 * game header and the move text into a GamePage. PaintGamePage draws that page in a band 718 units
 * wide, scaled to the width of the target page, with the header pictures, the diagram, the header
 * text, the moves and a footer. PrintGameToPdf paints it once into a PDF file, while PrintGame
 * asks whether to drop comments and opens a print preview that repaints the same data on every
 * request. Both move the printer's page rect to the origin before painting.
 */
#include "ui/game/gameprint.h"

#include "app/language.h"
#include "chess/fen.h"
#include "chess/movetext.h"
#include "chess/notationmodel.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "widgets/brett.h"
#include "widgets/fenbild.h"
#include "widgets/notation.h"

#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextOption>

namespace qv::ui {

namespace {

// The band is 718 units wide, as the page's layout is given in pixels at 100 %.
constexpr qreal kBandWidth = 718;

QFont pageFont(qreal pointSize, bool bold = false)
{
    // Verdana where installed, else the nearest sans face.
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    // In the band's units (pixels at 100 %), so the page scales as a whole
    // whatever the printer's resolution.
    f.setPixelSize(qRound(pointSize * 96.0 / 72.0));
    f.setBold(bold);
    return f;
}

// Our own logo: a knight on a board square beside the program's name.
void drawLogo(QPainter& p, const QRectF& r, bool mirrored)
{
    p.save();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(112, 147, 202));
    g.setColorAt(1, QColor(40, 64, 110));
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, g);
    // The board square is inset 6 units on each side, so a 58-unit high logo gets a 46-unit
    // square, at the right end when mirrored.
    const QRectF square(mirrored ? r.right() - r.height() + 6 : r.left() + 6, r.top() + 6,
                        r.height() - 12, r.height() - 12);
    p.fillRect(square, QColor(240, 217, 181));
    p.setPen(QColor(30, 30, 30));
    QFont glyph(QStringLiteral("DejaVu Sans"));
    glyph.setStyleHint(QFont::SansSerif);
    glyph.setPixelSize(static_cast<int>(square.height() * 0.8));
    p.setFont(glyph);
    p.drawText(square, Qt::AlignCenter, QString(QChar(0x265E)));
    p.setPen(Qt::white);
    p.setFont(pageFont(16, true));
    const QRectF text =
        mirrored
            ? QRectF(r.left() + 10, r.top(), r.width() - r.height() - 10, r.height())
            : QRectF(square.right() + 10, r.top(), r.right() - square.right() - 16, r.height());
    // The name text fills the space beside the square and is aligned away from it.
    p.drawText(text, Qt::AlignVCenter | (mirrored ? Qt::AlignLeft : Qt::AlignRight),
               mirrored ? QStringLiteral("Fernschach") : QStringLiteral("Quorvel"));
    p.restore();
}

void drawTile(QPainter& p, const QRectF& r)
{
    // A vertical gradient, lighter in the middle, so a row of tiles reads as one strip.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(70, 105, 160));
    g.setColorAt(0.5, QColor(112, 147, 202));
    g.setColorAt(1, QColor(70, 105, 160));
    p.fillRect(r, g);
}

void drawSeparator(QPainter& p, const QRectF& r)
{
    // A row of board squares, stretched over the band.
    const int n = 36;
    // 36 columns by 2 rows, alternating colours: over 718 by 37 units each square is about 19.9 by
    // 18.5.
    const qreal w = r.width() / n;
    const qreal h = r.height() / 2;
    for (int i = 0; i < n; ++i)
        for (int row = 0; row < 2; ++row)
            p.fillRect(QRectF(r.left() + i * w, r.top() + row * h, w, h),
                       (i + row) % 2 ? QColor(181, 136, 99) : QColor(240, 217, 181));
}

} // namespace

QString MoveTextOfPgn(const QString& gameText)
{
    const QStringList lines = QString(gameText)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QLatin1Char('\n'));
    // Skips the leading tag lines and blank lines; everything after the first other line is kept,
    // bracketed lines included.
    int i = 0;
    while (i < lines.size() &&
           (lines[i].trimmed().startsWith(QLatin1Char('[')) || lines[i].trimmed().isEmpty()))
        ++i;
    // Example: "[Event \"x\"]\n\n1. e4 e5\n2. Nf3" becomes "1. e4 e5 2. Nf3".
    return lines.mid(i).join(QLatin1Char(' ')).simplified();
}

GamePage GamePageOf(TfrmSchach1& window, bool stripComments)
{
    GamePage page;
    // The title is the translated heading, the game's id and the two player names.
    page.title = app::LookupText(QStringLiteral("Fernschachpartie")) + QLatin1Char(' ') +
                 window.SpielID() + QStringLiteral(",   ") + window.NameWeiss() +
                 QStringLiteral(" - ") + window.NameSchwarz();
    chess::TSchachbrett board;
    chess::TZug zug;
    window.board()->GetStellung(board);
    window.board()->GetZug(zug);
    page.fen = QString::fromStdString(chess::FenOf(board, zug, 0, window.C960Daten()));
    page.whiteAtBottom = window.WeissUnten();
    const QString text = window.notation()->GameText();
    page.header = QString::fromStdString(window.notation()->model().HeaderText())
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString moves = MoveTextOfPgn(text);
    // When stripping is chosen, comments are removed and spacing is simplified again.
    if (stripComments)
        moves = QString::fromStdString(chess::StripComments(moves.toStdString())).simplified();
    page.moves = moves;
    return page;
}

void PaintGamePage(QPainter& p, const QRectF& page, const GamePage& data)
{
    p.save();
    // Scale maps the 718-unit band onto the page width: a page 4000 device pixels wide gives about
    // 5.57, and every coordinate below is in band units.
    const qreal scale = page.width() / kBandWidth;
    p.translate(page.topLeft());
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Header pictures, title strip and title.
    drawLogo(p, QRectF(0, 0, 354, 58), false);
    drawLogo(p, QRectF(364, 0, 354, 58), true);
    // Ten 72-unit tiles cover 720 units, just past the band's right edge.
    for (int i = 0; i < 10; ++i)
        drawTile(p, QRectF(i * 72, 63, 72, 40));
    p.setPen(Qt::white);
    p.setFont(pageFont(10));
    p.drawText(QRectF(8, 74, 706, 18), Qt::AlignCenter, data.title);
    drawSeparator(p, QRectF(0, 103, 718, 37));

    // The position: 16-unit squares in a frame, 162 units square.
    // Drawn at six times the size into an image of screen resolution, so the
    // diagram's coordinate letters keep their size on a printer of any
    // resolution, then placed in its 162-unit box.
    constexpr int kScale = 6;
    // The image is 972 pixels square; the painter's scale of 6 lets the diagram draw with 16-unit
    // squares in 162-unit coordinates.
    QImage diagram(162 * kScale, 162 * kScale, QImage::Format_RGB32);
    diagram.fill(Qt::white);
    {
        QPainter d(&diagram);
        d.scale(kScale, kScale);
        widgets::ZeichneFenBild(d, data.fen, 16, true, data.whiteAtBottom);
    }
    p.drawImage(QRectF(10, 148, 162, 162), diagram);

    // What does not fit its box is not printed.
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.setPen(Qt::black);
    p.setFont(pageFont(8));
    p.save();
    // The clip keeps the header text within its box; text that wraps past 170 units is cut off.
    p.setClipRect(QRectF(184, 148, 522, 170));
    p.drawText(QRectF(184, 148, 522, 170), data.header, wrap);
    p.restore();
    p.setFont(pageFont(9));
    p.save();
    // The moves box runs from 328 to 660 units down; longer move text is cut off, not carried onto
    // a second page.
    p.setClipRect(QRectF(22, 328, 684, 332));
    p.drawText(QRectF(22, 328, 684, 332), data.moves, wrap);
    p.restore();

    // Footer.
    const qreal bottom = page.height() / scale;
    p.setPen(QColor(112, 147, 202));
    p.drawLine(QPointF(0, bottom - 22), QPointF(kBandWidth, bottom - 22));
    p.setPen(Qt::darkGray);
    p.setFont(pageFont(7));
    p.drawText(QRectF(0, bottom - 18, kBandWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quorvel"));
    p.drawText(QRectF(0, bottom - 18, kBandWidth, 16), Qt::AlignRight | Qt::AlignVCenter,
               QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    p.restore();
}

void SetUpGamePrinter(QPrinter& printer)
{
    // A4 portrait with 10 mm margins, for both the PDF and the preview.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

bool PrintGameToPdf(const GamePage& data, const QString& fileName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    SetUpGamePrinter(printer);
    printer.setDocName(data.title);
    QPainter p;
    // Returns false when the painter cannot open the file.
    if (!p.begin(&printer)) return false;
    // The painter's origin already lies at the page rect's top-left, so the rect is moved to 0,0
    // before painting.
    PaintGamePage(p,
                  printer.pageRect(QPrinter::DevicePixel)
                      .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft()),
                  data);
    // Success also needs a file of non-zero size after the painter ends.
    return p.end() && QFileInfo(fileName).size() > 0;
}

void PrintGame(TfrmSchach1& window)
{
    const bool strip = AskGameYesNo(&window, app::LookupText(QStringLiteral("fragefiltercom")));
    const GamePage data = GamePageOf(window, strip);
    auto* printer = new QPrinter(QPrinter::HighResolution);
    SetUpGamePrinter(*printer);
    printer->setDocName(data.title);
    auto* preview = new QPrintPreviewDialog(printer, &window);
    preview->setObjectName(QStringLiteral("qrptPreview"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(data.title);
    // The page data is captured by value, so the preview can repaint after this function has
    // returned.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [data](QPrinter* target) {
                         QPainter p(target);
                         const QRectF page = target->pageRect(QPrinter::DevicePixel);
                         PaintGamePage(p, page.translated(-page.topLeft()), data);
                     });
    // The printer lives as long as its preview.
    QObject::connect(preview, &QObject::destroyed, [printer] { delete printer; });
    // open() returns at once; the preview paints through paintRequested.
    preview->open();
}

} // namespace qv::ui
