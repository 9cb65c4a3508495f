/*
 * Checks how scene files and filter files are built, saved and loaded again. Camera data enters a
 * TNSSceneFile through AddTransferPacket, goes to disk through SaveToFile as a run of tagged
 * blocks and comes back through LoadFromFile or LoadFromBytes; BuildLoadMessage turns it into a
 * message. The helpers at the top put entries, packets and blocks together byte by byte, so a test
 * can cut or damage them at a chosen place. SceneFileTest gives each test its own temporary folder
 * and a system whose functions supply the texts and descriptions that a save writes.
 */
#include "LogCapture.h"

#include "model/uNSSceneFile.h"
#include "model/uNSSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

std::uint16_t Descriptor(std::uint8_t kind, std::uint8_t sizeCode = SizeByte) { return TDescriptor::Of(kind, 0, 0, sizeCode).Word(); }

TBuffer Join(std::initializer_list<TBuffer> parts)
{
    TBuffer joined;
    for (const TBuffer& part : parts)
        AppendBytes(joined, part);
    return joined;
}

TBuffer Text(const std::string& text) { return TBuffer(text.begin(), text.end()); }

// A protocol entry: id and descriptor big-endian, the value's length and the value.
TBuffer Entry(std::uint16_t id, std::uint16_t descriptor, const TBuffer& value)
{
    // The length has one byte, so a value may have at most 255 bytes. Entry(513, 0, {128}) gives
    // 02 01 00 00 01 80, six bytes; the sizes and cuts in the tests count on these five bytes
    // ahead of the value.
    return Join({WordToBytes(id), WordToBytes(descriptor), {static_cast<std::uint8_t>(value.size())}, value});
}

// The payload of a save-to-usb data message: type 9, file id 1, status 0, then the transfer packet.
TBuffer Packet(std::uint16_t total, std::uint8_t part, const TBuffer& index, const TBuffer& values)
{
    // The total stands at offset 4, the part at 6, the index length at 8 and the index data from
    // 10; the value length follows the index data. The cut cases of TransferSequences rely on
    // these offsets: a cut at 9 leaves half of the index length, one at 12 leaves two bytes of
    // index data.
    return Join({{9, 0, 1, 0},
                 WordToBytes(total),
                 {part, 0},
                 WordToBytes(static_cast<std::uint16_t>(index.size())),
                 index,
                 WordToBytes(static_cast<std::uint16_t>(values.size())),
                 values});
}

// The first size bytes, in a buffer of exactly that size.
TBuffer Cut(const TBuffer& bytes, std::size_t size) { return TBuffer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }

TBuffer Block(std::uint16_t tag, const TBuffer& content)
{
    // The tag and length of a block are little-endian, unlike the id and descriptor of the entries
    // inside it. The length covers the content only, so the next block starts 4 + length bytes
    // further on.
    return Join({WordToBytesLE(tag), WordToBytesLE(static_cast<std::uint16_t>(content.size())), content});
}

