// The notation view's layout held against a recorded one: for a game with a
// heading, comments (one a word wider than the view), annotation glyphs and
// two levels of variations, at three widths, the line table and, for every
// move, where it is drawn and which text position a press at its left edge,
// centre and right edge stands for, and whether the press selects it.
//
// data/notation_layout.txt was written by this test (QV_WRITE_LAYOUT=1) with
// the character-by-character layout that came before the text-layout one;
// the view must keep lines, places and hits exactly. The fonts are fixed
// DejaVu faces (fonts-dejavu-core); without them the test skips.

#include "widgets/notation.h"

#include <QFile>
#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv::widgets;

namespace {

NotationFont dejavu(const char* family, int px, QColor colour = Qt::black)
{
    NotationFont f;
    f.font = QFont(QString::fromLatin1(family));
    f.font.setPixelSize(px);
    f.color = colour;
    return f;
}

const char* kGame =
    "[Event \"Wertung\"]\n[Site \"Fernschach\"]\n[White \"Anna Ährlich\"]\n[Black \"Bernd\"]\n"
    "[Result \"1-0\"]\n\n"
    "{Eine Partie mit Varianten.} 1. e4 $1 {Königsbauer – stark} e5 2. Nf3 (2. f4 exf4 $2 "
    "(2... d5 3. exd5 {Gegengambit}) 3. Nf3 $14 {Die Hauptvariante des Königsgambits "
    "mit vielen Worten, die umbrechen}) Nc6 3. Bb5 a6 $5 "
    "{Überlanger_Kommentar_ohne_Leerzeichen_der_breiter_ist_als_die_ganze_Notation} "
    "4. Ba4 Nf6 5. O-O Be7 (5... b5 6. Bb3 Bc5 $13 (6... Be7)) 6. Re1 b5 7. Bb3 d6 "
    "8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 "
    "15. Nb1 h6 16. Bh4 c5 17. dxe5 Nxe4 18. Bxe7 Qxe7 19. exd6 Qf6 20. Nbd2 Nxd6 1-0";

QString layoutOf(TNotation& n)
{
    QString out;
    for (const TNotation::Line& l : n.lineTable())
        out += QStringLiteral("L %1 %2\n").arg(l.pos).arg(static_cast<int>(l.font));
    auto& m = n.model();
    const std::vector<const qv::chess::TBaum*> nodes = m.nodesInTextOrder();
    for (const qv::chess::TBaum* node : nodes) {
        m.setCurrentMove(node);
        n.ScrollIntoView();
        const QRect r = n.moveRect(node);
        const int cy = r.center().y();
        const int left = n.positionAt({r.left() + 1, cy});
        const int centre = n.positionAt(r.center());
        const int right = n.positionAt({r.right() - 1, cy});
        const int first = n.firstVisibleLine();
        // Away from the move, at the same scroll position, and back by a press.
        const int scroll = n.scrollBar()->value();
        m.setCurrentMove(nullptr);
        n.scrollBar()->setValue(scroll);
        n.NotatMouseDown(r.center());
        const bool selects = m.currentMove() == node;
        out += QStringLiteral("M %1+%2 line %3 first %4 rect %5,%6 %7x%8 hit %9 %10 %11 %12\n")
                   .arg(node->textPos)
                   .arg(node->textLen)
                   .arg(n.lineIndexOf(node->textPos))
                   .arg(first)
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(left)
                   .arg(centre)
                   .arg(right)
                   .arg(selects ? QStringLiteral("selects") : QStringLiteral("misses"));
    }
    return out;
}

} // namespace

TEST(NotationLayout, LinesAndHitsOfEveryMoveStayAsRecorded)
{
    const NotationFont mono = dejavu("DejaVu Sans Mono", 16);
    if (QFontInfo(mono.font).family() != QStringLiteral("DejaVu Sans Mono") ||
        QFontInfo(dejavu("DejaVu Sans", 11).font).family() != QStringLiteral("DejaVu Sans"))
        GTEST_SKIP() << "the DejaVu fonts are not installed";

    QString actual;
    for (int width : {230, 340, 520}) {
        TNotation n;
        n.setFont0Var(mono);
        NotationFont var1 = mono;
        var1.color = QColor(0, 0, 160);
        n.setFont1Var(var1);
        n.setFontComment(dejavu("DejaVu Sans", 11, QColor(128, 0, 0)));
        n.setFontHeadLine(dejavu("DejaVu Sans", 11));
        n.setUeberschrift(true);
        n.resize(width, 260);
        EXPECT_EQ(n.LoadGame(QString::fromUtf8(kGame)), 0);
        actual += QStringLiteral("width %1 lineheight %2\n").arg(width).arg(n.lineHeight());
        actual += layoutOf(n);
    }

    const QString file = QStringLiteral(QV_TEST_DATA_DIR "/notation_layout.txt");
    if (qEnvironmentVariableIsSet("QV_WRITE_LAYOUT")) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        GTEST_SKIP() << "wrote " << file.toStdString();
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    for (int i = 0; i < std::min(expected.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), expected.size());
}
