#pragma once

// The chess board control of the game window, the test board and the
// position set-up window.
//
// The board owns one position (Stellung and Zug), draws it square by square
// from a piece-set bitmap (see pieceset.h) into its picture, and lets the
// user move pieces by dragging them. It does not know the rules: before it
// makes a user move it asks its owner through OnMoveTry, and afterwards it
// reports through OnMoveDone. Making the move itself is the rules library's
// MakeMove, so board, notation and rules keep the same bookkeeping.
//
// Squares: the public operations take mailbox squares (a1 = 21, h8 = 98);
// the drag state uses the 0..63 numbering (a1 = 0). Display index i = 0..63
// is the i-th square on screen counted from the bottom left; board square q
// is shown at display index q, or 63 - q when the board is Turned.

#include "chess/schachbrett.h"
#include "widgets/pieceset.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace qv::widgets {

// Set-up mode, shared by all boards: the signed piece code that a press puts
// on the board, 0 when set-up mode is off. Written by the set-up window and
// by TSchalter.
extern int SetupPiece;
// The piece the promotion window's button chose (signed code), 0 for none.
extern int PromotionChoice;

class PromotionWindow;

class TBrett : public QWidget {
    Q_OBJECT
public:
    explicit TBrett(QWidget* parent = nullptr);
    ~TBrett() override;

    // --- Appearance -----------------------------------------------------
    // Selecting a built-in set (re)builds it and clears UserFiguren; User
    // keeps whatever bitmap the board has.
    TFigurenset Figuren() const { return m_figuren; }
    void setFiguren(TFigurenset set);
    // File name of a user piece set. Errors are reported to the user and
    // leave the board on WinboardF33; returns false then.
    QString UserFiguren() const { return m_userFiguren; }
    bool setUserFiguren(const QString& fileName);
    // Square size in pixels, 10..99 (other values are ignored, a negative
    // one is taken as its absolute value). The control is 8 squares wide.
    int Groesse() const { return m_groesse; }
    void setGroesse(int size);
    QColor WhiteSquareColor() const { return m_whiteColor; }
    void setWhiteSquareColor(const QColor& c);
    QColor BlackSquareColor() const { return m_blackColor; }
    void setBlackSquareColor(const QColor& c);
    // Drawn stretched into the square instead of the colour when not null.
    QImage WhiteSquarePattern() const { return m_whitePattern; }
    void setWhiteSquarePattern(const QImage& pattern);
    QImage BlackSquarePattern() const { return m_blackPattern; }
    void setBlackSquarePattern(const QImage& pattern);

    // --- Behaviour ------------------------------------------------------
    // Writing True sets up the start position, False empties the board;
    // both fire OnNewPosition.
    bool Grundstellung() const { return m_grundstellung; }
    void setGrundstellung(bool start);
    bool Ziehenmoeglich() const { return m_ziehenmoeglich; }
    void setZiehenmoeglich(bool on) { m_ziehenmoeglich = on; }
    // Beep after a move made by the program.
    bool Ton() const { return m_ton; }
    void setTon(bool on) { m_ton = on; }
    // Milliseconds per animation step of program moves; 0 = none.
    int Animation() const { return m_animation; }
    void setAnimation(int ms) { m_animation = static_cast<std::uint8_t>(std::clamp(ms, 0, 255)); }
    bool ZugVorschlagen() const { return m_zugVorschlagen; }
    void setZugVorschlagen(bool on) { m_zugVorschlagen = on; }
    // Stored for the windows; nothing here depends on them.
    bool English() const { return m_english; }
    void setEnglish(bool on) { m_english = on; }
    bool AufbauFiguren() const { return m_aufbauFiguren; }
    void setAufbauFiguren(bool on) { m_aufbauFiguren = on; }

    // The game's Chess960 castling squares; null (or inactive) for a
    // standard game. The owner keeps the record alive.
    const chess::TFischerInfo* FischerInfo() const { return m_fischerInfo; }
    void setFischerInfo(const chess::TFischerInfo* fi) { m_fischerInfo = fi; }

    bool Turned() const { return m_turned; }

    // --- Position -------------------------------------------------------
    void SetPosition(const chess::TSchachbrett& board, const chess::TZug& zug);
    void GetZug(chess::TZug& zug) const { zug = m_zug; }
    void GetStellung(chess::TSchachbrett& board) const { board = m_stellung; }
    // Replace one half of the position and repaint, as SetPosition does.
    void SetZug(const chess::TZug& zug);
    void SetStellung(const chess::TSchachbrett& board);
    const chess::TSchachbrett& Snapshot() const { return m_snapshot; }

    // Records and makes a move (mailbox squares); promotion -1 asks the
    // user when a pawn reaches the last rank. Animated when Animation is
    // set and the move is not the user's own drag.
    //
    // The animation does not block: DoMove returns with the new position in
    // place, and the piece glides over the picture while events go on. The
    // board is disabled meanwhile. Anything that draws on the board (a new
    // position, another move, marks, a size or colour change) first ends the
    // animation and shows the move made.
    //
    // The promotion question (also after a drag) opens the promotion window
    // without blocking; the move is made when the piece is chosen, and only
    // if the position is still the one it was asked on: a SetPosition or
    // Grundstellung in between (a live opponent's move) closes the window
    // and drops the move, and no OnMoveDone follows.
    void DoMove(int from, int to, bool c960, int promotion);
    // The open promotion window, or null.
    PromotionWindow* pendingPromotion() const;
    bool isAnimating() const;
    void Flip();
    void Redraw();
    // Takes a piece-set bitmap as is (for sets the owner loaded itself, such
    // as the wooden set); false when its measures do not fit the layout.
    bool AssignPieceBitmap(const QImage& bitmap, TFigurenset figuren);
    void CopyFenToClipboard() const;

