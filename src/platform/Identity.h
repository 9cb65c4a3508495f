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
};

// The host name of the running system.
class SystemIdentity : public IIdentity {
public:
    std::string computerName() override;
};

// A fixed name for tests.
class FixedIdentity : public IIdentity {
public:
    explicit FixedIdentity(std::string name) : FName(std::move(name)) {}
    std::string computerName() override { return FName; }

private:
    std::string FName;
};

} // namespace platform
