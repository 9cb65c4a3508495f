/*
 * Runs the external touch calibration program once the operator has agreed, then reports the
 * function as ready.
 */
#include "settings/uTouchCalibration.h"

#include "common/uRegistry.h"
#include "device/uPanelServices.h"
#include "model/uNSFunctions.h"
#include "platform/Platform.h"
#include "common/uSystemHelpers.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcCalibration, "tavrin.calibration")

std::string Setting(const char* name, std::string value)
{
    // The value parameter goes in holding the default and comes back as the setting to use.
    ReadRegString(name, value, TRootKey::LocalMachine, RegKeyApplication);
    return value;
}

} // namespace

void CalibrateTouchScreen(TNSFunctionBase* function, const TNotifier& notify)
{
    if (notify(1, "The touchscreen calibration program should be used with caution. Only use the \"calibration type\" button followed by "
                  "20-point calibration and select OK. Do not use sharp objects to calibrate your screen! Press OK to continue.") == 1) {
        const TBusyCursor busy;
        std::string error;
        // A failed calibration is only logged; the operator gets no second dialog, and the
        // function still goes to ExecReady, as it does after a refusal.
        if (!platform::TouchCalibrator().calibrate(Setting("TouchCalibrator", "xinput_calibrator"),
                                                   Setting("TouchCalibration", "/etc/X11/xorg.conf.d/99-calibration.conf"), error))
            qCWarning(lcCalibration, "%s", error.c_str());
    }
    function->SetValue(ExecReady);
}
