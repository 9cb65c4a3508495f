#pragma once
// Starting and stopping system services by their unit name ("snmpd.service").

#include <chrono>
#include <string>
#include <vector>

namespace platform {

enum class ServiceResult {
    Done,
    NoManager, // the service manager cannot be reached
    NoService, // the manager refused the unit (unknown, not permitted)
};

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    virtual ServiceResult startService(const std::string& unit) = 0;
    // Sends the stop and waits until the unit is inactive or the time is over, processing events
    // while it waits.
    virtual ServiceResult stopService(const std::string& unit, std::chrono::milliseconds wait) = 0;
};

// systemd's manager on the system bus (StartUnit, StopUnit, the unit's ActiveState).
class SystemdServiceManager : public IServiceManager {
public:
    ServiceResult startService(const std::string& unit) override;
    ServiceResult stopService(const std::string& unit, std::chrono::milliseconds wait) override;
};

// Records the calls ("start snmpd.service", "stop snmpd.service 9999") and answers with a set result.
class RecordingServiceManager : public IServiceManager {
public:
    ServiceResult startService(const std::string& unit) override
    {
        Calls.push_back("start " + unit);
        return Result;
    }
    ServiceResult stopService(const std::string& unit, std::chrono::milliseconds wait) override
    {
        Calls.push_back("stop " + unit + " " + std::to_string(wait.count()));
        return Result;
    }

    std::vector<std::string> Calls;
    ServiceResult Result = ServiceResult::Done;
};

} // namespace platform
