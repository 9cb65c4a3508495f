/*
 * Collects camera settings from transfer packets, stores them as a file of tagged blocks, reads
 * such files back and packs their raw entries into a load message. AddTransferPacket gathers index
 * and value bytes until the announced total is reached; SaveToFile then has WriteBlocks put them,
 * the header and the selection into one buffer. A load runs the other way: ReadWholeFile, Clear,
 * then TBlockWalker hands each block to LoadBlock. The raw entry bytes are kept beside the
 * functions parsed from them, and saving and BuildLoadMessage use the raw ones. FProblem carries
 * the reason of a failure to the method that logs it.
 */
#include "model/uNSSceneFile.h"

#include "common/uAssert.h"
#include "common/uDeviceText.h"
#include "model/uNSSystem.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>

Q_LOGGING_CATEGORY(lcSceneFiles, "tavrin.files")

namespace {

// Identification and value entries: id (2), descriptor (2), length L (1), L value bytes.
constexpr std::size_t ProtocolEntryHeader = 5;
// Text entries: id (2), length L (1), L characters.
constexpr std::size_t TextEntryHeader = 3;
// Far more than the eight blocks of a scene file can hold: a larger file is something else, and
// is not read into memory.
constexpr qint64 MaxSceneFileSize = 16 * 1024 * 1024;

constexpr std::uint8_t LoadCommand = 10;
constexpr std::uint8_t SelectiveLoadCommand = 32;

// Header fields: offset and size.
constexpr std::size_t MagicOffset = 0, MagicSize = 3;
// Each size counts the length byte, so the magic fills bytes 0 to 2, the software version 6 to 13
// and the comment 15 to 270. Bytes 3, 14 and 271 belong to no field here and are carried along as
// they were read. The eight bytes of the time end exactly at the header's 280.
constexpr std::size_t FormatVersionOffset = 4;
constexpr std::size_t SoftwareVersionOffset = 6, SoftwareVersionSize = 8;
constexpr std::size_t CommentOffset = 15, CommentSize = 256;
constexpr std::size_t SavedAtOffset = 272;

// Day 0 of the saved time, so 1 January 1900 is day 2.
const QDate OleEpoch(1899, 12, 30);

using TBytes = std::span<const std::uint8_t>;

std::uint16_t EntryId(TBytes entry) { return BytesToWord(entry[0], entry[1]); }

// Visits the entries of IndexData, ValueData or Texts: each a header of headerSize bytes whose
// last byte counts the bytes behind it. visit(entry) gets the whole entry and returns false to
// stop. False when an entry runs past the end.
template <typename Visit>
bool ForEachEntry(TBytes bytes, std::size_t headerSize, Visit visit)
{
    // Position always stands on the first byte of an entry. It grows by at least headerSize per
    // round, so the loop ends even when all entries have length 0.
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t remaining = bytes.size() - position;
        // The header has to fit before its last byte may be read as the length, so the order of
        // the two tests matters. With a header of 5 and 7 bytes remaining, a length of 2 fits
        // exactly and a length of 3 is refused.
        if (remaining < headerSize || remaining < headerSize + bytes[position + headerSize - 1])
            return false;
        const TBytes entry = bytes.subspan(position, headerSize + bytes[position + headerSize - 1]);
        // A visitor that stops early gets true although the entries behind it were not looked at.
        // Only a visitor that never stops, as in WholeEntries, proves the whole range sound.
        if (!visit(entry))
            return true;
        position += entry.size();
    }
    // Empty bytes come here at once: a block without entries counts as whole.
    return true;
}

bool WholeEntries(TBytes bytes, std::size_t headerSize)
{
    return ForEachEntry(bytes, headerSize, [](TBytes) { return true; });
}

// Takes everything behind the header as one big-endian number: value bytes 01 2C give 300. Needs a
// whole entry, as ForEachEntry passes it.
std::uint32_t EntryValue(TBytes entry)
{
    const TBytes value = entry.subspan(ProtocolEntryHeader);
    return BytesToInt(value.data(), value.size());
}

