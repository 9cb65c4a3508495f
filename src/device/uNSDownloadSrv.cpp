/*
 * Serves the download protocol on top of the connect server: raw I2C transfers, a block size
 * question, and a program that arrives in blocks tagged with offsets. HandleMessage is the entry;
 * it queues a message behind the sender's own unfinished raw transfer or dispatches it by command.
 * Start, or a first data block, claims the single download, StoreBlock collects the bytes, and
 * Finish joins them, stages the result and lets go of the claim. Handlers ask Client() for the
 * sender, so they serve live input and messages replayed by HandleWaiting alike.
 */
#include "device/uNSDownloadSrv.h"

#include "common/uAssert.h"
#include "common/uProgramInstaller.h"
#include "common/uSystemHelpers.h"

#include "platform/Platform.h"

#include <QLoggingCategory>

#include <algorithm>
#include <numeric>

namespace {

Q_LOGGING_CATEGORY(lcDownload, "tavrin.download")

enum : std::uint16_t { CommandRawTransfer = 0, CommandDownload = 2, CommandBlockSize = 3 };
enum : std::uint8_t { SubQuery = 0, SubStart = 2, SubDataBlock = 3, SubFinish = 4, SubGetOptions = 5, SubSetOptions = 6 };
enum : std::uint8_t { ResultSuccess = 0, ResultFailure = 1 };

// Bit 0 of the options: restart the machine after a successful download.
constexpr std::uint16_t RestartOption = 1;
// The answer to command 3.
constexpr std::uint16_t BlockSize = 1600;

// [0 0] [tag] [address] [w: 2] [r: 2] [not used], then the w bytes to write.
constexpr std::size_t RawTransferHeaderSize = 9;
// The raw transfer's answer repeats the request up to its counts.
constexpr std::size_t RawTransferEchoSize = 8;
// The status follows the eight echoed bytes; bytes that were read follow from index 9.
constexpr std::size_t RawTransferStatusAt = 8;
// [2 0] [sub-command] [not used] [version], then the sub-command's fields.
constexpr std::size_t DownloadHeaderSize = 5;
// The top three bits of this byte carry the version; StatusByte shifts them down.
constexpr std::size_t VersionAt = 4;
constexpr std::size_t FieldsAt = 5;
// A start may announce the program's size after the version byte.
constexpr std::size_t AnnouncedStartSize = FieldsAt + 4;
// [offset: 4] [count: 2] [acknowledge] after the header, then the data.
constexpr std::size_t DataBlockHeaderSize = FieldsAt + 7;
constexpr std::size_t SetOptionsSize = FieldsAt + 2;
// Bounds a raw transfer's answer, which is nine bytes plus the data: a read of 65526 bytes still
// fits, one of 65527 does not.
constexpr std::size_t LargestPayload = 0xFFFF;
// What a client may send while its raw transfer is under way: as much as one incomplete frame.
constexpr std::size_t MaxWaitingBytes = MaxHeldBackBytes;

const char CorruptText[] = "Remote download failed! Software is corrupt.";
const char OsVersionText[] = "Remote download failed! Incorrect OS version! OS version required: ";

// A message too short for the fields the server reads cannot be used: the client is closed.
void RequireSize(const TBuffer& payload, std::size_t size)
{
    // Callers index the payload right after this check, so the fault must not return.
    // HandleMessage has already made sure of two bytes, which makes payload[0] readable here.
    if (payload.size() < size)
        NS_FAULT("Truncated cmdid %u in nsdownload", static_cast<unsigned>(payload[0]));
}

std::string ProgramPath()
{
    const std::string& path = DownloadSettings().ProgramPath;
    return path.empty() ? RunningProgramPath() : path;
}

} // namespace

// The silence timeout is read once, when the server is constructed; the size limit and the program
// path are read at each use, so later changes to those two reach a running server.
TDownloadSettings& DownloadSettings()
{
    static TDownloadSettings settings;
    return settings;
}

TNSDownloadServer::TNSDownloadServer(std::uint16_t port)
    : TNSConnectServer(port), FSilenceTimer(platform::Scheduler().createTimer(DownloadSettings().SilenceTimeoutMs))
{
    // The timer belongs to this object, so the plain this is enough here. A raw transfer's
    // callback is handed to the bridge instead and goes through FSelf.
    FSilenceTimer->OnTimer = [this] { DropSilentClient(); };
}

