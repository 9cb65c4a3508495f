#pragma once
// Scene files: the settings of one camera chain as the camera sent them, kept on the panel or a
// USB stick and sent back later, and (in the same container) the function filters of the pages.
//
// A file is a sequence of blocks, each a 16-bit tag, a 16-bit content length (both little-endian)
// and the content. The entries of IndexData, ValueData and Texts keep the camera protocol's
// big-endian order; everything else is little-endian. Readers skip blocks of other tags, read
// the first block of a repeated tag and skip the later ones, and accept a file only when its last
// block ends exactly at its end.

#include "common/uHelperFuncs.h"
#include "model/uNSFunctions.h"
#include "model/uNSGroups.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TNSSystem;

enum : std::uint16_t {
    TagHeader = 1,
    TagFileKind = 2,
    TagSelective = 3,
    TagIndexData = 4,
    TagValueData = 5,
    TagSelection = 6,
    TagDescriptions = 7,
    TagTexts = 8,
};

// Every file the panel creates is of this kind.
constexpr std::uint16_t SceneFileKind = 6;
// The most a block's 16-bit length, and a frame's payload, can express.
constexpr std::size_t MaxBlockLength = 65535;

// What AddTransferPacket made of a packet.
enum TTransferResult : std::uint8_t {
    TransferAccepted = 0,      // in sequence, no value data in it, not complete
    TransferAppended = 1,      // its value data was appended
    TransferComplete = 2,      // the value data reached the announced total
    TransferOutOfSequence = 3, // ignored; nothing changed
    TransferFailed = 4,        // the packet is damaged or the parts exceed the announced total: the
                               // data collected so far is dropped and only a part 1 starts again
};

// Writes the numbers and texts of a block's content. Texts are UTF-8 in the program and
// Windows-1252 in the file, as length byte and characters, cut to 255 characters.
class TBlockWriter {
public:
    void Byte(std::uint8_t value) { FBytes.push_back(value); }
    void WordLE(std::uint16_t value);
    void WordBE(std::uint16_t value);
    void Bytes(std::span<const std::uint8_t> bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
    void ShortString(const std::string& text);
    // A block: tag, length and content; false when the content is too long for the length.
    bool Block(std::uint16_t tag, std::span<const std::uint8_t> content);

    const TBuffer& Content() const { return FBytes; }

private:
    TBuffer FBytes;
};

// Reads a block's content. A read that would pass the end reads nothing, yields zero or an empty
// text and marks the reader failed; every later read fails too, so a caller may read a whole
// record and check Ok() once.
class TBlockReader {
public:
    explicit TBlockReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

    std::uint8_t Byte();
    std::uint16_t WordLE();
    // The next little-endian word without moving on (0 when there is none).
    std::uint16_t PeekWordLE() const;
    std::string ShortString();

    bool Ok() const { return FOk; }
    bool AtEnd() const { return FPosition == FBytes.size(); }
    std::size_t Position() const { return FPosition; }

private:
    std::span<const std::uint8_t> FBytes;
    std::size_t FPosition = 0;
    bool FOk = true;

    // The next count bytes, or none (and the reader failed) when fewer remain.
    std::span<const std::uint8_t> Take(std::size_t count);
};

// The header block, 280 bytes, kept as stored so that a file saved again carries it unchanged
// apart from what a save sets (comment and time).
class TSceneFileHeader {
public:
    static constexpr std::size_t Size = 280;

    // All zero; a new file's header comes from New().
    TSceneFileHeader() = default;
    // Magic "Qz", format version 1 and this program's version cut to 7 characters.
    static TSceneFileHeader New();
    // The first Size bytes of a header block; a shorter block leaves the rest zero.
    static TSceneFileHeader FromBytes(std::span<const std::uint8_t> bytes);

    std::string Magic() const;
    std::uint16_t FormatVersion() const;
    std::string SoftwareVersion() const;
    std::string Comment() const;
    // An OLE automation date: days since 30 December 1899, local time.
    double SavedAt() const;

    // The comment, cut to 255 characters.
    void SetComment(const std::string& comment);
    void SetSavedAt(double oleDate);

    const std::array<std::uint8_t, Size>& Bytes() const { return FBytes; }

private:
    std::array<std::uint8_t, Size> FBytes{};

    std::string ShortStringAt(std::size_t offset, std::size_t fieldSize) const;
    void SetShortStringAt(std::size_t offset, std::size_t fieldSize, const std::string& text);
};

// OLE automation dates (days since 30 December 1899, the fraction the time of day) of local times.
double OleDateOf(const QDateTime& localTime);
// Invalid for a number that names no date of the years 100 to 9999.
QDateTime DateTimeOfOleDate(double oleDate);

class TNSSceneFile {
public:
    // system: whose functions the Descriptions and Texts blocks describe when the object is saved;
    // none for a file that is only loaded, edited and saved again.
    TNSSceneFile(TNSSystem* system, std::uint16_t fileKind);
    virtual ~TNSSceneFile();
    TNSSceneFile(const TNSSceneFile&) = delete;
    TNSSceneFile& operator=(const TNSSceneFile&) = delete;

    // Takes one packet of a settings transfer (the payload of the file protocol's save-to-usb data
    // message): total length at bytes 4-5, part number at 6, index data length n at 8-9, the index
    // data, the value data length c at 10 + n and the value data.
    TTransferResult AddTransferPacket(std::span<const std::uint8_t> packet);

