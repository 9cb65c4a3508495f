#pragma once
// The bare EZ-USB controller of the control surface: before its firmware is loaded it shows up
// with vendor 0x0547 and product 0x2131 and understands only the core's "firmware load" vendor
// request (0xA0), which writes a block into its memory.

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

struct libusb_context;

namespace platform {

constexpr std::uint16_t EzUsbVendorId = 0x0547;
constexpr std::uint16_t EzUsbBareProductId = 0x2131;
constexpr std::uint8_t EzUsbFirmwareLoadRequest = 0xA0;

// One opened controller; destroying it closes it.
class IEzUsbDevice {
public:
    virtual ~IEzUsbDevice() = default;
    // One "firmware load" control transfer (host to device, value = address, index 0) with the
    // block as its data stage; false when the transfer failed or was cut short.
    virtual bool writeMemory(std::uint16_t address, std::span<const std::uint8_t> block) = 0;
};

class IEzUsb {
public:
    virtual ~IEzUsb() = default;
    // The bare controllers plugged in, each named by its place on the bus ("1-4.2").
    virtual std::vector<std::string> listBareDevices() = 0;
    // Null when the device is gone or cannot be opened (missing permission).
    virtual std::unique_ptr<IEzUsbDevice> open(const std::string& device) = 0;
};

// The kernel's usbfs through libusb-1.0.
class LibUsbEzUsb : public IEzUsb {
public:
    LibUsbEzUsb();
    ~LibUsbEzUsb() override;
    LibUsbEzUsb(const LibUsbEzUsb&) = delete;
    LibUsbEzUsb& operator=(const LibUsbEzUsb&) = delete;

    std::vector<std::string> listBareDevices() override;
    std::unique_ptr<IEzUsbDevice> open(const std::string& device) override;

private:
    libusb_context* FContext = nullptr;
};

struct TEzUsbTransfer {
    std::string Device;
    std::uint16_t Address = 0;
    std::vector<std::uint8_t> Data;
    bool operator==(const TEzUsbTransfer&) const = default;
};

// Plays a set of bare devices and records every transfer asked of them, the failed one included.
class RecordingEzUsb : public IEzUsb {
public:
    std::vector<std::string> listBareDevices() override { return Devices; }
    std::unique_ptr<IEzUsbDevice> open(const std::string& device) override;

    std::vector<std::string> Devices;
    std::set<std::string> Unopenable;
    // The number of the transfer (counted from 0 over all devices) that fails; -1: none fails.
    int FailingTransfer = -1;
    std::vector<TEzUsbTransfer> Transfers;
    int Opens = 0;       // devices opened so far
    int OpenDevices = 0; // devices open now
};

} // namespace platform
