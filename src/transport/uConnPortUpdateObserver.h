#pragma once
// Address announcements of a device reach its failed links through observers: a link that waits
// is told the device's new address and port and reconnects.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TConnectionPortUpdateManager;

// What a protocol link serves: a device (which has a manager and a type) or the panel itself.
class TNSLinkOwner {
public:
    virtual ~TNSLinkOwner() = default;
    // The device's manager; none for owners that are not devices.
    virtual TConnectionPortUpdateManager* PortUpdateManager() = 0;
    virtual std::uint8_t DeviceType() const = 0;
    // How the logs name what the link serves.
    virtual std::string LinkOwnerName() const { return "device of type " + std::to_string(DeviceType()); }
};

using TPortUpdateEvent = std::function<void(TNSLinkOwner* sender, std::uint8_t type, const std::string& host,
                                            const std::string& name, std::uint16_t port)>;

class TConnectionPortUpdateObserver {
public:
    TConnectionPortUpdateObserver() = default;
    ~TConnectionPortUpdateObserver();
    TConnectionPortUpdateObserver(const TConnectionPortUpdateObserver&) = delete;
    TConnectionPortUpdateObserver& operator=(const TConnectionPortUpdateObserver&) = delete;

    void Attach(TConnectionPortUpdateManager* manager);
    void Detach();
    void SetWaiting(bool waiting);
    bool Waiting() const { return FWaiting; }
    TConnectionPortUpdateManager* Manager() const { return FManager; }

    TPortUpdateEvent OnPortUpdate;

private:
    friend class TConnectionPortUpdateManager;
    TConnectionPortUpdateManager* FManager = nullptr;
    bool FWaiting = false;
};

class TConnectionPortUpdateManager {
public:
    explicit TConnectionPortUpdateManager(TNSLinkOwner* device) : FDevice(device) {}
    // Detaches every observer still attached.
    ~TConnectionPortUpdateManager();
    TConnectionPortUpdateManager(const TConnectionPortUpdateManager&) = delete;
    TConnectionPortUpdateManager& operator=(const TConnectionPortUpdateManager&) = delete;

    void SetWaiting(TConnectionPortUpdateObserver* observer, bool waiting);
    // Tells every waiting observer, in the order attached, of the device's announced address.
    void NotifyPortUpdate(TNSLinkOwner* sender, std::uint8_t type, const std::string& host, const std::string& name,
                          std::uint16_t port);
    TNSLinkOwner* Device() const { return FDevice; }
    std::size_t ObserverCount() const { return FObservers.size(); }

private:
    friend class TConnectionPortUpdateObserver;
    TNSLinkOwner* FDevice;
    std::vector<TConnectionPortUpdateObserver*> FObservers;

    bool Attached(const TConnectionPortUpdateObserver* observer) const;
};
