#pragma once
// Reads a firmware image text file record by record: Intel HEX (records begin with ":") and
// S-records (records begin with "S"; types 1 and 2 carry data, 8 and 9 end the image).

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

// FLastError.
enum THexError : int {
    HexErrorNone = 0,
    HexErrorNoRecordMark = 257,    // the file ends in text that holds no record mark
    HexErrorNotHexDigit = 258,     // a character other than 0-9, A-F, a-f inside a record
    HexErrorChecksum = 259,        // the record's byte sum does not come out right
    HexErrorUnsupportedType = 260, // a record type this reader does not know
    HexErrorCountTooSmall = 261,   // an S-record's byte count leaves no room for its address
    HexErrorRead = 265,            // the file cannot be opened or read
    HexErrorEndOfFile = 268,       // the file ends (between records, or inside one)
};

// What ReadRecord returns: RecordFailed, or the record's kind (for Intel HEX its type).
enum THexRecordKind : int {
    RecordFailed = -1,
    RecordData = 0,
    RecordEnd = 1,
    RecordSegmentBase = 2,  // Intel type 2: base := value * 16
    RecordStartSegment = 3, // Intel type 3: read and passed over
    RecordLinearBase = 4,   // Intel type 4: base := value * 65536
    RecordStartLinear = 5,  // Intel type 5: the program's start address
};

// The meaning of an FLastError code, for reports.
std::string HexErrorText(int error);

class THexFile {
public:
    // ".EXO" (in any case) chooses S-records, ".HEX" and every other name Intel HEX, until
    // OpenImage looks at the first line.
    explicit THexFile(std::string fileName);
    ~THexFile();
    THexFile(const THexFile&) = delete;
    THexFile& operator=(const THexFile&) = delete;

    // Opens the file at its start and forgets earlier records; a first line that is not empty
    // decides the format by its first character ("S" S-records, anything else Intel HEX). False,
    // with FLastError set, when the file cannot be opened.
    bool OpenImage();
    // Reads the next record: its kind, or RecordFailed with FLastError set; the part of a failed
    // record read so far stays available.
    int ReadRecord();
    void Close();

    // Chooses the format, overriding the file's first line.
    void SetSRecords(bool sRecords);
    bool SRecords() const { return FSRecords; }

    int LastError() const { return FLastError; }
    // The current record: its address field (16 bits, 24 for S2), its data, the line its record
    // mark stands on (from 1), and the line of the first character other than blanks and line
    // ends that came before that mark (0: none).
    std::uint32_t Address() const { return FAddress; }
    std::span<const std::uint8_t> Data() const { return std::span(FData).first(FDataLength); }
    int Line() const { return FRecordLine; }
    int SkippedTextLine() const { return FSkippedTextLine; }
    // From the address records read so far (Intel types 2, 4 and 5).
    std::uint32_t Base() const { return FBase; }
    std::uint32_t StartAddress() const { return FStartAddress; }

private:
    struct TCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void ClearRecord();
    bool ReadChar(char& c);
    bool SkipToRecordMark();
    bool ReadHexDigit(std::uint8_t& digit);
    bool ReadHexByte(std::uint8_t& byte);
    bool ReadHexBytes(std::span<std::uint8_t> bytes);
    int ReadIntelRecord();
    int ReadSRecord();
    int Fail(int error);
    std::uint32_t DataWord(std::size_t count) const;

    std::string FFileName;
    std::unique_ptr<std::FILE, TCloser> FFile;
    int FLastError = HexErrorNone;
    char FRecordMark = ':';
    bool FSRecords = false;

    std::uint8_t FRecordType = 0;
    std::uint32_t FAddress = 0;
    std::uint8_t FDataLength = 0;
    std::array<std::uint8_t, 255> FData{};
    std::uint8_t FSum = 0;
    std::uint32_t FBase = 0;
    std::uint32_t FStartAddress = 0;

    int FLine = 1;
    int FRecordLine = 1;
    int FSkippedTextLine = 0;
};
