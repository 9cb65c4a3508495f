#pragma once
// camctl's commands on the camera model: each finds the systems through the name client,
// connects where it needs to and reports in lines a script can read.

#include "StopSignals.h"

#include "model/uNSSystem.h"

#include <functional>
#include <iosfwd>
#include <optional>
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
    std::string ApiUrl; // set: the commands go through this panel's remote API
    std::string Token;  // the API's bearer token
};

class TCamCtl {
public:
    TCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err);
    ~TCamCtl();

    int Discover();
    int Dump(int system);
    int Set(int system, std::uint16_t id, const std::string& value);
    int Step(int system, std::uint16_t id, int steps);
    // Raises or clears the alarm of a simulated device's function through camsim's fault switch,
    // and waits until the device reports it.
    int Alarm(int system, std::uint16_t id, bool raised);
    // Prints every value change until the duration (ms) is over; 0 runs until interrupted.
    // SIGINT and SIGTERM end it as the duration does.
    int Watch(int system, int durationMs);
    // The files of the system's camera head and base station, one line each.
    int Files(int system);
    // Runs store, recall, rename, delete, protect or unprotect on a file and waits for its result.
    int FileCommand(int system, std::uint16_t id, const std::string& command, const std::string& name);
    // Saves the device's file as a scene file at path (".tsf" added when missing).
    int SaveFile(int system, std::uint16_t id, const std::string& path);
    // Sends a scene file into the device's file; selective sends only the functions the file selects.
    int LoadFile(int system, std::uint16_t id, const std::string& path, bool selective);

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
    // While watching: SIGINT and SIGTERM end the wait instead of the program.
    std::optional<TStopSignals> FStop;

    // Sleeps in the event loop until the condition holds or the time is over (0: never over);
    // returns the condition. Throws TStopRequest when a stop signal came.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    // Connects to the system and waits for the complete lists of its (selected) devices and for
    // everything their texts need.
    int Connect(int system, TNSSystem*& found);
    // Connect, and the shown function of that id on the first wanted device that has it.
    int ConnectFunction(int system, std::uint16_t id, TNSFunctionBase*& found);
    // The value to write, found from the function: ExitOk with the raw value, or the exit code
    // (ExitUsage, ExitRefused) and why, in words that follow "function ID".
    using TValueOf = std::function<int(const TNSFunctionBase* f, std::int32_t& raw, std::string& why)>;
    int Send(int system, std::uint16_t id, const TValueOf& value);
    bool Wanted(const TNSDevice* device) const;
    // Visits every function of the wanted devices.
    void ForEachFunction(TNSSystem* system, const std::function<void(TNSDevice*, TNSFunctionBase*)>& visit) const;
    // Visits the shown functions whose text still misses a part that comes after the list.
    void ForEachIncomplete(TNSSystem* system, const std::function<void(TNSDevice*, TNSFunctionBase*)>& visit) const;
    int CountIncomplete(TNSSystem* system) const;
    void PrintFunction(const TNSDevice* device, const TNSFunctionBase* function);
    // Connect, and then waits until the file links of the wanted devices have listed their files.
    int ConnectFiles(int system, TNSSystem*& found);
    // The listed file of that id on the first wanted device that has one; none (and why on err) otherwise.
    TNSFileFunction* FindFile(TNSSystem* system, std::uint16_t id);
    // Writes the command to the file and waits until the file leaves its busy state.
    int RunFileCommand(TNSSystem* system, std::uint16_t id, std::uint8_t command);
};

const char* DeviceName(std::uint8_t type);

// Prints a scene or filter file, as text or as JSON: ExitOk, or ExitFailure with the problem on
// err when the file is missing or damaged.
int PrintSceneFile(const std::string& path, bool json, std::ostream& out, std::ostream& err);
