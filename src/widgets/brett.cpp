/*
 * TBrett is a chess board widget that keeps a position (m_stellung and the move record m_zug, both
 * in 120-square numbering). It draws the position into an off-screen image sized for the screen's
 * pixel ratio and paints that image, scaled if needed, to the widget. A snapshot of the last drawn
 * position lets most repaints redraw only squares whose content changed. A press either edits the
 * position in set-up mode or lifts a piece, optionally framing a square the owner suggests. A
 * release turns the drag or click into a candidate that the owner vets through OnMoveTry; the move
 * is then made, after asking for a promotion piece where a pawn reaches its last rank. A position
 * stamp lets a late promotion answer see that the position has changed.
 */
#include "widgets/brett.h"

#include "app/trace.h"
#include "chess/fen.h"
#include "chess/rules.h"
#include "widgets/promotionwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

#include <cstdlib>
#include <exception>

namespace qv::widgets {

// Shared by every board: while it is nonzero, a press places this piece instead of starting a
// drag.
int SetupPiece = 0;
// Shared promotion answer: reset to 0 before each move and read when a promotion window finishes.
int PromotionChoice = 0;

namespace {

using chess::Sq120To64;
using chess::Sq64To120;

bool isPlayingSquare(int sq)
{
    return chess::IsPlayingSquare(sq);
}

std::size_t at(int sq)
{
    return static_cast<std::size_t>(sq);
}

// The set-up piece after the given one for Ctrl + right button.
int nextSetupPiece(int piece)
{
    // 6 down to 1, then -6 down to -1, then back to 6; a piece not in the list restarts at 6.
    constexpr std::array<int, 12> cycle = {6, 5, 4, 3, 2, 1, -6, -5, -4, -3, -2, -1};
    for (std::size_t i = 0; i < cycle.size(); ++i)
        if (cycle[i] == piece) return cycle[(i + 1) % cycle.size()];
    return cycle[0];
}

} // namespace

TBrett::~TBrett()
{
    // The window is a child and would go with the board, but its answer must
    // not reach a board that is half destroyed.
    if (m_promotion) {
        m_promotion->disconnect(this);
        delete m_promotion.data();
    }
}

TBrett::TBrett(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each playing square gets -100, which no piece has, so the first partial repaint finds all 64
    // squares changed and draws them.
    m_snapshot = chess::EmptyBoard;
    for (int q = 0; q < 64; ++q)
        m_snapshot[at(Sq64To120(q))] = -100;
    reportError = [](TBrett* sender, const QString& text) {
        // Shown without waiting: the board's state is settled before it is
        // reported, and a clock or a network reply goes on meanwhile.
        auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                    text, QMessageBox::Ok, sender);
        // Deleted on close, as nothing keeps the pointer.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    createPicture();
    // The board is 8 squares of m_groesse pixels, e.g. 320 by 320 for 40.
    resize(8 * m_groesse, 8 * m_groesse);
    layoutSquares();
    // The windows always choose a set; until they do the board shows the
    // print set rather than no pieces at all.
    m_figuren = TFigurenset::F32;
    m_sprites.assign(BuiltInPieceSet(TFigurenset::F32));
    setGrundstellung(true);
}

QSize TBrett::sizeHint() const
{
    return {8 * m_groesse, 8 * m_groesse};
}

void TBrett::createPicture()
{
    // Drawn in logical pixels onto an image of the screen's physical ones,
    // so that squares and pieces stay sharp at a device pixel ratio of 2.
    const qreal dpr = devicePixelRatioF();
    // With 40-pixel squares at ratio 2 the image is 640 by 640 physical pixels, which is 320 by
    // 320 logical.
    m_picture = QImage(QSize(8 * m_groesse, 8 * m_groesse) * dpr, QImage::Format_RGB32);
    m_picture.setDevicePixelRatio(dpr);
    m_picture.fill(Qt::white);
}

QSize TBrett::pictureSize() const
{
    // Logical size of the picture; paint and the point mapping compare it with the widget size to
    // decide on scaling.
    return m_picture.deviceIndependentSize().toSize();
}

// --- Appearance -------------------------------------------------------------

void TBrett::setFiguren(TFigurenset set)
{
    // Choosing User only records the kind; the sprites change only through setUserFiguren or
    // AssignPieceBitmap.
    if (set == TFigurenset::User) {
        m_figuren = set;
        return;
    }
    loadBuiltIn(set);
}

void TBrett::loadBuiltIn(TFigurenset set)
{
    m_sprites.assign(BuiltInPieceSet(set));
    m_figuren = set;
    // A built-in set replaces any user file, so its name is forgotten.
    m_userFiguren.clear();
    repaintBoard(true);
}

// Used after a user file failed: the board goes on showing pieces, and the owner is told why.
void TBrett::fallBackToDefaultSet(const QString& message)
{
    loadBuiltIn(TFigurenset::WinboardF33);
    if (reportError) reportError(this, message);
}

bool TBrett::setUserFiguren(const QString& fileName)
{
    // An empty name, or the name already loaded, changes no sprites and counts as success.
    if (fileName.isEmpty() || fileName == m_userFiguren) {
        m_userFiguren = fileName;
        return true;
    }
    if (!QFileInfo(fileName).isFile()) {
        if (reportError) reportError(this, QStringLiteral("File not found."));
        return false;
    }
    QImage set;
    if (!set.load(fileName)) {
        fallBackToDefaultSet(QStringLiteral("Bitmap konnte nicht geladen werden."));
        return false;
    }
    // assign returns false for an image it rejects (the message speaks of its dimensions); the
    // board then falls back to the default set.
    if (!m_sprites.assign(set)) {
        fallBackToDefaultSet(QStringLiteral("Ungültige Maße der Bitmap."));
        return false;
    }
    m_figuren = TFigurenset::User;
    m_userFiguren = fileName;
    repaintBoard(true);
    return true;
}

bool TBrett::AssignPieceBitmap(const QImage& bitmap, TFigurenset figuren)
{
    // Assigned into a temporary, so the current sprites stay as they are if assign fails.
    PieceSprites sprites;
    if (!sprites.assign(bitmap)) return false;
    m_sprites = std::move(sprites);
    m_figuren = figuren;
    m_userFiguren.clear();
    repaintBoard(true);
    return true;
}

void TBrett::setGroesse(int size)
{
    // A negative size counts by its absolute value; outside 10 to 99, or unchanged, the call is
    // ignored.
    size = std::abs(size);
    if (size == m_groesse || size < 10 || size > 99) return;
    // A drag in progress refers to rectangles and saved pixels of the old size, so it is dropped.
    endDrag();
    m_groesse = size;
    createPicture();
    resize(8 * size, 8 * size);
    // sizeHint follows m_groesse, so layouts are told it changed.
    updateGeometry();
    layoutSquares();
    repaintBoard(true);
}

void TBrett::setWhiteSquareColor(const QColor& c)
{
    m_whiteColor = c;
    repaintBoard(true);
}

void TBrett::setBlackSquareColor(const QColor& c)
{
    m_blackColor = c;
    repaintBoard(true);
}

void TBrett::setWhiteSquarePattern(const QImage& pattern)
{
    m_whitePattern = pattern;
    repaintBoard(true);
}

void TBrett::setBlackSquarePattern(const QImage& pattern)
{
    m_blackPattern = pattern;
    repaintBoard(true);
}

// --- Position ---------------------------------------------------------------

void TBrett::setGrundstellung(bool start)
{
    m_grundstellung = start;
    // Only the 64 playing squares are copied; the border entries of the 120-square array keep what
    // they hold.
    const chess::TSchachbrett& from = start ? chess::StartBoard : chess::EmptyBoard;
    for (int q = 0; q < 64; ++q)
        m_stellung[at(Sq64To120(q))] = from[at(Sq64To120(q))];
    m_zug.FromSq = 0;
    m_zug.ToSq = 0;
    m_zug.Promotion = 0;
    m_zug.EpCaptureSq = 0;
    m_zug.EpSquare = 0;
    m_zug.Captured = 0;
    m_zug.CastleKind = chess::Castling::None;
    m_zug.CastleRights = 0x1F;
    m_zug.SideToMove = 1;
    m_zug.NotationFlags = 0;
    m_zug.MoveAssessment = 0;
    // Voids any pending promotion before the new position is announced.
    positionReplaced();
    Q_EMIT OnNewPosition(this, m_stellung, m_zug, 1);
    // A partial repaint: only squares that differ from the last drawn position are drawn.
    repaintBoard(false);
}

void TBrett::SetPosition(const chess::TSchachbrett& board, const chess::TZug& zug)
{
    // A position that arrives while the user drags (a live opponent's move)
    // ends the drag; otherwise the saved background would bring old squares
    // back at the release.
    restoreDragBackground();
    m_stellung = board;
    m_zug = zug;
    positionReplaced();
    repaintBoard(false);
}

void TBrett::SetZug(const chess::TZug& zug)
{
    // Keeps the current position and replaces only the move record.
    SetPosition(m_stellung, zug);
}

void TBrett::SetStellung(const chess::TSchachbrett& board)
{
    // Keeps the move record and replaces only the position.
    SetPosition(board, m_zug);
}

void TBrett::positionReplaced()
{
    // Pending promotion answers compare the stamp they were asked on with this one.
    ++m_positionStamp;
    // A promotion asked on the old position is void: the window closes, and
    // its answer finds the position changed.
    if (m_promotion) m_promotion->reject();
}

void TBrett::Flip()
{
    endDrag();
    m_turned = !m_turned;
    repaintBoard(true);
}

void TBrett::Redraw()
{
    repaintBoard(true);
}

void TBrett::CopyFenToClipboard() const
{
    // Fischer information goes into the FEN only while a Fischer game is active.
    const chess::TFischerInfo* fi =
        m_fischerInfo && m_fischerInfo->Active ? m_fischerInfo : nullptr;
    const std::string fen = chess::FenOf(m_stellung, m_zug, 1, fi);
    QGuiApplication::clipboard()->setText(QString::fromStdString(fen));
}

void TBrett::DoMove(int from, int to, bool c960, int promotion)
{
    // A choice left from an earlier promotion must not leak into this move.
    PromotionChoice = 0;
    if (!isPlayingSquare(from) || !isPlayingSquare(to)) return;
    restoreDragBackground();
    const int piece = m_stellung[at(from)];
    // promotion == -1 means ask the user: a pawn reaching rank 8 (white, positive) or rank 1
    // (black) opens the window, and the move is made only when the answer arrives for an unchanged
    // position.
    if (std::abs(piece) == chess::kPawn && promotion == -1 && reachesLastRank(piece, to)) {
        askPromotion(piece > 0 ? 1 : -1,
                     [this, from, to, c960](int choice) { makeMove(from, to, c960, choice); });
        return;
    }
    // A piece other than a pawn moves with promoteTo 0, whatever promotion was passed.
    const int promoteTo = std::abs(piece) == chess::kPawn && promotion != -1 ? promotion : 0;
    makeMove(from, to, c960, promoteTo);
}

bool TBrett::reachesLastRank(int piece, int to)
{
    return chess::RankOf(to) == (piece > 0 ? 8 : 1);
}

void TBrett::makeMove(int from, int to, bool c960, int promoteTo)
{
    // A running animation is completed first, so the picture matches the position the move starts
    // from.
    finishAnimation();
    const int piece = m_stellung[at(from)];
    chess::TSchachbrett after = m_stellung;
    chess::TZug zug = m_zug;
    // The move is applied to copies, and both are stored only afterwards.
    chess::MakeMove(after, zug, from, to, promoteTo, c960, m_fischerInfo);

    // The position is the new one at once; only the picture follows the
    // animation and catches up when it ends.
    m_stellung = after;
    m_zug = zug;
    // A promotion window still open on the old position will now discard its answer.
    ++m_positionStamp;
    // m_animation is the duration of one path step in milliseconds, and 0 turns animation off; a
    // move onto its own square is never animated.
    if (m_animation != 0 && m_animateMoves && from != to)
        startAnimation(from, to, piece);
    else
        repaintBoard(false);
    if (m_ton) QApplication::beep();
}

void TBrett::askPromotion(int side, std::function<void(int choice)> then)
{
    // Only one question at a time; the window is modal for the board.
    if (m_promotion) return;
    auto* window = new PromotionWindow(*this, side, this);
    // Anchored two squares right and three and a half down from the board's top left, which is
    // (80, 140) for 40-pixel squares, then moved left or up so its right and bottom edges stay on
    // the available screen area.
    const QPoint anchor = mapToGlobal(QPoint(2 * m_groesse, 3 * m_groesse + m_groesse / 2));
    QRect r(anchor, window->size());
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (r.right() > avail.right()) r.moveRight(avail.right());
        if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    }
    window->move(r.topLeft());
    m_promotion = window;
    // Asked without a nested event loop: whatever arrives meanwhile (a live
    // opponent's move) runs normally, and the answer is applied only to the
    // position it was asked on.
    const std::uint64_t stamp = m_positionStamp;
    // Single-shot, so the handler runs once per window.
    connect(
        window, &QDialog::finished, this,
        [this, window, stamp, then = std::move(then)](int) {
            // m_promotion is a guarded pointer; clearing it lets the next question be asked.
            if (m_promotion == window) m_promotion = nullptr;
            window->deleteLater();
            if (stamp != m_positionStamp) {
                // The lifted piece's square was drawn empty for the drag;
                // the whole board shows the position as it is now.
                repaintBoard(true);
                return;
            }
            // then receives whatever PromotionChoice holds when the window finishes, and DoMove's
            // and the release's callbacks pass it on as the promotion piece.
            then(PromotionChoice);
        },
        Qt::SingleShotConnection);
    window->open();
}

