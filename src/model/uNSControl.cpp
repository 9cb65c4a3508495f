/*
 * Turns the messages of a device's control link into entries of a function list and sends requests
 * and writes the other way. The connect reply triggers the list request; value messages then
 * create and fill functions, and the list-complete message starts the item queries for modes and
 * switches and calls OnReady. An item query takes two rounds: the device names the values, each
 * value is asked for its label, and a flag in the label answers completes the function. Until then
 * the timer repeats the query. FFunctions may be null, in which case nothing is stored.
 */
#include "model/uNSControl.h"

#include "common/uAssert.h"
#include "common/uDeviceText.h"

#include "platform/Platform.h"

namespace {

// Faults on messages shorter than their own fields say: never read past the payload.
void RequireBytes(const TBuffer& payload, std::size_t count, const char* what)
{
    if (payload.size() < count)
        NS_FAULT("Truncated %s of %zu bytes in nscontrol", what, payload.size());
}

// Common start of requests about one function: type in byte 0, id in bytes 1 and 2, the same
// places where HandleValue and HandleInfo read them.
TBuffer WithId(std::uint8_t type, std::uint16_t id)
{
    TBuffer payload{type};
    AppendBytes(payload, WordToBytes(id));
    return payload;
}

} // namespace

TNSControl::TNSControl(TNSLinkOwner* owner, TNSFunctionList* functions)
    : TNSProt(owner), FInfoTimer(platform::Scheduler().createTimer(InfoRetryIntervalMs)), FFunctions(functions)
{
    FProtocol = ProtocolControl;
    FInfoTimer->OnTimer = [this] { InfoTick(); };
    FOnConnectReply = [this](TNSConnect*) { RequestList(); };
}

TNSControl::~TNSControl()
{
    // Functions outlive their links: none may keep writing to this one.
    if (FFunctions)
        FFunctions->ForEach([this](TNSFunctionBase* f) { f->RemoveLink(this); });
    FFunctions = nullptr;
    SendDisconnect();
    // The timer's callback captures this, so it is stopped and cleared before the object goes
    // away.
    FInfoTimer->setEnabled(false);
    FInfoTimer->OnTimer = nullptr;
}

void TNSControl::SendControl(const TBuffer& payload) { Send(ProtocolControl, payload); }

void TNSControl::RequestList() { SendControl({ControlListRequest}); }

// Uses the layout that HandleValue reads: three bytes of type and id, two of descriptor, one of
// length, then the value from byte 6. A two-byte value makes eight bytes.
void TNSControl::SendWrite(std::uint16_t id, std::uint16_t descriptor, const TBuffer& value)
{
    TBuffer payload = WithId(ControlWrite, id);
    AppendBytes(payload, WordToBytes(descriptor));
    payload.push_back(static_cast<std::uint8_t>(value.size()));
    AppendBytes(payload, value);
    SendControl(payload);
}

void TNSControl::RequestValueList(std::uint16_t id)
{
    TBuffer payload = WithId(ControlInfoRequest, id);
    AppendBytes(payload, {InfoLabelRequest, 1, 1, 0});
    SendControl(payload);
}

void TNSControl::RequestItemLabel(std::uint16_t id, std::uint8_t value)
{
    TBuffer payload = WithId(ControlInfoRequest, id);
    // Value 7 sends 2, 7, 1, 0, 7; value 255 sends 2, 255, 2, 0, 255.
    AppendBytes(payload, {InfoLabelRequest, value, static_cast<std::uint8_t>(value < 255 ? 1 : 2), 0, value});
    SendControl(payload);
}

void TNSControl::RequestUnitInfo(std::uint16_t id)
{
    TBuffer payload = WithId(ControlInfoRequest, id);
    AppendBytes(payload, {InfoUnitRequest, 0});
    SendControl(payload);
}

void TNSControl::SetStatus(std::int32_t value)
{
    const std::uint16_t id = StatusFunctionId(DeviceType());
    // An id of 0 stands for a device type without a status function.
    if (id != 0 && FFunctions)
        FFunctions->GetOrCreate(id)->SetValue(value);
}

void TNSControl::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolControl) {
        TNSProt::HandleMessage(protocol, payload);
        return;
    }
    RequireBytes(payload, 1, "message");
    switch (payload[0]) {
    case ControlListComplete:
        HandleListComplete();
        break;
    case ControlValue:
    case ControlValueReport:
        HandleValue(payload);
        break;
    case ControlInfo:
        HandleInfo(payload);
        break;
    default:
        NS_FAULT("Unsupported Msgtype in NSFile : %u", payload[0]);
    }
}

bool TNSControl::BelongsHere(const TNSFunctionBase* function) const
{
    // Type 0 matches nothing, so a link whose device type is 0 does not claim functions that also
    // carry 0.
    return DeviceType() != 0 && function->FDeviceType == DeviceType();
}

