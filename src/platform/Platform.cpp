#include "Platform.h"

#include "QtClientSocket.h"
#include "QtScheduler.h"

namespace platform {

namespace {

struct Services {
    IScheduler* scheduler = nullptr;
    ISocketFactory* sockets = nullptr;
    IAdapterSource* adapters = nullptr;
};

Services& current()
{
    static Services services;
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

ScopedPlatform::ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters)
    : FScheduler(current().scheduler), FSockets(current().sockets), FAdapters(current().adapters)
{
    if (scheduler)
        current().scheduler = scheduler;
    if (sockets)
        current().sockets = sockets;
    if (adapters)
        current().adapters = adapters;
}

ScopedPlatform::~ScopedPlatform()
{
    current().scheduler = FScheduler;
    current().sockets = FSockets;
    current().adapters = FAdapters;
}

} // namespace platform