PromotionWindow* TBrett::pendingPromotion() const
{
    return m_promotion.data();
}

// --- Events to the owner ----------------------------------------------------

void TBrett::DoMoveDone(Qt::KeyboardModifiers)
{
    Q_EMIT OnMoveDone(this);
}

bool TBrett::DoMoveTry(int from, int to, bool c960)
{
    // The candidate is written into m_zug for the handler to read through the board; the old
    // values are put back afterwards whatever the handler does, so m_zug is unchanged on return.
    const int savedFrom = m_zug.FromSq;
    const int savedTo = m_zug.ToSq;
    const chess::Castling savedKind = m_zug.CastleKind;
    m_zug.FromSq = from;
    m_zug.ToSq = to;
    // c960 marks the candidate as a Fischer castling; otherwise no castling kind is set, even for
    // an ordinary king move.
    m_zug.CastleKind = c960 ? chess::Castling::KingSide960 : chess::Castling::None;
    bool legal = false;
    // The handler runs inside a mouse event: nothing may be thrown into Qt.
    try {
        if (OnMoveTry) legal = OnMoveTry(this);
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("TBrett.DoMoveTry: ") + QString::fromUtf8(e.what()));
        legal = false;
    }
    m_zug.FromSq = savedFrom;
    m_zug.ToSq = savedTo;
    m_zug.CastleKind = savedKind;
    return legal;
}

