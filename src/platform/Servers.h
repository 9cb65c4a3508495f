#pragma once
// The servers through which the panel answers tools on the network: a UDP server that hands every
// datagram over with its sender, and a TCP server that keeps its clients apart by an id. Both
// deliver their events on the main thread, through the event loop.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class IListener {
public:
    virtual ~IListener() = default;

    // Listens on an IPv4 address (empty: every address) and port (0: one the system picks). A
    // listening server is closed first. False when it could not listen; errorText says why.
    virtual bool listen(const std::string& address, std::uint16_t port) = 0;
    // Stops listening; a TCP server drops its clients at once. Raises no event.
    virtual void close() = 0;
    virtual bool isListening() const = 0;
    // The port listened on; 0 while not listening.
    virtual std::uint16_t localPort() const = 0;
    // Why the last listen failed.
    virtual std::string errorText() const = 0;
};

class IUdpServer : public IListener {
public:
    // Sends one datagram to a dotted IPv4 address; false when it was not sent whole.
    virtual bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) = 0;

    // Raised for every non-empty datagram received.
    std::function<void(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost, std::uint16_t fromPort)>
        OnDatagram;
};

// Names one client connection of a TCP server; never reused by that server.
using ClientId = std::uint64_t;

// A TCP server reads at most this many bytes of a client's input at a time.
constexpr std::size_t ClientReadChunk = 64 * 1024;
// A client that does not read what it is sent may hold this much unsent output at the server;
// past it the server leaves the client's input unread until the output has drained below it, so
// the network's flow control holds the client back instead of the server's memory growing. The
// answers to the one read in progress may take the output past the limit once more.
constexpr std::size_t ClientOutputLimit = 64 * 1024;

class ITcpServer : public IListener {
public:
    // Queues bytes for the client; false when the client is unknown or being closed.
    virtual bool send(ClientId client, const std::uint8_t* bytes, std::size_t count) = 0;
    // Closes the client's connection once what was sent to it is out; nothing it sends afterwards
    // is delivered. OnClientGone follows.
    virtual void closeClient(ClientId client) = 0;
    // Bytes sent to the client that the network has not taken yet; 0 for an unknown client.
    virtual std::size_t queuedBytes(ClientId client) const = 0;
    // The client's address and port as the network shows them ("192.0.2.7:50112"), for the log;
    // empty for an unknown client or where the server cannot tell.
    virtual std::string peerAddress(ClientId) const { return {}; }

    std::function<void(ClientId client)> OnClientConnected;
    // Raised whenever bytes from the client arrive, but not while its queued bytes are at
    // ClientOutputLimit or more: then its input waits, and the server logs it once per client.
    std::function<void(ClientId client, const std::uint8_t* bytes, std::size_t count)> OnClientData;
    // Raised once when the client's connection has ended, whoever ended it; never from inside a
    // call to the server.
    std::function<void(ClientId client)> OnClientGone;
};

} // namespace platform
