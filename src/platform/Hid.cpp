#include "platform/Hid.h"

#include "platform/UniqueFd.h"

#include <QLoggingCategory>

#include <libudev.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcHid, "tavrin.hid")

constexpr std::size_t RawNameLength = 256;

struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;

std::string Text(const char* value) { return value ? value : ""; }

// The name the kernel gives a device that has no USB device to ask (a virtual one on /dev/uhid,
// or any device where udev cannot be reached) is "manufacturer product", as the USB HID driver
// builds it.
void TakeKernelName(const std::string& name, HidDeviceInfo& info)
{
    const std::size_t blank = name.find(' ');
    info.Manufacturer = blank == std::string::npos ? std::string() : name.substr(0, blank);
    info.Product = blank == std::string::npos ? name : name.substr(blank + 1);
}

// Manufacturer and product of the USB device the HID interface belongs to; for other buses from
// the name the kernel gives the device. The ids come from the HID device ("0003:0000046D:0000C52B").
HidDeviceInfo InfoOf(udev_device* hidraw)
{
    HidDeviceInfo info;
    info.Path = Text(udev_device_get_devnode(hidraw));
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr)) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(Text(udev_device_get_property_value(hid, "HID_ID")).c_str(), "%x:%x:%x", &bus, &vendor, &product) == 3) {
            info.VendorId = static_cast<std::uint16_t>(vendor);
            info.ProductId = static_cast<std::uint16_t>(product);
        }
        TakeKernelName(Text(udev_device_get_property_value(hid, "HID_NAME")), info);
    }
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device")) {
        info.Manufacturer = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
        info.Product = Text(udev_device_get_sysattr_value(usb, "product"));
    }
    return info;
}

// What the kernel tells of an opened node by itself, where udev cannot be asked.
HidDeviceInfo RawInfo(int fd, const std::string& path, const hidraw_devinfo& raw)
{
    HidDeviceInfo info{path, {}, {}, static_cast<std::uint16_t>(raw.vendor), static_cast<std::uint16_t>(raw.product)};
    char name[RawNameLength] = {};
    if (::ioctl(fd, HIDIOCGRAWNAME(RawNameLength - 1), name) > 0)
        TakeKernelName(name, info);
    return info;
}

HidDeviceInfo OpenedInfo(int fd, const std::string& path, const hidraw_devinfo& raw)
{
    struct stat st {};
    const UdevPtr u(udev_new());
    if (u && ::fstat(fd, &st) == 0) {
        if (const UdevDevicePtr device{udev_device_new_from_devnum(u.get(), 'c', st.st_rdev)}) {
            HidDeviceInfo info = InfoOf(device.get());
            info.Path = path;
            if (!info.Manufacturer.empty() || !info.Product.empty())
                return info;
        }
    }
    return RawInfo(fd, path, raw);
}

std::optional<HidCapabilities> ReadCapabilities(int fd, const std::string& path)
{
    int size = 0;
    auto descriptor = std::make_unique<hidraw_report_descriptor>();
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        qCWarning(lcHid, "%s: the report descriptor cannot be read: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    descriptor->size = static_cast<std::uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, descriptor.get()) < 0) {
        qCWarning(lcHid, "%s: the report descriptor cannot be read: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::string error;
    auto caps = ParseHidReportDescriptor(std::span(descriptor->value, descriptor->size), &error);
    if (!caps)
        qCWarning(lcHid, "%s: malformed report descriptor: %s", path.c_str(), error.c_str());
    return caps;
}

class HidrawDevice : public IHidDevice {
public:
    HidrawDevice(UniqueFd fd, HidDeviceInfo info, HidCapabilities caps)
        : FFd(std::move(fd)), FAbort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), FInfo(std::move(info)), FCaps(std::move(caps))
    {
    }

    const HidDeviceInfo& info() const override { return FInfo; }
    const HidCapabilities& capabilities() const override { return FCaps; }
    // hidraw reaches no string descriptors but the manufacturer's and the product's.
    std::string deviceString(int) const override { return {}; }

    bool waitForInput(int timeoutMs) override
    {
        pollfd fds[] = {{FAbort.get(), POLLIN, 0}, {FFd.get(), POLLIN, 0}};
        // A device that is gone stays readable (hung up); waiting only for the abort keeps a
        // reading thread from spinning until the device is released.
        const nfds_t count = FGone ? 1 : 2;
        if (::poll(fds, count, timeoutMs) <= 0 || fds[0].revents)
            return false;
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            FGone = true;
            return false;
        }
        return fds[1].revents & POLLIN;
    }

    std::size_t readInputReport(std::span<std::uint8_t> report, int timeoutMs) override
    {
        if (report.empty() || !waitForInput(timeoutMs))
            return 0;
        // The kernel leaves out the id byte of a device without numbered reports.
        const std::size_t idBytes = FCaps.NumberedReports ? 0 : 1;
        report[0] = 0;
        const ssize_t n = ::read(FFd.get(), report.data() + idBytes, report.size() - idBytes);
        if (n > 0)
            return static_cast<std::size_t>(n) + idBytes;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            FGone = true;
        return 0;
    }

    // The kernel ends a USB transfer that the device does not take within its own time-out.
    bool writeOutputReport(std::span<const std::uint8_t> report, int timeoutMs) override
    {
        pollfd fd{FFd.get(), POLLOUT, 0};
        if (report.empty() || FGone || ::poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLOUT))
            return false;
        const ssize_t n = ::write(FFd.get(), report.data(), report.size());
        if (n < 0 && errno == ENODEV)
            FGone = true;
        return n == static_cast<ssize_t>(report.size());
    }

    void abortReads() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FAbort.get(), &one, sizeof one);
    }

private:
    UniqueFd FFd;
    UniqueFd FAbort;
    const HidDeviceInfo FInfo;
    const HidCapabilities FCaps;
    std::atomic<bool> FGone{false};
};

} // namespace

std::vector<HidDeviceInfo> HidrawController::enumerate()
{
    std::vector<HidDeviceInfo> devices;
    const UdevPtr u(udev_new());
    const UdevEnumeratePtr scan(u ? udev_enumerate_new(u.get()) : nullptr);
    if (!scan || udev_enumerate_add_match_subsystem(scan.get(), "hidraw") < 0 || udev_enumerate_scan_devices(scan.get()) < 0) {
        qCWarning(lcHid, "HID devices cannot be listed (udev unavailable)");
        return devices;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get()))
    {
        const UdevDevicePtr device{udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry))};
        if (device && udev_device_get_devnode(device.get()))
            devices.push_back(InfoOf(device.get()));
    }
    return devices;
}

std::unique_ptr<IHidDevice> HidrawController::open(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        qCWarning(lcHid, "%s cannot be opened: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    // Only a hidraw node answers this; any other file is refused before it is read or written.
    hidraw_devinfo raw{};
    if (::ioctl(fd.get(), HIDIOCGRAWINFO, &raw) < 0) {
        qCWarning(lcHid, "%s is no HID device", path.c_str());
        return nullptr;
    }
    auto caps = ReadCapabilities(fd.get(), path);
    if (!caps)
        return nullptr;
    HidDeviceInfo info = OpenedInfo(fd.get(), path, raw);
    return std::make_unique<HidrawDevice>(std::move(fd), std::move(info), std::move(*caps));
}

} // namespace platform
