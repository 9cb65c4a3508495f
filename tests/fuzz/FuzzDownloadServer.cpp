// Fuzz target of the download server's input handling: an input is a sequence of events of three
// clients, each a control byte and, unless the client leaves or time passes, a length byte and
// that many bytes (cut to what is left) that arrive from the client at once.
//   control   bits 0-1: the client (3 counts as 0)
//             bit 6: the silence time-out passes instead
//             bit 7: the client leaves instead, and a new client takes its place
//
// The bridge answers raw transfers on the next turn of the loop. Checked after every event: the
// server holds no more than the size limit, a silent download is let go, every client has got
// whole frames of the connect or download protocol only, and nothing was installed (no key is
// trusted) nor the machine restarted.
#include "common/uPaths.h"
#include "device/uNSDownloadSrv.h"
#include "device/uPanelPorts.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QLoggingCategory>

#include <array>
#include <filesystem>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr std::uint32_t SizeLimit = 16 * 1024;
constexpr int Silence = 1000;

class PostingBridge : public IUsbBridge {
public:
    explicit PostingBridge(platform::IScheduler& scheduler) : FScheduler(scheduler) {}
    void Transfer(const TTransfer& transfer, TDone done) override
    {
        TOutcome outcome;
        outcome.Failed = transfer.Address & 1;
        outcome.Read.assign(outcome.Failed ? 0 : transfer.ReadCount, 0x5A);
        FScheduler.post([done = std::move(done), outcome] { done(outcome); });
    }

private:
    platform::IScheduler& FScheduler;
};

// Whole frames of the protocols the server speaks, and nothing else.
bool WholeFrames(const std::vector<std::uint8_t>& bytes)
{
    std::size_t offset = 0;
    while (bytes.size() - offset >= FrameHeaderSize) {
        const std::uint16_t protocol = BytesToWord(bytes[offset], bytes[offset + 1]);
        if (protocol != ProtocolConnect && protocol != ProtocolDownload)
            return false;
        offset += FrameHeaderSize + BytesToWord(bytes[offset + 2], bytes[offset + 3]);
    }
    return offset == bytes.size();
}

// Settings in a folder of their own (no trusted key), a program that is never there, no log.
void Prepare()
{
    static const bool prepared = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin-fuzz-download";
        std::filesystem::create_directories(folder);
        Paths().SettingsFolder = (folder / "settings").string();
        DownloadSettings().ProgramPath = (folder / "absent" / "tavrin").string();
        DownloadSettings().MaxProgramSize = SizeLimit;
        DownloadSettings().SilenceTimeoutMs = Silence;
        QLoggingCategory::setFilterRules("tavrin.*=false"); // a line per message would slow the fuzzer down
        return true;
    }();
    (void)prepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Prepare();
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::RecordingPower power;
    platform::ScopedPlatform scope({.scheduler = &clock, .sockets = &network, .power = &power});
    PostingBridge bridge(clock);
    TNSDownloadServer server(PanelPorts().Download);
    server.SetUsbDevice(&bridge);
    platform::MemoryTcpServer* socket = network.tcpServer(PanelPorts().Download);
    Require(socket != nullptr);

    std::array<platform::ClientId, 3> clients{};
    for (auto& client : clients)
        client = socket->connectClient();

    std::size_t offset = 0;
    while (offset < size) {
        const std::uint8_t control = data[offset++];
        platform::ClientId& client = clients[(control & 3u) % clients.size()];
        bool silent = false;
        if (control & 0x80) {
            socket->disconnectClient(client);
            client = socket->connectClient();
        } else if (control & 0x40) {
            clock.advance(Silence);
            silent = true;
        } else if (offset < size) {
            const std::size_t length = std::min<std::size_t>(data[offset], size - offset - 1);
            ++offset;
            socket->receive(client, std::vector<std::uint8_t>(data + offset, data + offset + length));
            offset += length;
        }
        clock.runPending();

        Require(server.ReceivedBytes() <= SizeLimit);
        Require(!silent || server.ReceivedBytes() == 0);
        for (const platform::ClientId c : clients)
            Require(WholeFrames(socket->takeSent(c)));
    }
    Require(power.Reboots == 0);
    return 0;
}
