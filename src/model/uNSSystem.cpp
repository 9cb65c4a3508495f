/*
 * Turns name announcements into online states and device addresses, opens the links of activated
 * systems a few at a time, and tracks which selected system is current. An announcement goes from
 * the registry to the system whose number it carries, then to that system's devices; ticks of the
 * same name client age devices that stay silent. Activation puts devices into one shared start-up
 * queue, where a slot is freed when a device reports ready, is removed or times out. Queue and
 * selection hold plain pointers, so a system takes its devices out of the queue before they are
 * destroyed.
 */
#include "model/uNSSystem.h"

#include "common/uAssert.h"
#include "model/uMenuTable.h"
#include "model/uNSName.h"

#include "platform/Platform.h"

#include <algorithm>

namespace {

// Not owned: the constructor of TAllSystems sets it and the destructor clears it.
TAllSystems* registry = nullptr;

// A system number written in decimal digits only ("007" is 7); -1 for anything else.
int ParseSystemNumber(const std::string& name)
{
    // An empty name must be caught here, since all_of accepts it and stoi would throw. Nine digits
    // at most (999999999) fit a 32-bit int, so stoi cannot overflow.
    if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(name);
}

// Keeps the order of the other items and does nothing when the item is absent.
template <typename T>
void Erase(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <typename T>
bool Holds(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// -------------------------------------------------------------------------------------- device

TNSDevice::TNSDevice(TNSSystem* system, std::uint8_t type) : FFunctions(system->Number()), FOwnerSystem(system), FType(type)
{
    SetOnline(false);
    CreateStatusFunction();
}

TNSDevice::~TNSDevice()
{
    StopControl();
    StopFile();
}

void TNSDevice::CreateStatusFunction()
{
    const std::uint16_t id = StatusFunctionId(FType);
    // Id 0 means that this device type has no status function.
    if (id == 0)
        return;
    auto status = std::make_unique<TNSCommFunction>(id, FOwnerSystem->Number());
    // Taken before the move leaves status empty; the set-up below goes through this pointer.
    TNSFunctionBase* f = status.get();
    FFunctions.Replace(id, std::move(status));
    f->SetAccess(AccessReadOnly);
    f->AddItems({0, 1}, {"No", "Yes"});
    f->SetAvailability(AvailabilityEnabled);
    f->SetValue(0);
}

// Going off line leaves FMissed as it is: AgeDevices skips devices that are off line, and the next
// announcement clears the count.
void TNSDevice::SetOnline(bool online)
{
    FOnline = online;
    if (online)
        FMissed = 0;
}

std::string TNSDevice::LinkOwnerName() const
{
    const char* kind = FType == DeviceCamera ? "camera" : FType == DeviceBaseStation ? "base station" : "OCP";
    return Format("system %u %s", static_cast<unsigned>(FOwnerSystem->Number()), kind);
}

bool TNSDevice::UpdateAddress(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port)
{
    if (type != FType)
        return false;
    FName = name;
    FHost = host;
    FPort = port;
    // Runs for each matching announcement, even when the address is unchanged. The fields are
    // stored first, so a link opened from here on uses the new address.
    FPortManager.NotifyPortUpdate(this, type, host, name, port);
    return true;
}

// May be called repeatedly: the link object and its handlers are made once, and a link that is not
// connected is opened again with the latest address. Readiness travels from OnReady through
// OnStarted to TNSSystem::DeviceStarted, which gives the start-up slot back.
void TNSDevice::StartControl()
{
    if (!FControl) {
        FControl = std::make_unique<TNSControl>(this, &FFunctions);
        FControl->OnReady = [this](TNSControl*) {
            if (auto handler = OnStarted)
                handler(this);
        };
        OnStarted = [this](TNSDevice* sender) { FOwnerSystem->DeviceStarted(sender); };
    }
    if (!FControl->IsConnected())
        FControl->Open(FHost, FPort);
}

void TNSDevice::StopControl()
{
    if (!FControl)
        return;
    if (FControl->IsConnected()) {
        // Cleared before closing, so that nothing the link does while it closes can report the
        // device as started.
        FControl->OnReady = nullptr;
        FControl->CloseLink();
        FFunctions.MarkAllUnavailable();
    }
    // From here Started() is false, so the start-up queue accepts the device again. The function
    // list belongs to the device and stays.
    FControl.reset();
}

void TNSDevice::StartFile()
{
    if (!FFile) {
        FFile = std::make_unique<TNSFile>(this, FOwnerSystem);
        FFile->OnStateChange = [this](TNSFile*) { FOwnerSystem->FileChanged(); };
    }
    if (!FFile->IsConnected())
        FFile->Open(FHost, FPort);
}

void TNSDevice::StopFile()
{
    if (!FFile)
        return;
    // The order matters: the handler goes first so that closing is not reported to the system, and
    // the functions are reset while the file object still exists.
    if (FFile->IsConnected()) {
        FFile->OnStateChange = nullptr;
        FFile->CloseLink();
        FFile->Files().ResetFunctions();
    }
    FFile.reset();
}

bool TNSDevice::IsControlConnected() const
{
    try {
        // An exception counts as not connected. It can only come from IsConnected(), which is not
        // called on a null FControl, so the handler below may use the pointer.
        return FControl && FControl->IsConnected();
    } catch (const std::exception& e) {
        LogCaughtException(e, Format("NSProtocol:%d", FControl->Protocol()));
        return false;
    }
}

// Without a control link the result is 2, whatever alarms the functions still hold.
int TNSDevice::DiagnoseState()
{
    if (!FControl)
        return 2;
    for (const TDiagnoseFunction& entry : DiagnoseFunctions) {
        if (entry.DeviceType != FType || AcknowledgedAlarms().Contains(AlarmKey(FOwnerSystem->Number(), entry.Id)))
            continue;
        // May add the function to the list when the device has not got it yet. An alarm counts
        // only while its function is enabled.
        const TNSFunctionBase* f = FFunctions.GetOrCreate(entry.Id);
        if (f->Availability() == AvailabilityEnabled && f->Alarm() != 0)
            return 1;
    }
    return 2;
}

// -------------------------------------------------------------------------------------- system

TNSPanelTallyFunction::TNSPanelTallyFunction(std::uint16_t system) : TNSFunctionEx3(TallyStateId, system)
{
    SetAccess(AccessReadOnly);
    SetAvailability(AvailabilityEnabled);
}

// A device's value wins even when it is 0: with a hidden camera tally of 2, an enabled base
// station tally of 0 and a panel tally of 3, the result is 0.
std::int32_t ShownTally(const TArrayOfFunctions& tallyFunctions)
{
    const TNSFunctionBase* panel = nullptr;
    for (const TNSFunctionBase* function : tallyFunctions) {
        if (!function)
            continue;
        // Both kinds carry the same function id, so the class tells them apart. The panel's is
        // only remembered, which makes its place in the list irrelevant.
        if (dynamic_cast<const TNSPanelTallyFunction*>(function))
            panel = function;
        else if (function->Availability() != AvailabilityHidden)
            return function->Value();
    }
    return panel ? panel->Value() : 0;
}

TNSSystem::TNSSystem(std::uint16_t number, TStaggeredStartup* startup) : FNumber(number), FStartup(startup), FPanelTally(number)
{
    // This order is relied on twice: by the indexes below, and by lookups, which take the first
    // match and so prefer the camera, then the base station, then the OCP.
    for (std::uint8_t type : {DeviceCamera, DeviceBaseStation, DeviceOcp})
        FDevices.push_back(std::make_unique<TNSDevice>(this, type));
    FCamera = FDevices[0].get();
    FBaseStation = FDevices[1].get();
    FOcp = FDevices[2].get();
}

TNSSystem::~TNSSystem()
{
    if (FStartup) {
        for (auto& device : FDevices)
            FStartup->Remove(device.get());
    }
}

TNSDevice* TNSSystem::DeviceAt(std::size_t index) const { return index < FDevices.size() ? FDevices[index].get() : nullptr; }

// DeviceAny searches all the devices in their order; nullptr when none of those searched has the
// function.
TNSFunctionBase* TNSSystem::FindFunction(std::uint16_t id, std::uint8_t deviceType)
{
    for (auto& device : FDevices) {
        if (deviceType != DeviceAny && device->DeviceType() != deviceType)
            continue;
        if (TNSFunctionBase* f = device->Functions().Find(id))
            return f;
    }
    return nullptr;
}

void TNSSystem::GetFunctions(std::uint16_t id, TArrayOfFunctions& functions)
{
    functions.clear();
    for (auto& device : FDevices) {
        if (TNSFunctionBase* f = device->Functions().Find(id))
            functions.push_back(f);
    }
}

int TNSSystem::DiagnoseState()
{
    for (auto& device : FDevices) {
        if (device->DiagnoseState() != 2)
            return 1;
    }
    return 2;
}

// Add skips devices already started or queued. It may start a device before it returns, thus
// before FActive is set.
void TNSSystem::Activate()
{
    if (FStartup) {
        for (auto& device : FDevices)
            FStartup->Add(device.get());
    }
    FActive = true;
}

// Only takes the devices out of the start-up queue; StopControl and StopFile are what close a
// device's links.
void TNSSystem::Deactivate()
{
    if (FStartup) {
        for (auto& device : FDevices)
            FStartup->Remove(device.get());
    }
    FActive = false;
}

// One device on line is enough to keep the system on line: an announcement from the camera leaves
// a base station as it was, and that one counts too.
void TNSSystem::HandleAnnouncement(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port)
{
    bool any = false;
    for (auto& device : FDevices) {
        if (device->UpdateAddress(type, host, name, port)) {
            device->SetOnline(true);
            any = true;
        } else if (device->Online()) {
            any = true;
        }
    }
    SetOnline(any);
}

void TNSSystem::AgeDevices()
{
    bool any = false;
    for (auto& device : FDevices) {
        if (!device->Online())
            continue;
        // An announcement resets the count to 0, so a silent device passes two ticks (1, 2) and
        // goes off line on the third.
        if (++device->FMissed > 2)
            device->SetOnline(false);
        any = any || device->Online();
    }
    SetOnline(any);
}

void TNSSystem::SetOnline(bool online)
{
    if (online == FOnline)
        return;
    // Stored before the hook is told, so code reached from there reads the new state. Repeated
    // announcements stop at the check above and do not reach the hook.
    FOnline = online;
    ModelHooks().NotifyCameraSelection(FNumber, online);
}

void TNSSystem::DeviceStarted(TNSDevice* sender)
{
    // Called through a copy, so the handler may replace or clear OnChange while it runs.
    if (auto handler = OnChange)
        handler(this);
    if (auto handler = OnSelectionChange)
        handler(FNumber, SelectionChanged);
    // Last, because freeing the slot can start the next waiting device at once; the handlers have
    // heard of this one by then.
    if (sender && FStartup)
        FStartup->Done(sender);
}

void TNSSystem::FileChanged()
{
    if (auto handler = OnFileChange)
        handler(this);
    if (auto handler = OnSelectionChange)
        handler(FNumber, SelectionChanged);
}

std::string TNSSystem::CameraTypeText()
{
    const TNSFunctionBase* type = FindFunction(CameraTypeId, DeviceAny);
    return type ? type->FormatValue(type->Value()) : "unavailable";
}

void TNSSystem::SetPanelTally(std::int32_t state)
{
    if (state != FPanelTally.Value())
        FPanelTally.SetValue(state);
}

void TNSSystem::GetTallyFunctions(TArrayOfFunctions& functions)
{
    // Must come first, since GetFunctions empties the list. The pointers stay with their owners
    // and must not be deleted by the caller.
    GetFunctions(TallyStateId, functions);
    functions.push_back(&FPanelTally);
}

std::int32_t TNSSystem::TallyState()
{
    TArrayOfFunctions functions;
    GetTallyFunctions(functions);
    return ShownTally(functions);
}

// ---------------------------------------------------------------------------- staggered start-up

TStaggeredStartup::TStaggeredStartup() : FTimer(platform::Scheduler().createTimer(1000))
{
    FTimer->OnTimer = [this] { Tick(); };
    FTimer->setEnabled(true);
}

TStaggeredStartup::~TStaggeredStartup()
{
    // The timer's handler captures this object, so the timer is stopped and the handler dropped
    // before the lists go.
    FTimer->setEnabled(false);
    FTimer->OnTimer = nullptr;
}

void TStaggeredStartup::Add(TNSDevice* device)
{
    // A started device's links keep themselves up; queued again it would only hold a slot until
    // its time-out, as its list is complete already and never reported again.
    if (device->Started())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (!Holds(FPending, device) && !Holds(FStarting, device))
            FPending.push_back(device);
    }
    Fill();
}

// A device is in one of the two lists at most. Its links are not touched; a slot it held goes to
// the next one waiting.
void TStaggeredStartup::Remove(TNSDevice* device)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (Holds(FStarting, device))
            Erase(FStarting, device);
        else
            Erase(FPending, device);
    }
    Fill();
}

