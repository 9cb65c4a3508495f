#pragma once
// The device simulator beside a test, and a pump of the Qt event loop while a virtual clock drives
// the protocol timers: real sockets, yet a 12-second keep-alive loss takes milliseconds.

#include "CamsimRunner.h"
#include "platform/VirtualScheduler.h"

#include <functional>

// Processes socket events; whenever nothing has happened for a while, moves the virtual clock
// to its next timer. Returns whether the condition came true within the virtual budget.
bool PumpUntil(platform::VirtualScheduler& clock, const std::function<bool()>& condition, std::int64_t virtualBudgetMs);
