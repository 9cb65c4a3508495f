#pragma once
// Touch screen calibration. The calibration program is the local-machine setting
// "TouchCalibrator" ("xinput_calibrator" by default); its result is kept in the file named by
// "TouchCalibration" ("/etc/X11/xorg.conf.d/99-calibration.conf" by default), where the display
// server reads it at its next start.

#include "settings/uSoftwareUpdate.h"

class TNSFunctionBase;

// The handler of the calibration function: asks the operator, runs the program and keeps its
// result; the function shows 2 "Ready" in every case.
void CalibrateTouchScreen(TNSFunctionBase* function, const TNotifier& notify);