// During a replay the sender is the client whose queue is being worked off, whatever
// CurrentClient() says. 0 means no replay, so no real client may have the id 0.
platform::ClientId TNSDownloadServer::Client() const { return FReplaying != 0 ? FReplaying : CurrentClient(); }

// Overridden so that whatever answers through Send while queued messages are replayed reaches the
// replayed client.
void TNSDownloadServer::Send(std::uint16_t protocol, const TBuffer& payload)
{
    if (FReplaying != 0)
        SendTo(FReplaying, protocol, payload);
    else
        TNSConnectServer::Send(protocol, payload);
}

void TNSDownloadServer::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    const platform::ClientId client = Client();
    // Any message of the owner counts as a sign of life, also one of another protocol or one that
    // is about to be queued. Switching the timer off and on starts its interval afresh.
    if (client == FOwner) {
        FSilenceTimer->setEnabled(false);
        FSilenceTimer->setEnabled(true);
    }
    // Answers go out in the order of the requests: whatever follows a raw transfer waits for it.
    if (const auto transferring = FTransferring.find(client); transferring != FTransferring.end() && transferring->second.Pending) {
        // The limit counts payload bytes, and a message that exactly reaches it is still kept. The
        // protocol is stored too, because connect messages have to wait their turn as well.
        TWaitingInput& waiting = transferring->second;
        if (waiting.Bytes + payload.size() > MaxWaitingBytes)
            NS_FAULT("Too much input during a raw transfer in nsdownload");
        waiting.Messages.emplace_back(protocol, payload);
        waiting.Bytes += payload.size();
        return;
    }
    if (protocol != ProtocolDownload) {
        TNSConnectServer::HandleMessage(protocol, payload);
        return;
    }
    // The command word takes two bytes, which must exist before they are indexed.
    if (payload.size() < 2)
        NS_FAULT("Empty message in nsdownload");
    const std::uint16_t command = BytesToWordLE(payload[0], payload[1]);
    switch (command) {
    case CommandRawTransfer:
        RawUsbTransfer(payload);
        break;
    case CommandDownload:
        Download(payload);
        break;
    case CommandBlockSize: {
        // The answer is the command and then the size, both low byte first: 1600 is 0x0640, so the
        // bytes are 03 00 40 06.
        TBuffer reply = WordToBytesLE(CommandBlockSize);
        AppendBytes(reply, WordToBytesLE(BlockSize));
        Send(ProtocolDownload, reply);
        break;
    }
    default:
        NS_FAULT("Unknown cmdid %u in nsdownload", static_cast<unsigned>(command));
    }
}

// --- Raw transfers over the bridge ----------------------------------------------------------------

void TNSDownloadServer::RawUsbTransfer(const TBuffer& payload)
{
    RequireSize(payload, RawTransferHeaderSize);
    // The echo lets the client match the answer to its request by the tag. TransferDone also takes
    // the requested read count from it, so it must keep all eight bytes.
    const TBuffer echo(payload.begin(), payload.begin() + RawTransferEchoSize);
    IUsbBridge::TTransfer transfer;
    transfer.Address = payload[3];
    // With the counts 02 00 and 04 00 followed by the unused byte and two data bytes, the payload
    // is 9 + 2 = 11 bytes long: two bytes are written, then four are read.
    const std::uint16_t writeCount = BytesToWordLE(payload[4], payload[5]);
    transfer.ReadCount = BytesToWordLE(payload[6], payload[7]);
    // Bytes announced but not sent are no write, and no failure either.
    if (writeCount > 0 && payload.size() >= RawTransferHeaderSize + writeCount)
        transfer.Write.assign(payload.begin() + RawTransferHeaderSize, payload.begin() + RawTransferHeaderSize + writeCount);
    // A read whose bytes no answer could carry fails without a transfer.
    if (!FUsbDevice || RawTransferStatusAt + 1 + transfer.ReadCount > LargestPayload) {
        // A default outcome is a failed one, so the client gets the failure status without data.
        // Nothing is marked as pending on this path.
        TransferDone(Client(), echo, IUsbBridge::TOutcome{});
        return;
    }
    // Kept by value, because the sender is no longer the current client when the outcome arrives
    // later.
    const platform::ClientId client = Client();
    if (!transfer.Write.empty())
        qCInfo(lcDownload, "%s writes %zu bytes to I2C address 0x%02X: %s", PeerAddress(client).c_str(), transfer.Write.size(),
               transfer.Address, BufferDump(transfer.Write).c_str());
    // Marked before the transfer is handed over, so that its completion finds the entry. During a
    // replay the entry exists already and still holds the messages behind this one; they stay
    // queued.
    FTransferring[client].Pending = true;
    // The weak pointer expires with the server, and a later outcome is then dropped. The echo is
    // copied, since the payload reference does not last until then.
    FUsbDevice->Transfer(transfer, [self = std::weak_ptr<TNSDownloadServer*>(FSelf), client, echo](const IUsbBridge::TOutcome& outcome) {
        if (const auto server = self.lock())
            (*server)->TransferDone(client, echo, outcome);
    });
}

