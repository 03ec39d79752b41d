#pragma once

// The connection's timers behind a small seam, so that tests drive the
// 240-second keep-alive and the 30-second synchronisation guard with a fake
// clock instead of waiting.

#include <functional>
#include <memory>

class QObject;

namespace qv::net {

class SokTimer {
public:
    virtual ~SokTimer() = default;
    // (Re)starts the single-shot period from now.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;

    std::function<void()> onTimeout;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<SokTimer> create(int intervalMs) = 0;
};

// QTimer-backed timers; the default of the connection.
class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<SokTimer> create(int intervalMs) override;
};

} // namespace qv::net
