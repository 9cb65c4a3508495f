#include "Platform.h"

#include "QtClientSocket.h"
#include "QtScheduler.h"

namespace platform {

namespace {


ScopedPlatform::Services& current()
{
    static ScopedPlatform::Services services;
    return services;
}

template <typename Real>
Real& realService()
{
    static Real service;
    return service;
}

} // namespace

IScheduler& Scheduler()
{
    auto& s = current();
    return s.scheduler ? *s.scheduler : realService<QtScheduler>();
}

ISocketFactory& Sockets()
{
    auto& s = current();
    return s.sockets ? *s.sockets : realService<QtSocketFactory>();
}

IAdapterSource& Adapters()
{
    auto& s = current();
    return s.adapters ? *s.adapters : realService<SystemAdapterSource>();
}

IIdentity& Identity()
{
    auto& s = current();
    return s.identity ? *s.identity : realService<SystemIdentity>();
}

IDeviceWatcher& DeviceWatcher()
{
    auto& s = current();
    if (s.devices)
        return *s.devices;
    static const std::unique_ptr<IDeviceWatcher> watcher = CreateSystemDeviceWatcher();
    return *watcher;
}

ScopedPlatform::ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters, IIdentity* identity,
                               IDeviceWatcher* devices)
    : FSaved(current())
{
    auto& s = current();
    s.scheduler = scheduler ? scheduler : s.scheduler;
    s.sockets = sockets ? sockets : s.sockets;
    s.adapters = adapters ? adapters : s.adapters;
    s.identity = identity ? identity : s.identity;
    s.devices = devices ? devices : s.devices;
}

ScopedPlatform::~ScopedPlatform() { current() = FSaved; }

} // namespace platform