void TNSDownloadServer::TransferDone(platform::ClientId client, const TBuffer& echo, const IUsbBridge::TOutcome& outcome)
{
    const std::uint16_t readCount = BytesToWordLE(echo[6], echo[7]);
    // A read of the wrong length is a failure too: three bytes for a count of four give the
    // failure status and no data.
    const bool failed = outcome.Failed || outcome.Read.size() != readCount;
    TBuffer reply = echo;
    reply.push_back(failed ? ResultFailure : ResultSuccess);
    if (!failed)
        AppendBytes(reply, outcome.Read);
    // The client is named outright, as it may be neither the current nor the replayed one by now.
    SendTo(client, ProtocolDownload, reply);

    const auto transferring = FTransferring.find(client);
    // No entry means that the client left meanwhile, or that the request failed before a transfer
    // was started.
    if (transferring == FTransferring.end())
        return;
    transferring->second.Pending = false;
    // Handling its waiting messages already, or handling its input right now: that goes on.
    if (FReplaying == client || CurrentClient() == client) {
        // HandleWaiting looks the entry up again after each message, so it may be erased here in
        // the middle of a replay.
        if (transferring->second.Messages.empty())
            FTransferring.erase(transferring);
        return;
    }
    HandleWaiting(client);
}

void TNSDownloadServer::HandleWaiting(platform::ClientId client)
{
    // From here until the reset at the end, Client() and Send refer to this client.
    FReplaying = client;
    try {
        // The entry is looked up anew on each pass, since handling a message can erase it. A
        // replayed raw transfer sets Pending again, which ends the loop and leaves the rest for
        // that transfer's completion.
        for (auto waiting = FTransferring.find(client); waiting != FTransferring.end() && !waiting->second.Pending;
             waiting = FTransferring.find(client)) {
            if (waiting->second.Messages.empty()) {
                FTransferring.erase(waiting);
                break;
            }
            // The message is moved out and removed before it is handled, so its payload stays
            // valid even when handling it erases the entry.
            const auto [protocol, payload] = std::move(waiting->second.Messages.front());
            waiting->second.Messages.pop_front();
            waiting->second.Bytes -= payload.size();
            HandleMessage(protocol, payload);
        }
    } catch (const std::exception& e) {
        // As a fault in its input would: the client is closed, the server goes on.
        qCInfo(lcDownload) << "input dropped after a fault:" << e.what();
        // The messages still queued go with the entry; none of them is handled after the fault.
        FTransferring.erase(client);
        CloseClient(client);
    }
    // Reached after a caught fault as well. Left set, it would make later input of other clients
    // count as this client's.
    FReplaying = 0;
}

// --- Download ---------------------------------------------------------------------------------------