int TBrett::DoMovePart(int square)
{
    try {
        // The owner's suggested square in 120-square numbering, or 0 without a handler or after an
        // exception.
        return OnMovePart ? OnMovePart(this, square) : 0;
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("TBrett.DoMovePart: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

// --- Drawing ----------------------------------------------------------------

void TBrett::layoutSquares()
{
    const int s = m_groesse;
    // Square q = 0 lands in the bottom-left cell: with 40-pixel squares q = 0 starts at (0, 280)
    // and q = 63 at (280, 0).
    for (int i = 0; i < 64; ++i)
        m_squareRects[static_cast<std::size_t>(i)] = QRect((i % 8) * s, (7 - i / 8) * s, s, s);
}

QRect TBrett::screenRect(int q) const
{
    // A flipped board shows square q where 63 - q normally sits, so opposite corners swap.
    return m_squareRects[static_cast<std::size_t>(m_turned ? 63 - q : q)];
}

QPoint TBrett::squareCentre(int sq) const
{
    // The centre is found in picture coordinates and scaled to the widget; at equal sizes both
    // factors are 1.
    const QRect r = screenRect(Sq120To64(sq));
    const QPointF c = QRectF(r).center();
    const QSize picture = pictureSize();
    const double fx = width() / double(picture.width());
    const double fy = height() / double(picture.height());
    return QPoint(int(c.x() * fx), int(c.y() * fy));
}

QPoint TBrett::toPicture(QPoint p) const
{
    const QSize picture = pictureSize();
    if (size() == picture) return p;
    // Integer scaling from widget to picture; max(1, ...) keeps a collapsed widget from dividing
    // by zero.
    return QPoint(p.x() * picture.width() / std::max(1, width()),
                  p.y() * picture.height() / std::max(1, height()));
}

int TBrett::squareAt(QPoint p) const
{
    const int s = m_groesse;
    // Points outside the 8 by 8 area give -1. With 40-pixel squares the point (85, 290) is in the
    // lowest row and third column, so display = 0 * 8 + 2 = 2, or 61 on a flipped board.
    if (p.x() < 0 || p.y() < 0 || p.x() >= 8 * s || p.y() >= 8 * s) return -1;
    const int display = (7 - p.y() / s) * 8 + p.x() / s;
    return m_turned ? 63 - display : display;
}

void TBrett::drawBackground(int q)
{
    const QRect r = screenRect(q);
    // kSquareColour is indexed by 64-square number, and 1 means a dark square.
    const bool dark = chess::kSquareColour[static_cast<std::size_t>(q)] == 1;
    const QImage& pattern = dark ? m_blackPattern : m_whitePattern;
    QPainter p(&m_picture);
    // A pattern, when set, is stretched over the square and takes the place of the plain colour.
    if (!pattern.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, pattern);
    } else {
        p.fillRect(r, dark ? m_blackColor : m_whiteColor);
    }
}

void TBrett::drawPiece(const QRect& r, int piece)
{
    // The sprite is fetched for the square's width and the picture's pixel ratio; a null sprite
    // draws nothing.
    const QImage& sprite = m_sprites.sprite(piece, r.width(), m_picture.devicePixelRatio());
    if (sprite.isNull()) return;
    QPainter p(&m_picture);
    p.drawImage(r.topLeft(), sprite);
}

void TBrett::drawSquare(int q, bool withPiece)
{
    drawBackground(q);
    // withPiece false leaves the square empty, which is how the lifted piece's square looks during
    // a drag.
    if (withPiece) drawPiece(screenRect(q), m_stellung[at(Sq64To120(q))]);
    // update only schedules a widget paint; the picture has already changed.
    update();
}

void TBrett::drawFrame(int q)
{
    const QRect r = screenRect(q);
    QPainter p(&m_picture);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on the path: a path 1 pixel in puts the
    // line on the two outermost pixels of the square.
    p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    update();
}

void TBrett::MarkSquare(int sq, const QColor& colour)
{
    if (!isPlayingSquare(sq)) return;
    finishAnimation();
    const int q = Sq120To64(sq);
    const QRect r = screenRect(q);
    QPainter p(&m_picture);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on the path: a path 2 pixels in puts the
    // line on the first and second pixel inside each edge.
    p.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
    // Recorded so that ClearMarks redraws just these squares; one square may be recorded more than
    // once.
    m_marked.push_back(q);
    update();
}

void TBrett::ClearMarks()
{
    finishAnimation();
    // Swapped out first, so the list is already empty while the squares are redrawn.
    std::vector<int> marked;
    marked.swap(m_marked);
    // The square of a piece being dragged stays empty.
    for (int q : marked)
        drawSquare(q, !(m_dragPiece != 0 && q == m_dragSource));
}

int TBrett::squareAtPoint(QPoint widgetPoint) const
{
    const int q = squareAt(toPicture(widgetPoint));
    // 0 for a point off the board, else a 120-square number.
    return q < 0 ? 0 : Sq64To120(q);
}

void TBrett::repaintBoard(bool full)
{
    // An unfinished animation is ended first, and ending it already draws the changed squares.
    finishAnimation();
    paintSquares(full);
}

void TBrett::paintSquares(bool full)
{
    for (int q = 0; q < 64; ++q) {
        const std::size_t sq = at(Sq64To120(q));
        // After e2-e4, only the two squares whose content differs from the snapshot are drawn.
        if (full || m_stellung[sq] != m_snapshot[sq]) drawSquare(q, true);
    }
    // The snapshot now matches the picture.
    m_snapshot = m_stellung;
}

QPixmap TBrett::pieceGlyph(int piece, int size) const
{
    const qreal dpr = devicePixelRatioF();
    const QImage& sprite = m_sprites.sprite(piece, size, dpr);
    if (sprite.isNull()) {
        // A transparent pixmap of the asked size keeps the caller's layout the same for a piece
        // without a sprite.
        QPixmap empty(QSize(size, size) * dpr);
        empty.setDevicePixelRatio(dpr);
        empty.fill(Qt::transparent);
        return empty;
    }
    return QPixmap::fromImage(sprite);
}

void TBrett::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio: draw everything anew for it.
    if (devicePixelRatioF() != m_picture.devicePixelRatio()) {
        finishAnimation();
        // A saved drag background holds pixels of the old ratio and cannot be put back into the
        // new picture.
        restoreDragBackground();
        createPicture();
        paintSquares(true);
    }
    QPainter p(this);
    const QSize picture = pictureSize();
    // At equal sizes the picture is drawn pixel for pixel; otherwise it is stretched smoothly to
    // the widget.
    if (size() == picture) {
        p.drawImage(0, 0, m_picture);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_picture);
    }
    if (m_animPiece != 0 && m_animFrame >= 0 && m_animFrame < static_cast<int>(m_animPath.size())) {
        // The moving piece is no part of the picture: each frame draws it
        // where the animation's state says.
        const QRect r(m_animPath[static_cast<std::size_t>(m_animFrame)],
                      QSize(m_groesse, m_groesse));
        // The path is in picture coordinates, so the painter is scaled the way the picture was.
        if (size() != picture)
            p.scale(width() / double(picture.width()), height() / double(picture.height()));
        p.drawImage(r.topLeft(), m_sprites.sprite(m_animPiece, m_groesse, devicePixelRatioF()));
    }
}

