/*
 * Runs timers and posted calls against a clock that is just a number. Armed timers sit in FDue,
 * sorted by due time; advance takes the earliest, moves FNow to it, rearms it and calls its
 * handler. Posted calls are drained before the first timer and after each handler. A timer takes
 * its entry out of FDue when it is destroyed, so advance does not meet it again.
 */
#include "platform/VirtualScheduler.h"

#include <algorithm>

namespace platform {

class VirtualScheduler::Timer : public ITimer {
public:
    Timer(VirtualScheduler& owner, int intervalMs) : FOwner(&owner), FInterval(intervalMs) {}
    ~Timer() override
    {
        if (FOwner)
            FOwner->disarm(this);
    }

    void setInterval(int ms) override
    {
        FInterval = ms;
        if (FEnabled && FOwner) {
            // The entry is found by its old key, so it must go before arm overwrites that key. The
            // new period counts from the present time.
            FOwner->disarm(this);
            FOwner->arm(this);
        }
    }
    int interval() const override { return FInterval; }
    void setEnabled(bool enabled) override
    {
        if (enabled == FEnabled)
            return;
        FEnabled = enabled;
        if (!FOwner)
            return;
        if (enabled)
            FOwner->arm(this);
        else
            FOwner->disarm(this);
    }
    bool enabled() const override { return FEnabled; }

    VirtualScheduler* FOwner;
    int FInterval;
    bool FEnabled = false;
    // The key of this timer's entry in FDue. It goes stale after disarm, which is harmless because
    // arming numbers are not reused.
    std::pair<std::int64_t, std::uint64_t> FKey{-1, 0};
};

VirtualScheduler::VirtualScheduler() = default;

VirtualScheduler::~VirtualScheduler()
{
    for (auto& entry : FDue)
        entry.second->FOwner = nullptr;
}

std::unique_ptr<ITimer> VirtualScheduler::createTimer(int intervalMs) { return std::make_unique<Timer>(*this, intervalMs); }

void VirtualScheduler::post(std::function<void()> call)
{
    std::lock_guard lock(FPostedLock);
    FPosted.push_back(std::move(call));
}

void VirtualScheduler::runPending()
{
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(FPostedLock);
            // The batch is taken under the lock but run without it, so a call may post again
            // without deadlock; the outer loop picks that up.
            batch.swap(FPosted);
        }
        if (batch.empty())
            return;
        for (auto& call : batch)
            call();
    }
}

void VirtualScheduler::advance(std::int64_t ms)
{
    const std::int64_t end = FNow + ms;
    runPending();
    while (!FDue.empty() && FDue.begin()->first.first <= end) {
        Timer* timer = FDue.begin()->second;
        FNow = std::max(FNow, FDue.begin()->first.first);
        // Rearming comes before the handler, so a handler that disables the timer or changes its
        // interval has the last word. With a 10 ms timer armed at 0, advance(25) fires at 10 and
        // 20 and leaves it due at 30.
        disarm(timer);
        arm(timer); // the next period starts now
        // A copy, because the handler may destroy the timer that holds it.
        if (auto handler = timer->OnTimer)
            handler();
        runPending();
    }
    FNow = end;
}

std::int64_t VirtualScheduler::nextDue() const { return FDue.empty() ? -1 : FDue.begin()->first.first; }

void VirtualScheduler::arm(Timer* timer)
{
    // An interval of 0 or less counts as 1 ms; otherwise advance would keep firing the timer
    // without the due time moving on.
    timer->FKey = {FNow + std::max(timer->FInterval, 1), FNextSeq++};
    FDue.emplace(timer->FKey, timer);
}

void VirtualScheduler::disarm(Timer* timer) { FDue.erase(timer->FKey); }

} // namespace platform
