#include "DeviceWatcher.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDevices, "tavrin.devices")

class UdevDeviceWatcher : public IDeviceWatcher {
public:
    UdevDeviceWatcher()
    {
        FUdev = udev_new();
        FMonitor = FUdev ? udev_monitor_new_from_netlink(FUdev, "udev") : nullptr;
        if (!FMonitor || udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "usb", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(FMonitor) < 0) {
            qCWarning(lcDevices) << "device changes cannot be watched (udev unavailable); plugged devices are seen at start only";
            return;
        }
        FNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Receive(); });
    }

    ~UdevDeviceWatcher() override
    {
        FNotifier.reset();
        if (FMonitor)
            udev_monitor_unref(FMonitor);
        if (FUdev)
            udev_unref(FUdev);
    }

private:
    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;

    void Receive()
    {
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
            udev_device_unref(device);
            any = true;
        }
        if (any)
            NotifyDevicesChanged();
    }
};

} // namespace

void IDeviceWatcher::Subscribe(const void* owner, std::function<void()> handler) { FSubscriptions.push_back({owner, std::move(handler)}); }

void IDeviceWatcher::Unsubscribe(const void* owner)
{
    FSubscriptions.erase(std::remove_if(FSubscriptions.begin(), FSubscriptions.end(), [owner](const Subscription& s) { return s.owner == owner; }),
                         FSubscriptions.end());
}

void IDeviceWatcher::NotifyDevicesChanged()
{
    // By index: a handler may subscribe or unsubscribe.
    for (std::size_t i = 0; i < FSubscriptions.size(); ++i) {
        if (auto handler = FSubscriptions[i].handler)
            handler();
    }
}

std::unique_ptr<IDeviceWatcher> CreateSystemDeviceWatcher() { return std::make_unique<UdevDeviceWatcher>(); }

} // namespace platform