// --- Dragging ---------------------------------------------------------------

void TBrett::saveBackground()
{
    // QImage::copy counts physical pixels.
    const qreal dpr = m_picture.devicePixelRatio();
    // At ratio 2 the logical rectangle (40, 38, 40, 40) becomes the physical (80, 76, 80, 80).
    const QRect physical(QPointF(m_dragRect.topLeft() * dpr).toPoint(),
                         QSizeF(m_dragRect.size() * dpr).toSize());
    m_dragBackground = m_picture.copy(physical);
    m_dragBackground.setDevicePixelRatio(dpr);
    // putBackground does nothing until this is set.
    m_backgroundSaved = true;
}

void TBrett::putBackground()
{
    if (!m_backgroundSaved) return;
    QPainter p(&m_picture);
    p.drawImage(m_dragRect.topLeft(), m_dragBackground);
    update();
}

void TBrett::endDrag()
{
    // Only the state is reset and nothing is redrawn, so a caller that leaves stale pixels must
    // repaint itself.
    m_dragPiece = 0;
    m_dragSource = -1;
    m_backgroundSaved = false;
    m_pressedSquare = -1;
    m_suggestedSquare = 0;
}

void TBrett::restoreDragBackground()
{
    // With nothing lifted and no suggestion frame, the picture already shows the position.
    if (m_dragPiece == 0 && m_suggestedSquare == 0) return;
    // The saved pixels go back first; then the suggested square loses its frame and the source
    // square gets its piece back.
    putBackground();
    if (m_suggestedSquare != 0) drawSquare(Sq120To64(m_suggestedSquare), true);
    if (m_dragSource >= 0) drawSquare(m_dragSource, true);
    endDrag();
}