void TNSControl::HandleValue(const TBuffer& payload)
{
    if (!FFunctions)
        return;
    // Checked in two steps, because the length in byte 5 may be read only once six bytes are
    // certain. A length of 3 then requires nine.
    RequireBytes(payload, 6, "value message");
    const std::size_t length = payload[5];
    RequireBytes(payload, 6 + length, "value message");
    TNSFunctionBase* f = FFunctions->GetOrCreate(BytesToWord(payload[1], payload[2]));
    // BelongsHere compares this type later, so it decides which functions get queried when the
    // list is complete.
    f->FDeviceType = DeviceType();
    f->AddLink(this);
    f->SetDescriptor(BytesToWord(payload[3], payload[4]));
    f->FData.assign(payload.begin() + 6, payload.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    // Texts are longer than four bytes: the value keeps their last four.
    const std::size_t used = std::min<std::size_t>(length, 4);
    // With six bytes of data the value is taken from offset 2, with two bytes from offset 0.
    f->SetValue(static_cast<std::int32_t>(BytesToInt(f->FData.data() + (length - used), used)));
}

void TNSControl::HandleListComplete()
{
    try {
        if (FFunctions) {
            FFunctions->ForEach([this](TNSFunctionBase* f) {
                if (!BelongsHere(f))
                    return;
                if (f->Id() == ColorCorrectorId)
                    CreateColorCorrector();
                // Reset for every kind, so a repeated list starts the queries afresh and InfoTick
                // passes over functions that were not asked.
                f->FInfoRequested = false;
                f->FInfoComplete = false;
                if (f->Kind() == KindMode || f->Kind() == KindSwitch) {
                    RequestValueList(f->Id());
                    f->FInfoRequested = true;
                    FInfoTimer->setEnabled(true);
                }
            });
        }
    } catch (...) {
        // Status and OnReady are also delivered when a query throws; only then does the exception
        // travel on.
        SetStatus(1);
        if (auto handler = OnReady)
            handler(this);
        throw;
    }
    SetStatus(1);
    // Calls a copy, so a handler that replaces or clears OnReady does not destroy itself while
    // running.
    if (auto handler = OnReady)
        handler(this);
}

void TNSControl::CreateColorCorrector()
{
    auto function = std::make_unique<TNSColorCorrectorFunction>(ColorCorrectorConfigId, FFunctions->System());
    // Taken before the move, which leaves the unique_ptr empty.
    TNSFunctionBase* f = function.get();
    FFunctions->Replace(ColorCorrectorConfigId, std::move(function));
    f->SetAvailability(AvailabilityEnabled);
    f->SetAccess(0);
    f->SetKind(KindMode);
    f->AddItems({0}, {"Config"});
    f->SetValue(0);
}

void TNSControl::InfoTick()
{
    if (!FFunctions)
        return;
    bool any = false;
    FFunctions->ForEach([this, &any](TNSFunctionBase* f) {
        if (BelongsHere(f) && f->FInfoRequested && !f->FInfoComplete) {
            RequestValueList(f->Id());
            any = true;
        }
    });
    // Stops once no answer is outstanding; HandleListComplete starts the timer again.
    if (!any)
        FInfoTimer->setEnabled(false);
}

void TNSControl::HandleInfo(const TBuffer& payload)
{
    RequireBytes(payload, 4, "information message");
    const std::uint16_t id = BytesToWord(payload[1], payload[2]);
    const std::uint8_t type = payload[3];
    switch (type) {
    case InfoItemValues: {
        RequireBytes(payload, 5, "item values");
        const std::size_t count = payload[4];
        // The values start at byte 6, so a count of 3 needs nine bytes.
        RequireBytes(payload, 6 + count, "item values");
        for (std::size_t i = 0; i < count; ++i)
            RequestItemLabel(id, payload[6 + i]);
        break;
    }
    case InfoItemLabels:
        if (FFunctions)
            HandleItemLabels(FFunctions->GetOrCreate(id), payload);
        break;
    case InfoListChanged:
        RequestValueList(id);
        break;
    case InfoUnit:
    case InfoUnitAlt:
        if (FFunctions)
            HandleUnit(FFunctions->GetOrCreate(id), payload);
        break;
    default:
        NS_FAULT("Unknown info indication value : %u for NSID : %u", type, id);
    }
}

// A list may be spread over several messages: flag 2 drops the old items first, flag 4 marks the
// last part, and 6 means a single message holds it all. Each record from byte 7 on is value,
// length and text.
void TNSControl::HandleItemLabels(TNSFunctionBase* f, const TBuffer& payload)
{
    RequireBytes(payload, 7, "item labels");
    const std::uint8_t flags = payload[4];
    const std::size_t count = payload[6];
    std::vector<std::int32_t> values;
    std::vector<std::string> labels;
    std::size_t offset = 7;
    for (std::size_t i = 0; i < count && offset < payload.size(); ++i) {
        if (offset > 255)
            NS_FAULT("Assertion failure");
        RequireBytes(payload, offset + 2, "item label");
        const std::size_t length = payload[offset + 1];
        RequireBytes(payload, offset + 2 + length, "item label");
        values.push_back(payload[offset]);
        labels.push_back(DeviceTextToUtf8(payload.data() + offset + 2, length));
        offset += 2 + length;
    }
    if (flags & 2) {
        f->FValues.clear();
        f->FTexts.clear();
    }
    f->AddItems(values, labels);
    if (flags & 4) {
        // The value is unchanged, but the text that belongs to it may now be known.
        f->NotifyValue();
        f->FInfoComplete = true;
    }
}

void TNSControl::HandleUnit(TNSFunctionBase* f, const TBuffer& payload)
{
    // The fixed part is ten bytes: decimals in byte 6, unit code in 7 and 8, text length in 9.
    RequireBytes(payload, 10, "unit information");
    const std::size_t length = payload[9];
    RequireBytes(payload, 10 + length, "unit information");
    f->FDecimals = payload[6];
    f->FUnitCode = BytesToWord(payload[7], payload[8]);
    f->FUnit = DeviceTextToUtf8(payload.data() + 10, length);
    f->FUnitKnown = true;
    f->NotifyValue();
}

void TNSControl::ConnectFailed()
{
    TNSProt::ConnectFailed();
    MarkLinkDown();
}

void TNSControl::PeerDisconnect()
{
    TNSProt::PeerDisconnect();
    MarkLinkDown();
}

// Applies to the whole list, without the BelongsHere test used for queries.
void TNSControl::MarkLinkDown()
{
    SetStatus(0);
    if (FFunctions)
        FFunctions->MarkAllUnavailable();
}
