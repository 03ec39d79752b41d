// The correspondence game window with a long game: opening a 300-ply game
// from its move file (read, replay, notation, board; goal under 30 ms) and
// the refresh that brings one new move (goal under 5 ms), each until the
// window is painted (into an image, offscreen).
//   build/bin/bench_gamewindow

#include "app/secretstore.h"
#include "app/settings.h"
#include "chess/movegen.h"
#include "chess/rules.h"
#include "chess/schachbrett.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/game/gamelines.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace qv;

namespace {

// A legal game of `plies` moves that neither ends nor repeats early: a fixed
// random walk that avoids mating, stalemating and capturing kings' last
// defenders (captures are taken rarely so material stays on the board).
std::vector<std::string> longGame(int plies)
{
    // The fixed seed makes the walk, and with it the move file, the same on every run.
    std::mt19937 rng(7);
    chess::TSchachbrett board = chess::StartBoard;
    chess::TZug zug;
    zug.CastleRights = 0x1E;
    zug.SideToMove = 1;
    std::vector<std::string> lines;
    while (int(lines.size()) < plies) {
        chess::MoveList legal;
        chess::GenerateLegalMoves(board, zug, nullptr, legal);
        std::vector<chess::Move> quiet;
        for (const chess::Move& m : legal) {
            // Only moves to an empty square without promotion are candidates.
            if (board[m.to] != 0 || m.promotion != 0) continue;
            chess::TSchachbrett b = board;
            chess::TZug z = zug;
            // Each candidate is played on a copy and kept only if the game still goes on
            // afterwards, so the walk never reaches an ended position.
            chess::MakeMove(b, z, m.from, m.to, 0, false, nullptr);
            if (chess::GameState(b, z) == chess::kPlayOn) quiet.push_back(m);
        }
        // With no candidate left the walk stops, and the list is shorter than plies.
        if (quiet.empty()) break;
        const chess::Move m = quiet[rng() % quiet.size()];
        chess::MakeMove(board, zug, m.from, m.to, 0, false, nullptr);
        // Each line is the move code followed by a fixed suffix in the move file's line form.
        lines.push_back(ui::MoveCodeOf(m.from, m.to, QLatin1Char('0')).toStdString() +
                        ";0d 01:00;;;");
    }
    return lines;
}

struct Fixture {
    Fixture()
    {
        state.DataRoot = dir.path();
        state.settings.DIR = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.iniPath = dir.filePath(QStringLiteral("quorvel.ini"));
        QString failed;
        state.createDirectories(&failed);
        session = std::make_unique<net::ClientSession>(state);
        session->loadLists();
        form = std::make_unique<ui::TForm1>(state, &secrets);
        ui::CreateGameWindows(*form, *session);
        // The game is built once per process; the benchmarks use its first 299 or 300 plies.
        moves = longGame(301);
    }
    // Writes the first count plies as the move file of game 100001 and sets aktanzzug to match.
    // The store entry is created only on the first call, and computeDerived runs after the change
    // so derived values follow the new move count.
    void setMoves(int count)
    {
        std::vector<std::string> lines(moves.begin(), moves.begin() + count);
        store::SaveMoveFile(session->store().dataDir(), lines, "100001", true);
        store::TSpieleObj* g = session->store().OwnGames.find("100001");
        if (!g) {
            g = &session->store().OwnGames.add("100001");
            g->fields.setCharacter("farbe", 'W');
            g->fields.setText("gegner", "demo2");
            g->fields.setText("namew", "demo1");
            g->fields.setText("names", "demo2");
            g->fields.setText("ergebnis", "*");
        }
        g->fields.setInteger("aktanzzug", count);
        g->computeDerived();
    }
    // Both benchmarks read the game window of slot 1.
    ui::TfrmSchach1* window() { return ui::GameWindowOfSlot(1); }
    void paint()
    {
        // A new image is allocated only when the window size differs from the last paint.
        if (image.size() != window()->size())
            image = QImage(window()->size(), QImage::Format_ARGB32_Premultiplied);
        window()->render(&image);
    }

    QTemporaryDir dir;
    app::AppState state;
    app::MemorySecretStore secrets;
    std::unique_ptr<net::ClientSession> session;
    std::unique_ptr<ui::TForm1> form;
    std::vector<std::string> moves;
    QImage image;
};

// Made on first use and dropped before the application object goes.
std::unique_ptr<Fixture>& fixtureHolder()
{
    // A static pointer so that main can reset it while the application object still exists.
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    if (!fixtureHolder()) fixtureHolder() = std::make_unique<Fixture>();
    return *fixtureHolder();
}

void BM_Open300PlyGame(benchmark::State& state)
{
    // The fixture is shared by both benchmarks, so the game entry and move file persist between
    // them.
    Fixture& f = fixture();
    f.setMoves(300);
    for (auto _ : state) {
        ui::OpenStoredGame(*f.session, QStringLiteral("100001"), false);
        f.paint();
        // The length check and the close are untimed; closing makes every iteration open the game
        // from scratch.
        state.PauseTiming();
        if (f.window()->Zugliste().size() != 300)
            state.SkipWithError("the game did not open whole");
        f.window()->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open300PlyGame)->Unit(benchmark::kMillisecond);

void BM_RefreshOneNewMove(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed setup opens the game at 299 plies, then writes the 300th ply to the file before
        // the signal announces it.
        f.setMoves(299);
        ui::OpenStoredGame(*f.session, QStringLiteral("100001"), false);
        f.setMoves(300);
        state.ResumeTiming();
        Q_EMIT f.session->games().gameMovesArrived(QStringLiteral("100001"), true);
        f.paint();
        state.PauseTiming();
        // appliedMoves equal to 1 shows the window added only the new move.
        if (f.window()->Zugliste().size() != 300 || f.window()->appliedMoves() != 1)
            state.SkipWithError("the refresh did not apply exactly one move");
        f.window()->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshOneNewMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Unlike the game list benchmark, this forces the offscreen platform even when one is already
    // set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture owns widgets, so it is destroyed here, before the QApplication leaves scope.
    fixtureHolder().reset();
    return 0;
}
