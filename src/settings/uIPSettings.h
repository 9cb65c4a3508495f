#pragma once
// The panel's IP settings as its own functions show them: the address, mask and default gateway of
// the panel adapter (one function per octet), AutoIP (a link-local address 169.254.x.y the panel
// picks itself), the SNMP trap destination, and the two "Exec" triggers that apply them. The
// adapter is changed through the platform's address configurator; what was applied is kept in
// the settings of the local machine, the trap destination in the SNMP daemon's configuration.

#include <cstdint>
#include <functional>
#include <string>

class TNSFunctionBase;
class TNSFunctionList;

namespace platform {
struct AdapterInfo;
}

// The results of SetAdapterAddress and ApplyIPSettings.
enum : int { IPSettingsApplied = 0, IPSettingsFailed = 1 };

// The AutoIP switch (function 2353).
enum : std::int32_t { AutoIPOff = 0, AutoIPOn = 1 };

inline const std::string LinkLocalMask = "255.255.0.0";

// The panel adapter: the first adapter with a link-local address, else the first with an address,
// else a loopback description (127.0.0.1) named after the first adapter. False when the adapters
// cannot be read.
bool FindPanelAdapter(platform::AdapterInfo& adapter);

// Octet n (1 to 4) of the panel adapter's address, mask or default gateway; 0 without adapter.
int GetAddressOctet(int n);
int GetMaskOctet(int n);
int GetGatewayOctet(int n);
// Octet n of the trap destination; 0 when the SNMP configuration names none.
int GetTrapDestinationOctet(int n);

// "AutoIP" of the settings; AutoIPOn when missing.
std::int32_t ReadAutoIP();
// The address last given to the adapter; empty when none was.
std::string ReadLastIPAddress();

// Sets the sixteen octet functions to the adapter's settings and the trap destination, locally:
// nothing is sent anywhere.
void RefreshNetworkFunctions(TNSFunctionList& panel);

// The SNMP daemon's configuration file: the setting "ConfigFile" of "\Software\Velmora\Tavrin\SNMP"
// of the local machine, "/etc/snmp/snmpd.conf" when missing.
std::string SnmpConfigFile();
// Makes address (dotted) the host of the file's first "trap2sink" line, or adds the line
// "trap2sink <address> public". Every other line stays as it was; the file is replaced at once
// and keeps its permissions. False when the address is no dotted address or the file cannot be
// read or replaced.
bool SetTrapDestination(const std::string& address);

// Keeps what was applied: "EnableDHCP" 0, "IPAddress", "SubnetMask" and (when gateway is not
// empty) "DefaultGateway" under the adapter's interface key; "LastIPAddress" and "AutoIP" under
// the application key.
void WriteTcpipSettings(const std::string& adapterName, const std::string& address, const std::string& mask, bool autoIp,
                        const std::string& gateway);
// Gives the adapter the address: a static one with mask and gateway ("0.0.0.0": no default route),
// or, with autoIp, the link-local one (mask 255.255.0.0, no default route; the gateway is only kept
// in the settings). The settings are written only when the adapter took the address.
int SetAdapterAddress(const std::string& adapterName, const std::string& address, const std::string& mask, bool autoIp,
                      const std::string& gateway);
// Picks a link-local address for the panel adapter: with keepLast the last address when the
// adapter still has it; else 169.254.B.C with B and C drawn from 1 to 253 (C below 128 unless five
// draws gave none) that no host on the link answers for, at most six draws. False, with address
// "0.0.0.0", when none was found.
bool PickLinkLocalAddress(bool keepLast, std::string& address);
// Applies the settings to the panel adapter, in mode AutoIPOff the given ones, in mode AutoIPOn a
// new link-local address; the trigger, when given, ends at "Ready" or "Failed".
int ApplyIPSettings(TNSFunctionBase* trigger, const std::string& address, const std::string& mask, std::int32_t mode,
                    const std::string& gateway);

// The handlers of the panel functions: "Execute IP" (2386), the trap destination's "Exec" (2392)
// and "Auto IP" (2353). panel is the panel's function list.
void ApplyIPHandler(TNSFunctionList& panel, TNSFunctionBase* trigger);
void ApplyTrapHandler(TNSFunctionList& panel, TNSFunctionBase* trigger);
// Shows the switch at value; AutoIP on hides the address, mask and gateway functions, off shows
// them. The setting itself changes when the settings are applied.
void AutoIPHandler(TNSFunctionList* panel, TNSFunctionBase* autoIp, std::int32_t value);

// At start-up, before any page exists, in this order: the first start of the panel gives the
// adapter a link-local address once; then, while AutoIP is on, every start gives it its
// link-local address again (the last one while the adapter still has it).
void FirstStartAutoIP();
void StartupAutoIP();

// The draws of PickLinkLocalAddress: a whole number from low to high, both included.
using TLinkLocalDraw = std::function<int(int low, int high)>;
// Replaces the draws (an empty one restores the random draws); returns the replaced ones.
TLinkLocalDraw SetLinkLocalDraw(TLinkLocalDraw draw);
