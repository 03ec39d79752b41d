#include "widgets/pieceset.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

// The classic two raster operations on one pixel: the mask with "source
// AND NOT destination", then the picture with "source XOR destination".
QRgb rasterOps(QRgb dest, QRgb mask, QRgb picture)
{
    const QRgb erased = (mask & ~dest) & 0xFFFFFF;
    return 0xFF000000 | ((picture ^ erased) & 0xFFFFFF);
}

TEST(PieceSprites, TwoColourSetLooksAsWithTheRasterOperations)
{
    const int c = 12;
    // Cell 1 (White pawn): a red disc-like block inside, white around; its
    // mask black where the block is.
    QImage set(12 * c, 2 * c, QImage::Format_RGB32);
    set.fill(Qt::white);
    for (int y = 3; y < 9; ++y)
        for (int x = 2; x < 10; ++x) {
            set.setPixel(x, y, qRgb(200, 30, 30));
            set.setPixel(x, c + y, qRgb(0, 0, 0));
        }
    // A black outline pixel inside the silhouette, too.
    set.setPixel(2, 3, qRgb(0, 0, 0));

    PieceSprites sprites;
    ASSERT_TRUE(sprites.assign(set));
    for (QRgb background :
         {qRgb(183, 128, 53), qRgb(244, 228, 179), qRgb(0, 0, 0), qRgb(255, 255, 255)}) {
        SCOPED_TRACE(background);
        QImage square(c, c, QImage::Format_RGB32);
        square.fill(background);
        QPainter(&square).drawImage(0, 0, sprites.sprite(1, c));
        for (int y = 0; y < c; ++y)
            for (int x = 0; x < c; ++x)
                ASSERT_EQ(square.pixel(x, y),
                          rasterOps(background, set.pixel(x, c + y), set.pixel(x, y)))
                    << x << "," << y;
    }
}

TEST(PieceSprites, CellIndexOfSignedCodes)
{
    const std::pair<int, int> rows[] = {{1, 1}, {6, 6}, {-1, 7}, {-2, 8}, {-6, 12},
                                        {0, 0}, {7, 0}, {-7, 0}, {100, 0}};
    for (auto [piece, index] : rows)
        EXPECT_EQ(PieceSprites::cellIndex(piece), index) << piece;
}

TEST(PieceSetCellSize, Measures)
{
    struct Row {
        int w, h, cell;
    };
    const Row rows[] = {{240, 40, 20}, {200, 40, 0}, {239, 40, 0},     {300, 40, 20},
                        {240, 21, 10}, {216, 19, 0}, {2400, 200, 100}, {2424, 202, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w * 1000 + r.h);
        EXPECT_EQ(PieceSetCellSize(QImage(r.w, r.h, QImage::Format_RGB32)), r.cell);
    }
}

TEST(BuiltInPieceSets, EverySizeInTheLayout)
{
    for (int i = static_cast<int>(TFigurenset::F32);
         i <= static_cast<int>(TFigurenset::WinboardF80); ++i) {
        const auto set = static_cast<TFigurenset>(i);
        const int s = FigurenGroesse(set);
        SCOPED_TRACE(s);
        const QImage img = BuiltInPieceSet(set);
        EXPECT_EQ(img.size(), QSize(12 * s, 2 * s));
        // Every cell holds a piece: its mask is dark somewhere in the middle.
        for (int k = 0; k < 12; ++k)
            EXPECT_LT(qGray(img.pixel(k * s + s / 2, s + s / 2)), 128) << "cell " << k + 1;
    }
    EXPECT_TRUE(BuiltInPieceSet(TFigurenset::User).isNull());
    EXPECT_EQ(PieceSetCellSize(WoodenPieceSet()), 80);
    EXPECT_EQ(WoodTexture(false).size(), QSize(128, 128));
    EXPECT_NE(WoodTexture(true).pixel(5, 5), WoodTexture(false).pixel(5, 5));
}

} // namespace
