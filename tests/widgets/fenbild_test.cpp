#include "widgets/fenbild.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

const QString kStart = QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

QImage blank(int size)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    return img;
}

// The cell of screen column x and row y (1..8 from the top) without frame.
QImage cell(const QImage& img, int x, int y, int S = 16, int O = 0)
{
    return img.copy((x - 1) * S + O + 1, (y - 1) * S + O + 1, S, S);
}

TEST(ZeichneFenBild, StartPositionCornerTiles)
{
    QImage img = blank(130);
    ASSERT_TRUE(ZeichneFenBild(img, kStart, 16, false, true));
    EXPECT_EQ(cell(img, 1, 8), DiagramTile(159)); // a1: White rook, dark square
    EXPECT_EQ(cell(img, 8, 1), DiagramTile(147)); // h8: Black rook, dark square
    EXPECT_EQ(cell(img, 5, 8), DiagramTile(162)); // e1: White king, dark square
    EXPECT_EQ(cell(img, 4, 1), DiagramTile(149)); // d8: Black queen, dark square
    EXPECT_EQ(cell(img, 4, 8), DiagramTile(167)); // d1: White queen, light square
    EXPECT_EQ(cell(img, 1, 5), DiagramTile(145)); // a4: empty, light square
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(129, 129), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(64, 129), QColor(Qt::black));
}

TEST(ZeichneFenBild, ActivePainterGivesTheSamePicture)
{
    QImage direct = blank(200);
    ASSERT_TRUE(ZeichneFenBild(direct, kStart, 16, true, true));
    QImage viaPainter = blank(240);
    {
        QPainter p(&viaPainter);
        p.translate(20, 30);
        ASSERT_TRUE(ZeichneFenBild(p, kStart, 16, true, true));
        EXPECT_EQ(p.transform().dx(), 20); // state given back
    }
    EXPECT_EQ(viaPainter.copy(20, 30, 162, 162), direct.copy(0, 0, 162, 162));
}

TEST(ZeichneFenBild, WhiteAtTheTopPutsA1TopRight)
{
    QImage img = blank(130);
    ASSERT_TRUE(ZeichneFenBild(img, kStart, 16, false, false));
    EXPECT_EQ(cell(img, 8, 1), DiagramTile(159));
    EXPECT_EQ(cell(img, 1, 8), DiagramTile(147));
}

TEST(ZeichneFenBild, FrameLettersAreReversedWithWhiteAtTheTop)
{
    const int S = 16;
    QImage bottom = blank(10 * S + 2);
    QImage top = blank(10 * S + 2);
    ASSERT_TRUE(ZeichneFenBild(bottom, kStart, S, true, true));
    ASSERT_TRUE(ZeichneFenBild(top, kStart, S, true, false));
    // Frame cells: column 0 and 9, row 0 (top) and 9 (bottom) in screen cells.
    auto frameCell = [&](const QImage& img, int col, int row) {
        return img.copy(col * S + 1, row * S + 1, S, S);
    };
    // Letters: the bottom row of the White-at-bottom picture reads A..H left
    // to right, the other picture H..A.
    for (int f = 1; f <= 8; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(frameCell(bottom, f, 9), frameCell(top, 9 - f, 9));
        EXPECT_EQ(frameCell(bottom, f, 0), frameCell(top, 9 - f, 0));
        EXPECT_EQ(frameCell(bottom, 0, f), frameCell(top, 0, 9 - f));
    }
    // Something is written, and different letters look different.
    EXPECT_NE(frameCell(bottom, 1, 9), frameCell(bottom, 8, 9));
    EXPECT_NE(frameCell(bottom, 1, 9), blank(10 * S + 2).copy(S + 1, 9 * S + 1, S, S));
    // The corners stay empty; the board sits inside the frame.
    EXPECT_EQ(bottom.copy(1, 1, S - 1, S - 1), blank(10 * S + 2).copy(1, 1, S - 1, S - 1));
    EXPECT_EQ(bottom.copy(S + 1, 8 * S + 1, S, S), DiagramTile(159));
}

TEST(ZeichneFenBild, UnreadableFenReturnsFalseAndLeavesTheBitmap)
{
    const char* bad[] = {"", "rnbqkbnr/pppppppp/8/8 w - - 0 1", "9/9/9/9/9/9/9/9 w"};
    for (const char* fen : bad) {
        SCOPED_TRACE(fen);
        QImage img = blank(130);
        EXPECT_FALSE(ZeichneFenBild(img, QString::fromLatin1(fen), 16, true, true));
        EXPECT_EQ(img, blank(130));
    }
}

TEST(ZeichneFenBild, ScaledSquaresKeepTheTileColours)
{
    QImage img = blank(8 * 32 + 2);
    ASSERT_TRUE(ZeichneFenBild(img, QStringLiteral("8/8/8/8/8/8/8/8 w - - 0 1"), 32, false, true));
    EXPECT_EQ(img.pixelColor(1 + 16, 7 * 32 + 1 + 16),
              DiagramTile(146).pixelColor(8, 8)); // a1 dark
    EXPECT_EQ(img.pixelColor(32 + 1 + 16, 7 * 32 + 1 + 16), DiagramTile(145).pixelColor(8, 8));
}

TEST(DiagramTiles, AllTwentySixExistAndPiecesDiffer)
{
    for (int i = 145; i <= 170; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DiagramTile(i).size(), QSize(16, 16));
    }
    EXPECT_TRUE(DiagramTile(144).isNull());
    EXPECT_TRUE(DiagramTile(171).isNull());
    EXPECT_NE(DiagramTile(159), DiagramTile(160));
    EXPECT_NE(DiagramTile(159), DiagramTile(147));
}

} // namespace
