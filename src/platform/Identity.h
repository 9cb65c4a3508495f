#pragma once
// Who this machine is on the network.

#include <string>
#include <utility>

namespace platform {

class IIdentity {
public:
    virtual ~IIdentity() = default;
    // The machine's name on the network; empty when it cannot be read.
    virtual std::string computerName() = 0;
    // Names the machine from its next start on; false when the system refused.
    virtual bool setComputerName(const std::string& name) = 0;
};

// The host name of the running system; names are set as systemd-hostnamed's static host name.
class SystemIdentity : public IIdentity {
public:
    std::string computerName() override;
    bool setComputerName(const std::string& name) override;
};

// A fixed name for tests; records the name set (it takes effect at the next start only).
class FixedIdentity : public IIdentity {
public:
    explicit FixedIdentity(std::string name) : FName(std::move(name)) {}
    std::string computerName() override { return FName; }
    bool setComputerName(const std::string& name) override
    {
        NameSet = name;
        return true;
    }

    std::string NameSet;

private:
    std::string FName;
};

} // namespace platform
