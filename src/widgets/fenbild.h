#pragma once

// Position pictures: a position given as FEN drawn as a small diagram of
// fixed 16 x 16 tiles, for FEN links in the chat, the printed game, the FEN
// view of a challenge and the Chess960 preview.

#include <QImage>
#include <QString>

class QPaintDevice;
class QPainter;

namespace qv::widgets {

// Tile `index` 145..170 of the diagram tile list (145 empty light square,
// 146 empty dark square, 147..158 Black pieces, 159..170 White pieces); a
// null image for any other index. The square colour is part of the tile.
QImage DiagramTile(int index);
// The same tile for a screen with device pixel ratio dpr: drawn from the
// pieces' vector source at round(16 * dpr) pixels, with that ratio set, so
// it shows sharp at 16 logical pixels (the chat's smileys use it).
QImage DiagramTile(int index, qreal dpr);

// The tile index for a piece code on a dark or light square.
int DiagramTileIndex(int piece, bool dark);

// Draws the position onto `bitmap` with squares of S pixels (logical ones: on
// a device with a pixel ratio above 1 the tiles are drawn at its resolution), with a frame of
// one square carrying the rank digits and file letters when `frame` is set,
// and White at the bottom or the top. The caller sizes the device to at
// least 8S + 2 pixels square (10S + 2 with the frame); nothing outside the
// squares, the frame texts and the outline is painted. Returns false without
// touching the device when the FEN cannot be read.
bool ZeichneFenBild(QPaintDevice& bitmap, const QString& fen, int S, bool frame,
                    bool whiteAtBottom);
// The same onto a painter that is already active (a printed page), in its
// current coordinates; the painter's state is left as it was.
bool ZeichneFenBild(QPainter& painter, const QString& fen, int S, bool frame, bool whiteAtBottom);

} // namespace qv::widgets
