// The board, the diagrams and the pieces on a screen with a device pixel
// ratio of 2. CTest runs this group a second time as widgets_hidpi with
// QT_SCALE_FACTOR=2; in the ordinary run (ratio 1) the screen tests skip and
// only the check that the vector source gives the shipped art runs.

#include "widgets/brett.h"
#include "widgets/fenbild.h"
#include "widgets/pieceart.h"
#include "widgets/pieceset.h"

#include "chess/schachbrett.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

bool onRatio2()
{
    return qGuiApp && qGuiApp->devicePixelRatio() == 2.0;
}

// Sum of squared differences between neighbouring pixels (grey values): a
// blurred edge spreads its step over more pixels and scores less, so of two
// pictures of the same thing at the same size the sharper one scores higher.
double edgeEnergy(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y + 1 < g.height(); ++y)
        for (int x = 0; x + 1 < g.width(); ++x) {
            const int v = g.constScanLine(y)[x];
            const int dx = g.constScanLine(y)[x + 1] - v;
            const int dy = g.constScanLine(y + 1)[x] - v;
            sum += dx * dx + dy * dy;
        }
    return sum;
}

// The way a picture drawn for ratio 1 would reach a ratio-2 screen.
QImage enlarged(const QImage& img)
{
    return img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(HiDpi, VectorSourceGivesTheShippedPieceSets)
{
    // The client draws from the outlines what the generator drew into the
    // PNGs, so a ratio-2 screen shows the same art as a ratio-1 one.
    const PieceGlyphs& glyphs = BuiltInPieceGlyphs();
    ASSERT_TRUE(glyphs.isValid());
    struct Set {
        TFigurenset set;
        PieceArtStyle style;
    } sets[] = {{TFigurenset::WinboardF33, PieceArtStyle::Standard},
                {TFigurenset::WinboardF21, PieceArtStyle::Standard},
                {TFigurenset::WinboardF80, PieceArtStyle::Standard},
                {TFigurenset::F32, PieceArtStyle::Fide}};
    for (const Set& s : sets) {
        const int cell = FigurenGroesse(s.set);
        SCOPED_TRACE(cell);
        EXPECT_EQ(RenderPieceSet(glyphs, s.style, cell, cell, 8),
                  BuiltInPieceSet(s.set).convertToFormat(QImage::Format_RGB32));
    }
}

TEST(HiDpi, BoardIsDrawnAtThePhysicalResolution)
{
    if (!onRatio2()) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    TBrett board;
    board.setFiguren(TFigurenset::WinboardF33);
    board.setGroesse(33);
    const QImage& pic = board.picture();
    EXPECT_EQ(pic.devicePixelRatio(), 2.0);
    EXPECT_EQ(pic.size(), QSize(2 * 8 * 33, 2 * 8 * 33));
    EXPECT_EQ(board.size(), QSize(8 * 33, 8 * 33)); // logical size unchanged

    // Square edges fall on physical pixels: no blended column between a
    // dark and a light empty square (a3 | b3).
    const QColor light = board.WhiteSquareColor(), dark = board.BlackSquareColor();
    const int y = 2 * (5 * 33 + 16); // rank 3 from the top in physical pixels
    EXPECT_EQ(QColor(pic.pixel(2 * 33 - 1, y)), dark);
    EXPECT_EQ(QColor(pic.pixel(2 * 33, y)), light);

    // Every piece is drawn from the vector source at 66 pixels: its square
    // is markedly sharper than the 33-pixel square enlarged, and sharper
    // than the 33-pixel sprite enlarged onto the same square.
    PieceSprites plain;
    ASSERT_TRUE(plain.assign(BuiltInPieceSet(TFigurenset::WinboardF33)));
    for (int sq : {25, 22, 95, 81}) { // Ke1, Nb1, ke8, pa7
        SCOPED_TRACE(sq);
        const int q = qv::chess::Sq120To64(sq);
        const QRect logical = board.squareRect(q);
        const QImage sharp = pic.copy(QRect(logical.topLeft() * 2, logical.size() * 2));
        QImage square(33, 33, QImage::Format_RGB32);
        square.fill(((q / 8 + q % 8) % 2 == 0) ? dark : light);
        QPainter(&square).drawImage(0, 0, plain.sprite(qv::chess::StartBoard[sq], 33));
        EXPECT_GT(edgeEnergy(sharp), 1.3 * edgeEnergy(enlarged(square)));
    }
}

TEST(HiDpi, DragAndPiecesForButtonsWorkInLogicalPixels)
{
    if (!onRatio2()) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    TBrett board;
    board.OnMoveTry = [](TBrett*) { return true; };
    const QImage before = board.picture();
    sendMouse(&board, QEvent::MouseButtonPress, board.squareCentre(35));
    for (int i = 1; i <= 4; ++i)
        sendMouse(&board, QEvent::MouseMove,
                  board.squareCentre(35) +
                      (board.squareCentre(55) - board.squareCentre(35)) * i / 4);
    sendMouse(&board, QEvent::MouseButtonRelease, board.squareCentre(55));
    qv::chess::TSchachbrett s;
    board.GetStellung(s);
    EXPECT_EQ(s[55], qv::chess::kPawn);
    // What the drag drew and put back leaves exactly the picture of the new
    // position drawn from scratch.
    TBrett fresh;
    qv::chess::TZug z;
    board.GetZug(z);
    fresh.SetPosition(s, z);
    EXPECT_EQ(board.picture(), fresh.picture());
    EXPECT_NE(board.picture(), before);

    const QPixmap glyph = board.pieceGlyph(-qv::chess::kQueen, 20);
    EXPECT_EQ(glyph.devicePixelRatio(), 2.0);
    EXPECT_EQ(glyph.size(), QSize(40, 40));
}

TEST(HiDpi, DiagramsAndTheirTilesAreSharp)
{
    if (!onRatio2()) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    const QString fen =
        QStringLiteral("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1");
    const int S = 16, side = 8 * S + 2;
    QImage plain(side, side, QImage::Format_RGB32);
    plain.fill(Qt::white);
    ASSERT_TRUE(ZeichneFenBild(plain, fen, S, false, true));
    QImage hidpi(QSize(side, side) * 2, QImage::Format_RGB32);
    hidpi.setDevicePixelRatio(2);
    hidpi.fill(Qt::white);
    ASSERT_TRUE(ZeichneFenBild(hidpi, fen, S, false, true));
    EXPECT_GT(edgeEnergy(hidpi), 1.3 * edgeEnergy(enlarged(plain)));

    const QImage tile = DiagramTile(DiagramTileIndex(-qv::chess::kKing, true), 2.0);
    EXPECT_EQ(tile.size(), QSize(32, 32));
    EXPECT_EQ(tile.devicePixelRatio(), 2.0);
    EXPECT_EQ(DiagramTile(DiagramTileIndex(0, false), 2.0).pixel(5, 5),
              DiagramTile(DiagramTileIndex(0, false)).pixel(2, 2));
}
