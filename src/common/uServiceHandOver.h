#pragma once
// A service engineer's stick takes the panel over: when a removable drive carries a service
// program of the panel's maker, signed by a trusted key, the panel stops its SNMP agent, runs the
// program until it ends and then ends itself. A program that fails either check never runs.

#include <functional>
#include <string>

// The byte string by which the maker's programs identify themselves.
extern const char MakerMarker[];
// Whether the file holds the maker's marker; the file is only read.
bool CarriesMakerMarker(const std::string& path);

class TServiceHandOver {
public:
    // Looks at the ready removable drives. A program that is refused is reported through
    // OnRefused and the reason returned; one that passes runs to its end, then OnEnded is raised.
    // Empty when there was none, it ran, or one is running already (a second one never starts).
    std::string CheckSticks();

    std::function<void(const std::string& refusal)> OnRefused;
    // Raised once the SNMP agent is stopped, before the program runs: the status object leaves
    // the bus, so no client waits on a panel that is handing over.
    std::function<void()> OnHandOver;
    std::function<void()> OnEnded;

private:
    bool FRunning = false;

    void Run(const std::string& path);
};
