// Fuzz target of the discovery server's input handling: an input is a sequence of datagrams, each
// a two-byte word (most significant byte first) and the datagram's bytes. The word's low 15 bits
// are the datagram's length (cut to what is left), its top bit picks one of two senders.
//
// Every datagram is checked against a plain model: each complete frame up to the first one of
// another protocol is looked at, an incomplete frame ends the datagram, and each request for
// this panel gets the one answer there is, sent to that datagram's sender.
#include "device/uNSDiscoverSrv.h"
#include "device/uPanelPorts.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const std::string PanelName = "Vek-1234";
const char* const Senders[] = {"10.0.0.7", "10.0.0.8"};
constexpr std::uint16_t SenderPort = 4000;

bool AsksForThisPanel(const std::uint8_t* payload, std::size_t length)
{
    if (length < 3 || payload[0] != 1 || (payload[1] != 0 && payload[1] != 5))
        return false;
    const std::size_t nameLength = payload[2];
    return length >= 3 + nameLength &&
           (nameLength == 0 || std::string(payload + 3, payload + 3 + nameLength) == PanelName);
}

std::size_t ExpectedAnswers(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t answers = 0;
    std::size_t offset = 0;
    while (count - offset >= 4) {
        const std::uint8_t* frame = bytes + offset;
        const std::size_t length = frame[2] * 256u + frame[3];
        if (count - offset - 4 < length || frame[0] != 0 || frame[1] != ProtocolName)
            break; // incomplete, or a fault that drops the rest
        answers += AsksForThisPanel(frame + 4, length);
        offset += 4 + length;
    }
    return answers;
}

TBuffer TheAnswer()
{
    TBuffer payload{2, 5, static_cast<std::uint8_t>(PanelName.size())};
    AppendBytes(payload, StringToBytes(PanelName));
    AppendBytes(payload, {10, 0, 0, 5});
    AppendBytes(payload, WordToBytes(PanelPorts().Connect));
    return BuildFrame(ProtocolName, payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::AdapterInfo adapter;
    adapter.IpAddress = "10.0.0.5";
    platform::FixedAdapterSource adapters({adapter});
    platform::FixedIdentity identity(PanelName);
    platform::ScopedPlatform scope(&clock, &network, &adapters, &identity);
    TNSDiscoverServer server(PanelPorts().Discover);
    platform::MemoryUdpServer* socket = network.udpServer(PanelPorts().Discover);
    Require(socket != nullptr);
    const TBuffer answer = TheAnswer();

    std::size_t offset = 0;
    while (size - offset >= 2) {
        const std::uint16_t word = BytesToWord(data[offset], data[offset + 1]);
        offset += 2;
        const std::size_t length = std::min<std::size_t>(word & 0x7FFFu, size - offset);
        const std::string sender = Senders[word >> 15];
        // A datagram of its own, so reading past its end is caught.
        const TBuffer datagram(data + offset, data + offset + length);
        offset += length;

        const std::size_t before = network.sentDatagrams().size();
        socket->receive(datagram, sender, SenderPort);
        const auto sent = network.sentDatagrams();
        Require(sent.size() - before == ExpectedAnswers(datagram.data(), datagram.size()));
        for (std::size_t i = before; i < sent.size(); ++i) {
            Require(sent[i].to == sender + ":" + std::to_string(SenderPort));
            Require(sent[i].bytes == answer);
        }
    }
    return 0;
}