void TNSDownloadServer::Download(const TBuffer& payload)
{
    // StatusByte reads the version byte without a check of its own, so each answer to a
    // sub-command relies on this one.
    RequireSize(payload, DownloadHeaderSize);
    switch (payload[2]) {
    case SubQuery:
        ReplyDownload(SubQuery, payload, ResultSuccess, {0, 0});
        break;
    case SubStart:
        Start(payload);
        break;
    case SubDataBlock:
        DataBlock(payload);
        break;
    case SubFinish:
        Finish(payload);
        break;
    case SubGetOptions: {
        // Current options first, then the mask of those that can be set: the initial state answers
        // 03 00 03 00.
        TBuffer options = WordToBytesLE(FOptions);
        AppendBytes(options, WordToBytesLE(FOptionMask));
        ReplyDownload(SubGetOptions, payload, ResultSuccess, options);
        break;
    }
    case SubSetOptions:
        RequireSize(payload, SetOptionsSize);
        // Bits outside the mask are dropped: 6 is stored as 2, which turns the restart off. The
        // options belong to the server, not to a client or a download, and DropDownload leaves
        // them alone.
        FOptions = BytesToWordLE(payload[FieldsAt], payload[FieldsAt + 1]) & FOptionMask;
        ReplyDownload(SubSetOptions, payload, ResultSuccess);
        break;
    default:
        NS_FAULT("Unknown (sub)cmdid %u in MsgIdPCIDown method of nsdownload", static_cast<unsigned>(payload[2]));
    }
}

// Builds [2 0] [sub-command] [data length] [status] and the data. The length is a single byte, so
// data must not exceed 255 bytes; the callers here pass at most four.
void TNSDownloadServer::ReplyDownload(std::uint8_t subCommand, const TBuffer& payload, std::uint8_t result, const TBuffer& data)
{
    TBuffer reply = WordToBytesLE(CommandDownload);
    AppendBytes(reply, {subCommand, static_cast<std::uint8_t>(data.size()), StatusByte(payload, result)});
    AppendBytes(reply, data);
    Send(ProtocolDownload, reply);
}

std::uint8_t TNSDownloadServer::StatusByte(const TBuffer& payload, std::uint8_t result) const
{
    // The answer uses the lower of the client's version and the server's. A version byte of 0x60
    // asks for 3 and is capped at 2, so success is 0x40 and failure 0x41.
    const std::uint8_t version = std::min<std::uint8_t>(payload[VersionAt] >> 5, FMaxVersion);
    return static_cast<std::uint8_t>(version << 5 | (result & 0x1F));
}

void TNSDownloadServer::Start(const TBuffer& payload)
{
    const platform::ClientId client = Client();
    // Another client's attempt leaves the running download untouched. A second start by the owner
    // passes, and throws away what it has sent so far.
    if (FOwner != 0 && FOwner != client) {
        qCWarning(lcDownload, "%s may not start a download: another client's is under way", PeerAddress(client).c_str());
        ReplyDownload(SubStart, payload, ResultFailure);
        return;
    }
    std::optional<std::uint32_t> announced;
    // The size is optional: a start of fewer than nine bytes is accepted, and the download then
    // has no announced size to meet.
    if (payload.size() >= AnnouncedStartSize)
        announced = BytesToLongLE(payload.data() + FieldsAt);
    // A start after a refused block tells the client so, once.
    const bool wasReady = FReady;
    // This sets FReady again, which is why its old value is saved first. It also comes before the
    // size check, so a refused announcement leaves no download behind.
    DropDownload();
    if (announced && *announced > DownloadSettings().MaxProgramSize) {
        qCWarning(lcDownload, "%s announces a program of %u bytes, more than the %u allowed", PeerAddress(client).c_str(), *announced,
                  DownloadSettings().MaxProgramSize);
        ReplyDownload(SubStart, payload, ResultFailure);
        return;
    }
    // The download begins even when the answer below reports failure for an earlier refused block;
    // blocks sent from now on are stored.
    BeginDownload(client, announced);
    ReplyDownload(SubStart, payload, wasReady ? ResultSuccess : ResultFailure);
}