TBuffer ReadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // EXPECT, because ASSERT cannot be used in a function that returns a value. If the file does
    // not open, the failure is recorded and the result is empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = file.readAll();
    return TBuffer(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const TBuffer& bytes)
{
    // The file is closed when this object goes out of scope, so the bytes are on disk before the
    // caller loads them.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// The camera's identification (its type, 5, and an id no device knows) and values as a transfer
// brings them.
const TBuffer CameraIndex = Join({Entry(CameraTypeId, Descriptor(KindMode), {5}), Entry(2000, 0, {1}), Entry(513, 0, {128})});
// Entries of 6, 6 and 7 bytes, 19 in all. In the last one 0x19FF is the mantissa 0x19F = 415 with
// the exponent 0xF = -1.
const TBuffer CameraValues = Join({Entry(513, Descriptor(KindAnalog), {128}), Entry(1026, Descriptor(KindMode), {1}),
                                   Entry(739, Descriptor(KindUnit, SizeCodedDecimal), {0x19, 0xFF})}); // 415 x 10^-1

struct SceneFileTest : ::testing::Test {
    QTemporaryDir Dir;
    TNSSystem Camera{1, nullptr};

    SceneFileTest()
    {
        // A save takes labels, units and texts from these functions. Id 2000 of CameraIndex is not
        // among them, so a saved file holds no text for it.
        TNSFunctionList& functions = Camera.Camera()->Functions();
        TNSFunctionBase* gain = functions.GetOrCreate(513);
        gain->SetDescriptor(Descriptor(KindAnalog));
        gain->SetValue(128);
        TNSFunctionBase* mode = functions.GetOrCreate(1026);
        mode->SetDescriptor(Descriptor(KindMode));
        mode->AddItems({0, 1}, {"-3 dB", "0 dB"});
        TNSFunctionBase* type = functions.GetOrCreate(CameraTypeId);
        type->SetDescriptor(Descriptor(KindMode));
        // Values and labels pair up by position. CameraIndex carries the value 5, which is why the
        // files report the camera type "CX-86".
        type->AddItems({4, 5}, {"CX-80", "CX-86"});
        TNSFunctionBase* temperature = functions.GetOrCreate(739);
        temperature->SetDescriptor(Descriptor(KindUnit, SizeCodedDecimal));
        temperature->FDecimals = 1;
        temperature->FUnitCode = 7;
        temperature->FUnit = "\u00B0C";
        temperature->FData = {0x19, 0xFF};
    }

    std::string Path(const char* name) const { return QDir(Dir.path()).filePath(name).toStdString(); }

    // A scene file as "save to usb" makes it: the camera's transfer in two parts.
    std::unique_ptr<TNSSceneFile> Transferred()
    {
        auto file = std::make_unique<TNSSceneFile>(&Camera, SceneFileKind);
        const auto total = static_cast<std::uint16_t>(CameraValues.size());
        // The cut at 7 falls one byte into the second entry, which starts at 6. The parts
        // therefore have to be joined as plain bytes before entries can be read from them.
        const TBuffer first(CameraValues.begin(), CameraValues.begin() + 7);
        const TBuffer rest(CameraValues.begin() + 7, CameraValues.end());
        EXPECT_EQ(file->AddTransferPacket(Packet(total, 1, CameraIndex, first)), TransferAppended);
        // Part 2 brings no index data. That of part 1 has to stay, since the saved texts are made
        // from it.
        EXPECT_EQ(file->AddTransferPacket(Packet(total, 2, {}, rest)), TransferComplete);
        return file;
    }

    std::string SavedCameraFile(const char* name)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(Transferred()->SaveToFile(path, "Studio one"));
        return path;
    }
};

} // namespace

TEST_F(SceneFileTest, FilesReadBackAsTheyWereSaved)
{
    // One way to produce a file and the comment to save it with. The file is made by a function,
    // so its own checks run inside the loop under the trace of its case.
    struct RoundTrip {
        const char* name;
        std::function<std::unique_ptr<TNSSceneFile>()> make;
        std::string comment;
    };
    const RoundTrip cases[] = {
        {"complete", [this] { return Transferred(); }, std::string(300, 'c')},
        {"selective",
         [this] {
             // Works without a system: the loaded file has the values and descriptions it needs.
             // The selection is cleared first, so that 513 is the only entry left in it.
             auto file = std::make_unique<TNSSceneFile>(nullptr, SceneFileKind);
             EXPECT_TRUE(file->LoadFromFile(SavedCameraFile("source.tsf")));
             ClearTable(file->Selection());
             CopyEntry(MasterTable(), file->Selection(), 513);
             file->SetSelective(true);
             return file;
         },
         "narrowed"},
        {"filter",
         [] {
             auto file = std::make_unique<TFilterFile>(nullptr, SceneFileKind);
             FillFromMaster(file->Selection(), DefaultCameraGroups);
             return file;
         },
         ""},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TNSSceneFile> saved = c.make();
        // Taken before the save, as a lower bound for the time that the save puts into the header.
        const double before = OleDateOf(QDateTime::currentDateTime());
        ASSERT_TRUE(saved->SaveToFile(Path("file"), c.comment));

        // The kind given here does not outlast the load: a filter file brings no kind, and the
        // object then reports 0.
        TNSSceneFile loaded(nullptr, SceneFileKind);
        ASSERT_TRUE(loaded.LoadFromFile(Path("file"))) << loaded.Problem();
        // Comparing the whole header after the save means that the saved object, too, has to carry
        // the time and comment it wrote.
        EXPECT_EQ(loaded.Header().Bytes(), saved->Header().Bytes());
        // The comment has a one-byte length, so the 300 characters of the first case come back as
        // 255.
        EXPECT_EQ(loaded.Header().Comment(), c.comment.substr(0, 255));
        EXPECT_GE(loaded.Header().SavedAt(), before);
        EXPECT_EQ(loaded.Header().Magic(), "Qz");
        EXPECT_EQ(loaded.Header().FormatVersion(), 1);
        EXPECT_TRUE(TablesEqual(loaded.Selection(), saved->Selection()));
        const bool filter = dynamic_cast<TFilterFile*>(saved.get()) != nullptr;
        // A filter file holds the header and the selection only.
        EXPECT_EQ(loaded.FileKind(), filter ? 0 : SceneFileKind);
        // For a filter file the expectations are the values of an empty object, down to the single
        // blank as camera type.
        EXPECT_EQ(loaded.Selective(), filter ? false : saved->Selective());
        EXPECT_EQ(loaded.IndexData(), filter ? TBuffer{} : saved->IndexData());
        EXPECT_EQ(loaded.ValueData(), filter ? TBuffer{} : saved->ValueData());
        EXPECT_EQ(loaded.CameraType(), filter ? " " : "CX-86");
    }
}

