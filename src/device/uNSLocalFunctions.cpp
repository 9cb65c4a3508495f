/*
 * Presents the panel itself as a device: its addresses, versions, display, screen saver, skin,
 * serial number and temperature become functions in a list. TVekControl answers control messages
 * in process, feeding reports to ParseFrame and passing writes to each function's OnWrite, which
 * stores the value or calls TPanelServices. TVek owns that endpoint and the discovery, connect and
 * download servers. Its Start builds the functions before the device is announced as started, and
 * a later device change builds them again under the same ids.
 */
#include "device/uNSLocalFunctions.h"

#include "device/uNSConnectSrv.h"
#include "device/uNSDiscoverSrv.h"
#include "device/uNSDownloadSrv.h"
#include "device/uPanelPorts.h"
#include "model/uKnobStep.h"

#include "platform/DeviceWatcher.h"
#include "platform/Platform.h"

namespace {

// Set by the latest TVek constructed and cleared by its destructor; it does not own the object.
TVek* root = nullptr;

// Panel function ids.
enum : std::uint16_t {
    SoftwareVersionId = 2385,
    // First of four consecutive ids, one per octet: 2306 to 2309. The mask, trap destination and
    // gateway ids work the same way, so the three ids after each of them are taken.
    IpAddressId = 2306,
    IpMaskId = 2310,
    TrapDestinationId = 2315,
    GatewayId = 2319,
    ApplyTrapId = 2392,
    AutoIpId = 2353,
    ExecuteIpId = 2386,
    OsVersionId = 2387,
    UpdateSoftwareId = 2388,
    CalibrateId = 2355,
    BrightnessId = 2323, // contrast 2324, gamma 2325
    ScreenSaverFileId = 2390,
    ScreenSaverTimeId = 2314,
    ScreenSaverId = 2354,
    SkinId = 2356,
    SerialId = 2389,
    TemperatureId = 2391,
    // AnswerList walks from this id to the last one; a function outside the range would not be
    // reported.
    FirstReportedId = 2305,
    LastReportedId = 2456,
};

constexpr std::uint8_t Stepped = 1; // relative: takes knob steps

constexpr std::uint16_t Descriptor(std::uint8_t kind, std::uint8_t availability = AvailabilityEnabled, std::uint8_t relative = 0,
                                   std::uint8_t sizeCode = SizeByte, std::uint8_t access = 0)
{
    return TDescriptor::Of(kind, availability, relative, sizeCode, access).Word();
}

const std::vector<std::string> ExecLabels = {"Exec", "Busy", "Ready", "Failed"};
const std::vector<std::string> OnOffLabels = {"Off", "On"};

// Gives labels the values 0, 1, 2 and so on, so a label's place is its value: "Ready" in
// ExecLabels is 2.
std::vector<std::int32_t> Positions(std::size_t count)
{
    std::vector<std::int32_t> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<std::int32_t>(i);
    return values;
}

} // namespace

TPanelHooks& PanelHooks()
{
    static TPanelHooks hooks;
    return hooks;
}

// ------------------------------------------------------------------------------------ endpoint

TVekControl::TVekControl(TVek*, TNSFunctionList* functions, TPanelServices& services) : TNSControl(nullptr, functions), FServices(services)
{
    // The callback holds this, so the destructor has to unsubscribe. No functions are built yet;
    // StartEndpoint does that.
    platform::DeviceWatcher().Subscribe(this, [this] { DevicesChanged(); });
}

TVekControl::~TVekControl()
{
    // Unsubscribed first, so that no device change can rebuild the functions and start the
    // temperature watch again after it is stopped. The services are only referenced and must
    // outlive this object.
    platform::DeviceWatcher().Unsubscribe(this);
    FServices.StopTemperature();
}

bool TVekControl::Send(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolControl || payload.empty())
        return false;
    // A control message of another kind is ignored but still reported as sent.
    if (payload[0] == ControlListRequest)
        AnswerList();
    else if (payload[0] == ControlWrite)
        HandleWrite(payload);
    return true;
}

void TVekControl::AnswerList()
{
    // Ids without a function are skipped by ReportValue, so gaps in the range do no harm. The
    // completion message must come after the last value.
    for (std::uint16_t id = FirstReportedId; id <= LastReportedId; ++id)
        ReportValue(id);
    ParseFrame(BuildFrame(ProtocolControl, {ControlListComplete}), 0);
}

