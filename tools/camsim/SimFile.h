#pragma once
// The device side of the file protocol for one simulated device: its settings files (scene
// files and standard files, each with its type, commands and protection), which store and recall
// the device's current values, are renamed, deleted and protected, go to the panel in several
// parts ("save to usb") and come back from it ("load from usb").

#include "common/uHelperFuncs.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QTcpSocket;
class SimControl;

// Fault switches of the file link.
struct SimFileFaults {
    bool neverAnswer = false; // take commands, answer none
    bool errorStatus = false; // answer every command with "Unknown Error" and an error report
    bool removeInUse = false; // a file that gets a command is removed instead
    bool listChanged = false; // after every command that succeeded, say that the list changed
};

class SimFile {
public:
    // The files of the device type (camera head or base station; others have none).
    SimFile(std::uint8_t deviceType, SimControl& control, const SimFileFaults& faults);

    // A file message from a client of the device's file port.
    void HandleMessage(QTcpSocket* client, const TBuffer& payload);

    // Longest file name the device takes.
    static constexpr std::uint8_t NameLimit = 12;
    // Value data per part of a transfer: a full camera's settings take several parts.
    static constexpr std::size_t PartSize = 512;

private:
    struct Entry {
        std::uint16_t id;
        std::int32_t value;
    };
    struct Slot {
        // An empty file, never stored, unprotected.
        Slot(std::uint16_t id, std::uint8_t type, std::string name, std::vector<std::uint8_t> commands)
            : id(id), type(type), name(std::move(name)), commands(std::move(commands))
        {
        }

        std::uint16_t id;
        std::uint8_t type;
        std::string name;
        std::vector<std::uint8_t> commands;
        bool locked = false;
        bool stored = false;
        std::vector<Entry> values;
    };

    SimControl& FControl;
    SimFileFaults FFaults;
    std::vector<Slot> FSlots;

    Slot* Find(std::uint16_t id);
    void SendServer(QTcpSocket* client) const;
    void SendList(QTcpSocket* client) const;
    TBuffer EntryMessage(std::uint8_t type, const Slot& slot) const;
    void HandleCommand(QTcpSocket* client, const TBuffer& payload);
    // The command's outcome: a status code, 0 when it succeeded.
    std::uint8_t Execute(QTcpSocket* client, Slot& slot, std::uint8_t command, const TBuffer& payload);
    std::uint8_t RenameSlot(Slot& slot, const TBuffer& payload);
    std::uint8_t LoadSlot(Slot& slot, const TBuffer& payload);
    void SendSaveData(QTcpSocket* client, const Slot& slot) const;
    void Answer(QTcpSocket* client, std::uint8_t command, std::uint16_t id, std::uint8_t status, const TBuffer& payload) const;
    std::vector<Entry> CurrentValues() const;
    void Apply(const std::vector<Entry>& values);
};
