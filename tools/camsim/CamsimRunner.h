#pragma once
// Runs the device simulator (the camsim program beside the caller's program) as a child process and
// reads where its devices listen. Used by the integration tests, the benchmarks and the screenshots.

#include <QProcess>
#include <QStringList>

#include <cstdint>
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
