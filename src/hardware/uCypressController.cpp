/*
 * Loads the firmware image into every EZ-USB controller the platform lists as bare and can open.
 * For each one the image is parsed first, then the CPU is held in reset, the segments are written
 * in blocks, and the CPU is released. A failure is logged and ends the work on that controller
 * only; the loop goes on to the next.
 */
#include "hardware/uCypressController.h"

#include "common/uAssert.h"
#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "platform/Platform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcFirmware, "tavrin.firmware")

// The hourglass while the controllers load, where there is a screen to show it on.
class TWaitCursor {
public:
    // The cast gives null for a console application and for no application at all; override
    // cursors need a QGuiApplication.
    TWaitCursor() : FShown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (FShown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TWaitCursor()
    {
        if (FShown)
            QGuiApplication::restoreOverrideCursor();
    }
    // Override cursors are stacked, so a copy would restore one more than was set.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShown;
};

// Logs the text as an exception without throwing, and returns false so that callers can report and
// fail in one statement.
bool DownloadFailed(const std::string& text)
{
    LogCaughtException(std::runtime_error(text), text);
    return false;
}

bool WriteSegment(platform::IEzUsbDevice& device, std::uint32_t start, std::span<const std::uint8_t> bytes, const std::string& fileName)
{
    // Each block goes to the segment's start plus the offset; the last one is cut to the bytes
    // left.
    for (std::size_t offset = 0; offset < bytes.size(); offset += FirmwareBlockSize) {
        const auto address = std::uint16_t(start + offset);
        if (!device.writeMemory(address, bytes.subspan(offset, std::min(FirmwareBlockSize, bytes.size() - offset))))
            return DownloadFailed(
                Format("Firmware download of '%s' failed at 0x%04X; the controller stays in reset", fileName.c_str(), address));
    }
    return true;
}

} // namespace

std::string FirmwareImagePath()
{
    std::string folder = (std::filesystem::path(Paths().ProgramFolder) / "firmware").string();
    ReadRegString(FirmwareFolderValue, folder, TRootKey::LocalMachine, RegKeyApplication);
    return (std::filesystem::path(folder) / FirmwareImageName).string();
}

bool SetCpuReset(platform::IEzUsbDevice& device, bool hold)
{
    const std::uint8_t value = hold ? 1 : 0;
    // The reset is an ordinary one-byte memory write: 1 holds the CPU, 0 lets it run.
    return device.writeMemory(CpuCsRegister, std::span(&value, 1));
}

bool DownloadFirmware(platform::IEzUsbDevice& device, const std::string& fileName)
{
    TPCIOFile image(EzUsbProgramMemory);
    // Loaded before the reset, so an unusable image leaves the controller as it was.
    if (!image.LoadImage(fileName)) {
        qCWarning(lcFirmware, "Nothing of '%s' was loaded into the controller", fileName.c_str());
        return false;
    }
    if (!SetCpuReset(device, true))
        return DownloadFailed(Format("Firmware download of '%s' failed: the controller cannot be reset", fileName.c_str()));
    // A failed write returns before the release below, so the CPU does not start on a partly
    // written program.
    for (std::size_t i = 0; i < image.SegmentCount(); ++i)
        if (!WriteSegment(device, image.SegmentStart(i), image.Segment(i), fileName))
            return false;
    if (!SetCpuReset(device, false))
        return DownloadFailed(Format("Firmware download of '%s' failed: the controller cannot be started", fileName.c_str()));
    return true;
}

bool BootstrapFirmware()
{
    const TWaitCursor busy;
    const std::string image = FirmwareImagePath();
    int loaded = 0;
    for (const std::string& place : platform::EzUsb().listBareDevices()) {
        // With an error code, exists reports a failure as false instead of throwing.
        std::error_code error;
        // Tested inside the loop, so a missing image is reported only when a bare device needs it,
        // once for each.
        if (!std::filesystem::exists(image, error)) {
            qCWarning(lcFirmware, "The EZ-USB device %s stays without firmware: '%s' is missing", place.c_str(), image.c_str());
            continue;
        }
        const auto device = platform::EzUsb().open(place);
        if (!device) {
            qCWarning(lcFirmware, "The EZ-USB device %s cannot be opened", place.c_str());
            continue;
        }
        if (DownloadFirmware(*device, image)) {
            qCInfo(lcFirmware, "Firmware '%s' loaded into the EZ-USB device %s", image.c_str(), place.c_str());
            ++loaded;
        }
    }
    // One loaded controller is enough for true; false also covers the case that no bare device was
    // listed.
    return loaded > 0;
}
