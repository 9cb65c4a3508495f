#pragma once
// The panel itself: its software and operating system versions, model, temperature and serial
// number. Reading the operating system version also checks that the running program may run on
// it, and raises the software mismatch trap when it may not.

#include "automation/uComDisp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TPanelBoardServices;
class TSinkEvents;

// What the panel knows of itself.
class TVekFacts {
public:
    virtual ~TVekFacts() = default;
    virtual std::string SoftwareVersion() = 0;
    virtual std::string OsVersion() = 0;
    // The operating system is at least the version the running program requires.
    virtual bool OsVersionMet() = 0;
    // Whole degrees; none before the first measurement.
    virtual std::optional<std::int32_t> Temperature() = 0;
    // False when the serial number cannot be read.
    virtual bool SerialNumber(std::string& serial) = 0;
};

// The facts of the running panel: its services and the panel board's readings.
class TPanelBoardFacts : public TVekFacts {
public:
    explicit TPanelBoardFacts(TPanelBoardServices& services) : FServices(services) {}

    std::string SoftwareVersion() override;
    std::string OsVersion() override;
    bool OsVersionMet() override;
    std::optional<std::int32_t> Temperature() override;
    bool SerialNumber(std::string& serial) override;

    // The check of the running program against the operating system; without one, every
    // version is met.
    std::function<bool()> CheckOSVersion;

private:
    TPanelBoardServices& FServices;
};

TMembers VekStatusMembers(TVekFacts& facts, TSinkEvents& sink);
