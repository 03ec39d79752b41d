/*
 * Wraps a single-shot QTimer behind SokTimer, and the factory hands each one out as a unique_ptr.
 */
#include "net/soktimer.h"

#include <QTimer>

namespace qv::net {
namespace {

class QtSokTimer final : public SokTimer {
public:
    explicit QtSokTimer(int intervalMs)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(intervalMs);
        // The timer is a member, so the captured this outlives every timeout; an unset onTimeout
        // is ignored.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout) onTimeout();
        });
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<SokTimer> QtTimerFactory::create(int intervalMs)
{
    return std::make_unique<QtSokTimer>(intervalMs);
}

} // namespace qv::net