// Harmless for a device that is no longer listed, such as one that becomes ready after its
// time-out.
void TStaggeredStartup::Done(TNSDevice* device)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        Erase(FStarting, device);
    }
    Fill();
}

void TStaggeredStartup::Tick()
{
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        std::vector<TNSDevice*> still;
        for (TNSDevice* device : FStarting) {
            // The age starts at 0 and five ticks raise it to 5, so the sixth tick drops the
            // device. It only loses its slot: its links stay, and may still become ready.
            if (device->FStartAge == MaxStartAge)
                continue;
            ++device->FStartAge;
            still.push_back(device);
        }
        FStarting = std::move(still);
    }
    Fill();
}

// Hands free slots to waiting devices, first come first served. The lists are read afresh in each
// round, because starting a device can lead back here through Done.
void TStaggeredStartup::Fill()
{
    for (;;) {
        TNSDevice* device = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(FLock);
            if (FStarting.size() >= MaxStarting || FPending.empty())
                return;
            device = FPending.front();
            FPending.erase(FPending.begin());
            // Listed as starting before StartControl runs, so that a Done arriving during that
            // call finds the device. The lock is released first, and links are opened without it.
            FStarting.push_back(device);
            device->FStartAge = 0;
        }
        device->StartControl();
        if (device->DeviceType() != DeviceOcp)
            device->StartFile();
    }
}

