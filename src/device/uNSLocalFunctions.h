#pragma once
// The panel seen as camera system 0: its own settings and facts are functions of the same model
// as a camera's, listed, reported and written through the control protocol by an endpoint that
// answers inside the program instead of over a socket.

#include "common/uHook.h"
#include "device/uPanelServices.h"
#include "model/uNSControl.h"
#include "model/uNSSystem.h"

#include <functional>
#include <memory>
#include <string>

class TNSConnectServer;
class TNSDiscoverServer;
class TNSDownloadServer;
class TVek;

// Notifications from the panel's own functions to the pages, installed at start-up.
struct TPanelHooks {
    // The operator made another skin active: the pages load their pictures and colours again.
    THook<void()> SkinChanged{"SkinChanged"};
};
TPanelHooks& PanelHooks();

class TVekControl : public TNSControl {
public:
    TVekControl(TVek* root, TNSFunctionList* functions, TPanelServices& services);
    ~TVekControl() override;

    // Takes what a control link would send to a device and answers it at once.
    bool Send(std::uint16_t protocol, const TBuffer& payload) override;
    // Reports every panel function, then builds them (again).
    void StartEndpoint();
    void BuildPanelFunctions();
    // The device-change notification: the panel board may have come or gone.
    void DevicesChanged();

    bool SerialRead() const { return FSerialRead; }
    const std::string& Serial() const { return FSerial; }

private:
    TPanelServices& FServices;
    std::string FSerial;
    bool FSerialRead = false;

    void AnswerList();
    void ReportValue(std::uint16_t id);
    void HandleWrite(const TBuffer& payload);
    // Keeps a written value: knob steps move relative functions from where they are.
    static void StoreValue(TNSFunctionBase* function, std::int32_t value);

    TNSFunctionBase* Prepare(std::uint16_t id, std::uint16_t descriptor, const std::vector<std::string>& labels,
                             std::function<void(TNSFunctionBase*, std::int32_t)> onWrite);
    void AddOctetFunction(std::uint16_t id, std::uint8_t value, std::uint8_t availability);
    void AddOctetFunctions(std::uint16_t firstId, const TOctets& octets, std::uint8_t availability);
    void AddFactFunction(std::uint16_t id, const std::string& text);
    void AddExecFunction(std::uint16_t id, const std::vector<std::string>& labels, std::uint8_t availability,
                         std::function<void(TNSFunctionBase*, std::int32_t)> onWrite);
    void BuildScreenSaverFunctions();
    void BuildSkinFunction();
    // The operator's choice of skin; the pages hear of it when it took.
    void ChooseSkin(TNSFunctionBase* function, std::int32_t value);
    void ReadSerial();
    void ShowTrapDestination();
};

class TVek : public TNSSystem {
public:
    explicit TVek(TPanelServices& services);
    ~TVek() override;

    TNSFunctionBase* FindFunction(std::uint16_t id, std::uint8_t deviceType) override;
    void GetFunctions(std::uint16_t id, TArrayOfFunctions& functions) override;
    bool HasFunction(std::uint16_t id) { return FindFunction(id, DeviceAny) != nullptr; }
    // Lists and builds the panel functions; the pages call it again when they show the panel.
    void Start();

    TNSFunctionList& Functions() { return FFunctions; }
    TVekControl& Control() { return *FControl; }
    TNSDiscoverServer& DiscoverServer() { return *FDiscoverServer; }
    TNSConnectServer& ConnectServer() { return *FConnectServer; }
    TNSDownloadServer& DownloadServer() { return *FDownloadServer; }

private:
    TNSFunctionList FFunctions{0};
    std::unique_ptr<TVekControl> FControl;
    std::unique_ptr<TNSDiscoverServer> FDiscoverServer;
    std::unique_ptr<TNSConnectServer> FConnectServer;
    std::unique_ptr<TNSDownloadServer> FDownloadServer;
};

// The panel of the running program, while it exists.
TVek* RootObject();
