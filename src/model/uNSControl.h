#pragma once
// The control protocol: a device reports its functions with their descriptors and values,
// answers requests for list labels and units, and takes writes.

#include "model/uNSFunctions.h"
#include "transport/uNSConnect.h"

// Message types of the control protocol.
enum : std::uint8_t {
    ControlListRequest = 0,
    ControlListComplete = 1,
    ControlWrite = 2,
    ControlValue = 3,
    ControlValueReport = 5,
    ControlInfoRequest = 6,
    ControlInfo = 7,
};

// Information types, in requests and answers.
enum : std::uint8_t {
    InfoItemValues = 1,
    InfoLabelRequest = 2,
    InfoItemLabels = 3,
    InfoListChanged = 4,
    InfoUnitRequest = 5,
    InfoUnit = 6,
    InfoUnitAlt = 7,
};

constexpr int InfoRetryIntervalMs = 4000;

class TNSControl : public TNSProt {
public:
    // functions: the device's list the link fills; none for the panel's own endpoint.
    TNSControl(TNSLinkOwner* owner, TNSFunctionList* functions);
    ~TNSControl() override;

    void RequestList();
    void SendWrite(std::uint16_t id, std::uint16_t descriptor, const TBuffer& value);
    void RequestValueList(std::uint16_t id);
    void RequestItemLabel(std::uint16_t id, std::uint8_t value);
    void RequestUnitInfo(std::uint16_t id);
    // Sets the connection status function of the link's device.
    void SetStatus(std::int32_t value);

    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;
    void ConnectFailed() override;
    // The device ended the link: as after a failure, but the link may be reopened at once.
    void PeerDisconnect() override;

    TNSFunctionList* Functions() const { return FFunctions; }
    bool InfoTimerRunning() const { return FInfoTimer->enabled(); }

    std::function<void(TNSControl* sender)> OnReady;

protected:
    std::unique_ptr<platform::ITimer> FInfoTimer;
    TNSFunctionList* FFunctions;

private:
    void HandleValue(const TBuffer& payload);
    void HandleListComplete();
    void HandleInfo(const TBuffer& payload);
    void HandleItemLabels(TNSFunctionBase* function, const TBuffer& payload);
    void HandleUnit(TNSFunctionBase* function, const TBuffer& payload);
    void CreateColorCorrector();
    void InfoTick();
    bool BelongsHere(const TNSFunctionBase* function) const;
    void SendControl(const TBuffer& payload);
    // The device is out of reach: status "No", its functions hidden.
    void MarkLinkDown();
};
