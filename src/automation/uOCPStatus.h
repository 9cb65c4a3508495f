#pragma once
// The OCPs of the camera systems. The panel reports none: the walk over them ends at once, and
// every other member is not implemented.

#include "automation/uComDisp.h"

TMembers OcpStatusMembers();
