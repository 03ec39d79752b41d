/*
 * Maps each built-in set to its cell size and loads the bundled bitmaps from Qt resources, tagging
 * each with the art style it came from so the sprite cache can later redraw it from vectors.
 * PieceSprites::assign checks a bitmap's measures, cuts out its 12 cells and turns each
 * picture/mask pair into a premultiplied ARGB sprite. sprite() returns those at their native size,
 * or scales all twelve once per requested size and caches them. The overload with a device pixel
 * ratio caches per physical size and ratio, rendering from the glyph outlines when the source was
 * tagged and the glyphs loaded, and otherwise enlarging the bitmap. assign and clear both empty
 * the two caches, since they were built from the previous source.
 */
#include "widgets/pieceset.h"

#include "widgets/pieceart.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>

namespace qv::widgets {

namespace {

QString resourcePath(const char* name)
{
    return QStringLiteral(":/quorvel/") + QLatin1String(name);
}

// Image text key holding the style's integer value; assign reads it with toInt, so an untagged
// user bitmap gives 0, which is PieceArtStyle::None.
const QString kArtKey = QStringLiteral("QuorvelArt");

// Tags a shipped set with the vector art it was rendered from.
QImage tagged(QImage set, PieceArtStyle style)
{
    // A null image, as from a missing resource, is returned untagged; Standard, for example, is
    // stored as "1".
    if (!set.isNull()) set.setText(kArtKey, QString::number(static_cast<int>(style)));
    return set;
}

// The cursor shows the hourglass while a set is read; most sets are in
// memory in a few milliseconds, the largest take a little longer.
class BusyCursor {
public:
    BusyCursor()
    {
        // The override cursor is only set under a QApplication, so code running under a plain
        // QCoreApplication, or with no application, skips it; m_active keeps the destructor from
        // restoring a cursor it never set.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_active = true;
        }
    }
    ~BusyCursor()
    {
        if (m_active) QApplication::restoreOverrideCursor();
    }
    // Not copyable, so each override that was pushed is restored exactly once.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_active = false;
};

} // namespace

int FigurenGroesse(TFigurenset set)
{
    switch (set) {
    case TFigurenset::User:
        return 0;
    case TFigurenset::F32:
        return 32;
    case TFigurenset::WinboardF21:
        return 21;
    case TFigurenset::WinboardF25:
        return 25;
    case TFigurenset::WinboardF29:
        return 29;
    case TFigurenset::WinboardF33:
        return 33;
    case TFigurenset::WinboardF37:
        return 37;
    case TFigurenset::WinboardF40:
        return 40;
    case TFigurenset::WinboardF45:
        return 45;
    case TFigurenset::WinboardF49:
        return 49;
    case TFigurenset::WinboardF54:
        return 54;
    case TFigurenset::WinboardF58:
        return 58;
    case TFigurenset::WinboardF64:
        return 64;
    case TFigurenset::WinboardF72:
        return 72;
    case TFigurenset::WinboardF80:
        return 80;
    }
    // Reached only for a value outside the enumerators, which is then treated like User.
    return 0;
}

QImage BuiltInPieceSet(TFigurenset set)
{
    // Returns before the busy cursor appears, because User has no built-in bitmap.
    if (set == TFigurenset::User) return {};
    const BusyCursor busy;
    if (set == TFigurenset::F32)
        return tagged(QImage(resourcePath("pieces/fide-32.png")), PieceArtStyle::Fide);
    // The remaining sets are named by their cell size, e.g. WinboardF33 loads standard-33.png.
    return tagged(
        QImage(QStringLiteral(":/quorvel/pieces/standard-%1.png").arg(FigurenGroesse(set))),
        PieceArtStyle::Standard);
}

QImage WoodenPieceSet()
{
    return tagged(QImage(resourcePath("pieces/wood-80.png")), PieceArtStyle::Wood);
}

QImage WoodTexture(bool dark)
{
    return QImage(resourcePath(dark ? "textures/wood-dark.png" : "textures/wood-light.png"));
}

int PieceSetCellSize(const QImage& set)
{
    const int cell = set.height() / 2;
    // The two rows give the cell; e.g. 396 x 66 gives 33, while 300 x 66 fails because 12 x 33 =
    // 396. Wider images pass, and their columns past the twelfth cell are never read.
    if (cell < 10 || cell > 100 || set.width() < 12 * cell) return 0;
    return cell;
}

int PieceSprites::cellIndex(int piece)
{
    if (piece >= 1 && piece <= 6) return piece;
    // Black maps to 6 - piece, e.g. -2 gives 8; zero and codes beyond plus or minus 6 give 0.
    if (piece <= -1 && piece >= -6) return 6 - piece;
    return 0;
}

void PieceSprites::clear()
{
    m_source = QImage();
    m_cell = 0;
    m_art = 0;
    m_sprites = {};
    m_scaled.clear();
    m_hiDpi.clear();
}

