/*
 * Answers the file messages of a panel from a small set of settings files held in memory.
 * HandleMessage sends the server description or the file list, or passes a command to
 * HandleCommand, which finds the file, lets Execute check and run the command, and sends the
 * results. Store copies the control's current values into the file; Recall and the two loads write
 * values back through Apply. The files in FSlots are shared by all clients, and replies go to the
 * client that asked. The control must already hold its functions when SimFile is constructed,
 * because the standard file is filled from them there.
 */
#include "SimFile.h"

#include "SimControl.h"
#include "SimWire.h"

#include <algorithm>

namespace {

// Messages of the panel and of the device.
enum : std::uint8_t {
    MsgHello = 1,
    MsgServerInfo = 2,
    MsgReady = 3,
    MsgServerCommands = 5,
    MsgListRequest = 6,
    MsgEntry = 7,
    MsgSaveData = 9,
    MsgListChanged = 24,
    MsgRemoved = 25,
    MsgEntryUpdate = 26,
    MsgErrorReport = 27,
};
// Commands; each is acknowledged with the next number.
enum : std::uint8_t {
    SaveToUsb = 8,
    LoadFromUsb = 10,
    Store = 12,
    Recall = 14,
    Rename = 18,
    Delete = 20,
    Protect = 28,
    Unprotect = 30,
    SelectiveLoad = 32,
};
// Status codes.
enum : std::uint8_t {
    Succeeded = 0,
    UnknownCommand = 1,
    UnknownFile = 2,
    EmptyFile = 5,
    InvalidName = 6,
    ReadOnly = 11,
    Corrupt = 12,
    UnknownError = 14,
};

constexpr std::uint16_t serverId = 0x1234;
constexpr std::uint16_t cameraTypeId = 1055;
// Identification and value entries: id (2), descriptor (2), length L (1), L value bytes.
constexpr std::size_t entryHeader = 5;

// A file's command list is both what EntryMessage announces and what Execute permits, so the two
// cannot disagree. Customer files, for instance, have no Rename, Delete or SelectiveLoad.
const std::vector<std::uint8_t> sceneCommands{SaveToUsb, SelectiveLoad, LoadFromUsb, Store, Recall, Rename, Delete, Protect, Unprotect};
const std::vector<std::uint8_t> customerCommands{SaveToUsb, LoadFromUsb, Store, Recall, Protect, Unprotect};
const std::vector<std::uint8_t> serverCommands{SaveToUsb, LoadFromUsb, Store, Recall, Rename, Delete, Protect, Unprotect, SelectiveLoad};

// Settings a file keeps: what the operator sets, not what the device measures or reports.
bool Storable(const SimFunction& f)
{
    return !f.ReadOnly() && (f.Kind() == SimKindAnalog || f.Kind() == SimKindMode || f.Kind() == SimKindSwitch);
}

void AppendEntry(TBuffer& data, const SimFunction& f, std::int32_t value)
{
    // The value comes from the file, not from the live function, so it is set on a copy, which
    // then encodes it by its kind and size. An 8-bit switch gives one value byte and an entry of 6
    // bytes, a 12-bit analog value two bytes and an entry of 7.
    SimFunction copy = f;
    copy.value = value;
    const TBuffer bytes = copy.ValueBytes();
    AppendBytes(data, WordToBytes(f.id));
    AppendBytes(data, WordToBytes(f.descriptor));
    data.push_back(static_cast<std::uint8_t>(bytes.size()));
    AppendBytes(data, bytes);
}

TBuffer IdMessage(std::uint8_t type, std::uint16_t id)
{
    TBuffer message{type};
    AppendBytes(message, WordToBytes(id));
    return message;
}

} // namespace