void TVekControl::ReportValue(std::uint16_t id)
{
    const TNSFunctionBase* f = FFunctions->Find(id);
    if (!f || f->Resolution() == SizeCodedDecimal)
        return;
    TBuffer payload{ControlValueReport};
    AppendBytes(payload, WordToBytes(id));
    AppendBytes(payload, WordToBytes(f->Descriptor()));
    // A length byte precedes the value, and only the low 8 or 16 bits are reported: -1 goes out as
    // FF or FFFF.
    if (f->Resolution() == SizeByte) {
        AppendBytes(payload, {1, static_cast<std::uint8_t>(f->Value() & 0xFF)});
    } else {
        payload.push_back(2);
        AppendBytes(payload, WordToBytes(static_cast<std::uint16_t>(f->Value() & 0xFFFF)));
    }
    // The endpoint parses its own frame, so local values take the path of received ones.
    ParseFrame(BuildFrame(ProtocolControl, payload), 0);
}

void TVekControl::HandleWrite(const TBuffer& payload)
{
    if (payload.size() < 6 || payload.size() < 6u + payload[5])
        return; // nothing a widget of this program writes
    // Six bytes come before the value: the write code, two for the id, two for the descriptor and
    // the value's length. The check above covers them and the announced value.
    TNSFunctionBase* f = FFunctions->Find(BytesToWord(payload[1], payload[2]));
    if (!f)
        return;
    // Taken over before the value is judged, because the descriptor carries the relative flag
    // tested below.
    const std::uint16_t descriptor = BytesToWord(payload[3], payload[4]);
    if (descriptor != f->Descriptor())
        f->SetDescriptor(descriptor);
    // The value is a 32-bit integer, so at most four bytes are read even when more are announced.
    const std::size_t length = std::min<std::size_t>(payload[5], 4);
    const auto value = static_cast<std::int32_t>(BytesToInt(payload.data() + 6, length));
    // Every knob step counts, even one that happens to equal the current value.
    if ((f->Relative() || value != f->Value()) && f->OnWrite) {
        // Called through a copy, because a handler that leads to a rebuild has its function's
        // OnWrite replaced by Prepare while it is still running.
        auto handler = f->OnWrite;
        handler(f, value);
    }
}

// Changes the function alone and tells the services nothing. A relative write is added to the
// current value: with 10 stored and a count of 3, it sets 13.
void TVekControl::StoreValue(TNSFunctionBase* f, std::int32_t value)
{
    std::int32_t v = f->ToDisplay(value);
    if (f->Relative())
        v = TKnobStep::Count(v) + f->Value();
    f->SetValue(v);
}

void TVekControl::StartEndpoint()
{
    RequestList();
    // Must come before OnReady, whose receiver expects the functions to exist.
    BuildPanelFunctions();
    if (auto handler = OnReady)
        handler(this);
}

TNSFunctionBase* TVekControl::Prepare(std::uint16_t id, std::uint16_t descriptor, const std::vector<std::string>& labels,
                                      std::function<void(TNSFunctionBase*, std::int32_t)> onWrite)
{
    // A rebuild gets the existing function back, so pointers to it stay good. Its old values and
    // texts must be cleared, or the labels would pile up with each rebuild. Setting the value is
    // left to the caller.
    TNSFunctionBase* f = FFunctions->GetOrCreate(id);
    f->AddLink(this);
    f->FValues.clear();
    f->FTexts.clear();
    f->AddItems(Positions(labels.size()), labels);
    f->SetDescriptor(descriptor);
    f->OnWrite = std::move(onWrite);
    return f;
}

void TVekControl::AddOctetFunction(std::uint16_t id, std::uint8_t value, std::uint8_t availability)
{
    TNSFunctionBase* f = Prepare(id, Descriptor(KindAnalog, availability, Stepped), {}, StoreValue);
    // The range is set before the value, so that the value is placed in the right range.
    f->SetRange(0, 255);
    f->SetDisplayValue(value);
}

void TVekControl::AddOctetFunctions(std::uint16_t firstId, const TOctets& octets, std::uint8_t availability)
{
    // Octet i gets the id firstId + i: the gateway's third octet is 2321.
    for (std::uint16_t i = 0; i < octets.size(); ++i)
        AddOctetFunction(static_cast<std::uint16_t>(firstId + i), octets[i], availability);
}

void TVekControl::AddFactFunction(std::uint16_t id, const std::string& text)
{
    // The text is the single label and 0 its value, so selecting 0 shows it.
    Prepare(id, Descriptor(KindMode, AvailabilityEnabled, 0, SizeByte, AccessReadOnly), {text}, StoreValue)->SetDisplayValue(0);
}

