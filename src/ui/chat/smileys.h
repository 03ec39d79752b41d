#pragma once

// The smiley table of the chat: 211 texts for 193 pictures. Several texts
// stand for one picture; where two entries have the same text the later one
// wins ("[*]" is picture 171, not 39). Pictures 145 to 170 are the tiles of
// the position picture (empty squares and the pieces on light and dark
// squares), so members can draw small boards with them.
//
// Also used outside the chat (the emblems of the user information).

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <string_view>

namespace qv::ui {

struct SmileyEntry {
    std::u16string_view text;
    int picture = 0;
};

inline constexpr int kSmileyPictures = 193;
inline constexpr int kSmileyEntries = 211;
// Side of a picture cell; the diagram tiles are 16 pixels.
inline constexpr int kSmileySize = 18;
inline constexpr int kFirstTileSmiley = 145;
inline constexpr int kLastTileSmiley = 170;

const std::array<SmileyEntry, kSmileyEntries>& SmileyTable();

// The first text of a picture in table order (what the picker inserts);
// empty for a number outside 0..192.
QString SmileyFirstText(int picture);

// The picture; a null image for a number outside 0..192. For a screen with
// device pixel ratio `dpr` the picture has round(18 * dpr) pixels (the tiles
// round(16 * dpr)) with that ratio set, so it keeps its logical size: drawn
// from the double-resolution sheet (reduced smoothly for ratios between 1
// and 2), the tiles from the pieces' vector source.
QImage SmileyPicture(int picture, qreal dpr = 1.0);
// The picture as an icon that holds it for ratio 1 and 2, so buttons pick the
// sharp one on either screen; a null icon for a number outside 0..192.
QIcon SmileyIcon(int picture);

// The picture of a text, or -1 when the text is no smiley (the later entry
// of two equal texts).
int SmileyOfText(QStringView text);

// One match of a smiley text in a line.
struct SmileyMatch {
    qsizetype pos = 0;
    qsizetype length = 0;
    int picture = 0;
};

// Finds the smiley texts of `text` from left to right, taking at each
// position the longest text that starts there (equal texts: the later
// entry). A text found is never searched again, so a picture can never be
// split or joined with its neighbours.
QList<SmileyMatch> FindSmileys(QStringView text);

} // namespace qv::ui
