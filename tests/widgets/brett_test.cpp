/*
 * Tests the TBrett board widget through synthetic mouse events, its position accessors and its
 * drawn picture. A move is dragged or clicked, OnMoveTry is asked, and on a yes the position
 * changes and OnMoveDone fires; a promotion waits in a PromotionWindow, and a position set in the
 * meantime drops drags, promotions, suggestion frames and animations. Most tests compare picture()
 * with freshPicture, a new board drawn from the same position, so nothing of a drag, mark or
 * animation may remain. The fixture resets the globals SetupPiece and PromotionChoice, which
 * switches, setup clicks and promotion share, and collects reported error texts.
 */
#include "widgets/brett.h"
#include "widgets/promotionwindow.h"
#include "widgets/schalter.h"

#include "chess/fen.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace qv::widgets;
using qv::chess::TFischerInfo;
using qv::chess::TSchachbrett;
using qv::chess::TZug;

namespace {

// Square numbers on the 120-entry board: a1 is 21, each file to the right adds 1 and each rank up
// adds 10, so e2 is 21 + 4 + 10 = 35 and b8 is 22 + 70 = 92.
constexpr int e2 = 35, e4 = 55, b1 = 22, a1 = 21, h1 = 28, b7 = 82, b8 = 92, d4 = 54;

// Moves are sent with the left button held: Qt drops moves without a
// button on a widget that does not track the mouse.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A press holds its own button, a move the left one, a release none, matching what Qt sends
    // during a real drag.
    Qt::MouseButtons held = button;
    if (type == QEvent::MouseMove)
        held = Qt::LeftButton;
    else if (type == QEvent::MouseButtonRelease)
        held = Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Press on one point, move in a few steps to the other and release there,
// as a hand would.
void drag(TBrett& b, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    sendMouse(&b, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    // Four intermediate moves at the quarter points, so the board sees a drag and not a jump; the
    // points are divided as integers.
    for (int i = 1; i <= 4; ++i)
        sendMouse(&b, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, mods);
    sendMouse(&b, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
}

void drag(TBrett& b, int fromSq, int toSq, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Uses the board's own square centres, so the drag follows a flip or a resize.
    drag(b, b.squareCentre(fromSq), b.squareCentre(toSq), mods);
}

void click(TBrett& b, int sq, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Press and release at the same point, with no move between them.
    sendMouse(&b, QEvent::MouseButtonPress, b.squareCentre(sq), button, mods);
    sendMouse(&b, QEvent::MouseButtonRelease, b.squareCentre(sq), button, mods);
}

bool fromFen(const char* fen, TSchachbrett& board, TZug& zug)
{
    // Starts from an empty board and a default move state, so nothing of an earlier position
    // survives; the move number is read into a local and dropped.
    board = qv::chess::EmptyBoard;
    zug = TZug{};
    std::int16_t n = 0;
    return qv::chess::ReadFen(fen, board, zug, nullptr, n);
}

// What a board showing this position looks like when drawn from scratch:
// a drag or animation must leave nothing of itself behind.
QImage freshPicture(const TSchachbrett& board, const TZug& zug, bool turned = false)
{
    // A separate board, so nothing of the tested board's history enters the reference picture.
    TBrett fresh;
    fresh.SetPosition(board, zug);
    if (turned) fresh.Flip();
    return fresh.picture();
}

class BrettTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetupPiece and PromotionChoice are globals shared by every board and switch, so each
        // test starts and ends with both at 0.
        SetupPiece = 0;
        PromotionChoice = 0;
        // Collects the texts the board reports instead of showing them.
        board.reportError = [this](TBrett*, const QString& text) { errors << text; };
    }
    void TearDown() override
    {
        SetupPiece = 0;
        PromotionChoice = 0;
    }
    TSchachbrett stellung() const
    {
        TSchachbrett s;
        board.GetStellung(s);
        return s;
    }
    TZug zug() const
    {
        TZug z;
        board.GetZug(z);
        return z;
    }

    TBrett board;
    QStringList errors;
};

TEST_F(BrettTest, DraggingE2ToE4AsksTheOwnerThenReportsTheMove)
{
    // Records the order: OnMoveTry must be asked before OnMoveDone, and during the try the board
    // already holds the move to be judged.
    std::vector<std::string> order;
    TZug asked;
    board.OnMoveTry = [&](TBrett* sender) {
        order.push_back("try");
        sender->GetZug(asked);
        return true;
    };
    QSignalSpy done(&board, &TBrett::OnMoveDone);
    QObject::connect(&board, &TBrett::OnMoveDone, [&](TBrett* sender) {
        EXPECT_EQ(sender, &board);
        order.push_back("done");
    });

    drag(board, e2, e4);

    EXPECT_EQ(order, (std::vector<std::string>{"try", "done"}));
    EXPECT_EQ(asked.FromSq, e2);
    EXPECT_EQ(asked.ToSq, e4);
    EXPECT_EQ(asked.CastleKind, qv::chess::Castling::None);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(stellung()[e4], 1);
    EXPECT_EQ(stellung()[e2], 0);
    EXPECT_EQ(zug().FromSq, e2);
    // After the double step the en passant square is e3, 45, and Black is to move.
    EXPECT_EQ(zug().EpSquare, 45);
    EXPECT_EQ(zug().SideToMove, -1);
    // The snapshot taken after the move matches the position.
    EXPECT_EQ(board.Snapshot(), stellung());
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));
}

