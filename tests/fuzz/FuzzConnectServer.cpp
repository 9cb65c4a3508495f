// Fuzz target of the connect server's input handling: an input is a sequence of events of three
// clients, each a control byte and, unless the client leaves, a length byte and that many bytes
// (cut to what is left) that arrive from the client at once.
//   control   bits 0-1: the client (3 counts as 0)
//             bit 7: the client leaves instead, and a new client takes its place
//
// Each client is checked against a plain model of its own: the bytes it has held back, the
// replies it must have got, and whether the server has closed it. A frame the server cannot use
// ends that client and no other.
#include "device/uNSConnectSrv.h"
#include "device/uPanelPorts.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <array>
#include <optional>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

TBuffer PortReply(std::uint16_t port) { return {2, 1, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)}; }

// The reply to one complete frame, or none when the frame ends the client.
std::optional<TBuffer> ExpectedReply(std::uint16_t protocol, const std::uint8_t* payload, std::size_t length)
{
    if (protocol != 1 || length == 0)
        return std::nullopt;
    switch (payload[0]) {
    case 1:
        if (length < 3)
            return std::nullopt;
        if (payload[2] == 1 || payload[2] == 5)
            return PortReply(payload[2] == 1 ? PanelPorts().Connect : PanelPorts().Download);
        return TBuffer{2, 0};
    case 3:
        if (length < 4 || length < 4u + payload[3])
            return std::nullopt;
        return TBuffer{4, 0};
    case 6:
        return TBuffer{7};
    default:
        return std::nullopt;
    }
}

struct TClientModel {
    platform::ClientId Id = 0;
    TBuffer Held;
    TBuffer Expected; // replies not yet taken from the server's double
    bool Open = true;

    void Arrive(const TBuffer& bytes)
    {
        AppendBytes(Held, bytes);
        std::size_t offset = 0;
        while (Held.size() - offset >= 4) {
            const std::uint8_t* frame = Held.data() + offset;
            const std::size_t length = BytesToWord(frame[2], frame[3]);
            if (Held.size() - offset - 4 < length)
                break;
            const auto reply = ExpectedReply(BytesToWord(frame[0], frame[1]), frame + 4, length);
            if (!reply) {
                Held.clear();
                Open = false;
                return;
            }
            AppendBytes(Expected, BuildFrame(1, *reply));
            offset += 4 + length;
        }
        Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(offset));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::ScopedPlatform scope(&clock, &network, nullptr);
    TNSConnectServer server(PanelPorts().Connect);
    platform::MemoryTcpServer* socket = network.tcpServer(PanelPorts().Connect);
    Require(socket != nullptr);

    std::array<TClientModel, 3> clients;
    for (auto& client : clients)
        client.Id = socket->connectClient();

    std::size_t offset = 0;
    while (offset < size) {
        const std::uint8_t control = data[offset++];
        TClientModel& client = clients[(control & 3u) % clients.size()];
        if (control & 0x80) {
            socket->disconnectClient(client.Id);
            client = TClientModel{};
            client.Id = socket->connectClient();
        } else if (offset < size) {
            const std::size_t length = std::min<std::size_t>(data[offset], size - offset - 1);
            ++offset;
            const TBuffer bytes(data + offset, data + offset + length);
            offset += length;
            socket->receive(client.Id, bytes);
            if (client.Open)
                client.Arrive(bytes);
        }
        clock.runPending();

        std::size_t open = 0;
        for (auto& c : clients) {
            Require(socket->takeSent(c.Id) == c.Expected);
            c.Expected.clear();
            Require(socket->clientOpen(c.Id) == c.Open);
            Require(server.HeldBack(c.Id) == c.Held.size());
            Require(c.Held.size() <= MaxHeldBackBytes);
            open += c.Open;
        }
        Require(server.ClientCount() == open); // the state of every client that went is gone
    }
    return 0;
}
