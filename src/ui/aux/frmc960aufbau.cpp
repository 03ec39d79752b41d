/*
 * Lets the user build a Chess960 back rank in a dialog. Eight file buttons show the piece on each
 * file, or "?" when the file is empty. Clicking a file opens a floating chooser of five pieces,
 * each tinted by C960Hints, and choosing one places it with PlaceC960Piece. refresh then redraws
 * the buttons, the validity panel, the FEN preview and the text field. m_reihe holds the rank as
 * characters with blanks for empty files. The free helpers work only on that string, and
 * C960Aufbauen runs the dialog modally and returns the accepted rank.
 */
#include "ui/aux/frmc960aufbau.h"

#include "app/language.h"
#include "chess/fen.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"
#include "widgets/fenbild.h"
#include "widgets/pieceset.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Sprite size in pixels; file buttons are kIcon+12 pixels square, and the layout reserves kIcon+44
// pixels for the chooser.
constexpr int kIcon = 33;
// Order of the chooser buttons, which must match the order of hintPanels and of the hint array
// built in fileClicked.
const QString kLetters = QStringLiteral("RNBQK");
const QColor kFits(174, 255, 174);
const QColor kFitsNot(255, 132, 132);

// Maps a back-rank letter to the sprite code passed to PieceSprites::sprite; 0 marks a blank or
// unknown character, which refresh shows as "?".
int pieceCode(QChar c)
{
    switch (c.unicode()) {
    case 'R':
        return 2;
    case 'B':
        return 3;
    case 'N':
        return 4;
    case 'Q':
        return 5;
    case 'K':
        return 6;
    default:
        return 0;
    }
}

} // namespace

// Appends nine blanks so that at(i) for i below 8 stays in range even for short or empty input.
// Any of the first eight characters that is not an uppercase B, K, N, Q or R becomes a blank, so
// "rnbQ" gives "   Q" followed by padding. Characters past the eighth are kept, so callers cut
// with left(8).
QString NormaliseC960Text(const QString& text)
{
    QString t = text + QString(9, u' ');
    for (int i = 0; i < 8; ++i)
        if (!QStringLiteral("BKNQR").contains(t.at(i))) t[i] = u' ';
    return t;
}

// file is 1-based, and a lastRookFile of 0 means no rook has been placed yet. Bishop: with a
// bishop at index 2 (file 3), clicking file 5 gives 3%2 == 5%2, a square of the same colour, so it
// is red. Clicking the bishop's own file is excluded from that check. The hints only colour the
// chooser; only the king button is actually disabled, on files 1 and 8.
C960Fits C960Hints(const QString& reihe, int file, int lastRookFile)
{
    C960Fits fits;
    const int bishops = int(reihe.count(u'B'));
    fits.rook = reihe.count(u'R') < 2 && !(lastRookFile > 0 && std::abs(file - lastRookFile) == 1);
    fits.knight = reihe.count(u'N') < 2;
    fits.bishop = bishops < 2;
    for (int i = 0; i < 8 && fits.bishop; ++i)
        if (reihe.at(i) == u'B' && i + 1 != file && (i + 1) % 2 == file % 2) fits.bishop = false;
    fits.queen = reihe.count(u'Q') == 0;
    fits.kingEnabled = file != 1 && file != 8;
    fits.king = reihe.count(u'K') == 0 && fits.kingEnabled;
    return fits;
}

// The king and queen are first removed everywhere, so at most one of each remains. For the other
// pieces, if two copies already exist the second is blanked before the new one is written.
// Example: "R  R    " with R on file 5 blanks index 3 and then sets index 4, giving "R   R   ".
// file must be 1..8.
void PlaceC960Piece(QString& reihe, int file, QChar piece)
{
    if (piece == u'K' || piece == u'Q') {
        for (int i = 0; i < 8; ++i)
            if (reihe.at(i) == piece) reihe[i] = u' ';
    } else {
        const int first = int(reihe.indexOf(piece));
        if (first >= 0 && first < 8) {
            const int second = int(reihe.indexOf(piece, first + 1));
            if (second >= 0 && second < 8) reihe[second] = u' ';
        }
    }
    reihe[file - 1] = piece;
}

