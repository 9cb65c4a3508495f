/*
 * Carries out the settings of the panel's own PC, mostly by passing each request on. Display,
 * touch calibration, update and version texts go to free functions, the screen saver's changes to
 * FScreenSaver, which the object owns. The function object handed in is passed along, and only the
 * skin's value is set here.
 */
#include "settings/uVekSWSettings.h"

#include "common/uSkins.h"
#include "model/uNSFunctions.h"
#include "settings/uDisplay.h"
#include "settings/uTouchCalibration.h"

TPanelPCServices::TPanelPCServices(TUSB& usb, std::string program, TNotifier notify)
    : TNetworkServices(usb), FProgram(std::move(program)), FNotify(std::move(notify))
{
    // The screen saver takes the monitor's role of going dark.
    SetMonitorTimeout(0);
}

// Read once: the program file is replaced only at a restart.
std::string TPanelPCServices::SoftwareVersion()
{
    // The optional is tested and not its text, so an empty version text counts as read too.
    if (!FVersion)
        FVersion = GetFileVersionText(FProgram);
    return *FVersion;
}

std::string TPanelPCServices::OsVersion() { return GetDeviceModelText(); }

// The leading :: picks the free function; without it the method would call itself without end.
std::int32_t TPanelPCServices::StoredDisplayValue(int index) { return ::StoredDisplayValue(index); }

void TPanelPCServices::AdjustDisplay(int index, TNSFunctionBase* function, std::int32_t step) { ::AdjustDisplay(index, function, step); }

std::vector<std::string> TPanelPCServices::ScreenSavers()
{
    std::vector<std::string> list;
    ListScreenSavers(list);
    return list;
}

std::int32_t TPanelPCServices::StoredScreenSaver() { return StoredScreenSaverFile(); }

std::int32_t TPanelPCServices::StoredScreenSaverTime() { return ::StoredScreenSaverTime(); }

std::int32_t TPanelPCServices::StoredScreenSaverOn() { return ::StoredScreenSaverOn(); }

void TPanelPCServices::ChooseScreenSaver(TNSFunctionBase* function, std::int32_t value) { FScreenSaver.ChooseHandler(function, value); }

void TPanelPCServices::AdjustScreenSaverTime(TNSFunctionBase* function, std::int32_t step) { FScreenSaver.TimeHandler(function, step); }

void TPanelPCServices::SwitchScreenSaver(TNSFunctionBase* function, std::int32_t value) { FScreenSaver.SwitchHandler(function, value); }

void TPanelPCServices::ChooseSkin(TNSFunctionBase* function, std::int32_t value)
{
    // SetActiveSkin runs even when the value is unchanged. A refused or unchanged skin leaves the
    // function and the pages alone.
    if (!SetActiveSkin(value) || value == function->Value())
        return;
    function->SetValue(value);
    // An empty std::function throws when called, hence the test.
    if (OnSkinChange)
        OnSkinChange();
}

void TPanelPCServices::UpdateSoftware(TNSFunctionBase* function, std::int32_t) { UpdateFromRemovableStorage(function, FProgram, FNotify); }

void TPanelPCServices::CalibrateTouchScreen(TNSFunctionBase* function, std::int32_t) { ::CalibrateTouchScreen(function, FNotify); }
