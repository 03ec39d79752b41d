#pragma once

// TMiniMax: the client's small chess engine. It keeps its own copy of a
// position, its own pseudo-legal move generator and a hand-tuned evaluation,
// and searches with iterative-deepening alpha-beta, a capture search at the
// leaves, check and recapture extensions, a principal variation and two
// killer moves per ply. Game windows and the test board use it to test for
// check and mate, to complete a half-entered move and to analyse a position.
//
// Threads: one search runs at a time. Analyse, IsMate and SuggestMove claim
// the engine and return at once (refused) while another search holds it, so
// a second request never waits. startAnalyse hands the search to the
// engine's one worker thread, which lives as long as the engine and runs one
// search after the other; a handler may start the next search from OnStop
// on the worker itself. stop() asks a running search to end, which it
// notices at the next node. IsCheck never touches the search state and may
// be called from any thread at any time. The events run on the thread that
// runs the search; OnStop gets the result as its own copy, so the next
// search cannot change it under the handler. English, FischerInfo and the
// event handlers are set while the engine is idle, never during a search.
//
// Scores are centipawns from the side to move's view; 32000 - ply means the
// side to move can take the enemy king, so a mate delivered at ply p scores
// 32000 - (p + 1) for the mating side.

#include "chess/schachbrett.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::chess {

// The status byte OnStop reports.
enum class EngineStatus : std::uint8_t {
    Normal = 0,
    Checkmated = 1,        // the side to move has no legal move and is in check ("MATT!")
    Stalemate = 2,         // no legal move, not in check ("PATT!")
    LeavesKingInCheck = 3, // the engine's legality test refused a move
    MatesInOne = 4,        // the chosen move mates ("Matt")
    NoMove = 6,            // nothing searchable, the move stack ran full, or stopped too early
    GivesCheck = 7,        // the chosen move checks the enemy king
};

// One entry of the engine's move stack. Squares are mailbox indices; piece
// kinds carry no colour (1 pawn .. 5 queen, 0 none).
struct EngineMove {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t captured = 0;   // kind taken; a pawn for en passant
    std::uint8_t promotion = 0;  // kind the pawn becomes, 2..5
    std::uint8_t castleKind = 0; // 1 O-O, 2 O-O-O, 3 and 4 the Chess960 forms
    std::uint8_t epSquare =
        0;                  // double step: square passed over; en passant: the taken pawn's square
    std::int16_t score = 0; // ordering score; -32000 once picked

    bool operator==(const EngineMove&) const = default;
};

// A move of the principal variation, or a killer or remembered move: the
// squares, and where known the kind a pawn becomes (2..5, 0 none) and the
// castling form (as EngineMove::castleKind).
struct EngineLineMove {
    Square from = 0;
    Square to = 0;
    std::uint8_t promotion = 0;
    std::uint8_t castleKind = 0;
    bool operator==(const EngineLineMove&) const = default;
};

// The outcome of one Analyse, handed out by value.
struct EngineResult {
    TZug zug; // the analysed TZug with the chosen move filled in
    EngineStatus status = EngineStatus::Normal;
    std::string scoreText;          // as the trace shows it ("0.35", White's view)
    std::vector<std::string> trace; // the final trace lines (see finalTrace)
    std::vector<EngineLineMove> principalVariation;
    std::uint64_t nodes = 0;
};

class TMiniMax {
public:
    static constexpr int kMoveStackSize = 1000;
    static constexpr std::uint8_t kDefaultDepth = 4;
    static constexpr std::uint8_t kSuggestDepth = 2;

    TMiniMax();
    ~TMiniMax();
    TMiniMax(const TMiniMax&) = delete;
    TMiniMax& operator=(const TMiniMax&) = delete;

    // --- Settings and events
    bool English = false;                      // "Depth"/"Value" instead of "Tiefe"/"Wert"
    const TFischerInfo* FischerInfo = nullptr; // the game's Chess960 record, or none

    // End of Analyse, after the engine was released: the result by value.
    std::function<void(TMiniMax& sender, EngineResult result)> OnStop;
    // The trace text, its lines joined with '\n'.
    std::function<void(TMiniMax& sender, const std::string& text)> OnTrace;
    // Analyse found the side to move in check before searching.
    std::function<void(TMiniMax& sender)> OnSchach;

    // --- Searching
    // Searches to depth (at least 1) and fires OnStop on the calling thread.
    // False when refused because a search runs.
    bool Analyse(const TSchachbrett& board, const TZug& zug, std::uint8_t depth = kDefaultDepth);
    // The same on the engine's worker thread; returns at once.
    bool startAnalyse(const TSchachbrett& board, const TZug& zug,
                      std::uint8_t depth = kDefaultDepth);
    // Asks a running search to end; Analyse then reports the best move so far
    // (status 6 when not even depth 1 was finished).
    void stop();
    // Waits until the worker has finished every search started by
    // startAnalyse, OnStop handlers included (at once on the worker itself).
    void wait();
    bool isIdle() const { return !m_busy.load(std::memory_order_acquire); }

    // True when the side to move is checkmated; false also while a search runs.
    bool IsMate(const TSchachbrett& board, const TZug& zug);
    // The square completing the best legal move that touches square: its
    // to-square when square holds a piece of the side to move, else the
    // from-square of a move to it. 0 when none fits or a search runs.
    Square SuggestMove(const TSchachbrett& board, const TZug& zug, Square square);

    // --- Checking (any thread, any time)
    // True when either king is attacked, whichever side is to move.
    bool IsCheck(const TSchachbrett& board, const TZug& zug) const;

    // --- The last search's outcome; read while idle
    const TZug& result() const { return m_result; }
    EngineStatus status() const { return m_status; }
    std::uint64_t nodes() const;
    std::vector<EngineMove> rootMoves() const;
    std::vector<EngineLineMove> principalVariation() const;
    // The score of the last Analyse as the trace shows it ("0.35", White's view).
    std::string scoreText() const;
    // The trace lines as they stood when the last Analyse ended, before the
    // trace was cleared for the next one: two, or three after a full stack.
    std::string finalTrace(int line) const;
    int finalTraceLines() const { return static_cast<int>(m_finalTrace.size()); }

private:
    class Search;
    friend class Search;

    struct Job {
        TSchachbrett board;
        TZug zug;
        std::uint8_t depth;
    };

    bool claim();
    void release();
    void runAnalyse(const TSchachbrett& board, const TZug& zug, std::uint8_t depth);
    void workerLoop();
    void fireTrace(const std::string& text);

    std::unique_ptr<Search> m_search;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopRequested{false};

    // The worker: started with the first startAnalyse, joined by the
    // destructor. m_job is the search handed to it (it holds the claim).
    std::thread m_worker;
    std::mutex m_workerMutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_job;
    bool m_workerActive = false;
    bool m_quit = false;

    TZug m_result;
    EngineStatus m_status = EngineStatus::Normal;
    std::vector<std::string> m_finalTrace = {std::string(), std::string()};
    std::string m_scoreText;
};

// The engine's square name: upper-case file letter and rank digit ("E2");
// "--" for a square off the board.
std::string EngineSquareName(Square sq);

} // namespace qv::chess
