// Renders the client's built-in artwork from the chess glyphs of DejaVu Sans:
// the piece sets in the board's 12 x 2 cell layout (pictures above, masks
// below), the wooden set with its two square textures, the 26 diagram tiles,
// and the glyph outlines themselves (pieces/glyphs.dat), from which the
// client draws the same art at other pixel sizes (src/widgets/pieceart.cpp
// holds the drawing, shared with the client). Run it once after a change and
// commit the files it writes:
//
//   makeart <output directory> [path to DejaVuSans.ttf]

#include "widgets/pieceart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using qv::widgets::PieceArtStyle;
using qv::widgets::PieceGlyphs;
using qv::widgets::RenderPiece;
using qv::widgets::RenderPieceSet;

namespace {

// Unicode offset from U+2654 (white king) for the project's piece order
// pawn, rook, bishop, knight, queen, king (index 1..6).
constexpr std::array<int, 7> kGlyphOffset = {0, 5, 2, 3, 4, 1, 0};

PieceGlyphs glyphsOfFont(const QString& fontFile)
{
    PieceGlyphs g;
    const QRawFont font(fontFile, 1000);
    if (!font.isValid()) return g;
    for (int piece = 1; piece <= 6; ++piece)
        for (int black = 0; black < 2; ++black) {
            const char32_t code =
                0x2654 + kGlyphOffset[static_cast<std::size_t>(piece)] + 6 * black;
            const auto glyphs = font.glyphIndexesForString(QString::fromUcs4(&code, 1));
            if (!glyphs.isEmpty())
                g.paths[static_cast<std::size_t>(piece - 1)][static_cast<std::size_t>(black)] =
                    font.pathForGlyph(glyphs.first());
        }
    return g;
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
QImage diagramTiles(const PieceGlyphs& glyphs)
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
        p.fillRect(cell, qv::widgets::DiagramSquareColour(tiles[i].dark));
        if (tiles[i].piece != 0)
            p.drawImage(cell.topLeft(),
                        RenderPiece(glyphs, PieceArtStyle::Diagram, 16, tiles[i].piece, 16, 8));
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
    const PieceGlyphs glyphs = glyphsOfFont(fontFile);
    if (!glyphs.isValid()) {
        std::fprintf(stderr, "cannot read the font %s\n", qPrintable(fontFile));
        return 1;
    }
    bool ok = true;
    {
        QDir().mkpath(out + QStringLiteral("/pieces"));
        QFile file(out + QStringLiteral("/pieces/glyphs.dat"));
        ok &=
            file.open(QIODevice::WriteOnly) && file.write(qv::widgets::SavePieceGlyphs(glyphs)) > 0;
        std::printf("%s\n", qPrintable(file.fileName()));
    }
    for (int size : {21, 25, 29, 33, 37, 40, 45, 49, 54, 58, 64, 72, 80})
        ok &= save(RenderPieceSet(glyphs, PieceArtStyle::Standard, size, size, 8),
                   QStringLiteral("%1/pieces/standard-%2.png").arg(out).arg(size));
    ok &= save(RenderPieceSet(glyphs, PieceArtStyle::Fide, 32, 32, 8),
               out + QStringLiteral("/pieces/fide-32.png"));
    ok &= save(RenderPieceSet(glyphs, PieceArtStyle::Wood, 80, 80, 8),
               out + QStringLiteral("/pieces/wood-80.png"));
    ok &= save(woodTexture(QColor(236, 206, 158), QColor(206, 164, 108), 7, 128),
               out + QStringLiteral("/textures/wood-light.png"));
    ok &= save(woodTexture(QColor(160, 102, 52), QColor(112, 64, 28), 11, 128),
               out + QStringLiteral("/textures/wood-dark.png"));
    ok &= save(diagramTiles(glyphs), out + QStringLiteral("/diagram/tiles.png"));
    return ok ? 0 : 1;
}