void TVekControl::AddExecFunction(std::uint16_t id, const std::vector<std::string>& labels, std::uint8_t availability,
                                  std::function<void(TNSFunctionBase*, std::int32_t)> onWrite)
{
    Prepare(id, Descriptor(KindSwitch, availability), labels, std::move(onWrite))->SetDisplayValue(0);
}

void TVekControl::BuildPanelFunctions()
{
    // The watch was given a function that is about to be reset, so it stops first and starts again
    // at the end.
    FServices.StopTemperature();
    TPanelServices& s = FServices;
    using namespace std::placeholders;

    AddFactFunction(SoftwareVersionId, s.SoftwareVersion());
    AddOctetFunctions(IpAddressId, s.AdapterAddress(), AvailabilityEnabled);
    AddOctetFunctions(IpMaskId, s.AdapterMask(), AvailabilityEnabled);
    // Hidden on each build, together with the apply function below; ShowTrapDestination reveals
    // them once the serial number has been read.
    AddOctetFunctions(TrapDestinationId, s.TrapDestination(), AvailabilityHidden);
    AddOctetFunctions(GatewayId, s.DefaultGateway(), AvailabilityEnabled);
    AddExecFunction(ApplyTrapId, ExecLabels, AvailabilityHidden, std::bind(&TPanelServices::ApplyTrapDestination, &s, _1, _2));
    TNSFunctionBase* autoIp = Prepare(AutoIpId, Descriptor(KindSwitch), OnOffLabels, std::bind(&TPanelServices::AutoIp, &s, _1, _2));
    // The stored setting goes through the same call as an operator's write.
    s.AutoIp(autoIp, s.StoredAutoIp());
    AddExecFunction(ExecuteIpId, ExecLabels, AvailabilityEnabled, std::bind(&TPanelServices::ExecuteIp, &s, _1, _2));
    AddFactFunction(OsVersionId, s.OsVersion());
    AddExecFunction(UpdateSoftwareId, ExecLabels, AvailabilityEnabled, std::bind(&TPanelServices::UpdateSoftware, &s, _1, _2));
    TNSFunctionBase* calibrate = Prepare(CalibrateId, Descriptor(KindSwitch), {}, std::bind(&TPanelServices::CalibrateTouchScreen, &s, _1, _2));
    // Added by hand because the values have a gap: "Ready" must stay 2 as in ExecLabels, without
    // the entries between.
    calibrate->AddItems({0, 2}, {"Exec", "Ready"});
    calibrate->SetDisplayValue(0);
    for (int index = 0; index < 3; ++index) {
        // Capturing s by reference is sound after this method returns: it refers to the services
        // object, not to a local. The index is copied, since the loop changes it.
        TNSFunctionBase* display = Prepare(static_cast<std::uint16_t>(BrightnessId + index), Descriptor(KindAnalog, AvailabilityEnabled, Stepped), {},
                                           [&s, index](TNSFunctionBase* f, std::int32_t step) { s.AdjustDisplay(index, f, step); });
        display->SetValue(s.StoredDisplayValue(index));
        // A step of 0 passes the stored value to the services without a turn of the knob.
        s.AdjustDisplay(index, display, 0);
    }
    BuildScreenSaverFunctions();
    BuildSkinFunction();
    // Tried on each rebuild until it succeeds; after that the stored number is used.
    if (!FSerialRead)
        ReadSerial();
    AddFactFunction(SerialId, FSerial);
    if (FSerialRead)
        ShowTrapDestination();
    TNSFunctionBase* temperature = Prepare(TemperatureId, Descriptor(KindMode, AvailabilityEnabled, 0, SizeByte, AccessReadOnly), {"Unknown"}, StoreValue);
    temperature->SetDisplayValue(0);
    // Comes last, when the function already shows "Unknown" and is ready for updates.
    s.WatchTemperature(temperature);
}

