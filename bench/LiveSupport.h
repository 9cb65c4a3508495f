#pragma once
// What the benchmarks on the real platform share: wall-clock times, running the event loop as the
// program does (sleeping while nothing happens), and quantiles of measured latencies.

#include "model/uNSSystem.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until the condition holds, looking every pollMs; false when the limit
// passed first.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs, int pollMs = 20)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(pollMs);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!condition())
        loop.exec();
    return condition();
}

inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The value at the fraction of the sorted latencies (nearest rank).
inline double Quantile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto rank = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(rank), values.end());
    return values[rank];
}

// The value of "--name=N", taken out of the arguments (so that the rest can go to Qt or the
// benchmark library); fallback when it is not among them.
inline int TakeIntOption(int& argc, char** argv, const std::string& name, int fallback)
{
    const std::string option = "--" + name + "=";
    int value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(option, 0) == 0)
            value = std::atoi(argument.c_str() + option.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

// Every device has reported its list, and every value list and label it was asked for has come.
inline bool SystemComplete(TNSSystem& system)
{
    for (std::size_t d = 0; d < system.DeviceCount(); ++d) {
        TNSDevice* device = system.DeviceAt(d);
        const TNSFunctionBase* status = device->Functions().Find(StatusFunctionId(device->DeviceType()));
        if (!status || status->Value() != 1)
            return false;
        bool labelsMissing = false;
        device->Functions().ForEach([&labelsMissing](TNSFunctionBase* f) { labelsMissing |= f->FInfoRequested && !f->FInfoComplete; });
        if (labelsMissing)
            return false;
    }
    return system.DeviceCount() > 0;
}
