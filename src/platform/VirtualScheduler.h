#pragma once
#include "platform/Scheduler.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform {

// A clock that only moves when a test advances it. Timers fire in due order, posted calls run
// before time moves on; nothing sleeps. Other threads may post; everything else belongs to the
// thread that drives the clock.
class VirtualScheduler : public IScheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;

    std::unique_ptr<ITimer> createTimer(int intervalMs) override;
    void post(std::function<void()> call) override;
    std::int64_t nowMs() const override { return FNow; }

    // Runs posted calls until none is left, without moving the clock.
    void runPending();
    // Moves the clock forward by ms, firing every timer that falls due on the way.
    void advance(std::int64_t ms);
    // Due time of the earliest enabled timer, or -1 when none is enabled.
    std::int64_t nextDue() const;

private:
    class Timer;
    friend class Timer;

    std::int64_t FNow = 0;
    std::uint64_t FNextSeq = 0;
    std::mutex FPostedLock;
    std::vector<std::function<void()>> FPosted;
    // Enabled timers by (due time, arming order), so equal due times fire in the order armed.
    std::map<std::pair<std::int64_t, std::uint64_t>, Timer*> FDue;

    void arm(Timer* timer);
    void disarm(Timer* timer);
};

} // namespace platform
