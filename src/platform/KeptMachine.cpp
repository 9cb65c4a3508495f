/*
 * Answers requests to change the machine by logging them and doing nothing. Renaming, services,
 * restart and display settings report success so that callers carry on, while calibrate reports
 * failure. Two reads are passed on: the computer name to the system, the pointer position to the
 * screen given at construction.
 */
#include "platform/KeptMachine.h"

#include <QLoggingCategory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcPlatform, "tavrin.platform")
}

std::string KeptMachine::computerName() { return FIdentity.computerName(); }

// The name is dropped: computerName still returns the old one afterwards.
bool KeptMachine::setComputerName(const std::string& name)
{
    qCInfo(lcPlatform, "the machine is kept: not renamed to \"%s\"", name.c_str());
    return true;
}

ServiceResult KeptMachine::startService(const std::string& unit)
{
    qCInfo(lcPlatform, "the machine is kept: %s not started", unit.c_str());
    return ServiceResult::Done;
}

ServiceResult KeptMachine::stopService(const std::string& unit, std::chrono::milliseconds)
{
    qCInfo(lcPlatform, "the machine is kept: %s not stopped", unit.c_str());
    return ServiceResult::Done;
}

bool KeptMachine::reboot()
{
    qCInfo(lcPlatform, "the machine is kept: not restarted");
    return true;
}

bool KeptMachine::setGammaRamp(const GammaRamp&)
{
    qCInfo(lcPlatform, "the machine is kept: the display's gamma is left alone");
    return true;
}

bool KeptMachine::setMonitorTimeout(int seconds)
{
    qCInfo(lcPlatform, "the machine is kept: the monitor time-out is not set to %d s", seconds);
    return true;
}

// Without a screen the answer is false, and x and y stay untouched.
bool KeptMachine::pointerPosition(int& x, int& y) { return FScreen && FScreen->pointerPosition(x, y); }

bool KeptMachine::calibrate(const std::string& program, const std::string& resultFile, std::string& error)
{
    qCInfo(lcPlatform, "the machine is kept: %s not run, %s left alone", program.c_str(), resultFile.c_str());
    // No program ran, so there is no new result to claim.
    error = "the machine is kept";
    return false;
}

} // namespace platform
