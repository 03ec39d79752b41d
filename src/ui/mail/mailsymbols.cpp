#include "ui/mail/mailsymbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace qv::ui {
namespace {

constexpr int kSize = 16;

void drawEnvelope(QPainter& p, const QColor& paper, bool open)
{
    const QRectF body(1.5, 4.5, 13, 9);
    p.setPen(QPen(QColor(70, 70, 90), 1));
    p.setBrush(paper);
    if (open) {
        // The flap stands up behind the letter.
        QPainterPath flap;
        flap.moveTo(1.5, 4.5);
        flap.lineTo(8, 0.5);
        flap.lineTo(14.5, 4.5);
        p.drawPath(flap);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 2.5, 9, 6));
        p.setBrush(paper);
    }
    p.drawRect(body);
    QPainterPath v;
    v.moveTo(1.5, 4.5);
    v.lineTo(8, 10);
    v.lineTo(14.5, 4.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
}

QPixmap paint(MailSymbol symbol)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
    case MailSymbol::Read:
        drawEnvelope(p, QColor(235, 235, 228), true);
        break;
    case MailSymbol::Unread:
        drawEnvelope(p, QColor(255, 221, 96), false);
        break;
    case MailSymbol::Outbox: {
        drawEnvelope(p, QColor(222, 232, 250), false);
        // An arrow leaving to the right.
        p.setPen(QPen(QColor(30, 110, 200), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(7, 12.5), QPointF(14, 12.5));
        p.drawLine(QPointF(11.5, 10), QPointF(14, 12.5));
        p.drawLine(QPointF(11.5, 15), QPointF(14, 12.5));
        break;
    }
    case MailSymbol::ReadByRecipient:
        drawEnvelope(p, QColor(235, 235, 228), true);
        p.setPen(QPen(QColor(20, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(7, 11), QPointF(9.5, 14));
        p.drawLine(QPointF(9.5, 14), QPointF(15, 7));
        break;
    case MailSymbol::Note: {
        p.setPen(QPen(QColor(150, 130, 40), 1));
        p.setBrush(QColor(255, 240, 140));
        QPainterPath note;
        note.moveTo(2.5, 3.5);
        note.lineTo(13.5, 3.5);
        note.lineTo(13.5, 11.5);
        note.lineTo(10.5, 14.5);
        note.lineTo(2.5, 14.5);
        note.closeSubpath();
        p.drawPath(note);
        p.setPen(QPen(QColor(170, 150, 60), 0.8));
        for (double y : {7.5, 9.5, 11.5})
            p.drawLine(QPointF(4.5, y), QPointF(y > 11 ? 9.5 : 11.5, y));
        // The pin.
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(8, 3.5), 2.2, 2.2);
        break;
    }
    }
    return pm;
}

} // namespace

QIcon MailSymbolIcon(MailSymbol symbol)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(symbol));
    if (it == cache.end()) it = cache.insert(int(symbol), QIcon(paint(symbol)));
    return *it;
}

QIcon ForumIcon()
{
    static const QIcon icon = [] {
        QPixmap pm(kSize, kSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Two speech bubbles, one behind the other.
        p.setPen(QPen(QColor(60, 90, 140), 1));
        p.setBrush(QColor(190, 210, 240));
        p.drawRoundedRect(QRectF(5.5, 1.5, 10, 7), 2, 2);
        p.setBrush(QColor(120, 160, 225));
        p.drawRoundedRect(QRectF(0.5, 5.5, 10, 7), 2, 2);
        QPainterPath tail;
        tail.moveTo(3, 12.5);
        tail.lineTo(2.5, 15.5);
        tail.lineTo(6, 12.5);
        p.drawPath(tail);
        return QIcon(pm);
    }();
    return icon;
}

QIcon TrashIcon()
{
    static const QIcon icon = [] {
        QPixmap pm(kSize, kSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(80, 80, 90), 1));
        p.setBrush(QColor(200, 204, 210));
        QPainterPath bin;
        bin.moveTo(3.5, 4.5);
        bin.lineTo(12.5, 4.5);
        bin.lineTo(11.5, 15.5);
        bin.lineTo(4.5, 15.5);
        bin.closeSubpath();
        p.drawPath(bin);
        p.drawRect(QRectF(2.5, 2.5, 11, 2));
        p.drawRect(QRectF(6.5, 0.5, 3, 2));
        for (double x : {6.5, 8.0, 9.5})
            p.drawLine(QPointF(x, 6.5), QPointF(x, 13.5));
        return QIcon(pm);
    }();
    return icon;
}

QPixmap BuiltinBackgroundTile()
{
    static QPixmap tile = [] {
        constexpr int n = 128;
        QImage img(n, n, QImage::Format_RGB32);
        // A fixed seed: the same paper at every start.
        QRandomGenerator rng(20261213);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int grain = int(rng.bounded(7)) - 3;
                img.setPixel(x, y, qRgb(250 + grain / 2, 248 + grain / 2, 240 + grain));
            }
        }
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(232, 226, 210, 90), 1));
        for (int k = 0; k < 6; ++k) {
            const double y0 = rng.bounded(double(n));
            QPainterPath fibre;
            fibre.moveTo(0, y0);
            fibre.cubicTo(n / 3.0, y0 + rng.bounded(8.0) - 4, 2 * n / 3.0,
                          y0 + rng.bounded(8.0) - 4, n, y0);
            p.drawPath(fibre);
        }
        p.end();
        return QPixmap::fromImage(img);
    }();
    return tile;
}

} // namespace qv::ui