// Black's rank is the lowercased row and White's the row as given, with runs of blanks written as
// digits. "R   K  R" yields "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1", used only for the
// preview picture.
QString C960PreviewFen(const QString& reihe)
{
    const auto rank = [&reihe](bool white) {
        QString r;
        int blanks = 0;
        for (int i = 0; i < 8; ++i) {
            const QChar c = reihe.at(i);
            if (c == u' ') {
                ++blanks;
                continue;
            }
            if (blanks) r += QString::number(blanks);
            blanks = 0;
            r += white ? c : c.toLower();
        }
        if (blanks) r += QString::number(blanks);
        return r;
    };
    return rank(false) + QStringLiteral("/pppppppp/8/8/8/8/PPPPPPPP/") + rank(true) +
           QStringLiteral(" w - - 0 1");
}

// --- the dialog ----------------------------------------------------------------

TfrmC960Aufbau::TfrmC960Aufbau(int design, QWidget* parent) : QDialog(parent)
{
    // TranslateForm below looks up the dialog's texts under this object name.
    setObjectName(QStringLiteral("frmC960Aufbau"));
    setWindowTitle(QStringLiteral("Chess 960 Grundstellung aufbauen"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, design == 2 ? QColor(201, 215, 220) : QColor(219, 209, 194));
    setPalette(pal);
    setAutoFillBackground(true);

    // Used only for the chooser icons; refresh keeps its own static sprite set for the file
    // buttons.
    widgets::PieceSprites sprites;
    sprites.assign(widgets::BuiltInPieceSet(widgets::TFigurenset::WinboardF33));

    auto* top = new QVBoxLayout(this);
    m_header = new QWidget(this);
    auto* grid = new QGridLayout(m_header);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* lbFigur = new QLabel(QStringLiteral("Figur auf Reihe"), m_header);
    lbFigur->setObjectName(QStringLiteral("lbFigurAufReihe"));
    grid->addWidget(lbFigur, 0, 0, 1, 8);
    for (int f = 0; f < 8; ++f) {
        auto* l = new QLabel(QString(QChar(u'A' + f)), m_header);
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 1, f);
        auto* b = new QToolButton(m_header);
        b->setObjectName(QStringLiteral("btn%1").arg(f + 1));
        b->setFixedSize(kIcon + 12, kIcon + 12);
        b->setIconSize(QSize(kIcon, kIcon));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // f is captured by value and passed 1-based, matching the files in m_reihe and C960Hints.
        connect(b, &QToolButton::clicked, this, [this, f] { fileClicked(f + 1); });
        grid->addWidget(b, 2, f);
        fileButtons[std::size_t(f)] = b;
    }
    top->addWidget(m_header);
    // pnlButtons is not part of any layout, so this spacing keeps the preview from lying under the
    // floating chooser.
    top->addSpacing(kIcon + 44); // room for the chooser under the buttons

    auto* lower = new QHBoxLayout;
    auto* previewGrid = new QGridLayout;
    previewGrid->setSpacing(0);
    preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("imgPreview"));
    preview->setFixedSize(128, 128);
    // The preview spans columns 1-8 of rows 0-7, with rank numbers in column 0 and file letters in
    // row 8. 128/8 gives 16-pixel squares, matching the square size passed to ZeichneFenBild.
    previewGrid->addWidget(preview, 0, 1, 8, 8);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    for (int r = 0; r < 8; ++r) {
        auto* l = new QLabel(QString::number(8 - r), this);
        l->setFont(small);
        l->setFixedSize(10, 16);
        previewGrid->addWidget(l, r, 0);
    }
    for (int f = 0; f < 8; ++f) {
        auto* l = new QLabel(QString(QChar(u'a' + f)), this);
        l->setFont(small);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(16, 12);
        previewGrid->addWidget(l, 8, f + 1);
    }
    lower->addLayout(previewGrid);

    auto* right = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* lbStart = new QLabel(QStringLiteral("Startstellung:"), this);
    lbStart->setObjectName(QStringLiteral("lbStartstellung"));
    edStartstellung = new QLineEdit(this);
    edStartstellung->setObjectName(QStringLiteral("edStartstellung"));
    edStartstellung->setReadOnly(true);
    edStartstellung->setMaxLength(8);
    row->addWidget(lbStart);
    row->addWidget(edStartstellung);
    right->addLayout(row);
    btnRandom = new QPushButton(QStringLiteral("Stellung auswürfeln"), this);
    btnRandom->setObjectName(QStringLiteral("btnRandom"));
    connect(btnRandom, &QPushButton::clicked, this, &TfrmC960Aufbau::btnRandomClick);
    right->addWidget(btnRandom);
    pnlFail = new QFrame(this);
    pnlFail->setObjectName(QStringLiteral("pnlFail"));
    pnlFail->setFrameShape(QFrame::StyledPanel);
    auto* fl = new QHBoxLayout(pnlFail);
    fl->setContentsMargins(4, 2, 4, 2);
    auto* lbFail = new QLabel(QStringLiteral("- Ungültige Startstellung -"), pnlFail);
    lbFail->setObjectName(QStringLiteral("lbFail"));
    lbFail->setStyleSheet(QStringLiteral("color: rgb(180,0,0);"));
    btnFailInfo = new QToolButton(pnlFail);
    btnFailInfo->setObjectName(QStringLiteral("btnFailInfo"));
    btnFailInfo->setText(QStringLiteral("?"));
    connect(btnFailInfo, &QToolButton::clicked, this,
            [this] { ShowMessage(this, app::LookupText(QStringLiteral("C960Regeln"))); });
    fl->addWidget(lbFail, 1);
    fl->addWidget(btnFailInfo);
    right->addWidget(pnlFail);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("Stellung übernehmen"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbruch->setObjectName(QStringLiteral("btnAbbruch"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbruch);
    right->addLayout(buttons);
    lower->addLayout(right, 1);
    top->addLayout(lower);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbbruch, &QPushButton::clicked, this, &QDialog::reject);

    // The chooser floats over the dialog below the file buttons.
    pnlButtons = new QFrame(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFrameShape(QFrame::Box);
    pnlButtons->setAutoFillBackground(true);
    auto* cl = new QHBoxLayout(pnlButtons);
    cl->setContentsMargins(2, 2, 2, 2);
    cl->setSpacing(2);
    for (int i = 0; i < 5; ++i) {
        const QChar letter = kLetters.at(i);
        auto* panel = new QFrame(pnlButtons);
        panel->setAutoFillBackground(true);
        auto* pl = new QVBoxLayout(panel);
        pl->setContentsMargins(3, 3, 3, 3);
        auto* b = new QToolButton(panel);
        b->setObjectName(QStringLiteral("bf") + letter);
        b->setIcon(QIcon(QPixmap::fromImage(sprites.sprite(pieceCode(letter), kIcon))));
        b->setIconSize(QSize(kIcon, kIcon));
        connect(b, &QToolButton::clicked, this, [this, letter] { pieceChosen(letter); });
        pl->addWidget(b);
        cl->addWidget(panel);
        chooserButtons[std::size_t(i)] = b;
        hintPanels[std::size_t(i)] = panel;
    }
    // pnlButtons is hidden until fileClicked; placeChooser sizes it again before each move.
    pnlButtons->adjustSize();
    pnlButtons->hide();
    pointerLine = new QFrame(this);
    pointerLine->setObjectName(QStringLiteral("pointerLine"));
    pointerLine->setStyleSheet(QStringLiteral("background: black;"));
    pointerLine->hide();

    // Runs after every named child exists so that all of them receive translated texts; refresh
    // then fills the initial state.
    TranslateForm(objectName(), this);
    refresh();
}

void TfrmC960Aufbau::setReihe(const QString& reihe)
{
    m_reihe = NormaliseC960Text(reihe).left(8);
    refresh();
}

bool TfrmC960Aufbau::chooserOpen() const
{
    // Uses isHidden rather than isVisible so the answer stays right while the dialog itself is not
    // shown.
    return !pnlButtons->isHidden();
}

void TfrmC960Aufbau::refresh()
{
    // Built once per process and shared by every instance of the dialog.
    static widgets::PieceSprites sprites = [] {
        widgets::PieceSprites s;
        s.assign(widgets::BuiltInPieceSet(widgets::TFigurenset::WinboardF33));
        return s;
    }();
    for (int f = 0; f < 8; ++f) {
        QToolButton* b = fileButtons[std::size_t(f)];
        const int code = pieceCode(m_reihe.at(f));
        if (code) {
            b->setIcon(QIcon(QPixmap::fromImage(sprites.sprite(code, kIcon))));
            b->setText(QString());
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            b->setIcon(QIcon());
            b->setText(QStringLiteral("?"));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    // OK stays disabled for an invalid rank, so an accepted dialog always carries a rank that
    // passed IsValidBackRank.
    const bool valid = chess::IsValidBackRank(m_reihe.toStdString());
    pnlFail->setVisible(!valid);
    btnOK->setEnabled(valid);
    QPixmap pic(128, 128);
    pic.fill(Qt::transparent);
    widgets::ZeichneFenBild(pic, C960PreviewFen(m_reihe), 16, false, true);
    preview->setPixmap(pic);
    edStartstellung->setText(m_reihe);
}

void TfrmC960Aufbau::closeChooser()
{
    pnlButtons->hide();
    pointerLine->hide();
    // Undoes the disabling done by fileClicked, which leaves only the clicked file enabled while
    // the chooser is open.
    for (QToolButton* b : fileButtons)
        b->setEnabled(true);
}

// Places the chooser 12 pixels below the file button, centred on it, and clamps it so it stays
// within the header's horizontal span. The std::max keeps the upper bound from falling below the
// lower one when the chooser is wider than the header; it then sits at header.left. pointerLine is
// a 1-pixel vertical line from the button's bottom edge to the chooser's top.
void TfrmC960Aufbau::placeChooser(int file)
{
    QToolButton* b = fileButtons[std::size_t(file - 1)];
    pnlButtons->adjustSize();
    const QRect header(m_header->mapTo(this, QPoint(0, 0)), m_header->size());
    const QRect button(b->mapTo(this, QPoint(0, 0)), b->size());
    const int top = button.bottom() + 12;
    int left = button.center().x() - pnlButtons->width() / 2;
    left = std::clamp(left, header.left(),
                      std::max(header.left(), header.right() - pnlButtons->width()));
    pnlButtons->move(left, top);
    pointerLine->setGeometry(button.center().x(), button.bottom() + 1, 1,
                             top - button.bottom() - 1);
    pnlButtons->raise();
    pointerLine->raise();
}

void TfrmC960Aufbau::fileClicked(int file)
{
    // The chooser works as a toggle: while it is open only the clicked file's button is enabled,
    // so this click closes it.
    if (chooserOpen()) {
        closeChooser();
        edStartstellung->setText(m_reihe);
        return;
    }
    for (int f = 1; f <= 8; ++f)
        fileButtons[std::size_t(f - 1)]->setEnabled(f == file);
    const C960Fits fits = C960Hints(m_reihe, file, m_lastRook);
    // The king is tinted by fits.king but can only be chosen where fits.kingEnabled holds, which
    // excludes the corner files.
    chooserButtons[4]->setEnabled(fits.kingEnabled);
    const bool hint[] = {fits.rook, fits.knight, fits.bishop, fits.queen, fits.king};
    for (std::size_t i = 0; i < 5; ++i) {
        QPalette p = hintPanels[i]->palette();
        p.setColor(QPalette::Window, hint[i] ? kFits : kFitsNot);
        hintPanels[i]->setPalette(p);
    }
    m_file = file;
    placeChooser(file);
    pnlButtons->show();
    pointerLine->show();
    edStartstellung->setText(m_reihe);
}

void TfrmC960Aufbau::pieceChosen(QChar piece)
{
    // Guards against a choice arriving before any file was clicked.
    if (m_file < 1 || m_file > 8) return;
    PlaceC960Piece(m_reihe, m_file, piece);
    // Remembers the rook's file so the next C960Hints call flags the files next to it.
    if (piece == u'R') m_lastRook = m_file;
    // With the chooser open, fileClicked closes it, and refresh then redraws the changed rank.
    fileClicked(m_file);
    refresh();
}

void TfrmC960Aufbau::btnRandomClick()
{
    if (chooserOpen()) closeChooser();
    // Replaces the whole rank; m_lastRook keeps its previous value.
    m_reihe = QString::fromStdString(chess::RandomBackRank());
    refresh();
}

bool C960Aufbauen(QWidget* parent, QString& text, int design)
{
    // text is normalised before the dialog runs, so on cancel the caller keeps the normalised,
    // blank-padded form instead of its original string.
    text = NormaliseC960Text(text);
    TfrmC960Aufbau dlg(design, parent);
    dlg.setReihe(text);
    if (dlg.exec() != QDialog::Accepted) return false;
    text = dlg.reihe();
    return true;
}

} // namespace qv::ui
