// Draws the board, clock and diagram widgets as a person sees them and saves
// the pictures for the README. Run it on a display (Xvfb does):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/widgets_screenshots docs/screenshots

#include "chess/fen.h"
#include "widgets/brett.h"
#include "widgets/fenbild.h"
#include "widgets/pieceset.h"
#include "widgets/promotionwindow.h"
#include "widgets/timelabel.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

using namespace qv::widgets;

namespace {

// Shows the widget and runs pending events so it is laid out and painted before the grab. It
// prints "wrote" or "FAILED" with the file name and returns whether the PNG was saved.
bool save(QWidget& w, const QString& file)
{
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// Picks the built-in piece set for a square size. Only 21 and 33 have their own case; every other
// size, including 64 from the loop below, gets WinboardF64.
TFigurenset setFor(int size)
{
    switch (size) {
    case 21:
        return TFigurenset::WinboardF21;
    case 33:
        return TFigurenset::WinboardF33;
    default:
        return TFigurenset::WinboardF64;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    bool ok = true;

    // The game window's colours.
    const QColor light(244, 228, 179), dark(183, 128, 53);

    // Run with QT_SCALE_FACTOR=2: the board and a diagram as a High-DPI
    // screen shows them (twice the pixels, the same layout).
    if (qApp->devicePixelRatio() != 1.0) {
        TBrett board;
        board.setFiguren(TFigurenset::WinboardF33);
        board.setGroesse(33);
        board.setWhiteSquareColor(light);
        board.setBlackSquareColor(dark);
        qv::chess::TSchachbrett s = qv::chess::EmptyBoard;
        qv::chess::TZug z;
        std::int16_t n = 0;
        // ReadFen fills s and z from a standard FEN: White to move with all four castling rights,
        // halfmove clock 4, move 4.
        qv::chess::ReadFen("r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", s,
                           z, nullptr, n);
        board.SetPosition(s, z);
        ok &= save(board, out + QStringLiteral("/board-33@2x.png"));
        // The High-DPI run ends after this one picture, so the other pictures come only from a run
        // at ratio 1.
        return ok ? 0 : 1;
    }

    // No position is set on these boards, so each picture shows the board as TBrett starts.
    for (int size : {21, 33, 64}) {
        TBrett board;
        board.setFiguren(setFor(size));
        board.setGroesse(size);
        board.setWhiteSquareColor(light);
        board.setBlackSquareColor(dark);
        // The two arg calls fill %1 with the folder and %2 with the size, giving for example
        // "docs/screenshots/board-21.png".
        ok &= save(board, QStringLiteral("%1/board-%2.png").arg(out).arg(size));
    }

    {
        TBrett board;
        board.setGroesse(48);
        // The wooden set is not one of the built-in sets, so it is handed over as a bitmap under
        // User. The two textures replace plain square colours: the light one (false) for white
        // squares, the dark one (true) for black.
        board.AssignPieceBitmap(WoodenPieceSet(), TFigurenset::User);
        board.setWhiteSquarePattern(WoodTexture(false));
        board.setBlackSquarePattern(WoodTexture(true));
        qv::chess::TSchachbrett s = qv::chess::EmptyBoard;
        qv::chess::TZug z;
        std::int16_t n = 0;
        qv::chess::ReadFen("r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", s,
                           z, nullptr, n);
        board.SetPosition(s, z);
        ok &= save(board, out + QStringLiteral("/board-wood-48.png"));
    }

    {
        const int S = 16;
        // Both diagrams are drawn from the same FEN into 10*S+2 = 162-pixel images and differ only
        // in the last argument of ZeichneFenBild.
        QImage diagram(10 * S + 2, 10 * S + 2, QImage::Format_RGB32);
        diagram.fill(Qt::white);
        ok &= ZeichneFenBild(
            diagram,
            QStringLiteral("r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"),
            S, true, true);
        QImage top(10 * S + 2, 10 * S + 2, QImage::Format_RGB32);
        top.fill(Qt::white);
        ok &= ZeichneFenBild(
            top,
            QStringLiteral("r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"),
            S, true, false);
        // 2*162+24 = 348 wide and 162+16 = 178 high. The diagrams sit at x 8 and 178, leaving 8
        // pixels at each edge and between them.
        QImage both(2 * diagram.width() + 24, diagram.height() + 16, QImage::Format_RGB32);
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawImage(8, 8, diagram);
        p.drawImage(diagram.width() + 16, 8, top);
        // Painting is ended before both is used as a brush. A plain widget of the same size with
        // that background lets save() grab it like the other widgets.
        p.end();
        QWidget w;
        w.setFixedSize(both.size());
        QPalette pal;
        pal.setBrush(QPalette::Window, QBrush(both));
        w.setPalette(pal);
        w.setAutoFillBackground(true);
        ok &= save(w, out + QStringLiteral("/diagram-framed.png"));
    }

    {
        TBrett board;
        board.setFiguren(TFigurenset::WinboardF33);
        board.setGroesse(33);
        // The second argument picks the side, 1 for White and -1 for Black. The pieces come from
        // the board's 33-pixel set.
        PromotionWindow white(board, 1);
        ok &= save(white, out + QStringLiteral("/promotion-white.png"));
        PromotionWindow black(board, -1);
        ok &= save(black, out + QStringLiteral("/promotion-black.png"));
    }

    {
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        // For example, 300'000 ms shows "05:00", 3'725'000 ms shows "01:02:05", and 59'400 ms with
        // tenths shows "00:59:4".
        const struct {
            qint64 ms;
            bool centi;
            bool warn;
        } clocks[] = {{300'000, false, false},
                      {3'725'000, false, false},
                      {59'400, true, false},
                      {25'000, false, true}};
        for (const auto& c : clocks) {
            auto* label = new TTimeLabel(&w);
            QFont f = label->font();
            f.setPointSize(20);
            f.setBold(true);
            label->setFont(f);
            label->setMargin(6);
            label->setColor(QColor(240, 240, 240));
            label->setColorWarning(QColor(0xEA, 0x1B, 0x15));
            label->setShowCentiSecs(c.centi);
            label->SetRemaining(c.ms);
            // Starting, ticking once and stopping lets the label recompute its colour from the
            // remaining time, as a running clock would.
            if (c.warn) {
                label->Start();
                label->tick();
                label->Stop();
            }
            row->addWidget(label);
        }
        ok &= save(w, out + QStringLiteral("/clocks.png"));
    }
    // The exit code is 0 only if every save and every diagram drawing succeeded.
    return ok ? 0 : 1;
}
