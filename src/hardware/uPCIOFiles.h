#pragma once
// Loads a firmware image file into memory segments: runs of consecutive bytes, each with the
// address it starts at. The file's extension tells its format: ".hex" and ".mcs" Intel HEX,
// ".exo" S-records, ".exe", ".bin" and ".rbf" raw binary placed at 0, every other name Intel
// HEX (compared exactly: ".HEX" is "every other").
//
// An image is taken whole or not at all: a record that is malformed, fails its checksum, is of a
// type the reader does not know, or puts data outside the loadable addresses, and a text image
// that ends without its end record, make the load fail. The fault goes to the error log with the
// file, the line and the reason, and no segment is kept.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

enum TImageFileType : int { ImageIntelHex = 0, ImageSRecords = 1, ImageExecutable = 2, ImageBinary = 3 };

TImageFileType ImageFileTypeOf(const std::string& fileName);

// The addresses [First, End) an image may put data at.
struct TAddressRange {
    std::uint64_t First = 0;
    std::uint64_t End = std::uint64_t(1) << 32;
    bool Holds(std::uint64_t start, std::size_t length) const { return start >= First && start + length <= End; }
};

// A load that failed; its text is what the error log records.
class EImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPCIOFile {
public:
    explicit TPCIOFile(TAddressRange loadable = {});

    // Drops the segments of the previous load and loads the file; true when it held data and
    // every record of it was sound.
    bool LoadImage(const std::string& fileName);

    bool Loaded() const { return FLoaded; }
    const std::string& FileName() const { return FFileName; }
    TImageFileType FileType() const { return FFileType; }
    std::size_t ByteCount() const { return FByteCount; }
    // The start address of an Intel type 5 record, 0 without one.
    std::uint32_t StartAddress() const { return FStartAddress; }

    std::size_t SegmentCount() const { return FSegments.size(); }
    // 0 and an empty segment for an index beyond the count.
    std::uint32_t SegmentStart(std::size_t index) const;
    std::span<const std::uint8_t> Segment(std::size_t index) const;

private:
    struct TSegment {
        std::uint32_t Start = 0;
        std::vector<std::uint8_t> Bytes;
    };

    void Clear();
    void LoadText();
    void LoadBinary();
    void StoreData(std::uint64_t address, std::span<const std::uint8_t> data, int line);
    [[noreturn]] void Refuse(int line, const std::string& reason) const;

    TAddressRange FLoadable;
    std::vector<TSegment> FSegments;
    std::string FFileName;
    bool FLoaded = false;
    std::size_t FByteCount = 0;
    TImageFileType FFileType = ImageIntelHex;
    std::uint32_t FStartAddress = 0;
};
