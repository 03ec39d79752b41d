/*
 * Implements the position set-up dialog and the three board checks it relies on. Every change (a
 * board edit, a castling box, the side to move, the en-passant letter) ends in applyForm, which
 * reads the board's position back, replaces its castling rights, side to move and en-passant
 * square with what the form shows, writes it to the board and rewrites the read-only FEN box.
 * loadFen fills the widgets while m_loading is set and then calls applyForm once. OK runs
 * applyForm again before validating. The global widgets::SetupPiece holds the chosen piece only
 * while the dialog is shown.
 */
#include "ui/aux/frmbrettaufbauen.h"

#include "app/language.h"
#include "chess/fen.h"
#include "chess/rules.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"
#include "widgets/brett.h"
#include "widgets/pieceset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

using chess::mailboxIndex;

namespace {

// Pixel size of one square; the board is fixed at 8 * 33 = 264 pixels square, and the piece icons
// use the same size.
constexpr int kSquare = 33;
const QString kStartFen =
    QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
const QString kEmptyFen = QStringLiteral("8/8/8/8/8/8/8/8 w - - 0 0");

// Piece of button i: White pawn .. king, then Black pawn .. king.
int buttonPiece(std::size_t i)
{
    // Buttons 0..5 give 1..6, and buttons 6..11 give the negated value; for example, button 7
    // gives 7 % 6 + 1 = 2, returned as -2.
    const int p = int(i % 6) + 1;
    return i < 6 ? p : -p;
}

} // namespace

std::uint8_t CastlingAtHome(const chess::TSchachbrett& b)
{
    std::uint8_t bits = 0;
    // mailboxIndex(4, 0) is the king's home square and files 7 and 0 are the rook homes. A right
    // is set only when both the king and that rook stand there, so a king that has moved clears
    // both of its side's bits.
    const bool whiteKing = b[mailboxIndex(4, 0)] == chess::kKing;
    const bool blackKing = b[mailboxIndex(4, 7)] == -chess::kKing;
    if (whiteKing && b[mailboxIndex(7, 0)] == chess::kRook) bits |= chess::kCastleWhiteKing;
    if (whiteKing && b[mailboxIndex(0, 0)] == chess::kRook) bits |= chess::kCastleWhiteQueen;
    if (blackKing && b[mailboxIndex(7, 7)] == -chess::kRook) bits |= chess::kCastleBlackKing;
    if (blackKing && b[mailboxIndex(0, 7)] == -chess::kRook) bits |= chess::kCastleBlackQueen;
    return bits;
}

chess::Square SetupEpSquare(const chess::TSchachbrett& b, int sideToMove, char fileLetter)
{
    // Also covers the empty combo entry, which applyForm passes as 0, so "no letter" gives square
    // 0.
    if (fileLetter < 'A' || fileLetter > 'H') return 0;
    const int file = fileLetter - 'A';
    // The pawn that just made a double step stands on rank 5 (Black) or 4
    // (White); the square it passed and the one it came from are empty.
    if (sideToMove == -1) {
        const chess::Square candidate = mailboxIndex(file, 2);
        const bool fits = b[candidate] == 0 && b[mailboxIndex(file, 1)] == 0 &&
                          b[mailboxIndex(file, 3)] == chess::kPawn;
        return fits ? candidate : 0;
    }
    const chess::Square candidate = mailboxIndex(file, 5);
    const bool fits = b[candidate] == 0 && b[mailboxIndex(file, 6)] == 0 &&
                      b[mailboxIndex(file, 4)] == -chess::kPawn;
    return fits ? candidate : 0;
}

bool SetupPositionValid(const chess::TSchachbrett& b, const chess::TZug& zug)
{
    int whiteKings = 0, blackKings = 0;
    // Walks the 64 squares through Sq64To120. A White pawn on indices 56..63 or a Black pawn on
    // 0..7 rejects at once, before the kings are counted.
    for (int i = 0; i < 64; ++i) {
        const int piece = b[chess::Sq64To120(i)];
        whiteKings += piece == chess::kKing;
        blackKings += piece == -chess::kKing;
        if ((piece == chess::kPawn && i >= 56) || (piece == -chess::kPawn && i < 8)) return false;
    }
    // Exactly one king per colour; an empty board, as "Brett leeren" leaves it, fails here.
    if (whiteKings != 1 || blackKings != 1) return false;
    // Any SideToMove other than -1 counts as White. The king FindKing returns for toMove != 1 must
    // not be attacked according to IsAttacked with -toMove.
    const int toMove = zug.SideToMove == -1 ? -1 : 1;
    const chess::Square other = chess::FindKing(toMove != 1, b);
    return !chess::IsAttacked(other, -toMove, b);
}

