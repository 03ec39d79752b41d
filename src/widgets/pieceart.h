#pragma once

// The project's piece artwork, drawn from its vector source: the chess
// glyphs of DejaVu Sans (the 12 outlines are kept as the resource
// pieces/glyphs.dat, so the client needs no font). assets/generator/makeart
// renders the shipped PNG sets with this code; the client renders the same
// art at any pixel size for screens with a device pixel ratio above 1, where
// enlarging a bitmap would blur it.
//
// Only QtGui: the generator builds this file on its own.

#include <QImage>
#include <QPainterPath>

#include <array>

namespace qv::widgets {

// The looks of the built-in artwork. Standard depends on the set's cell
// size (small sets get a heavier outline).
enum class PieceArtStyle {
    None,
    Standard,
    Fide,
    Wood,
    Diagram,
};

// The 12 glyph outlines in font units, indexed [piece 1..6 - 1][white ? 0 : 1]
// in the project's piece order (pawn, rook, bishop, knight, queen, king).
struct PieceGlyphs {
    std::array<std::array<QPainterPath, 2>, 6> paths;
    bool isValid() const { return !paths[5][1].isEmpty(); }
};

// The outlines from the client's resource (loaded once).
const PieceGlyphs& BuiltInPieceGlyphs();
// Serialised form of the resource, for the generator.
QByteArray SavePieceGlyphs(const PieceGlyphs& glyphs);

// One piece (signed code, White positive) of a style as designed for cells
// of `styleCell` pixels, drawn on a transparent square of `pixels` pixels
// (premultiplied). Everything scales with pixels / styleCell, so a 33-pixel
// set rendered at 66 pixels looks like the 33-pixel one, only sharper.
// superSample: how many times larger it is drawn before the reduction; 0
// chooses by size (8 for small cells). The shipped PNGs were drawn with 8.
QImage RenderPiece(const PieceGlyphs& glyphs, PieceArtStyle style, int styleCell, int piece,
                   int pixels, int superSample = 0);

// A piece-set bitmap in the board's 12 x 2 layout (see pieceset.h) with cells
// of `pixels` pixels.
QImage RenderPieceSet(const PieceGlyphs& glyphs, PieceArtStyle style, int styleCell, int pixels,
                      int superSample = 0);

// The colours of the diagram tiles' light and dark squares.
QColor DiagramSquareColour(bool dark);

} // namespace qv::widgets