TEST_F(SceneFileTest, ATransferredFileCarriesTheCameraAsItWasAndRecallsAll)
{
    const std::unique_ptr<TNSSceneFile> file = Transferred();
    EXPECT_FALSE(file->Selective());
    // A complete transfer selects the whole menu table, which is what makes the file recall
    // everything.
    EXPECT_TRUE(TablesEqual(file->Selection(), MasterTable()));
    ASSERT_TRUE(file->SaveToFile(Path("camera.tsf"), ""));

    // One text per identification entry whose function the system knows, as the function shows it.
    TBuffer texts;
    ASSERT_TRUE(ReadSceneFileBlock(Path("camera.tsf"), TagTexts, texts));
    // The value 5 of the camera type shows as its label, and 128 of function 513 shows as "50".
    // Each text follows its big-endian id and a length byte; 2000 is missing because the system
    // has no such function.
    EXPECT_EQ(texts, Join({WordToBytes(CameraTypeId), {5}, Text("CX-86"), WordToBytes(513), {2}, Text("50")}));
    EXPECT_FALSE(IsSelectiveSceneFile(Path("camera.tsf")));

    // The system's descriptions come back as the file's functions, read-only.
    TNSSceneFile loaded(nullptr, SceneFileKind);
    ASSERT_TRUE(loaded.LoadFromFile(Path("camera.tsf")));
    const TNSFunctionBase* temperature = loaded.Functions().Find(739);
    ASSERT_NE(temperature, nullptr);
    // The raw value 0x19FF is 415 x 10^-1. The decimals and the unit have to come from the file,
    // because this object was made without a system.
    EXPECT_EQ(temperature->FormatValue(temperature->Value()), "41.5\u00B0C");
    EXPECT_EQ(temperature->FUnitCode, 7);
    EXPECT_EQ(temperature->Access(), AccessReadOnly);
    EXPECT_EQ(loaded.Functions().Find(1026)->FormatValue(1), "0 dB");
}

