#include "device/uNSDiscoverSrv.h"

#include "common/uDeviceText.h"
#include "device/uPanelPorts.h"
#include "model/uNSName.h"
#include "transport/uNSAbstract.h"
#include "transport/uNSConnect.h"

#include "platform/Platform.h"

#include <arpa/inet.h>

#include <array>

namespace {

constexpr std::uint8_t AnyDeviceType = 0;
// Longest text a length byte can announce.
constexpr std::size_t MaxTextLength = 255;
// [1] [type] [name length]: a name request before its name.
constexpr std::size_t RequestSizeWithoutName = 3;

using TOctets = std::array<std::uint8_t, 4>;

TOctets AdapterOctets()
{
    platform::AdapterInfo adapter;
    TOctets octets{};
    if (FindAdapter(adapter, "169.254.", true) || FindAdapter(adapter, "", true))
        inet_pton(AF_INET, adapter.IpAddress.c_str(), octets.data()); // leaves 0s when not dotted
    return octets;
}

} // namespace

std::uint8_t AdapterOctet(int n) { return n >= 1 && n <= 4 ? AdapterOctets()[static_cast<std::size_t>(n - 1)] : 0; }

TNSDiscoverServer::TNSDiscoverServer(std::uint16_t port)
    : TUDPServer(port, PanelPorts().ListenAddress),
      FComputerName(platform::Identity().computerName().substr(0, MaxTextLength))
{
}

void TNSDiscoverServer::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolName) {
        TUDPServer::HandleMessage(protocol, payload);
        return;
    }
    if (!payload.empty() && payload[0] == NameRequest)
        AnswerRequest(payload);
}

void TNSDiscoverServer::AnswerRequest(const TBuffer& payload)
{
    // A request too short for its type and name length, or whose name runs past its end, does
    // not say whom it asks for: it gets no answer. A request that ends right after its name
    // carries that name like one with bytes behind it.
    if (payload.size() < RequestSizeWithoutName)
        return;
    const std::uint8_t type = payload[1];
    const std::size_t nameLength = payload[2];
    if (payload.size() < RequestSizeWithoutName + nameLength)
        return;
    const bool named = nameLength == 0 ||
                       DeviceTextToUtf8(payload.data() + RequestSizeWithoutName, nameLength) == FComputerName;
    if (!named || (type != AnyDeviceType && type != PanelDeviceType))
        return;
    const TBuffer name = Utf8ToDeviceText(FComputerName);
    TBuffer answer{NameAnswer, PanelDeviceType, static_cast<std::uint8_t>(name.size())};
    AppendBytes(answer, name);
    const TOctets address = AdapterOctets();
    answer.insert(answer.end(), address.begin(), address.end());
    AppendBytes(answer, WordToBytes(PanelPorts().Connect));
    Send(ProtocolName, answer);
}
