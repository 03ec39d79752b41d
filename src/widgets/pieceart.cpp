#include "widgets/pieceart.h"

#include <QDataStream>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qv::widgets {

namespace {

// Pictures are drawn several times larger and reduced with area averaging,
// which gives clean anti-aliased edges without relying on the font's hinting
// at small sizes. Small cells need eight times; larger ones look the same
// with less, and the client draws a set in a fraction of the time.
int superSampleFor(int pixels)
{
    return std::clamp(288 / std::max(1, pixels), 3, 8);
}

struct Style {
    QColor whiteFillTop, whiteFillBottom, whiteLine;
    QColor blackFillTop, blackFillBottom, blackDetail;
    double height;    // king height as a share of the cell
    double lineBoost; // extra outline width in cell pixels (white pieces)
};

Style styleOf(PieceArtStyle style, int cell)
{
    switch (style) {
    case PieceArtStyle::Fide:
        // The print-like set: bold outlines, flat colours.
        return {QColor(255, 255, 255),
                QColor(255, 255, 255),
                QColor(0, 0, 0),
                QColor(0, 0, 0),
                QColor(0, 0, 0),
                QColor(255, 255, 255),
                0.88,
                0.75};
    case PieceArtStyle::Wood:
        // Maple and walnut: the walnut pieces are kept darker than the dark
        // squares so that they stand out on the wood texture.
        return {QColor(255, 242, 214),
                QColor(228, 190, 134),
                QColor(58, 30, 8),
                QColor(86, 48, 20),
                QColor(34, 16, 4),
                QColor(226, 184, 126),
                0.86,
                0.25};
    case PieceArtStyle::Diagram:
        return {QColor(255, 255, 255),
                QColor(255, 255, 255),
                QColor(0, 0, 0),
                QColor(0, 0, 0),
                QColor(0, 0, 0),
                QColor(255, 255, 255),
                0.92,
                0.45};
    case PieceArtStyle::Standard:
    case PieceArtStyle::None:
        break;
    }
    // Thin glyph strokes vanish when reduced to a 21-pixel cell, so small
    // sets get a slightly heavier outline.
    const double boost = cell <= 25 ? 0.45 : cell <= 37 ? 0.3 : cell <= 54 ? 0.2 : 0.1;
    return {QColor(255, 255, 255),
            QColor(236, 236, 236),
            QColor(0, 0, 0),
            QColor(40, 40, 40),
            QColor(0, 0, 0),
            QColor(255, 255, 255),
            0.86,
            boost};
}

// Outside of the glyph = everything reachable from the image border without
// crossing ink; the rest is the piece's silhouette, holes included.
QImage silhouette(const QPainterPath& a, const QPainterPath& b, int size)
{
    QImage ink(size, size, QImage::Format_Grayscale8);
    ink.fill(0);
    {
        QPainter p(&ink);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(a);
        p.drawPath(b);
    }
    std::vector<std::uint8_t> outside(static_cast<std::size_t>(size) * size, 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        const auto i = static_cast<std::size_t>(y) * size + x;
        if (outside[i] || ink.constScanLine(y)[x] > 127) return;
        outside[i] = 1;
        stack.push_back(static_cast<int>(i));
    };
    for (int i = 0; i < size; ++i) {
        push(i, 0);
        push(i, size - 1);
        push(0, i);
        push(size - 1, i);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % size, y = i / size;
        push(x + 1, y);
        push(x - 1, y);
        push(x, y + 1);
        push(x, y - 1);
    }
    QImage mask(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            mask.scanLine(y)[x] = outside[static_cast<std::size_t>(y) * size + x] ? 0 : 255;
    return mask;
}

QImage alphaOf(const QImage& gray)
{
    QImage a(gray.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < gray.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(a.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            const int v = gray.constScanLine(y)[x];
            line[x] = qRgba(v, v, v, v);
        }
    }
    return a;
}

// The font's white bishop has a solid black mitre with a white cross, which
// reads as a Black piece at small sizes. Paint the mitre's inside in the fill
// colour and the cross black. The glyph's contours are: outline, cross, body
// hole, hole of the ball on top. `boost` is the extra outline in drawn pixels.
void lightenMitre(QPainter& p, const QPainterPath& glyph, double scale, double boost,
                  const QBrush& fill, const QColor& line)
{
    const auto contours = glyph.toSubpathPolygons();
    if (contours.size() != 4) return;
    QPainterPath outline, cross;
    outline.addPolygon(contours[0]);
    cross.addPolygon(contours[1]);
    const QRectF body = contours[2].boundingRect();
    const QRectF ball = contours[3].boundingRect();
    // The glyph's line is about 45 units of its 1000-unit em; keep that much
    // (plus the extra outline of small sets) as the mitre's rim.
    const double rim = 45.0 * scale + boost;
    QPainterPathStroker stroker;
    stroker.setWidth(2 * rim);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath inside = outline.subtracted(stroker.createStroke(outline));
    QPainterPath band;
    band.addRect(QRectF(outline.boundingRect().left(), ball.bottom() + rim / 2,
                        outline.boundingRect().width(), body.top() - ball.bottom() - 1.5 * rim));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(inside.intersected(band));
    p.setBrush(line);
    p.drawPath(cross);
    p.restore();
}

} // namespace

const PieceGlyphs& BuiltInPieceGlyphs()
{
    static const PieceGlyphs glyphs = [] {
        PieceGlyphs g;
        QFile file(QStringLiteral(":/quorvel/pieces/glyphs.dat"));
        if (!file.open(QIODevice::ReadOnly)) return g;
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_6_4);
        for (auto& piece : g.paths)
            for (auto& path : piece)
                in >> path;
        if (in.status() != QDataStream::Ok) return PieceGlyphs{};
        return g;
    }();
    return glyphs;
}

