#pragma once
// Camera systems and their devices (camera head, base station, OCP), the staggered start-up of
// their links, and the registry of the 99 systems with the operator's selection.

#include "model/uNSControl.h"
#include "model/uNSFile.h"
#include "model/uNSFunctions.h"
#include "transport/uConnPortUpdateObserver.h"

#include "platform/Scheduler.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TNSName;
class TNSSystem;
class TStaggeredStartup;
class TAllSystems;

enum : std::uint8_t { DeviceAny = 0, DeviceBaseStation = 1, DeviceCamera = 2, DeviceOcp = 4, DevicePanel = 5 };

using TArrayOfFunctions = std::vector<TNSFunctionBase*>;

class TNSDevice : public TNSLinkOwner {
public:
    TNSDevice(TNSSystem* system, std::uint8_t type);
    ~TNSDevice() override;
    TNSDevice(const TNSDevice&) = delete;
    TNSDevice& operator=(const TNSDevice&) = delete;

    TConnectionPortUpdateManager* PortUpdateManager() override { return &FPortManager; }
    std::uint8_t DeviceType() const override { return FType; }

    void SetOnline(bool online);
    // Stores an announced address when it is meant for this device's type; true when it was.
    bool UpdateAddress(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port);
    void StartControl();
    void StopControl();
    // The file link; an OCP has none.
    void StartFile();
    void StopFile();
    bool IsControlConnected() const;
    // 1 when a diagnose function of this device is in an unacknowledged alarm, else 2.
    int DiagnoseState();

    bool Online() const { return FOnline; }
    // The device's links exist: from here on they keep themselves up.
    bool Started() const { return FControl != nullptr; }
    TNSControl* Control() const { return FControl.get(); }
    TNSFile* File() const { return FFile.get(); }
    TNSFunctionList& Functions() { return FFunctions; }
    TNSSystem* OwnerSystem() const { return FOwnerSystem; }
    // "system 7 camera": how the logs name the device.
    std::string LinkOwnerName() const override;
    const std::string& Host() const { return FHost; }
    std::uint16_t Port() const { return FPort; }
    const std::string& Name() const { return FName; }

    std::function<void(TNSDevice* sender)> OnStarted;

    std::int32_t FMissed = 0;
    std::int32_t FStartAge = 0;

private:
    bool FOnline = false;
    // The manager and the list outlive the link, which refers to both.
    TConnectionPortUpdateManager FPortManager{this};
    TNSFunctionList FFunctions;
    std::unique_ptr<TNSControl> FControl;
    std::unique_ptr<TNSFile> FFile;
    TNSSystem* FOwnerSystem;
    std::uint8_t FType;
    std::string FName;
    std::string FHost;
    std::uint16_t FPort = 0;

    void CreateStatusFunction();
};

// Tally a system gets from outside its devices (the vision mixer's), 0 to 3 as the values of the tally
// function. It lives beside the devices, so no device ever sees it and no write reaches it.
class TNSPanelTallyFunction : public TNSFunctionEx3 {
public:
    explicit TNSPanelTallyFunction(std::uint16_t system);
};

// The tally the functions show: the value of the first device tally function among them that is
// not hidden; without one, that of the panel's tally function among them; otherwise 0.
std::int32_t ShownTally(const TArrayOfFunctions& tallyFunctions);

using TSystemEvent = std::function<void(TNSSystem* sender)>;

class TNSSystem {
public:
    // startup: where activation queues the devices; none for a system that is never activated.
    TNSSystem(std::uint16_t number, TStaggeredStartup* startup);
    virtual ~TNSSystem();
    TNSSystem(const TNSSystem&) = delete;
    TNSSystem& operator=(const TNSSystem&) = delete;

    virtual TNSFunctionBase* FindFunction(std::uint16_t id, std::uint8_t deviceType);
    virtual void GetFunctions(std::uint16_t id, TArrayOfFunctions& functions);

    TNSDevice* DeviceAt(std::size_t index) const;
    std::size_t DeviceCount() const { return FDevices.size(); }
    int DiagnoseState();
    void Activate();
    void Deactivate();
    void HandleAnnouncement(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port);
    void AgeDevices();
    void SetOnline(bool online);
    void DeviceStarted(TNSDevice* sender);
    // A file link of the system changed its state.
    void FileChanged();
    std::string CameraTypeText();

