#pragma once
// The program's command line: every port, folder and the display platform, each also readable
// from an environment variable (TAVRIN_<OPTION>, e.g. TAVRIN_CONNECT_PORT), with the panel's
// usual values as defaults.

#include <cstdint>
#include <string>
#include <vector>

struct TOptions {
    std::string Platform;          // Qt platform (xcb, offscreen, vnc, linuxfb, eglfs); empty: Qt's choice
    bool ShowCriticalErrors = false;
    bool InjectFault = false;      // raise a fault once the program runs (to try the error log)
    bool ContinuousSearch = false; // start with "Cont. Search" in force
    bool KeepMachine = false;      // never rename, reconfigure or restart the machine (a demo on a desktop)
    std::string AutomationBus = "session"; // the D-Bus bus of the status automation object
    std::uint16_t ApiPort = 0;             // the remote API; 0: off
    std::string ApiToken;                  // the remote API's bearer token; empty: loopback clients only
    std::string TslSources;                // the mixer's sources with their camera systems; empty: the setting
};

enum class TParseResult { Run, Help, Error };

// Reads the options into the settings of the program (ports, folders) and into options; on Help
// or Error, text holds what to print.
TParseResult ParseOptions(const std::vector<std::string>& arguments, TOptions& options, std::string& text);

// Whether any argument, the program path included, contains "MEMCHECK".
bool AsksForMemCheck(const std::vector<std::string>& arguments);
