/*
 * Runs an external UCI chess engine as a child process and turns its text protocol into Qt
 * signals, with free helpers that parse and format engine moves and render a move list as numbered
 * move text. start() launches the program and drives the handshake through handleLine(), guarded
 * by a single-shot timer; analyse() and stop() then move the object between the Ready, Searching
 * and Stopping states. Output arrives in readOutput(), is cut into lines and passed to
 * handleLine(), which reads bestmove and info lines. Every failure goes through fail(), which
 * kills the process, sets the state to Off and emits errorOccurred().
 */
#include "widgets/uciengine.h"

#include "chess/fen.h"
#include "chess/movetext.h"
#include "chess/rules.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdlib>

namespace qv::widgets {

namespace {

// Milliseconds each waitForFinished() call allows: shutdown() waits this long after the quit
// request and again after kill(), fail() once after kill().
constexpr int kQuitWaitMs = 1500;

// Turns a file letter and rank digit into a board square; 'e','4' gives f 4 and r 3 before the
// mailbox conversion. Anything outside a..h or 1..8, such as the '0' of a null move "0000", gives
// nullopt.
std::optional<chess::Square> squareOf(QChar file, QChar rank)
{
    const int f = file.toLatin1() - 'a';
    const int r = rank.toLatin1() - '1';
    if (f < 0 || f > 7 || r < 0 || r > 7) return std::nullopt;
    return chess::mailboxIndex(f, r);
}

} // namespace

// Accepts exactly four or five characters after trimming: two squares, then an optional promotion
// letter in either case. "e7e8Q" gives a queen promotion, while "e7e8x" and "e2e4e5" give nullopt.
// The promotion kind stays unsigned here; UciLineText() gives it the mover's sign.
std::optional<UciMove> ParseUciMove(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 4 && t.size() != 5) return std::nullopt;
    const auto from = squareOf(t[0], t[1]);
    const auto to = squareOf(t[2], t[3]);
    if (!from || !to) return std::nullopt;
    UciMove m{*from, *to, 0};
    if (t.size() == 5) {
        switch (t[4].toLower().unicode()) {
        case 'q':
            m.promotion = chess::kQueen;
            break;
        case 'r':
            m.promotion = chess::kRook;
            break;
        case 'b':
            m.promotion = chess::kBishop;
            break;
        case 'n':
            m.promotion = chess::kKnight;
            break;
        default:
            return std::nullopt;
        }
    }
    return m;
}

// Inverse of ParseUciMove(): the two square names plus a lower-case promotion letter. The absolute
// value lets a signed piece kind, positive or negative, map to the same letter; any other kind, 0
// included, adds nothing. So e7 to e8 with kQueen gives "e7e8q".
QString UciMoveText(chess::Square from, chess::Square to, int promotionKind)
{
    QString t = QString::fromStdString(chess::SquareName(from) + chess::SquareName(to));
    switch (std::abs(promotionKind)) {
    case chess::kQueen:
        t += QLatin1Char('q');
        break;
    case chess::kRook:
        t += QLatin1Char('r');
        break;
    case chess::kBishop:
        t += QLatin1Char('b');
        break;
    case chess::kKnight:
        t += QLatin1Char('n');
        break;
    default:
        break;
    }
    return t;
}

