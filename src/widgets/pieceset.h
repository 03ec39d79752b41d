#pragma once

// Piece sets and their drawing.
//
// A piece-set bitmap is 12 cells of s x s pixels in two rows (12s x 2s): cell
// k (1..12) holds White pawn, rook, bishop, knight, queen, king, then Black in
// the same order, so the cell of a signed piece code c is c for White and
// 6 - c for Black. The upper row holds the pictures on a white surrounding,
// the lower row the masks (black silhouette on white).
//
// The classic way of drawing such a cell is two raster operations: the mask
// with "source AND NOT destination", then the picture with "source XOR
// destination", which leaves the background outside the silhouette and the
// picture inside. PieceSprites gives the same picture with alpha blending: the
// mask's darkness is the coverage, and the picture is taken back off its white
// surrounding. For a two-colour set the result is identical; an anti-aliased
// set keeps its smooth edges on any background.

#include <QImage>
#include <QString>

#include <array>
#include <map>

namespace qv::widgets {

enum class TFigurenset {
    User,
    F32,
    WinboardF21,
    WinboardF25,
    WinboardF29,
    WinboardF33,
    WinboardF37,
    WinboardF40,
    WinboardF45,
    WinboardF49,
    WinboardF54,
    WinboardF58,
    WinboardF64,
    WinboardF72,
    WinboardF80,
};

// Cell size of a built-in set in pixels; 0 for User.
int FigurenGroesse(TFigurenset set);

// The built-in set's bitmap in the layout above; a null image for User.
QImage BuiltInPieceSet(TFigurenset set);

// The wooden piece set and the two square textures of the wood style.
QImage WoodenPieceSet();
QImage WoodTexture(bool dark);

// Cell size of a piece-set bitmap, or 0 when its measures do not fit the
// layout (height / 2 outside 10..100, or narrower than 12 cells).
int PieceSetCellSize(const QImage& set);

// The twelve pieces of one set as premultiplied sprites, with reduced or
// enlarged copies cached per square size. The built-in sets (and the wooden
// one) carry the name of their vector art in the image text "QuorvelArt";
// for them a sprite at a device pixel ratio above 1 is drawn from the vector
// source at its physical size rather than enlarged.
class PieceSprites {
public:
    // False (and the sprites empty) when the bitmap's measures do not fit.
    bool assign(const QImage& set);
    void clear();
    bool isEmpty() const { return m_cell == 0; }
    int cellSize() const { return m_cell; }
    const QImage& source() const { return m_source; }

    // Sprite of a signed piece code at the given size; a null image for a
    // code outside +-1..+-6 or an empty set.
    const QImage& sprite(int piece, int size) const;
    // The same for a square of `size` logical pixels on a screen with device
    // pixel ratio dpr: round(size * dpr) pixels with that ratio set, so that
    // painting it at a logical point fills the square exactly.
    const QImage& sprite(int piece, int size, qreal dpr) const;

    // Index 1..12 of a signed piece code; 0 when there is none.
    static int cellIndex(int piece);

private:
    QImage m_source;
    int m_cell = 0;
    int m_art = 0; // PieceArtStyle of the source, 0 none (a user's bitmap)
    std::array<QImage, 12> m_sprites;
    mutable std::map<int, std::array<QImage, 12>> m_scaled;
    // Physical pixel size -> sprites with their device pixel ratio set.
    mutable std::map<std::pair<int, qreal>, std::array<QImage, 12>> m_hiDpi;
};

} // namespace qv::widgets
