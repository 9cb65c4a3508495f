#pragma once
#include "platform/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>

namespace platform {

// Timers on the Qt event loop of the thread that creates them (the main thread).
class QtScheduler : public IScheduler {
public:
    QtScheduler();
    std::unique_ptr<ITimer> createTimer(int intervalMs) override;
    void post(std::function<void()> call) override;
    std::int64_t nowMs() const override;

private:
    QObject FContext;
    QElapsedTimer FClock;
};

} // namespace platform
