// Renders the client's built-in artwork from the chess glyphs of DejaVu Sans:
// the piece sets in the board's 12 x 2 cell layout (pictures above, masks
// below), the wooden set with its two square textures and the 26 diagram
// tiles. Run it once after a change and commit the PNGs it writes:
//
//   makeart <output directory> [path to DejaVuSans.ttf]
//
// Every picture is drawn eight times larger than its cell and reduced with
// area averaging, which gives clean anti-aliased edges without relying on the
// font's hinting at small sizes.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSuperSample = 8;

// Unicode offset from U+2654 (white king) for the project's piece order
// pawn, rook, bishop, knight, queen, king (index 1..6).
constexpr std::array<int, 7> kGlyphOffset = {0, 5, 2, 3, 4, 1, 0};

struct Style {
    QColor whiteFillTop, whiteFillBottom, whiteLine;
    QColor blackFillTop, blackFillBottom, blackDetail;
    double height;    // king height as a share of the cell
    double lineBoost; // extra outline width in cell pixels (white pieces)
};

Style standardStyle(int cell)
{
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

Style fideStyle()
{
    // The print-like set: bold outlines, flat colours.
    return {QColor(255, 255, 255),
            QColor(255, 255, 255),
            QColor(0, 0, 0),
            QColor(0, 0, 0),
            QColor(0, 0, 0),
            QColor(255, 255, 255),
            0.88,
            0.75};
}

Style woodStyle()
{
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
}

Style diagramStyle()
{
    return {QColor(255, 255, 255),
            QColor(255, 255, 255),
            QColor(0, 0, 0),
            QColor(0, 0, 0),
            QColor(0, 0, 0),
            QColor(255, 255, 255),
            0.92,
            0.45};
}

class GlyphSource {
public:
    explicit GlyphSource(const QString& fontFile) : m_font(fontFile, 1000) {}
    bool isValid() const { return m_font.isValid(); }

    QPainterPath path(int piece, bool white) const
    {
        const char32_t code = 0x2654 + kGlyphOffset[piece] + (white ? 0 : 6);
        const auto glyphs = m_font.glyphIndexesForString(QString::fromUcs4(&code, 1));
        if (glyphs.isEmpty()) return {};
        return m_font.pathForGlyph(glyphs.first());
    }

private:
    QRawFont m_font;
};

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

class PieceRenderer {
public:
    PieceRenderer(const GlyphSource& glyphs, const Style& style) : m_glyphs(glyphs), m_style(style)
    {
        m_kingHeight = glyphs.path(6, false).boundingRect().height();
    }

    // One piece on a transparent cell of cell x cell pixels (premultiplied).
    QImage render(int piece, bool white, int cell) const
    {
        const int big = cell * kSuperSample;
        const double scale = m_style.height * big / m_kingHeight;
        QPainterPath blackPath = m_glyphs.path(piece, false);
        QPainterPath whitePath = m_glyphs.path(piece, true);
        const QRectF box = blackPath.boundingRect().united(whitePath.boundingRect());
        const double baseline = big * (0.5 + m_style.height / 2.0);
        QTransform t;
        t.translate(big / 2.0 - box.center().x() * scale, baseline - box.bottom() * scale);
        t.scale(scale, scale);
        blackPath = t.map(blackPath);
        whitePath = t.map(whitePath);

        const QImage inside = silhouette(blackPath, whitePath, big);
        const QRectF pbox = blackPath.boundingRect();
        QLinearGradient fill(0, pbox.top(), 0, pbox.bottom());
        fill.setColorAt(0, white ? m_style.whiteFillTop : m_style.blackFillTop);
        fill.setColorAt(1, white ? m_style.whiteFillBottom : m_style.blackFillBottom);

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
                bp.fillRect(body.rect(), m_style.blackDetail);
            bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            bp.drawImage(0, 0, alphaOf(inside));
            bp.end();
            p.drawImage(0, 0, body);
        }
        if (white) {
            p.setBrush(m_style.whiteLine);
            if (m_style.lineBoost > 0)
                p.setPen(QPen(m_style.whiteLine, m_style.lineBoost * kSuperSample, Qt::SolidLine,
                              Qt::RoundCap, Qt::RoundJoin));
            else
                p.setPen(Qt::NoPen);
            p.drawPath(whitePath);
            if (piece == 3) lightenMitre(p, whitePath, scale, QBrush(fill));
        } else {
            p.setBrush(fill);
            p.setPen(Qt::NoPen);
            p.drawPath(blackPath);
        }
        p.end();
        return out.scaled(cell, cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

private:
    // The font's white bishop has a solid black mitre with a white cross,
    // which reads as a Black piece at small sizes. Paint the mitre's inside
    // in the fill colour and the cross black. The glyph's contours
    // are: outline, cross, body hole, hole of the ball on top.
    void lightenMitre(QPainter& p, const QPainterPath& glyph, double scale,
                      const QBrush& fill) const
    {
        const auto contours = glyph.toSubpathPolygons();
        if (contours.size() != 4) return;
        QPainterPath outline, cross;
        outline.addPolygon(contours[0]);
        cross.addPolygon(contours[1]);
        const QRectF body = contours[2].boundingRect();
        const QRectF ball = contours[3].boundingRect();
        // The glyph's line is about 45 units of its 1000-unit em; keep that
        // much (plus the extra outline of small sets) as the mitre's rim.
        const double rim = 45.0 * scale + m_style.lineBoost * kSuperSample;
        QPainterPathStroker stroker;
        stroker.setWidth(2 * rim);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath inside = outline.subtracted(stroker.createStroke(outline));
        QPainterPath band;
        band.addRect(QRectF(outline.boundingRect().left(), ball.bottom() + rim / 2,
                            outline.boundingRect().width(),
                            body.top() - ball.bottom() - 1.5 * rim));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(inside.intersected(band));
        p.setBrush(m_style.whiteLine);
        p.drawPath(cross);
        p.restore();
    }

    static QImage alphaOf(const QImage& gray)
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

    const GlyphSource& m_glyphs;
    Style m_style;
    double m_kingHeight = 1;
};

// The board's piece-set layout: cell k (1..12) holds White pawn, rook,
// bishop, knight, queen, king, then Black in the same order; pictures on a
// white surrounding above, masks (black silhouette on white) below.
QImage pieceSet(const PieceRenderer& r, int cell)
{
    QImage set(12 * cell, 2 * cell, QImage::Format_RGB32);
    set.fill(Qt::white);
    for (int k = 1; k <= 12; ++k) {
        const bool white = k <= 6;
        const int piece = white ? k : k - 6;
        const QImage img = r.render(piece, white, cell);
        const int x0 = (k - 1) * cell;
        QPainter p(&set);
        p.drawImage(x0, 0, img);
        p.end();
        for (int y = 0; y < cell; ++y) {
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

// Smooth value noise for the wood grain, deterministic so that a rerun gives
// the same files.
class Noise {
public:
    explicit Noise(unsigned seed)
    {
        unsigned s = seed;
        for (auto& v : m_values) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<double>((s >> 8) & 0xFFFF) / 65535.0;
        }
    }
    double at(double x, double y) const
    {
        const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        const double fx = x - xi, fy = y - yi;
        auto v = [&](int a, int b) {
            return m_values[static_cast<std::size_t>((a & 63) + 64 * (b & 63))];
        };
        auto s = [](double t) { return t * t * (3 - 2 * t); };
        const double top = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * s(fx);
        const double bot = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * s(fx);
        return top + (bot - top) * s(fy);
    }
    double fractal(double x, double y) const
    {
        double sum = 0, amp = 0.5, f = 1;
        for (int o = 0; o < 4; ++o, amp /= 2, f *= 2)
            sum += amp * at(x * f, y * f);
        return sum;
    }

private:
    std::array<double, 64 * 64> m_values{};
};

QImage woodTexture(QColor base, QColor grain, unsigned seed, int size)
{
    const Noise noise(seed);
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Long fibres along x, bent by the noise; the rings are the
            // fractional part of a slowly growing distance.
            const double nx = x / 48.0, ny = y / 11.0;
            const double warp = noise.fractal(nx, ny) * 6.0;
            const double ring = std::fmod(y / 7.0 + warp, 1.0);
            const double line = std::pow(std::abs(std::sin(ring * M_PI)), 6.0);
            const double fine = noise.fractal(x / 3.0, y / 1.2) * 0.25;
            const double t = std::clamp(0.55 * line + fine, 0.0, 1.0);
            auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * t); };
            img.setPixel(x, y,
                         qRgb(mix(base.red(), grain.red()), mix(base.green(), grain.green()),
                              mix(base.blue(), grain.blue())));
        }
    return img;
}

// Tiles 145..170 of the diagram list, left to right in one strip.
QImage diagramTiles(const PieceRenderer& r, QColor light, QColor dark)
{
    struct Tile {
        int piece; // signed code, 0 empty
        bool dark;
    };
    // Black rook, pawn, queen, king, bishop, knight; White the same.
    constexpr std::array<int, 6> order = {2, 1, 5, 6, 3, 4};
    std::vector<Tile> tiles = {{0, false}, {0, true}};
    for (int colour : {-1, 1})
        for (bool isDark : {true, false})
            for (int p : order)
                tiles.push_back({colour * p, isDark});
    QImage strip(16 * static_cast<int>(tiles.size()), 16, QImage::Format_RGB32);
    QPainter p(&strip);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const QRect cell(static_cast<int>(i) * 16, 0, 16, 16);
        p.fillRect(cell, tiles[i].dark ? dark : light);
        if (tiles[i].piece != 0)
            p.drawImage(cell.topLeft(), r.render(std::abs(tiles[i].piece), tiles[i].piece > 0, 16));
    }
    return strip;
}