QByteArray SavePieceGlyphs(const PieceGlyphs& glyphs)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    for (const auto& piece : glyphs.paths)
        for (const auto& path : piece)
            out << path;
    return data;
}

QImage RenderPiece(const PieceGlyphs& glyphs, PieceArtStyle style, int styleCell, int piece,
                   int pixels, int superSample)
{
    const int kind = std::abs(piece);
    if (kind < 1 || kind > 6 || pixels <= 0 || styleCell <= 0 || !glyphs.isValid()) return {};
    const bool white = piece > 0;
    const Style st = styleOf(style, styleCell);
    const int ss = superSample > 0 ? superSample : superSampleFor(pixels);
    const int big = pixels * ss;
    // The extra outline is given in pixels of the style's cell.
    const double boost = st.lineBoost * ss * pixels / double(styleCell);
    const double kingHeight = glyphs.paths[5][1].boundingRect().height();
    const double scale = st.height * big / kingHeight;

    QPainterPath blackPath = glyphs.paths[static_cast<std::size_t>(kind - 1)][1];
    QPainterPath whitePath = glyphs.paths[static_cast<std::size_t>(kind - 1)][0];
    const QRectF box = blackPath.boundingRect().united(whitePath.boundingRect());
    const double baseline = big * (0.5 + st.height / 2.0);
    QTransform t;
    t.translate(big / 2.0 - box.center().x() * scale, baseline - box.bottom() * scale);
    t.scale(scale, scale);
    blackPath = t.map(blackPath);
    whitePath = t.map(whitePath);

    const QImage inside = silhouette(blackPath, whitePath, big);
    const QRectF pbox = blackPath.boundingRect();
    QLinearGradient fill(0, pbox.top(), 0, pbox.bottom());
    fill.setColorAt(0, white ? st.whiteFillTop : st.blackFillTop);
    fill.setColorAt(1, white ? st.whiteFillBottom : st.blackFillBottom);

    QImage out(big, big, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    {
        QImage body(big, big, QImage::Format_ARGB32_Premultiplied);
        body.fill(Qt::transparent);
        QPainter bp(&body);
        if (white)
            bp.fillRect(body.rect(), fill);
        else
            bp.fillRect(body.rect(), st.blackDetail);
        bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        bp.drawImage(0, 0, alphaOf(inside));
        bp.end();
        p.drawImage(0, 0, body);
    }
    if (white) {
        p.setBrush(st.whiteLine);
        if (st.lineBoost > 0)
            p.setPen(QPen(st.whiteLine, boost, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        else
            p.setPen(Qt::NoPen);
        p.drawPath(whitePath);
        if (kind == 3) lightenMitre(p, whitePath, scale, boost, QBrush(fill), st.whiteLine);
    } else {
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawPath(blackPath);
    }
    p.end();
    return out.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage RenderPieceSet(const PieceGlyphs& glyphs, PieceArtStyle style, int styleCell, int pixels,
                      int superSample)
{
    const int cell = pixels;
    QImage set(12 * cell, 2 * cell, QImage::Format_RGB32);
    set.fill(Qt::white);
    for (int k = 1; k <= 12; ++k) {
        const int piece = k <= 6 ? k : -(k - 6);
        const QImage img = RenderPiece(glyphs, style, styleCell, piece, cell, superSample);
        const int x0 = (k - 1) * cell;
        QPainter p(&set);
        p.drawImage(x0, 0, img);
        p.end();
        for (int y = 0; y < cell && !img.isNull(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(set.scanLine(cell + y));
            for (int x = 0; x < cell; ++x) {
                const int v = 255 - qAlpha(src[x]);
                dst[x0 + x] = qRgb(v, v, v);
            }
        }
    }
    return set;
}

QColor DiagramSquareColour(bool dark)
{
    return dark ? QColor(184, 139, 96) : QColor(240, 222, 186);
}

} // namespace qv::widgets