TEST_F(SceneFileTest, AFileBuiltByHandReadsFieldForField)
{
    // Starts with zeros, so that bytes no field below covers have a known value. Text fields begin
    // with a length byte; the format version is little-endian.
    TBuffer header(TSceneFileHeader::Size, 0);
    const auto put = [&header](std::size_t offset, const TBuffer& bytes) {
        std::copy(bytes.begin(), bytes.end(), header.begin() + offset);
    };
    put(0, Join({{2}, Text("Qz")}));
    put(4, {2, 0});
    put(6, Join({{200}, Text("0.18.0.0")})); // a length byte beyond its field reads the field only
    put(15, Join({{6}, Text("Studio")}));
    // An OLE date counts days from 30 December 1899 and keeps the time of day in the fraction, so
    // 45292.5 is noon on 1 January 2024. The shifts write its bits with the lowest byte first,
    // whatever the byte order of the host.
    const auto savedAt = std::bit_cast<std::uint64_t>(45292.5);
    for (std::size_t i = 0; i < 8; ++i)
        header[272 + i] = static_cast<std::uint8_t>(savedAt >> (8 * i));
    // Ids, values and the unit code are little-endian in these records: 02 04 is 1026 and E3 02 is
    // 739. Labels, name and unit each follow a length byte. The unit is stored in Latin-1, where
    // the degree sign is the single byte 0xB0, so its length is 2 although the UTF-8 text in FUnit
    // has three bytes.
    const TBuffer descriptions = Join({
        {0x02, 0x04, 0x01, 0x00, 0x02, 0x00},
        {0x00, 0x00, 5},
        Text("-3 dB"),
        {0x01, 0x00, 4},
        Text("0 dB"), // 1026: a mode, two labels
        {0xE3, 0x02, 0x05, 0x00, 1, 0x07, 0x00, 5},
        Text("level"),
        {2, 0xB0, 'C', 0x00, 0x00}, // 739: decimals, unit
    });
    // The unknown tag 9 and the empty block with tag 0 stand between known ones, so the loader has
    // to step over them by their length. The value data comes before the descriptions, and both
    // still have to meet in the same functions.
    const TBuffer content = Join({
        Block(TagHeader, header),
        Block(9, Text("a block of another kind")),
        Block(TagFileKind, {6, 0}),
        Block(TagSelective, {1}),
        Block(TagSelection, {0x01, 0x02, 0x02, 0x04, 0xE8, 0xFD}), // 513, 1026 and 65000, which the menu does not know
        Block(TagValueData, Join({Entry(513, Descriptor(KindAnalog), {0x80}), Entry(1026, Descriptor(KindMode), {1})})),
        Block(TagDescriptions, descriptions),
        Block(0, {}),
        Block(TagIndexData, Entry(CameraTypeId, 0x0001, {5})),
        Block(TagTexts, Join({{0x07, 0xD0, 1, 'x'}, WordToBytes(CameraTypeId), {5}, Text("CX-86")})),
    });
    WriteBytes(Path("hand.tsf"), content);

    TNSSceneFile file(nullptr, SceneFileKind);
    ASSERT_TRUE(file.LoadFromFile(Path("hand.tsf"))) << file.Problem();
    EXPECT_EQ(file.Header().Magic(), "Qz");
    EXPECT_EQ(file.Header().FormatVersion(), 2);
    // Eight characters were put into bytes 7 to 14, but the field ends after seven of them. The
    // length byte of 200 is held to that limit instead of running on into the comment at 15.
    EXPECT_EQ(file.Header().SoftwareVersion(), "0.18.0.");
    EXPECT_EQ(file.Header().Comment(), "Studio");
    EXPECT_EQ(file.Header().SavedAt(), 45292.5);
    EXPECT_EQ(DateTimeOfOleDate(45292.5), QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    EXPECT_EQ(file.FileKind(), 6);
    EXPECT_TRUE(file.Selective());
    EXPECT_NE(file.Selection()[513], nullptr);
    EXPECT_NE(file.Selection()[1026], nullptr);
    // An id without a menu definition is dropped from the selection; it does not fail the load.
    EXPECT_EQ(file.Selection()[65000], nullptr);
    EXPECT_EQ(file.IndexData(), Entry(CameraTypeId, 0x0001, {5}));
    EXPECT_EQ(file.CameraType(), "CX-86");

    const TNSFunctionBase* gain = file.Functions().Find(513);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->Value(), 128);
    EXPECT_EQ(gain->FData, TBuffer{0x80});
    const TNSFunctionBase* mode = file.Functions().Find(1026);
    EXPECT_EQ(mode->Kind(), KindMode);
    EXPECT_EQ(mode->FTexts, (std::vector<std::string>{"-3 dB", "0 dB"}));
    EXPECT_EQ(mode->FormatValue(mode->Value()), "0 dB");
    EXPECT_EQ(mode->Access(), AccessReadOnly);
    const TNSFunctionBase* temperature = file.Functions().Find(739);
    EXPECT_EQ(temperature->FDecimals, 1);
    EXPECT_EQ(temperature->FUnitCode, 7);
    EXPECT_EQ(temperature->FName, "level");
    EXPECT_EQ(temperature->FUnit, "\u00B0C");

    // The file dialog's readings, block by block.
    TBuffer read;
    ASSERT_TRUE(ReadSceneFileBlock(Path("hand.tsf"), TagHeader, read));
    EXPECT_EQ(TSceneFileHeader::FromBytes(read).Comment(), "Studio");
    EXPECT_EQ(ReadSceneFileCameraType(Path("hand.tsf")), "CX-86"); // not the first text entry
    EXPECT_TRUE(IsSelectiveSceneFile(Path("hand.tsf")));
    // No block has the tag 10, so the reader reports that it found nothing.
    EXPECT_FALSE(ReadSceneFileBlock(Path("hand.tsf"), 10, read));
    EXPECT_EQ(ReadSceneFileCameraType(Path("missing.tsf")), " ");
    EXPECT_FALSE(IsSelectiveSceneFile(Path("missing.tsf")));
}

