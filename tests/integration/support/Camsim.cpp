#include "Camsim.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool PumpUntil(platform::VirtualScheduler& clock, const std::function<bool()>& condition, std::int64_t virtualBudgetMs)
{
    // Loopback answers arrive within milliseconds; this long without any is taken as quiet.
    constexpr int quietMs = 30;
    const std::int64_t end = clock.nowMs() + virtualBudgetMs;
    QElapsedTimer realTime;
    realTime.start();
    QElapsedTimer quiet;
    quiet.start();
    while (realTime.elapsed() < 20000) {
        clock.runPending();
        if (condition())
            return true;
        QCoreApplication::sendPostedEvents();
        if (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
            quiet.restart();
            continue;
        }
        if (quiet.elapsed() < quietMs) {
            QThread::msleep(1); // waiting for the simulator's answer, not for a protocol timer
            continue;
        }
        const std::int64_t due = clock.nextDue();
        if (due < 0 || due > end)
            return condition();
        clock.advance(due - clock.nowMs());
        quiet.restart();
    }
    return condition();
}
