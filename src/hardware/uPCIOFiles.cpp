/*
 * Reads an image either record by record through THexFile or as one block of raw bytes. Both ways
 * end in StoreData, which checks the addresses and extends or opens a segment. Refuse throws from
 * wherever a fault is found, and LoadImage catches it, reports it and clears the segments stored
 * up to then.
 */
#include "hardware/uPCIOFiles.h"

#include "common/uAssert.h"
#include "hardware/Hexfiles.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Raw binary images are placed here.
constexpr std::uint32_t BinaryStart = 0;

// The data length each address record must have for its value to mean anything.
std::size_t AddressRecordLength(int kind) { return kind == RecordSegmentBase || kind == RecordLinearBase ? 2 : 4; }

void Report(const EImageFileError& fault) { LogCaughtException(fault, fault.what()); }

} // namespace

TImageFileType ImageFileTypeOf(const std::string& fileName)
{
    static const std::map<std::string, TImageFileType> types = {
        {".hex", ImageIntelHex}, {".mcs", ImageIntelHex}, {".exe", ImageExecutable},
        {".exo", ImageSRecords}, {".bin", ImageBinary},   {".rbf", ImageBinary},
    };
    const auto found = types.find(std::filesystem::path(fileName).extension().string());
    return found == types.end() ? ImageIntelHex : found->second;
}

TPCIOFile::TPCIOFile(TAddressRange loadable) : FLoadable(loadable) {}

std::uint32_t TPCIOFile::SegmentStart(std::size_t index) const { return index < FSegments.size() ? FSegments[index].Start : 0; }

std::span<const std::uint8_t> TPCIOFile::Segment(std::size_t index) const
{
    if (index >= FSegments.size())
        return {};
    return FSegments[index].Bytes;
}

void TPCIOFile::Clear()
{
    FSegments.clear();
    FLoaded = false;
    FByteCount = 0;
    FStartAddress = 0;
}

bool TPCIOFile::LoadImage(const std::string& fileName)
{
    Clear();
    FFileType = ImageFileTypeOf(fileName);
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    if (!std::filesystem::exists(fileName, error)) {
        Report(EImageFileError(Format("File '%s' doesn't exist.", fileName.c_str())));
        return false;
    }
    // Set before either loader runs, because they open the file by this member and Refuse names
    // it.
    FFileName = fileName;
    try {
        if (FFileType == ImageIntelHex || FFileType == ImageSRecords)
            LoadText();
        else
            LoadBinary();
    } catch (const EImageFileError& fault) {
        Report(fault);
        Clear();
    }
    // A text image with nothing but its end record is well formed yet holds no bytes, so it does
    // not count as loaded.
    FLoaded = FByteCount > 0;
    return FLoaded;
}

void TPCIOFile::Refuse(int line, const std::string& reason) const
{
    if (line > 0)
        throw EImageFileError(Format("Image file '%s', line %d, refused: %s", FFileName.c_str(), line, reason.c_str()));
    throw EImageFileError(Format("Image file '%s' refused: %s", FFileName.c_str(), reason.c_str()));
}

void TPCIOFile::LoadText()
{
    THexFile hex(FFileName);
    if (!hex.OpenImage())
        Refuse(0, HexErrorText(hex.LastError()));
    hex.SetSRecords(FFileType == ImageSRecords);
    for (;;) {
        const int kind = hex.ReadRecord();
        // Text without a record mark is most likely a record whose mark was damaged.
        if (hex.SkippedTextLine() > 0)
            Refuse(hex.SkippedTextLine(), "text outside a record");
        if (kind == RecordFailed)
            Refuse(hex.Line(), HexErrorText(hex.LastError()));
        switch (kind) {
        case RecordEnd:
            return;
        case RecordData:
            // Widened before adding, so that an address past 4 GB is refused and does not wrap:
            // 0xFFFFFFF0 + 0x20 stays 0x100000010, where 32 bits would give 0x10.
            StoreData(std::uint64_t(hex.Base()) + hex.Address(), hex.Data(), hex.Line());
            break;
        default:
            if (hex.Data().size() != AddressRecordLength(kind))
                Refuse(hex.Line(), Format("address record of type %d with %zu data bytes", kind, hex.Data().size()));
            if (kind == RecordStartLinear)
                FStartAddress = hex.StartAddress();
            break;
        }
    }
}

void TPCIOFile::StoreData(std::uint64_t address, std::span<const std::uint8_t> data, int line)
{
    // An empty record would otherwise open a segment without bytes.
    if (data.empty())
        return;
    if (!FLoadable.Holds(address, data.size()))
        Refuse(line, Format("data at 0x%llX-0x%llX lies outside the loadable memory 0x%llX-0x%llX", (unsigned long long)address,
                            (unsigned long long)(address + data.size() - 1), (unsigned long long)FLoadable.First,
                            (unsigned long long)(FLoadable.End - 1)));
    // Only the last segment can grow. After 16 bytes at 0x100, data at 0x110 extends it and data
    // at 0x120 opens a new one. Records out of address order therefore give separate segments even
    // where these touch.
    const bool continues = !FSegments.empty() && FSegments.back().Start + FSegments.back().Bytes.size() == address;
    if (!continues)
        FSegments.push_back({std::uint32_t(address), {}});
    auto& bytes = FSegments.back().Bytes;
    bytes.insert(bytes.end(), data.begin(), data.end());
    FByteCount += data.size();
}

void TPCIOFile::LoadBinary()
{
    // The pointer closes the file also when Refuse or StoreData throws, and does nothing for a
    // file that did not open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(FFileName.c_str(), "rb"), &std::fclose);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> block{};
    while (file) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), file.get());
        bytes.insert(bytes.end(), block.begin(), block.begin() + std::ptrdiff_t(read));
        // A short block means the end or an error, which ferror tells apart below. A file of 10000
        // bytes comes as 4096, 4096 and 1808.
        if (read < block.size())
            break;
    }
    if (!file || std::ferror(file.get()))
        Refuse(0, HexErrorText(HexErrorRead));
    StoreData(BinaryStart, bytes, 0);
}
