// The panel's download server over real loopback sockets, as a service tool meets it: programs
// sent in blocks, the checks a program must pass before it is staged, one download at a time,
// the options, and raw transfers through a bridge that answers later, as the real one does.
#include "../common/CommonFixtures.h"
#include "LogCapture.h"
#include "LoopbackPeers.h"

#include "common/uAuthenticity.h"
#include "common/uProgramInstaller.h"
#include "common/uRegistry.h"
#include "common/uServiceHandOver.h"
#include "device/uNSDownloadSrv.h"
#include "device/uPanelPorts.h"

#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// Version bits of a request that speaks version 2, and the status bytes answering it.
constexpr std::uint8_t Version2 = 0x40;
// The version bits come back in the status byte: 0x40 with nothing added is success, and 0x40 with
// the lowest bit set, 0x41, is failure.
constexpr std::uint8_t Succeeded = 0x40;
constexpr std::uint8_t Failed = 0x41;
// A chip behind the bridge that never answers.
constexpr std::uint8_t SilentChip = 0x77;

TBuffer LongLE(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

// The payload opens with command 2 as a low-byte-first word, then the sub-command, a zero and the
// version byte; the fields of the sub-command follow from the sixth byte on.
TBuffer DownloadFrame(std::uint8_t subCommand, const TBuffer& fields = {}, std::uint8_t version = Version2)
{
    TBuffer payload{2, 0, subCommand, 0, version};
    AppendBytes(payload, fields);
    return BuildFrame(ProtocolDownload, payload);
}

// Has the layout of a request, with the data size in the fourth byte and the status in the fifth.
// Without data that is 5 payload bytes, and BuildFrame puts 4 in front, hence the 9 passed to Ask
// across the tests; two data bytes make it 11.
TBuffer DownloadReply(std::uint8_t subCommand, std::uint8_t status, const TBuffer& data = {})
{
    TBuffer payload{2, 0, subCommand, static_cast<std::uint8_t>(data.size()), status};
    AppendBytes(payload, data);
    return BuildFrame(ProtocolDownload, payload);
}

TBuffer Start(std::optional<std::uint32_t> announcedSize = std::nullopt)
{
    return DownloadFrame(2, announcedSize ? LongLE(*announcedSize) : TBuffer{});
}

// Lays out the offset in 4 bytes, the count in 2, the acknowledge flag in 1 and then the bytes.
// The count is 16 bits wide, so a block must stay below 65536 bytes.
TBuffer Block(std::uint32_t offset, const TBuffer& bytes, bool acknowledge)
{
    TBuffer fields = LongLE(offset);
    AppendBytes(fields, WordToBytesLE(static_cast<std::uint16_t>(bytes.size())));
    fields.push_back(acknowledge ? 1 : 0);
    AppendBytes(fields, bytes);
    return DownloadFrame(3, fields);
}

// writeCount isn't taken from data, so a test can announce more bytes than it sends.
TBuffer RawTransfer(std::uint8_t tag, std::uint8_t address, std::uint16_t writeCount, std::uint16_t readCount, const TBuffer& data)
{
    TBuffer payload{0, 0, tag, address};
    AppendBytes(payload, WordToBytesLE(writeCount));
    AppendBytes(payload, WordToBytesLE(readCount));
    payload.push_back(0);
    AppendBytes(payload, data);
    return BuildFrame(ProtocolDownload, payload);
}

// Repeats the tag, address and both counts of the request, then gives the status, where 0 is
// success and 1 failure. That is 9 payload bytes before the bytes read, or 13 with the frame's 4.
TBuffer RawReply(std::uint8_t tag, std::uint8_t address, std::uint16_t writeCount, std::uint16_t readCount, std::uint8_t status,
                 const TBuffer& read = {})
{
    TBuffer payload{0, 0, tag, address};
    AppendBytes(payload, WordToBytesLE(writeCount));
    AppendBytes(payload, WordToBytesLE(readCount));
    payload.push_back(status);
    AppendBytes(payload, read);
    return BuildFrame(ProtocolDownload, payload);
}

TBuffer Slice(const TBuffer& bytes, std::size_t from, std::size_t to)
{
    return TBuffer(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A program of the maker's: its marker among the bytes.
TBuffer ProgramContents(std::size_t size, bool withMarker = true)
{
    TBuffer contents(size);
    // i * 7 alone would repeat every 256 bytes; the added i / 251 shifts the pattern, so that a
    // block stored at the wrong offset shows up in the comparison.
    for (std::size_t i = 0; i < size; ++i)
        contents[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // The marker is written over the bytes from 100 on, so size must be at least 100 plus its
    // length.
    if (withMarker)
        std::copy(MakerMarker, MakerMarker + std::strlen(MakerMarker), contents.begin() + 100);
    return contents;
}

TBuffer Signed(const TBuffer& contents, const TPrivateKey& key)
{
    TBuffer signedFile;
    std::string error;
    EXPECT_TRUE(SignContents(contents, key, signedFile, error)) << error;
    return signedFile;
}

// Gives nullopt for a file that can't be opened, which keeps a missing staged program apart from
// an empty one.
std::optional<TBuffer> ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return TBuffer(bytes.begin(), bytes.end());
}

// Answers from a few chips on the next turn of the event loop, as the real bridge answers from
// its own thread: reads give 0xA0, 0xA1, ...; the silent chip fails.
class FakeBridge : public IUsbBridge {
public:
    void Transfer(const TTransfer& transfer, TDone done) override
    {
        Calls.push_back(transfer);
        TOutcome outcome;
        outcome.Failed = transfer.Address == SilentChip;
        for (std::uint16_t i = 0; !outcome.Failed && i < transfer.ReadCount; ++i)
            outcome.Read.push_back(static_cast<std::uint8_t>(0xA0 + i));
        // The lambda owns done and a copy of outcome, because the parameter and the local are gone
        // when the timer fires after Transfer has returned.
        QTimer::singleShot(0, [done = std::move(done), outcome] { done(outcome); });
    }

    std::vector<TTransfer> Calls;
};

// Gives each test a server of its own with a trusted key, a virtual clock and a recorded restart.
// The Saved members copy the global settings while the members are initialised, before the
// constructor body changes them. Program is built from Settings, so Settings has to be declared
// first.
struct DownloadServerTest : ::testing::Test {
    TTemporarySettings Settings;
    platform::VirtualScheduler Clock;
    platform::RecordingPower Power;
    platform::ScopedPlatform Scope{{.scheduler = &Clock, .power = &Power}};
    const TPanelPorts SavedPorts = PanelPorts();
    const TDownloadSettings SavedSettings = DownloadSettings();
    const std::string Program = Settings.Path("tavrin");
    TPrivateKey Maker{};
    FakeBridge Bridge;
    std::unique_ptr<TNSDownloadServer> Server;
    std::vector<std::string> Failures;

    DownloadServerTest()
    {
        PanelPorts().ListenAddress = "127.0.0.1";
        DownloadSettings().ProgramPath = Program;
        DownloadSettings().MaxProgramSize = 64 * 1024;
        TPublicKey trusted;
        EXPECT_TRUE(GenerateKeyPair(Maker, trusted));
        // Only the public half of Maker is registered; a program signed with another key has
        // nothing here to match.
        WriteRegString("0", KeyToText(trusted), TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys");
        // Port 0 lets the system pick a free one, which Tool reads back through Port(). The listen
        // address, the settings and the trusted key are already in place at this point.
        Server = std::make_unique<TNSDownloadServer>(0);
        Server->SetUsbDevice(&Bridge);
        Server->OnFailure = [this](const std::string& text) { Failures.push_back(text); };
    }
    ~DownloadServerTest() override
    {
        // The server goes first, while Bridge and Failures, which it still refers to, exist and
        // before the global settings change back.
        Server.reset();
        PanelPorts() = SavedPorts;
        DownloadSettings() = SavedSettings;
    }

    std::unique_ptr<TcpPeer> Tool()
    {
        auto tool = std::make_unique<TcpPeer>();
        EXPECT_TRUE(tool->Connect(Server->Port()));
        return tool;
    }
    // replySize has to be the exact length of the expected frame: bytes left over would be read as
    // the start of the next answer.
    static TBuffer Ask(TcpPeer& tool, const TBuffer& request, std::size_t replySize)
    {
        tool.Send(request);
        return tool.Take(replySize);
    }
    // Starts a download, sends the blocks unacknowledged and finishes; the finish's answer.
    static TBuffer SendProgram(TcpPeer& tool, std::optional<std::uint32_t> announcedSize,
                               const std::vector<std::pair<std::uint32_t, TBuffer>>& blocks)
    {
        // Only start and finish are answered, so a block refused on the way shows in the finish's
        // answer alone.
        EXPECT_EQ(Ask(tool, Start(announcedSize), 9), DownloadReply(2, Succeeded));
        for (const auto& [offset, bytes] : blocks)
            tool.Send(Block(offset, bytes, false));
        return Ask(tool, DownloadFrame(4), 9);
    }
};

} // namespace

TEST_F(DownloadServerTest, ASignedProgramSentInBlocksIsStagedAndThePanelRestarts)
{
    const TBuffer program = Signed(ProgramContents(5000), Maker);
    const struct {
        const char* what;
        std::optional<std::uint16_t> options;
        int restarts;
    } cases[] = {{"options as created", std::nullopt, 1}, {"restart option cleared", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left, or its staged file would satisfy the checks of this
        // one.
        QFile::remove(QString::fromStdString(StagedProgramPath(Program)));
        Power.Reboots = 0;
        const auto tool = Tool();
        if (c.options) {
            EXPECT_EQ(Ask(*tool, DownloadFrame(6, WordToBytesLE(*c.options)), 9), DownloadReply(6, Succeeded));
        }
        EXPECT_EQ(Ask(*tool, Start(static_cast<std::uint32_t>(program.size())), 9), DownloadReply(2, Succeeded));
        // Out of order: each block lands at its offset. Unacknowledged blocks get no answer.
        tool->Send(Block(0, Slice(program, 0, 1600), false));
        tool->Send(Block(3200, Slice(program, 3200, program.size()), false));
        // The one acknowledged block goes last: TCP keeps the order, so its answer shows that the
        // two before it have been handled and the byte count can be checked.
        EXPECT_EQ(Ask(*tool, Block(1600, Slice(program, 1600, 3200), true), 9), DownloadReply(3, Succeeded));
        EXPECT_EQ(Server->ReceivedBytes(), program.size());
        EXPECT_EQ(Ask(*tool, DownloadFrame(4), 9), DownloadReply(4, Succeeded));

        EXPECT_EQ(ReadFile(StagedProgramPath(Program)), program);
        EXPECT_TRUE(QFileInfo(QString::fromStdString(StagedProgramPath(Program))).isExecutable());
        EXPECT_EQ(Power.Reboots, c.restarts);
        EXPECT_EQ(Server->ReceivedBytes(), 0u);
    }
    EXPECT_TRUE(Failures.empty());
}

TEST_F(DownloadServerTest, ProgramsThatAreNotWholeOrNotTrustedAreRefused)
{
    TPrivateKey stranger{};
    TPublicKey strangerPublic;
    ASSERT_TRUE(GenerateKeyPair(stranger, strangerPublic));
    const TBuffer contents = ProgramContents(3000);
    const TBuffer program = Signed(contents, Maker);
    const auto size = static_cast<std::uint32_t>(program.size());
    // The overlap covers every byte with the right contents and is still refused. The program
    // without the marker is signed by the trusted key, so the signature alone isn't enough.
    // toldCorrupt is false only for the block past the announced size: the finish still fails, but
    // no text is reported.
    const struct {
        const char* what;
        std::optional<std::uint32_t> announcedSize;
        std::vector<std::pair<std::uint32_t, TBuffer>> blocks;
        bool toldCorrupt;
    } cases[] = {
        {"a gap", std::nullopt, {{0, Slice(program, 0, 1000)}, {1000, Slice(program, 1000, 2000)}, {5000, TBuffer(10, 1)}}, true},
        {"an overlap", std::nullopt, {{0, Slice(program, 0, 2000)}, {1000, Slice(program, 1000, size)}}, true},
        {"a block past the announced size", size, {{0, program}, {size, TBuffer(10, 1)}}, false},
        {"short of the announced size", size + 1, {{0, program}}, true},
        {"nothing sent", std::nullopt, {}, true},
        {"unsigned", std::nullopt, {{0, contents}}, true},
        {"signed by a stranger", std::nullopt, {{0, Signed(contents, stranger)}}, true},
        {"not the maker's program", std::nullopt, {{0, Signed(ProgramContents(3000, false), Maker)}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Failures.clear();
        const auto tool = Tool();
        EXPECT_EQ(SendProgram(*tool, c.announcedSize, c.blocks), DownloadReply(4, Failed));
        EXPECT_EQ(ReadFile(StagedProgramPath(Program)), std::nullopt);
        EXPECT_EQ(Power.Reboots, 0);
        EXPECT_EQ(Failures,
                  c.toldCorrupt ? std::vector<std::string>{"Remote download failed! Software is corrupt."} : std::vector<std::string>{});
        EXPECT_EQ(Server->ReceivedBytes(), 0u);
    }
}

TEST_F(DownloadServerTest, AProgramForAnotherOperatingSystemIsRefused)
{
    // The hook fills required and returns false, and that text ends up at the end of the reported
    // failure. The program itself is signed and marked, so the refusal comes from this check.
    Server->CheckOSVersion = [](const TBuffer&, std::string& required) {
        required = "-0013-";
        return false;
    };
    const TBuffer program = Signed(ProgramContents(3000), Maker);
    const auto tool = Tool();
    EXPECT_EQ(SendProgram(*tool, std::nullopt, {{0, program}}), DownloadReply(4, Failed));
    EXPECT_EQ(ReadFile(StagedProgramPath(Program)), std::nullopt);
    EXPECT_EQ(Failures, std::vector<std::string>{"Remote download failed! Incorrect OS version! OS version required: -0013-"});
}

TEST_F(DownloadServerTest, DownloadsPastTheSizeLimitAreRefused)
{
    const std::uint32_t limit = DownloadSettings().MaxProgramSize;
    const auto tool = Tool();
    EXPECT_EQ(Ask(*tool, Start(limit + 1), 9), DownloadReply(2, Failed));

    // Without an announced size the limit holds block by block, and for the sum of the blocks.
    EXPECT_EQ(Ask(*tool, Start(), 9), DownloadReply(2, Succeeded));
    // Ends at 65526 + 20 = 65546, ten bytes past the limit of 65536, although the block itself is
    // small.
    EXPECT_EQ(Ask(*tool, Block(limit - 10, TBuffer(20, 1), true), 9), DownloadReply(3, Failed));
    tool->Send(Block(0, TBuffer(10, 1), true)); // refused without an answer until the next start
    EXPECT_EQ(Ask(*tool, Start(), 9), DownloadReply(2, Failed)) << "the refusal is told once";
    EXPECT_EQ(Ask(*tool, Start(), 9), DownloadReply(2, Succeeded));
    const TBuffer again(1600, 2);
    std::size_t accepted = 0;
    // The limit counts bytes sent, not the span covered: 65536 / 1600 gives 40 blocks with 64000
    // bytes, and the 41st would make 65600.
    while (Ask(*tool, Block(0, again, true), 9) == DownloadReply(3, Succeeded))
        ++accepted;
    EXPECT_EQ(accepted, limit / again.size()) << "the same block over and over is held once per sending";
    EXPECT_LE(Server->ReceivedBytes(), limit);
}

TEST_F(DownloadServerTest, ADownloadBelongsToOneClientUntilItFallsSilentOrLeaves)
{
    const int silence = DownloadSettings().SilenceTimeoutMs;
    const auto owner = Tool();
    const auto other = Tool();
    EXPECT_EQ(Ask(*owner, Start(), 9), DownloadReply(2, Succeeded));
    EXPECT_EQ(Ask(*owner, Block(0, TBuffer(100, 1), true), 9), DownloadReply(3, Succeeded));
    EXPECT_EQ(Ask(*other, Start(), 9), DownloadReply(2, Failed));
    EXPECT_EQ(Ask(*other, Block(100, TBuffer(100, 1), true), 9), DownloadReply(3, Failed));
    EXPECT_EQ(Ask(*other, DownloadFrame(4), 9), DownloadReply(4, Failed));
    // Sub-command 0 is answered for a client without the download too; its two data bytes make the
    // reply 11 long.
    EXPECT_EQ(Ask(*other, DownloadFrame(0), 11), DownloadReply(0, Succeeded, {0, 0}));
    EXPECT_EQ(Server->ReceivedBytes(), 100u);

    // Every message of the owner's counts as a sign of life.
    Clock.advance(silence - 1);
    EXPECT_EQ(Ask(*owner, DownloadFrame(0), 11), DownloadReply(0, Succeeded, {0, 0}));
    // Twice silence - 1 is more than the limit, so the owner is still connected after this only
    // because the query in between restarted the wait.
    Clock.advance(silence - 1);
    EXPECT_EQ(Ask(*owner, DownloadFrame(0), 11), DownloadReply(0, Succeeded, {0, 0}));
    Clock.advance(silence);
    EXPECT_TRUE(owner->WaitClosed());
    EXPECT_EQ(Server->ReceivedBytes(), 0u);

    EXPECT_EQ(Ask(*other, Start(), 9), DownloadReply(2, Succeeded));
    EXPECT_EQ(Ask(*other, Block(0, TBuffer(100, 1), true), 9), DownloadReply(3, Succeeded));
    // Here the client leaves by itself; the server learns of it through the socket, so the test
    // pumps until the count drops.
    other->Close();
    EXPECT_TRUE(PumpSockets([&] { return Server->ReceivedBytes() == 0; }));
    EXPECT_TRUE(PumpSockets([&] { return Server->ClientCount() == 0; }));
}

TEST_F(DownloadServerTest, QueriesAndOptions)
{
    // The cases share one connection and run in order, since options set by one are read by the
    // next. Versions sit in the top three bits: 0xE0 is 7 and gets 0x40, version 2, while 0x20 is
    // 1 and gets 0x20, the lower of the two sides. The largest block 0x40 0x06 is 0x0640 = 1600
    // bytes. The options reply holds the current word and then the mask that may be set, so
    // clearing changes the first and leaves 3 in the second.
    const struct {
        const char* what;
        TBuffer request;
        TBuffer reply;
    } cases[] = {
        {"query announcing version 7", DownloadFrame(0, {}, 0xE0), DownloadReply(0, 0x40, {0, 0})},
        {"query announcing version 1", DownloadFrame(0, {}, 0x20), DownloadReply(0, 0x20, {0, 0})},
        {"largest block", BuildFrame(ProtocolDownload, {3, 0}), BuildFrame(ProtocolDownload, {3, 0, 0x40, 0x06})},
        {"options as created", DownloadFrame(5), DownloadReply(5, Succeeded, {3, 0, 3, 0})},
        {"set every bit", DownloadFrame(6, {0xFF, 0xFF}), DownloadReply(6, Succeeded)},
        {"only the bits a client may set", DownloadFrame(5), DownloadReply(5, Succeeded, {3, 0, 3, 0})},
        {"clear them", DownloadFrame(6, {0, 0}), DownloadReply(6, Succeeded)},
        {"cleared", DownloadFrame(5), DownloadReply(5, Succeeded, {0, 0, 3, 0})},
        {"the connect protocol too", BuildFrame(ProtocolConnect, {6}), BuildFrame(ProtocolConnect, {7})},
    };
    const auto tool = Tool();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(*tool, c.request, c.reply.size()), c.reply);
    }
}

TEST_F(DownloadServerTest, UnusableMessagesCloseTheClient)
{
    // Several break off before a field they need. The short block announces 10 bytes and carries
    // one; the options have one byte of their two; the raw transfer ends after its write count.
    const std::pair<const char*, TBuffer> cases[] = {
        {"unknown command", BuildFrame(ProtocolDownload, {1, 0})},
        {"unknown sub-command", DownloadFrame(7)},
        {"no command word", BuildFrame(ProtocolDownload, {2})},
        {"download without its version", BuildFrame(ProtocolDownload, {2, 0, 0, 0})},
        {"block shorter than its count", DownloadFrame(3, {0, 0, 0, 0, 10, 0, 1, 'x'})},
        {"set options without them", DownloadFrame(6, {3})},
        {"raw transfer without its counts", BuildFrame(ProtocolDownload, {0, 0, 1, 0x50, 1, 0})},
        {"another protocol", BuildFrame(ProtocolControl, {0})},
    };
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        const auto tool = Tool();
        tool->Send(request);
        EXPECT_TRUE(tool->WaitClosed());
    }
}

TEST_F(DownloadServerTest, RawTransfersGoThroughTheBridge)
{
    LogCapture log("tavrin.download");
    // 65527 bytes read plus the 9 fixed bytes of an answer come to 65536, one more than 16 bits
    // can count, so this request fails without reaching the bridge. With 3 bytes announced and 1
    // sent, the bridge gets an empty write and the answer is still a success.
    const struct {
        const char* what;
        TBuffer request;
        std::optional<TBuffer> written; // none: no transfer at all
        std::uint16_t readCount;
        TBuffer reply;
    } cases[] = {
        {"write two, read four", RawTransfer(1, 0x50, 2, 4, {0x00, 0x1A}), TBuffer{0x00, 0x1A}, 4,
         RawReply(1, 0x50, 2, 4, 0, {0xA0, 0xA1, 0xA2, 0xA3})},
        {"read only", RawTransfer(2, 0x52, 0, 3, {}), TBuffer{}, 3, RawReply(2, 0x52, 0, 3, 0, {0xA0, 0xA1, 0xA2})},
        {"bytes announced but not sent are no write", RawTransfer(3, 0x50, 3, 0, {9}), TBuffer{}, 0, RawReply(3, 0x50, 3, 0, 0)},
        {"a chip that does not answer", RawTransfer(4, SilentChip, 1, 2, {5}), TBuffer{5}, 2, RawReply(4, SilentChip, 1, 2, 1)},
        {"more than an answer could carry", RawTransfer(5, 0x50, 0, 65527, {}), std::nullopt, 0, RawReply(5, 0x50, 0, 65527, 1)},
    };
    const auto tool = Tool();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bridge.Calls.clear();
        EXPECT_EQ(Ask(*tool, c.request, c.reply.size()), c.reply);
        ASSERT_EQ(Bridge.Calls.size(), c.written ? 1u : 0u);
        if (c.written) {
            // The frame's 4 bytes and the address's place 3 in the payload make index 7.
            EXPECT_EQ(Bridge.Calls[0].Address, c.request[7]);
            EXPECT_EQ(Bridge.Calls[0].Write, *c.written);
            EXPECT_EQ(Bridge.Calls[0].ReadCount, c.readCount);
        }
    }
    EXPECT_EQ(LogCapture::Containing({"127.0.0.1:", "writes 2 bytes to I2C address 0x50", "00 1A"}).size(), 1u);
    // The two are the first case and the silent chip, whose write is logged although it fails; the
    // empty write isn't counted.
    EXPECT_EQ(LogCapture::Containing({"writes"}).size(), 2u) << "every write is logged, nothing else";

    // What follows a transfer is answered after it.
    TBuffer both = RawTransfer(6, 0x50, 0, 1, {});
    // Both requests travel in one send. The bridge answers a turn later, so the query has to wait
    // or its reply would overtake the transfer's.
    AppendBytes(both, DownloadFrame(0));
    TBuffer replies = RawReply(6, 0x50, 0, 1, 0, {0xA0});
    AppendBytes(replies, DownloadReply(0, Succeeded, {0, 0}));
    EXPECT_EQ(Ask(*tool, both, replies.size()), replies);

    Server->SetUsbDevice(nullptr);
    EXPECT_EQ(Ask(*tool, RawTransfer(7, 0x50, 0, 0, {}), 13), RawReply(7, 0x50, 0, 0, 1)) << "without a device nothing succeeds";
}
