// Fuzz target of the network configuration service's datagrams: an input is a sequence of
// datagrams, each a two-byte word (most significant byte first) whose low 11 bits are the
// datagram's length (cut to what is left), and the datagram's bytes.
//
// Every datagram the service takes (1 to 1025 bytes) gets one answer, made of complete items and
// fitting one datagram; a longer one gets none. A plain model counts the address changes a
// datagram may make: a settings item of 12 bytes after the panel's own MAC address in the same
// request.
#include "device/uPanelPorts.h"
#include "settings/uVekNetconfig.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <algorithm>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const TMacAddress PanelMac{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
constexpr std::size_t LongestRequest = 1025;
constexpr std::size_t LongestAnswer = 65507;
const char* const Sender = "10.0.0.7";
constexpr std::uint16_t SenderPort = 4000;

class FixedNetwork : public INetconfigNetwork {
public:
    std::size_t Changes = 0;

    bool HasPanelAdapter() override { return true; }
    TMacAddress MacAddress() override { return PanelMac; }
    TOctets Address() override { return {10, 0, 0, 5}; }
    TOctets Mask() override { return {255, 0, 0, 0}; }
    TOctets Gateway() override { return {10, 0, 0, 1}; }
    void SetStaticAddress(const std::string&, const std::string&, const std::string&) override { ++Changes; }
};

// Calls visit(tag, value, length) for every item, each value cut to what is left.
template <typename Visit>
void Items(const std::uint8_t* bytes, std::size_t count, Visit visit)
{
    std::size_t at = 0;
    while (at + 4 <= count) {
        const std::size_t length = std::min<std::size_t>(BytesToWord(bytes[at + 2], bytes[at + 3]), count - at - 4);
        if (!visit(BytesToWord(bytes[at], bytes[at + 1]), bytes + at + 4, length))
            return;
        at += 4 + length;
    }
}

std::size_t ExpectedChanges(const TBuffer& datagram)
{
    std::size_t changes = 0;
    Items(datagram.data(), datagram.size(), [&](std::uint16_t tag, const std::uint8_t* value, std::size_t length) {
        if (tag != 3)
            return true;
        bool named = false;
        Items(value, length, [&](std::uint16_t item, const std::uint8_t* bytes, std::size_t size) {
            if (item == 5) {
                named = size == PanelMac.size() && std::equal(PanelMac.begin(), PanelMac.end(), bytes);
                return named;
            }
            changes += item == 14 && named && size == 12;
            return true;
        });
        return true;
    });
    return changes;
}

// Complete items from the first byte to the last, none cut; so are the items inside the answers
// to item requests (2) and to extra item requests (23).
bool WellFormed(const std::uint8_t* bytes, std::size_t count, bool outer)
{
    std::size_t at = 0;
    while (at + 4 <= count) {
        const std::uint16_t tag = BytesToWord(bytes[at], bytes[at + 1]);
        const std::size_t length = BytesToWord(bytes[at + 2], bytes[at + 3]);
        if (at + 4 + length > count)
            return false;
        if (outer && (tag == 2 || tag == 23) && !WellFormed(bytes + at + 4, length, false))
            return false;
        at += 4 + length;
    }
    return at == count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::ScopedPlatform scope(&clock, &network, nullptr);
    FixedNetwork adapter;
    TNetconfig netconfig(adapter);
    netconfig.SetProgramFile("/opt/panel/tavrin");
    Require(netconfig.OpenConfigSocket(PanelPorts().Config, ""));
    platform::MemoryUdpServer* socket = network.udpServer(PanelPorts().Config);
    Require(socket != nullptr);

    std::size_t offset = 0;
    while (size - offset >= 2) {
        const std::size_t length = std::min<std::size_t>(BytesToWord(data[offset], data[offset + 1]) & 0x7FFu, size - offset - 2);
        offset += 2;
        // A datagram of its own, so reading past its end is caught.
        const TBuffer datagram(data + offset, data + offset + length);
        offset += length;

        const std::size_t sentBefore = network.sentDatagrams().size();
        const std::size_t changesBefore = adapter.Changes;
        socket->receive(datagram, Sender, SenderPort);
        const auto sent = network.sentDatagrams();
        const bool taken = !datagram.empty() && datagram.size() <= LongestRequest;
        Require(sent.size() - sentBefore == (taken ? 1u : 0u));
        Require(adapter.Changes - changesBefore == (taken ? ExpectedChanges(datagram) : 0u));
        if (!taken)
            continue;
        const TBuffer& answer = sent.back().bytes;
        Require(sent.back().to == std::string(Sender) + ":" + std::to_string(SenderPort));
        Require(answer.size() <= LongestAnswer && WellFormed(answer.data(), answer.size(), true));
    }
    return 0;
}