void TStaggeredStartup::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FPending.clear();
    FStarting.clear();
}

std::size_t TStaggeredStartup::PendingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FPending.size();
}

std::size_t TStaggeredStartup::StartingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FStarting.size();
}

// ------------------------------------------------------------------------------------ selection

int TSelectedSystems::IndexOf(const TNSSystem* system) const
{
    const auto found = std::find(FList.begin(), FList.end(), system);
    return found == FList.end() ? -1 : static_cast<int>(found - FList.begin());
}

// Keeps the list sorted by system number. With 3, 7, 12 and index 1 (system 7) current, adding 5
// puts it at 1 and moves the current index to 2, still system 7.
void TSelectedSystems::Add(TNSSystem* system)
{
    const auto at = std::find_if(FList.begin(), FList.end(), [system](const TNSSystem* s) { return s->Number() >= system->Number(); });
    // Worked out before the insertion, which invalidates the iterator.
    const auto position = static_cast<std::int32_t>(at - FList.begin());
    if (at != FList.end()) {
        FList.insert(at, system);
        if (FRegistry->FCurrent >= position)
            ++FRegistry->FCurrent; // the current system stays the same system
    } else {
        FList.push_back(system);
    }
    // System numbers start at 1, so the 0 for "none" matches no system.
    if (system->Number() == FRegistry->FReturningCurrent) {
        FRegistry->FCurrent = position; // back from its lapse: the operator's camera again
        FRegistry->FReturningCurrent = 0;
    }
    // Sent once list and current index agree, and before the system's own changes are passed on,
    // so observers hear of the addition first.
    Notify(system->Number(), SelectionAdded);
    system->OnSelectionChange = [this](std::uint16_t number, int code) { Notify(number, code); };
}