void TBrett::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = toPicture(event->position().toPoint());
    const int q = squareAt(pt);
    const Qt::MouseButton button = event->button();
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);

    // Set-up mode takes every press, and no drag starts.
    if (SetupPiece != 0) {
        if (button != Qt::LeftButton && button != Qt::RightButton) return;
        // Ctrl + right button cycles the set-up piece without touching the board.
        if (ctrl && button == Qt::RightButton) {
            SetupPiece = nextSetupPiece(SetupPiece);
            Q_EMIT setupPieceCycled(this, SetupPiece);
            return;
        }
        if (q < 0) return;
        const int piece = button == Qt::RightButton ? -SetupPiece : SetupPiece;
        int& square = m_stellung[at(Sq64To120(q))];
        // Left places SetupPiece, right the same kind for the other colour (negated); pressing a
        // square that already holds that piece, or Ctrl + left, empties it.
        square = (square == piece || (ctrl && button == Qt::LeftButton)) ? 0 : piece;
        drawSquare(q, true);
        // The snapshot is set to what was just drawn, so the next partial repaint skips this
        // square.
        m_snapshot[at(Sq64To120(q))] = square;
        // The edit counts as a new position for pending promotion answers.
        ++m_positionStamp;
        Q_EMIT positionEdited(this);
        return;
    }

    // A move starts only when dragging is allowed, with the left button, on the board.
    if (!m_ziehenmoeglich || button != Qt::LeftButton || q < 0) return;
    restoreDragBackground();

    m_pressedSquare = q;
    m_suggestedSquare = 0;
    if (m_zugVorschlagen) {
        // The owner may name a square that belongs to a move with the pressed one, and that square
        // gets a frame.
        const int suggestion = DoMovePart(Sq64To120(q));
        if (isPlayingSquare(suggestion)) {
            m_suggestedSquare = suggestion;
            drawFrame(Sq120To64(suggestion));
        }
    }
    const int piece = m_stellung[at(Sq64To120(q))];
    // An empty square with no suggestion starts nothing.
    if (piece == 0 && m_suggestedSquare == 0) return;
    // The source is kept even when the piece is not the mover's, so the release can still pair it
    // with the suggestion.
    m_dragSource = q;
    if (!isOwnPiece(piece)) return;
    m_dragPiece = piece;
    // The piece is lifted: its square is drawn empty, and the piece is drawn 2 pixels higher over
    // a saved copy of what it covers.
    drawSquare(q, false);
    m_dragRect = screenRect(q).translated(0, -2);
    m_lastMouse = pt;
    // Saved before the piece is drawn, so the saved pixels are the background under it.
    saveBackground();
    drawPiece(m_dragRect, piece);
}

