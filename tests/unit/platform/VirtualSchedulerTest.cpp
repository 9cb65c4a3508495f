/*
 * Drives timers and posted calls with a virtual clock that the test moves by hand, while handlers
 * append to a string, so one comparison checks both order and times.
 */
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <string>

TEST(VirtualScheduler, TimersFireInDueOrderAndKeepTheirPhase)
{
    platform::VirtualScheduler clock;
    std::string log;
    auto fast = clock.createTimer(1000);
    auto slow = clock.createTimer(3000);
    fast->OnTimer = [&] { log += "f" + std::to_string(clock.nowMs() / 1000); };
    slow->OnTimer = [&] { log += "s" + std::to_string(clock.nowMs() / 1000); };
    fast->setEnabled(true);
    slow->setEnabled(true);
    // Stops halfway through a period of the fast timer: had enabling it again restarted the phase,
    // it would fire at 2500 and 3500, and f3 would be missing at 3000.
    clock.advance(1500);
    fast->setEnabled(true); // already running: the phase stays
    clock.advance(1500);
    EXPECT_EQ(log, "f1f2s3f3"); // at equal due times the timer armed first fires first
    EXPECT_EQ(clock.nowMs(), 3000);
}

TEST(VirtualScheduler, HandlerMayDestroyItsTimerAndPostedCallsRunFirst)
{
    platform::VirtualScheduler clock;
    std::string log;
    auto timer = clock.createTimer(10);
    timer->OnTimer = [&] {
        log += "t";
        timer.reset();
    };
    timer->setEnabled(true);
    clock.post([&] { log += "p"; });
    clock.advance(100);
    EXPECT_EQ(log, "pt");
    EXPECT_EQ(clock.nextDue(), -1);
}
