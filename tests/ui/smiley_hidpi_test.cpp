// The smileys on a screen with a device pixel ratio of 2. CTest runs this
// group a second time as chat_hidpi with QT_SCALE_FACTOR=2; in the ordinary
// run (ratio 1) the screen tests skip and only the checks of the pictures
// themselves run.

#include "ui/chat/chatinput.h"
#include "ui/chat/chatview.h"
#include "ui/chat/smileys.h"
#include "widgets/fenbild.h"

#include "app/language.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv::ui;

namespace {

bool onRatio2()
{
    return qGuiApp && qGuiApp->devicePixelRatio() == 2.0;
}

// A picture with alpha as it shows over a white background, ratio 1.
QImage onWhite(const QImage& img)
{
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QImage plain = img;
    plain.setDevicePixelRatio(1.0);
    QPainter(&out).drawImage(0, 0, plain);
    return out;
}

// Sum of squared differences between neighbouring pixels (grey values): of
// two pictures of the same thing at the same size the sharper one scores
// higher.
double edgeEnergy(const QImage& img)
{
    const QImage g = onWhite(img).convertToFormat(QImage::Format_Grayscale8);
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

// Mean difference of the colour channels of two pictures of one size, as
// they show over white.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = onWhite(a), y = onWhite(b);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

int distinctColours(const QImage& img)
{
    const QImage x = onWhite(img);
    QSet<QRgb> seen;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            seen.insert(x.pixel(c, r));
    return int(seen.size());
}

QImage enlarged(const QImage& img, Qt::TransformationMode mode)
{
    return img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, mode);
}

QImage reduced(const QImage& img, QSize size)
{
    QImage plain = img;
    plain.setDevicePixelRatio(1.0);
    return plain.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isTile(int n)
{
    return n >= kFirstTileSmiley && n <= kLastTileSmiley;
}

} // namespace

TEST(SmileyHiDpi, EveryPictureHasASharpFormOfTheSameLogicalSize)
{
    std::vector<QImage> plains;
    for (int n = 0; n < kSmileyPictures; ++n)
        plains.push_back(SmileyPicture(n));
    int sharper = 0, moreColours = 0, faces = 0;
    for (int n = 0; n < kSmileyPictures; ++n) {
        SCOPED_TRACE(n);
        const QImage& plain = plains[std::size_t(n)];
        const QImage sharp = SmileyPicture(n, 2.0);
        ASSERT_FALSE(sharp.isNull());
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
        EXPECT_EQ(sharp.size(), plain.size() * 2);
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(plain.size()));
        if (isTile(n)) {
            EXPECT_EQ(sharp, qv::widgets::DiagramTile(n, 2.0));
            continue;
        }
        // The same picture: reduced to 18 pixels it is nearer to its own
        // ordinary picture than to any other (a shifted sheet or a wrong
        // cell would not be). Centring may move it by half a pixel, so it
        // is not equal.
        const QImage back = reduced(sharp, plain.size());
        int nearest = -1;
        double best = 1e9;
        for (int m = 0; m < kSmileyPictures; ++m)
            if (!isTile(m))
                if (const double d = meanDifference(back, plains[std::size_t(m)]); d < best) {
                    best = d;
                    nearest = m;
                }
        EXPECT_EQ(nearest, n);
        // ... but drawn from the font, not enlarged from the 18 pixels.
        if (n < kFirstTileSmiley) {
            EXPECT_NE(onWhite(sharp), onWhite(enlarged(plain, Qt::FastTransformation)));
            EXPECT_NE(onWhite(sharp), onWhite(enlarged(plain, Qt::SmoothTransformation)));
            ++faces;
            sharper +=
                edgeEnergy(sharp) > 1.3 * edgeEnergy(enlarged(plain, Qt::SmoothTransformation));
            moreColours += distinctColours(sharp) > 2 * distinctColours(plain);
        }
    }
    // Nearly every emoji shows markedly more detail than its enlargement.
    EXPECT_GE(sharper, faces * 9 / 10);
    EXPECT_GE(moreColours, faces * 9 / 10);
    // The coloured pieces come from their outlines too.
    for (const int n : {171, 177, 191})
        EXPECT_GT(edgeEnergy(SmileyPicture(n, 2.0)),
                  1.3 * edgeEnergy(enlarged(plains[std::size_t(n)], Qt::SmoothTransformation)))
            << n;