TEST_F(BrettTest, RefusedOrImpossibleDropsLeaveThePositionAndRedrawTheSource)
{
    const TSchachbrett before = stellung();
    const QImage picture = board.picture();
    struct Case {
        const char* name;
        bool hasHandler;
        int to;
        bool asks;
    };
    // Only a move to another square not holding an own piece is put to the owner; with no handler
    // nothing is moved. 25 is e1, White's king.
    const Case cases[] = {
        {"owner refuses", true, e4, true},
        {"no handler", false, e4, false},
        {"own square", true, e2, false},
        {"own piece", true, 25, false},
    };
    // The same board runs every case; each must leave it as it was, so before and picture stay
    // valid references.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // Cleared first, so the no-handler case really has none.
        board.OnMoveTry = nullptr;
        if (c.hasHandler)
            board.OnMoveTry = [&](TBrett*) {
                ++asked;
                return false;
            };
        QSignalSpy done(&board, &TBrett::OnMoveDone);
        drag(board, e2, c.to);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(stellung(), before);
        EXPECT_EQ(zug().SideToMove, 1);
        EXPECT_EQ(board.picture(), picture);
    }
}

TEST_F(BrettTest, ThrowingHandlersCountAsNoAnswer)
{
    // With suggestions on, the press already calls OnMovePart, so both throwing handlers are
    // reached.
    board.setZugVorschlagen(true);
    board.OnMovePart = [](TBrett*, int) -> int { throw std::runtime_error("engine gone"); };
    board.OnMoveTry = [](TBrett*) -> bool { throw std::runtime_error("rules gone"); };
    // A throw from either handler counts as no answer: no move is made and the drag's drawing is
    // undone.
    drag(board, e2, e4);
    EXPECT_EQ(stellung(), qv::chess::StartBoard);
    EXPECT_EQ(board.picture(), freshPicture(qv::chess::StartBoard, zug()));
}

TEST_F(BrettTest, DropOutsideATurnedBoardDoesNothing)
{
    board.Flip();
    ASSERT_TRUE(board.Turned());
    const TSchachbrett before = stellung();
    const QImage picture = board.picture();
    int asked = 0;
    board.OnMoveTry = [&](TBrett*) {
        ++asked;
        return true;
    };
    // Off every edge: on a turned board a wrong conversion would map these
    // onto real squares.
    const QPoint outside[] = {
        {-30, 40}, {board.width() + 30, 40}, {40, -30}, {40, board.height() + 30}};
    for (const QPoint& p : outside) {
        drag(board, board.squareCentre(e2), p);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(stellung(), before);
        EXPECT_EQ(board.picture(), picture);
    }
    // The untouched picture equals a fresh turned board, so it is a valid reference.
    EXPECT_EQ(picture, freshPicture(before, zug(), true));
}