    // Tally from outside the devices; shown only while no device reports a tally of its own.
    void SetPanelTally(std::int32_t state);
    TNSFunctionBase* PanelTally() { return &FPanelTally; }
    // What tally LEDs of the system bind to: the devices' tally functions, then the panel's.
    void GetTallyFunctions(TArrayOfFunctions& functions);
    std::int32_t TallyState();

    std::uint16_t Number() const { return FNumber; }
    bool Online() const { return FOnline; }
    bool Active() const { return FActive; }
    TNSDevice* Camera() const { return FCamera; }
    TNSDevice* BaseStation() const { return FBaseStation; }
    TNSDevice* Ocp() const { return FOcp; }

    TSystemEvent OnChange;
    TSystemEvent OnFileChange;
    std::function<void(std::uint16_t number, int code)> OnSelectionChange;

protected:
    std::uint16_t FNumber;
    std::vector<std::unique_ptr<TNSDevice>> FDevices;
    TNSDevice* FCamera = nullptr;
    TNSDevice* FBaseStation = nullptr;
    TNSDevice* FOcp = nullptr;
    bool FOnline = false;
    bool FActive = false;
    TStaggeredStartup* FStartup;
    TNSPanelTallyFunction FPanelTally;
};

// Opens the links of at most 18 devices at a time, so that activating many systems at once
// does not flood the network and the devices.
class TStaggeredStartup {
public:
    static constexpr std::size_t MaxStarting = 18;
    static constexpr std::int32_t MaxStartAge = 5;

    TStaggeredStartup();
    ~TStaggeredStartup();

    void Add(TNSDevice* device);
    void Remove(TNSDevice* device);
    void Done(TNSDevice* device);
    void Tick();
    // Forgets every device, without starting any (at shut-down).
    void Clear();

    std::size_t PendingCount() const;
    std::size_t StartingCount() const;

private:
    std::vector<TNSDevice*> FPending;
    std::vector<TNSDevice*> FStarting;
    std::unique_ptr<platform::ITimer> FTimer;
    mutable std::recursive_mutex FLock;

    void Fill();
};

// One entry of the selection's observers: a form and its handler of (system number, code).
struct TSystemUpdateObject {
    const void* FForm;
    std::function<void(int number, int code)> FCallback;
};

// Change codes of the selection.
enum : int { SelectionAdded = 0, SelectionChanged = 1, SelectionRemoved = 2 };

class TSelectedSystems {
public:
    explicit TSelectedSystems(TAllSystems* registry) : FRegistry(registry) {}

    TNSSystem* At(std::size_t index) const { return index < FList.size() ? FList[index] : nullptr; }
    std::size_t Count() const { return FList.size(); }
    int IndexOf(const TNSSystem* system) const;
    void Add(TNSSystem* system);
    void Remove(TNSSystem* system);
    void Register(const void* form, std::function<void(int number, int code)> handler);
    void Unregister(const void* form);
    void Notify(int number, int code);

private:
    TAllSystems* FRegistry;
    std::vector<TNSSystem*> FList;
    std::vector<TSystemUpdateObject> FObservers;
};

class TAllSystems {
public:
    static constexpr std::uint16_t FirstNumber = 1;
    static constexpr std::uint16_t LastNumber = 99;

    TAllSystems();
    ~TAllSystems();
    TAllSystems(const TAllSystems&) = delete;
    TAllSystems& operator=(const TAllSystems&) = delete;

    TNSSystem* SystemByNumber(int number) const;
    void AllOffline();
    void AgeAll();
    void HandleName(std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port);
    TNSSystem* CurrentSystem();

    TSelectedSystems& Selection() { return FSelection; }
    TStaggeredStartup& Startup() { return FStartup; }
    TNSName* NameClient() const { return FNameClient.get(); }

    std::int32_t FCurrent = -1;
    std::int32_t FCurrentGroup = -1;
    // The number of the system that was current when it left the selection by going off line; it
    // is current again when it returns, unless the operator has chosen another meanwhile (0: none).
    std::int32_t FReturningCurrent = 0;

private:
    TStaggeredStartup FStartup;
    TSelectedSystems FSelection{this};
    std::array<std::unique_ptr<TNSSystem>, LastNumber + 1> FSystems; // index 0 unused
    std::unique_ptr<TNSName> FNameClient;
};

// The registry of the running program, while it exists.
TAllSystems* AllSystems();
