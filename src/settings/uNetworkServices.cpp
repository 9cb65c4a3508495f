/*
 * Connects the panel's functions and the network configuration service to the IP settings, so both
 * see and change the same adapter. Reads go through the octet getters; the handlers first fetch
 * the panel's function list from the root object and pass it on.
 */
#include "settings/uNetworkServices.h"

#include "settings/uIPSettings.h"

#include "device/uNSLocalFunctions.h"
#include "platform/Adapters.h"

namespace {

// The getters count octets from 1, the array from 0. They return 0 to 255, so the cast loses
// nothing.
TOctets OctetsOf(int (*octet)(int n))
{
    TOctets octets{};
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<std::uint8_t>(octet(static_cast<int>(i) + 1));
    return octets;
}

// The panel's function list, while the panel exists.
TNSFunctionList* PanelFunctions()
{
    TVek* root = RootObject();
    return root ? &root->Functions() : nullptr;
}

} // namespace

TNetworkServices::TNetworkServices(TUSB& usb) : TPanelBoardServices(usb) {}

TOctets TNetworkServices::AdapterAddress() { return OctetsOf(GetAddressOctet); }

TOctets TNetworkServices::AdapterMask() { return OctetsOf(GetMaskOctet); }

TOctets TNetworkServices::DefaultGateway() { return OctetsOf(GetGatewayOctet); }

TOctets TNetworkServices::TrapDestination() { return OctetsOf(GetTrapDestinationOctet); }

std::int32_t TNetworkServices::StoredAutoIp() { return ReadAutoIP(); }

void TNetworkServices::AutoIp(TNSFunctionBase* function, std::int32_t value) { AutoIPHandler(PanelFunctions(), function, value); }

void TNetworkServices::ExecuteIp(TNSFunctionBase* function, std::int32_t)
{
    // Before the panel exists nothing happens, and the trigger keeps its state.
    if (TNSFunctionList* panel = PanelFunctions())
        ApplyIPHandler(*panel, function);
}

void TNetworkServices::ApplyTrapDestination(TNSFunctionBase* function, std::int32_t)
{
    if (TNSFunctionList* panel = PanelFunctions())
        ApplyTrapHandler(*panel, function);
}

bool TNetworkServices::HasPanelAdapter()
{
    platform::AdapterInfo adapter;
    return FindPanelAdapter(adapter);
}

TMacAddress TNetworkServices::MacAddress()
{
    platform::AdapterInfo adapter;
    FindPanelAdapter(adapter);
    return adapter.Mac;
}

void TNetworkServices::SetStaticAddress(const std::string& address, const std::string& mask, const std::string& gateway)
{
    platform::AdapterInfo adapter;
    // Passing false for autoIp also stores AutoIP as off once the address is applied, so
    // StartupAutoIP does not replace it at the next start.
    if (FindPanelAdapter(adapter))
        SetAdapterAddress(adapter.Name, address, mask, false, gateway);
}