void TVekControl::BuildScreenSaverFunctions()
{
    TPanelServices& s = FServices;
    using namespace std::placeholders;
    const std::vector<std::string> savers = s.ScreenSavers();
    // Without screen savers there is nothing to choose or time. GetOrCreate makes sure the three
    // functions exist to be hidden.
    if (savers.empty()) {
        for (std::uint16_t id : {ScreenSaverFileId, ScreenSaverId, ScreenSaverTimeId})
            FFunctions->GetOrCreate(id)->SetAvailability(AvailabilityHidden);
        return;
    }
    TNSFunctionBase* file = Prepare(ScreenSaverFileId, Descriptor(KindMode), savers, std::bind(&TPanelServices::ChooseScreenSaver, &s, _1, _2));
    s.ChooseScreenSaver(file, s.StoredScreenSaver());
    TNSFunctionBase* time = Prepare(ScreenSaverTimeId, Descriptor(KindAnalog, AvailabilityEnabled, Stepped, Size12Bit), {},
                                    std::bind(&TPanelServices::AdjustScreenSaverTime, &s, _1, _2));
    // 999 does not fit in one byte, hence the 12-bit size above.
    time->SetRange(1, 999);
    time->SetValue(s.StoredScreenSaverTime());
    s.AdjustScreenSaverTime(time, 0);
    TNSFunctionBase* onOff = Prepare(ScreenSaverId, Descriptor(KindSwitch), OnOffLabels, std::bind(&TPanelServices::SwitchScreenSaver, &s, _1, _2));
    s.SwitchScreenSaver(onOff, s.StoredScreenSaverOn());
}

void TVekControl::BuildSkinFunction()
{
    TPanelServices& s = FServices;
    using namespace std::placeholders;
    const std::vector<std::string> skins = s.Skins();
    // No skin hides the function, a single one shows it disabled as there is no choice, and two or
    // more enable it.
    const std::uint8_t availability = skins.empty() ? AvailabilityHidden : skins.size() == 1 ? AvailabilityDisabled : AvailabilityEnabled;
    TNSFunctionBase* skin = Prepare(SkinId, Descriptor(KindMode, availability), skins, std::bind(&TVekControl::ChooseSkin, this, _1, _2));
    if (!skins.empty())
        s.ChooseSkin(skin, s.ActiveSkin());
}

void TVekControl::ChooseSkin(TNSFunctionBase* function, std::int32_t value)
{
    FServices.ChooseSkin(function, value);
    // The hook runs only if the function now holds the requested value. The first selection in
    // BuildSkinFunction calls the services directly and does not raise it.
    if (function->Value() == value)
        PanelHooks().SkinChanged();
}

void TVekControl::ReadSerial()
{
    // On failure the flag stays false, so the next rebuild tries again. On success SerialRead is
    // told once.
    if (!FServices.ReadPanelSerial(FSerial))
        return;
    FServices.SerialRead(FSerial);
    FSerialRead = true;
}

void TVekControl::ShowTrapDestination()
{
    // Covers 2315 to 2318, the four octets, then the function that applies them.
    for (std::uint16_t id = TrapDestinationId; id < TrapDestinationId + 4; ++id)
        FFunctions->GetOrCreate(id)->SetAvailability(AvailabilityEnabled);
    FFunctions->GetOrCreate(ApplyTrapId)->SetAvailability(AvailabilityEnabled);
}

void TVekControl::DevicesChanged() { BuildPanelFunctions(); }

// ------------------------------------------------------------------------------------ root object

TVek* RootObject() { return root; }

TVek::TVek(TPanelServices& services) : TNSSystem(0, nullptr)
{
    FControl = std::make_unique<TVekControl>(this, &FFunctions, services);
    FDiscoverServer = std::make_unique<TNSDiscoverServer>(PanelPorts().Discover);
    FConnectServer = std::make_unique<TNSConnectServer>(PanelPorts().Connect);
    FDownloadServer = std::make_unique<TNSDownloadServer>(PanelPorts().Download);
    // Set last, so RootObject does not return an object whose servers are still being created.
    root = this;
}

TVek::~TVek()
{
    // A newer TVek may have taken the place; its entry must stay.
    if (root == this)
        root = nullptr;
    // Torn down in the reverse order of creation. The endpoint has to go before the functions are
    // cleared, because its destructor ends the temperature watch on one of them.
    FDownloadServer.reset();
    FConnectServer.reset();
    FDiscoverServer.reset();
    FControl.reset();
    FFunctions.ClearFunctions();
}

TNSFunctionBase* TVek::FindFunction(std::uint16_t id, std::uint8_t) { return FFunctions.Find(id); }

void TVek::GetFunctions(std::uint16_t id, TArrayOfFunctions& functions)
{
    // An unknown id leaves the caller's array as it was.
    if (TNSFunctionBase* f = FFunctions.Find(id))
        functions = {f};
}

void TVek::Start()
{
    // Set before StartEndpoint, which calls it before returning.
    FControl->OnReady = [this](TNSControl*) { DeviceStarted(nullptr); };
    FControl->StartEndpoint();
}
