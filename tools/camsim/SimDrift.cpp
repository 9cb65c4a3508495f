#include "SimDrift.h"

#include "SimControl.h"

namespace {
// Changes are batched on a fine tick rather than timed one by one.
constexpr int tickMs = 10;
constexpr std::uint32_t largestStep = 3;
} // namespace

SimDrift::SimDrift(const std::vector<SimControl*>& controls, int changesPerSecond) : FRate(changesPerSecond)
{
    for (SimControl* control : controls) {
        const auto& functions = control->Functions();
        for (std::size_t i = 0; i < functions.size(); ++i) {
            if (functions[i].Kind() == SimKindAnalog)
                FTargets.push_back({control, i});
        }
    }
    if (FRate <= 0 || FTargets.empty())
        return;
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer.start(tickMs);
    FClock.start();
}

void SimDrift::Tick()
{
    // As many changes as are due by now, so the rate holds whatever the timer's precision.
    const std::int64_t due = FClock.elapsed() * FRate / 1000;
    for (; FDone < due; ++FDone) {
        const Target& target = FTargets[NextRandom() % FTargets.size()];
        const std::uint32_t random = NextRandom();
        const auto size = static_cast<std::int32_t>(1 + random % largestStep);
        target.control->Step(target.index, random >> 31 ? size : -size);
    }
}

std::uint32_t SimDrift::NextRandom()
{
    // xorshift32: the same walk on every run.
    FRandom ^= FRandom << 13;
    FRandom ^= FRandom >> 17;
    FRandom ^= FRandom << 5;
    return FRandom;
}