// --- the dialog ----------------------------------------------------------------

TfrmBrettAufbauen::TfrmBrettAufbauen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrettAufbauen"));
    setWindowTitle(QStringLiteral("Stellung aufbauen"));
    auto* top = new QVBoxLayout(this);

    auto* fenRow = new QHBoxLayout;
    auto* lbFen = new QLabel(QStringLiteral("FEN:"), this);
    lbFen->setObjectName(QStringLiteral("lbFEN"));
    edStartFEN = new QLineEdit(this);
    edStartFEN->setObjectName(QStringLiteral("edStartFEN"));
    // The box only shows the result; the FEN changes through the board and the form widgets.
    edStartFEN->setReadOnly(true);
    fenRow->addWidget(lbFen);
    fenRow->addWidget(edStartFEN, 1);
    top->addLayout(fenRow);

    auto* middle = new QHBoxLayout;
    top->addLayout(middle);

    // The board with rank digits on the left and file letters below.
    auto* boardGrid = new QGridLayout;
    boardGrid->setSpacing(0);
    Brett1 = new widgets::TBrett(this);
    Brett1->setObjectName(QStringLiteral("Brett1"));
    Brett1->setFiguren(widgets::TFigurenset::WinboardF33);
    Brett1->setGroesse(kSquare);
    Brett1->setWhiteSquareColor(QColor(244, 228, 179));
    Brett1->setBlackSquareColor(QColor(183, 128, 53));
    Brett1->setZiehenmoeglich(false);
    Brett1->setFixedSize(8 * kSquare, 8 * kSquare);
    boardGrid->addWidget(Brett1, 0, 1, 8, 8);
    for (int r = 0; r < 8; ++r) {
        // Row 0 of the grid carries digit 8, so the ranks read downwards 8 to 1 beside the board.
        auto* l = new QLabel(QString::number(8 - r), this);
        l->setFixedWidth(14);
        l->setAlignment(Qt::AlignCenter);
        boardGrid->addWidget(l, r, 0);
    }
    for (int f = 0; f < 8; ++f) {
        auto* l = new QLabel(QString(QChar(u'A' + f)), this);
        l->setAlignment(Qt::AlignCenter);
        boardGrid->addWidget(l, 8, f + 1);
    }
    middle->addLayout(boardGrid);

    // Two columns of piece buttons: White left, Black right.
    widgets::PieceSprites sprites;
    sprites.assign(widgets::BuiltInPieceSet(widgets::TFigurenset::WinboardF33));
    auto* pieceGrid = new QGridLayout;
    pieceGrid->setSpacing(4);
    static const char* names[] = {"Bauer", "Turm", "Laeufer", "Springer", "Dame", "Koenig"};
    for (std::size_t i = 0; i < pieceButtons.size(); ++i) {
        auto* b = new QToolButton(this);
        const int piece = buttonPiece(i);
        // Names such as "sbWBauer" or "sbSKoenig" are built from the colour letter and the piece
        // name of i % 6.
        b->setObjectName(
            QStringLiteral("sb%1%2").arg(piece > 0 ? u'W' : u'S').arg(QLatin1String(names[i % 6])));
        b->setIcon(QIcon(QPixmap::fromImage(sprites.sprite(piece, kSquare))));
        b->setIconSize(QSize(kSquare, kSquare));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, piece] { choosePiece(piece); });
        pieceGrid->addWidget(b, int(i % 6), i < 6 ? 0 : 1);
        pieceButtons[i] = b;
    }
    middle->addLayout(pieceGrid);

    auto* side = new QVBoxLayout;
    auto* gbRochade = new QGroupBox(QStringLiteral(" Rochade "), this);
    gbRochade->setObjectName(QStringLiteral("gbRochade"));
    auto* rl = new QVBoxLayout(gbRochade);
    const auto box = [this, gbRochade, rl](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, gbRochade);
        c->setObjectName(QString::fromLatin1(name));
        rl->addWidget(c);
        // A box without its king and rook at home is unchecked at once.
        connect(c, &QCheckBox::clicked, this, &TfrmBrettAufbauen::applyForm);
        return c;
    };
    cbWK = box("cbWK", QStringLiteral("Weiß 0-0"));
    cbWQ = box("cbWQ", QStringLiteral("Weiß 0-0-0"));
    cbBK = box("cbBK", QStringLiteral("Schwarz 0-0"));
    cbBQ = box("cbBQ", QStringLiteral("Schwarz 0-0-0"));
    side->addWidget(gbRochade);

    auto* gbZug = new QGroupBox(QStringLiteral(" Am Zug"), this);
    gbZug->setObjectName(QStringLiteral("rgAmZug"));
    gbZug->setProperty("radioGroup", true);
    auto* zl = new QVBoxLayout(gbZug);
    rbWeiss = new QRadioButton(QStringLiteral("Weiß"), gbZug);
    rbSchwarz = new QRadioButton(QStringLiteral("Schwarz"), gbZug);
    rbWeiss->setChecked(true);
    zl->addWidget(rbWeiss);
    zl->addWidget(rbSchwarz);
    // Only rbSchwarz is watched: the two radio buttons are exclusive, so either choice toggles it.
    // During loadFen, m_loading stops a call to applyForm on half-set widgets.
    connect(rbSchwarz, &QRadioButton::toggled, this, [this] {
        if (!m_loading) applyForm();
    });
    side->addWidget(gbZug);

    auto* gbEP = new QGroupBox(QStringLiteral(" en passant"), this);
    gbEP->setObjectName(QStringLiteral("gbEP"));
    auto* el = new QHBoxLayout(gbEP);
    auto* lbEP = new QLabel(QStringLiteral("e.p. auf Linie"), gbEP);
    lbEP->setObjectName(QStringLiteral("lbEP"));
    cbEP = new QComboBox(gbEP);
    cbEP->setObjectName(QStringLiteral("cbEP"));
    // Item 0 is empty and means no en-passant file; items 1..8 are the letters A..H.
    cbEP->addItem(QString());
    for (char c = 'A'; c <= 'H'; ++c)
        cbEP->addItem(QString(QLatin1Char(c)));
    el->addWidget(lbEP);
    el->addWidget(cbEP);
    connect(cbEP, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) applyForm();
    });
    side->addWidget(gbEP);
    side->addStretch(1);
    middle->addLayout(side);

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnGrund = new QPushButton(QStringLiteral("Grundstellung"), this);
    btnGrund->setObjectName(QStringLiteral("btnGrund"));
    btnLeeren = new QPushButton(QStringLiteral("Brett leeren"), this);
    btnLeeren->setObjectName(QStringLiteral("btnLeeren"));
    btnAbbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbruch->setObjectName(QStringLiteral("btnAbbruch"));
    buttons->addWidget(btnGrund);
    buttons->addWidget(btnLeeren);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbruch);
    top->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmBrettAufbauen::btnOKClick);
    connect(btnAbbruch, &QPushButton::clicked, this, &QDialog::reject);
    // An empty text makes loadFen use the standard start FEN.
    connect(btnGrund, &QPushButton::clicked, this, [this] { loadFen(QString()); });
    connect(btnLeeren, &QPushButton::clicked, this, [this] { loadFen(kEmptyFen); });

    // A press on the board has placed or taken a piece.
    connect(Brett1, &widgets::TBrett::positionEdited, this, [this] { applyForm(); });
    // Keeps the highlighted button in step when the board itself changes the set-up piece.
    connect(Brett1, &widgets::TBrett::setupPieceCycled, this,
            [this](widgets::TBrett*, int piece) { choosePiece(piece); });

    // Translation runs before choosePiece and loadFen. The dialog opens on the start position with
    // the White pawn selected.
    TranslateForm(objectName(), this);
    choosePiece(1);
    loadFen(QString());
}

