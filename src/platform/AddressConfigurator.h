#pragma once
// The IPv4 address of a network adapter: a static address with its mask and default gateway, or a
// link-local address (169.254.0.0/16) the panel picked itself, and whether another host on the
// link already uses an address. Every setting is checked before any system tool sees it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A checked address setting of one adapter: made only by Static or LinkLocal, so a backend never
// hands an unchecked text to the system.
class AddressSetting {
public:
    // address/mask/gateway as dotted texts. The mask must be contiguous, the address a unicast host
    // of its subnet, the gateway empty or "0.0.0.0" (no default route) or a host of that subnet.
    static std::optional<AddressSetting> Static(const std::string& adapter, const std::string& address, const std::string& mask,
                                                const std::string& gateway);
    // A host address of 169.254.1.0 to 169.254.254.255, mask 255.255.0.0, no default route.
    static std::optional<AddressSetting> LinkLocal(const std::string& adapter, const std::string& address);

    const std::string& Adapter() const { return FAdapter; }
    const std::string& Address() const { return FAddress; }
    int PrefixLength() const { return FPrefixLength; }
    // Empty: the adapter gets no default route.
    const std::string& Gateway() const { return FGateway; }
    // "eth0 10.0.0.9/24 via 10.0.0.1", "eth0 169.254.3.4/16"
    std::string Text() const;

private:
    AddressSetting() = default;
    std::string FAdapter;
    std::string FAddress;
    int FPrefixLength = 0;
    std::string FGateway;
};

// Whether the text names a network interface the kernel would accept.
bool IsAdapterName(const std::string& name);

class IAddressConfigurator {
public:
    virtual ~IAddressConfigurator() = default;

    // The setting becomes the adapter's only IPv4 configuration: its other IPv4 addresses and
    // routes go. False when the system refused.
    virtual bool apply(const AddressSetting& setting) = 0;
    // Whether another host on the adapter's link answers for the address. False also when it
    // cannot be told (no right to probe the link), which is logged.
    virtual bool addressTaken(const std::string& adapter, const std::string& address) = 0;

    // The checks of AddressSetting, then apply; false when a check or the system refused.
    bool setStaticAddress(const std::string& adapter, const std::string& address, const std::string& mask, const std::string& gateway);
    bool assignLinkLocal(const std::string& adapter, const std::string& address);
};

// The `ip` command of iproute2, run with an argument vector; the link is probed with ARP.
class IpCommandAddressConfigurator : public IAddressConfigurator {
public:
    bool apply(const AddressSetting& setting) override;
    bool addressTaken(const std::string& adapter, const std::string& address) override;
};

// NetworkManager over D-Bus, for an adapter it manages: the adapter's connection profile gets the
// setting (kept for the next start) and is applied again at once.
class NetworkManagerAddressConfigurator : public IAddressConfigurator {
public:
    // Whether NetworkManager runs and manages the adapter.
    static bool Manages(const std::string& adapter);
    bool apply(const AddressSetting& setting) override;
    bool addressTaken(const std::string& adapter, const std::string& address) override;
};

// NetworkManager when it manages the adapter, else the `ip` command.
class SystemAddressConfigurator : public IAddressConfigurator {
public:
    bool apply(const AddressSetting& setting) override;
    bool addressTaken(const std::string& adapter, const std::string& address) override;

private:
    IpCommandAddressConfigurator FIpCommand;
    NetworkManagerAddressConfigurator FNetworkManager;
};

// The machine's addresses left alone (a demo on a desktop): each change is logged and reported
// as done; no address is taken.
class KeptAddressConfigurator : public IAddressConfigurator {
public:
    bool apply(const AddressSetting& setting) override;
    bool addressTaken(const std::string& adapter, const std::string& address) override;
};

// Records the settings applied (AddressSetting::Text) and the addresses probed, answering with a
// set result and a set of taken addresses.
class RecordingAddressConfigurator : public IAddressConfigurator {
public:
    bool apply(const AddressSetting& setting) override
    {
        Applied.push_back(setting.Text());
        return Result;
    }
    bool addressTaken(const std::string& adapter, const std::string& address) override
    {
        Probed.push_back(address);
        for (const std::string& taken : Taken)
            if (taken == address)
                return true;
        return false;
    }

    std::vector<std::string> Applied;
    std::vector<std::string> Probed;
    std::vector<std::string> Taken;
    bool Result = true;
};

} // namespace platform
