/*
 * Draws a position given as FEN as a small board picture made of 16-pixel tiles, each tile holding
 * both a square colour and a piece. At a device pixel ratio of 1 the tiles are cut from a bitmap
 * strip in the resources. At other ratios the same square and piece are drawn from the vector
 * piece art at the device's resolution and cached by piece, colour and pixel size.
 * DiagramTileIndex turns a signed piece code and a square colour into a tile number, and
 * DiagramTile turns that number into an image. ZeichneFenBild reads the FEN and lays the tiles
 * out, with an optional frame of rank and file labels and a one-pixel outline.
 */
#include "widgets/fenbild.h"

#include "chess/fen.h"
#include "chess/rules.h"
#include "widgets/pieceart.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>

#include <array>
#include <map>
#include <tuple>

namespace qv::widgets {

namespace {

// Tile n sits at x = (n - kFirstTile) * kTileSize in the strip, so tile 150 is the 16-pixel column
// starting at x = 80.
constexpr int kFirstTile = 145;
constexpr int kTileCount = 26;
constexpr int kTileSize = 16;

const QImage& tileStrip()
{
    // Loaded once, on the first call. If the resource cannot be read the image is null, and
    // DiagramTile then answers a null image for every index.
    static const QImage strip =
        QImage(QStringLiteral(":/quorvel/diagram/tiles.png")).convertToFormat(QImage::Format_RGB32);
    return strip;
}

// Tile on a dark square and on a light one, indexed by piece code + 6.
struct TilePair {
    int dark;
    int light;
};
// Row piece + 6: piece -6 uses row 0, the empty square row 6, and piece 1 row 7, which gives tile
// 160 on a dark square and 166 on a light one.
constexpr std::array<TilePair, 13> kTiles = {{
    {150, 156}, // Black king
    {149, 155}, // Black queen
    {152, 158}, // Black knight
    {151, 157}, // Black bishop
    {147, 153}, // Black rook
    {148, 154}, // Black pawn
    {146, 145}, // empty
    {160, 166}, // White pawn
    {159, 165}, // White rook
    {163, 169}, // White bishop
    {164, 170}, // White knight
    {161, 167}, // White queen
    {162, 168}, // White king
}};

// A tile drawn from the vector source at `pixels` pixels, for screens with a
// device pixel ratio above 1; cached, a diagram needs the same few often.
QImage renderedTile(int piece, bool dark, int pixels, qreal dpr)
{
    // The key holds the pixel size and not the ratio. The ratio is set on the returned image at
    // each call, so a ratio that gives the same rounded size reuses the entry.
    static std::map<std::tuple<int, bool, int>, QImage> cache;
    const auto key = std::make_tuple(piece, dark, pixels);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QImage tile(pixels, pixels, QImage::Format_RGB32);
        // The square colour is filled first, so the transparent parts of the piece show the square
        // beneath.
        tile.fill(DiagramSquareColour(dark));
        if (piece != 0) {
            QPainter p(&tile);
            p.drawImage(0, 0,
                        RenderPiece(BuiltInPieceGlyphs(), PieceArtStyle::Diagram, kTileSize, piece,
                                    pixels));
        }
        it = cache.emplace(key, tile).first;
    }
    QImage tile = it->second;
    tile.setDevicePixelRatio(dpr);
    return tile;
}

} // namespace

QImage DiagramTile(int index)
{
    // Only 145..170 are tiles; 144 or 171 give a null image, as does a missing strip.
    if (index < kFirstTile || index >= kFirstTile + kTileCount || tileStrip().isNull()) return {};
    return tileStrip().copy((index - kFirstTile) * kTileSize, 0, kTileSize, kTileSize);
}

QImage DiagramTile(int index, qreal dpr)
{
    // Exactly 1.0 uses the bitmap strip; any other ratio renders.
    if (dpr == 1.0) return DiagramTile(index);
    // Reverse lookup over the 26 piece and colour pairs; the tile is rendered at round(16 * dpr)
    // pixels, for example 24 at a ratio of 1.5.
    for (int piece = -6; piece <= 6; ++piece)
        for (bool dark : {false, true})
            if (DiagramTileIndex(piece, dark) == index)
                return renderedTile(piece, dark, qRound(kTileSize * dpr), dpr);
    return {};
}

