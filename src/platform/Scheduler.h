#pragma once
// Main-thread timers and deferred calls. Protocol code never touches QTimer directly, so that
// tests can run every protocol timing on a virtual clock.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A repeating timer. Created disabled; enabling an enabled timer leaves its phase alone,
// changing the interval of a running timer restarts it.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;

    std::function<void()> OnTimer;
};

class IScheduler {
public:
    virtual ~IScheduler() = default;
    virtual std::unique_ptr<ITimer> createTimer(int intervalMs) = 0;
    // Runs the call later on the main thread, after the current event has been handled. May be
    // called from any thread.
    virtual void post(std::function<void()> call) = 0;
    virtual std::int64_t nowMs() const = 0;
};

} // namespace platform
