#pragma once
// The machine left as it is: a panel run as a demo or during development on a desktop must not
// rename the developer's computer, start its services or restart it. Each change is logged
// ("tavrin.platform") with what would have been done, and reported as done, so the panel goes on
// as it would on its own PC.

#include "platform/Display.h"
#include "platform/Identity.h"
#include "platform/Power.h"
#include "platform/ServiceManager.h"
#include "platform/TouchCalibrator.h"

namespace platform {

class KeptMachine : public IIdentity, public IServiceManager, public IPower, public IDisplay, public ITouchCalibrator {
public:
    // The screen is asked where the pointer is, and for nothing else.
    explicit KeptMachine(IDisplay* screen = nullptr) : FScreen(screen) {}

    std::string computerName() override;
    bool setComputerName(const std::string& name) override;
    ServiceResult startService(const std::string& unit) override;
    ServiceResult stopService(const std::string& unit, std::chrono::milliseconds wait) override;
    bool reboot() override;
    // The display settings are taken and not shown.
    bool setGammaRamp(const GammaRamp& ramp) override;
    bool setMonitorTimeout(int seconds) override;
    // Reading where the pointer is changes nothing, so the screen saver still ends on a touch.
    bool pointerPosition(int& x, int& y) override;
    bool calibrate(const std::string& program, const std::string& resultFile, std::string& error) override;

private:
    SystemIdentity FIdentity; // the name is read, never set
    IDisplay* FScreen;
};

} // namespace platform
