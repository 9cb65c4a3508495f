#pragma once
// camctl's commands on the camera model: each finds the systems through the name client,
// connects where it needs to and reports in lines a script can read.

#include "uNSSystem.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// Exit codes a script can rely on.
enum : int {
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNoSystem = 3,
    ExitTimeout = 4,
    ExitNoFunction = 5,
    ExitRefused = 6,
};

struct TCamCtlOptions {
    int TimeoutMs = 5000;     // longest wait for answers, lists and echoes
    std::uint8_t DeviceType = DeviceAny;
};

class TCamCtl {
public:
    TCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err);
    ~TCamCtl();

    int Discover();
    int Dump(int system);
    int Set(int system, std::uint16_t id, const std::string& value);
    int Step(int system, std::uint16_t id, int steps);
    // Prints every value change until the duration (ms) is over; 0 runs until interrupted.
    int Watch(int system, int durationMs);

private:
    struct TPanelAnswer {
        std::string Name;
        std::string Host;
        std::uint16_t Port;
    };

    TCamCtlOptions FOptions;
    std::ostream& FOut;
    std::ostream& FErr;
    TAllSystems FRegistry;
    // Panels answer the name requests too; the registry has no place for them.
    std::vector<TPanelAnswer> FPanels;

    // Runs the event loop until the condition holds or the time is over; returns the condition.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    // Connects to the system and waits for the complete lists of its (selected) devices.
    int Connect(int system, TNSSystem*& found);
    int Send(int system, std::uint16_t id, const std::function<bool(TNSFunctionBase*, std::int32_t&)>& value);
    bool Wanted(const TNSDevice* device) const;
    void PrintFunction(const TNSDevice* device, const TNSFunctionBase* function);
};

const char* DeviceName(std::uint8_t type);
