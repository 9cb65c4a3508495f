/*
 * Holds one device's functions and carries out the control messages that read or change them.
 * HandleMessage picks the handler by the first payload byte: a list request enrols the client for
 * reports and sends it the functions, a write changes one function, and an information request is
 * answered to the asking client alone. Writes and Apply end in ReportChange, which tells the
 * enrolled clients and lets FSectors exchange the sector values when the set select has moved.
 * Requests that are too short or name an unknown id get no reply.
 */
#include "SimControl.h"

#include "SimWire.h"

#include <QTimer>

#include <algorithm>

namespace {

// Message types of the control protocol.
enum : std::uint8_t {
    ListRequest = 0,
    ListComplete = 1,
    WriteRequest = 2,
    ValueReport = 3,
    InfoRequest = 6,
    Information = 7,
};
// Information requests and information types.
enum : std::uint8_t {
    RequestItems = 2,
    RequestUnit = 5,
    InfoItemValues = 1,
    InfoNobodyKnows = 2,
    InfoItemLabels = 3,
    InfoUnit = 6,
};
constexpr std::uint8_t labelsStartList = 2;
constexpr std::uint8_t labelsCompleteList = 4;
// [6][id][2][1][1][0] asks for the value list; a label request [6][id][2][v][1|2][0][v] is longer.
constexpr std::size_t valueListRequestSize = 7;
// Functions sent per timer tick when the list is slowed down.
constexpr std::size_t slowListBatch = 20;

TBuffer Message(std::uint8_t type, std::uint16_t id)
{
    TBuffer message{type};
    AppendBytes(message, WordToBytes(id));
    return message;
}

// The length goes ahead of the text in one byte, so a text may have at most 255 bytes.
void AppendText(TBuffer& message, const std::string& text)
{
    message.push_back(static_cast<std::uint8_t>(text.size()));
    AppendBytes(message, StringToBytes(text));
}

// Layout: [3][id:2][descriptor:2][L][value: L bytes], the same as a write apart from the type.
// Both the list and later reports use it.
TBuffer ValueFrame(const SimFunction& f)
{
    TBuffer message = Message(ValueReport, f.id);
    AppendBytes(message, WordToBytes(f.descriptor));
    const TBuffer value = f.ValueBytes();
    message.push_back(static_cast<std::uint8_t>(value.size()));
    AppendBytes(message, value);
    return BuildFrame(ProtocolControl, message);
}

} // namespace

SimControl::SimControl(std::vector<SimFunction> functions, const SimControlFaults& faults)
    : FFunctions(std::move(functions)), FFaults(faults)
{
    // Positions stay valid because FFunctions keeps its size after construction. Should an id
    // occur twice, the index leads to the last one.
    for (std::size_t i = 0; i < FFunctions.size(); ++i)
        FIndex[FFunctions[i].id] = i;
}

void SimControl::HandleMessage(QTcpSocket* client, const TBuffer& payload)
{
    if (payload.empty())
        return;
    switch (payload[0]) {
    case ListRequest:
        // A client that asks again gets the list again but is enrolled once, or it would receive
        // each report twice. It is enrolled before the list goes out, so changes made during a
        // slow list reach it too.
        if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
            FClients.push_back(client);
        SendList(client, 0);
        break;
    case WriteRequest:
        HandleWrite(payload);
        break;
    case InfoRequest:
        HandleInfoRequest(client, payload);
        break;
    default:
        break; // not a request the device knows
    }
}

// Has to run when a socket goes, because Report sends through every pointer kept here.
void SimControl::Forget(QTcpSocket* client) { std::erase(FClients, client); }

// The index is a position in Functions(), not an id, and is not checked: it must be below the
// number of functions.
void SimControl::Step(std::size_t index, std::int32_t delta)
{
    FFunctions[index].Step(delta);
    Report(FFunctions[index]);
}

const SimFunction* SimControl::Function(std::uint16_t id) const
{
    const auto found = FIndex.find(id);
    return found == FIndex.end() ? nullptr : &FFunctions[found->second];
}

// The value stops at either end of the range, even for an angle that wraps: 400 for a colour
// centre of 0 to 359 becomes 359. Applying the set select also exchanges the sector values.
void SimControl::Apply(std::uint16_t id, std::int32_t value)
{
    const auto found = FIndex.find(id);
    if (found == FIndex.end() || FFunctions[found->second].ReadOnly())
        return;
    SimFunction& f = FFunctions[found->second];
    const std::int32_t before = f.value;
    f.value = std::clamp(value, f.minimum, f.maximum);
    ReportChange(f, before);
}

// The id occupies bytes 1 and 2, after the type, hence the minimum of three bytes. Callers must
// check for null, which also stands for an unknown id.
SimFunction* SimControl::Find(const TBuffer& payload)
{
    if (payload.size() < 3)
        return nullptr;
    const auto found = FIndex.find(BytesToWord(payload[1], payload[2]));
    return found == FIndex.end() ? nullptr : &FFunctions[found->second];
}

// Sends the functions from position `from` on and schedules the rest. With 45 functions and a
// delay set, the calls cover 0 to 19, 20 to 39 and 40 to 44, and the last one finishes the list.
void SimControl::SendList(QTcpSocket* client, std::size_t from)
{
    // The client may have disconnected between two batches; the list then ends without a
    // completion message.
    if (client->state() != QAbstractSocket::ConnectedState)
        return;
    const std::size_t batch = FFaults.slowListMs > 0 ? slowListBatch : FFunctions.size();
    const std::size_t end = std::min(FFunctions.size(), from + batch);
    TBuffer frames;
    for (std::size_t i = from; i < end; ++i)
        AppendBytes(frames, ValueFrame(FFunctions[i]));
    SendBytes(client, frames);
    // With the socket as context the timer dies with it, so the captured pointer cannot dangle.
    // This object must outlive the socket.
    if (end < FFunctions.size())
        QTimer::singleShot(FFaults.slowListMs, client, [this, client, end] { SendList(client, end); });
    else
        FinishList(client);
}