TEST_F(SceneFileTest, TransferSequences)
{
    // Three entries of 6 bytes each, so the total is 18. Each has its own id and value, so the
    // joined data shows which parts were kept and in which order.
    const TBuffer a = Entry(513, 0, {1}), b = Entry(514, 0, {2}), c = Entry(515, 0, {3});
    const auto total = static_cast<std::uint16_t>(a.size() + b.size() + c.size());
    struct Sequence {
        const char* name;
        std::vector<TBuffer> packets;
        // One result for each packet, in the order they are added.
        std::vector<TTransferResult> results;
        // What the file holds after the last packet; a failed transfer leaves it empty.
        TBuffer valueData;
    };
    // A part counts only if it follows the last one taken; otherwise it is out of sequence and
    // leaves the data alone. Part 1 discards what was gathered and starts again. The transfer is
    // complete when the data reaches the total and splits into whole entries: four bytes of a
    // total of 4 still fail, as they end before the length byte. Going past the total fails too,
    // such as 12 + 12 bytes against 18, or 65000 + 600 against 65535.
    const Sequence cases[] = {
        {"in order",
         {Packet(total, 1, CameraIndex, a), Packet(total, 2, {}, b), Packet(total, 3, {}, c)},
         {TransferAppended, TransferAppended, TransferComplete},
         Join({a, b, c})},
        {"a repeated part is ignored",
         {Packet(total, 1, {}, a), Packet(total, 2, {}, b), Packet(total, 2, {}, b), Packet(total, 3, {}, c)},
         {TransferAppended, TransferAppended, TransferOutOfSequence, TransferComplete},
         Join({a, b, c})},
        {"part 1 restarts",
         {Packet(total, 1, {}, c), Packet(total, 2, {}, c), Packet(total, 1, {}, a), Packet(total, 2, {}, Join({b, c}))},
         {TransferAppended, TransferAppended, TransferAppended, TransferComplete},
         Join({a, b, c})},
        {"a part skipped",
         {Packet(total, 2, {}, a), Packet(total, 1, {}, a), Packet(total, 3, {}, b)},
         {TransferOutOfSequence, TransferAppended, TransferOutOfSequence},
         a},
        {"no value data yet", {Packet(total, 1, CameraIndex, {})}, {TransferAccepted}, {}},
        {"a total of 0", {Packet(0, 1, CameraIndex, {})}, {TransferComplete}, {}},
        // The parts exceed the total: the transfer fails and only a part 1 starts again.
        {"more than announced",
         {Packet(total, 1, {}, Join({a, b})), Packet(total, 2, {}, Join({c, c})), Packet(total, 3, {}, c)},
         {TransferAppended, TransferFailed, TransferOutOfSequence},
         {}},
        {"past 65535 bytes",
         {Packet(65535, 1, {}, TBuffer(65000, 0)), Packet(65535, 2, {}, TBuffer(600, 0))},
         {TransferAppended, TransferFailed},
         {}},
        {"restart after a failure",
         {Packet(1, 1, {}, a), Packet(total, 1, {}, Join({a, b, c}))},
         {TransferFailed, TransferComplete},
         Join({a, b, c})},
        {"entries that do not fill the data", {Packet(4, 1, {}, {0x02, 0x01, 0x00, 0x00})}, {TransferFailed}, {}},
        // Packets shorter than the lengths they declare (each buffer ends where the packet does,
        // so a read past it is an overflow the sanitizer reports).
        {"cut before the index length", {Cut(Packet(total, 1, a, b), 9)}, {TransferFailed}, {}},
        {"cut inside the index data", {Cut(Packet(total, 1, a, b), 12)}, {TransferFailed}, {}},
        {"cut before the value length", {Cut(Packet(total, 1, a, b), 10 + a.size() + 1)}, {TransferFailed}, {}},
        {"cut inside the value data",
         {Packet(total, 1, {}, a), Cut(Packet(total, 2, a, b), 12 + a.size() + 2)},
         {TransferAppended, TransferFailed},
         {}},
    };
    for (const Sequence& s : cases) {
        SCOPED_TRACE(s.name);
        // A new object for each sequence, because the part number and the data gathered so far
        // live in the file between packets.
        TNSSceneFile file(&Camera, SceneFileKind);
        std::vector<TTransferResult> results;
        for (const TBuffer& packet : s.packets)
            results.push_back(file.AddTransferPacket(packet));
        EXPECT_EQ(results, s.results);
        EXPECT_EQ(file.ValueData(), s.valueData);
    }
}

TEST_F(SceneFileTest, AFileThatEndsEarlyNeverLoads)
{
    const TBuffer whole = ReadBytes(SavedCameraFile("whole.tsf"));
    std::vector<std::size_t> blockEnds;
    // Follows the little-endian length in bytes 2 and 3 of each block to the next one. The offsets
    // noted are block starts, each of them also the end of the block before it.
    for (std::size_t at = 0; at < whole.size(); at += 4 + BytesToWordLE(whole[at + 2], whole[at + 3]))
        blockEnds.push_back(at);
    // Cut anywhere but between two blocks, the content is refused.
    TNSSceneFile cut(nullptr, SceneFileKind);
    // One object takes all the cuts, so whatever a refused load left behind must not affect the
    // next. A cut at a block start loads, because the content is then simply a file with fewer
    // blocks.
    for (std::size_t size = 1; size < whole.size(); ++size) {
        const bool atBlockEnd = std::find(blockEnds.begin(), blockEnds.end(), size) != blockEnds.end();
        EXPECT_EQ(cut.LoadFromBytes(Cut(whole, size)), atBlockEnd) << size;
    }

    LogCapture log("tavrin.files");
    // Takes one byte off the last block, the texts with tag 8. The blocks before it are whole and
    // get read before the load fails.
    WriteBytes(Path("cut.tsf"), Cut(whole, whole.size() - 1));
    TNSSceneFile file(nullptr, SceneFileKind);
    EXPECT_FALSE(file.LoadFromFile(Path("cut.tsf")));
    EXPECT_EQ(LogCapture::Containing({Path("cut.tsf"), "block 8 at offset", "claims"}).size(), 1u)
        << ::testing::PrintToString(LogCapture::All());
    EXPECT_EQ(file.FileKind(), SceneFileKind); // what was read before the damage stays
}

