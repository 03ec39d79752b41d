/*
 * Test helpers for the link tests: a fake clock whose timers fire only when a test advances it, a
 * framing helper, an event-pumping wait, and a loopback server that plays the game server's side.
 * Timers made by FakeClock::create sit in timers in creation order, so a test can look at one by
 * its index and fire it with advance. ScriptedPeer sends its greeting to each new connection and
 * takes the client's fixed-size answer. It replies OK when autoAccept is set, then splits the rest
 * into length-prefixed frames, decodes them into received and may answer each through respond.
 */
#pragma once

// Shared pieces of the connection tests: a fake clock for the connection's
// timers and a scripted game server on loopback.

#include "net/frmsok.h"
#include "net/protocol.h"
#include "net/soktimer.h"
#include "net/wirecodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <vector>

namespace qv::net::test {

// Timers that fire only when the test advances the clock.
class FakeClock final : public TimerFactory {
public:
    class Timer final : public SokTimer {
    public:
        Timer(FakeClock& clock, int interval) : m_clock(clock), m_interval(interval) {}
        void start() override
        {
            // Starting again reschedules from the clock's current time, so a restart pushes the
            // due time back.
            m_due = m_clock.now + m_interval;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        int interval() const override { return m_interval; }

        FakeClock& m_clock;
        int m_interval;
        qint64 m_due = 0;
        bool m_active = false;
    };

    // The clock keeps only a raw pointer and the caller owns the timer; the index in timers is the
    // creation order, which tests rely on when they pick timers[1].
    std::unique_ptr<SokTimer> create(int intervalMs) override
    {
        auto t = std::make_unique<Timer>(*this, intervalMs);
        timers.push_back(t.get());
        return t;
    }

    // Moves time forward, firing due timers in time order.
    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : timers)
                if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due)) next = t;
            if (!next) break;
            // The clock jumps to the due time and the timer is switched off before its callback,
            // so a callback that restarts it is scheduled from that moment: a 1000 ms timer
            // restarted on each timeout fires at 1000 and 2000 during advance(2500), and now then
            // ends at 2500.
            now = next->m_due;
            next->m_active = false;
            if (next->onTimeout) next->onTimeout();
        }
        now = end;
    }

    qint64 now = 0;
    std::vector<Timer*> timers;
};

inline QByteArray frameOf(const QString& text)
{
    const QByteArray body = encodeWire(text);
    QByteArray f(4, '\0');
    // The prefix is the encoded body's byte count, big-endian: a 13-byte body gets 00 00 00 0D.
    const auto n = quint32(body.size());
    f[0] = char(n >> 24);
    f[1] = char(n >> 16);
    f[2] = char(n >> 8);
    f[3] = char(n);
    return f + body;
}

// Processes events until pred holds or timeoutMs passed.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    // The predicate is checked before each round of at most 10 ms of events, so one that already
    // holds returns true at once; false means the time ran out.
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A game server on 127.0.0.1 that runs the handshake and then records every
// frame it receives; `respond` may answer each one with frames.
class ScriptedPeer : public QObject {
public:
    explicit ScriptedPeer(bool listen = true)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Each new socket becomes client and restarts the handshake record, so after a
            // reconnect answer and leftover bytes refer to the newest link only.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                client = s;
                // A new link runs its own handshake.
                answer.clear();
                m_pending.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                if (autoGreet) s->write(greeting);
            }
        });
        // With listen false the server stays closed and port() gives 0.
        if (listen) server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return server.serverPort(); }

    void send(const QString& text)
    {
        if (client) client->write(frameOf(text));
    }
    void sendRaw(const QByteArray& bytes)
    {
        if (client) client->write(bytes);
    }

    QTcpServer server;
    QPointer<QTcpSocket> client;
    int connections = 0;
    bool autoGreet = true;
    bool autoAccept = true;
    QByteArray greeting =
        QByteArray(protocol::kServerGreeting.data(), qsizetype(protocol::kServerGreeting.size()));
    QByteArray answer;    // the client's 10 bytes
    QStringList received; // decoded frame texts, in order
    std::function<QStringList(const QString&)> respond;

private:
    void onData(QTcpSocket* s)
    {
        m_pending += s->readAll();
        // Incoming bytes first fill answer up to the size of the client answer; OK is written
        // once, when answer becomes complete and autoAccept is set, and anything after it in the
        // same read is parsed as frames.
        if (answer.size() < qsizetype(protocol::kClientAnswer.size())) {
            const qsizetype need = qsizetype(protocol::kClientAnswer.size()) - answer.size();
            answer += m_pending.left(need);
            m_pending.remove(0, need);
            if (answer.size() == qsizetype(protocol::kClientAnswer.size()) && autoAccept)
                s->write("OK");
        }
        while (m_pending.size() >= 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(m_pending.constData());
            const quint32 n =
                (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
            // A frame is taken only when its whole body is there; a shorter remainder waits in
            // m_pending for the next read.
            if (m_pending.size() < qsizetype(n) + 4) break;
            const QString text = decodeWire(m_pending.mid(4, qsizetype(n)));
            m_pending.remove(0, qsizetype(n) + 4);
            received.append(text);
            if (respond)
                for (const QString& reply : respond(text))
                    s->write(frameOf(reply));
        }
    }

    QByteArray m_pending;
};

} // namespace qv::net::test
