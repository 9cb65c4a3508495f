#pragma once
// Tells interested parts of the program that devices were plugged in or removed (the USB control
// surface, sticks). Notifications arrive on the main thread.

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class IDeviceWatcher {
public:
    virtual ~IDeviceWatcher() = default;

    // Registers a handler under an owner; the owner removes all its handlers before it goes away.
    void Subscribe(const void* owner, std::function<void()> handler);
    void Unsubscribe(const void* owner);
    // Tells every subscriber, in the order subscribed.
    void NotifyDevicesChanged();

private:
    struct Subscription {
        const void* owner;
        std::function<void()> handler;
    };
    std::vector<Subscription> FSubscriptions;
};

// Watches the kernel's device events for USB devices and HID interfaces (udev), mounts, and the
// socket of a virtual control surface. Where udev cannot be reached (a container without its
// netlink socket) it says so once and stays silent about USB.
std::unique_ptr<IDeviceWatcher> CreateSystemDeviceWatcher();

// A watcher that only notifies when a test tells it to.
class ManualDeviceWatcher : public IDeviceWatcher {};

} // namespace platform
