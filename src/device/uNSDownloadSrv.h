#pragma once
// The panel's download server: a service tool installs new application software over the
// network and reads and writes the chips behind the control surface's I2C bridge. It answers the
// connect protocol like the connect server, and the download protocol, whose fields are least
// significant byte first.
//
// One download at a time: the blocks belong to the client that started it (or sent its first
// block); other clients are refused until it finishes, leaves or falls silent. The received
// program takes the panel's program's place only when it is whole, carries the maker's marker
// and a signature of a key the panel trusts; it is staged and replaces the program at the next
// start.

#include "device/uNSConnectSrv.h"

#include "platform/Scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The control surface's I2C bridge as the download server uses it.
class IUsbBridge {
public:
    struct TTransfer {
        std::uint8_t Address = 0;
        TBuffer Write;               // written first, when not empty
        std::uint16_t ReadCount = 0; // then read, when not 0
    };
    struct TOutcome {
        bool Failed = true;
        TBuffer Read; // ReadCount bytes when it did not fail
    };
    using TDone = std::function<void(const TOutcome& outcome)>;

    virtual ~IUsbBridge() = default;
    // Writes, then reads, with the temperature poll paused meanwhile. done runs later on the main
    // thread, unless the bridge is gone by then; without a device the transfer fails.
    virtual void Transfer(const TTransfer& transfer, TDone done) = 0;
};

struct TDownloadSettings {
    // The running program, which a download replaces; empty: this process's program.
    std::string ProgramPath;
    // The largest program a client may send.
    std::uint32_t MaxProgramSize = 256u * 1024 * 1024;
    // A client that sends nothing this long in the middle of its download is dropped.
    int SilenceTimeoutMs = 60000;
};

// The program fills it from its options before the server is created; tests point it elsewhere.
TDownloadSettings& DownloadSettings();

class TNSDownloadServer : public TNSConnectServer {
public:
    // Listens on the port at PanelPorts().ListenAddress.
    explicit TNSDownloadServer(std::uint16_t port);

    // The bridge for raw transfers; null: none (raw transfers fail). Not owned.
    void SetUsbDevice(IUsbBridge* device) { FUsbDevice = device; }
    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;
    void Send(std::uint16_t protocol, const TBuffer& payload) override;
    // Assembles the received blocks and stages them as the program that replaces the one at the
    // path at its next start; false when the blocks do not form one whole program, or it is
    // refused or cannot be written.
    bool WriteProgramFile(const std::string& programPath);

    std::uint16_t Options() const { return FOptions; }
    // Bytes of the download in progress held in memory.
    std::size_t ReceivedBytes() const { return FReceivedBytes; }

    // Raised on the main thread with the text to show the operator when a received program is
    // refused ("Remote download failed! Software is corrupt.").
    std::function<void(const std::string& text)> OnFailure;
    // Whether the program's operating system requirement is met, the required version when it is
    // not; unset: every program's is met.
    std::function<bool(const TBuffer& program, std::string& required)> CheckOSVersion;

protected:
    void ClientGone(platform::ClientId client) override;

private:
    // What a client sent while its raw transfer was under way; handled in order once it is done.
    struct TWaitingInput {
        bool Pending = true;
        std::deque<std::pair<std::uint16_t, TBuffer>> Messages;
        std::size_t Bytes = 0;
    };

    const std::uint8_t FMaxVersion = 2;
    std::uint16_t FOptions = 3;
    const std::uint16_t FOptionMask = 3;
    // Received data, one buffer per run of contiguous blocks, and where each run starts.
    TBuffers FBlocks;
    std::vector<std::uint32_t> FBlockOffsets;
    bool FReady = true;
    IUsbBridge* FUsbDevice = nullptr;

    // The client whose download the blocks are; 0: none in progress.
    platform::ClientId FOwner = 0;
    // The size its start announced, when it did.
    std::optional<std::uint32_t> FAnnouncedSize;
    std::size_t FReceivedBytes = 0;
    std::unique_ptr<platform::ITimer> FSilenceTimer;
    // Clients with a raw transfer under way, and what they sent since.
    std::map<platform::ClientId, TWaitingInput> FTransferring;
    // The client whose waiting messages are being handled; their answers go to it.
    platform::ClientId FReplaying = 0;
    // Lets a transfer's answer that arrives after the server is gone find that out.
    std::shared_ptr<TNSDownloadServer*> FSelf = std::make_shared<TNSDownloadServer*>(this);

    platform::ClientId Client() const;
    void HandleDownloadMessage(const TBuffer& payload);
    void RawUsbTransfer(const TBuffer& payload);
    void TransferDone(platform::ClientId client, const TBuffer& header, const IUsbBridge::TOutcome& outcome);
    void HandleWaiting(platform::ClientId client);
    void Download(const TBuffer& payload);
    void Query(const TBuffer& payload);
    void Start(const TBuffer& payload);
    void DataBlock(const TBuffer& payload);
    void Finish(const TBuffer& payload);
    void GetOptions(const TBuffer& payload);
    void SetOptions(const TBuffer& payload);
    void ReplyDownload(std::uint8_t subCommand, const TBuffer& payload, std::uint8_t result, const TBuffer& data = {});

    std::uint8_t StatusByte(const TBuffer& payload, std::uint8_t result) const;
    bool StoreBlock(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count);
    bool AssembleProgram(TBuffer& program);
    void BeginDownload(platform::ClientId client, std::optional<std::uint32_t> announcedSize);
    void DropDownload();
    void DropSilentClient();
};
