#pragma once
// The base stations (CCUs) of the camera systems: software, power, triax cable, video reference,
// generator lock and their link to the panel.

#include "automation/uComDisp.h"

TMembers CcuStatusMembers();
