#pragma once
// The camera heads of the camera systems: lens, software, model, temperature and whether the
// panel watches them.

#include "automation/uComDisp.h"

class TNSFunctionBase;

TMembers CameraStatusMembers();

// A temperature function's reading in whole degrees: a measured value as its number, rounded,
// any other function as its raw value.
std::int32_t TemperatureReading(const TNSFunctionBase& function);