TfrmBrettAufbauen::~TfrmBrettAufbauen()
{
    // SetupPiece is reset to 0 on destruction and in done, and set from m_piece in showEvent, so
    // it carries a piece only while the dialog is open.
    widgets::SetupPiece = 0;
}

void TfrmBrettAufbauen::showEvent(QShowEvent* event)
{
    widgets::SetupPiece = m_piece;
    QDialog::showEvent(event);
}

void TfrmBrettAufbauen::done(int result)
{
    widgets::SetupPiece = 0;
    QDialog::done(result);
}

// Puts a red border on the button whose buttonPiece equals piece; a value with no button, such as
// 0, leaves every button plain.
void TfrmBrettAufbauen::choosePiece(int piece)
{
    m_piece = piece;
    widgets::SetupPiece = piece;
    for (std::size_t i = 0; i < pieceButtons.size(); ++i)
        pieceButtons[i]->setStyleSheet(
            buttonPiece(i) == piece ? QStringLiteral("QToolButton { border: 2px solid red; }")
                                    : QString());
}

void TfrmBrettAufbauen::loadFen(const QString& fen)
{
    // An empty text, or one that ReadFen rejects, becomes kStartFen.
    QString text = fen.trimmed();
    if (text.isEmpty()) text = kStartFen;
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t moveNumber = 0;
    if (!chess::ReadFen(text.toStdString(), board, zug, nullptr, moveNumber)) {
        text = kStartFen;
        // Board and zug are reset before the second read so that nothing from the failed read is
        // left in them.
        board = chess::EmptyBoard;
        zug = chess::TZug{};
        chess::ReadFen(text.toStdString(), board, zug, nullptr, moveNumber);
    }
    // m_loading stays set until every widget is filled, so the combo and radio signals do not call
    // applyForm on a half-loaded form.
    m_loading = true;
    edStartFEN->setText(text);
    Brett1->SetPosition(board, zug);
    (zug.SideToMove == -1 ? rbSchwarz : rbWeiss)->setChecked(true);
    // Boxes whose bit is clear keep what they show.
    const std::pair<QCheckBox*, std::uint8_t> boxes[] = {{cbWK, chess::kCastleWhiteKing},
                                                         {cbWQ, chess::kCastleWhiteQueen},
                                                         {cbBK, chess::kCastleBlackKing},
                                                         {cbBQ, chess::kCastleBlackQueen}};
    // Boxes are only ever checked here, never cleared; the applyForm call at the end clears the
    // ones whose king or rook is not at home.
    for (const auto& [b, bit] : boxes)
        if (zug.CastleRights & bit) b->setChecked(true);
    // The combo index is EpSquare % 10, and index 1..8 is the letter A..H; 0 selects the empty
    // entry.
    cbEP->setCurrentIndex(zug.EpSquare ? zug.EpSquare % 10 : 0);
    m_loading = false;
    // Revalidates the en-passant square against the board and writes the FEN box.
    applyForm();
}