SimFile::SimFile(std::uint8_t deviceType, SimControl& control, const SimFileFaults& faults) : FControl(control), FFaults(faults)
{
    if (deviceType == SimCameraHead) {
        for (std::uint8_t n = 1; n <= 4; ++n)
            FSlots.emplace_back(n, n, "Scene " + std::to_string(n), sceneCommands);
        // From here on id and file type differ: this file has id 5 and type 6, the next id 6 and
        // type 7. Commands name a file by its id.
        FSlots.emplace_back(5, 6, "Customer", customerCommands);
        Slot& standard = FSlots.emplace_back(6, 7, "Standard", std::vector<std::uint8_t>{Recall});
        // Recall is this file's only command, so no client can unprotect, overwrite or delete it:
        // it keeps the values the device started with.
        standard.locked = standard.stored = true;
        standard.values = CurrentValues();
    } else if (deviceType == SimBaseStation) {
        for (std::uint8_t n = 1; n <= 2; ++n)
            FSlots.emplace_back(n, n, "Base " + std::to_string(n), sceneCommands);
    }
}

// Null when no file has the id. The pointer goes into FSlots and is valid only until a file is
// added or removed.
SimFile::Slot* SimFile::Find(std::uint16_t id)
{
    const auto found = std::find_if(FSlots.begin(), FSlots.end(), [id](const Slot& s) { return s.id == id; });
    return found == FSlots.end() ? nullptr : &*found;
}

void SimFile::HandleMessage(QTcpSocket* client, const TBuffer& payload)
{
    // The payload must have at least one byte.
    switch (payload[0]) {
    case MsgHello:
        SendServer(client);
        break;
    case MsgListRequest:
        SendList(client);
        break;
    case SaveToUsb:
    case LoadFromUsb:
    case Store:
    case Recall:
    case Rename:
    case Delete:
    case Protect:
    case Unprotect:
    case SelectiveLoad:
        HandleCommand(client, payload);
        break;
    default:
        break; // not a request the device knows
    }
}

void SimFile::SendServer(QTcpSocket* client) const
{
    TBuffer info{MsgServerInfo, 0};
    AppendBytes(info, WordToBytes(serverId));
    // The limit announced here is the one RenameSlot enforces and LoadSlot clips to.
    AppendBytes(info, {0, 0, 0, NameLimit});
    SendFrame(client, ProtocolFile, info);
    TBuffer commands{MsgServerCommands, static_cast<std::uint8_t>(serverCommands.size())};
    AppendBytes(commands, serverCommands);
    SendFrame(client, ProtocolFile, commands);
    SendList(client);
}

void SimFile::SendList(QTcpSocket* client) const
{
    for (const Slot& slot : FSlots)
        SendFrame(client, ProtocolFile, EntryMessage(MsgEntry, slot));
    // Closes the list, and is sent even when the device has no files.
    SendFrame(client, ProtocolFile, {MsgReady});
}

TBuffer SimFile::EntryMessage(std::uint8_t type, const Slot& slot) const
{
    // [7|26] [file id: 2] [name length] [name] [file type] [n] [n commands]
    TBuffer message = IdMessage(type, slot.id);
    // One byte is enough for the length, since renaming and loading keep names within NameLimit.
    message.push_back(static_cast<std::uint8_t>(slot.name.size()));
    AppendBytes(message, StringToBytes(slot.name));
    message.push_back(slot.type);
    message.push_back(static_cast<std::uint8_t>(slot.commands.size()));
    AppendBytes(message, slot.commands);
    return message;
}

void SimFile::HandleCommand(QTcpSocket* client, const TBuffer& payload)
{
    // With neverAnswer the command is not carried out either; greetings and list requests are
    // still answered, as they do not pass through here.
    if (payload.size() < 3 || FFaults.neverAnswer)
        return;
    const std::uint8_t command = payload[0];
    const std::uint16_t id = BytesToWord(payload[1], payload[2]);
    Slot* slot = Find(id);
    if (slot && FFaults.removeInUse) {
        // Erasing invalidates the slot pointer, so the message uses the copied id and nothing
        // after this may touch the slot.
        FSlots.erase(FSlots.begin() + (slot - FSlots.data()));
        SendFrame(client, ProtocolFile, IdMessage(MsgRemoved, id));
        return;
    }
    // The command is not executed. An unknown file id skips this fault and gets the ordinary
    // UnknownFile answer.
    if (slot && FFaults.errorStatus) {
        Answer(client, command, id, UnknownError, payload);
        TBuffer report{MsgErrorReport, command};
        AppendBytes(report, WordToBytes(id));
        AppendBytes(report, {0x01, UnknownError});
        SendFrame(client, ProtocolFile, report);
        return;
    }
    const std::uint8_t status = slot ? Execute(client, *slot, command, payload) : std::uint8_t{UnknownFile};
    // The changed entry comes first, so that the panel shows the answer after it.
    if (status == Succeeded && (command == Rename || command == Delete || command == LoadFromUsb))
        SendFrame(client, ProtocolFile, EntryMessage(MsgEntryUpdate, *slot));
    // A successful save is answered by its data packets. A refused one gets 8 + 1 = 9, the same
    // message number as save data, with the status in the same fourth byte.
    if (command != SaveToUsb || status != Succeeded)
        Answer(client, command, id, status, payload);
    if (status == Succeeded && FFaults.listChanged)
        SendFrame(client, ProtocolFile, IdMessage(MsgListChanged, id));
}

