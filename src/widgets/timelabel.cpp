/*
 * Counts a player's remaining milliseconds down against an injectable monotonic clock. Each tick
 * calls bringUpToDate, which subtracts the time since the last stamp; the tick then sets the
 * warning colour and caption and emits signals. Stop does one last update, so the running interval
 * is still charged. The display rounds to seconds, or to tenths when those are on, which also
 * shortens the timer period to 100 ms.
 */
#include "widgets/timelabel.h"

#include <QMetaMethod>

#include <chrono>
#include <cstdlib>

namespace qv::widgets {

namespace {

std::int64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// value / unit rounded to the nearest whole number, halves to the even one.
std::int64_t roundHalfEven(std::int64_t value, std::int64_t unit)
{
    const bool negative = value < 0;
    const std::int64_t a = negative ? -value : value;
    std::int64_t q = a / unit;
    const std::int64_t r = a % unit;
    // E.g. with unit 1000, 2500 gives 2, 3500 gives 4 and 2501 gives 3; a negative value is
    // rounded by magnitude, then negated.
    if (2 * r > unit || (2 * r == unit && q % 2 == 1)) ++q;
    return negative ? -q : q;
}

QString twoDigits(std::int64_t n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TTimeLabel::TTimeLabel(QWidget* parent) : QLabel(parent), m_clock(steadyMilliseconds)
{
    m_stamp = now();
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimeLabel::tick);
    redisplay();
}

void TTimeLabel::setClock(Clock clock)
{
    // An empty function falls back to the steady clock; the fresh stamp keeps the next update from
    // mixing readings of two clocks.
    m_clock = clock ? std::move(clock) : Clock(steadyMilliseconds);
    m_stamp = now();
}

void TTimeLabel::setSecTotal(int seconds)
{
    m_secTotal = seconds;
    m_remaining = static_cast<std::int64_t>(seconds) * 1000;
    redisplay();
}

void TTimeLabel::setShowCentiSecs(bool on)
{
    if (on == m_showCentiSecs) return;
    m_showCentiSecs = on;
    m_timer.setInterval(on ? 100 : 1000);
    redisplay();
}

void TTimeLabel::setMoveActual(int n)
{
    m_moveActual = n;
    // Charges the running time first, so any bonus is added to the current remaining time.
    if (Running()) bringUpToDate();
    int bonus = 0;
    if (n == m_tc1Move)
        bonus = m_tc1Plus;
    else if (n == m_tc2Move)
        bonus = m_tc2Plus;
    else
        return;
    // E.g. 12 499 ms with a 30 s bonus gives setSecTotal(42), which also resets the remaining time
    // to 42 000 ms and changes SecTotal. When both control moves are equal, the first bonus wins.
    setSecTotal(static_cast<int>(roundHalfEven(m_remaining, 1000)) + bonus);
}

QColor TTimeLabel::color() const
{
    return palette().color(QPalette::Window);
}

void TTimeLabel::setColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    // Without auto-fill, the Window colour is not painted behind the label.
    setAutoFillBackground(true);
}

void TTimeLabel::Start()
{
    // The new stamp keeps time spent while stopped from being charged.
    m_stamp = now();
    m_timer.start();
}

void TTimeLabel::Stop()
{
    if (!m_timer.isActive()) return;
    bringUpToDate();
    m_timer.stop();
}

void TTimeLabel::SetRemaining(std::int64_t milliseconds)
{
    m_remaining = milliseconds;
    m_stamp = now();
    redisplay();
}

void TTimeLabel::bringUpToDate()
{
    const std::int64_t t = now();
    // The absolute difference is used, so the remaining time can only decrease.
    if (m_stamp) m_remaining -= std::llabs(t - *m_stamp);
    m_stamp = t;
}

void TTimeLabel::tick()
{
    bringUpToDate();
    if (m_remaining < 0) m_remaining = 0;

    // Whole seconds are truncated, so 30 999 ms gives 30 and triggers the default warning of 30.
    // At zero the normal colour comes back. The colour in use is remembered before switching,
    // unless it already is the warning colour.
    if (m_remaining != 0 && m_secWarning >= m_remaining / 1000) {
        const QColor current = color();
        if (current != m_colorWarning) m_normalColor = current;
        setColor(m_colorWarning);
    } else if (m_normalColor) {
        setColor(*m_normalColor);
    }

    redisplay();

    // At most one of the two signals per tick, MoveNecessary first; each virtual test runs only
    // when its signal has a receiver.
    if (isSignalConnected(QMetaMethod::fromSignal(&TTimeLabel::MoveNecessary)) &&
        moveNecessaryTest())
        Q_EMIT MoveNecessary(this);
    else if (isSignalConnected(QMetaMethod::fromSignal(&TTimeLabel::MoveRecommended)) &&
             moveRecommendedTest())
        Q_EMIT MoveRecommended(this);

    // Emitted on every tick while the time stays at zero and the timer runs.
    if (m_remaining == 0) Q_EMIT Zue(this);
}

void TTimeLabel::redisplay()
{
    const QString caption = FormatTime(m_remaining, m_showCentiSecs);
    if (caption != text()) setText(caption);
}

QString TTimeLabel::FormatTime(std::int64_t milliseconds, bool centiSecs)
{
    // A clock does not count below zero; a server that reports an overdrawn
    // account still gets 00:00 shown.
    if (milliseconds < 0) milliseconds = 0;
    // u counts display units per second. E.g. 3 725 449 ms with tenths gives v = 37254, then 1
    // hour, 2 minutes, 5 seconds and 4 tenths: "01:02:05:4".
    const std::int64_t u = centiSecs ? 10 : 1;
    const std::int64_t v = roundHalfEven(milliseconds, centiSecs ? 100 : 1000);
    const std::int64_t hours = v / (3600 * u);
    std::int64_t r = v % (3600 * u);
    const std::int64_t minutes = r / (60 * u);
    r %= 60 * u;
    const std::int64_t seconds = centiSecs ? r / 10 : r;

    QString s;
    if (hours > 0) s += twoDigits(hours) + QLatin1Char(':');
    s += twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    if (centiSecs) s += QLatin1Char(':') + QString::number(r % 10);
    return s;
}

} // namespace qv::widgets