void TNSDownloadServer::DataBlock(const TBuffer& payload)
{
    RequireSize(payload, DataBlockHeaderSize);
    const std::uint32_t offset = BytesToLongLE(payload.data() + FieldsAt);
    const std::uint16_t count = BytesToWordLE(payload[FieldsAt + 4], payload[FieldsAt + 5]);
    const bool acknowledge = payload[FieldsAt + 6] == 1;
    // The first check makes the count readable, this one covers the data it announces: a block of
    // 1600 bytes needs a payload of 1612. Bytes beyond that are ignored.
    RequireSize(payload, DataBlockHeaderSize + count);
    const platform::ClientId client = Client();
    if (FOwner != 0 && FOwner != client) {
        if (acknowledge)
            ReplyDownload(SubDataBlock, payload, ResultFailure);
        return;
    }
    // After a refused block, blocks are dropped without an answer until the next start.
    if (!FReady)
        return;
    // A block without a start claims the download too; with no announced size, the configured
    // maximum alone limits it.
    if (FOwner == 0)
        BeginDownload(client, std::nullopt);
    // Cleared first, so that an exception while storing leaves the download refused instead of
    // ready with a block missing.
    FReady = false;
    FReady = StoreBlock(offset, payload.data() + DataBlockHeaderSize, count);
    if (acknowledge)
        ReplyDownload(SubDataBlock, payload, FReady ? ResultSuccess : ResultFailure);
}

bool TNSDownloadServer::StoreBlock(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count)
{
    // Summed in 64 bits: offset 0xFFFFFFFF with two bytes would wrap to 1 in 32 bits and pass the
    // limit.
    const std::uint64_t end = std::uint64_t{offset} + count;
    const std::uint64_t limit = FAnnouncedSize.value_or(DownloadSettings().MaxProgramSize);
    // The second condition bounds memory: blocks repeated at one offset each end within the limit,
    // yet together they could hold more than a whole program.
    if (end > limit || FReceivedBytes + count > DownloadSettings().MaxProgramSize) {
        qCWarning(lcDownload, "a block of %zu bytes at %u runs past the %llu bytes allowed: the download is refused", count, offset,
                  static_cast<unsigned long long>(limit));
        return false;
    }
    // An empty block succeeds without opening a run, so each stored run has at least one byte.
    if (count == 0)
        return true;
    // A block that continues the latest run is appended to it: offset 1600 after a run of 1600
    // bytes from 0. Any other offset opens a new run, and AssembleProgram puts the runs in order.
    if (!FBlocks.empty() && offset == FBlockOffsets.back() + std::uint64_t{FBlocks.back().size()}) {
        FBlocks.back().insert(FBlocks.back().end(), bytes, bytes + count);
    } else {
        FBlocks.emplace_back(bytes, bytes + count);
        // Both vectors grow together; index i names the same run in each.
        FBlockOffsets.push_back(offset);
    }
    FReceivedBytes += count;
    return true;
}

void TNSDownloadServer::Finish(const TBuffer& payload)
{
    const platform::ClientId client = Client();
    // Also true when no download is in progress, since the owner is then 0.
    if (FOwner != client) {
        qCWarning(lcDownload, "%s finishes a download it has not sent", PeerAddress(client).c_str());
        ReplyDownload(SubFinish, payload, ResultFailure);
        return;
    }
    if (!FReady)
        qCWarning(lcDownload, "the download from %s had a block refused: nothing is installed", PeerAddress(client).c_str());
    // After a refused block the file is not even attempted, because the data has a hole.
    const bool ok = FReady && WriteProgramFile(ProgramPath());
    // Must follow WriteProgramFile, which consumes the blocks. Whatever the outcome, the next
    // download can come from any client.
    DropDownload();
    ReplyDownload(SubFinish, payload, ok ? ResultSuccess : ResultFailure);
    // The answer is sent before the restart is requested. With the initial options the restart bit
    // is set.
    if (ok && (FOptions & RestartOption) && !RebootSystem())
        qCWarning(lcDownload, "the system refused to restart; the new program starts with the next restart");
}

bool TNSDownloadServer::WriteProgramFile(const std::string& programPath)
{
    TBuffer program;
    std::string error;
    // Starting as Refused sends a failed assembly through the same case below as a program that
    // StageProgram turns down.
    TStageResult result = TStageResult::Refused;
    if (!AssembleProgram(program)) {
        error = "the blocks do not form one whole program";
    } else if (std::string required; CheckOSVersion && !CheckOSVersion(program, required)) {
        // This refusal raises its own text with the required version and returns, so the operator
        // does not get the corrupt text as well.
        qCWarning(lcDownload, "the program from %s needs OS version %s", PeerAddress(Client()).c_str(), required.c_str());
        if (OnFailure)
            OnFailure(OsVersionText + required);
        return false;
    } else {
        result = StageProgram(programPath, program, error);
    }
    switch (result) {
    case TStageResult::Staged:
        qCInfo(lcDownload, "a program of %zu bytes from %s replaces %s at the next start", program.size(), PeerAddress(Client()).c_str(),
               programPath.c_str());
        return true;
    case TStageResult::Refused:
        qCWarning(lcDownload, "the program from %s is refused: %s", PeerAddress(Client()).c_str(), error.c_str());
        if (OnFailure)
            OnFailure(CorruptText);
        return false;
    case TStageResult::WriteFailed:
        // Only logged here, without OnFailure; the client still learns of the failure through
        // Finish.
        qCWarning(lcDownload, "the program from %s cannot be staged: %s", PeerAddress(Client()).c_str(), error.c_str());
        return false;
    }
    return false;
}