void TfrmBrettAufbauen::clearCastlingNotAtHome()
{
    chess::TSchachbrett board;
    Brett1->GetStellung(board);
    const std::uint8_t home = CastlingAtHome(board);
    // Only clears boxes; a box that fits the board keeps whatever the user chose.
    if (!(home & chess::kCastleWhiteKing)) cbWK->setChecked(false);
    if (!(home & chess::kCastleWhiteQueen)) cbWQ->setChecked(false);
    if (!(home & chess::kCastleBlackKing)) cbBK->setChecked(false);
    if (!(home & chess::kCastleBlackQueen)) cbBQ->setChecked(false);
}

void TfrmBrettAufbauen::applyForm()
{
    // The boxes are cleared first so that the rights built below include only castlings the board
    // allows.
    clearCastlingNotAtHome();
    chess::TSchachbrett board;
    chess::TZug zug;
    Brett1->GetStellung(board);
    Brett1->GetZug(zug);
    zug.CastleRights = std::uint8_t((cbWK->isChecked() ? chess::kCastleWhiteKing : 0) |
                                    (cbWQ->isChecked() ? chess::kCastleWhiteQueen : 0) |
                                    (cbBK->isChecked() ? chess::kCastleBlackKing : 0) |
                                    (cbBQ->isChecked() ? chess::kCastleBlackQueen : 0));
    zug.SideToMove = rbSchwarz->isChecked() ? -1 : 1;
    const QString letter = cbEP->currentText();
    // A letter that does not fit the board gives EpSquare 0, yet the combo keeps showing the
    // letter.
    zug.EpSquare =
        SetupEpSquare(board, zug.SideToMove, letter.isEmpty() ? 0 : char(letter.at(0).toLatin1()));
    Brett1->SetPosition(board, zug);
    refreshFen();
}

void TfrmBrettAufbauen::refreshFen()
{
    edStartFEN->setText(fen());
}

QString TfrmBrettAufbauen::fen() const
{
    chess::TSchachbrett board;
    chess::TZug zug;
    Brett1->GetStellung(board);
    Brett1->GetZug(zug);
    // The move number is written as 0.
    return QString::fromStdString(chess::FenOf(board, zug, 0, nullptr));
}

void TfrmBrettAufbauen::btnOKClick()
{
    // The board and its FEN are brought up to date with the form before the check reads the
    // position.
    applyForm();
    chess::TSchachbrett board;
    chess::TZug zug;
    Brett1->GetStellung(board);
    Brett1->GetZug(zug);
    if (!SetupPositionValid(board, zug)) {
        ShowMessage(this, app::LookupText(QStringLiteral("StellungUngueltig")),
                    QMessageBox::Warning);
        // The dialog stays open after the warning so the position can be corrected.
        return;
    }
    accept();
}

QString StellungAufbauen(QWidget* parent, const QString& fen)
{
    // The constructor already loads the start position; loadFen(fen) then replaces it, and an
    // empty fen keeps the start position.
    TfrmBrettAufbauen dlg(parent);
    dlg.loadFen(fen);
    return dlg.exec() == QDialog::Accepted ? dlg.fen() : QString();
}

} // namespace qv::ui
