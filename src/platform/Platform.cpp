/*
 * Hands out the platform services through accessor functions. Each accessor first looks in one
 * shared set of pointers and returns the installed service; on null it falls back to the real one,
 * created on first use and kept until the program ends. ScopedPlatform saves that set, overwrites
 * chosen entries and puts the set back when destroyed. Scopes must therefore end in the reverse
 * order of their creation.
 */
#include "platform/Platform.h"

#include "platform/QtClientSocket.h"
#include "platform/QtScheduler.h"
#include "platform/SocketHid.h"

#include <QGuiApplication>

namespace platform {

namespace {

ScopedPlatform::Services& current()
{
    static ScopedPlatform::Services services;
    return services;
}

// The installed service, else the real one, made on first use.
template <typename Real, typename Service>
Service& installedOr(Service* installed)
{
    if (installed)
        return *installed;
    // One object per pair of types, not per accessor: two accessors naming the same Real and
    // Service would share it.
    static Real service;
    return service;
}

} // namespace

IScheduler& Scheduler() { return installedOr<QtScheduler>(current().scheduler); }

ISocketFactory& Sockets() { return installedOr<QtSocketFactory>(current().sockets); }

IAdapterSource& Adapters() { return installedOr<SystemAdapterSource>(current().adapters); }

IIdentity& Identity() { return installedOr<SystemIdentity>(current().identity); }

// The real watcher comes from a factory function, so installedOr, which default-constructs its
// service, does not fit.
IDeviceWatcher& DeviceWatcher()
{
    auto& s = current();
    if (s.devices)
        return *s.devices;
    static const std::unique_ptr<IDeviceWatcher> watcher = CreateSystemDeviceWatcher();
    return *watcher;
}

IPower& Power() { return installedOr<LogindPower>(current().power); }

IServiceManager& ServiceManager() { return installedOr<SystemdServiceManager>(current().serviceManager); }

IEzUsb& EzUsb() { return installedOr<LibUsbEzUsb>(current().ezUsb); }

IHidController& Hid() { return installedOr<HidrawAndSurfaceController>(current().hid); }

IAddressConfigurator& AddressConfigurator() { return installedOr<SystemAddressConfigurator>(current().addresses); }

IDisplay& Display()
{
    auto& s = current();
    if (s.display)
        return *s.display;
    // Made once the application is there, for the platform it runs on.
    static const std::unique_ptr<IDisplay> display = CreateSystemDisplay(QGuiApplication::platformName().toStdString());
    return *display;
}

IProgramRunner& ScreenSaverRunner() { return installedOr<ProcessRunner>(current().screenSaverRunner); }

ITouchCalibrator& TouchCalibrator() { return installedOr<ProgramTouchCalibrator>(current().touchCalibrator); }

// The old set is saved before anything is replaced. An inner scope that gives just a power service
// keeps the outer scope's scheduler. The replacements are not owned and must outlive the scope.
ScopedPlatform::ScopedPlatform(const Services& replacements)
    : FSaved(current())
{
    auto& s = current();
    const auto replace = [](auto*& service, auto* replacement) {
        if (replacement)
            service = replacement;
    };
    replace(s.scheduler, replacements.scheduler);
    replace(s.sockets, replacements.sockets);
    replace(s.adapters, replacements.adapters);
    replace(s.identity, replacements.identity);
    replace(s.devices, replacements.devices);
    replace(s.power, replacements.power);
    replace(s.serviceManager, replacements.serviceManager);
    replace(s.ezUsb, replacements.ezUsb);
    replace(s.hid, replacements.hid);
    replace(s.addresses, replacements.addresses);
    replace(s.display, replacements.display);
    replace(s.screenSaverRunner, replacements.screenSaverRunner);
    replace(s.touchCalibrator, replacements.touchCalibrator);
}

// Fills the first five fields of Services by position, so their order there must match; the rest
// stay null and keep the current services.
ScopedPlatform::ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters, IIdentity* identity,
                               IDeviceWatcher* devices)
    : ScopedPlatform(Services{scheduler, sockets, adapters, identity, devices})
{
}

ScopedPlatform::~ScopedPlatform() { current() = FSaved; }

} // namespace platform
