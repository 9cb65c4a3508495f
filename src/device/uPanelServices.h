#pragma once
// What the panel's own functions need from the rest of the program: the panel's facts, its
// stored settings and the handlers that carry out a change. Network settings, display and screen
// saver, skins, software update, calibration and the panel board each come with their own part
// of the program; until one is there, the defaults here stand in for it: a setting that nothing
// can carry out answers "Failed" and says so in the log.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TNSFunctionBase;

using TOctets = std::array<std::uint8_t, 4>;

// The outcome values of the "Exec" trigger functions.
enum : std::int32_t { ExecIdle = 0, ExecBusy = 1, ExecReady = 2, ExecFailed = 3 };

class TPanelServices {
public:
    virtual ~TPanelServices() = default;

    // Facts.
    virtual std::string SoftwareVersion();
    virtual std::string OsVersion();

    // Network settings: the panel adapter's address, mask and gateway, the trap destination.
    virtual TOctets AdapterAddress();
    virtual TOctets AdapterMask();
    virtual TOctets DefaultGateway();
    virtual TOctets TrapDestination();
    virtual std::int32_t StoredAutoIp();
    virtual void AutoIp(TNSFunctionBase* function, std::int32_t value);
    virtual void ExecuteIp(TNSFunctionBase* function, std::int32_t value);
    virtual void ApplyTrapDestination(TNSFunctionBase* function, std::int32_t value);

    // Display: brightness, contrast and gamma (index 0 to 2) take knob steps.
    virtual std::int32_t StoredDisplayValue(int index);
    virtual void AdjustDisplay(int index, TNSFunctionBase* function, std::int32_t step);

    // Screen saver.
    virtual std::vector<std::string> ScreenSavers();
    virtual std::int32_t StoredScreenSaver();
    virtual std::int32_t StoredScreenSaverTime();
    virtual std::int32_t StoredScreenSaverOn();
    virtual void ChooseScreenSaver(TNSFunctionBase* function, std::int32_t value);
    virtual void AdjustScreenSaverTime(TNSFunctionBase* function, std::int32_t step);
    virtual void SwitchScreenSaver(TNSFunctionBase* function, std::int32_t value);

    // Skins.
    virtual std::vector<std::string> Skins();
    virtual std::int32_t ActiveSkin();
    virtual void ChooseSkin(TNSFunctionBase* function, std::int32_t value);

    // Software update from removable storage and touch calibration.
    virtual void UpdateSoftware(TNSFunctionBase* function, std::int32_t value);
    virtual void CalibrateTouchScreen(TNSFunctionBase* function, std::int32_t value);

    // The panel board: its serial number (false when it cannot be read), what follows the first
    // successful read (computer name, the SNMP service), and the temperature shown by a function.
    virtual bool ReadPanelSerial(std::string& serial);
    virtual void SerialRead(const std::string& serial);
    virtual void WatchTemperature(TNSFunctionBase* function);
    virtual void StopTemperature();

protected:
    // Shows that a trigger could not be carried out.
    static void Unavailable(TNSFunctionBase* function, const char* what);
};