TEST_F(SceneFileTest, ALoadStartsFromAnEmptyObject)
{
    // An empty selection gives a file with none of the blocks that the camera file fills, so
    // anything still found after the second load would come from the first.
    ASSERT_TRUE(SaveFilterFile(Path("filter.vaf"), {}));
    TNSSceneFile file(nullptr, SceneFileKind);
    ASSERT_TRUE(file.LoadFromFile(SavedCameraFile("camera.tsf")));
    ASSERT_FALSE(file.ValueData().empty());

    ASSERT_TRUE(file.LoadFromFile(Path("filter.vaf")));
    EXPECT_TRUE(file.IndexData().empty());
    EXPECT_TRUE(file.ValueData().empty());
    EXPECT_FALSE(file.Selective());
    EXPECT_EQ(file.FileKind(), 0);
    EXPECT_TRUE(TablesEqual(file.Selection(), TFunctionTable{}));
    EXPECT_EQ(file.Functions().Count(), 0u);
    EXPECT_EQ(file.CameraType(), " ");

    // Nothing of the first file reaches a later Save As, not even after a load that failed.
    ASSERT_TRUE(file.LoadFromFile(Path("camera.tsf")));
    // The object is emptied before the file is opened, so even a load that finds no file leaves
    // nothing of the camera behind.
    EXPECT_FALSE(file.LoadFromFile(Path("missing.tsf")));
    ASSERT_TRUE(file.SaveToFile(Path("saved.tsf"), ""));
    TBuffer values;
    // The save writes the value block even when it has no content, so reading it succeeds and
    // gives an empty buffer.
    ASSERT_TRUE(ReadSceneFileBlock(Path("saved.tsf"), TagValueData, values));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(ReadSceneFileCameraType(Path("saved.tsf")), " ");
}

TEST_F(SceneFileTest, AFileSavedAgainWithoutItsCameraKeepsWhatItHeld)
{
    const TBuffer original = ReadBytes(SavedCameraFile("camera.tsf"));
    TNSSceneFile file(nullptr, SceneFileKind);
    ASSERT_TRUE(file.LoadFromFile(Path("camera.tsf")));
    // Without a system the texts and descriptions can only come from what was loaded. The comment
    // has to be the one SavedCameraFile uses, or the headers would differ.
    ASSERT_TRUE(file.SaveToFile(Path("again.tsf"), "Studio one"));

    TBuffer again = ReadBytes(Path("again.tsf"));
    // Has to hold before bytes are copied between the two buffers at a fixed offset.
    ASSERT_EQ(again.size(), original.size());
    constexpr std::size_t savedAt = 4 + 272; // behind the header block's tag and length
    // The saving time is the one field that may differ, so its eight bytes are taken from the
    // original before the comparison.
    std::copy_n(original.begin() + savedAt, 8, again.begin() + savedAt);
    EXPECT_EQ(again, original);
    EXPECT_EQ(ReadSceneFileCameraType(Path("again.tsf")), "CX-86");
}

TEST_F(SceneFileTest, AFileIsWrittenWholeOrNotAtAll)
{
    LogCapture log("tavrin.files");
    TNSSceneFile file(nullptr, SceneFileKind);
    EXPECT_FALSE(file.SaveToFile(Path("no such folder/file.tsf"), ""));
    EXPECT_EQ(LogCapture::Containing({"no such folder/file.tsf", "cannot be written"}).size(), 1u);

    // Descriptions beyond what a block's length can express: the save is refused, and the file
    // saved before stays as it was, without a temporary file beside it.
    const std::string path = SavedCameraFile("camera.tsf");
    const TBuffer before = ReadBytes(path);
    // 300 labels of 255 characters make 76500 bytes, more than the 65535 that a 16-bit block
    // length can express.
    for (std::uint16_t id = 10000; id < 10300; ++id)
        Camera.Camera()->Functions().GetOrCreate(id)->AddItems({0}, {std::string(255, 'l')});
    EXPECT_FALSE(Transferred()->SaveToFile(path, ""));
    EXPECT_EQ(LogCapture::Containing({path, "block 7 would hold"}).size(), 1u) << ::testing::PrintToString(LogCapture::All());
    // The old bytes have to be intact: a save that wrote straight to the target would have damaged
    // them before it met the oversized block.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"camera.tsf"});
}

