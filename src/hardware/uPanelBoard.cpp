/*
 * Takes two kinds of readings from the panel device that TUSB holds. Temperatures are pushed:
 * TTempClass hooks OnTemperature and turns each change into a label. The serial number is pulled:
 * ReadPanelSerial reads both board memories and joins their texts. TUSB replaces its devices at
 * every scan, so the code asks for the panel device anew and stores no pointer to it.
 */
#include "hardware/uPanelBoard.h"

#include "hardware/uUSB.h"

#include "common/uHelperFuncs.h"
#include "common/uSystemHelpers.h"
#include "model/uNSFunctions.h"

#include <array>
#include <cmath>
#include <charconv>
#include <optional>

namespace {

constexpr std::uint8_t FirstBoardMemory = 0x50;
constexpr std::uint8_t SecondBoardMemory = 0x52;
constexpr int IdentityOffset = 26;
constexpr std::size_t IdentitySize = 6;

// The identity text of one board; none when its memory did not answer.
std::optional<std::string> BoardIdentity(TUSBDevice& panel, std::uint8_t address)
{
    std::array<std::uint8_t, IdentitySize> bytes{};
    // ReadMemory gives 0 only when the whole buffer was filled, so a partly read identity is never
    // shown.
    if (panel.ReadMemory(bytes, address, IdentityOffset) != 0)
        return std::nullopt;
    return IdentifierText(TBuffer(bytes.begin(), bytes.end()));
}

} // namespace

std::string TemperatureText(double celsius)
{
    // One decimal, whatever the locale of the program (to_chars knows none); three characters
    // at least, which a reading always fills.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, celsius, std::chars_format::fixed, 1).ptr;
    // The escape takes exactly four hex digits, so the C behind it stays a letter.
    return std::string(digits, end) + " \u00B0C";
}

TTempClass::TTempClass(TNSFunctionBase* function, TUSB* usb) : FUSB(usb), FFunction(function)
{
    TUSBDevice* panel = FUSB ? FUSB->PanelDevice() : nullptr;
    if (!panel)
        return;
    panel->OnTemperature = [this](TUSBDevice* device) { TemperatureChanged(device); };
    // The device calls the handler only when the temperature changes, so the present one is shown
    // at once.
    TemperatureChanged(panel);
}

TTempClass::~TTempClass()
{
    // Asked for again, since a scan may have released the device that the constructor hooked.
    if (TUSBDevice* panel = FUSB ? FUSB->PanelDevice() : nullptr)
        panel->OnTemperature = nullptr;
}

// A reading of 22.5 is kept as 22 and one of 23.5 as 24, while the label shows the decimal.
void TTempClass::TemperatureChanged(TUSBDevice* device)
{
    // nearbyint rounds halves to the even neighbour, as the panel always has.
    FRoundedTemperature = static_cast<int>(std::nearbyint(device->Temperature()));
    if (!FFunction)
        return;
    if (FFunction->FTexts.empty())
        FFunction->FTexts.resize(1);
    FFunction->FTexts[0] = TemperatureText(device->Temperature());
    FFunction->SetValue(0);
}

bool ReadPanelSerial(TUSB& usb, std::string& text)
{
    text = "unknown";
    TUSBDevice* panel = usb.DeviceCount() > 0 ? usb.PanelDevice() : nullptr;
    if (!panel || !panel->HasI2CBridge())
        return false;
    const std::optional<std::string> first = BoardIdentity(*panel, FirstBoardMemory);
    const std::optional<std::string> second = BoardIdentity(*panel, SecondBoardMemory);
    if (!first && !second)
        return false;
    const std::string one = first.value_or("");
    const std::string two = second.value_or("");
    // A silent board counts as empty text: "AB" and no answer give "AB", while "AB" and "CD" give
    // "AB/CD".
    if (one == two)
        text = first ? one : two;
    else
        text = one + (!one.empty() && !two.empty() ? "/" : "") + two;
    return true;
}

TPanelBoardServices::TPanelBoardServices(TUSB& usb) : FUSB(usb) {}

TPanelBoardServices::~TPanelBoardServices() = default;

bool TPanelBoardServices::ReadPanelSerial(std::string& serial)
{
    // The scan comes first, so that a panel plugged in since the last one is found.
    FUSB.Refresh();
    return ::ReadPanelSerial(FUSB, serial);
}

void TPanelBoardServices::SerialRead(const std::string& serial)
{
    SetComputerNameFromSerial(serial);
    FUSB.Refresh();
    StartServiceByName("SNMP");
}

void TPanelBoardServices::WatchTemperature(TNSFunctionBase* function) { FTemperature = std::make_unique<TTempClass>(function, &FUSB); }

void TPanelBoardServices::StopTemperature() { FTemperature.reset(); }
