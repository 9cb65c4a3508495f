#pragma once
// The panel board's own readings over the control surface's I2C bridge: the temperature, shown
// as the text of one of the panel's functions, and the identity of its two boards, the panel's
// serial number. TPanelBoardServices hands both to the panel's own functions.

#include "device/uPanelServices.h"

#include <memory>
#include <string>

class TNSFunctionBase;
class TUSB;
class TUSBDevice;

// Shows the panel device's temperature as the label of the function's value 0 ("23.5 °C").
// Attached to the panel device present when it is made; a device found by a later scan gets a
// new one when the panel's functions are built again.
class TTempClass {
public:
    TTempClass(TNSFunctionBase* function, TUSB* usb);
    ~TTempClass();
    TTempClass(const TTempClass&) = delete;
    TTempClass& operator=(const TTempClass&) = delete;

    void TemperatureChanged(TUSBDevice* device);
    // The last reading rounded to whole degrees, halves to the even neighbour.
    int RoundedTemperature() const { return FRoundedTemperature; }

private:
    int FRoundedTemperature = 0;
    TUSB* FUSB;
    TNSFunctionBase* FFunction;
};

// "%3.1f °C" of the reading (UTF-8; the degree sign goes out as byte 0xB0 on the wire).
std::string TemperatureText(double celsius);

// The identity of the panel's two boards (6 bytes at offset 26 of the memories at 0x50 and
// 0x52): one text when they agree, both separated by "/" when not. False, with "unknown", when
// there is no bridge or neither memory answers.
bool ReadPanelSerial(TUSB& usb, std::string& text);

// The panel board's part of the panel's services: serial number, what follows reading it, and
// the temperature function.
class TPanelBoardServices : public TPanelServices {
public:
    explicit TPanelBoardServices(TUSB& usb);
    ~TPanelBoardServices() override;

    bool ReadPanelSerial(std::string& serial) override;
    // Names the computer after the serial number, scans the USB devices again and starts the
    // SNMP service.
    void SerialRead(const std::string& serial) override;
    void WatchTemperature(TNSFunctionBase* function) override;
    void StopTemperature() override;

    const TTempClass* Temperature() const { return FTemperature.get(); }

private:
    TUSB& FUSB;
    std::unique_ptr<TTempClass> FTemperature;
};
