#pragma once

// EngineRunner: the engine as the game window and the test board use it. A
// search runs on the engine's worker thread; its result, progress lines and
// the check notice arrive as signals on the thread the runner lives on (the
// GUI thread), each carrying its own copy of the data, so nothing of the
// engine is read while the next search may write it.
//
// One search at a time: start() while a search runs (from start() until
// finished() was emitted) returns false at once and changes nothing. stop()
// ends a running search early; its best move so far still arrives through
// finished(). A slot connected to finished() may start the next search.
// Destroying the runner stops the search and joins the worker; a result
// that had not been delivered yet is dropped.

#include "chess/minimax.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(qv::chess::EngineResult)

namespace qv::widgets {

struct EngineSettings {
    std::uint8_t depth = chess::TMiniMax::kDefaultDepth;
    bool english = false;                           // "Depth"/"Value" in the trace
    std::optional<chess::TFischerInfo> fischerInfo; // a Chess960 game's castling squares
};

class EngineRunner : public QObject {
    Q_OBJECT
public:
    explicit EngineRunner(QObject* parent = nullptr);
    ~EngineRunner() override;

    // Starts analysing the position on the worker; false at once while a
    // search runs.
    bool start(const chess::TSchachbrett& board, const chess::TZug& zug,
               const EngineSettings& settings = {});
    void stop();
    bool running() const { return m_running; }

    // The engine for the quick questions asked on this thread (IsCheck any
    // time; IsMate and SuggestMove, which are refused while a search runs).
    chess::TMiniMax& engine() { return *m_engine; }

Q_SIGNALS:
    void finished(const qv::chess::EngineResult& result);
    // A trace line of the running search ("Tiefe: 3 ...").
    void progress(const QString& trace);
    // The side to move was in check when the search began.
    void inCheck();

private:
    std::unique_ptr<chess::TMiniMax> m_engine;
    chess::TFischerInfo m_fischer;
    bool m_running = false;
};

} // namespace qv::widgets