    // --- Drawing --------------------------------------------------------
    // What the board shows, 8 x Groesse logical pixels square, at the
    // screen's device pixel ratio (physically twice as large at 2). A piece
    // being animated is not part of it.
    const QImage& picture() const { return m_picture; }
    // The screen rectangle of display index 0..63 in picture coordinates.
    QRect squareRect(int displayIndex) const
    {
        return m_squareRects[static_cast<std::size_t>(displayIndex)];
    }
    // Centre of a mailbox square in widget coordinates.
    QPoint squareCentre(int sq) const;
    // A piece of the current set at the given size, for buttons and lists.
    QPixmap pieceGlyph(int piece, int size) const;
    int pieceCellSize() const { return m_sprites.cellSize(); }
    // Puts back what lies under the dragged piece and ends the drag.
    void restoreDragBackground();
    // A square outline 2 pixels wide, inset by 1 pixel, drawn onto the
    // picture (the windows mark the last move with it). Like anything drawn
    // on the picture it lasts until the square is repainted; ClearMarks
    // repaints the marked squares.
    void MarkSquare(int sq, const QColor& colour);
    void ClearMarks();
    // The mailbox square under a point in widget coordinates, 0 when the
    // point is off the board (for windows that follow the mouse).
    int squareAtPoint(QPoint widgetPoint) const;

    // --- Events ---------------------------------------------------------
    // Legality question before a user move: FromSq, ToSq and CastleKind of
    // the move are in Zug while it runs. Without a handler no user move is
    // accepted.
    std::function<bool(TBrett* sender)> OnMoveTry;
    // Suggestion for a pressed square (mailbox): answer a mailbox square to
    // propose, 0 for none.
    std::function<int(TBrett* sender, int Teilfeld)> OnMovePart;

    // Reports a user-facing error; a message box unless replaced (tests).
    std::function<void(TBrett* sender, const QString& text)> reportError;

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnNewPosition(qv::widgets::TBrett* sender, const qv::chess::TSchachbrett& Stellung,
                       const qv::chess::TZug& Zug, int z);
    void OnMoveDone(qv::widgets::TBrett* sender);
    // A set-up press changed a square.
    void positionEdited(qv::widgets::TBrett* sender);
    // Ctrl with the right button chose the next set-up piece.
    void setupPieceCycled(qv::widgets::TBrett* sender, int piece);

protected:
    virtual void DoMoveDone(Qt::KeyboardModifiers shift);
    virtual bool DoMoveTry(int from, int to, bool c960);
    virtual int DoMovePart(int square);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutSquares();
    void createPicture();
    QSize pictureSize() const;
    // repaintBoard ends a running animation first; paintSquares only draws.
    void repaintBoard(bool full);
    void paintSquares(bool full);
    void drawSquare(int q, bool withPiece);
    void drawBackground(int q);
    void drawPiece(const QRect& r, int piece);
    void drawFrame(int q);
    QRect screenRect(int q) const;
    int squareAt(QPoint picturePoint) const;
    QPoint toPicture(QPoint widgetPoint) const;
    void saveBackground();
    void putBackground();
    void endDrag();
    void loadBuiltIn(TFigurenset set);
    void fallBackToDefaultSet(const QString& message);
    void startAnimation(int from, int to, int piece);
    void finishAnimation();
    void askPromotion(int side, std::function<void(int choice)> then);
    void makeMove(int from, int to, bool c960, int promoteTo);
    static bool reachesLastRank(int piece, int to);
    void positionReplaced();
    bool isOwnPiece(int piece) const
    {
        return piece != 0 && piece != chess::kBorder && piece * m_zug.SideToMove > 0;
    }

    chess::TSchachbrett m_stellung = chess::StartBoard;
    chess::TZug m_zug;
    chess::TSchachbrett m_snapshot;
    const chess::TFischerInfo* m_fischerInfo = nullptr;

    TFigurenset m_figuren = TFigurenset::User;
    QString m_userFiguren;
    PieceSprites m_sprites;
    int m_groesse = 32;
    QColor m_whiteColor = QColor(255, 255, 255);
    QColor m_blackColor = QColor(192, 192, 192);
    QImage m_whitePattern;
    QImage m_blackPattern;
    bool m_grundstellung = true;
    bool m_ziehenmoeglich = true;
    bool m_ton = false;
    std::uint8_t m_animation = 0;
    bool m_zugVorschlagen = false;
    bool m_english = false;
    bool m_aufbauFiguren = false;
    bool m_turned = false;
    bool m_animateMoves = true;

    QImage m_picture;
    std::array<QRect, 64> m_squareRects;

    // Drag state: piece code (0 none), source square 0..63, where the
    // piece is drawn and what lies beneath it.
    int m_dragPiece = 0;
    int m_dragSource = -1;
    QRect m_dragRect;
    QPoint m_lastMouse;
    QImage m_dragBackground;
    bool m_backgroundSaved = false;
    int m_pressedSquare = -1;
    int m_suggestedSquare = 0;
    std::vector<int> m_marked; // 0..63

    // Animation of a program move: the piece, its way (top-left corners in
    // picture coordinates) and the frame on the way being shown.
    QVariantAnimation* m_animator = nullptr;
    bool m_enabledBeforeAnimation = true;
    int m_animPiece = 0;
    int m_animFrame = -1;
    std::vector<QPoint> m_animPath;

    QPointer<PromotionWindow> m_promotion;
    // Counts every change of the position, so that an answer can tell
    // whether it still belongs to the position it was asked on.
    std::uint64_t m_positionStamp = 0;
};

} // namespace qv::widgets
