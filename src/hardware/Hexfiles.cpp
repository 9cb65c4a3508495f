/*
 * Reads hexadecimal text records one at a time through layered readers: characters, digits, bytes,
 * then whole records. The lowest layer that meets a fault sets FLastError, and the layers above
 * only pass the failure up. OpenImage has to succeed first; each ReadRecord then clears the record
 * fields, seeks the next record mark and hands over to the reader of the current format. Every
 * byte read also goes into FSum, which the record readers test last. The base and start address
 * outlive a record and are reset by OpenImage.
 */
#include "hardware/Hexfiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string UpperExtension(const std::string& fileName)
{
    std::string extension = std::filesystem::path(fileName).extension().string();
    // The parameter is an unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return extension;
}

// The S-record types read, and how many address bytes each carries.
int SRecordAddressBytes(std::uint8_t type)
{
    switch (type) {
    case 1:
    case 9:
        return 2;
    case 2:
    case 8:
        return 3;
    // Zero marks a type that is not read; ReadSRecord turns it into HexErrorUnsupportedType.
    default:
        return 0;
    }
}

} // namespace

std::string HexErrorText(int error)
{
    switch (error) {
    case HexErrorNone:
        return "no error";
    case HexErrorNoRecordMark:
        return "end of file before a record mark";
    case HexErrorNotHexDigit:
        return "a character that is not a hexadecimal digit";
    case HexErrorChecksum:
        return "checksum mismatch";
    case HexErrorUnsupportedType:
        return "record type not supported";
    case HexErrorCountTooSmall:
        return "byte count too small for the address";
    case HexErrorRead:
        return "read error";
    case HexErrorEndOfFile:
        return "end of file";
    default:
        return "error " + std::to_string(error);
    }
}

THexFile::THexFile(std::string fileName) : FFileName(std::move(fileName)) { SetSRecords(UpperExtension(FFileName) == ".EXO"); }

THexFile::~THexFile() = default;

void THexFile::SetSRecords(bool sRecords)
{
    FSRecords = sRecords;
    FRecordMark = sRecords ? 'S' : ':';
}

bool THexFile::OpenImage()
{
    FFile.reset(std::fopen(FFileName.c_str(), "rb"));
    if (!FFile) {
        FLastError = HexErrorRead;
        return false;
    }
    FLastError = HexErrorNone;
    ClearRecord();
    // Reset here and not in ClearRecord, since an address record applies to the records after it.
    FBase = 0;
    FStartAddress = 0;
    FLine = 1;
    FRecordLine = 1;
    FSkippedTextLine = 0;
    const int first = std::fgetc(FFile.get());
    if (first != EOF && first != '\n')
        SetSRecords(std::toupper(first) == 'S');
    // Puts the examined character back; otherwise a record mark in the first column would be lost.
    std::rewind(FFile.get());
    return true;
}

void THexFile::Close() { FFile.reset(); }

void THexFile::ClearRecord()
{
    FRecordType = 0;
    FAddress = 0;
    FDataLength = 0;
    FData.fill(0);
    FSum = 0;
}

int THexFile::Fail(int error)
{
    FLastError = error;
    return RecordFailed;
}

bool THexFile::ReadChar(char& c)
{
    const int read = FFile ? std::fgetc(FFile.get()) : EOF;
    if (read == EOF) {
        // fgetc returns EOF both at the end and on a failure, so ferror has to tell them apart. A
        // file that is not open counts as a read error.
        FLastError = !FFile || std::ferror(FFile.get()) ? HexErrorRead : HexErrorEndOfFile;
        return false;
    }
    c = char(read);
    if (c == '\n')
        ++FLine;
    return true;
}

bool THexFile::SkipToRecordMark()
{
    FSkippedTextLine = 0;
    char c = 0;
    while (ReadChar(c)) {
        if (c == FRecordMark) {
            FRecordLine = FLine;
            return true;
        }
        // Keeps the first such line only; later text before the same mark does not move it.
        if (FSkippedTextLine == 0 && !IsBlank(c))
            FSkippedTextLine = FLine;
    }
    FRecordLine = FLine;
    // Blank lines at the end leave HexErrorEndOfFile, the normal end, while leftover text becomes
    // an error of its own. A read error is kept as it is.
    if (FLastError == HexErrorEndOfFile && FSkippedTextLine > 0)
        FLastError = HexErrorNoRecordMark;
    return false;
}