TEST_F(SceneFileTest, RepeatedTagsAndOversizedBlocksNeverOverrun)
{
    TSceneFileHeader header = TSceneFileHeader::New();
    header.SetComment("first");
    TBuffer longHeader(header.Bytes().begin(), header.Bytes().end());
    // The bytes appended behind the real header have to be ignored, since the loaded header is
    // compared with the original one below.
    longHeader.resize(300, 0xEE);
    // For a repeated tag the first block counts, so the header of zeros and the text "two" have no
    // effect. The kind is read from the first two bytes of its block, and an empty selective block
    // means false.
    const TBuffer content = Join({
        Block(TagHeader, longHeader),
        Block(TagFileKind, {6, 0, 9, 9, 9}),
        Block(TagSelective, {}),
        Block(TagValueData, Entry(513, 0, {7})),
        Block(TagValueData, Entry(514, 0, {8})), // a second block of a tag is skipped
        Block(TagHeader, TBuffer(280, 0)),
        Block(TagTexts, Join({WordToBytes(CameraTypeId), {3}, Text("one")})),
        Block(TagTexts, Join({WordToBytes(CameraTypeId), {3}, Text("two")})),
    });
    WriteBytes(Path("odd.tsf"), content);

    TNSSceneFile file(nullptr, SceneFileKind);
    ASSERT_TRUE(file.LoadFromFile(Path("odd.tsf"))) << file.Problem();
    EXPECT_EQ(file.Header().Bytes(), header.Bytes());
    EXPECT_EQ(file.FileKind(), 6);
    EXPECT_FALSE(file.Selective());
    EXPECT_EQ(file.ValueData(), Entry(513, 0, {7}));
    // Shows that the skipped value block did not create a function either.
    EXPECT_EQ(file.Functions().Find(514), nullptr);
    EXPECT_EQ(file.CameraType(), "one");
    EXPECT_EQ(ReadSceneFileCameraType(Path("odd.tsf")), "one");
}