void SimControl::FinishList(QTcpSocket* client)
{
    if (!FFaults.noListComplete)
        SendFrame(client, ProtocolControl, {ListComplete});
    if (FFaults.malformed) {
        TBuffer message = Message(Information, FFunctions.empty() ? 0 : FFunctions.front().id);
        message.push_back(InfoNobodyKnows);
        SendFrame(client, ProtocolControl, message);
    }
}

void SimControl::HandleWrite(const TBuffer& payload)
{
    // [2][id:2][desc:2][L][value: L bytes]; the device keeps its own descriptor, but a writer whose
    // descriptor carries the relative bit sends a knob step (the panel's analog controls do).
    SimFunction* f = Find(payload);
    if (!f || payload.size() < 6)
        return;
    // The value is a 32-bit integer, so one to four bytes are accepted. The size check keeps the
    // read within the payload: a one-byte value needs seven bytes in all.
    const std::size_t length = payload[5];
    if (length == 0 || length > 4 || payload.size() < 6 + length)
        return;
    // Tested before the relative bit: such a write sets the alarm (non-zero) or clears it (zero)
    // and leaves the function's value as it was.
    if (BytesToWord(payload[3], payload[4]) & SimDescriptorFaultSwitch) {
        f->SetAlarm(BytesToInt(&payload[6], length) != 0);
        Report(*f);
        return;
    }
    const bool step = (BytesToWord(payload[3], payload[4]) & SimDescriptorRelative) != 0;
    // Taken before the write, since ReportChange needs the old value to know which sector to
    // store.
    const std::int32_t before = f->value;
    f->Write(BytesToInt(&payload[6], length), step);
    ReportChange(*f, before);
}

void SimControl::HandleInfoRequest(QTcpSocket* client, const TBuffer& payload)
{
    const SimFunction* f = Find(payload);
    if (!f || payload.size() < 4)
        return;
    // Units exist for measured functions only. For items the payload length decides: exactly seven
    // bytes ask for the list of values, more ask for the label of the item in byte 4.
    if (payload[3] == RequestUnit && f->Kind() == SimKindMeasured && !FFaults.noUnits)
        SendUnit(client, *f);
    else if (payload[3] == RequestItems && !f->labels.empty() && payload.size() == valueListRequestSize)
        SendItemValues(client, *f);
    else if (payload[3] == RequestItems && payload.size() > valueListRequestSize)
        SendItemLabel(client, *f, payload[4]);
}

// Item values are simply the label positions, 0 to N - 1, which is also how SendItemLabel looks
// them up.
void SimControl::SendItemValues(QTcpSocket* client, const SimFunction& f)
{
    // [7][id][1][N][unused][N item values]
    TBuffer message = Message(Information, f.id);
    AppendBytes(message, {InfoItemValues, static_cast<std::uint8_t>(f.labels.size()), 0});
    for (std::size_t item = 0; item < f.labels.size(); ++item)
        message.push_back(static_cast<std::uint8_t>(item));
    SendFrame(client, ProtocolControl, message);
}

void SimControl::SendItemLabel(QTcpSocket* client, const SimFunction& f, std::uint8_t item)
{
    // [7][id][3][flags][unused][count 1][item][label]: the first item starts the list, the last completes it.
    if (item >= f.labels.size())
        return;
    // For the labels "Off" and "On" the flags are 2 and then 4; items in between carry 0, and a
    // sole label carries both bits, 6.
    const auto flags = static_cast<std::uint8_t>((item == 0 ? labelsStartList : 0) |
                                                 (item + 1u == f.labels.size() ? labelsCompleteList : 0));
    TBuffer message = Message(Information, f.id);
    AppendBytes(message, {InfoItemLabels, flags, 0, 1, item});
    AppendText(message, f.labels[item]);
    SendFrame(client, ProtocolControl, message);
}

void SimControl::SendUnit(QTcpSocket* client, const SimFunction& f)
{
    // [7][id][6][unused][unused][decimals][unit code:2][unit text]
    TBuffer message = Message(Information, f.id);
    AppendBytes(message, {InfoUnit, 0, 0, f.unit.decimals});
    AppendBytes(message, WordToBytes(f.unit.code));
    AppendText(message, f.unit.text);
    SendFrame(client, ProtocolControl, message);
}

// Reports even an unchanged value, so a writer gets its echo. The set select itself goes out
// first, then the values of its new sector; a select that stayed put must not reload them.
void SimControl::ReportChange(const SimFunction& f, std::int32_t before)
{
    Report(f);
    if (f.id != SimSetSelectId || f.value == before)
        return;
    // `f` stays valid during the switch, which changes the sector functions in place and does not
    // touch the set select.
    FSectors.Switch(
        before, f.value, [this](std::uint16_t id) { return FunctionById(id); }, [this](const SimFunction& g) { Report(g); });
}

SimFunction* SimControl::FunctionById(std::uint16_t id)
{
    const auto found = FIndex.find(id);
    return found == FIndex.end() ? nullptr : &FFunctions[found->second];
}

// The frame is built once and the same bytes go to each client, in the order they enrolled.
void SimControl::Report(const SimFunction& f)
{
    const TBuffer frame = ValueFrame(f);
    for (QTcpSocket* client : FClients)
        SendBytes(client, frame);
}
