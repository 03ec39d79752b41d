// The test board without a server: filling it from a FEN or a game text,
// turning it, mate and reset, the five free windows, saving to PGN and the
// built-in engine's suggestion.

#include "app/language.h"
#include "app/settings.h"
#include "chess/fen.h"
#include "net/clientsession.h"
#include "store/pgn.h"
#include "ui/aux/frmschachprobe.h"
#include "ui/main/dialogs.h"
#include "ui/main/windowslots.h"
#include "widgets/brett.h"
#include "widgets/engineadapter.h"
#include "widgets/notation.h"
#include "widgets/uciengine.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

// A complete PGN game with CRLF line ends whose last move mates, written with D for the queen; the
// mate and saving tests open it.
constexpr const char* kFoolsMate =
    "[Event \"?\"]\r\n[White \"w\"]\r\n[Black \"s\"]\r\n[Result \"0-1\"]\r\n\r\n"
    "1. f3 e5 2. g4 Dh4# 0-1";

class TestBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads the built-in table at index 0, so the dialog texts checked below, such as "Fehler
        // fen", come out exactly as written.
        app::LanguageTable& table = app::Language();
        table.clear();
        table.LanguageIndex = 0;
        table.LoadLanguageTable(app::BuiltinLanguageLines());
        // Data and settings directories point into the temporary directory, so each test writes
        // only there.
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        // Every dialog is answered Ok at once and its text kept in said, so no modal box blocks
        // the test and the messages can be compared.
        SetDialogResponder([this](const QString& text, QMessageBox::StandardButtons) {
            said << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // TestWindowSlots outlive a single test: windows still open are deleted and each slot is
        // reset, so the next test again finds all five free.
        for (auto& slot : TestWindowSlots) {
            delete slot.window.data();
            slot = {};
        }
        SetDialogResponder({});
        app::Language().clear();
    }
    std::unique_ptr<TfrmSchachProbe> board()
    {
        auto w = std::make_unique<TfrmSchachProbe>(*session);
        return w;
    }
    // Counts occupied squares over the 64 playing squares only, mapped with Sq64To120, so the
    // border entries of the 120-entry board are left out.
    static int pieces(const widgets::TBrett& b)
    {
        chess::TSchachbrett s;
        b.GetStellung(s);
        int n = 0;
        for (int i = 0; i < 64; ++i)
            n += s[chess::Sq64To120(i)] != 0;
        return n;
    }

    QTemporaryDir dir;
    app::AppState state;
    std::unique_ptr<net::ClientSession> session;
    QStringList said;
};

TEST_F(TestBoard, FenOrGameTextAndTheOrientation)
{
    auto w = board();
    w->ZeigeTestbrett(QStringLiteral("anna"), QStringLiteral("bert"), false,
                      QStringLiteral("4k3/8/8/8/8/8/4P3/4K3 b - - 0 37"), QString(), false);
    // Black king, White king and White pawn make three pieces.
    EXPECT_EQ(pieces(*w->board()), 3);
    EXPECT_FALSE(w->WeissUnten());
    EXPECT_FALSE(w->whiteMarkerShown());
    // Black at the bottom: the letters run H to A, the digits 1 to 8 from the top.
    EXPECT_EQ(w->fileLabel(0), QStringLiteral("H"));
    EXPECT_EQ(w->fileLabel(7), QStringLiteral("A"));
    EXPECT_EQ(w->rankLabel(0), QStringLiteral("1"));
    EXPECT_EQ(w->rankLabel(7), QStringLiteral("8"));
    // Fullmove 37 with Black to move gives the number text "37...".
    EXPECT_EQ(w->notation()->NextMoveNumberText(), QStringLiteral("37..."));
    w->Drehen();
    EXPECT_TRUE(w->WeissUnten());
    EXPECT_EQ(w->fileLabel(0), QStringLiteral("A"));
    EXPECT_EQ(w->rankLabel(0), QStringLiteral("8"));

    // An impossible position: the message, then an empty board.
    said.clear();
    // Nine squares in one rank and only four ranks: the text cannot be read at all.
    w->ZeigeTestbrett(QString(), QString(), true, QStringLiteral("rnbqkbnr/pppppppp/9/8 w"),
                      QString(), true);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], QStringLiteral("Fehler fen"));
    EXPECT_EQ(pieces(*w->board()), 0);
    chess::TSchachbrett s;
    w->board()->GetStellung(s);
    // The board is emptied, not wiped: the border entries at both ends of the array are still in
    // place.
    EXPECT_EQ(s[0], chess::kBorder);
    EXPECT_EQ(s[119], chess::kBorder);

    // Readable but impossible positions are refused the same way.
    const char* impossible[] = {
        "8/8/8/8/8/8/8/8 w - - 0 1",       // no kings
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",  // two white kings
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",  // a pawn on the first rank
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", // Black, not to move, in check
    };
    for (const char* fen : impossible) {
        said.clear();
        w->ZeigeTestbrett(QString(), QString(), true, QString::fromLatin1(fen), QString(), true);
        EXPECT_EQ(said, QStringList{QStringLiteral("Fehler fen")}) << fen;
        EXPECT_EQ(pieces(*w->board()), 0) << fen;
    }
}