// Replays the engine's moves on a board read from the FEN and numbers each one. It stops at the
// first move that does not parse or is not legal, and returns an empty string when the FEN cannot
// be read. Example: Black to move at move 12 with "e7e5","d2d4" gives "12...e5 13.d4". White's
// moves carry "N.", the first Black move "N...", and later Black moves carry no number.
QString UciLineText(const QString& fen, const QStringList& moves, bool english)
{
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t number = 1;
    if (!chess::ReadFen(fen.toStdString(), board, zug, nullptr, number)) return {};
    // A FEN with a zero or negative move number still numbers from 1.
    if (number < 1) number = 1;
    QStringList out;
    bool first = true;
    for (const QString& text : moves) {
        const auto m = ParseUciMove(text);
        if (!m) break;
        // Legality is checked on a copy of the move state, so a rejected move breaks the loop with
        // zug untouched.
        chess::TZug trial = zug;
        trial.FromSq = m->from;
        trial.ToSq = m->to;
        trial.CastleKind = chess::Castling::None;
        if (!chess::IsLegalMove(board, trial, nullptr)) break;
        // SideToMove 1 is taken as White; it is read before MakeMove() passes the turn on.
        const bool white = zug.SideToMove == 1;
        // Promotion kinds are signed by colour here: a Black "e2e1q" passes the queen kind
        // negated.
        const int promotion = m->promotion == 0 ? 0 : (white ? m->promotion : -m->promotion);
        std::string san;
        chess::MakeMove(board, zug, m->from, m->to, promotion, false, nullptr, &san);
        QString move = QString::fromStdString(san);
        // The SAN from MakeMove() is rewritten with English piece letters only when english is
        // set.
        if (english) move = QString::fromStdString(chess::EnglishMoveText(move.toStdString()));
        if (white)
            out << QString::number(number) + QLatin1Char('.') + move;
        else if (first)
            out << QString::number(number) + QStringLiteral("...") + move;
        else
            out << move;
        // The number advances after Black's move, so the next White move gets the next number.
        if (!white) ++number;
        first = false;
    }
    return out.join(QLatin1Char(' '));
}

// A configured path wins after trimming, even when the file does not exist, because start() checks
// it later. Without one, the fixed /usr/games path is returned only when it is executable;
// otherwise the result is an empty string, which start() reports as NotFound.
QString DefaultUciEnginePath(const QString& configured)
{
    if (!configured.trimmed().isEmpty()) return configured.trimmed();
    const QString debian = QStringLiteral("/usr/games/stockfish");
    return QFileInfo(debian).isExecutable() ? debian : QString();
}

UciEngine::UciEngine(QObject* parent) : QObject(parent)
{
    // Registering UciInfo lets the info() signal carry it across queued connections.
    qRegisterMetaType<UciInfo>();
    m_handshake = new QTimer(this);
    m_handshake->setSingleShot(true);
    // start() arms this timer; if it fires before readyok has moved the state past Starting, the
    // program is treated as not being an engine.
    connect(m_handshake, &QTimer::timeout, this, [this] {
        if (m_state == State::Starting) fail(UciError::NotAnEngine, m_program);
    });
}

UciEngine::~UciEngine()
{
    // Ends the child synchronously here, so no process outlives the object.
    shutdown();
}

void UciEngine::start(const QString& program)
{
    // Any previous process is ended first, so one object drives at most one engine. The old
    // engine's name and last report are cleared with it.
    shutdown();
    m_program = program;
    m_name.clear();
    m_last.reset();
    const QFileInfo file(program);
    // A missing, non-file or non-executable path fails at once with NotFound, and no process is
    // created.
    if (program.isEmpty() || !file.exists() || !file.isFile() || !file.isExecutable()) {
        fail(UciError::NotFound, program);
        return;
    }
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // An engine's diagnostics are of no interest; only the UCI lines count.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &UciEngine::readOutput);
    // Only FailedToStart and Crashed are reported; other process errors are ignored.
    // m_shuttingDown silences these handlers while shutdown() or fail() end the process on
    // purpose.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (m_shuttingDown) return;
        if (e == QProcess::FailedToStart)
            fail(UciError::CannotStart, m_program);
        else if (e == QProcess::Crashed)
            fail(UciError::Crashed, m_program);
    });
    // This catches an exit not caused by shutdown(). During the handshake it means the program is
    // no engine; later it counts as a crash. When both this handler and errorOccurred fire, the
    // first fail() disconnects the process, so only one error is emitted.
    connect(m_process, &QProcess::finished, this, [this](int, QProcess::ExitStatus) {
        if (!m_shuttingDown && m_state != State::Off)
            fail(m_state == State::Starting ? UciError::NotAnEngine : UciError::Crashed, m_program);
    });
    // The state is set before the process starts, so the handlers above already see Starting.
    m_state = State::Starting;
    m_buffer.clear();
    m_process->start(program, {});
    m_handshake->start(m_handshakeMs);
    // The handshake continues in handleLine(): uciok triggers isready, and readyok ends it.
    send(QStringLiteral("uci"));
}

