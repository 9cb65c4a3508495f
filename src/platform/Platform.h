#pragma once
// The platform services that the protocol layers use. The program runs on the real ones; a test
// installs its doubles for its own lifetime with ScopedPlatform.

#include "Adapters.h"
#include "ClientSocket.h"
#include "Scheduler.h"

namespace platform {

IScheduler& Scheduler();
ISocketFactory& Sockets();
IAdapterSource& Adapters();

// Replaces services while it lives; a null argument keeps the current one.
class ScopedPlatform {
public:
    ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    IScheduler* FScheduler;
    ISocketFactory* FSockets;
    IAdapterSource* FAdapters;
};

} // namespace platform