// The blocks in the order of their offsets must cover the program from its first byte to its
// last (the announced size, when there was one), each byte once.
bool TNSDownloadServer::AssembleProgram(TBuffer& program)
{
    // Indexes are sorted instead of the buffers. Runs of 1600 bytes at 3200 and of 3200 bytes at 0
    // give the order 1, 0, and size goes 0, 3200, 4800.
    std::vector<std::size_t> order(FBlocks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return FBlockOffsets[a] < FBlockOffsets[b]; });
    std::uint64_t size = 0;
    for (const std::size_t block : order) {
        // size is both the bytes covered so far and the offset the next run must have. The first
        // run must therefore start at 0, and two runs at one offset fail as an overlap.
        if (FBlockOffsets[block] != size) {
            qCWarning(lcDownload, "the block at %u leaves %s at %llu", FBlockOffsets[block],
                      FBlockOffsets[block] > size ? "a gap" : "an overlap", static_cast<unsigned long long>(size));
            return false;
        }
        size += FBlocks[block].size();
    }
    if (size == 0 || (FAnnouncedSize && size != *FAnnouncedSize)) {
        qCWarning(lcDownload, "%llu bytes arrived of the %u announced", static_cast<unsigned long long>(size), FAnnouncedSize.value_or(0));
        return false;
    }
    if (order.size() == 1) {
        // Moves the usual single run out without a copy. The blocks are used up afterwards, so a
        // second assembly needs a new download.
        program = std::move(FBlocks.front());
        return true;
    }
    program.reserve(size);
    for (const std::size_t block : order) {
        AppendBytes(program, FBlocks[block]);
        // Swapping with an empty buffer frees each run as soon as it is copied; clear() would keep
        // its memory while the full program is already reserved.
        TBuffer().swap(FBlocks[block]);
    }
    return true;
}

// --- Who the download belongs to ----------------------------------------------------------------------

void TNSDownloadServer::BeginDownload(platform::ClientId client, std::optional<std::uint32_t> announcedSize)
{
    FOwner = client;
    FAnnouncedSize = announcedSize;
    FReady = true;
    // Armed at once, so a client that starts and then sends nothing is dropped too.
    FSilenceTimer->setEnabled(true);
    qCInfo(lcDownload, "a download from %s begins", PeerAddress(client).c_str());
}

void TNSDownloadServer::DropDownload()
{
    // The swap returns the memory, which clear() would hold on to.
    TBuffers().swap(FBlocks);
    FBlockOffsets.clear();
    FReceivedBytes = 0;
    // A refusal ends with its download; the next one starts ready.
    FReady = true;
    FOwner = 0;
    FAnnouncedSize.reset();
    FSilenceTimer->setEnabled(false);
}

void TNSDownloadServer::DropSilentClient()
{
    // Saved because DropDownload resets the owner. Dropping before closing also means that a
    // ClientGone caused by the close finds no download left to drop.
    const platform::ClientId client = FOwner;
    qCWarning(lcDownload, "%s has sent nothing for %d ms in the middle of its download: it is dropped", PeerAddress(client).c_str(),
              FSilenceTimer->interval());
    DropDownload();
    CloseClient(client);
}

void TNSDownloadServer::ClientGone(platform::ClientId client)
{
    // An outcome that arrives after this finds no entry in TransferDone, so nothing is replayed
    // for a client that has left.
    FTransferring.erase(client);
    if (client == FOwner) {
        qCInfo(lcDownload, "the client of the download has left: its data is dropped");
        DropDownload();
    }
}
