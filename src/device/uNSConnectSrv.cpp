#include "device/uNSConnectSrv.h"

#include "common/uAssert.h"
#include "device/uPanelPorts.h"
#include "transport/uNSConnect.h"

#include <algorithm>

namespace {

// [1] [protocol: 2]
constexpr std::size_t PortRequestSize = 3;
// [3] [protocol: 2] [text length]: a connect request up to its text.
constexpr std::size_t ConnectRequestSizeWithoutText = 4;

// A message too short for the fields the server reads is as unusable as an unknown one: the
// client's connection is closed.
void RequireSize(const TBuffer& payload, std::size_t size)
{
    if (payload.size() < size)
        NS_FAULT("Truncated cmdid %u in nsconnect", static_cast<unsigned>(payload[0]));
}

} // namespace

TNSConnectServer::TNSConnectServer(std::uint16_t port) : TTCPServer(port, PanelPorts().ListenAddress) {}

void TNSConnectServer::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolConnect) {
        TTCPServer::HandleMessage(protocol, payload);
        return;
    }
    if (payload.empty())
        NS_FAULT("Empty message in nsconnect");
    switch (payload[0]) {
    case ConnectPortRequest:
        AnswerPortRequest(payload);
        break;
    case ConnectRequest:
        AnswerConnectRequest(payload);
        break;
    case ConnectKeepAliveRequest:
        Send(ProtocolConnect, {ConnectKeepAliveAnswer});
        break;
    default:
        NS_FAULT("Unknown cmdid %u in nsconnect", static_cast<unsigned>(payload[0]));
    }
}

void TNSConnectServer::AnswerPortRequest(const TBuffer& payload)
{
    RequireSize(payload, PortRequestSize);
    // Only the low byte of the requested protocol counts: 0x0105 asks for the download port.
    const std::uint8_t requested = payload[2];
    TBuffer reply{ConnectPortReply};
    if (requested == ProtocolConnect || requested == ProtocolDownload) {
        reply.push_back(1);
        AppendBytes(reply, WordToBytes(requested == ProtocolConnect ? PanelPorts().Connect : PanelPorts().Download));
    } else {
        reply.push_back(0);
    }
    Send(ProtocolConnect, reply);
}

void TNSConnectServer::AnswerConnectRequest(const TBuffer& payload)
{
    // [3] [protocol: 2] [text length L] [L characters, not used] [device type, skipped] [level].
    // The text must be there whole; a missing level asks for 0.
    RequireSize(payload, ConnectRequestSizeWithoutText);
    const std::size_t textLength = payload[3];
    RequireSize(payload, ConnectRequestSizeWithoutText + textLength);
    const std::size_t levelAt = ConnectRequestSizeWithoutText + textLength + 1;
    const std::uint8_t level = levelAt < payload.size() ? payload[levelAt] : 0;
    Send(ProtocolConnect, {ConnectReply, std::min(level, FMaxLevel)});
}
