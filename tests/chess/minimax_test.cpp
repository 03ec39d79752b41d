#include "chess/minimax.h"

#include "chess/fen.h"
#include "chess/rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv::chess {
namespace {

struct Position {
    TSchachbrett board = EmptyBoard;
    TZug zug;
    TFischerInfo fischer;
};

Position fromFen(const std::string& fen, bool chess960 = false)
{
    Position p;
    p.fischer.Active = chess960 ? 1 : 0;
    std::int16_t moveNumber = 1;
    EXPECT_TRUE(ReadFen(fen, p.board, p.zug, chess960 ? &p.fischer : nullptr, moveNumber)) << fen;
    return p;
}

// Square by name, "e4" -> 55.
Square sq(const char* name)
{
    return 10 * (name[1] - '1' + 2) + (name[0] - 'a' + 1);
}

// Collects what an Analyse reports.
struct Outcome {
    TZug zug;
    EngineStatus status = EngineStatus::Normal;
    int stops = 0;
    int schach = 0;
    std::vector<std::string> traces;

    bool traced(const std::string& needle) const
    {
        for (const auto& t : traces)
            if (t.find(needle) != std::string::npos) return true;
        return false;
    }
};

void wire(TMiniMax& engine, Outcome& out)
{
    engine.OnStop = [&out](TMiniMax&, EngineResult r) {
        out.zug = r.zug;
        out.status = r.status;
        ++out.stops;
    };
    engine.OnTrace = [&out](TMiniMax&, const std::string& text) { out.traces.push_back(text); };
    engine.OnSchach = [&out](TMiniMax&) { ++out.schach; };
}

Outcome analyse(const std::string& fen, int depth = 4, bool english = false)
{
    TMiniMax engine;
    engine.English = english;
    Outcome out;
    wire(engine, out);
    const Position p = fromFen(fen);
    EXPECT_TRUE(engine.Analyse(p.board, p.zug, static_cast<std::uint8_t>(depth)));
    EXPECT_EQ(out.stops, 1);
    return out;
}

constexpr const char* kFoolsMate = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
constexpr const char* kStalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

// ---------------------------------------------------------------- end of game

TEST(MiniMax, FoolsMateIsMateAndAnalyseReportsStatus1)
{
    TMiniMax engine;
    const Position p = fromFen(kFoolsMate);
    EXPECT_TRUE(engine.IsMate(p.board, p.zug));
    EXPECT_TRUE(engine.IsCheck(p.board, p.zug));

    const Outcome out = analyse(kFoolsMate);
    EXPECT_EQ(out.status, EngineStatus::Checkmated);
    EXPECT_EQ(out.schach, 1);
    ASSERT_FALSE(out.traces.empty());
    EXPECT_NE(out.traces.back().find("\nMATT!"), std::string::npos) << out.traces.back();
}

TEST(MiniMax, StalemateIsNoMateAndAnalyseReportsStatus2)
{
    TMiniMax engine;
    const Position p = fromFen(kStalemate);
    EXPECT_FALSE(engine.IsMate(p.board, p.zug));
    EXPECT_FALSE(engine.IsCheck(p.board, p.zug));

    const Outcome out = analyse(kStalemate);
    EXPECT_EQ(out.status, EngineStatus::Stalemate);
    EXPECT_EQ(out.schach, 0);
    EXPECT_NE(out.traces.back().find("\nPATT!"), std::string::npos) << out.traces.back();
}

TEST(MiniMax, MateInOneIsPlayedWithStatus4)
{
    struct Case {
        const char* name;
        const char* fen;
        const char* from;
        const char* to;
    } const cases[] = {
        {"back rank, White", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1", "a8"},
        {"fool's mate, Black", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2",
         "d8", "h4"},
        {"smothered, knight", "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", "g5", "f7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = analyse(c.fen);
        EXPECT_EQ(out.status, EngineStatus::MatesInOne);
        EXPECT_EQ(out.zug.FromSq, sq(c.from));
        EXPECT_EQ(out.zug.ToSq, sq(c.to));
        ASSERT_FALSE(out.traces.empty());
        EXPECT_EQ(out.traces.back().substr(0, 5), "Matt\n") << out.traces.back();
    }
}

TEST(MiniMax, MateInTwoIsFoundAtDepth4)
{
    // 1.Ra6! bxa6 2.b7#, and every other defence runs into Rxa7#.
    const Outcome out = analyse("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 4);
    EXPECT_EQ(out.zug.FromSq, sq("a1"));
    EXPECT_EQ(out.zug.ToSq, sq("a6"));
    EXPECT_EQ(out.status, EngineStatus::Normal);
    EXPECT_TRUE(out.traced("Matt in 1")) << out.traces.back();
}

// ---------------------------------------------------------------- reporting

TEST(MiniMax, ScoreReadsFromWhitesSideWhicheverSideMoves)
{
    // The same material edge for White, once with each side to move: the
    // shown score is positive both times.
    for (const char* fen : {"4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", "4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        TMiniMax engine;
        Outcome out;
        wire(engine, out);
        const Position p = fromFen(fen);
        engine.Analyse(p.board, p.zug, 2);
        ASSERT_FALSE(out.traces.empty());
        const std::string& first = out.traces.front();
        EXPECT_EQ(first.rfind("Tiefe: 1  Wert: ", 0), 0u) << first;
        EXPECT_NE(first[16], '-') << first;
        EXPECT_NE(engine.scoreText().front(), '-') << engine.scoreText();
    }
    const Outcome english = analyse("4k3/8/8/3q4/8/8/8/4K3 w - - 0 1", 1, true);
    EXPECT_EQ(english.traces.front().rfind("Depth: 1  Value: -", 0), 0u) << english.traces.front();
}

TEST(MiniMax, ResultCarriesTheMoveAndTheNewState)
{
    // The king must step out of check: both White castling rights go.
    Outcome out = analyse("4k3/8/8/8/8/8/8/r3K2R w K - 0 1", 2);
    EXPECT_EQ(out.zug.FromSq, sq("e1"));
    EXPECT_EQ(out.zug.CastleRights & 0x06, 0);
    EXPECT_EQ(out.zug.SideToMove, -1);
    EXPECT_EQ(out.schach, 1);

    out = analyse("8/P6k/8/8/8/8/8/K7 w - - 0 1", 2);
    EXPECT_EQ(out.zug.FromSq, sq("a7"));
    EXPECT_EQ(out.zug.ToSq, sq("a8"));
    EXPECT_EQ(out.zug.Promotion, kQueen);

    // Winning the loose rook with check reports status 7.
    out = analyse("4k3/8/8/8/r7/8/8/3QK3 w - - 0 1", 4);
    EXPECT_EQ(out.zug.ToSq, sq("a4"));
    EXPECT_EQ(out.zug.Captured, -kRook);
    EXPECT_EQ(out.status, EngineStatus::GivesCheck);
}

TEST(MiniMax, PositionWhereTheKingCanBeTakenIsNotSearched)
{
    // Black is in check with White to move.
    const Outcome out = analyse("4k3/8/8/8/8/8/8/4RK2 w - - 0 1");
    EXPECT_EQ(out.status, EngineStatus::NoMove);
    EXPECT_EQ(out.zug.FromSq, 0);
}

TEST(MiniMax, FullMoveStackStopsTheSearchWithStatus6)
{
    // Queens on every square, each side's next to the other's: a hundred
    // captures a ply, and the capture search of the very first line needs
    // more than the 1000 entries of the move stack.
    const Position p = fromFen("qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/"
                               "QQqQqQqq/KQQqQqqk w - - 0 1");
    TMiniMax engine;
    Outcome out;
    wire(engine, out);
    engine.Analyse(p.board, p.zug, 4);
    EXPECT_EQ(out.stops, 1);
    EXPECT_EQ(out.status, EngineStatus::NoMove);
    EXPECT_TRUE(out.traced("\nERROR: Zugstapel Ueberlauf")) << out.traces.back();
    // The search unwound cleanly: the move that comes with status 6 is a
    // legal move of the untouched position, and the engine takes the next
    // request.
    TZug move = p.zug;
    move.FromSq = out.zug.FromSq;
    move.ToSq = out.zug.ToSq;
    EXPECT_TRUE(IsLegalMove(p.board, move, nullptr));
    EXPECT_EQ(out.zug.SideToMove, -1);
    EXPECT_TRUE(engine.isIdle());
    const Position mate = fromFen(kFoolsMate);
    EXPECT_TRUE(engine.IsMate(mate.board, mate.zug));
    engine.Analyse(p.board, p.zug, 4);
    EXPECT_EQ(out.stops, 2);
    EXPECT_EQ(out.zug.FromSq, move.FromSq);
}

TEST(MiniMax, ChosenMovesAreLegal)
{
    // A make/take-back slip inside the search shows as an illegal answer.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position p = fromFen(fen);
        const Outcome out = analyse(fen, 3);
        TZug move = p.zug;
        move.FromSq = out.zug.FromSq;
        move.ToSq = out.zug.ToSq;
        move.CastleKind = out.zug.CastleKind;
        EXPECT_TRUE(IsLegalMove(p.board, move, nullptr));
    }
}

TEST(MiniMax, RootMovesCoverEveryLegalMove)
{
    // The engine's generator against the rules library: the legal moves among
    // the engine's root moves are exactly as many as the rules count
    // (promotions four times in both).
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3 0 3",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position p = fromFen(fen);
        TMiniMax engine;
        engine.IsMate(p.board, p.zug);
        int legal = 0;
        for (const EngineMove& m : engine.rootMoves()) {
            TZug move = p.zug;
            move.FromSq = m.from;
            move.ToSq = m.to;
            move.CastleKind = static_cast<Castling>(m.castleKind);
            if (IsLegalMove(p.board, move, nullptr)) ++legal;
        }
        EXPECT_EQ(legal, CountLegalMoves(p.board, p.zug));
    }
}

TEST(MiniMax, Chess960CastlingIsAmongTheRootMoves)
{
    // King on b1, rooks on a1 and h1, c1..g1 empty.
    Position p = fromFen("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1", true);
    p.fischer = TFischerInfo{1, sq("a1"), sq("h1"), sq("a8"), sq("h8"), sq("b1"), sq("b8")};
    TMiniMax engine;
    engine.FischerInfo = &p.fischer;
    engine.IsMate(p.board, p.zug);
    const auto roots = engine.rootMoves();
    auto has = [&](Square from, Square to, int kind) {
        for (const EngineMove& m : roots)
            if (m.from == from && m.to == to && m.castleKind == kind) return true;
        return false;
    };
    EXPECT_TRUE(has(sq("b1"), sq("g1"), 3));
    EXPECT_TRUE(has(sq("b1"), sq("c1"), 4));
    EXPECT_FALSE(has(sq("b1"), sq("g1"), 1));

    // A rook on f8 eyes f1, which the king crosses: no king-side castling.
    Position attacked = fromFen("rk3r2/ppppp1pp/8/8/8/8/PPPPP1PP/RK5R w KQ - 0 1", true);
    engine.IsMate(attacked.board, attacked.zug);
    bool kingSide = false;
    for (const EngineMove& m : engine.rootMoves())
        kingSide = kingSide || m.castleKind == 3;
    EXPECT_FALSE(kingSide);

    // Castling is searched like any move: the analysis plays through it and
    // still answers with a legal move of the position.
    Outcome out;
    wire(engine, out);
    engine.Analyse(p.board, p.zug, 3);
    TZug move = p.zug;
    move.FromSq = out.zug.FromSq;
    move.ToSq = out.zug.ToSq;
    move.CastleKind = out.zug.CastleKind;
    EXPECT_TRUE(IsLegalMove(p.board, move, &p.fischer));
}

TEST(MiniMax, OutsideInputCannotLeadTheEngineOffTheBoard)
{
    // Boards and records come from files and the server: stray piece codes,
    // en-passant squares and Chess960 squares must not make the engine index
    // outside its tables.
    Position p = fromFen("r3k2r/pp3ppp/8/3pP3/8/8/PP3PPP/R3K2R w KQkq d6 0 1");
    p.board[sq("c4")] = 7;
    p.board[sq("f4")] = -100;
    p.board[sq("g5")] = kBorder;
    p.board[0] = 0;
    for (int ep : {0, 5, 119, -7, sq("d6"), sq("e3")}) {
        for (int fiSquare : {0, 119, sq("b4"), sq("a1")}) {
            SCOPED_TRACE(std::to_string(ep) + " " + std::to_string(fiSquare));
            TZug zug = p.zug;
            zug.EpSquare = ep;
            zug.ToSq = 1000;
            TFischerInfo fi{1, fiSquare, fiSquare, fiSquare, fiSquare, fiSquare, fiSquare};
            TMiniMax engine;
            engine.FischerInfo = &fi;
            Outcome out;
            wire(engine, out);
            EXPECT_TRUE(engine.Analyse(p.board, zug, 2));
            EXPECT_EQ(out.stops, 1);
            engine.SuggestMove(p.board, zug, sq("e5"));
            engine.IsMate(p.board, zug);
        }
    }
}

// ---------------------------------------------------------------- helpers for the board

TEST(MiniMax, SuggestMoveCompletesAHalfEnteredMove)
{
    TMiniMax engine;
    const Position start = fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const Square knight = engine.SuggestMove(start.board, start.zug, sq("b1"));
    EXPECT_TRUE(knight == sq("a3") || knight == sq("c3")) << knight;
    EXPECT_EQ(engine.SuggestMove(start.board, start.zug, sq("e4")), sq("e2"));
    EXPECT_EQ(engine.SuggestMove(start.board, start.zug, sq("e5")), 0);
    EXPECT_EQ(engine.SuggestMove(start.board, start.zug, 0), 0);

    // A pinned piece has no legal move to suggest.
    const Position pinned = fromFen("k7/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(engine.SuggestMove(pinned.board, pinned.zug, sq("e2")), 0);
}

TEST(MiniMax, IsCheckSeesEitherKing)
{
    struct Case {
        const char* fen;
        bool check;
    } const cases[] = {
        {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", true}, // the side not to move is in check
        {"4k3/8/8/8/8/8/8/4RK2 b - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3R1K2 b - - 0 1", false},
        {"4k3/8/8/8/8/8/5p2/4K3 w - - 0 1", true}, // pawn
        {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/3n4/8/4K3 w - - 0 1", true}, // knight
        {"8/8/8/8/8/8/3k4/4K3 w - - 0 1", true},   // king next to king
    };
    TMiniMax engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const Position p = fromFen(c.fen);
        EXPECT_EQ(engine.IsCheck(p.board, p.zug), c.check);
    }
}

// ---------------------------------------------------------------- repetition

TEST(MiniMax, WinningSideAvoidsRepeatingAPosition)
{
    // Analysing A, B, A again with a clear advantage: the second time at A the
    // engine leaves the move it chose the first time.
    for (const char* side : {"w", "b"}) {
        SCOPED_TRACE(side);
        const bool white = side[0] == 'w';
        const std::string a =
            white ? "4k3/8/8/8/8/8/1Q6/1R2K3 w - - 0 1" : "1r2k3/1q6/8/8/8/8/8/4K3 b - - 0 1";
        const std::string b =
            white ? "4k3/8/8/8/8/8/1Q6/1R3K2 w - - 0 1" : "1r3k2/1q6/8/8/8/8/8/4K3 b - - 0 1";
        TMiniMax engine;
        Outcome out;
        wire(engine, out);
        const Position pa = fromFen(a);
        const Position pb = fromFen(b);
        engine.Analyse(pa.board, pa.zug, 2);
        const TZug first = out.zug;
        engine.Analyse(pb.board, pb.zug, 2);
        engine.Analyse(pa.board, pa.zug, 2);
        EXPECT_FALSE(out.zug.FromSq == first.FromSq && out.zug.ToSq == first.ToSq);
        TZug move = pa.zug;
        move.FromSq = out.zug.FromSq;
        move.ToSq = out.zug.ToSq;
        EXPECT_TRUE(IsLegalMove(pa.board, move, nullptr));
        EXPECT_NE(out.status, EngineStatus::LeavesKingInCheck);
    }
}

TEST(MiniMax, SameAnalysisWithoutRepetitionGivesTheSameAnswer)
{
    const Position p =
        fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    TMiniMax engine;
    Outcome out;
    wire(engine, out);
    engine.Analyse(p.board, p.zug, 3);
    const TZug first = out.zug;
    const auto nodes = engine.nodes();
    engine.Analyse(p.board, p.zug, 3);
    EXPECT_EQ(out.zug, first);
    EXPECT_EQ(engine.nodes(), nodes);
}

// ---------------------------------------------------------------- threads

TEST(MiniMax, WorkerSearchRefusesSecondRequestsAndStops)
{
    const Position p =
        fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Position mate = fromFen(kFoolsMate);
    TMiniMax engine;
    Outcome out;
    std::atomic<int> stops{0};
    std::atomic<bool> secondDepth{false};
    engine.OnStop = [&](TMiniMax&, EngineResult r) {
        out.zug = r.zug;
        out.status = r.status;
        ++stops;
    };
    engine.OnTrace = [&](TMiniMax&, const std::string& text) {
        if (text.rfind("Tiefe: 2", 0) == 0) secondDepth = true;
    };
    ASSERT_TRUE(engine.startAnalyse(p.board, p.zug, 20));
    EXPECT_FALSE(engine.isIdle());
    // Every request that would start a search returns at once.
    EXPECT_FALSE(engine.Analyse(p.board, p.zug, 1));
    EXPECT_FALSE(engine.startAnalyse(p.board, p.zug, 1));
    EXPECT_FALSE(engine.IsMate(mate.board, mate.zug));
    EXPECT_EQ(engine.SuggestMove(p.board, p.zug, sq("e2")), 0);
    // The check test works on its own copy.
    EXPECT_TRUE(engine.IsCheck(mate.board, mate.zug));
    EXPECT_FALSE(engine.IsCheck(p.board, p.zug));

    // Stop once depth 1 is done, so the best move so far comes back.
    for (int i = 0; i < 1000 && !secondDepth; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(secondDepth);
    engine.stop();
    engine.wait();
    EXPECT_TRUE(engine.isIdle());
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(out.status == EngineStatus::Normal || out.status == EngineStatus::GivesCheck)
        << static_cast<int>(out.status);
    TZug move = p.zug;
    move.FromSq = out.zug.FromSq;
    move.ToSq = out.zug.ToSq;
    move.CastleKind = out.zug.CastleKind;
    EXPECT_TRUE(IsLegalMove(p.board, move, nullptr));

    // The engine is free again.
    EXPECT_TRUE(engine.IsMate(mate.board, mate.zug));
    ASSERT_TRUE(engine.startAnalyse(mate.board, mate.zug, 2));
    engine.wait();
    EXPECT_EQ(out.status, EngineStatus::Checkmated);
}

TEST(MiniMax, AHandlerStartingTheNextSearchReusesTheOneWorkerAndKeepsItsResult)
{
    // Each handler call gets its own result: the search it starts next (on
    // another position) cannot change what the handler was given, and every
    // search runs on the same worker thread, none left running on its own.
    const Position a =
        fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const Position b = fromFen(kFoolsMate);
    EngineResult expectedA;
    {
        TMiniMax reference;
        reference.OnStop = [&](TMiniMax&, EngineResult r) { expectedA = r; };
        ASSERT_TRUE(reference.Analyse(a.board, a.zug, 2));
    }
    std::vector<EngineResult> results;
    std::vector<std::thread::id> threads;
    {
        TMiniMax engine;
        engine.OnStop = [&](TMiniMax& sender, EngineResult r) {
            results.push_back(r);
            threads.push_back(std::this_thread::get_id());
            if (results.size() < 4) {
                const Position& next = results.size() % 2 == 1 ? b : a;
                EXPECT_TRUE(sender.startAnalyse(next.board, next.zug, 2));
                // Waiting for itself would never end; it returns at once.
                sender.wait();
            }
        };
        ASSERT_TRUE(engine.startAnalyse(a.board, a.zug, 2));
        engine.wait();
        EXPECT_TRUE(engine.isIdle());
        ASSERT_EQ(results.size(), 4u);
        // Destroyed right after the last handler: nothing may still run.
    }
    EXPECT_EQ(results[0].zug, expectedA.zug);
    EXPECT_EQ(results[0].scoreText, expectedA.scoreText);
    EXPECT_EQ(results[0].trace, expectedA.trace);
    EXPECT_EQ(results[1].status, EngineStatus::Checkmated);
    EXPECT_EQ(results[2].zug, expectedA.zug);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(MiniMax, DestroyingTheEngineStopsARunningSearch)
{
    const Position p =
        fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    std::atomic<int> stops{0};
    {
        TMiniMax engine;
        engine.OnStop = [&](TMiniMax&, EngineResult) { ++stops; };
        ASSERT_TRUE(engine.startAnalyse(p.board, p.zug, 30));
    }
    EXPECT_LE(stops.load(), 1);
}

TEST(MiniMax, StopBeforeDepthOneEndsReportsStatus6)
{
    // A stop before the first depth is through leaves the other root moves
    // unknown: status 6, with a legal move or none.
    const Position p =
        fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    TMiniMax engine;
    Outcome out;
    wire(engine, out);
    int traces = 0;
    engine.OnTrace = [&](TMiniMax& sender, const std::string&) {
        if (++traces == 1) sender.stop(); // from inside the search, after the first root move
    };
    engine.Analyse(p.board, p.zug, 4);
    EXPECT_EQ(out.status, EngineStatus::NoMove);
    TZug move = p.zug;
    move.FromSq = out.zug.FromSq;
    move.ToSq = out.zug.ToSq;
    EXPECT_TRUE(out.zug.FromSq == 0 || IsLegalMove(p.board, move, nullptr));
}

} // namespace
} // namespace qv::chess
