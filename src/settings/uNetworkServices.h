#pragma once
// The panel's services with its network settings carried out: the panel's own functions show the
// panel adapter's address, mask and gateway and the SNMP trap destination, and apply them through
// the IP settings; the network configuration service reads and sets the same adapter.

#include "hardware/uPanelBoard.h"
#include "settings/uVekNetconfig.h"

class TNetworkServices : public TPanelBoardServices, public INetconfigNetwork {
public:
    explicit TNetworkServices(TUSB& usb);

    // The panel's own functions.
    TOctets AdapterAddress() override;
    TOctets AdapterMask() override;
    TOctets DefaultGateway() override;
    TOctets TrapDestination() override;
    std::int32_t StoredAutoIp() override;
    void AutoIp(TNSFunctionBase* function, std::int32_t value) override;
    void ExecuteIp(TNSFunctionBase* function, std::int32_t value) override;
    void ApplyTrapDestination(TNSFunctionBase* function, std::int32_t value) override;

    // The network configuration service.
    bool HasPanelAdapter() override;
    TMacAddress MacAddress() override;
    TOctets Address() override { return AdapterAddress(); }
    TOctets Mask() override { return AdapterMask(); }
    TOctets Gateway() override { return DefaultGateway(); }
    void SetStaticAddress(const std::string& address, const std::string& mask, const std::string& gateway) override;
};