void TBrett::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragPiece == 0) return;
    if (SetupPiece != 0) m_dragPiece = SetupPiece;
    const QPoint pt = toPicture(event->position().toPoint());
    // Restore, move by the mouse delta, save the new spot, then draw, so the picture never keeps
    // an old copy of the piece.
    putBackground();
    m_dragRect.translate(pt - m_lastMouse);
    m_lastMouse = pt;
    saveBackground();
    drawPiece(m_dragRect, m_dragPiece);
}

void TBrett::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // A drag counts only outside set-up mode and while moves are allowed.
    const bool dragging = m_dragPiece != 0 && m_ziehenmoeglich && SetupPiece == 0;
    // Neither a drag nor a suggestion: only tidy up.
    if (!dragging && m_suggestedSquare == 0) {
        restoreDragBackground();
        endDrag();
        return;
    }

    // Put back what the dragged piece covers first, so that the suggestion
    // frame below can be taken away without the saved picture restoring it.
    const QPoint target = dragging ? m_dragRect.center() : toPicture(event->position().toPoint());
    if (dragging) putBackground();
    int to = squareAt(target);
    int from = m_dragSource;
    int piece = m_dragPiece;

    // A suggestion can turn a click into a move.
    if (m_suggestedSquare != 0) {
        const int suggested = Sq120To64(m_suggestedSquare);
        // The frame goes by redrawing the square, which stays empty if it is the lifted piece's
        // own square.
        drawSquare(suggested, !(dragging && suggested == m_dragSource));
        const bool pressedOwn = isOwnPiece(m_stellung[at(Sq64To120(m_pressedSquare))]);
        // Released on the pressed square without Ctrl counts as a click. Clicking a square that is
        // not the mover's (an empty target, say) moves from the suggested square to it, and
        // clicking an own piece moves that piece to the suggested square.
        if (to == m_pressedSquare && !mods.testFlag(Qt::ControlModifier)) {
            if (!pressedOwn) {
                from = suggested;
                to = m_pressedSquare;
            } else {
                from = m_pressedSquare;
                to = suggested;
            }
            piece = m_stellung[at(Sq64To120(from))];
        } else if (to >= 0 && !pressedOwn && isOwnPiece(m_stellung[at(Sq64To120(to))])) {
            from = to;
            to = m_pressedSquare;
            piece = m_stellung[at(Sq64To120(from))];
        }
        // With no piece on the chosen from-square, the release ends without a move.
        if (piece == 0 || from < 0) {
            endDrag();
            return;
        }
    }

    const int fromSq = Sq64To120(from);
    int toSq = to >= 0 ? Sq64To120(to) : 0;
    bool castling = false;
    // Fischer castling is recognised only when the side's king stands on its recorded home square.
    if (m_fischerInfo && m_fischerInfo->Active && to >= 0) {
        const int side = m_zug.SideToMove == 1 ? 1 : -1;
        const chess::TFischerInfo& fi = *m_fischerInfo;
        const int kingHome = side == 1 ? fi.WhiteKing : fi.BlackKing;
        if (fromSq == kingHome && m_stellung[at(fromSq)] == chess::kKing * side) {
            const int queenRook = side == 1 ? fi.WhiteQueenRook : fi.BlackQueenRook;
            const int kingRook = side == 1 ? fi.WhiteKingRook : fi.BlackKingRook;
            const int queenRight = side == 1 ? chess::kCastleWhiteQueen : chess::kCastleBlackQueen;
            const int kingRight = side == 1 ? chess::kCastleWhiteKing : chess::kCastleBlackKing;
            // Ctrl exactly, with no other modifier, marks the king move as castling, with the drop
            // square as target.
            if (mods == Qt::ControlModifier) {
                castling = true;
            } else if (toSq == queenRook && (m_zug.CastleRights & queenRight)) {
                castling = true;
                toSq = chess::BackRankSquare(side, 3);
            } else if (toSq == kingRook && (m_zug.CastleRights & kingRight)) {
                castling = true;
                toSq = chess::BackRankSquare(side, 7);
            }
        }
    }

    // Rejected: dropped off the board, onto its own square or onto an own piece (both allowed when
    // castling), or refused by the owner.
    const bool rejected = to < 0 || (toSq == fromSq && !castling) ||
                          (isOwnPiece(m_stellung[at(toSq)]) && !castling) ||
                          !DoMoveTry(fromSq, toSq, castling);
    if (rejected) {
        // The lifted piece is drawn back on its source square.
        drawSquare(from, true);
        endDrag();
        return;
    }

    endDrag();
    restoreDragBackground();
    PromotionChoice = 0;
    // Castling reports no modifiers, since Ctrl served to mark it as castling.
    const Qt::KeyboardModifiers doneMods = castling ? Qt::NoModifier : mods;
    // The user's own move: no animation, no beep.
    auto makeUserMove = [this, fromSq, toSq, castling, doneMods](int promoteTo) {
        // Sound and animation are off for this call only and restored afterwards.
        const bool ton = m_ton;
        const bool animate = m_animateMoves;
        m_ton = false;
        m_animateMoves = false;
        makeMove(fromSq, toSq, castling, promoteTo);
        m_ton = ton;
        m_animateMoves = animate;
        DoMoveDone(doneMods);
    };
    // A pawn moving to its last rank opens the promotion window, and the move waits for the
    // answer.
    const int moving = m_stellung[at(fromSq)];
    if (std::abs(moving) == chess::kPawn && reachesLastRank(moving, toSq))
        askPromotion(moving > 0 ? 1 : -1, std::move(makeUserMove));
    else
        makeUserMove(0);
}