int DiagramTileIndex(int piece, bool dark)
{
    // Codes outside -6..6 give 0, which DiagramTile answers with a null image.
    if (piece < -6 || piece > 6) return 0;
    const TilePair& t = kTiles[static_cast<std::size_t>(piece + 6)];
    return dark ? t.dark : t.light;
}

bool ZeichneFenBild(QPaintDevice& bitmap, const QString& fen, int S, bool frame, bool whiteAtBottom)
{
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t moveNumber = 0;
    // Reading the FEN before a painter is opened keeps a bad FEN from starting any paint on the
    // device.
    if (!chess::ReadFen(fen.toStdString(), board, zug, nullptr, moveNumber)) return false;
    QPainter p(&bitmap);
    return ZeichneFenBild(p, fen, S, frame, whiteAtBottom);
}

bool ZeichneFenBild(QPainter& p, const QString& fen, int S, bool frame, bool whiteAtBottom)
{
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t moveNumber = 0;
    const std::string text = fen.toStdString();
    if (!chess::ReadFen(text, board, zug, nullptr, moveNumber)) return false;

    // O shifts the board by one square when there is a frame; the loops then also visit rows and
    // columns 0 and 9, the frame cells.
    const int O = frame ? S : 0;
    const int first = frame ? 0 : 1;
    const int last = frame ? 9 : 8;

    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, S != kTileSize);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(Qt::black);

    for (int f = first; f <= last; ++f) {
        for (int r = first; r <= last; ++r) {
            // With Black at the bottom both axes are mirrored: file 1 is drawn in column 8 and
            // rank 8 in row 1.
            const int x = whiteAtBottom ? f : 9 - f;
            const int y = whiteAtBottom ? r : 9 - r;
            // The +1 leaves a pixel for the outline. Example with S = 16 and a frame: a8 with
            // White at the bottom has x = 1, y = 8 and lands at (17, 17).
            const QRect cell(x * S - S + O + 1, 8 * S - y * S + O + 1, S, S);
            const bool onBoard = f >= 1 && f <= 8 && r >= 1 && r <= 8;
            if (onBoard) {
                // Mailbox square from file and rank: a1 is 10 + 1 + 10 = 21, h8 is 80 + 8 + 10 =
                // 98.
                const int sq = r * 10 + f + 10;
                const bool dark = chess::kSquareColour[chess::Sq120To64(sq)] == 1;
                const int piece = board[static_cast<std::size_t>(sq)];
                if (dpr != 1.0)
                    p.drawImage(cell, renderedTile(piece, dark, qRound(S * dpr), dpr));
                else
                    p.drawImage(cell, DiagramTile(DiagramTileIndex(piece, dark)));
                continue;
            }
            QString label;
            // Rank digits go in the side columns and file letters (64 + 1 = 'A' up to 'H') in the
            // top and bottom rows; the four corner cells get no label and are skipped.
            if ((f == 0 || f == 9) && r >= 1 && r <= 8)
                label = QString::number(r);
            else if ((r == 0 || r == 9) && f >= 1 && f <= 8)
                label = QChar(64 + f);
            if (label.isEmpty()) continue;
            p.save();
            // The clip keeps a label inside its own frame cell, whatever the font size.
            p.setClipRect(cell);
            p.drawText(cell.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, label);
            p.restore();
        }
    }

    // Far edge of the outline: with S = 16 and no frame it is 129, enclosing the squares drawn at
    // 1..128.
    const int e = 8 * S + O + 1;
    // A zero-width pen draws a one-pixel cosmetic line.
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(O, O, e, O);
    p.drawLine(e, O, e, e);
    p.drawLine(e, e, O, e);
    p.drawLine(O, e, O, O);
    // Undoes the save above, so the caller's painter state is left as it was.
    p.restore();
    return true;
}

} // namespace qv::widgets