    // Other ratios: the logical size stays, the pixels follow the ratio.
    for (const qreal dpr : {1.5, 3.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = SmileyPicture(0, dpr);
        EXPECT_EQ(img.width(), qRound(kSmileySize * dpr));
        EXPECT_EQ(img.deviceIndependentSize(), QSizeF(kSmileySize, kSmileySize));
        EXPECT_EQ(SmileyPicture(150, dpr).deviceIndependentSize(), QSizeF(16, 16));
    }
    EXPECT_EQ(SmileyPicture(0, 0.0), SmileyPicture(0)) << "a ratio below 1 is taken as 1";
    EXPECT_TRUE(SmileyPicture(193, 2.0).isNull());
    EXPECT_TRUE(SmileyPicture(-1, 2.0).isNull());

    // The picker's icon holds both forms.
    const QIcon icon = SmileyIcon(4);
    EXPECT_EQ(icon.pixmap(QSize(kSmileySize, kSmileySize), 1.0).toImage(), SmileyPicture(4));
    const QPixmap two = icon.pixmap(QSize(kSmileySize, kSmileySize), 2.0);
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              SmileyPicture(4, 2.0).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(SmileyIcon(193).isNull());
}

TEST(SmileyHiDpi, ChatViewShowsSharpSmileysWithoutTallerLines)
{
    if (!onRatio2()) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    qv::app::Language().LoadLanguageTable(qv::app::BuiltinLanguageLines());
    TChatView view;
    view.resize(420, 160);
    view.show();
    view.addLine(QStringLiteral("(anna) hallo :-) und [KST] ok"));
    QTextDocument* doc = view.document();

    const QImage resource =
        doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qvsmiley:0")))
            .value<QImage>();
    EXPECT_EQ(resource.size(), QSize(36, 36));
    EXPECT_EQ(resource.devicePixelRatio(), 2.0);

    // Find the picture in the text and the size the layout gives it.
    const QTextBlock block = doc->lastBlock();
    int at = -1;
    QTextImageFormat pic;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat() && at < 0) {
            at = it.fragment().position();
            pic = it.fragment().charFormat().toImageFormat();
        }
    ASSERT_GE(at, 0);
    ASSERT_EQ(pic.name(), QStringLiteral("qvsmiley:0"));
    auto* handler = dynamic_cast<QTextObjectInterface*>(
        doc->documentLayout()->handlerForObject(QTextFormat::ImageObject));
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->intrinsicSize(doc, at, pic), QSizeF(kSmileySize, kSmileySize));

    // The screen shows the 36 x 36 picture one to one where the cursor
    // stands before it, not an enlarged 18-pixel one.
    const QImage shot = view.viewport()->grab().toImage();
    ASSERT_EQ(shot.devicePixelRatio(), 2.0);
    QTextCursor c(doc);
    c.setPosition(at);
    const QRect line = view.cursorRect(c);
    const QColor bg = shot.pixelColor(1, 1);
    const auto composite = [&](const QImage& img) {
        QImage out(36, 36, QImage::Format_RGB32);
        out.fill(bg);
        QImage plain = img;
        plain.setDevicePixelRatio(1.0);
        QPainter(&out).drawImage(QRect(0, 0, 36, 36), plain);
        return out;
    };
    const QImage want = composite(SmileyPicture(0, 2.0));
    const QImage blurred = composite(enlarged(SmileyPicture(0), Qt::SmoothTransformation));
    double best = 1e9, bestBlurred = 1e9;
    for (int y = 2 * (line.top() - 12); y <= 2 * (line.bottom() + 12) - 36; ++y)
        for (int x = 2 * line.left() - 4; x <= 2 * line.left() + 4; ++x) {
            if (x < 0 || y < 0 || x + 36 > shot.width() || y + 36 > shot.height()) continue;
            QImage part = shot.copy(x, y, 36, 36);
            part.setDevicePixelRatio(1.0);
            part = part.convertToFormat(QImage::Format_RGB32);
            best = std::min(best, meanDifference(part, want));
            bestBlurred = std::min(bestBlurred, meanDifference(part, blurred));
        }
    EXPECT_LT(best, 1.0) << "the sharp picture is on the screen pixel for pixel";
    EXPECT_GT(bestBlurred, 3.0);

    // The line is as high as with the ordinary pictures (the layout sees
    // them swapped in).
    const qreal sharpHeight = doc->documentLayout()->blockBoundingRect(block).height();
    for (const int n : {0, 192})
        doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qvsmiley:%1").arg(n)),
                         SmileyPicture(n));
    doc->markContentsDirty(0, doc->characterCount());
    const qreal plainHeight = doc->documentLayout()->blockBoundingRect(doc->lastBlock()).height();
    EXPECT_EQ(sharpHeight, plainHeight);
}

TEST(SmileyHiDpi, PickerAndDiagramsUseTheScreenRatio)
{
    if (!onRatio2()) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    TSmileyPanel panel;
    panel.show();
    auto* first = panel.findChild<QToolButton*>(QStringLiteral("btnSmiley0"));
    ASSERT_TRUE(first);
    const QPixmap shown = first->icon().pixmap(first->iconSize(), first->devicePixelRatioF());
    EXPECT_EQ(shown.size(), QSize(36, 36));
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              SmileyPicture(0, 2.0).convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // The chat's diagrams keep their 130 logical pixels at the finer
    // resolution; what is saved or copied stays at 130 pixels.
    const QString fen =
        QStringLiteral("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1");
    const QImage diagram = TChatView::FenDiagram(fen, 2.0);
    EXPECT_EQ(diagram.size(), QSize(260, 260));
    EXPECT_EQ(diagram.deviceIndependentSize(), QSizeF(130, 130));
    EXPECT_GT(edgeEnergy(diagram),
              1.3 * edgeEnergy(enlarged(TChatView::FenDiagram(fen), Qt::SmoothTransformation)));
    EXPECT_EQ(TChatView::FenDiagram(fen).size(), QSize(130, 130));
}