// --- Animation --------------------------------------------------------------

// The piece's way from the from-square to the to-square: steps of 4 pixels
// along each axis that changes; on a slanted way the axis with the shorter
// distance moves 2 pixels per step.
namespace {

std::vector<QPoint> animationPath(QPoint start, QPoint end)
{
    // The path holds start and ends exactly on end, as each step is capped by the remaining
    // distance. From (0, 280) to (40, 200), dx = 40 and dy = -80, so x moves 2 and y moves 4 per
    // step; both arrive after 20 steps, 21 points in all. A straight way from (0, 0) to (40, 0)
    // takes 10 steps of 4.
    std::vector<QPoint> path{start};
    QPoint at = start;
    while (at != end) {
        const int dx = end.x() - at.x();
        const int dy = end.y() - at.y();
        int stepX = 4, stepY = 4;
        if (dx != 0 && dy != 0) {
            if (std::abs(dx) < std::abs(dy))
                stepX = 2;
            else if (std::abs(dy) < std::abs(dx))
                stepY = 2;
        }
        const int mx = dx == 0 ? 0 : (dx > 0 ? 1 : -1) * std::min(stepX, std::abs(dx));
        const int my = dy == 0 ? 0 : (dy > 0 ? 1 : -1) * std::min(stepY, std::abs(dy));
        at += QPoint(mx, my);
        path.push_back(at);
    }
    return path;
}

} // namespace

