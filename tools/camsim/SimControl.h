#pragma once
// The device side of the control protocol for one simulated device: lists its functions, takes
// writes (and a service tool's fault switch, SimDescriptorFaultSwitch), answers value-list, label
// and unit requests, and reports every change to all clients.

#include "SimColorCorrector.h"
#include "SimFunctions.h"

#include <unordered_map>
#include <vector>

class QTcpSocket;

// Fault switches of the control link.
struct SimControlFaults {
    bool malformed = false;      // after the list, an information message of a type no panel knows
    int slowListMs = 0;          // list in batches of 20 value messages this far apart (0: all at once)
    bool noListComplete = false; // never say that the list is complete
    bool noUnits = false;        // never answer unit requests
};

class SimControl {
public:
    SimControl(std::vector<SimFunction> functions, const SimControlFaults& faults);

    // A control message from a client of the device's control port.
    void HandleMessage(QTcpSocket* client, const TBuffer& payload);
    // The client went away.
    void Forget(QTcpSocket* client);
    // Moves a function's value by delta and reports it to every client.
    void Step(std::size_t index, std::int32_t delta);

    const std::vector<SimFunction>& Functions() const { return FFunctions; }
    const SimFunction* Function(std::uint16_t id) const;
    // Sets a function's value as a recalled settings file does (read-only functions keep theirs,
    // values beyond the maximum stop there) and reports it to every client.
    void Apply(std::uint16_t id, std::int32_t value);

private:
    std::vector<SimFunction> FFunctions;
    std::unordered_map<std::uint16_t, std::size_t> FIndex; // position in FFunctions by id
    SimControlFaults FFaults;
    std::vector<QTcpSocket*> FClients; // those that asked for the list, in order
    SimSectorBank FSectors;

    SimFunction* Find(const TBuffer& payload);
    void SendList(QTcpSocket* client, std::size_t from);
    void FinishList(QTcpSocket* client);
    void HandleWrite(const TBuffer& payload);
    void HandleInfoRequest(QTcpSocket* client, const TBuffer& payload);
    void SendItemValues(QTcpSocket* client, const SimFunction& f);
    void SendItemLabel(QTcpSocket* client, const SimFunction& f, std::uint8_t item);
    void SendUnit(QTcpSocket* client, const SimFunction& f);
    void Report(const SimFunction& f);
    // Reports a function whose value was `before`; a new set select brings its sector's values.
    void ReportChange(const SimFunction& f, std::int32_t before);
    SimFunction* FunctionById(std::uint16_t id);
};