TEST_F(BrettTest, TurnedBoardMapsSquaresBothWays)
{
    board.Flip();
    board.OnMoveTry = [](TBrett*) { return true; };
    // e2 is now in the upper half of the control.
    EXPECT_LT(board.squareCentre(e2).y(), board.height() / 2);
    drag(board, e2, e4);
    EXPECT_EQ(stellung()[e4], 1);
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug(), true));
}

TEST_F(BrettTest, PromotionWindowChoiceReachesPromotionChoice)
{
    TSchachbrett s;
    TZug z;
    ASSERT_TRUE(fromFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", s, z));
    struct Case {
        const char* name;
        int button; // 0 rook .. 3 queen, -1 closes the window
        int expected;
    };
    // Buttons 2 and 3 give the knight 4 and the queen 5.
    const Case cases[] = {{"knight", 2, 4}, {"queen", 3, 5}, {"closed", -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same position.
        board.SetPosition(s, z);
        board.OnMoveTry = [](TBrett*) { return true; };
        QSignalSpy done(&board, &TBrett::OnMoveDone);
        drag(board, b7, b8);
        // The window is open, the move waits for it.
        PromotionWindow* w = board.pendingPromotion();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // While the window is open the pawn is still on b7 and no move is reported.
        EXPECT_EQ(stellung()[b7], 1);
        EXPECT_EQ(done.count(), 0);
        if (c.button < 0)
            w->reject();
        else
            w->button(c.button)->click();
        EXPECT_EQ(board.pendingPromotion(), nullptr);
        EXPECT_EQ(done.count(), 1);
        // The chosen piece lands both in PromotionChoice and in the move's Promotion field.
        EXPECT_EQ(PromotionChoice, c.button < 0 ? 0 : c.expected);
        EXPECT_EQ(stellung()[b8], c.expected);
        EXPECT_EQ(zug().Promotion, c.button < 0 ? 0 : c.expected);
        EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));
    }
}