// Takes the first entry with CameraTypeId. The result of the walk is ignored, so a type standing
// before a damaged entry is still found, and one behind it is not.
std::string CameraTypeOfTexts(TBytes texts)
{
    std::string type = " ";
    ForEachEntry(texts, TextEntryHeader, [&type](TBytes entry) {
        if (EntryId(entry) != CameraTypeId)
            return true;
        type = DeviceTextToUtf8(entry.data() + TextEntryHeader, entry.size() - TextEntryHeader);
        return false;
    });
    return type;
}

// A little-endian word of a block of (at most) two bytes; missing bytes are zero.
std::uint16_t WordOfBlock(TBytes content)
{
    // Starting from zeros lets a block of one byte, say 06, read as 6 and an empty one as 0; bytes
    // beyond the second are ignored.
    std::array<std::uint8_t, 2> bytes{};
    std::copy_n(content.begin(), std::min(content.size(), bytes.size()), bytes.begin());
    return BytesToWordLE(bytes[0], bytes[1]);
}

// Content is a view into the bytes given to the walker, not a copy, so it must not outlive that
// buffer.
struct TBlock {
    std::uint16_t Tag = 0;
    std::size_t Offset = 0; // of the tag in the file
    TBytes Content;
};

// The blocks of a file's content in order, each checked against the bytes that remain.
class TBlockWalker {
public:
    explicit TBlockWalker(TBytes bytes) : FBytes(bytes) {}

    // The next block; false at the end of the bytes, and when the rest is no whole block
    // (Problem() then says why).
    bool Next(TBlock& block)
    {
        // FPosition never passes the end, so this cannot wrap around. With nothing left, Next
        // returns false and Problem() stays empty, which is how callers tell a proper end from a
        // damaged one.
        const std::size_t remaining = FBytes.size() - FPosition;
        if (remaining == 0)
            return false;
        if (remaining < 4) {
            FProblem = Format("the file ends at offset %zu inside the tag and length of a block", FBytes.size());
            return false;
        }
        const std::uint8_t* at = FBytes.data() + FPosition;
        const std::uint16_t tag = BytesToWordLE(at[0], at[1]);
        const std::uint16_t length = BytesToWordLE(at[2], at[3]);
        // Compared without the four bytes of tag and length, which the test above has shown to be
        // there. With 10 bytes remaining, a length of 6 is the longest accepted. On refusal the
        // position stays, so calling Next again fails the same way.
        if (length > remaining - 4) {
            FProblem = Format("block %u at offset %zu claims %u bytes, but only %zu remain", tag, FPosition, length, remaining - 4);
            return false;
        }
        block = {tag, FPosition, FBytes.subspan(FPosition + 4, length)};
        FPosition += 4 + length;
        return true;
    }

    const std::string& Problem() const { return FProblem; }

private:
    // Only a view: the buffer has to live as long as the walker and the blocks it gave out.
    TBytes FBytes;
    std::size_t FPosition = 0;
    std::string FProblem;
};

