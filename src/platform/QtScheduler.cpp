/*
 * Runs timers and deferred calls on Qt's event loop. A timer wraps a QTimer whose timeout calls
 * the current OnTimer, a posted call travels as a queued event to the thread of FContext, and time
 * is counted from the scheduler's construction.
 */
#include "platform/QtScheduler.h"

#include <QTimer>

namespace platform {

namespace {

class QtTimer : public ITimer {
public:
    explicit QtTimer(int intervalMs)
    {
        FTimer.setInterval(intervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // A copy, because the handler may destroy this timer.
            if (auto handler = OnTimer)
                handler();
        });
    }
    void setInterval(int ms) override { FTimer.setInterval(ms); }
    int interval() const override { return FTimer.interval(); }
    void setEnabled(bool enabled) override
    {
        // Starting a running QTimer would begin its interval anew, so a repeated enable is ignored
        // and the phase stays.
        if (enabled && !FTimer.isActive())
            FTimer.start();
        else if (!enabled)
            FTimer.stop();
    }
    bool enabled() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

} // namespace

QtScheduler::QtScheduler() { FClock.start(); }

std::unique_ptr<ITimer> QtScheduler::createTimer(int intervalMs) { return std::make_unique<QtTimer>(intervalMs); }

void QtScheduler::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(&FContext, std::move(call), Qt::QueuedConnection);
}

std::int64_t QtScheduler::nowMs() const { return FClock.elapsed(); }

} // namespace platform