TEST_F(TestBoard, MateOnOpeningMateOnTheBoardAndReset)
{
    auto w = board();
    w->ZeigeTestbrett(QStringLiteral("w"), QStringLiteral("s"), true, QString(),
                      QString::fromLatin1(kFoolsMate), true);
    // A game that opens already mated reports "Schach Matt", while a mate played on the board
    // further down reports "Matt".
    EXPECT_EQ(w->statusText(), QStringLiteral("Schach Matt"));
    EXPECT_FALSE(w->checkText().isEmpty());
    EXPECT_TRUE(w->notation()->GameText().contains(QStringLiteral("h4#")));

    // Reset shows the opening state again, orientation included.
    w->Drehen();
    // reset returns to the state of the last ZeigeTestbrett call: the mated game, and White at the
    // bottom again after the turn.
    w->reset();
    EXPECT_EQ(w->statusText(), QStringLiteral("Schach Matt"));
    EXPECT_TRUE(w->WeissUnten());

    // From the start: 1.e4, 1...f6 2.d4 g5 3.Dh5#.
    w->ZeigeTestbrett(QString(), QString(), true,
                      QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
                      QString(), true);
    // From and to squares in the 120-square numbering, e2-e4 being 35 to 55; the last pair is the
    // queen from d1 to h5.
    const std::pair<int, int> moves[] = {{35, 55}, {86, 76}, {34, 54}, {87, 67}, {24, 68}};
    for (const auto& [from, to] : moves)
        ASSERT_TRUE(w->playMove(from, to));
    EXPECT_FALSE(w->playMove(21, 41)); // the game is over
    EXPECT_EQ(w->statusText(), QStringLiteral("Matt"));
    EXPECT_TRUE(w->notation()->GameText().contains(QStringLiteral("h5#")));
    w->reset();
    // Reset after played moves goes back to the loaded start position with its 32 pieces and an
    // empty notation.
    EXPECT_EQ(pieces(*w->board()), 32);
    EXPECT_TRUE(w->statusText().isEmpty());
    EXPECT_FALSE(w->notation()->model().hasMoves());
}

