/*
 * Finds USB devices that show the bare EZ-USB ids and writes blocks into their memory with vendor
 * control requests. LibUsbEzUsb owns the libusb context and names devices by their place on the
 * bus; its open searches a fresh list for that place and returns an object with a handle of its
 * own. Those objects must be destroyed before the LibUsbEzUsb they came from, because closing a
 * handle needs the context. RecordingEzUsb opens and writes without hardware and keeps the
 * transfers.
 */
#include "platform/EzUsb.h"

#include <QLoggingCategory>

#include <libusb.h>

#include <algorithm>
#include <array>
#include <limits>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcEzUsb, "tavrin.ezusb")

constexpr unsigned TransferTimeoutMs = 1000;
// Host to device, vendor type, addressed to the device: 0x00 | 0x40 | 0x00 = 0x40.
constexpr std::uint8_t VendorRequestToDevice =
    std::uint8_t(LIBUSB_ENDPOINT_OUT) | std::uint8_t(LIBUSB_REQUEST_TYPE_VENDOR) | std::uint8_t(LIBUSB_RECIPIENT_DEVICE);

// A device whose descriptor cannot be read counts as not bare and is passed over.
bool IsBareEzUsb(libusb_device* device)
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS && descriptor.idVendor == EzUsbVendorId &&
           descriptor.idProduct == EzUsbBareProductId;
}

// "bus-port.port...", the name the kernel gives the device's place too.
std::string PlaceOnBus(libusb_device* device)
{
    // USB allows at most seven ports in a chain, so eight places suffice. Ports 1 and 4 on bus 3
    // give "3-1.4". If the ports cannot be read, depth is negative, the loop does not run and only
    // the bus number remains.
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), int(ports.size()));
    std::string place = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i)
        place += (i == 0 ? "-" : ".") + std::to_string(ports[std::size_t(i)]);
    return place;
}

// Owns one snapshot of the connected devices. Freeing it also drops its reference to each device,
// so the pointers from Devices() must not be used after the list is gone.
class TDeviceList {
public:
    explicit TDeviceList(libusb_context* context)
    {
        // A null context would make libusb use its default context, which was not initialised
        // here, so it gives an empty list instead.
        const ssize_t count = context ? libusb_get_device_list(context, &FDevices) : 0;
        FCount = count > 0 ? std::size_t(count) : 0;
        if (count < 0)
            qCWarning(lcEzUsb, "Cannot list the USB devices: %s", libusb_error_name(int(count)));
    }
    ~TDeviceList()
    {
        if (FDevices)
            libusb_free_device_list(FDevices, 1);
    }
    TDeviceList(const TDeviceList&) = delete;
    TDeviceList& operator=(const TDeviceList&) = delete;

    std::span<libusb_device*> Devices() const { return {FDevices, FCount}; }

private:
    libusb_device** FDevices = nullptr;
    std::size_t FCount = 0;
};

// Takes over the open handle and closes it on destruction; copying is ruled out because the handle
// would be closed twice.
class TLibUsbDevice : public IEzUsbDevice {
public:
    TLibUsbDevice(libusb_device_handle* handle, std::string place) : FHandle(handle), FPlace(std::move(place)) {}
    ~TLibUsbDevice() override { libusb_close(FHandle); }
    TLibUsbDevice(const TLibUsbDevice&) = delete;
    TLibUsbDevice& operator=(const TLibUsbDevice&) = delete;

