#pragma once
// Runs the device simulator beside a test and pumps the Qt event loop while a virtual clock
// drives the protocol timers: real sockets, yet a 12-second keep-alive loss takes milliseconds.

#include "VirtualScheduler.h"

#include <QProcess>
#include <QStringList>

#include <functional>
#include <map>
#include <string>

struct CamsimDevice {
    int system = 0;
    std::string type; // camera, base, ocp
    std::string host;
    std::uint16_t connectPort = 0;
};

class Camsim {
public:
    // Starts the simulator found beside the test program; false (with the reason) when it fails.
    // A --name-port among the arguments takes the place of the free port chosen otherwise.
    bool Start(const QStringList& arguments, std::string& error);
    // Ends the simulator: its devices fall silent and their links break.
    void Stop();
    ~Camsim();

    const CamsimDevice& Device(int system, const std::string& type) const;
    // Where the simulator answers name requests.
    const std::string& NameHost() const { return FNameHost; }
    std::uint16_t NamePort() const { return FNamePort; }

private:
    std::string FNameHost;
    std::uint16_t FNamePort = 0;
    QProcess FProcess;
    std::map<std::pair<int, std::string>, CamsimDevice> FDevices;
};

// Processes socket events; whenever nothing has happened for a while, moves the virtual clock
// to its next timer. Returns whether the condition came true within the virtual budget.
bool PumpUntil(platform::VirtualScheduler& clock, const std::function<bool()>& condition, std::int64_t virtualBudgetMs);