TEST_F(SceneFileTest, DamagedBlocksFailTheLoadAndSayWhere)
{
    struct Damage {
        const char* name;
        TBuffer content;
        // A part of the problem text; it names the block's tag and the offset at which the block
        // starts.
        const char* says;
    };
    // Each block keeps a correct length of its own, except the last case, which ends inside one;
    // the damage is in the content. The text entry claims 9 bytes and has one. In "half an id" the
    // empty block in front takes 4 bytes, so the damaged one is reported at offset 4.
    const Damage cases[] = {
        {"a value entry cut", Block(TagValueData, Cut(Entry(513, 0, {1, 2}), 6)), "block 5 at offset 0: an entry runs past"},
        {"an index entry cut", Block(TagIndexData, {0x04}), "block 4 at offset 0: an entry runs past"},
        {"a text entry cut", Block(TagTexts, {0x04, 0x1F, 9, 'x'}), "block 8 at offset 0: an entry runs past"},
        {"half an id", Join({Block(9, {}), Block(TagSelection, {1, 2, 3})}), "block 6 at offset 4: it holds an odd number of bytes"},
        {"a record cut", Block(TagDescriptions, {0x01, 0x02, 0x05, 0x00, 1}), "block 7 at offset 0: a record runs past"},
        {"a tag without its length", {0x01, 0x00, 0x04}, "ends at offset 3 inside the tag and length"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        TNSSceneFile file(nullptr, SceneFileKind);
        EXPECT_FALSE(file.LoadFromBytes(d.content));
        EXPECT_NE(file.Problem().find(d.says), std::string::npos) << file.Problem();
    }
}

TEST(SceneFileDescription, ARecordLoadsWholeOrNotAtAll)
{
    TNSFunctionEx3 source(739, 1);
    source.SetDescriptor(Descriptor(KindUnit));
    source.FDecimals = 2;
    source.FUnitCode = 3;
    source.FName = "Temp";
    source.FUnit = "\u00B0C";
    source.AddItems({-1, 70000}, {"low", "high"});
    TBlockWriter writer;
    source.SaveDescription(writer);
    const TBuffer record = writer.Content();

    // Tries every length from 0 to the whole record, so the end falls once behind each byte of
    // each field.
    for (std::size_t size = 0; size <= record.size(); ++size) {
        SCOPED_TRACE(size);
        const TBuffer cut = Cut(record, size);
        // A new target for each length, so a field filled by a cut record cannot hide behind an
        // earlier result. The fields have to stay at their initial state until the record has been
        // read to its end.
        TNSFunctionEx3 target(739, 1);
        TBlockReader reader(cut);
        const bool whole = size == record.size();
        EXPECT_EQ(target.LoadDescription(reader), whole);
        EXPECT_EQ(target.FUnit, whole ? "\u00B0C" : "");
        EXPECT_EQ(target.FTexts.size(), whole ? 2u : 0u);
        if (whole) {
            EXPECT_EQ(target.FDecimals, 2);
            EXPECT_EQ(target.FUnitCode, 3);
            EXPECT_EQ(target.FName, "Temp");
            // Values are stored in 16 bits and read back without a sign: -1 becomes 65535 and
            // 70000 becomes 70000 - 65536 = 4464.
            EXPECT_EQ(target.FValues, (std::vector<std::int32_t>{0xFFFF, 70000 & 0xFFFF})); // the low 16 bits
            EXPECT_EQ(target.Kind(), KindAnalog);                                           // the word is read, not applied
        }
    }
    TNSFunctionEx3 other(740, 1);
    TBlockReader reader(record);
    // The record is whole but belongs to 739. The id is checked against the function, so 740
    // refuses it.
    EXPECT_FALSE(other.LoadDescription(reader));
}

TEST_F(SceneFileTest, TheLoadMessageSelectiveFullAndTooLarge)
{
    const TBuffer gain = Entry(513, Descriptor(KindAnalog), {128}), mode = Entry(1026, Descriptor(KindMode), {1});
    TNSSceneFile file(&Camera, SceneFileKind);
    const auto total = static_cast<std::uint16_t>(gain.size() + mode.size());
    ASSERT_EQ(file.AddTransferPacket(Packet(total, 1, CameraIndex, Join({gain, mode}))), TransferComplete);
    ClearTable(file.Selection());
    CopyEntry(MasterTable(), file.Selection(), 1026);

    TBuffer message;
    std::string error;
    // The selective message carries the index data whole but only the selected value entry, so the
    // value length is 6 in both places where it stands. The name is not sent.
    ASSERT_TRUE(BuildLoadMessage(file, 0x0102, true, "ignored", message, error));
    const auto indexLength = WordToBytes(static_cast<std::uint16_t>(CameraIndex.size()));
    EXPECT_EQ(message, Join({{32, 0x01, 0x02, 0x00, 6, 1, 1}, indexLength, CameraIndex, {0x00, 6}, mode}));

    // The full message passes over the selection, which holds only 1026, and sends both entries,
    // 12 bytes. The name goes out in Latin-1 behind its length: the accented letter is the one
    // byte 0xE9, so the length is 4.
    ASSERT_TRUE(BuildLoadMessage(file, 0x0102, false, "Caf\u00E9", message, error));
    EXPECT_EQ(message,
              Join({{10, 0x01, 0x02, 0x00, 12, 1, 1}, indexLength, CameraIndex, {0x00, 12}, gain, mode, {4, 'C', 'a', 'f', 0xE9}}));

    // One frame carries at most 65535 bytes: a message beyond that is refused, not cut.
    TNSSceneFile large(&Camera, SceneFileKind);
    // Each entry takes 5 + 255 = 260 bytes, so this gives 250 entries with 65000 bytes, and the
    // index below 2 entries with 520. With 7 bytes in front and two lengths of 2 bytes the message
    // has 65531 bytes. The name adds 5 and makes it 65536, one too many.
    TBuffer values;
    while (values.size() + 260 <= 65000)
        AppendBytes(values, Entry(513, 0, TBuffer(255, 1)));
    TBuffer index;
    while (index.size() + 260 <= 600)
        AppendBytes(index, Entry(1055, 0, TBuffer(255, 1)));
    const TBuffer big = Packet(static_cast<std::uint16_t>(values.size()), 1, index, values);
    ASSERT_EQ(large.AddTransferPacket(big), TransferComplete);
    // A marker: a refused message must leave the caller's buffer as it was.
    message = {7};
    EXPECT_FALSE(BuildLoadMessage(large, 1, false, "name", message, error));
    EXPECT_NE(error.find("more than one frame carries (65535)"), std::string::npos) << error;
    EXPECT_EQ(message, TBuffer{7});
    EXPECT_TRUE(BuildLoadMessage(large, 1, true, "name", message, error)) << "without the name it fits: " << error;
}