TEST_F(TestBoard, FiveFreeWindowsAndTheirSlots)
{
    std::vector<QPointer<TfrmSchachProbe>> windows;
    for (int i = 0; i < 5; ++i) {
        // Each new empty board takes the next slot, numbered from 1.
        windows.emplace_back(OpenEmptyTestBoard(*session));
        ASSERT_TRUE(windows.back());
        EXPECT_EQ(windows.back()->TestSlot(), i + 1);
    }
    // A sixth free board is refused with a message and no window.
    EXPECT_EQ(OpenFreeTestBoard(session.get(), QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1")),
              nullptr);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.last(), QStringLiteral("Sie haben schon 5 freie Testfenster auf"));
    windows[2]->close();
    // The closed window is deleted through the event loop, so the test waits until the QPointer
    // turns null before it checks the slot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows[2].isNull(); }, 2000));
    EXPECT_FALSE(TestWindowSlots[2].inUse);
    TfrmSchachProbe* again =
        OpenFreeTestBoard(session.get(), QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1"));
    ASSERT_TRUE(again);
    // The freed slot is reused: the new window gets slot 3 rather than a sixth one.
    EXPECT_EQ(again->TestSlot(), 3);
    EXPECT_TRUE(again->windowTitle().contains(QStringLiteral("FEN: 8/8/8/8/8/8/8/K6k")));
}

TEST_F(TestBoard, SavingAppendsToThePgnFile)
{
    auto w = board();
    w->ZeigeTestbrett(QStringLiteral("w"), QStringLiteral("s"), true, QString(),
                      QString::fromLatin1(kFoolsMate), true);
    const QString file = dir.filePath(QStringLiteral("test.pgn"));
    ASSERT_TRUE(w->saveAsPgn(file));
    // Each save appends another copy of the game instead of replacing the file, so two saves count
    // two games.
    ASSERT_TRUE(w->saveAsPgn(file));
    EXPECT_EQ(store::CountPgnGames(file.toStdString()), 2);
    // A database works the same way through the store.
    const QString db = dir.filePath(QStringLiteral("test.ccf"));
    // A .ccf name goes to the store's database format; TPGN opens it and finds the one game.
    ASSERT_TRUE(w->saveAsPgn(db));
    store::TPGN pgn;
    ASSERT_TRUE(pgn.setFileName(db.toStdString()));
    EXPECT_EQ(pgn.gameCount(), 1);
    // A file that cannot be written is a failure, not a success.
    EXPECT_FALSE(w->saveAsPgn(dir.filePath(QStringLiteral("no/such/dir/x.pgn"))));
}

TEST_F(TestBoard, BuiltInEngineSuggestsTheMate)
{
    auto w = board();
    w->ZeigeTestbrett(QString(), QString(), true,
                      QStringLiteral("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"), QString(), true);
    // The built-in analysis runs in the background; the test polls for up to a minute until the
    // engine stops.
    w->startBuiltInAnalysis();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->engine()->running(); }, 60000));
    // Ta8 is the back-rank mate, written with T for the rook as in the notation used here.
    EXPECT_TRUE(w->engineText().contains(QStringLiteral("Ta8"))) << w->engineText().toStdString();
}

} // namespace

namespace {

TEST_F(TestBoard, UciEngineIsNotGivenChess960Positions)
{
    // Skips when no engine is found at the default path.
    if (widgets::DefaultUciEnginePath(QString()).isEmpty())
        GTEST_SKIP() << "stockfish is not installed (apt install stockfish); skipped";
    auto w = board();
    w->ZeigeTestbrett(QString(), QString(), true,
                      QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
                      QString(), true);
    // Chess960 data marking the usual corner rooks and e-file kings of the start position: squares
    // 21, 28, 25 and 91, 98, 95.
    chess::TFischerInfo fi;
    fi.Active = 1;
    fi.WhiteQueenRook = 21;
    fi.WhiteKingRook = 28;
    fi.WhiteKing = 25;
    fi.BlackQueenRook = 91;
    fi.BlackKingRook = 98;
    fi.BlackKing = 95;
    w->setC960Daten(fi);
    w->startUci();
    // Waits for the UCI output to mention Chess960, then checks that no analysis info arrived, so
    // the position was not sent to the engine.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->uciText().contains(QStringLiteral("Chess960")); }, 30000))
        << w->uciText().toStdString();
    EXPECT_FALSE(w->uci()->lastInfo().has_value());
    w->stopUci();
}

} // namespace