// A live opponent's move arrives while the user picks the promotion piece:
// the user's move belonged to the old position and must not be made on the
// new one, whatever is chosen.
TEST_F(BrettTest, APositionArrivingDuringThePromotionChoiceDropsTheMove)
{
    TSchachbrett s, after;
    TZug z, afterZug;
    ASSERT_TRUE(fromFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", s, z));
    // The same position with Black to move after ...Kd7: b7-b8 would still
    // look possible to a board that does not check.
    ASSERT_TRUE(fromFen("8/1P1k4/8/8/8/8/8/4K3 w - - 0 2", after, afterZug));
    struct Case {
        const char* name;
        bool programMove; // DoMove(-1) by the program instead of a drag
        bool setStart;    // Grundstellung instead of SetPosition
    };
    const Case cases[] = {
        {"drag, live move", false, false},
        {"drag, new game", false, true},
        {"program move, live move", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.SetPosition(s, z);
        board.OnMoveTry = [](TBrett*) { return true; };
        QSignalSpy done(&board, &TBrett::OnMoveDone);
        // A promotion argument of -1 opens the same window a drag does.
        if (c.programMove)
            board.DoMove(b7, b8, false, -1);
        else
            drag(board, b7, b8);
        // Held in a QPointer because the closed window is deleted through the event loop.
        QPointer<PromotionWindow> w = board.pendingPromotion();
        ASSERT_TRUE(w);
        if (c.setStart)
            board.setGrundstellung(true);
        else
            board.SetPosition(after, afterZug);
        // The window closed with the change; a click that was already on
        // its way finds nothing to do.
        EXPECT_EQ(board.pendingPromotion(), nullptr);
        if (w) {
            EXPECT_FALSE(w->isVisible());
            // A click on the closed window's queen button must not complete the old move.
            w->button(3)->click();
        }
        EXPECT_EQ(done.count(), 0);
        const TSchachbrett expected = c.setStart ? qv::chess::StartBoard : after;
        EXPECT_EQ(stellung(), expected);
        // The set position wins, with White to move as given.
        EXPECT_EQ(zug().SideToMove, 1);
        EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));
        // Runs the pending deferred deletions, so the closed window is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

TEST_F(BrettTest, SchalterGivesSignedCodesForBothColours)
{
    struct Case {
        int index;
        int setupMode;
        int promotion;
        int setup;
    };
    // In these cases indices 2 and 4 give White's positive codes and 8, 9 and 11 Black's negative
    // ones; setupMode picks whether a click sets the promotion or the setup piece.
    const Case cases[] = {{4, 0, 4, 0}, {11, 0, -5, 0}, {8, 0, -2, 0}, {9, 1, 0, -3}, {2, 1, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SetupPiece = c.setupMode;
        PromotionChoice = 0;
        // A switch on its own, with no board, changes only the globals.
        TSchalter button(c.index);
        button.click();
        EXPECT_EQ(PromotionChoice, c.promotion);
        EXPECT_EQ(SetupPiece, c.setup);
    }
}

TEST_F(BrettTest, SetupClicksPlaceRemoveAndCyclePieces)
{
    // false gives an empty board to place pieces on.
    board.setGrundstellung(false);
    // 5 is the queen code, as the promotion test shows.
    SetupPiece = 5;
    QSignalSpy edited(&board, &TBrett::positionEdited);
    struct Step {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        int expectedOnD4;
        int expectedSetupPiece;
    };
    const Step steps[] = {
        {"left places", Qt::LeftButton, Qt::NoModifier, 5, 5},
        {"left on the same piece removes", Qt::LeftButton, Qt::NoModifier, 0, 5},
        {"right places the other colour", Qt::RightButton, Qt::NoModifier, -5, 5},
        {"right again removes it", Qt::RightButton, Qt::NoModifier, 0, 5},
        {"left again", Qt::LeftButton, Qt::NoModifier, 5, 5},
        {"ctrl left empties", Qt::LeftButton, Qt::ControlModifier, 0, 5},
        {"ctrl right cycles", Qt::RightButton, Qt::ControlModifier, 0, 4},
        {"next piece is the knight", Qt::LeftButton, Qt::NoModifier, 4, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        click(board, d4, s.button, s.mods);
        EXPECT_EQ(stellung()[d4], s.expectedOnD4);
        EXPECT_EQ(SetupPiece, s.expectedSetupPiece);
    }
    // Seven of the eight clicks change d4; the ctrl-right step only changes the setup piece, so it
    // emits no positionEdited.
    EXPECT_EQ(edited.count(), 7);
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));

    // The full cycle comes back to the king after the Black pawn.
    std::vector<int> seen;
    // Each step moves to the next piece: 5 went to 4 above, -2 goes to -1, and after Black's pawn
    // -1 comes White's king 6, then 5.
    SetupPiece = -2;
    for (int i = 0; i < 3; ++i) {
        click(board, d4, Qt::RightButton, Qt::ControlModifier);
        seen.push_back(SetupPiece);
    }
    EXPECT_EQ(seen, (std::vector<int>{-1, 6, 5}));
}

TEST_F(BrettTest, SetupModeNeedsNoRulesAndNoMoveHandler)
{
    SetupPiece = 6;
    // Moving is switched off and no OnMoveTry is set, yet a setup click still places the king.
    board.setZiehenmoeglich(false);
    click(board, d4, Qt::LeftButton);
    EXPECT_EQ(stellung()[d4], 6);
}

TEST_F(BrettTest, GroesseBounds)
{
    struct Case {
        int value;
        int expected;
    };
    // Values from 10 to 99 are kept; the others map as listed, here 120 to 32, 100 to 10, 9 and
    // -40 to 40, and -128 to 99. In each case widget and picture are eight cells square, so 33
    // gives 264 by 264 pixels.
    const Case cases[] = {{120, 32}, {-40, 40}, {9, 40},    {10, 10},
                          {100, 10}, {99, 99},  {-128, 99}, {33, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        board.setGroesse(c.value);
        EXPECT_EQ(board.Groesse(), c.expected);
        EXPECT_EQ(board.size(), QSize(8 * c.expected, 8 * c.expected));
        EXPECT_EQ(board.picture().size(), QSize(8 * c.expected, 8 * c.expected));
    }
    // Dragging still hits the right squares after a resize.
    board.OnMoveTry = [](TBrett*) { return true; };
    // A drag after the last resize, to 33, must still hit e2 and e4.
    drag(board, e2, e4);
    EXPECT_EQ(stellung()[e4], 1);
}

TEST_F(BrettTest, UserPieceSetsAreCheckedAndFallBackToWinboardF33)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a white BMP of the given size and returns its path.
    auto write = [&](const char* name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    };
    // 240 by 40 is accepted with a cell of 20; 200 by 40 is refused, and 240 by 18 falls below the
    // minimum cell of 10.
    const QString good = write("good.bmp", 240, 40);
    const QString narrow = write("narrow.bmp", 200, 40);
    const QString tiny = write("tiny.bmp", 240, 18);
    const QString broken = dir.filePath(QStringLiteral("broken.bmp"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }

    struct Case {
        const char* name;
        QString file;
        const char* message; // null: accepted
        TFigurenset figuren;
    };
    // Each refusal here reports one message, clears the user file name and falls back to the
    // built-in set with cell 33.
    const Case cases[] = {
        {"cell 20 accepted", good, nullptr, TFigurenset::User},
        {"too narrow", narrow, "Ungültige Maße der Bitmap.", TFigurenset::WinboardF33},
        {"cell below 10", tiny, "Ungültige Maße der Bitmap.", TFigurenset::WinboardF33},
        {"unreadable", broken, "Bitmap konnte nicht geladen werden.", TFigurenset::WinboardF33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from another set, so the fallback can be seen.
        board.setFiguren(TFigurenset::WinboardF40);
        errors.clear();
        const bool ok = board.setUserFiguren(c.file);
        EXPECT_EQ(ok, c.message == nullptr);
        EXPECT_EQ(board.Figuren(), c.figuren);
        if (c.message) {
            EXPECT_EQ(errors, QStringList{QString::fromUtf8(c.message)});
            EXPECT_TRUE(board.UserFiguren().isEmpty());
            EXPECT_EQ(board.pieceCellSize(), 33);
        } else {
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(board.UserFiguren(), c.file);
            EXPECT_EQ(board.pieceCellSize(), 20);
        }
    }

    errors.clear();
    board.setFiguren(TFigurenset::WinboardF40);
    // A missing file gives its own message and leaves the current set untouched, unlike the
    // failures above.
    EXPECT_FALSE(board.setUserFiguren(dir.filePath(QStringLiteral("missing.bmp"))));
    EXPECT_EQ(errors, QStringList{QStringLiteral("File not found.")});
    EXPECT_EQ(board.Figuren(), TFigurenset::WinboardF40);
}

TEST_F(BrettTest, BuiltInSetsFollowFigurenAndClearTheUserName)
{
    const TFigurenset sets[] = {
        TFigurenset::F32,         TFigurenset::WinboardF21, TFigurenset::WinboardF25,
        TFigurenset::WinboardF29, TFigurenset::WinboardF33, TFigurenset::WinboardF37,
        TFigurenset::WinboardF40, TFigurenset::WinboardF45, TFigurenset::WinboardF49,
        TFigurenset::WinboardF54, TFigurenset::WinboardF58, TFigurenset::WinboardF64,
        TFigurenset::WinboardF72, TFigurenset::WinboardF80};
    for (TFigurenset s : sets) {
        // Each built-in set takes the cell size FigurenGroesse gives for it.
        SCOPED_TRACE(FigurenGroesse(s));
        board.setFiguren(s);
        EXPECT_EQ(board.Figuren(), s);
        EXPECT_EQ(board.pieceCellSize(), FigurenGroesse(s));
    }
    // An image can also be assigned directly; the wooden set gives cells of 80.
    EXPECT_TRUE(board.AssignPieceBitmap(WoodenPieceSet(), TFigurenset::User));
    EXPECT_EQ(board.Figuren(), TFigurenset::User);
    EXPECT_EQ(board.pieceCellSize(), 80);
    // A 100-by-40 image is refused and the previous cell size stays.
    EXPECT_FALSE(board.AssignPieceBitmap(QImage(100, 40, QImage::Format_RGB32), TFigurenset::User));
    EXPECT_EQ(board.pieceCellSize(), 80);
}

TEST_F(BrettTest, Chess960CastlingGestures)
{
    TSchachbrett s;
    TZug z;
    // King on b1 and rooks on a1 and h1, with White's castlings allowed.
    ASSERT_TRUE(fromFen("4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", s, z));
    TFischerInfo fi;
    fi.Active = 1;
    fi.WhiteQueenRook = a1;
    fi.WhiteKingRook = h1;
    fi.WhiteKing = b1;
    fi.BlackKing = 95;
    // fi is passed by address and lives until the end of the test.
    board.setFischerInfo(&fi);

    struct Case {
        const char* name;
        int dropOn;
        Qt::KeyboardModifiers mods;
        int askedTo;
        int kingOn, rookOn;
        qv::chess::Castling castleKind;
    };
    // A king dropped on its own rook castles to that side: king to g1 (27) and rook to f1 (26), or
    // king to c1 (23) and rook to d1 (24). With Ctrl the king is dropped on its target square
    // instead.
    const Case cases[] = {
        {"onto the king-side rook", h1, Qt::NoModifier, 27, 27, 26,
         qv::chess::Castling::KingSide960},
        {"onto the queen-side rook", a1, Qt::NoModifier, 23, 23, 24,
         qv::chess::Castling::QueenSide960},
        {"ctrl drops on the target", 27, Qt::ControlModifier, 27, 27, 26,
         qv::chess::Castling::KingSide960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.SetPosition(s, z);
        TZug asked;
        board.OnMoveTry = [&](TBrett* sender) {
            sender->GetZug(asked);
            return true;
        };
        drag(board, b1, c.dropOn, c.mods);
        EXPECT_EQ(asked.FromSq, b1);
        EXPECT_EQ(asked.ToSq, c.askedTo);
        EXPECT_EQ(asked.CastleKind, qv::chess::Castling::KingSide960);
        EXPECT_EQ(stellung()[c.kingOn], 6);
        EXPECT_EQ(stellung()[c.rookOn], 2);
        EXPECT_EQ(stellung()[b1], 0);
        EXPECT_EQ(zug().CastleKind, c.castleKind);
        // After the castle the rights under mask 0x06 are gone.
        EXPECT_EQ(zug().CastleRights & 0x06, 0);
    }

    // Without the right the drop on the own rook is just a drop on an own
    // piece: refused before the owner is asked.
    z.CastleRights = 0;
    board.SetPosition(s, z);
    int asked = 0;
    board.OnMoveTry = [&](TBrett*) {
        ++asked;
        return true;
    };
    drag(board, b1, h1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(stellung()[b1], 6);
}

TEST_F(BrettTest, ClickWithSuggestionMakesTheMove)
{
    // With suggestions on, OnMovePart gives the square that goes with the clicked one, 0 for none.
    board.setZugVorschlagen(true);
    int partAsked = 0;
    board.OnMovePart = [&](TBrett*, int square) {
        ++partAsked;
        return square == e2 ? e4 : 0;
    };
    board.OnMoveTry = [](TBrett*) { return true; };
    click(board, e2, Qt::LeftButton);
    // One click, one question: e2 is answered with e4 and the move is made at once.
    EXPECT_EQ(partAsked, 1);
    EXPECT_EQ(stellung()[e4], 1);
    EXPECT_EQ(stellung()[e2], 0);
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));

    // A position arriving between press and release takes the frame away.
    board.OnMovePart = [](TBrett*, int) { return 45; };
    sendMouse(&board, QEvent::MouseButtonPress, board.squareCentre(97), Qt::LeftButton);
    board.SetPosition(stellung(), zug());
    sendMouse(&board, QEvent::MouseButtonRelease, board.squareCentre(97), Qt::LeftButton);
    // The new position removed the frame, so the release leaves a picture like a fresh board.
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));

    // Clicking an empty target square brings the suggested piece to it.
    board.OnMovePart = [](TBrett*, int square) { return square == 76 ? 97 : 0; }; // f6: Ng8
    click(board, 76, Qt::LeftButton);
    // After 1.e4 Black is to move: the knight, -4, goes from g8 to f6.
    EXPECT_EQ(stellung()[76], -4);
    EXPECT_EQ(stellung()[97], 0);
}

TEST_F(BrettTest, ProgramMovesShareTheRulesBookkeeping)
{
    struct Case {
        const char* name;
        const char* fen;
        int from, to;
        std::vector<std::pair<int, int>> expect; // square, piece
    };
    // Castling e1-g1 also moves the rook from h1 to f1; en passant d5xe6 removes the pawn on e5
    // (65); the promotion piece 3 is taken as given.
    const Case cases[] = {
        {"castling moves the rook",
         "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
         25,
         27,
         {{27, 6}, {26, 2}, {28, 0}}},
        {"en passant removes the pawn",
         "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1",
         64,
         75,
         {{75, 1}, {65, 0}, {64, 0}}},
        {"given promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", b7, b8, {{b8, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSchachbrett s;
        TZug z;
        ASSERT_TRUE(fromFen(c.fen, s, z));
        board.SetPosition(s, z);
        // The last argument is the promotion piece, 3 for the b8 case and 0 otherwise.
        board.DoMove(c.from, c.to, false, c.to == b8 ? 3 : 0);
        for (auto [sq, piece] : c.expect)
            EXPECT_EQ(stellung()[sq], piece) << sq;
        // Each program move also hands the turn to Black.
        EXPECT_EQ(zug().SideToMove, -1);
        EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));
    }
}

TEST_F(BrettTest, AnimatedProgramMoveEndsCleanly)
{
    board.setAnimation(1);
    board.DoMove(28 - 1, 46, false, 0); // g1-f3
    // The animation runs in the event loop; the position is the new one at once.
    EXPECT_EQ(stellung()[46], 4);
    // Polls the event loop until the animation ends; the board must then be enabled again and
    // match a fresh drawing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.isAnimating(); }, 5000));
    EXPECT_TRUE(board.isEnabled());
    EXPECT_EQ(board.picture(), freshPicture(stellung(), zug()));
}

TEST_F(BrettTest, AnimationLeavesTheEventLoopRunningAndEndsOnANewPosition)
{
    board.setAnimation(20);
    board.DoMove(28 - 1, 46, false, 0); // g1-f3: 21 steps of 20 ms
    EXPECT_TRUE(board.isAnimating());
    // The board takes no input while a piece is under way.
    EXPECT_FALSE(board.isEnabled());
    // The moving piece is drawn per frame, not into the picture: there g1 is
    // already empty and f3 still shows what stood there.
    TSchachbrett lifted = qv::chess::StartBoard;
    // 27 is g1.
    lifted[27] = 0;
    EXPECT_EQ(board.picture(), freshPicture(lifted, zug()));

    // A queued call runs while the piece is under way.
    bool ran = false;
    // The queued call runs in processEvents, so the animation goes through the normal event loop
    // and does not block it.
    QMetaObject::invokeMethod(
        &board, [&] { ran = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(board.isAnimating());

    // A second move ends the first (drawn complete) and starts its own; a
    // position arriving then ends that one.
    board.DoMove(85, 65, false, 0); // e7-e5
    EXPECT_TRUE(board.isAnimating());
    // The first move is finished at once, with the knight on f3.
    EXPECT_EQ(stellung()[46], 4);
    TSchachbrett s;
    TZug z;
    ASSERT_TRUE(fromFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", s, z));
    board.SetPosition(s, z);
    // Setting a position stops the animation and enables the board again.
    EXPECT_FALSE(board.isAnimating());
    EXPECT_TRUE(board.isEnabled());
    EXPECT_EQ(board.picture(), freshPicture(s, z));
    QTest::qWait(60); // the stopped animation sends nothing more
    EXPECT_EQ(board.picture(), freshPicture(s, z));
}

TEST_F(BrettTest, SettersReplaceHalfThePositionAndRepaint)
{
    TSchachbrett s;
    TZug z;
    ASSERT_TRUE(fromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", s, z));
    // SetStellung replaces the squares and leaves the move state alone; SetZug does the reverse.
    board.SetStellung(s);
    EXPECT_EQ(stellung(), s);
    EXPECT_EQ(board.picture(), freshPicture(s, zug()));
    // Black to move.
    z.SideToMove = -1;
    board.SetZug(z);
    EXPECT_EQ(zug(), z);
    EXPECT_EQ(stellung(), s);
}

TEST_F(BrettTest, PositionArrivingDuringADragEndsItCleanly)
{
    board.OnMoveTry = [](TBrett*) { return true; };
    sendMouse(&board, QEvent::MouseButtonPress, board.squareCentre(e2), Qt::LeftButton);
    // The drag is under way, over e3 (45), when the new position arrives.
    sendMouse(&board, QEvent::MouseMove, board.squareCentre(45), Qt::NoButton);
    TSchachbrett s;
    TZug z;
    ASSERT_TRUE(fromFen("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2", s, z));
    board.SetPosition(s, z);
    sendMouse(&board, QEvent::MouseMove, board.squareCentre(e4), Qt::NoButton);
    sendMouse(&board, QEvent::MouseButtonRelease, board.squareCentre(e4), Qt::LeftButton);
    // The release on e4 no longer moves anything: the position is the one that was set.
    EXPECT_EQ(stellung(), s);
    EXPECT_EQ(board.picture(), freshPicture(s, z));
}

TEST_F(BrettTest, GrundstellungFiresOnNewPosition)
{
    QSignalSpy spy(&board, &TBrett::OnNewPosition);
    // false empties the board and emits OnNewPosition once.
    board.setGrundstellung(false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(3).toInt(), 1);
    EXPECT_EQ(stellung(), qv::chess::EmptyBoard);
    // The empty board still reports side 1 and rights 0x1F.
    EXPECT_EQ(zug().CastleRights, 0x1F);
    EXPECT_EQ(zug().SideToMove, 1);
    // true gives the start position again.
    board.setGrundstellung(true);
    EXPECT_EQ(stellung(), qv::chess::StartBoard);
    EXPECT_EQ(board.picture(), freshPicture(qv::chess::StartBoard, zug()));
}

TEST_F(BrettTest, MarksSitInsideTheSquareAndClearAgain)
{
    const QImage clean = board.picture();
    board.MarkSquare(e2, Qt::red);
    board.MarkSquare(e4, Qt::red);
    // squareRect counts the 64 squares from a1 along each rank, so e2 is 8 + 4 = 12.
    const QRect r = board.squareRect(12); // e2, White at the bottom
    const QImage& p = board.picture();
    // The mark is a band two pixels wide, one pixel inside the edge: left + 1 and left + 2 are
    // red, the edge and left + 3 are not; on the right, right - 1 is red and the edge pixel is
    // not.
    EXPECT_EQ(p.pixelColor(r.left() + 1, r.center().y()), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(r.left() + 2, r.center().y()), QColor(Qt::red));
    EXPECT_NE(p.pixelColor(r.left(), r.center().y()), QColor(Qt::red));
    EXPECT_NE(p.pixelColor(r.left() + 3, r.center().y()), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(r.right() - 1, r.top() + 5), QColor(Qt::red));
    EXPECT_NE(p.pixelColor(r.right(), r.top() + 5), QColor(Qt::red));
    EXPECT_EQ(board.squareAtPoint(board.squareCentre(e4)), e4);
    // A point off the board maps to square 0.
    EXPECT_EQ(board.squareAtPoint(QPoint(-1, 5)), 0);
    board.ClearMarks();
    // ClearMarks gives back exactly the unmarked picture.
    EXPECT_EQ(board.picture(), clean);
}

TEST_F(BrettTest, CopyFenToClipboard)
{
    // A new board holds the start position, whose FEN goes to the clipboard.
    board.CopyFenToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
}

} // namespace