// The whole file; false with the reason when it cannot be read or is too large to be a scene file.
bool ReadWholeFile(const std::string& fileName, TBuffer& content, std::string& problem)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString().toStdString();
        return false;
    }
    // Tested before anything is read, so that neither a pipe nor a huge file is pulled into
    // memory.
    if (file.isSequential() || file.size() > MaxSceneFileSize) {
        problem = Format("it is no scene file: %lld bytes, or not a regular file", static_cast<long long>(file.size()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got when an error interrupts it, so only comparing the sizes
    // shows a short read. Content is assigned after this test and is left alone on every failure.
    if (bytes.size() != file.size()) {
        problem = "it could not be read whole: " + file.errorString().toStdString();
        return false;
    }
    content.assign(bytes.begin(), bytes.end());
    return true;
}

// Index and Values point into the packet; AddTransferPacket copies what it keeps.
struct TTransferPacket {
    std::uint16_t Total = 0;
    std::uint8_t Part = 0;
    TBytes Index;
    TBytes Values;
};

// False when the packet is shorter than the lengths it declares.
bool ParseTransferPacket(TBytes packet, TTransferPacket& parsed)
{
    // Ten bytes are needed to read n, and 12 + n to read c, because c stands behind the index
    // data. With n = 7 and c = 14 the value data starts at byte 19 and the packet needs 33 bytes.
    // A longer packet is accepted and its rest ignored.
    if (packet.size() < 10)
        return false;
    const std::size_t n = BytesToWord(packet[8], packet[9]);
    if (packet.size() < 12 + n)
        return false;
    const std::size_t c = BytesToWord(packet[10 + n], packet[11 + n]);
    if (packet.size() < 12 + n + c)
        return false;
    parsed = {BytesToWord(packet[4], packet[5]), packet[6], packet.subspan(10, n), packet.subspan(12 + n, c)};
    return true;
}

} // namespace

// ---------------------------------------------------------------------------- writer and reader

void TBlockWriter::WordLE(std::uint16_t value) { Bytes(WordToBytesLE(value)); }

void TBlockWriter::WordBE(std::uint16_t value) { Bytes(WordToBytes(value)); }

void TBlockWriter::ShortString(const std::string& text)
{
    // The cut comes after the conversion, so it counts characters of the file's one-byte encoding
    // and cannot split a UTF-8 sequence. 255 is the most the length byte can express.
    TBuffer characters = Utf8ToDeviceText(text);
    characters.resize(std::min<std::size_t>(characters.size(), 255));
    Byte(static_cast<std::uint8_t>(characters.size()));
    Bytes(characters);
}

bool TBlockWriter::Block(std::uint16_t tag, std::span<const std::uint8_t> content)
{
    // Tested before the first byte is written, so a refused block leaves the writer as it was.
    if (content.size() > MaxBlockLength)
        return false;
    WordLE(tag);
    WordLE(static_cast<std::uint16_t>(content.size()));
    Bytes(content);
    return true;
}

std::span<const std::uint8_t> TBlockReader::Take(std::size_t count)
{
    // FPosition is at most the size, so the subtraction cannot wrap, while adding count to the
    // position could. A failed read leaves the position where it was. Take(0) on a good reader
    // also returns nothing but does not fail, so an empty result alone is no sign of an error.
    if (!FOk || FBytes.size() - FPosition < count) {
        FOk = false;
        return {};
    }
    const auto taken = FBytes.subspan(FPosition, count);
    FPosition += count;
    return taken;
}

std::uint8_t TBlockReader::Byte()
{
    const auto bytes = Take(1);
    return bytes.empty() ? 0 : bytes[0];
}

std::uint16_t TBlockReader::WordLE()
{
    // A single remaining byte is not consumed: the read fails as a whole and yields 0.
    const auto bytes = Take(2);
    return bytes.empty() ? 0 : BytesToWordLE(bytes[0], bytes[1]);
}

std::uint16_t TBlockReader::PeekWordLE() const
{
    // Unlike the reads, this does not mark the reader failed; a 0 may be a stored word or the lack
    // of one.
    return FBytes.size() - FPosition < 2 ? 0 : BytesToWordLE(FBytes[FPosition], FBytes[FPosition + 1]);
}

std::string TBlockReader::ShortString()
{
    // When the length byte itself is missing, Byte() yields 0 and marks the reader failed, so Take
    // also returns nothing and the text is empty.
    const std::uint8_t length = Byte();
    const auto characters = Take(length);
    return DeviceTextToUtf8(characters.data(), characters.size());
}

// ------------------------------------------------------------------------------------- header

TSceneFileHeader TSceneFileHeader::New()
{
    TSceneFileHeader header;
    header.SetShortStringAt(MagicOffset, MagicSize, "Qz");
    // The low byte of a little-endian word; the high byte is still zero from construction.
    header.FBytes[FormatVersionOffset] = 1;
    header.SetShortStringAt(SoftwareVersionOffset, SoftwareVersionSize, TAVRIN_VERSION);
    return header;
}

TSceneFileHeader TSceneFileHeader::FromBytes(std::span<const std::uint8_t> bytes)
{
    TSceneFileHeader header;
    std::copy_n(bytes.begin(), std::min(bytes.size(), Size), header.FBytes.begin());
    return header;
}

std::string TSceneFileHeader::ShortStringAt(std::size_t offset, std::size_t fieldSize) const
{
    // The stored length comes from the file and may claim more than the field holds. In the 3-byte
    // magic a length of 200 is cut to 2, so the text never runs into the next field.
    const std::size_t length = std::min<std::size_t>(FBytes[offset], fieldSize - 1);
    return DeviceTextToUtf8(&FBytes[offset + 1], length);
}

void TSceneFileHeader::SetShortStringAt(std::size_t offset, std::size_t fieldSize, const std::string& text)
{
    TBuffer characters = Utf8ToDeviceText(text);
    characters.resize(std::min(characters.size(), fieldSize - 1));
    const auto field = std::span(FBytes).subspan(offset, fieldSize);
    // Clears the whole field first, so that no end of a longer earlier text stays behind a shorter
    // new one.
    std::fill(field.begin(), field.end(), 0);
    field[0] = static_cast<std::uint8_t>(characters.size());
    std::copy(characters.begin(), characters.end(), field.begin() + 1);
}

std::string TSceneFileHeader::Magic() const { return ShortStringAt(MagicOffset, MagicSize); }

std::uint16_t TSceneFileHeader::FormatVersion() const
{
    return BytesToWordLE(FBytes[FormatVersionOffset], FBytes[FormatVersionOffset + 1]);
}

std::string TSceneFileHeader::SoftwareVersion() const { return ShortStringAt(SoftwareVersionOffset, SoftwareVersionSize); }

std::string TSceneFileHeader::Comment() const { return ShortStringAt(CommentOffset, CommentSize); }

void TSceneFileHeader::SetComment(const std::string& comment) { SetShortStringAt(CommentOffset, CommentSize, comment); }

double TSceneFileHeader::SavedAt() const
{
    // The double is put together byte by byte, lowest first, so the result does not depend on the
    // byte order of the machine. The day number 1.0 is stored as six zero bytes, then F0 3F.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= std::uint64_t(FBytes[SavedAtOffset + i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

void TSceneFileHeader::SetSavedAt(double oleDate)
{
    const auto bits = std::bit_cast<std::uint64_t>(oleDate);
    for (std::size_t i = 0; i < 8; ++i)
        FBytes[SavedAtOffset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

double OleDateOf(const QDateTime& localTime)
{
    // The date and the time of day are taken separately from the local clock, so noon on 1 January
    // 1900 gives 2.5.
    const QDateTime local = localTime.toLocalTime();
    return static_cast<double>(OleEpoch.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DateTimeOfOleDate(double oleDate)
{
    // The dates of the years 100 to 9999; before the epoch the fraction still counts forward.
    if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0)
        return {};
    // Cuts towards zero, and the fraction is then used without its sign: -1.25 is day -1 plus a
    // quarter, 6:00 on 29 December 1899. The test for finite numbers above is needed because NaN
    // passes both range comparisons.
    const double days = std::trunc(oleDate);
    // A fraction just below one can round up to 86400000 ms, which is no time of day; the limit
    // keeps it at the last millisecond of the same day.
    const auto msecs = std::min<long long>(std::llround(std::fabs(oleDate - days) * 86400000.0), 86399999);
    return QDateTime(OleEpoch.addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

// ---------------------------------------------------------------------------------- scene file

TNSSceneFile::TNSSceneFile(TNSSystem* system, std::uint16_t fileKind)
    : FSystem(system), FSelection(std::make_unique<TFunctionTable>()), FHeader(TSceneFileHeader::New()), FFileKind(fileKind)
{
}

TNSSceneFile::~TNSSceneFile() = default;

// Always returns false, so a caller can record the reason and leave in one statement.
bool TNSSceneFile::Fail(const std::string& problem)
{
    FProblem = problem;
    return false;
}

// The system pointer is the one member kept. The file kind given to the constructor is dropped
// too, so after a load without a FileKind block it is 0.
void TNSSceneFile::Clear()
{
    FSequence = 0;
    FTotalLength = 0;
    FFunctions.ClearFunctions();
    FCameraType = " ";
    FDescriptionBlock.clear();
    FTextBlock.clear();
    ClearTable(*FSelection);
    // All zero, not New(): a file without a header block must not appear to carry this program's
    // version.
    FHeader = TSceneFileHeader();
    FFileKind = 0;
    FSelective = 0;
    FIndexData.clear();
    FValueData.clear();
    FProblem.clear();
}

// ------------------------------------------------------------------------------------ transfer

TTransferResult TNSSceneFile::FailTransfer(const std::string& problem)
{
    // With the sequence at 0, both conditions in AddTransferPacket come down to part 1.
    FSequence = 0;
    FTotalLength = 0;
    FIndexData.clear();
    FValueData.clear();
    FProblem = problem;
    qCWarning(lcSceneFiles, "settings transfer failed: %s", problem.c_str());
    return TransferFailed;
}

TTransferResult TNSSceneFile::AddTransferPacket(std::span<const std::uint8_t> packet)
{
    TTransferPacket part;
    if (!ParseTransferPacket(packet, part))
        return FailTransfer(Format("a packet of %zu bytes is shorter than the lengths it declares", packet.size()));
    // Part 1 is taken at any time and starts over. After parts 1 and 2 only 3 or 1 is accepted; a
    // repeated 2 or an early 4 is turned away here, before any member changes.
    if (part.Part != 1 && part.Part != FSequence + 1)
        return TransferOutOfSequence;
    FTotalLength = part.Total;
    FSequence = part.Part;
    if (part.Part == 1)
        FValueData.clear();
    // The index data replaces what is there and is not appended, so it has to arrive whole in one
    // packet. Packets without index data leave it as it is.
    if (!part.Index.empty())
        FIndexData.assign(part.Index.begin(), part.Index.end());
    // Tested before appending: with 300 announced and 200 collected, a part of 150 would make 350
    // and ends the transfer.
    if (FValueData.size() + part.Values.size() > FTotalLength)
        return FailTransfer(Format("part %u brings the value data to %zu bytes, more than the announced %u", part.Part,
                                   FValueData.size() + part.Values.size(), FTotalLength));
    if (!part.Values.empty()) {
        // Every part with value data sets the selection back to the master table, so a choice made
        // before the transfer is complete is lost.
        CopyTable(MasterTable(), *FSelection);
        FValueData.insert(FValueData.end(), part.Values.begin(), part.Values.end());
    }
    // The number of bytes decides on completion, not the part number. An announced total of 0 is
    // therefore reached by a part 1 without value data.
    if (FValueData.size() != FTotalLength)
        return part.Values.empty() ? TransferAccepted : TransferAppended;
    // A file that could not be read back is no file to save.
    if (!WholeEntries(FIndexData, ProtocolEntryHeader) || !WholeEntries(FValueData, ProtocolEntryHeader))
        return FailTransfer("the camera's entries do not fill their data exactly");
    // A fresh transfer is recalled in full until SetSelective says otherwise. The parsed functions
    // are not filled here; LoadValueData does that when a file is read.
    FSelective = 0;
    return TransferComplete;
}

// -------------------------------------------------------------------------------------- saving

bool TNSSceneFile::SaveToFile(const std::string& fileName, const std::string& comment)
{
    // Time and comment go in before the content is built, because the header is its first block.
    // They stay in the object even if writing then fails.
    FHeader.SetSavedAt(OleDateOf(QDateTime::currentDateTime()));
    FHeader.SetComment(comment);
    TBuffer content;
    if (SaveToBytes(content)) {
        QSaveFile file(QString::fromStdString(fileName));
        const auto size = static_cast<qint64>(content.size());
        // QSaveFile writes to a temporary file and commit puts it in place of the old one. After a
        // short write commit is not reached, and the temporary file is discarded with the object.
        if (file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(content.data()), size) == size && file.commit())
            return true;
        Fail(file.errorString().toStdString());
    }
    qCWarning(lcSceneFiles, "scene file %s cannot be written: %s", fileName.c_str(), FProblem.c_str());
    return false;
}

bool TNSSceneFile::SaveToBytes(TBuffer& content)
{
    // Clears the reason of an earlier failure, so that Problem() is empty after a success. Content
    // is assigned only when every block was written.
    FProblem.clear();
    TBlockWriter writer;
    if (!WriteBlocks(writer))
        return false;
    content = writer.Content();
    return true;
}

bool TNSSceneFile::WriteBlock(TBlockWriter& writer, std::uint16_t tag, std::span<const std::uint8_t> content)
{
    if (writer.Block(tag, content))
        return true;
    return Fail(Format("block %u would hold %zu bytes, more than its length can express (%zu)", tag, content.size(), MaxBlockLength));
}

TBuffer TNSSceneFile::SelectionContent() const
{
    TBlockWriter writer;
    // Counting the ids upwards gives the ascending order. Ids 3 and 258 become the bytes 03 00 02
    // 01.
    for (std::size_t id = 0; id < FunctionTableSize; ++id) {
        if ((*FSelection)[id])
            writer.WordLE(static_cast<std::uint16_t>(id));
    }
    return writer.Content();
}

// Needs a system; WriteBlocks calls it only when there is one. Ids the system has no function for
// leave no record.
TBuffer TNSSceneFile::DescriptionsOfSystem() const
{
    TBlockWriter writer;
    for (std::size_t id = 0; id < FunctionTableSize; ++id) {
        if (const TNSFunctionBase* f = FSystem->FindFunction(static_cast<std::uint16_t>(id), DeviceAny))
            f->SaveDescription(writer);
    }
    return writer.Content();
}

TBuffer TNSSceneFile::TextsOfSystem() const
{
    TBlockWriter writer;
    // The index data decides which texts are written and in what order; entries whose function the
    // system does not know get none.
    ForEachEntry(FIndexData, ProtocolEntryHeader, [this, &writer](TBytes entry) {
        if (const TNSFunctionBase* f = FSystem->FindFunction(EntryId(entry), DeviceAny)) {
            const std::string text = f->FormatValue(static_cast<std::int32_t>(EntryValue(entry)));
            writer.WordBE(EntryId(entry));
            // Cuts at the first zero character, so "CAM" padded with zeros is stored as three
            // characters. Without a zero, find returns npos and substr keeps the whole text.
            writer.ShortString(text.substr(0, text.find('\0')));
        }
        return true;
    });
    return writer.Content();
}

// The chain stops at the first block that is too long, and WriteBlock has then set the problem.
// SaveToBytes calls this virtually, so a derived class changes the set of blocks here alone.
bool TNSSceneFile::WriteBlocks(TBlockWriter& writer)
{
    // With a system the camera's functions describe the file; without one the file keeps the
    // descriptions and texts it was loaded with.
    return WriteBlock(writer, TagHeader, FHeader.Bytes()) && WriteBlock(writer, TagFileKind, WordToBytesLE(FFileKind)) &&
           WriteBlock(writer, TagSelective, TBuffer{FSelective}) && WriteBlock(writer, TagSelection, SelectionContent()) &&
           WriteBlock(writer, TagValueData, FValueData) &&
           WriteBlock(writer, TagDescriptions, FSystem ? DescriptionsOfSystem() : FDescriptionBlock) &&
           WriteBlock(writer, TagIndexData, FIndexData) && WriteBlock(writer, TagTexts, FSystem ? TextsOfSystem() : FTextBlock);
}

// Only writing differs from a scene file; loading goes through the same LoadBlock.
bool TFilterFile::WriteBlocks(TBlockWriter& writer)
{
    return WriteBlock(writer, TagHeader, Header().Bytes()) && WriteBlock(writer, TagSelection, SelectionContent());
}

// ------------------------------------------------------------------------------------- loading

bool TNSSceneFile::LoadFromFile(const std::string& fileName)
{
    TBuffer content;
    std::string problem;
    if (!ReadWholeFile(fileName, content, problem)) {
        // Clear has to come before Fail, since it also empties FProblem. A file that cannot be
        // read thus leaves an empty object, not the previous content.
        Clear();
        Fail(problem);
    } else if (LoadFromBytes(content)) {
        return true;
    }
    qCWarning(lcSceneFiles, "scene file %s: %s", fileName.c_str(), FProblem.c_str());
    return false;
}

bool TNSSceneFile::LoadFromBytes(std::span<const std::uint8_t> content)
{
    Clear();
    // One bit per tag, indexed by the tag itself, hence the + 1. The comparison with TagTexts in
    // the loop keeps larger tags away from test(), which throws for a position outside the set.
    std::bitset<TagTexts + 1> seen;
    TBlockWalker walker(content);
    TBlock block;
    while (walker.Next(block)) {
        if (block.Tag <= TagTexts) {
            if (seen.test(block.Tag))
                continue; // the first block of a tag counts
            seen.set(block.Tag);
        }
        if (const char* damage = LoadBlock(block.Tag, block.Content))
            return Fail(Format("block %u at offset %zu: %s", block.Tag, block.Offset, damage));
    }
    // The loop also ends when the rest of the file is no whole block, so the walker has to be
    // asked before the load counts as good.
    if (!walker.Problem().empty())
        return Fail(walker.Problem());
    return true;
}

const char* TNSSceneFile::LoadBlock(std::uint16_t tag, std::span<const std::uint8_t> content)
{
    constexpr const char* brokenEntry = "an entry runs past the end of the block";
    switch (tag) {
    case TagHeader:
        FHeader = TSceneFileHeader::FromBytes(content);
        return nullptr;
    case TagFileKind:
        FFileKind = WordOfBlock(content);
        return nullptr;
    case TagSelective:
        FSelective = content.empty() ? 0 : content[0];
        return nullptr;
    case TagIndexData:
        // Stored before it is checked, so damaged bytes stay in the object and only the result of
        // the load tells. The value data and texts are handled the same way.
        FIndexData.assign(content.begin(), content.end());
        return WholeEntries(content, ProtocolEntryHeader) ? nullptr : brokenEntry;
    case TagValueData:
        return LoadValueData(content) ? nullptr : brokenEntry;
    case TagSelection:
        return LoadSelection(content) ? nullptr : "it holds an odd number of bytes";
    case TagDescriptions:
        return LoadDescriptions(content) ? nullptr : "a record runs past the end of the block";
    case TagTexts:
        FTextBlock.assign(content.begin(), content.end());
        FCameraType = CameraTypeOfTexts(content);
        return WholeEntries(content, TextEntryHeader) ? nullptr : brokenEntry;
    default:
        return nullptr; // a block of another kind
    }
}

bool TNSSceneFile::LoadValueData(std::span<const std::uint8_t> content)
{
    FValueData.assign(content.begin(), content.end());
    return ForEachEntry(content, ProtocolEntryHeader, [this](TBytes entry) {
        // LoadDescriptions asks by id as well, so a value and its description end up in the same
        // function whichever block comes first.
        TNSFunctionBase* f = FFunctions.GetOrCreate(EntryId(entry));
        f->SetDescriptor(BytesToWord(entry[2], entry[3]));
        f->FData.assign(entry.begin() + ProtocolEntryHeader, entry.end());
        // The function gets the number as signed: value bytes FF FF FF FF become -1, while
        // SceneEntries reports 4294967295.
        f->SetValue(static_cast<std::int32_t>(EntryValue(entry)));
        return true;
    });
}

bool TNSSceneFile::LoadSelection(std::span<const std::uint8_t> content)
{
    // Each id takes two bytes, low byte first: 05 00 2A 01 selects 5 and 298.
    if (content.size() % 2 != 0)
        return false;
    ClearTable(*FSelection);
    for (std::size_t i = 0; i < content.size(); i += 2)
        CopyEntry(MasterTable(), *FSelection, BytesToWordLE(content[i], content[i + 1])); // ids the menu does not know stay out
    return true;
}

bool TNSSceneFile::LoadDescriptions(std::span<const std::uint8_t> content)
{
    FDescriptionBlock.assign(content.begin(), content.end());
    TBlockReader reader(content);
    while (!reader.AtEnd()) {
        // The id is only peeked at, so the reader still stands at the start of the record when
        // LoadDescription takes over.
        TNSFunctionBase* f = FFunctions.GetOrCreate(reader.PeekWordLE());
        if (!f->LoadDescription(reader))
            return false;
        f->SetAccess(AccessReadOnly); // a file's functions show what it holds; nothing writes them
    }
    return true;
}

// ------------------------------------------------------------------------------ file functions

bool ReadSceneFileBlock(const std::string& fileName, std::uint16_t tag, TBuffer& dest)
{
    TBuffer content;
    std::string problem;
    if (!ReadWholeFile(fileName, content, problem))
        return false;
    TBlockWalker walker(content);
    TBlock block;
    while (walker.Next(block)) {
        // Returns at the first match, so damage behind that block goes unnoticed here, whereas
        // LoadFromBytes would refuse the file. When nothing matches, dest is left alone.
        if (block.Tag == tag) {
            dest.assign(block.Content.begin(), block.Content.end());
            return true;
        }
    }
    return false;
}

bool IsSelectiveSceneFile(const std::string& fileName)
{
    TBuffer flag;
    return ReadSceneFileBlock(fileName, TagSelective, flag) && !flag.empty() && flag[0] != 0;
}

std::string ReadSceneFileCameraType(const std::string& fileName)
{
    TBuffer texts;
    return ReadSceneFileBlock(fileName, TagTexts, texts) ? CameraTypeOfTexts(texts) : " ";
}

bool LoadFilterFile(TFunctionTable& selection, const std::string& fileName)
{
    // Loading into an object of its own keeps the caller's table untouched on failure. No system
    // is needed, because a filter file holds no descriptions or texts.
    TFilterFile file(nullptr, SceneFileKind);
    if (!file.LoadFromFile(fileName))
        return false;
    CopyTable(file.Selection(), selection);
    return true;
}

bool SaveFilterFile(const std::string& fileName, const TFunctionTable& selection)
{
    TFilterFile file(nullptr, SceneFileKind);
    CopyTable(selection, file.Selection());
    return file.SaveToFile(fileName, "");
}

std::vector<TSceneEntry> SceneEntries(std::span<const std::uint8_t> data)
{
    std::vector<TSceneEntry> entries;
    // Stops at an entry that runs past the end and returns those before it without reporting the
    // damage.
    ForEachEntry(data, ProtocolEntryHeader, [&entries](TBytes entry) {
        entries.push_back({EntryId(entry), BytesToWord(entry[2], entry[3]), EntryValue(entry)});
        return true;
    });
    return entries;
}

bool BuildLoadMessage(const TNSSceneFile& file, std::uint16_t fileId, bool selective, const std::string& name, TBuffer& message,
                      std::string& error)
{
    // The value entries are collected first because their total length stands in the message
    // before the data, and for a selective message it is known only after filtering.
    TBlockWriter values;
    const bool whole = ForEachEntry(file.ValueData(), ProtocolEntryHeader, [&](TBytes entry) {
        if (!selective || file.Selection()[EntryId(entry)])
            values.Bytes(entry);
        return true;
    });
    if (!whole) {
        error = "the scene file's value data is damaged: an entry runs past its end";
        return false;
    }
    const TBuffer& index = file.IndexData();
    TBlockWriter writer;
    writer.Byte(selective ? SelectiveLoadCommand : LoadCommand);
    writer.WordBE(fileId);
    // The length is narrowed to 16 bits before the size is checked. A value too large for it makes
    // the whole message exceed MaxBlockLength, so the test below discards it.
    writer.WordBE(static_cast<std::uint16_t>(values.Content().size()));
    writer.Byte(1); // this part
    writer.Byte(1); // the last part
    writer.WordBE(static_cast<std::uint16_t>(index.size()));
    writer.Bytes(index);
    writer.WordBE(static_cast<std::uint16_t>(values.Content().size()));
    writer.Bytes(values.Content());
    if (!selective)
        writer.ShortString(name);
    // Measured on the finished message: 9 fixed bytes, the index data, a 2-byte length, the values
    // and, in a full load, the name with its length byte. With 7 index bytes, 14 value bytes and
    // the name "A" that is 34. Message is assigned only after this test, so a failure leaves the
    // caller's buffer as it was.
    if (writer.Content().size() > MaxBlockLength) {
        error = Format("the load message would hold %zu bytes, more than one frame carries (%zu)", writer.Content().size(), MaxBlockLength);
        return false;
    }
    message = writer.Content();
    return true;
}