bool PieceSprites::assign(const QImage& set)
{
    const int cell = PieceSetCellSize(set);
    if (cell == 0) {
        clear();
        return false;
    }
    m_source = set;
    m_cell = cell;
    m_art = set.text(kArtKey).toInt();
    // Caches from the previous set are dropped even when the cell size is unchanged.
    m_scaled.clear();
    m_hiDpi.clear();
    // RGB32 makes every scanline 32-bit pixels, whatever the source format, so the casts below
    // hold; any alpha in the source is ignored, and only the mask row sets coverage.
    const QImage rgb = set.convertToFormat(QImage::Format_RGB32);
    for (int k = 0; k < 12; ++k) {
        QImage sprite(cell, cell, QImage::Format_ARGB32_Premultiplied);
        const int x0 = k * cell;
        for (int y = 0; y < cell; ++y) {
            const auto* pic = reinterpret_cast<const QRgb*>(rgb.constScanLine(y)) + x0;
            // Each cell's mask lies directly below its picture, cell rows further down.
            const auto* mask = reinterpret_cast<const QRgb*>(rgb.constScanLine(cell + y)) + x0;
            auto* out = reinterpret_cast<QRgb*>(sprite.scanLine(y));
            for (int x = 0; x < cell; ++x) {
                // Coverage from the mask; the picture was composed over
                // white, so taking (1 - a) * white back off leaves the
                // premultiplied colour.
                const int a = 255 - qGray(mask[x]);
                // For example, a = 255 keeps v unchanged, while at a = 128 a white pixel (255)
                // gives 128 and a black one clamps to 0. Clamping to a keeps each channel at or
                // below alpha, as premultiplied pixels need.
                const auto channel = [a](int v) { return std::clamp(v - (255 - a), 0, a); };
                out[x] = qRgba(channel(qRed(pic[x])), channel(qGreen(pic[x])),
                               channel(qBlue(pic[x])), a);
            }
        }
        m_sprites[static_cast<std::size_t>(k)] = sprite;
    }
    return true;
}

const QImage& PieceSprites::sprite(int piece, int size) const
{
    // A function static, so the returned reference stays valid after the call.
    static const QImage none;
    const int index = cellIndex(piece);
    if (index == 0 || m_cell == 0 || size <= 0) return none;
    const auto k = static_cast<std::size_t>(index - 1);
    if (size == m_cell) return m_sprites[k];
    // Each new size scales all twelve sprites at once; entries stay until assign or clear empties
    // the map, and until then references into it remain valid.
    auto it = m_scaled.find(size);
    if (it == m_scaled.end()) {
        std::array<QImage, 12> scaled;
        for (std::size_t i = 0; i < 12; ++i)
            scaled[i] =
                m_sprites[i].scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        it = m_scaled.emplace(size, std::move(scaled)).first;
    }
    return it->second[k];
}

} // namespace qv::widgets

namespace qv::widgets {

const QImage& PieceSprites::sprite(int piece, int size, qreal dpr) const
{
    // A ratio of exactly 1 uses the plain per-size cache.
    if (dpr == 1.0) return sprite(piece, size);
    static const QImage none;
    const int index = cellIndex(piece);
    if (index == 0 || m_cell == 0 || size <= 0 || dpr <= 0) return none;
    // E.g. size 33 at ratio 1.5 gives 50 pixels. The key also holds the ratio, because two ratios
    // can round to the same pixel count but must set different ratios on the images.
    const int pixels = qRound(size * dpr);
    const std::pair<int, qreal> key{pixels, dpr};
    auto it = m_hiDpi.find(key);
    if (it == m_hiDpi.end()) {
        std::array<QImage, 12> sprites;
        const PieceGlyphs& glyphs = BuiltInPieceGlyphs();
        for (int k = 1; k <= 12; ++k) {
            // The inverse of cellIndex: k from 1 to 6 gives codes 1..6, and k from 7 to 12 gives
            // -1..-6.
            const int code = k <= 6 ? k : -(k - 6);
            QImage& out = sprites[static_cast<std::size_t>(k - 1)];
            // Passing m_cell as styleCell draws the art as designed for this set's cell size,
            // scaled up to the physical size.
            if (m_art != 0 && glyphs.isValid())
                out = RenderPiece(glyphs, static_cast<PieceArtStyle>(m_art), m_cell, code, pixels);
            else
                out = m_sprites[static_cast<std::size_t>(k - 1)].scaled(
                    pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // With the ratio set, painting at a logical point fills `size` logical pixels.
            out.setDevicePixelRatio(dpr);
        }
        it = m_hiDpi.emplace(key, std::move(sprites)).first;
    }
    return it->second[static_cast<std::size_t>(index - 1)];
}

} // namespace qv::widgets