bool THexFile::ReadHexDigit(std::uint8_t& digit)
{
    char c = 0;
    if (!ReadChar(c))
        return false;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
        FLastError = HexErrorNotHexDigit;
        return false;
    }
    // For example 'b' becomes 'B' - 'A' + 10, which is 11.
    digit = std::uint8_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    return true;
}

bool THexFile::ReadHexByte(std::uint8_t& byte)
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!ReadHexDigit(high) || !ReadHexDigit(low))
        return false;
    byte = std::uint8_t(high << 4 | low);
    // Wraps at 256 on purpose, as both checksums use only the low byte of the sum.
    FSum = std::uint8_t(FSum + byte);
    return true;
}

bool THexFile::ReadHexBytes(std::span<std::uint8_t> bytes)
{
    // Stops at the first failure, leaving the bytes read so far in place. An empty span succeeds,
    // so records without data pass.
    return std::all_of(bytes.begin(), bytes.end(), [this](std::uint8_t& byte) { return ReadHexByte(byte); });
}

// The first count data bytes as one big-endian number.
std::uint32_t THexFile::DataWord(std::size_t count) const
{
    // Bytes 12 34 with a count of 2 give 0x1234. Bytes the record did not carry count as zero,
    // because ClearRecord zeroes FData.
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word = word << 8 | FData[i];
    return word;
}

int THexFile::ReadRecord()
{
    // Cleared before the search, so that a failed search does not leave the previous record's data
    // on show.
    ClearRecord();
    if (!SkipToRecordMark())
        return RecordFailed;
    return FSRecords ? ReadSRecord() : ReadIntelRecord();
}

int THexFile::ReadIntelRecord()
{
    std::array<std::uint8_t, 4> header{}; // count, address high and low, type
    if (!ReadHexBytes(header))
        return RecordFailed;
    // Set before the data is read: after a record that breaks off, Data() has the announced
    // length, with zeros for the bytes not read.
    FDataLength = header[0];
    FAddress = std::uint32_t(header[1] << 8 | header[2]);
    FRecordType = header[3];
    std::uint8_t checksum = 0;
    if (!ReadHexBytes(std::span(FData).first(FDataLength)) || !ReadHexByte(checksum))
        return RecordFailed;
    // The checksum byte brings the sum to zero: 01 00 00 00 05 FA adds up to 0x100, whose low byte
    // is 0.
    if (FSum != 0)
        return Fail(HexErrorChecksum);
    switch (FRecordType) {
    case RecordData:
    case RecordEnd:
    case RecordStartSegment:
        break;
    case RecordSegmentBase:
        // A value of 0x1000 gives the base 0x10000. FAddress keeps the record's own 16 bits;
        // adding the base is left to the caller.
        FBase = DataWord(2) * 16;
        break;
    case RecordLinearBase:
        FBase = DataWord(2) << 16;
        break;
    case RecordStartLinear:
        FStartAddress = DataWord(4);
        break;
    default:
        return Fail(HexErrorUnsupportedType);
    }
    return FRecordType;
}

int THexFile::ReadSRecord()
{
    std::uint8_t count = 0;
    // The type is a single digit and stays out of FSum; the sum starts with the count.
    if (!ReadHexDigit(FRecordType) || !ReadHexByte(count))
        return RecordFailed;
    const int addressBytes = SRecordAddressBytes(FRecordType);
    if (addressBytes == 0)
        return Fail(HexErrorUnsupportedType);
    // The count covers address, data and checksum, so type 1 needs at least 3: two address bytes
    // and the checksum.
    if (count <= addressBytes)
        return Fail(HexErrorCountTooSmall);
    std::array<std::uint8_t, 3> address{};
    if (!ReadHexBytes(std::span(address).first(std::size_t(addressBytes))))
        return RecordFailed;
    for (int i = 0; i < addressBytes; ++i)
        FAddress = FAddress << 8 | address[std::size_t(i)];
    // A type 1 record with count 0x13 (19) holds 19 - 2 - 1 = 16 data bytes.
    FDataLength = std::uint8_t(count - addressBytes - 1);
    std::uint8_t checksum = 0;
    if (!ReadHexBytes(std::span(FData).first(FDataLength)) || !ReadHexByte(checksum))
        return RecordFailed;
    // Here the sum must end at FF, not zero: 03 00 00 FC for an end record without data.
    if (FSum != 0xFF)
        return Fail(HexErrorChecksum);
    return FRecordType == 1 || FRecordType == 2 ? RecordData : RecordEnd;
}