std::uint8_t SimFile::Execute(QTcpSocket* client, Slot& slot, std::uint8_t command, const TBuffer& payload)
{
    // This check precedes the protection check, so Store on the standard file gives
    // UnknownCommand, not ReadOnly.
    if (std::find(slot.commands.begin(), slot.commands.end(), command) == slot.commands.end())
        return UnknownCommand;
    // Saving, recalling and changing the protection stay possible on a protected file; otherwise
    // it could never be unprotected. SelectiveLoad is refused although it leaves the file's own
    // values alone.
    const bool changes = command == Store || command == Rename || command == Delete || command == LoadFromUsb || command == SelectiveLoad;
    if (slot.locked && changes)
        return ReadOnly;
    switch (command) {
    case SaveToUsb:
        if (!slot.stored)
            return EmptyFile;
        SendSaveData(client, slot);
        return Succeeded;
    case Store:
        slot.values = CurrentValues();
        // This flag, not the number of values, decides whether a file counts as empty, so a file
        // stored with no values can still be recalled and saved.
        slot.stored = true;
        return Succeeded;
    case Recall:
        if (!slot.stored)
            return EmptyFile;
        Apply(slot.values);
        return Succeeded;
    case Rename:
        return RenameSlot(slot, payload);
    case Delete:
        // The file stays in the list with its id, type and commands, but loses its name, values
        // and stored state, so it can be stored to again.
        slot = Slot{slot.id, slot.type, "", slot.commands};
        return Succeeded;
    case Protect:
    case Unprotect:
        slot.locked = command == Protect;
        return Succeeded;
    default:
        return LoadSlot(slot, payload);
    }
}

std::uint8_t SimFile::RenameSlot(Slot& slot, const TBuffer& payload)
{
    // [18] [file id: 2] [name length] [name]
    if (payload.size() < 4 || payload[3] == 0 || payload[3] > NameLimit || payload.size() != 4u + payload[3])
        return InvalidName;
    slot.name.assign(payload.begin() + 4, payload.end());
    return Succeeded;
}

