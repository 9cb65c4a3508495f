#pragma once
// The network adapters of the machine, as the protocol layers need them to choose the local
// address of their sockets.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AdapterInfo {
    std::string Name;
    std::string Description;
    int Type = 6;                 // 6 ethernet, 24 loopback, 71 wireless
    std::string IpAddress = "0.0.0.0"; // first IPv4 address, dotted
    std::string IpMask = "0.0.0.0";
    std::string Gateway = "0.0.0.0";
    std::array<std::uint8_t, 6> Mac{};
};

constexpr int AdapterTypeLoopback = 24;

// What the system tells of one network interface.
struct InterfaceFacts {
    std::string Name;
    std::string Description;
    int Type = 6;
    bool Up = false;      // administratively up
    bool Running = false; // up with a carrier: a cable plugged in, a link partner
    std::string IpAddress; // first IPv4 address, dotted; empty when none
    std::string IpMask;
    std::string Gateway;
    std::array<std::uint8_t, 6> Mac{};
};

// The adapter as the protocol layers see it. An interface that is down or has no carrier reports
// the address 0.0.0.0, so that the choice of the local address passes over it: a panel whose first
// port is unplugged still finds its cameras through the second.
AdapterInfo DescribeAdapter(const InterfaceFacts& facts);

class IAdapterSource {
public:
    virtual ~IAdapterSource() = default;
    // Fills the list in the system's order; false when the system could not be asked.
    virtual bool fetch(std::vector<AdapterInfo>& adapters) = 0;
    // Drops what was read before, so the next fetch asks the system (after an address changed).
    virtual void forget() {}
};

// The machine's adapters, loopback interfaces left out (the panel never talks through them).
// Every link asks at each connect; the list is read from the system at most once a second.
class SystemAdapterSource : public IAdapterSource {
public:
    bool fetch(std::vector<AdapterInfo>& adapters) override;
    void forget() override { FReadAtMs = -1; }

private:
    std::vector<AdapterInfo> FCached;
    std::int64_t FReadAtMs = -1;
    std::vector<AdapterInfo> ReadSystem();
};

// A fixed list for tests.
class FixedAdapterSource : public IAdapterSource {
public:
    explicit FixedAdapterSource(std::vector<AdapterInfo> adapters, bool fails = false)
        : FAdapters(std::move(adapters)), FFails(fails) {}
    bool fetch(std::vector<AdapterInfo>& adapters) override
    {
        if (FFails)
            return false;
        adapters = FAdapters;
        return true;
    }

private:
    std::vector<AdapterInfo> FAdapters;
    bool FFails;
};

} // namespace platform