bool save(const QImage& img, const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!img.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: makeart OUTDIR [DejaVuSans.ttf]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString fontFile =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const GlyphSource glyphs(fontFile);
    if (!glyphs.isValid()) {
        std::fprintf(stderr, "cannot read the font %s\n", qPrintable(fontFile));
        return 1;
    }
    bool ok = true;
    for (int size : {21, 25, 29, 33, 37, 40, 45, 49, 54, 58, 64, 72, 80})
        ok &= save(pieceSet(PieceRenderer(glyphs, standardStyle(size)), size),
                   QStringLiteral("%1/pieces/standard-%2.png").arg(out).arg(size));
    ok &= save(pieceSet(PieceRenderer(glyphs, fideStyle()), 32),
               out + QStringLiteral("/pieces/fide-32.png"));
    ok &= save(pieceSet(PieceRenderer(glyphs, woodStyle()), 80),
               out + QStringLiteral("/pieces/wood-80.png"));
    ok &= save(woodTexture(QColor(236, 206, 158), QColor(206, 164, 108), 7, 128),
               out + QStringLiteral("/textures/wood-light.png"));
    ok &= save(woodTexture(QColor(160, 102, 52), QColor(112, 64, 28), 11, 128),
               out + QStringLiteral("/textures/wood-dark.png"));
    ok &= save(diagramTiles(PieceRenderer(glyphs, diagramStyle()), QColor(240, 222, 186),
                            QColor(184, 139, 96)),
               out + QStringLiteral("/diagram/tiles.png"));
    return ok ? 0 : 1;
}