    bool writeMemory(std::uint16_t address, std::span<const std::uint8_t> block) override
    {
        // The length field of a control request has 16 bits; a larger block would be cut by the
        // cast below and loaded only in part.
        if (block.size() > std::numeric_limits<std::uint16_t>::max())
            return false;
        // libusb takes the data stage through a mutable pointer but only reads it on the way out.
        auto* data = const_cast<unsigned char*>(block.data());
        const int sent = libusb_control_transfer(FHandle, VendorRequestToDevice, EzUsbFirmwareLoadRequest, address, 0, data,
                                                 std::uint16_t(block.size()), TransferTimeoutMs);
        // A short transfer is a failure too: 60 bytes sent of a block of 64 returns false and is
        // logged as "cut short".
        if (sent == int(block.size()))
            return true;
        qCWarning(lcEzUsb, "Firmware load of %zu bytes at 0x%04X on %s failed: %s", block.size(), address, FPlace.c_str(),
                  sent < 0 ? libusb_error_name(sent) : "cut short");
        return false;
    }

private:
    libusb_device_handle* FHandle;
    std::string FPlace;
};

} // namespace

LibUsbEzUsb::LibUsbEzUsb()
{
    // Without usbfs (a container) there is nothing to load; the lists stay empty.
    if (const int result = libusb_init(&FContext); result != LIBUSB_SUCCESS) {
        qCWarning(lcEzUsb, "USB cannot be reached: %s", libusb_error_name(result));
        // The null context marks the failure for the destructor, which then skips libusb_exit, and
        // for TDeviceList, which stays empty.
        FContext = nullptr;
    }
}

LibUsbEzUsb::~LibUsbEzUsb()
{
    if (FContext)
        libusb_exit(FContext);
}

std::vector<std::string> LibUsbEzUsb::listBareDevices()
{
    std::vector<std::string> places;
    const TDeviceList list(FContext);
    for (libusb_device* device : list.Devices())
        if (IsBareEzUsb(device))
            places.push_back(PlaceOnBus(device));
    return places;
}

std::unique_ptr<IEzUsbDevice> LibUsbEzUsb::open(const std::string& place)
{
    const TDeviceList list(FContext);
    for (libusb_device* device : list.Devices()) {
        // The ids are checked again, as the device at this place may have changed since it was
        // listed.
        if (!IsBareEzUsb(device) || PlaceOnBus(device) != place)
            continue;
        libusb_device_handle* handle = nullptr;
        if (const int result = libusb_open(device, &handle); result != LIBUSB_SUCCESS) {
            qCWarning(lcEzUsb, "Cannot open the EZ-USB device %s: %s", place.c_str(), libusb_error_name(result));
            return nullptr;
        }
        // The list is freed on return, but the open handle keeps its own reference to the device.
        return std::make_unique<TLibUsbDevice>(handle, place);
    }
    return nullptr;
}

namespace {

// Writes into the RecordingEzUsb that opened it, which must therefore outlive it. OpenDevices
// falls again on destruction while Opens keeps counting, so a device left open shows up.
class TRecordedDevice : public IEzUsbDevice {
public:
    TRecordedDevice(RecordingEzUsb& bus, std::string place) : FBus(bus), FPlace(std::move(place))
    {
        ++FBus.Opens;
        ++FBus.OpenDevices;
    }
    ~TRecordedDevice() override { --FBus.OpenDevices; }
    TRecordedDevice(const TRecordedDevice&) = delete;
    TRecordedDevice& operator=(const TRecordedDevice&) = delete;

    bool writeMemory(std::uint16_t address, std::span<const std::uint8_t> block) override
    {
        FBus.Transfers.push_back({FPlace, address, {block.begin(), block.end()}});
        // The transfer is recorded even when it is the one that fails. The index starts at 0 and
        // runs across all devices of the bus: with FailingTransfer at 2, the third recorded write
        // returns false.
        return int(FBus.Transfers.size()) - 1 != FBus.FailingTransfer;
    }

private:
    RecordingEzUsb& FBus;
    std::string FPlace;
};

} // namespace

std::unique_ptr<IEzUsbDevice> RecordingEzUsb::open(const std::string& device)
{
    // Unopenable takes precedence, so a device can be listed in Devices and still refuse to open.
    if (Unopenable.contains(device) || std::find(Devices.begin(), Devices.end(), device) == Devices.end())
        return nullptr;
    return std::make_unique<TRecordedDevice>(*this, device);
}

} // namespace platform
