#pragma once
// The panel screen's brightness, contrast and gamma, made of one gamma ramp, and the monitor's
// time-out. The three settings are kept as raw values 0 to 255 (128 is neutral) under the
// application key of the local machine.

#include "platform/Display.h"

#include <cstdint>

class TNSFunctionBase;

// The ramp for brightness, contrast and gamma in percent (-100 to +100), black point 0, middle
// point 127, white point 255, output from 0 to 65535, computed in single precision.
platform::GammaRamp BuildGammaRamp(int brightness, int contrast, int gamma);
// Hands the ramp to the display; false when it does not take it.
bool ApplyGammaRamp(int brightness, int contrast, int gamma);

// A stored raw value as percent: round((raw - 128) / 1.28), halves to even.
int DisplayPercent(std::int32_t raw);

enum TDisplaySetting : int { DisplayBrightness = 0, DisplayContrast = 1, DisplayGamma = 2 };

// The stored raw value of a setting, 128 when none is stored.
std::int32_t StoredDisplayValue(int setting);
// Turns the setting's function by a knob step (a signed byte); the display, the stored value and
// the function change together or not at all.
void AdjustDisplay(int setting, TNSFunctionBase* function, std::int32_t step);

// Switches the monitor off after so many seconds without input, never for 0.
bool SetMonitorTimeout(int seconds);
