// Renders the chat's 193 smiley pictures into two sheets, one for ordinary
// screens and one at twice the resolution for screens with a device pixel
// ratio of 2: faces and objects from Noto Color Emoji, the coloured chess
// pieces and stars from the chess glyphs of DejaVu Sans, and the board tiles
// (pictures 145 to 170) taken from the position picture's own tiles. Run it
// after a change and commit the PNGs:
//
//   makesmileys <assets directory> [Noto Color Emoji font] [DejaVu Sans font]
//
// smileys.png holds 16 cells of 18 x 18 pixels per row, picture n in row
// n / 16 and column n % 16; smileys@2x.png the same in cells of 36 x 36. Each
// emoji is drawn large, cut to what it covers and reduced with smooth scaling
// into the cell, centred; the large picture is the same for both sheets, so
// the 2x cell carries detail that the 18-pixel one had to drop. The 2x sheet
// leaves the tile cells empty: the client draws those tiles from the pieces'
// vector source at any ratio.

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <array>
#include <cstdio>

namespace {

constexpr int kCell = 18; // the cell of the ordinary sheet
constexpr int kPerRow = 16;
constexpr int kPictures = 193;
constexpr int kBig = 160;

// What picture n shows. An emoji is one or two code points; a glyph
// picture is a DejaVu character in a colour; 0 marks the board tiles and
// the hand-drawn board.
struct Art {
    char32_t cp = 0;
    char32_t cp2 = 0;
    enum Kind { Emoji, Glyph, Tile, Board } kind = Emoji;
    QRgb colour = 0;
};

constexpr Art E(char32_t a, char32_t b = 0)
{
    return {a, b, Art::Emoji, 0};
}
constexpr Art G(char32_t a, QRgb c)
{
    return {a, 0, Art::Glyph, c};
}

constexpr QRgb kBlue = 0xff1f5fd0, kRed = 0xffd02020, kGreen = 0xff1f9a2f, kGold = 0xffd4a000;

// DejaVu's solid chess pieces: rook, pawn, queen, king, bishop, knight (the
// order T, B, D, K, L, S of the texts).
constexpr std::array<char32_t, 6> kPieces = {0x265C, 0x265F, 0x265B, 0x265A, 0x265D, 0x265E};

std::array<Art, kPictures> table()
{
    std::array<Art, kPictures> t{};
    const Art faces[] = {
        E(0x1F642),        E(0x1F641),         E(0x1F61E),         E(0x1F62E),
        E(0x1F600),        E(0x1F61B),         E(0x1F610),         E(0x1F616), // 0
        E(0x1F609),        E(0x1F632),         E(0x1F381),         E(0x1F62C),
        E(0x1F620),        E(0x1F60E),         E(0x1F911),         E(0x1F615), // 8
        E(0x1F612),        E(0x1F44B),         E(0x1F622),         E(0x1F910),
        E(0x1F44D),        E(0x1F44E),         E(0x2764, 0xFE0F),  E(0x1F494), // 16
        E(0x1F48B),        E(0x1F431),         E(0x1F4A1),         E(0x260E, 0xFE0F),
        E(0x1F4BF),        E(0x1F33C),         E(0x1F469),         E(0x1F468), // 24
        E(0x2753),         E(0x1F308),         E(0x1F3D3),         E(0x1F987),
        E(0x1F464),        E(0x2709, 0xFE0F),  E(0x1F3B5),         E(0x2B50), // 32
        E(0x1F319),        E(0x1F607),         E(0x1F378),         E(0x1F37A),
        E(0x1F4F7),        E(0x1F466),         E(0x1F467),         E(0x1F339), // 40
        E(0x1F913),        E(0x1F54A, 0xFE0F), E(0x1F435),         E(0x1F437),
        E(0x1F42E),        E(0x1F920),         E(0x1F47D),         E(0x1F47E), // 48
        E(0x1F614),        E(0x1F56F, 0xFE0F), E(0x1F635),         E(0x1F624),
        E(0x1F62B),        E(0x1F623),         E(0x1F606),         E(0x1F60B), // 56
        E(0x1F61C),        E(0x1F914),         E(0x1F630),         E(0x1F633),
        E(0x1F629),        E(0x1F611),         E(0x1F92B),         E(0x1F626), // 64
        E(0x1F634),        E(0x1F60F),         E(0x1F621),         E(0x1F60D),
        E(0x1F92D),        E(0x1F92A),         E(0x1F601),         E(0x1F608), // 72
        E(0x1F644),        E(0x23F0),          E(0x1F436),         E(0x1F974),
        E(0x1F61D),        E(0x1F631),         E(0x1F627),         E(0x1F625), // 80
        E(0x1F636),        E(0x1F62F),         E(0x1F60C),         E(0x1F972),
        E(0x1F971),        E(0x1F613),         E(0x1F643),         E(0x1F9D0), // 88
        E(0x1F377),        E(0x1F6A9),         E(0x1F5A5, 0xFE0F), E(0x1F4D6),
        E(0x1F95A),        E(0x1FAB0),         E(0x1F420),         E(0x1F48D), // 96
        E(0x1F941),        E(0x1F30D),         E(0x1F50A),         E(0x2757),
        E(0x1F912),        E(0x1F3C3),         E(0x1F637),         E(0x1F441, 0xFE0F), // 104
        E(0x1F3A0),        E(0x1F6AD),         E(0x1F4C0),         E(0x1F579, 0xFE0F),
        E(0x1F986),        E(0x1F4FA),         E(0x1F375),         E(0x1F4BB), // 112
        E(0x1F928),        E(0x1F602),         E(0x1F62D),         E(0x1F97A),
        E(0x1F922),        E(0x1F923),         E(0x1F978),         E(0x1F925), // 120
        E(0x1F47F),        E(0x1F92C),         E(0x1F4A2),         E(0x26A1),
        E(0x1F3B6),        E(0x1F31F),         E(0x1F4AC),         E(0x1F4AD), // 128
        E(0x1F497),        E(0x1F44C),         E(0x274C),          E(0x26AB),
        E(0x2B05, 0xFE0F), E(0x27A1, 0xFE0F),  E(0x2796),          E(0x1F332), // 136
        E(0x23F3),                                                             // 144
    };
    static_assert(std::size(faces) == 145);
    for (int i = 0; i < 145; ++i)
        t[static_cast<std::size_t>(i)] = faces[i];
    for (int i = 145; i <= 170; ++i)
        t[static_cast<std::size_t>(i)] = {0, 0, Art::Tile, 0};
    t[171] = G(0x2605, kGold);
    t[172] = G(0x2605, kRed);
    t[173] = G(0x2605, kBlue);
    const QRgb colours[] = {kBlue, kRed, kGreen};
    for (int c = 0; c < 3; ++c)
        for (int p = 0; p < 6; ++p)
            t[static_cast<std::size_t>(174 + c * 6 + p)] =
                G(kPieces[static_cast<std::size_t>(p)], colours[c]);
    t[192] = {0, 0, Art::Board, 0};
    return t;
}

// The drawn part of a large picture, reduced into a cell of `cell` pixels.
QImage fit(const QImage& big, int cell)
{
    int left = big.width(), top = big.height(), right = -1, bottom = -1;
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            if (qAlpha(big.pixel(x, y)) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    QImage out(cell, cell, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (right < 0) return out;
    const QImage part = big.copy(left, top, right - left + 1, bottom - top + 1);
    const QImage small = part.scaled(cell, cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((cell - small.width()) / 2, (cell - small.height()) / 2, small);
    return out;
}

QImage emoji(const QFont& font, const Art& a, int cell)
{
    QImage big(kBig, kBig, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setFont(font);
    QString text = QString::fromUcs4(&a.cp, 1);
    if (a.cp2) text += QString::fromUcs4(&a.cp2, 1);
    p.drawText(QRect(0, 0, kBig, kBig), Qt::AlignCenter, text);
    p.end();
    return fit(big, cell);
}

QImage glyph(const QRawFont& font, const Art& a, int cell)
{
    QImage big(kBig, kBig, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    const QList<quint32> ids = font.glyphIndexesForString(QString::fromUcs4(&a.cp, 1));
    if (ids.isEmpty()) return fit(big, cell);
    QPainterPath path = font.pathForGlyph(ids.first());
    const QRectF b = path.boundingRect();
    const qreal scale = (kBig - 16) / std::max(b.width(), b.height());
    QTransform t;
    t.translate(kBig / 2.0, kBig / 2.0);
    t.scale(scale, scale);
    t.translate(-b.center().x(), -b.center().y());
    path = t.map(path);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(a.colour).darker(180), 6));
    p.setBrush(QColor(a.colour));
    p.drawPath(path);
    p.end();
    return fit(big, cell);
}

QImage tile(const QImage& tiles, int n, int cell)
{
    QImage out(cell, cell, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (cell == kCell) {
        QPainter p(&out);
        p.drawImage(1, 1, tiles.copy((n - 145) * 16, 0, 16, 16));
    }
    return out;
}

QImage board(int cell)
{
    // A small board of 4 x 4 squares in the diagram's colours inside a frame
    // one eighteenth of the cell wide.
    const int k = cell / kCell;
    QImage out(cell, cell, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(60, 40, 20));
    QPainter p(&out);
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 4; ++f)
            p.fillRect(k * (1 + f * 4), k * (1 + r * 4), 4 * k, 4 * k,
                       (r + f) % 2 ? QColor(184, 139, 96) : QColor(240, 222, 186));
    return out;
}

QImage sheetOf(const std::array<Art, kPictures>& art, int cell, const QFont& emojiFont,
               const QRawFont& dejavu, const QImage& tiles)
{
    const int rows = (kPictures + kPerRow - 1) / kPerRow;
    QImage sheet(kPerRow * cell, rows * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int n = 0; n < kPictures; ++n) {
        const Art& a = art[static_cast<std::size_t>(n)];
        QImage picture;
        switch (a.kind) {
        case Art::Emoji:
            picture = emoji(emojiFont, a, cell);
            break;
        case Art::Glyph:
            picture = glyph(dejavu, a, cell);
            break;
        case Art::Tile:
            picture = tile(tiles, n, cell);
            break;
        case Art::Board:
            picture = board(cell);
            break;
        }
        p.drawImage((n % kPerRow) * cell, (n / kPerRow) * cell, picture);
    }
    return sheet;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: makesmileys <assets directory> [emoji font] [DejaVu Sans]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString emojiFile =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    const QString dejavuFile =
        argc > 3 ? QString::fromLocal8Bit(argv[3])
                 : QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const int id = QFontDatabase::addApplicationFont(emojiFile);
    if (id < 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(emojiFile));
        return 1;
    }
    QFont emojiFont(QFontDatabase::applicationFontFamilies(id).value(0));
    emojiFont.setPixelSize(109); // the font's bitmap strike
    const QRawFont dejavu(dejavuFile, 200);
    const QImage tiles(out + QStringLiteral("/diagram/tiles.png"));
    if (!dejavu.isValid() || tiles.isNull()) {
        std::fprintf(stderr, "DejaVu Sans or diagram/tiles.png missing\n");
        return 1;
    }
    const auto art = table();
    for (const int cell : {kCell, 2 * kCell}) {
        const QImage sheet = sheetOf(art, cell, emojiFont, dejavu, tiles);
        const QString file = out + (cell == kCell ? QStringLiteral("/smileys/smileys.png")
                                                  : QStringLiteral("/smileys/smileys@2x.png"));
        if (!sheet.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
