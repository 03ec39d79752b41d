#pragma once

// A player's clock: a label that counts the remaining time down.
//
// The elapsed time is measured on a clock at every tick, never by counting
// ticks, so a late or lost timer event does not make the clock drift. The
// clock is monotonic (a change of the system time or of daylight saving does
// not take an hour off a player); tests inject their own.

#include <QColor>
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv::widgets {

class TTimeLabel : public QLabel {
    Q_OBJECT
public:
    // Milliseconds on a clock that only runs forward.
    using Clock = std::function<std::int64_t()>;

    explicit TTimeLabel(QWidget* parent = nullptr);

    // Writing the total also sets the remaining time to it.
    int SecTotal() const { return m_secTotal; }
    void setSecTotal(int seconds);
    int SecPerMove() const { return m_secPerMove; }
    void setSecPerMove(int seconds) { m_secPerMove = seconds; }
    int SecWarning() const { return m_secWarning; }
    void setSecWarning(int seconds) { m_secWarning = seconds; }
    QColor ColorWarning() const { return m_colorWarning; }
    void setColorWarning(const QColor& c) { m_colorWarning = c; }
    bool showCentiSecs() const { return m_showCentiSecs; }
    void setShowCentiSecs(bool on);

    // Writing the move number adds the time-control bonus when the number is
    // one of the two control moves.
    int MoveActual() const { return m_moveActual; }
    void setMoveActual(int n);
    int TimeControl1afterMove() const { return m_tc1Move; }
    void setTimeControl1afterMove(int n) { m_tc1Move = n; }
    int TimeControl2afterMove() const { return m_tc2Move; }
    void setTimeControl2afterMove(int n) { m_tc2Move = n; }
    int TimeControl1PlusSec() const { return m_tc1Plus; }
    void setTimeControl1PlusSec(int s) { m_tc1Plus = s; }
    int TimeControl2PlusSec() const { return m_tc2Plus; }
    void setTimeControl2PlusSec(int s) { m_tc2Plus = s; }

    // The label's background colour (the warning colour replaces it).
    QColor color() const;
    void setColor(const QColor& c);

    void Start();
    void Stop();
    bool Running() const { return m_timer.isActive(); }
    void SetRemaining(std::int64_t milliseconds);
    std::int64_t remaining() const { return m_remaining; }
    int timerInterval() const { return m_timer.interval(); }

    // "hh:mm:ss" with the hours only when there are any; "mm:ss:t" with
    // tenths. Whole units are rounded to the nearest, halves to even.
    static QString FormatTime(std::int64_t milliseconds, bool centiSecs);

    void setClock(Clock clock);

public Q_SLOTS:
    // What the timer runs; public so that an owner or a test can drive it.
    void tick();

Q_SIGNALS:
    void MoveNecessary(qv::widgets::TTimeLabel* sender);
    void MoveRecommended(qv::widgets::TTimeLabel* sender);
    void Zue(qv::widgets::TTimeLabel* sender);

protected:
    virtual bool moveNecessaryTest() const { return true; }
    virtual bool moveRecommendedTest() const { return true; }

private:
    void bringUpToDate();
    void redisplay();
    std::int64_t now() const { return m_clock(); }

    int m_secTotal = 300;
    int m_secPerMove = 5;
    int m_secWarning = 30;
    QColor m_colorWarning = Qt::yellow;
    bool m_showCentiSecs = false;
    int m_moveActual = 0;
    int m_tc1Move = 0;
    int m_tc2Move = 0;
    int m_tc1Plus = 0;
    int m_tc2Plus = 0;

    std::int64_t m_remaining = 0;
    std::optional<std::int64_t> m_stamp;
    std::optional<QColor> m_normalColor;
    Clock m_clock;
    QTimer m_timer;
};

} // namespace qv::widgets