void UciEngine::shutdown()
{
    m_handshake->stop();
    if (!m_process) {
        m_state = State::Off;
        return;
    }
    // Stays raised across waitForFinished(), which can deliver finished and errorOccurred
    // synchronously. The handlers then stay silent instead of reporting a crash.
    m_shuttingDown = true;
    QProcess* p = m_process;
    // m_process is cleared before waiting, so send() and readOutput() do nothing for the dying
    // process.
    m_process = nullptr;
    if (p->state() != QProcess::NotRunning) {
        // stop comes first so a running search ends, then quit. For a program that ignores both,
        // kill() follows with a second wait.
        p->write("stop\nquit\n");
        if (!p->waitForFinished(kQuitWaitMs)) {
            p->kill();
            p->waitForFinished(kQuitWaitMs);
        }
    }
    p->disconnect(this);
    delete p;
    m_shuttingDown = false;
    m_state = State::Off;
    // A position queued by analyse() is dropped along with the engine.
    m_pendingFen.clear();
}

bool UciEngine::analyse(const QString& fen)
{
    // A finished handshake is needed; during Starting or when off, the call returns false and
    // nothing is sent.
    if (!m_process || m_state == State::Off || m_state == State::Starting) return false;
    // The side to move is taken from this FEN at once, because handleLine() flips scores by it.
    // m_last is reset so lastInfo() does not show the previous position's report.
    m_whiteToMove = chess::WhiteToMoveInFen(fen.toStdString());
    m_last.reset();
    // While a search runs, the new FEN waits in m_pendingFen until the old search's bestmove
    // arrives. A repeated analyse() while Stopping only replaces the queued FEN, since stop was
    // already sent.
    if (m_state == State::Searching || m_state == State::Stopping) {
        // The old search's best move comes first and is dropped.
        m_pendingFen = fen;
        if (m_state == State::Searching) send(QStringLiteral("stop"));
        m_state = State::Stopping;
        return true;
    }
    m_fen = fen;
    sendPosition();
    return true;
}

// The clock restarts here, so elapsedMs counts from the search actually sent; for a queued
// position that is after the old bestmove.
void UciEngine::sendPosition()
{
    send(QStringLiteral("position fen ") + m_fen);
    send(QStringLiteral("go infinite"));
    m_clock.start();
    m_state = State::Searching;
}

// The queued FEN is cleared first, so a stop() during Stopping lets the old search's bestmove
// through as bestMove() instead of starting the queued search. In Ready or Off nothing is sent.
void UciEngine::stop()
{
    m_pendingFen.clear();
    if (m_state == State::Searching) {
        send(QStringLiteral("stop"));
        m_state = State::Stopping;
    }
}

// Each command is one UTF-8 line; without a process, for example after fail(), the command is
// dropped.
void UciEngine::send(const QString& command)
{
    if (m_process) m_process->write((command + QLatin1Char('\n')).toUtf8());
}

// Ends the process at once without a quit request. It disconnects the process before killing it,
// so the process's own finished or errorOccurred cannot call fail() a second time.
void UciEngine::fail(UciError error, const QString& detail)
{
    m_handshake->stop();
    if (m_process) {
        m_shuttingDown = true;
        QProcess* p = m_process;
        m_process = nullptr;
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(kQuitWaitMs);
        }
        // deleteLater is used because fail() is reached from the process's own signal handlers and
        // from readOutput(), while the process object is still delivering them.
        p->deleteLater();
        m_shuttingDown = false;
    }
    // The state is Off before errorOccurred() goes out, so a receiver may call start() again.
    m_state = State::Off;
    Q_EMIT errorOccurred(error, detail);
}

void UciEngine::readOutput()
{
    if (!m_process) return;
    m_buffer += m_process->readAllStandardOutput();
    // A program that is no engine may write anything; only whole lines of
    // a sane length are read.
    if (m_buffer.size() > (1 << 20) && !m_buffer.contains('\n')) {
        // 1 << 20 is 1,048,576 bytes; past that with still no line end, the output is not UCI and
        // the program is dropped as NotAnEngine.
        fail(UciError::NotAnEngine, m_program);
        return;
    }
    int nl;
    // The loop rechecks m_process because handleLine() emits signals whose receivers may call
    // shutdown() or start(), which clear or replace the process and the buffer. Each line is
    // removed from the buffer before it is handled.
    while (m_process && (nl = m_buffer.indexOf('\n')) >= 0) {
        // Decoded as UTF-8 and trimmed, which also drops the \r of CRLF line ends.
        const QString line = QString::fromUtf8(m_buffer.left(nl)).trimmed();
        m_buffer.remove(0, nl + 1);
        handleLine(line);
    }
}

