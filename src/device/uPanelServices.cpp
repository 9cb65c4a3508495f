/*
 * Answers the panel functions when no derived class overrides a service. Facts come from the
 * build, Qt and the network adapter, stored settings are fixed values or empty lists, and skins
 * are passed on to the skin library. A change handler reports through the function it is given: it
 * sets the new value when accepted and ExecFailed when nothing can carry the change out. Nothing
 * is kept here between calls.
 */
#include "device/uPanelServices.h"

#include "common/uSkins.h"
#include "model/uNSFunctions.h"
#include "transport/uNSAbstract.h"

#include <QLoggingCategory>
#include <QSysInfo>

#include <sstream>

namespace {

Q_LOGGING_CATEGORY(lcPanel, "tavrin.panel")

TOctets ParseOctets(const std::string& dotted)
{
    TOctets octets{};
    std::istringstream in(dotted);
    std::string part;
    for (std::size_t i = 0; i < octets.size() && std::getline(in, part, '.'); ++i)
        octets[i] = static_cast<std::uint8_t>(std::atoi(part.c_str()));
    return octets;
}

// The panel adapter: the link-local one, else the first with an address.
platform::AdapterInfo PanelAdapter()
{
    // Searched again on each call, so address, mask and gateway each come from a search of their
    // own.
    platform::AdapterInfo adapter;
    if (!FindAdapter(adapter, "169.254.", true))
        FindAdapter(adapter, "", true);
    return adapter;
}

} // namespace

void TPanelServices::Unavailable(TNSFunctionBase* function, const char* what)
{
    qCWarning(lcPanel) << what << "is not available on this panel";
    function->SetValue(ExecFailed);
}

std::string TPanelServices::SoftwareVersion() { return TAVRIN_VERSION; }

std::string TPanelServices::OsVersion() { return QSysInfo::prettyProductName().toStdString(); }

TOctets TPanelServices::AdapterAddress() { return ParseOctets(PanelAdapter().IpAddress); }

TOctets TPanelServices::AdapterMask() { return ParseOctets(PanelAdapter().IpMask); }

TOctets TPanelServices::DefaultGateway() { return ParseOctets(PanelAdapter().Gateway); }

TOctets TPanelServices::TrapDestination() { return {}; }

std::int32_t TPanelServices::StoredAutoIp() { return 0; }

// Only the function takes the value; StoredAutoIp still answers 0 afterwards.
void TPanelServices::AutoIp(TNSFunctionBase* function, std::int32_t value) { function->SetValue(value); }

void TPanelServices::ExecuteIp(TNSFunctionBase* function, std::int32_t) { Unavailable(function, "Changing the IP settings"); }

void TPanelServices::ApplyTrapDestination(TNSFunctionBase* function, std::int32_t) { Unavailable(function, "Changing the trap destination"); }

std::int32_t TPanelServices::StoredDisplayValue(int) { return 128; }

// The step is dropped and the function's value is left alone.
void TPanelServices::AdjustDisplay(int, TNSFunctionBase*, std::int32_t) {}

std::vector<std::string> TPanelServices::ScreenSavers() { return {}; }

std::int32_t TPanelServices::StoredScreenSaver() { return 0; }

std::int32_t TPanelServices::StoredScreenSaverTime() { return 0; }

std::int32_t TPanelServices::StoredScreenSaverOn() { return 0; }

void TPanelServices::ChooseScreenSaver(TNSFunctionBase* function, std::int32_t value) { function->SetValue(value); }

void TPanelServices::AdjustScreenSaverTime(TNSFunctionBase*, std::int32_t) {}

void TPanelServices::SwitchScreenSaver(TNSFunctionBase* function, std::int32_t value) { function->SetValue(value); }

std::vector<std::string> TPanelServices::Skins() { return ListSkinNames(); }

std::int32_t TPanelServices::ActiveSkin() { return GetActiveSkin(); }

void TPanelServices::ChooseSkin(TNSFunctionBase* function, std::int32_t value)
{
    // A refused skin leaves the function's value unchanged, which is how a caller can tell that
    // the choice did not take.
    if (SetActiveSkin(value))
        function->SetValue(value);
}

void TPanelServices::UpdateSoftware(TNSFunctionBase* function, std::int32_t) { Unavailable(function, "Updating the software"); }

void TPanelServices::CalibrateTouchScreen(TNSFunctionBase* function, std::int32_t) { Unavailable(function, "Touch calibration"); }

// False leaves the caller's string untouched.
bool TPanelServices::ReadPanelSerial(std::string&) { return false; }

void TPanelServices::SerialRead(const std::string&) {}

void TPanelServices::WatchTemperature(TNSFunctionBase*) {}

void TPanelServices::StopTemperature() {}