void TBrett::startAnimation(int from, int to, int piece)
{
    const int fromQ = Sq120To64(from);
    m_animPath = animationPath(screenRect(fromQ).topLeft(), screenRect(Sq120To64(to)).topLeft());
    m_animPiece = piece;
    m_animFrame = 0;
    // The picture keeps the old position with the from-square empty; the
    // rest of the move is drawn when the animation ends.
    drawBackground(fromQ);
    // -100 differs from every piece, so the square is redrawn when the animation ends.
    m_snapshot[at(from)] = -100;
    m_enabledBeforeAnimation = isEnabled();
    // Disabled while animating, so no drag starts on a picture that lags behind the position;
    // finishAnimation restores the earlier state.
    setEnabled(false);
    // Created once and reused for every later move.
    if (!m_animator) {
        m_animator = new QVariantAnimation(this);
        m_animator->setEasingCurve(QEasingCurve::Linear);
        connect(m_animator, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_animFrame = v.toInt();
            update();
        });
        // At the end repaintBoard runs finishAnimation, which clears the moving piece and draws
        // the changed squares.
        connect(m_animator, &QVariantAnimation::finished, this, [this] { repaintBoard(false); });
    }
    const int steps = static_cast<int>(m_animPath.size()) - 1;
    m_animator->setStartValue(0);
    m_animator->setEndValue(steps);
    // Each path step takes m_animation milliseconds: 20 steps at 10 give 200 ms.
    m_animator->setDuration(steps * m_animation);
    m_animator->start();
    update();
}

bool TBrett::isAnimating() const
{
    return m_animPiece != 0;
}

void TBrett::finishAnimation()
{
    // Returns at once when no animation runs, so callers need not check first.
    if (m_animPiece == 0) return;
    m_animPiece = 0;
    m_animFrame = -1;
    m_animPath.clear();
    // Stopping does not emit finished, so this does not come back here.
    m_animator->stop();
    setEnabled(m_enabledBeforeAnimation);
    // Draws the rest of the move: every square that differs from the snapshot.
    paintSquares(false);
    update();
}

} // namespace qv::widgets
