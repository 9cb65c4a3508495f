#include "transport/uNSSockets.h"

#include "common/uAssert.h"

#include "platform/Platform.h"

#include <QLoggingCategory>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcServers, "tavrin.servers")

void Listen(platform::IListener& server, const char* kind, const std::string& address, std::uint16_t port)
{
    if (!server.listen(address, port))
        qCWarning(lcServers, "%s server cannot listen on port %u: %s", kind, static_cast<unsigned>(port),
                  server.errorText().c_str());
}

} // namespace

// ------------------------------------------------------------------------------- TNSConnection

std::size_t TNSConnection::ParseFrame(const TBuffer& bytes, std::size_t offset)
{
    if (bytes.size() < offset + FrameHeaderSize)
        return 0;
    const std::uint8_t* frame = bytes.data() + offset;
    const std::size_t frameSize = FrameHeaderSize + BytesToWord(frame[2], frame[3]);
    if (bytes.size() - offset < frameSize)
        return 0;
    const std::uint16_t protocol = BytesToWord(frame[0], frame[1]);
    HandleMessage(protocol, ExtractPayload(protocol, frame, frameSize));
    return frameSize;
}

void TNSConnection::Send(std::uint16_t protocol, const TBuffer& payload)
{
    if (auto target = FBinding)
        target(BuildFrame(protocol, payload));
}

void TNSConnection::HandleMessage(std::uint16_t, const TBuffer& payload)
{
    NS_FAULT("Buffer %s could not be processed", BufferDump(payload).c_str());
}

bool TNSConnection::HandleInput(TBuffer& leftover, const std::uint8_t* bytes, std::size_t count, TReplyTarget replyTarget)
{
    TBuffer input = std::move(leftover);
    leftover.clear();
    input.insert(input.end(), bytes, bytes + count);
    FBinding = std::move(replyTarget);
    bool handled = true;
    // Whatever escapes a handler, not only a protocol fault, ends this input and nothing more:
    // the server goes on for everyone else. Nobody is told but the diagnostic log.
    try {
        std::size_t offset = 0;
        for (std::size_t used = 0; offset < input.size() && (used = ParseFrame(input, offset)) > 0;)
            offset += used;
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(offset));
        leftover = std::move(input);
    } catch (const std::exception& e) {
        qCInfo(lcServers) << "input dropped after a fault:" << e.what();
        handled = false;
    } catch (...) {
        qCInfo(lcServers) << "input dropped after an unknown fault";
        handled = false;
    }
    FBinding = nullptr;
    return handled;
}

// ---------------------------------------------------------------------------------- TUDPServer

TUDPServer::TUDPServer(std::uint16_t port, const std::string& listenAddress) : FServer(platform::Sockets().createUdpServer())
{
    FServer->OnDatagram = [this](const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t from) {
        DatagramRead(bytes, count, host, from);
    };
    Listen(*FServer, "UDP", listenAddress, port);
}

TUDPServer::~TUDPServer()
{
    FServer->close();
    FServer->OnDatagram = nullptr;
}

void TUDPServer::DatagramRead(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port)
{
    // A datagram stands alone: the next one may come from anybody, so nothing held back from
    // this one may go in front of it. An incomplete frame at its end is dropped.
    TBuffer incomplete;
    HandleInput(incomplete, bytes, count,
                [this, host, port](const TBuffer& frame) { FServer->sendTo(frame.data(), frame.size(), host, port); });
}

// ---------------------------------------------------------------------------------- TTCPServer

TTCPServer::TTCPServer(std::uint16_t port, const std::string& listenAddress) : FServer(platform::Sockets().createTcpServer())
{
    FServer->OnClientConnected = [this](platform::ClientId client) { FClients[client]; };
    FServer->OnClientData = [this](platform::ClientId client, const std::uint8_t* bytes, std::size_t count) {
        ConnectionExecute(client, bytes, count);
    };
    FServer->OnClientGone = [this](platform::ClientId client) {
        FClients.erase(client);
        ClientGone(client);
    };
    Listen(*FServer, "TCP", listenAddress, port);
}

TTCPServer::~TTCPServer()
{
    FServer->close();
    FServer->OnClientConnected = nullptr;
    FServer->OnClientData = nullptr;
    FServer->OnClientGone = nullptr;
}

std::size_t TTCPServer::HeldBack(platform::ClientId client) const
{
    const auto state = FClients.find(client);
    return state == FClients.end() ? 0 : state->second.FLeftover.size();
}

std::size_t TTCPServer::QueuedOutput() const
{
    std::size_t queued = 0;
    for (const auto& [client, state] : FClients)
        queued += FServer->queuedBytes(client);
    return queued;
}

bool TTCPServer::SendTo(platform::ClientId client, std::uint16_t protocol, const TBuffer& payload)
{
    const TBuffer frame = BuildFrame(protocol, payload);
    return FServer->send(client, frame.data(), frame.size());
}

void TTCPServer::ConnectionExecute(platform::ClientId client, const std::uint8_t* bytes, std::size_t count)
{
    const auto state = FClients.find(client);
    if (state == FClients.end())
        return;
    // Every arrival is handled, however short: the last piece of a frame may well be four bytes
    // or fewer. An incomplete frame stays held back for this client until the rest arrives.
    FCurrentClient = client;
    const bool handled = HandleInput(state->second.FLeftover, bytes, count, [this, client](const TBuffer& frame) {
        FServer->send(client, frame.data(), frame.size());
    });
    FCurrentClient = 0;
    // After a fault the client's stream has no known frame boundary left: end that client only.
    if (!handled)
        FServer->closeClient(client);
}
