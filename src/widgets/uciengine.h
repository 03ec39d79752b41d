#pragma once

// UciEngine: an external chess engine (Stockfish or any other UCI engine) as
// a child process, for the test board's analysis beside the built-in engine.
//
// start() launches the program and performs the UCI handshake ("uci" ...
// "uciok", "isready" ... "readyok"); ready() follows, or errorOccurred()
// when the program is missing, cannot run, does not answer as an engine
// within the handshake time, or dies. analyse() starts an infinite search of
// a position; every "info" line with a score arrives as info(), already
// turned to White's view and with the principal variation as move text.
// stop() ends the search, and the engine's best move arrives as bestMove().
// A new analyse() while one runs stops the old search first; its late
// "bestmove" is not reported. The process is asked to quit and, if it does
// not, killed when the object is destroyed or shut down.

#include "chess/schachbrett.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class QTimer;

namespace qv::widgets {

// One progress report of a running search, from White's view.
struct UciInfo {
    int depth = 0;
    std::optional<int> centipawns; // White's advantage in hundredths of a pawn
    std::optional<int> mate;       // moves to mate: positive White mates, negative Black mates
    qint64 nodes = 0;
    qint64 nps = 0;
    QStringList pv;       // the engine's moves ("e2e4")
    QString pvText;       // the same as move text with move numbers ("1.e4 e5 2.Sf3")
    qint64 elapsedMs = 0; // since analyse()
};

enum class UciError {
    NotFound,    // no such file, or not executable
    CannotStart, // the process could not be started
    NotAnEngine, // no "uciok" within the handshake time
    Crashed,     // the process ended while in use
};

// The engine's move ("e7e8q") as squares (mailbox) and a promotion piece
// kind (2..5, 0 none); nullopt for anything else.
struct UciMove {
    chess::Square from = 0;
    chess::Square to = 0;
    int promotion = 0;
};
std::optional<UciMove> ParseUciMove(const QString& text);
QString UciMoveText(chess::Square from, chess::Square to, int promotionKind);

// The moves as numbered move text from the position given by FEN, German
// or English piece letters; stops at the first move that is not legal.
QString UciLineText(const QString& fen, const QStringList& moves, bool english);

// The engine to use: the path when given, else Debian's stockfish when it
// is installed, else empty.
QString DefaultUciEnginePath(const QString& configured);

class UciEngine : public QObject {
    Q_OBJECT
public:
    explicit UciEngine(QObject* parent = nullptr);
    ~UciEngine() override;

    enum class State { Off, Starting, Ready, Searching, Stopping };

    // Time the engine has to answer "uci" and "isready".
    void setHandshakeTimeout(int ms) { m_handshakeMs = ms; }
    void setEnglish(bool on) { m_english = on; }

    void start(const QString& program);
    // Ends the process: "quit", then kill after a short wait.
    void shutdown();
    // Starts an infinite search of the position (FEN); false when the
    // engine is not running.
    bool analyse(const QString& fen);
    void stop();

    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::Off && m_state != State::Starting; }
    QString name() const { return m_name; }
    QString program() const { return m_program; }
    QString fen() const { return m_fen; }
    const std::optional<UciInfo>& lastInfo() const { return m_last; }

Q_SIGNALS:
    void ready();
    void info(const qv::widgets::UciInfo& info);
    void bestMove(const QString& move);
    void errorOccurred(qv::widgets::UciError error, const QString& detail);
    void stopped();

private:
    void readOutput();
    void handleLine(const QString& line);
    void send(const QString& command);
    void fail(UciError error, const QString& detail);
    void sendPosition();

    QProcess* m_process = nullptr;
    QTimer* m_handshake = nullptr;
    State m_state = State::Off;
    QString m_program;
    QString m_name;
    QString m_fen;
    QString m_pendingFen; // waits for the old search's "bestmove"
    bool m_whiteToMove = true;
    bool m_english = false;
    bool m_shuttingDown = false;
    int m_handshakeMs = 10000;
    QByteArray m_buffer;
    std::optional<UciInfo> m_last;
    QElapsedTimer m_clock;
};

} // namespace qv::widgets

Q_DECLARE_METATYPE(qv::widgets::UciInfo)
