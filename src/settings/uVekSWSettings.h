#pragma once
// The panel's services with the settings of its own PC carried out: the screen saver, the
// display's brightness, contrast and gamma, the skin, the software update from a stick, the touch
// calibration and the version texts.

#include "settings/uNetworkServices.h"
#include "settings/uScreenSaver.h"
#include "settings/uSoftwareUpdate.h"

#include <functional>
#include <optional>
#include <string>

class TPanelPCServices : public TNetworkServices {
public:
    // program: the program file an update replaces and whose version is shown.
    TPanelPCServices(TUSB& usb, std::string program = RunningProgramPath(), TNotifier notify = PanelNotifier());

    // Input the application does not see itself (a knob turn) ends the screen saver too.
    void UserActivity() { FScreenSaver.Restart(); }
    TScreenSaver& ScreenSaver() { return FScreenSaver; }

    // Raised after another skin became active, so that the pages load it.
    std::function<void()> OnSkinChange;

    std::string SoftwareVersion() override;
    std::string OsVersion() override;

    std::int32_t StoredDisplayValue(int index) override;
    void AdjustDisplay(int index, TNSFunctionBase* function, std::int32_t step) override;

    std::vector<std::string> ScreenSavers() override;
    std::int32_t StoredScreenSaver() override;
    std::int32_t StoredScreenSaverTime() override;
    std::int32_t StoredScreenSaverOn() override;
    void ChooseScreenSaver(TNSFunctionBase* function, std::int32_t value) override;
    void AdjustScreenSaverTime(TNSFunctionBase* function, std::int32_t step) override;
    void SwitchScreenSaver(TNSFunctionBase* function, std::int32_t value) override;

    void ChooseSkin(TNSFunctionBase* function, std::int32_t value) override;

    void UpdateSoftware(TNSFunctionBase* function, std::int32_t value) override;
    void CalibrateTouchScreen(TNSFunctionBase* function, std::int32_t value) override;

private:
    std::string FProgram;
    std::optional<std::string> FVersion;
    TNotifier FNotify;
    TScreenSaver FScreenSaver;
};