void TSelectedSystems::Remove(TNSSystem* system)
{
    system->OnSelectionChange = nullptr;
    const int position = IndexOf(system);
    if (position < 0)
        return;
    FList.erase(FList.begin() + position);
    // With 3, 5, 7 and index 2 (system 7) current, removing 3 lowers the index to 1, which is
    // system 7 again.
    if (position < FRegistry->FCurrent) {
        --FRegistry->FCurrent;
    } else if (position == FRegistry->FCurrent) {
        // The first remaining system becomes current; when none remains, At(0) gives nullptr.
        FRegistry->FCurrent = 0;
        // Another camera stands in only while this one is away; the operator never chose it. When
        // the stand-in goes away too, the operator's camera is still the one to return to.
        if (!system->Online() && FRegistry->FReturningCurrent == 0)
            FRegistry->FReturningCurrent = system->Number();
    }
    Notify(system->Number(), SelectionRemoved);
}

void TSelectedSystems::Register(const void* form, std::function<void(int number, int code)> handler)
{
    FObservers.push_back({form, std::move(handler)});
}

// Drops all entries of the form. The index stays put after a removal, because the observer moved
// into the gap has yet to be checked; the order of observers may change.
void TSelectedSystems::Unregister(const void* form)
{
    for (std::size_t i = 0; i < FObservers.size();) {
        if (FObservers[i].FForm == form) {
            FObservers[i] = std::move(FObservers.back()); // the last observer takes its place
            FObservers.pop_back();
        } else {
            ++i;
        }
    }
}