    // Writes the file atomically: the previous file stays as it was unless the new one is complete.
    // Sets the comment (cut to 255 characters) and the save time. False, with the reason logged,
    // when it cannot be written.
    bool SaveToFile(const std::string& fileName, const std::string& comment);
    // Starts from an empty object and reads the file; false, with the problem logged, when it is
    // missing or damaged (blocks read before the damage stay).
    bool LoadFromFile(const std::string& fileName);
    // The file's content as SaveToFile writes it, and the reading of a file's content.
    bool SaveToBytes(TBuffer& content);
    bool LoadFromBytes(std::span<const std::uint8_t> content);
    // Why the last load or save failed (empty after one that succeeded), or why a transfer failed.
    const std::string& Problem() const { return FProblem; }

    TNSSystem* System() const { return FSystem; }
    TSceneFileHeader& Header() { return FHeader; }
    const TSceneFileHeader& Header() const { return FHeader; }
    std::uint16_t FileKind() const { return FFileKind; }
    // Recall only the selected functions (true) or all.
    bool Selective() const { return FSelective != 0; }
    void SetSelective(bool selective) { FSelective = selective ? 1 : 0; }
    // Identification and value entries: id (2), descriptor (2), length L (1), value (L), big-endian.
    const TBuffer& IndexData() const { return FIndexData; }
    const TBuffer& ValueData() const { return FValueData; }
    TFunctionTable& Selection() { return *FSelection; }
    const TFunctionTable& Selection() const { return *FSelection; }
    // The camera type of the Texts block; a single blank when there is none.
    const std::string& CameraType() const { return FCameraType; }
    // The file's functions: the values and descriptions a load found.
    TNSFunctionList& Functions() { return FFunctions; }
    const TNSFunctionList& Functions() const { return FFunctions; }

protected:
    // The blocks of the file, in order; false with Problem() set when one cannot be written.
    virtual bool WriteBlocks(TBlockWriter& writer);
    bool WriteBlock(TBlockWriter& writer, std::uint16_t tag, std::span<const std::uint8_t> content);
    // The selected ids, ascending.
    TBuffer SelectionContent() const;
    bool Fail(const std::string& problem);

private:
    TNSSystem* FSystem;
    std::uint8_t FSequence = 0;
    std::uint16_t FTotalLength = 0;
    TNSFunctionList FFunctions{0};
    std::string FCameraType = " ";
    // The Descriptions and Texts blocks as loaded: a file saved again without a system keeps them.
    TBuffer FDescriptionBlock;
    TBuffer FTextBlock;
    std::unique_ptr<TFunctionTable> FSelection;
    TSceneFileHeader FHeader;
    std::uint16_t FFileKind;
    std::uint8_t FSelective = 1;
    TBuffer FIndexData;
    TBuffer FValueData;
    std::string FProblem;

    // Empties everything, as a load starts: what a file does not hold stays empty or zero.
    void Clear();
    // What is wrong with the block; none when it loaded.
    const char* LoadBlock(std::uint16_t tag, std::span<const std::uint8_t> content);
    bool LoadValueData(std::span<const std::uint8_t> content);
    bool LoadSelection(std::span<const std::uint8_t> content);
    bool LoadDescriptions(std::span<const std::uint8_t> content);
    TTransferResult FailTransfer(const std::string& problem);
    TBuffer DescriptionsOfSystem() const;
    TBuffer TextsOfSystem() const;
};

// A function filter: a file of the header and the selection only.
class TFilterFile : public TNSSceneFile {
public:
    using TNSSceneFile::TNSSceneFile;

protected:
    bool WriteBlocks(TBlockWriter& writer) override;
};

// The content of the first block with the tag; false when the file or the block is missing or the
// file ends before the block does.
bool ReadSceneFileBlock(const std::string& fileName, std::uint16_t tag, TBuffer& dest);
// The Selective block's flag; false when there is none.
bool IsSelectiveSceneFile(const std::string& fileName);
// The camera type of a stored file; a single blank when the file, its Texts block or the entry is missing.
std::string ReadSceneFileCameraType(const std::string& fileName);
// Copies the selection of a filter file into selection; on false selection is untouched and the
// caller applies its own default.
bool LoadFilterFile(TFunctionTable& selection, const std::string& fileName);
// Writes the selection (the pages pass ActiveTable) as a filter file with an empty comment.
bool SaveFilterFile(const std::string& fileName, const TFunctionTable& selection);

// An identification or value entry, its value read as the big-endian number it is.
struct TSceneEntry {
    std::uint16_t Id;
    std::uint16_t Descriptor;
    std::uint32_t Value;
};
// The whole entries of IndexData or ValueData, in order.
std::vector<TSceneEntry> SceneEntries(std::span<const std::uint8_t> data);

// The load message (file protocol commands 10 and 32) of a scene file. Selective: command 32 with
// only the value entries of the selected functions; full: command 10 with all value entries and
// the name behind them. False with the reason, and nothing built, when the file's value data is
// damaged or the message would not fit one frame.
bool BuildLoadMessage(const TNSSceneFile& file, std::uint16_t fileId, bool selective, const std::string& name, TBuffer& message,
                      std::string& error);