std::uint8_t SimFile::LoadSlot(Slot& slot, const TBuffer& payload)
{
    // [10|32] [file id: 2] [total: 2] [part] [last part] [n: 2] [index data: n] [c: 2] [value entries: c] ([k] [name: k])
    if (payload.size() < 11)
        return Corrupt;
    // With n = 0 the value length c is at bytes 9 and 10 and the entries start at 11, which is why
    // 11 bytes is the minimum. With n = 6 they move to 15, 16 and 17.
    const std::size_t n = BytesToWord(payload[7], payload[8]);
    if (payload.size() < 11 + n)
        return Corrupt;
    const std::size_t c = BytesToWord(payload[9 + n], payload[10 + n]);
    const std::size_t valuesAt = 11 + n;
    if (payload.size() < valuesAt + c)
        return Corrupt;
    std::vector<Entry> values;
    for (std::size_t at = valuesAt; at < valuesAt + c;) {
        // The first test makes sure the length byte lies within the value data before the second
        // one reads it.
        if (at + entryHeader > valuesAt + c || at + entryHeader + payload[at + 4] > valuesAt + c)
            return Corrupt;
        // At most four bytes go into the 32-bit value, but the step to the next entry uses the
        // full length, so a longer entry does not upset those after it.
        const std::size_t length = std::min<std::size_t>(payload[at + 4], 4);
        values.push_back(
            {BytesToWord(payload[at], payload[at + 1]), static_cast<std::int32_t>(BytesToInt(&payload[at + entryHeader], length))});
        at += entryHeader + payload[at + 4];
    }
    // Reached only when every entry has parsed, so a corrupt message changes neither the device
    // nor the file.
    Apply(values);
    if (payload[0] == LoadFromUsb) {
        // A whole file becomes the slot's, under the name it came with.
        slot.values = values;
        slot.stored = true;
        const std::size_t nameAt = valuesAt + c;
        // Without a complete, non-empty name the file keeps its old one. A name of 15 bytes is cut
        // to its first 12.
        if (nameAt < payload.size() && payload[nameAt] > 0 && payload.size() >= nameAt + 1 + payload[nameAt])
            slot.name.assign(payload.begin() + static_cast<std::ptrdiff_t>(nameAt) + 1,
                             payload.begin() + static_cast<std::ptrdiff_t>(nameAt) + 1 +
                                 std::min<std::ptrdiff_t>(payload[nameAt], NameLimit));
    }
    return Succeeded;
}

void SimFile::SendSaveData(QTcpSocket* client, const Slot& slot) const
{
    TBuffer index, values;
    if (const SimFunction* type = FControl.Function(cameraTypeId))
        AppendEntry(index, *type, type->value);
    // An entry needs the function's descriptor, so values whose function the control does not find
    // are left out.
    for (const Entry& e : slot.values)
        if (const SimFunction* f = FControl.Function(e.id))
            AppendEntry(values, *f, e.value);
    // [9] [file id: 2] [status] [total: 2] [part] [0] [n: 2] [index data, part 1 only] [c: 2] [value data]
    std::uint8_t part = 1;
    // Parts are cut by bytes, not at entry borders: 1100 bytes go out as 512, 512 and 76, and an
    // entry may continue in the next part. Testing for at == 0 sends one packet even when there
    // are no values.
    for (std::size_t at = 0; at == 0 || at < values.size(); at += PartSize, ++part) {
        const std::size_t size = std::min(PartSize, values.size() - at);
        TBuffer packet = IdMessage(MsgSaveData, slot.id);
        packet.push_back(Succeeded);
        // Each part repeats the size of all value data; its own share follows later as c.
        AppendBytes(packet, WordToBytes(static_cast<std::uint16_t>(values.size())));
        AppendBytes(packet, {part, 0});
        const TBuffer& partIndex = part == 1 ? index : TBuffer{};
        AppendBytes(packet, WordToBytes(static_cast<std::uint16_t>(partIndex.size())));
        AppendBytes(packet, partIndex);
        AppendBytes(packet, WordToBytes(static_cast<std::uint16_t>(size)));
        packet.insert(packet.end(), values.begin() + static_cast<std::ptrdiff_t>(at),
                      values.begin() + static_cast<std::ptrdiff_t>(at + size));
        SendFrame(client, ProtocolFile, packet);
        if (values.empty())
            break;
    }
}

void SimFile::Answer(QTcpSocket* client, std::uint8_t command, std::uint16_t id, std::uint8_t status, const TBuffer& payload) const
{
    TBuffer answer = IdMessage(static_cast<std::uint8_t>(command + 1), id);
    answer.push_back(status);
    // Loads are acknowledged part by part. A payload too short to hold a part number is answered
    // with part 0.
    if (command == LoadFromUsb || command == SelectiveLoad)
        answer.push_back(payload.size() > 5 ? payload[5] : 0); // the part acknowledged
    SendFrame(client, ProtocolFile, answer);
}

std::vector<SimFile::Entry> SimFile::CurrentValues() const
{
    std::vector<Entry> values;
    for (const SimFunction& f : FControl.Functions())
        if (Storable(f))
            values.push_back({f.id, f.value});
    return values;
}

void SimFile::Apply(const std::vector<Entry>& values)
{
    for (const Entry& e : values)
        FControl.Apply(e.id, e.value);
}