void TSelectedSystems::Notify(int number, int code)
{
    // By index: a handler may unregister observers.
    for (std::size_t i = 0; i < FObservers.size(); ++i) {
        // The copy keeps the handler alive while it runs, even if it unregisters its own entry.
        if (auto handler = FObservers[i].FCallback)
            handler(number, code);
    }
}

// ------------------------------------------------------------------------------------- registry

TAllSystems* AllSystems() { return registry; }

TAllSystems::TAllSystems()
{
    for (std::uint16_t n = FirstNumber; n <= LastNumber; ++n)
        FSystems[n] = std::make_unique<TNSSystem>(n, &FStartup);
    FNameClient = std::make_unique<TNSName>(DeviceAny, false, "");
    FNameClient->OnAnswer = [this](TNSName*, std::uint8_t type, const std::string& host, const std::string& name,
                                   std::uint16_t port) { HandleName(type, host, name, port); };
    FNameClient->OnTick = [this](TNSName*) { AgeAll(); };
    registry = this;
    // Enabled last: answers and ticks need the systems, the handlers and the registry pointer in
    // place.
    FNameClient->SetEnabled(true);
}

TAllSystems::~TAllSystems()
{
    // The name client goes first, so that no answer or tick reaches a system being destroyed.
    FNameClient->OnAnswer = nullptr;
    FNameClient->OnTick = nullptr;
    FNameClient.reset();
    // Emptied before the systems go: each one removes its devices from the queue, and with others
    // still waiting that would open new links during shut-down.
    FStartup.Clear();
    for (std::uint16_t n = FirstNumber; n <= LastNumber; ++n)
        FSystems[n].reset();
    if (registry == this)
        registry = nullptr;
}

TNSSystem* TAllSystems::SystemByNumber(int number) const
{
    // The range check also turns away the -1 of ParseSystemNumber, so a name that is not a number
    // leads to nullptr.
    return number >= FirstNumber && number <= LastNumber ? FSystems[static_cast<std::size_t>(number)].get() : nullptr;
}

// Changes the devices only. The systems work out their own state, and tell the hook, at their next
// announcement or ageing.
void TAllSystems::AllOffline()
{
    for (std::uint16_t n = FirstNumber; n <= LastNumber; ++n) {
        for (std::size_t i = 0; i < FSystems[n]->DeviceCount(); ++i)
            FSystems[n]->DeviceAt(i)->SetOnline(false);
    }
}

void TAllSystems::AgeAll()
{
    for (std::uint16_t n = FirstNumber; n <= LastNumber; ++n)
        FSystems[n]->AgeDevices();
}

// The announced name is the system number: "007" with the camera type updates the camera of system
// 7, while "cam7", "0" and "100" are ignored.
void TAllSystems::HandleName(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port)
{
    if (TNSSystem* system = SystemByNumber(ParseSystemNumber(name)))
        system->HandleAnnouncement(type, host, name, port);
}

// Can change FCurrent: with systems selected and none current (-1), the first becomes current. An
// empty selection gives nullptr.
TNSSystem* TAllSystems::CurrentSystem()
{
    if (FSelection.Count() > 0 && FCurrent <= 0)
        FCurrent = 0;
    return FCurrent < 0 ? nullptr : FSelection.At(static_cast<std::size_t>(FCurrent));
}