void UciEngine::handleLine(const QString& line)
{
    // Words are split on single spaces with empty ones skipped, so runs of spaces do not shift the
    // key/value pairs.
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty()) return;
    const QString& head = w[0];
    // During the handshake only id name, uciok and readyok count. Everything else, including any
    // info or bestmove, is skipped.
    if (m_state == State::Starting) {
        if (head == QLatin1String("id") && w.value(1) == QLatin1String("name"))
            m_name = w.mid(2).join(QLatin1Char(' '));
        else if (head == QLatin1String("uciok"))
            send(QStringLiteral("isready"));
        else if (head == QLatin1String("readyok")) {
            m_handshake->stop();
            m_state = State::Ready;
            Q_EMIT ready();
        }
        return;
    }
    if (head == QLatin1String("bestmove")) {
        // A bestmove while a FEN is queued belongs to the stopped old search. It is swallowed and
        // the queued position starts, and neither bestMove() nor stopped() is emitted.
        if (!m_pendingFen.isEmpty()) {
            m_fen = m_pendingFen;
            m_pendingFen.clear();
            sendPosition();
            return;
        }
        // Otherwise the search is over; the move is the second word, or empty when the line has
        // none.
        m_state = State::Ready;
        Q_EMIT bestMove(w.value(1));
        Q_EMIT stopped();
        return;
    }
    // Info lines count only while Searching, so reports from a search that is being stopped are
    // dropped.
    if (head != QLatin1String("info") || m_state != State::Searching) return;
    UciInfo info;
    bool hasScore = false;
    // Each known key consumes its value by advancing i. An unknown key skips just itself, so a
    // trailing word such as lowerbound after a score is passed over.
    for (int i = 1; i < w.size(); ++i) {
        const QString& key = w[i];
        if (key == QLatin1String("depth"))
            info.depth = w.value(++i).toInt();
        else if (key == QLatin1String("nodes"))
            info.nodes = w.value(++i).toLongLong();
        else if (key == QLatin1String("nps"))
            info.nps = w.value(++i).toLongLong();
        else if (key == QLatin1String("score")) {
            // UCI scores are from the side to move and are turned to White's view. With Black to
            // move, "score cp 35" gives centipawns -35 and "score mate 3" gives mate -3.
            const QString kind = w.value(++i);
            const int value = w.value(++i).toInt();
            const int sign = m_whiteToMove ? 1 : -1;
            if (kind == QLatin1String("cp"))
                info.centipawns = sign * value;
            else if (kind == QLatin1String("mate"))
                info.mate = sign * value;
            hasScore = true;
        } else if (key == QLatin1String("pv")) {
            // pv takes every remaining word as a move, so it ends the parse.
            info.pv = w.mid(i + 1);
            break;
        } else if (key == QLatin1String("string")) {
            // string carries free text to the end of the line, so nothing after it is read as
            // keys.
            break;
        } else if (key == QLatin1String("multipv") || key == QLatin1String("seldepth") ||
                   key == QLatin1String("time") || key == QLatin1String("hashfull") ||
                   key == QLatin1String("tbhits") || key == QLatin1String("currmovenumber") ||
                   key == QLatin1String("cpuload")) {
            // These keys carry a single value that is not used, so it is skipped.
            ++i;
        }
    }
    // Only lines with a score and a line of play describe the search.
    if (!hasScore || info.pv.isEmpty()) return;
    // The line is rendered against m_fen, the position actually searched, in the language set by
    // setEnglish(); an illegal move cuts the text short.
    info.pvText = UciLineText(m_fen, info.pv, m_english);
    // 0 when no search has started the clock.
    info.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    m_last = info;
    Q_EMIT this->info(info);
}

} // namespace qv::widgets
