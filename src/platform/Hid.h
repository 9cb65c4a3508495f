#pragma once
// HID devices (the USB control surface): finding them, and reading and writing their reports.
// A report buffer always starts with the report id byte (0 for a device without numbered
// reports), followed by the report's bytes.

#include "platform/HidReportDescriptor.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct HidDeviceInfo {
    std::string Path; // the device node, "/dev/hidraw3"
    std::string Manufacturer;
    std::string Product;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;

    bool operator==(const HidDeviceInfo&) const = default;
};

// One opened HID device; destroying it closes it. The reads may run in one thread while another
// writes; a device that is gone makes every transfer fail.
class IHidDevice {
public:
    virtual ~IHidDevice() = default;
    virtual const HidDeviceInfo& info() const = 0;
    virtual const HidCapabilities& capabilities() const = 0;
    // A string of the device by its index; empty where the system cannot give it.
    virtual std::string deviceString(int index) const = 0;
    // Waits up to timeoutMs until an input report can be read; false when none came.
    virtual bool waitForInput(int timeoutMs) = 0;
    // Reads one input report into the buffer, waiting up to timeoutMs (0: only one that is already
    // there). Returns the bytes stored, report id included, 0 when none came; a longer report is cut.
    virtual std::size_t readInputReport(std::span<std::uint8_t> report, int timeoutMs) = 0;
    // Writes one output report, report id first; false when it could not be written within timeoutMs.
    virtual bool writeOutputReport(std::span<const std::uint8_t> report, int timeoutMs) = 0;
    // Makes every waiting and later read return at once without a report, so that a reading
    // thread ends before the device is closed.
    virtual void abortReads() = 0;
};

class IHidController {
public:
    virtual ~IHidController() = default;
    // The HID devices plugged in now. Arrivals and removals are told by the device watcher.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Null when the device is gone, cannot be opened (missing permission) or describes itself
    // with a malformed report descriptor.
    virtual std::unique_ptr<IHidDevice> open(const std::string& path) = 0;
};

// The kernel's hidraw nodes. Manufacturer and product come from the USB device the HID interface
// belongs to, or, for other buses, from the name the kernel gives the device.
class HidrawController : public IHidController {
public:
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<IHidDevice> open(const std::string& path) override;
};

} // namespace platform
