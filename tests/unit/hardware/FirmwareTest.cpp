#include "../common/CommonFixtures.h"
#include "common/uRegistry.h"
#include "hardware/Hexfiles.h"
#include "hardware/uCypressController.h"
#include "hardware/uPCIOFiles.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <ostream>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Bytes counting up from first, wrapping after 0xFF, so data that is shifted or swapped shows up
// in a comparison. Counting(16, 0x80) runs from 0x80 to 0x8F.
TBytes Counting(std::size_t count, std::uint8_t first = 0)
{
    TBytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::string Hex(const TBytes& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Two digits and the terminating zero.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

} // namespace

namespace platform {

// Failure messages show a transfer as "1-1 @0x7F92 01".
void PrintTo(const TEzUsbTransfer& transfer, std::ostream* out)
{
    // GoogleTest finds PrintTo through the namespace of its argument, so it has to stand in
    // platform beside the transfer type.
    char address[8];
    std::snprintf(address, sizeof address, "%04X", transfer.Address);
    *out << transfer.Device << " @0x" << address << " " << Hex(transfer.Data);
}

} // namespace platform

namespace {

// The starting value 0u makes the sum run in unsigned int; the cast then keeps the low byte, which
// is what both checksums need.
std::uint8_t ByteSum(const TBytes& bytes) { return std::uint8_t(std::accumulate(bytes.begin(), bytes.end(), 0u)); }

// Well-formed records, their checksums computed.
std::string Intel(std::uint8_t type, std::uint16_t address, const TBytes& data = {})
{
    // Count, address with the high byte first, then the type. The count covers the data alone,
    // unlike that of an S-record.
    TBytes bytes{std::uint8_t(data.size()), std::uint8_t(address >> 8), std::uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The checksum brings the sum of all bytes to 0 modulo 256. For an end record the bytes 00 00
    // 00 01 add up to 1, so it is FF, as in IntelEnd.
    bytes.push_back(std::uint8_t(-ByteSum(bytes)));
    return ":" + Hex(bytes);
}
std::string IntelData(std::uint16_t address, const TBytes& data) { return Intel(RecordData, address, data); }
// Carries the upper 16 bits of the addresses that follow: 0x0001 sets the base to 0x10000.
std::string IntelLinearBase(std::uint16_t upper) { return Intel(RecordLinearBase, 0, {std::uint8_t(upper >> 8), std::uint8_t(upper)}); }
const std::string IntelEnd = ":00000001FF";

std::string SRecord(int type, std::uint32_t address, const TBytes& data = {})
{
    // Types 1 and 9 carry a two-byte address. The other type built here, 2, carries three bytes.
    const int addressBytes = type == 1 || type == 9 ? 2 : 3;
    // The count takes in the address, the data and the checksum: a type 1 record with four data
    // bytes counts 2 + 4 + 1 = 7.
    TBytes bytes{std::uint8_t(addressBytes + data.size() + 1)};
    // Writes the address from its high byte down: 0x012345 with shifts of 16, 8 and 0 gives 01 23
    // 45.
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8)
        bytes.push_back(std::uint8_t(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The complement of the sum, without the extra one that Intel HEX adds. SRecord(9, 0) sums to
    // 3 and ends in FC.
    bytes.push_back(std::uint8_t(~ByteSum(bytes)));
    return "S" + std::to_string(type) + Hex(bytes);
}

// Every record gets a line end, the last one too, so a file of two records stops at the start of
// an empty third line.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// A textbook record with its checksum worked out by hand, against a fault shared by the record
// builders above and the reader.
const std::string IntelAddressGap = ":0B0010006164647265737320676170A7";
// The count 13 is hexadecimal for 19: two address bytes, sixteen of data and the checksum.
const std::string SRecordSample = "S1130000285F245F2212226A000424290008237C2A";

class Firmware : public ::testing::Test {
protected:
    // The members are built before this body runs, so Settings can be used although it is declared
    // at the end of the class.
    Firmware() { Paths().ProgramFolder = Settings.Path("program"); }

    // Creates the folders in name as needed, so tests can write to places such as "drivers/".
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = Settings.Path(QString::fromStdString(name));
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end
        // of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The image most tests load: two segments.
    std::string TwoSegmentImage() const
    {
        // The first two records touch at 0x0010 and merge into 32 bytes; the third starts at
        // 0x0100, after a gap.
        return Write("image.hex", Lines({IntelData(0x0000, Counting(16)), IntelData(0x0010, Counting(16, 16)),
                                         IntelData(0x0100, Counting(16, 0x80)), IntelEnd}));
    }
    // The exact download of that image: 1 to the control register holds the processor in reset,
    // the two segments follow, and 0 lets it run. The test of failed transfers counts on these
    // positions.
    static std::vector<platform::TEzUsbTransfer> TwoSegmentTransfers(const std::string& device)
    {
        return {{device, CpuCsRegister, {1}},
                {device, 0x0000, Counting(32)},
                {device, 0x0100, Counting(16, 0x80)},
                {device, CpuCsRegister, {0}}};
    }

    TTemporarySettings Settings;
    TLogRecorder Log;
};

TEST_F(Firmware, HexFileReadsIntelRecords)
{
    THexFile hex(Write("image.hex", Lines({IntelLinearBase(0x0001), IntelAddressGap, ":0400000500001234B1", IntelEnd})));
    ASSERT_TRUE(hex.OpenImage());
    EXPECT_FALSE(hex.SRecords());

    EXPECT_EQ(hex.ReadRecord(), RecordLinearBase);
    EXPECT_EQ(hex.Base(), 0x10000u);
    EXPECT_EQ(hex.ReadRecord(), RecordData);
    // The address is the one in the record; the base of 0x10000 is kept apart and not added here.
    EXPECT_EQ(hex.Address(), 0x0010u);
    EXPECT_EQ(std::string(hex.Data().begin(), hex.Data().end()), "address gap");
    // Lines count from 1, and this is the line of the record just read.
    EXPECT_EQ(hex.Line(), 2);
    EXPECT_EQ(hex.ReadRecord(), RecordStartLinear);
    EXPECT_EQ(hex.StartAddress(), 0x1234u);
    EXPECT_EQ(hex.ReadRecord(), RecordEnd);
    EXPECT_EQ(hex.Line(), 4);
    // Only line ends follow: a plain end of file.
    EXPECT_EQ(hex.ReadRecord(), RecordFailed);
    EXPECT_EQ(hex.LastError(), HexErrorEndOfFile);
}

TEST_F(Firmware, HexFileReadsSRecords)
{
    // Mixes two-byte and three-byte addresses, and ends with a type 9 record, which reads as the
    // end of the image.
    THexFile hex(Write("image.exo", Lines({SRecordSample, SRecord(2, 0x012345, {1, 2, 3}), "S9030000FC"})));
    ASSERT_TRUE(hex.OpenImage());
    EXPECT_TRUE(hex.SRecords());

    EXPECT_EQ(hex.ReadRecord(), RecordData);
    EXPECT_EQ(hex.Address(), 0x0000u);
    EXPECT_EQ(Hex(TBytes(hex.Data().begin(), hex.Data().end())), "285F245F2212226A000424290008237C");
    EXPECT_EQ(hex.ReadRecord(), RecordData);
    EXPECT_EQ(hex.Address(), 0x012345u);
    EXPECT_EQ(TBytes(hex.Data().begin(), hex.Data().end()), (TBytes{1, 2, 3}));
    EXPECT_EQ(hex.ReadRecord(), RecordEnd);
}

TEST_F(Firmware, HexFileFormatFromExtensionAndFirstLine)
{
    // The extension makes the first choice, in either case, and a first line that is not empty
    // overrides it. Later lines are not consulted: "plain.hex" holds an S-record on its second
    // line and is still taken as Intel HEX.
    const struct {
        const char* name;
        std::string text;
        bool sRecords;
    } cases[] = {
        {"upper.EXO", "\n" + SRecordSample, true}, // an empty first line leaves the extension's choice
        {"mixed.eXo", "", true},
        {"plain.hex", "\n" + SRecordSample, false},
        {"other.txt", "\n" + SRecordSample, false},
        {"records.hex", "s" + SRecordSample.substr(1), true}, // the first line decides, in either case
        {"intel.exo", IntelEnd, false},
        {"junk.exo", "#comment\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THexFile hex(Write(c.name, c.text));
        ASSERT_TRUE(hex.OpenImage());
        EXPECT_EQ(hex.SRecords(), c.sRecords);
    }

    THexFile missing(Settings.Path("missing.hex"));
    // Opening fails for a missing file, whereas the empty "mixed.eXo" above opens.
    EXPECT_FALSE(missing.OpenImage());
    EXPECT_EQ(missing.LastError(), HexErrorRead);
}

TEST_F(Firmware, HexFileFaults)
{
    // Each text has one fault. "7G" spoils a digit, and the record without a checksum runs into
    // the line end where digits are due. Type 06 has a correct checksum, so the type itself is
    // what is refused. The counts 02 and 03 are one short of the address and checksum that types 1
    // and 2 need, which take 3 and 4 bytes.
    const struct {
        std::string text;
        const char* name;
        int error;
    } cases[] = {
        {":0B0010006164647265737320676170A8", "image.hex", HexErrorChecksum},
        {":0B001000616464726573732067617GA7", "image.hex", HexErrorNotHexDigit},
        {":0B0010006164647265737320676170\r\n", "image.hex", HexErrorNotHexDigit},
        {":00000006FA", "image.hex", HexErrorUnsupportedType},
        {":0B00100061646472", "image.hex", HexErrorEndOfFile},
        {"", "image.hex", HexErrorEndOfFile},
        {"\r\n \t\r\n", "image.hex", HexErrorEndOfFile},
        {"garbage\r\n", "image.hex", HexErrorNoRecordMark},
        {"S1130000285F245F2212226A000424290008237C2B", "image.exo", HexErrorChecksum},
        {"S5030000FC", "image.exo", HexErrorUnsupportedType},
        {"S0030000FC", "image.exo", HexErrorUnsupportedType},
        {"S1020000FD", "image.exo", HexErrorCountTooSmall},
        {"S2030000FC", "image.exo", HexErrorCountTooSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        THexFile hex(Write(c.name, c.text));
        // Opening succeeds for all of these; the fault appears only when the record is read.
        ASSERT_TRUE(hex.OpenImage());
        EXPECT_EQ(hex.ReadRecord(), RecordFailed);
        EXPECT_EQ(hex.LastError(), c.error);
    }
}

TEST_F(Firmware, ImageSegments)
{
    using TSegments = std::vector<std::pair<std::uint32_t, std::size_t>>;
    // Segments are listed as start and size. A linear base of 0x0001 is shifted by 16 bits to
    // 0x10000, while a segment base of 0x1000 is shifted by 4 and gives 0x10000 + 0x0010 =
    // 0x10010. The empty record at 0x0050 must not split the data around it. Files ending in .bin
    // and .exe are taken byte for byte as one segment at 0.
    const struct {
        const char* what;
        const char* name;
        std::string text;
        TSegments segments;
        TImageFileType type;
    } cases[] = {
        {"adjacent records form one segment",
         "a.hex",
         Lines({IntelData(0x0000, Counting(16)), IntelData(0x0010, Counting(16)), IntelEnd}),
         {{0x0000, 32}},
         ImageIntelHex},
        {"a gap starts a new segment",
         "b.mcs",
         Lines({IntelData(0x0000, Counting(16)), IntelData(0x0010, Counting(16)), IntelData(0x0100, Counting(16)), IntelEnd}),
         {{0x0000, 32}, {0x0100, 16}},
         ImageIntelHex},
        {"extended linear base",
         "c.hex",
         Lines({IntelLinearBase(0x0001), IntelData(0x0000, Counting(16)), IntelEnd}),
         {{0x10000, 16}},
         ImageIntelHex},
        {"extended segment base",
         "d.hex",
         Lines({Intel(RecordSegmentBase, 0, {0x10, 0x00}), IntelData(0x0010, Counting(8)), IntelEnd}),
         {{0x10010, 8}},
         ImageIntelHex},
        {"an empty data record is passed over",
         "e.hex",
         Lines({IntelData(0x0000, Counting(16)), IntelData(0x0050, {}), IntelData(0x0010, Counting(16)), IntelEnd}),
         {{0x0000, 32}},
         ImageIntelHex},
        {"S-records",
         "f.exo",
         Lines({SRecord(1, 0x0100, Counting(4)), SRecord(2, 0x012345, Counting(3)), SRecord(9, 0)}),
         {{0x0100, 4}, {0x012345, 3}},
         ImageSRecords},
        {"upper-case .HEX is Intel HEX by default",
         "g.HEX",
         Lines({IntelData(0x0000, Counting(16)), IntelEnd}),
         {{0x0000, 16}},
         ImageIntelHex},
        {"upper-case .EXO is Intel HEX too", "h.EXO", Lines({IntelData(0x0000, Counting(16)), IntelEnd}), {{0x0000, 16}}, ImageIntelHex},
        {"raw binary at 0", "i.bin", std::string(5000, 'x'), {{0x0000, 5000}}, ImageBinary},
        {"raw binary executable", "j.exe", "MZ", {{0x0000, 2}}, ImageExecutable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built without a memory range, so segments at 0x10000 and above are accepted here.
        TPCIOFile image;
        ASSERT_TRUE(image.LoadImage(Write(c.name, c.text)));
        EXPECT_EQ(image.FileType(), c.type);
        TSegments segments;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < image.SegmentCount(); ++i) {
            segments.emplace_back(image.SegmentStart(i), image.Segment(i).size());
            bytes += image.Segment(i).size();
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(image.ByteCount(), bytes);
        // An index one past the last segment is allowed and gives 0 and an empty segment.
        EXPECT_EQ(image.SegmentStart(image.SegmentCount()), 0u);
        EXPECT_TRUE(image.Segment(image.SegmentCount()).empty());
    }
    EXPECT_TRUE(Log.CaughtExceptions().empty());
}

TEST_F(Firmware, ImageKeepsBytesAndStartAddress)
{
    TPCIOFile image;
    ASSERT_TRUE(image.LoadImage(Write("image.hex", Lines({IntelData(0x0000, Counting(16)), IntelData(0x0010, Counting(16, 16)),
                                                          Intel(RecordStartLinear, 0, {0x00, 0x01, 0x23, 0x45}), IntelEnd}))));
    // The second record continues the count at 16, so the joined segment must hold 0 to 31 in
    // order.
    EXPECT_EQ(TBytes(image.Segment(0).begin(), image.Segment(0).end()), Counting(32));
    // The four data bytes are read with the high byte first.
    EXPECT_EQ(image.StartAddress(), 0x12345u);
}

TEST_F(Firmware, MissingImageIsReported)
{
    const std::string path = Settings.Path("gone.hex");
    TPCIOFile image;
    EXPECT_FALSE(image.LoadImage(path));
    EXPECT_FALSE(image.Loaded());
    // Compares the whole list, so the missing file must be reported once and nothing else with it.
    EXPECT_EQ(Log.CaughtExceptions(), std::vector<std::string>{"File '" + path + "' doesn't exist."});
}

// Whatever is unsound in an image, none of it is kept, not even what came before the fault.
TEST_F(Firmware, UnsoundImagesAreRefusedWhole)
{
    // A sound first record, so there is already something to throw away when the fault is met.
    const std::string good = IntelData(0x0000, Counting(16));
    const struct {
        const char* what;
        std::vector<std::string> lines;
        int line;
        const char* reason;
    } cases[] = {
        {"checksum", {good, ":0B0010006164647265737320676170A8", IntelEnd}, 2, "checksum mismatch"},
        {"digit", {good, ":0B001000616464726573732067617GA7", IntelEnd}, 2, "not a hexadecimal digit"},
        {"type", {good, ":00000006FA", IntelEnd}, 2, "record type not supported"},
        {"no end record", {good, IntelData(0x0010, Counting(16))}, 3, "end of file"},
        {"damaged mark", {good, ";" + IntelData(0x0010, Counting(16)).substr(1), IntelEnd}, 2, "text outside a record"},
        {"text after a record", {good + " ;checked", IntelEnd}, 1, "text outside a record"},
        {"past the RAM", {good, IntelData(0x1FF8, Counting(16)), IntelEnd}, 2, "outside the loadable memory 0x0-0x1FFF"},
        {"onto CPUCS", {good, IntelData(CpuCsRegister, {0}), IntelEnd}, 2, "data at 0x7F92-0x7F92"},
        {"through an extended base", {good, IntelLinearBase(0x0001), IntelData(0x0000, Counting(16)), IntelEnd}, 3, "data at 0x10000"},
        {"short base record", {good, Intel(RecordLinearBase, 0, {0x01}), IntelEnd}, 2, "address record of type 4 with 1 data bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case so that exactly one report can be expected below.
        Log.CaughtExceptions().clear();
        // The range given here is what makes data outside the program memory a fault.
        TPCIOFile image(EzUsbProgramMemory);
        // Loads a sound image first: the refused load has to clear these two segments as well as
        // its own first record.
        ASSERT_TRUE(image.LoadImage(TwoSegmentImage()));
        const std::string path = Write("unsound.hex", Lines(c.lines));

        EXPECT_FALSE(image.LoadImage(path));
        EXPECT_EQ(image.SegmentCount(), 0u);
        EXPECT_EQ(image.ByteCount(), 0u);
        // Must hold before the first report is read by index.
        ASSERT_EQ(Log.CaughtExceptions().size(), 1u);
        const std::string& report = Log.CaughtExceptions()[0];
        EXPECT_NE(report.find(path + "', line " + std::to_string(c.line) + ","), std::string::npos) << report;
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    }
}

TEST_F(Firmware, DownloadResetsWritesSegmentsAndRuns)
{
    platform::RecordingEzUsb usb;
    usb.Devices = {"1-1"};
    const auto device = usb.open("1-1");
    ASSERT_TRUE(DownloadFirmware(*device, TwoSegmentImage()));
    EXPECT_EQ(usb.Transfers, TwoSegmentTransfers("1-1"));
    EXPECT_TRUE(Log.CaughtExceptions().empty());
}

TEST_F(Firmware, DownloadSplitsLargeSegmentsIntoBlocks)
{
    std::vector<std::string> lines;
    TBytes ram;
    // 512 records of 16 bytes fill the memory from 0 to 0x1FFF without a gap.
    for (std::uint16_t address = 0; address < 0x2000; address += 16) {
        // Each record starts 7 higher than the one before, modulo 256, so the start values repeat
        // only after 256 records and a misplaced block is noticed. The record at 0x0020 starts
        // with 14.
        const TBytes data = Counting(16, std::uint8_t(address / 16 * 7));
        lines.push_back(IntelData(address, data));
        ram.insert(ram.end(), data.begin(), data.end());
    }
    lines.push_back(IntelEnd);
    platform::RecordingEzUsb usb;
    usb.Devices = {"1-1"};
    ASSERT_TRUE(DownloadFirmware(*usb.open("1-1"), Write("full.hex", Lines(lines))));

    // The division rounds up, so a last block that is not full still counts. The 2 stands for the
    // writes that stop and start the processor.
    ASSERT_EQ(usb.Transfers.size(), 2 + (ram.size() + FirmwareBlockSize - 1) / FirmwareBlockSize);
    TBytes written;
    // Leaves out the first and last transfers, which go to the control register.
    for (std::size_t i = 1; i + 1 < usb.Transfers.size(); ++i) {
        const auto& block = usb.Transfers[i];
        // The image starts at 0 and has no gaps, so each block must begin where the bytes
        // collected so far end.
        EXPECT_EQ(block.Address, written.size());
        EXPECT_LE(block.Data.size(), FirmwareBlockSize);
        written.insert(written.end(), block.Data.begin(), block.Data.end());
    }
    EXPECT_EQ(written, ram);
}

TEST_F(Firmware, UnsoundImageNeverReachesTheController)
{
    const std::string good = IntelData(0x0000, Counting(16));
    // One fault in the text and one in the place: 0x2000 is the first address past the loadable
    // memory.
    for (const std::string& fault : {std::string(":0B0010006164647265737320676170A8"), IntelData(0x2000, {0})}) {
        SCOPED_TRACE(fault);
        platform::RecordingEzUsb usb;
        usb.Devices = {"1-1"};
        EXPECT_FALSE(DownloadFirmware(*usb.open("1-1"), Write("unsound.hex", Lines({good, fault, IntelEnd}))));
        // Not even the reset is sent, so the image has to be read and checked in full before the
        // first transfer.
        EXPECT_TRUE(usb.Transfers.empty());
    }
    EXPECT_FALSE(Log.CaughtExceptions().empty());
}

TEST_F(Firmware, FailedTransferStopsTheDownloadInReset)
{
    const std::string path = TwoSegmentImage();
    const auto all = TwoSegmentTransfers("1-1");
    // Takes each transfer in turn: 0 is the reset, 1 and 2 are the segments, 3 is the release.
    for (int failing : {0, 1, 2, 3}) {
        SCOPED_TRACE(failing);
        Log.CaughtExceptions().clear();
        platform::RecordingEzUsb usb;
        usb.Devices = {"1-1"};
        usb.FailingTransfer = failing;

        EXPECT_FALSE(DownloadFirmware(*usb.open("1-1"), path));
        // Nothing follows the failed transfer: the controller is never let run after a fault.
        EXPECT_EQ(usb.Transfers, std::vector(all.begin(), all.begin() + failing + 1));
        ASSERT_EQ(Log.CaughtExceptions().size(), 1u);
        EXPECT_NE(Log.CaughtExceptions()[0].find(path), std::string::npos);
    }
}

TEST_F(Firmware, ImagePathFromTheSettingOrBesideTheProgram)
{
    // With no setting, the image is looked for in "firmware" below the program folder that the
    // fixture has set.
    EXPECT_EQ(FirmwareImagePath(), Settings.Path("program/firmware/5D2A11C4.hex"));
    ASSERT_TRUE(WriteRegString(FirmwareFolderValue, Settings.Path("drivers"), TRootKey::LocalMachine, RegKeyApplication));
    // The setting names the folder itself, so no "firmware" is added to it.
    EXPECT_EQ(FirmwareImagePath(), Settings.Path("drivers/5D2A11C4.hex"));
}

TEST_F(Firmware, BootstrapLoadsEveryBareDeviceThatOpens)
{
    ASSERT_TRUE(WriteRegString(FirmwareFolderValue, Settings.Path("drivers"), TRootKey::LocalMachine, RegKeyApplication));
    // The first 32 bytes are one record here, but the segments match those of TwoSegmentImage(),
    // so the same transfers can be expected.
    Write("drivers/5D2A11C4.hex", Lines({IntelData(0x0000, Counting(32)), IntelData(0x0100, Counting(16, 0x80)), IntelEnd}));
    platform::RecordingEzUsb usb;
    usb.Devices = {"1-1", "1-2", "2-3.1"};
    // The device is found but cannot be opened. It costs one warning and must not keep the device
    // after it from being loaded.
    usb.Unopenable = {"1-2"};
    const platform::ScopedPlatform scope({.ezUsb = &usb});

    EXPECT_TRUE(BootstrapFirmware());
    // The devices are served one after the other, each from reset to release, in the order they
    // are listed.
    auto expected = TwoSegmentTransfers("1-1");
    const auto second = TwoSegmentTransfers("2-3.1");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(usb.Transfers, expected);
    EXPECT_EQ(usb.OpenDevices, 0);
    EXPECT_EQ(Log.Warnings().size(), 1u);
}

TEST_F(Firmware, BootstrapWithNothingLoaded)
{
    const std::string image = Settings.Path("program/firmware/5D2A11C4.hex");
    // opens tells how far the start-up got. A missing image is noticed before a device is opened,
    // while an unsound one, here without an end record, is found only after opening. A
    // failingTransfer of -1 lets every transfer through; 1 fails the first segment, just after the
    // reset.
    const struct {
        const char* what;
        std::vector<std::string> devices;
        std::string text; // empty: no image file
        int failingTransfer;
        int opens;
    } cases[] = {
        {"no bare device", {}, Lines({IntelData(0, {1}), IntelEnd}), -1, 0},
        {"no image: no device is opened", {"1-1"}, "", -1, 0},
        {"unsound image", {"1-1"}, Lines({IntelData(0, {1})}), -1, 1},
        {"failed transfer", {"1-1"}, Lines({IntelData(0, {1}), IntelEnd}), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the image of the previous case, which shares the folder. The result is ignored
        // because the first case has nothing to remove.
        std::remove(image.c_str());
        if (!c.text.empty())
            Write("program/firmware/5D2A11C4.hex", c.text);
        platform::RecordingEzUsb usb;
        usb.Devices = c.devices;
        usb.FailingTransfer = c.failingTransfer;
        const platform::ScopedPlatform scope({.ezUsb = &usb});

        EXPECT_FALSE(BootstrapFirmware());
        EXPECT_EQ(usb.Opens, c.opens);
        // The device must be closed again after a failure as well.
        EXPECT_EQ(usb.OpenDevices, 0);
    }
}

} // namespace
