#pragma once
// The platform services that the protocol layers use. The program runs on the real ones; a test
// installs its doubles for its own lifetime with ScopedPlatform.

#include "Adapters.h"
#include "ClientSocket.h"
#include "DeviceWatcher.h"
#include "Identity.h"
#include "Scheduler.h"

namespace platform {

IScheduler& Scheduler();
ISocketFactory& Sockets();
IAdapterSource& Adapters();
IIdentity& Identity();
IDeviceWatcher& DeviceWatcher();

// Replaces services while it lives; a null argument keeps the current one.
class ScopedPlatform {
public:
    ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters,
                   IIdentity* identity = nullptr, IDeviceWatcher* devices = nullptr);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

    struct Services {
        IScheduler* scheduler = nullptr;
        ISocketFactory* sockets = nullptr;
        IAdapterSource* adapters = nullptr;
        IIdentity* identity = nullptr;
        IDeviceWatcher* devices = nullptr;
    };

private:
    Services FSaved;
};

} // namespace platform
