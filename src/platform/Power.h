#pragma once
// Restarting the machine.

namespace platform {

class IPower {
public:
    virtual ~IPower() = default;
    // Asks the system to restart; false when it refused or could not be asked.
    virtual bool reboot() = 0;
};

// systemd-logind's Reboot on the system bus.
class LogindPower : public IPower {
public:
    bool reboot() override;
};

// Counts the restarts asked for, answering with a set result.
class RecordingPower : public IPower {
public:
    bool reboot() override
    {
        ++Reboots;
        return Result;
    }

    int Reboots = 0;
    bool Result = true;
};

} // namespace platform
