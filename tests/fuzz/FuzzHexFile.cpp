// Fuzz target of the firmware image readers: the first byte of an input chooses the format (even:
// Intel HEX, odd: S-records), the rest is the image file. Whatever the file holds, the readers
// end and stay inside their record, and the controller sees either nothing or the whole image:
// reset, blocks inside its RAM, run, exactly when the image loads sound and fits that RAM.
#include "common/uAssert.h"
#include "hardware/Hexfiles.h"
#include "hardware/uCypressController.h"
#include "hardware/uPCIOFiles.h"
#include "platform/EzUsb.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void IgnoreCaughtException(const std::exception&, const std::string&) {}
void IgnoreMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The folder the images are written to, removed when the run ends.
class TImageFolder {
public:
    TImageFolder() : FPath((std::filesystem::temp_directory_path() / "tavrin-fuzz-hexfile-XXXXXX").string())
    {
        Require(mkdtemp(FPath.data()) != nullptr);
    }
    ~TImageFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TImageFolder(const TImageFolder&) = delete;
    TImageFolder& operator=(const TImageFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

const std::string& Folder()
{
    static const TImageFolder folder;
    return folder.Path();
}

void ReadAllRecords(const std::string& path, std::size_t size)
{
    THexFile hex(path);
    Require(hex.OpenImage());
    // Every record takes at least its mark from the file, so the reader ends within size + 1 reads.
    for (std::size_t reads = 0; reads <= size + 1; ++reads) {
        const int kind = hex.ReadRecord();
        Require(hex.Data().size() <= 255);
        if (kind == RecordFailed) {
            Require(hex.LastError() >= HexErrorNoRecordMark && hex.LastError() <= HexErrorEndOfFile);
            return;
        }
        Require(kind >= RecordData && kind <= RecordStartLinear);
    }
    Require(false);
}

// Whether the image loads whole and every byte of it lies in the controller's RAM.
bool FitsTheController(const std::string& path)
{
    TPCIOFile image;
    if (!image.LoadImage(path))
        return false;
    std::size_t bytes = 0;
    bool fits = true;
    for (std::size_t i = 0; i < image.SegmentCount(); ++i) {
        Require(!image.Segment(i).empty());
        bytes += image.Segment(i).size();
        fits = fits && EzUsbProgramMemory.Holds(image.SegmentStart(i), image.Segment(i).size());
    }
    Require(bytes == image.ByteCount());
    return fits;
}

void Download(const std::string& path)
{
    platform::RecordingEzUsb usb;
    usb.Devices = {"1-1"};
    const bool loaded = DownloadFirmware(*usb.open("1-1"), path);
    Require(loaded == FitsTheController(path));
    if (!loaded) {
        Require(usb.Transfers.empty());
        return;
    }
    const auto& transfers = usb.Transfers;
    Require(transfers.size() >= 2);
    Require(transfers.front() == (platform::TEzUsbTransfer{"1-1", CpuCsRegister, {1}}));
    Require(transfers.back() == (platform::TEzUsbTransfer{"1-1", CpuCsRegister, {0}}));
    for (std::size_t i = 1; i + 1 < transfers.size(); ++i) {
        Require(!transfers[i].Data.empty() && transfers[i].Data.size() <= FirmwareBlockSize);
        Require(EzUsbProgramMemory.Holds(transfers[i].Address, transfers[i].Data.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    SetCaughtExceptionRecorder(&IgnoreCaughtException);
    qInstallMessageHandler(&IgnoreMessage);
    const std::string path = Folder() + (data[0] % 2 == 0 ? "/image.hex" : "/image.exo");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    ReadAllRecords(path, size);
    Download(path);
    return 0;
}
