#pragma once
// The platform services that the program's layers use. The program runs on the real ones; a test
// installs its doubles for its own lifetime with ScopedPlatform.

#include "platform/AddressConfigurator.h"
#include "platform/Adapters.h"
#include "platform/ClientSocket.h"
#include "platform/DeviceWatcher.h"
#include "platform/Display.h"
#include "platform/EzUsb.h"
#include "platform/Hid.h"
#include "platform/Identity.h"
#include "platform/Power.h"
#include "platform/ProgramRunner.h"
#include "platform/Scheduler.h"
#include "platform/ServiceManager.h"
#include "platform/TouchCalibrator.h"

namespace platform {

IScheduler& Scheduler();
ISocketFactory& Sockets();
IAdapterSource& Adapters();
IIdentity& Identity();
IDeviceWatcher& DeviceWatcher();
IPower& Power();
IServiceManager& ServiceManager();
IEzUsb& EzUsb();
IHidController& Hid();
IAddressConfigurator& AddressConfigurator();
IDisplay& Display();
IProgramRunner& ScreenSaverRunner();
ITouchCalibrator& TouchCalibrator();

// Replaces services while it lives; a null pointer keeps the current one.
class ScopedPlatform {
public:
    struct Services {
        IScheduler* scheduler = nullptr;
        ISocketFactory* sockets = nullptr;
        IAdapterSource* adapters = nullptr;
        IIdentity* identity = nullptr;
        IDeviceWatcher* devices = nullptr;
        IPower* power = nullptr;
        IServiceManager* serviceManager = nullptr;
        IEzUsb* ezUsb = nullptr;
        IHidController* hid = nullptr;
        IAddressConfigurator* addresses = nullptr;
        IDisplay* display = nullptr;
        IProgramRunner* screenSaverRunner = nullptr;
        ITouchCalibrator* touchCalibrator = nullptr;
    };

    // ScopedPlatform scope({.power = &power, .serviceManager = &services});
    explicit ScopedPlatform(const Services& replacements);
    ScopedPlatform(IScheduler* scheduler, ISocketFactory* sockets, IAdapterSource* adapters,
                   IIdentity* identity = nullptr, IDeviceWatcher* devices = nullptr);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Services FSaved;
};

} // namespace platform
