#pragma once
// An in-memory network for unit tests: client sockets connect to listeners registered by host
// and port; the test drives the far end of every connection through a MemoryPeer. Every event
// is posted through the scheduler, as a real socket reports it from the event loop.

#include "platform/ClientSocket.h"
#include "platform/Scheduler.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

struct MemoryPipe;

class MemoryPeer {
public:
    explicit MemoryPeer(std::shared_ptr<MemoryPipe> pipe) : FPipe(std::move(pipe)) {}

    // Sends bytes to the client.
    void send(const std::vector<std::uint8_t>& bytes);
    // Takes everything the client has sent so far.
    std::vector<std::uint8_t> takeReceived();
    // Closes the connection from this end; the client sees the link end.
    void close();
    bool connected() const;
    // Raised, through the scheduler, whenever the client has sent bytes.
    void setOnData(std::function<void()> handler);

private:
    std::shared_ptr<MemoryPipe> FPipe;
};

class MemoryNetwork;

// The listening part of the in-memory servers: listening always succeeds, port 0 gets a port of
// the network's choosing.
template <typename Server>
class MemoryListener : public Server {
public:
    explicit MemoryListener(MemoryNetwork& network) : FNetwork(network) {}
    bool listen(const std::string& address, std::uint16_t port) override;
    void close() override { FPort = 0; }
    bool isListening() const override { return FPort != 0; }
    std::uint16_t localPort() const override { return FPort; }
    std::string errorText() const override { return {}; }

protected:
    MemoryNetwork& FNetwork;
    std::string FAddress;
    std::uint16_t FPort = 0;
};

// A UDP server that the test hands datagrams to; what it sends is recorded by the network.
class MemoryUdpServer : public MemoryListener<IUdpServer> {
public:
    explicit MemoryUdpServer(MemoryNetwork& network);
    ~MemoryUdpServer() override;

    bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) override;
    // Raises OnDatagram at once, as received from host:port.
    void receive(const std::vector<std::uint8_t>& bytes, const std::string& fromHost, std::uint16_t fromPort);
};

// A TCP server whose clients the test plays. Arrivals are raised at once; the end of a client
// through the scheduler, as the real server reports it from the event loop. What was sent to a
// client stays queued until the test takes it; as the test decides when its clients read, their
// input is never held back for a full queue.
class MemoryTcpServer : public MemoryListener<ITcpServer> {
public:
    explicit MemoryTcpServer(MemoryNetwork& network);
    ~MemoryTcpServer() override;

    void close() override;
    bool send(ClientId client, const std::uint8_t* bytes, std::size_t count) override;
    void closeClient(ClientId client) override;
    std::size_t queuedBytes(ClientId client) const override;

    // A new client connects: OnClientConnected.
    ClientId connectClient();
    // The client sends: OnClientData, unless its connection was closed by either end.
    void receive(ClientId client, const std::vector<std::uint8_t>& bytes);
    // The client closes its end.
    void disconnectClient(ClientId client);
    // Takes everything sent to the client so far.
    std::vector<std::uint8_t> takeSent(ClientId client);
    bool clientOpen(ClientId client) const;

private:
    struct Client {
        std::vector<std::uint8_t> sent;
        bool open = true;
    };
    std::map<ClientId, Client> FClients;
    ClientId FNextId = 1;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

    void end(ClientId client);
};

class MemoryNetwork : public ISocketFactory {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<MemoryPeer>)>;

    explicit MemoryNetwork(IScheduler& scheduler) : FScheduler(scheduler) {}

    std::unique_ptr<IClientSocket> createClientSocket() override;
    // A datagram socket that never receives; what it sends is recorded here.
    std::unique_ptr<IDatagramSocket> createDatagramSocket() override;
    std::unique_ptr<IUdpServer> createUdpServer() override;
    std::unique_ptr<ITcpServer> createTcpServer() override;

    // The server listening on the port, or none.
    MemoryUdpServer* udpServer(std::uint16_t port) const;
    MemoryTcpServer* tcpServer(std::uint16_t port) const;

    struct SentDatagram {
        std::string from;
        std::string to; // host:port
        std::vector<std::uint8_t> bytes;
    };
    std::vector<SentDatagram> sentDatagrams() const;

    void listen(const std::string& host, std::uint16_t port, AcceptHandler onAccept);
    void unlisten(const std::string& host, std::uint16_t port);

    // Every connect attempt so far, as host:port, in order.
    const std::vector<std::string>& attempts() const { return FAttempts; }
    // Connects to the host are never answered, as to a machine that is switched off.
    void ignoreConnectsTo(const std::string& host) { FUnanswered.push_back(host); }

private:
    friend class MemoryClientSocket;
    friend class MemoryDatagramSocket;
    template <typename Server>
    friend class MemoryListener;
    friend class MemoryUdpServer;
    friend class MemoryTcpServer;
    IScheduler& FScheduler;
    std::vector<std::string> FUnanswered;
    std::vector<MemoryUdpServer*> FUdpServers;
    std::vector<MemoryTcpServer*> FTcpServers;
    std::uint16_t FNextPort = 49152;
    std::map<std::pair<std::string, std::uint16_t>, AcceptHandler> FListeners;
    std::vector<std::string> FAttempts;
    // Datagrams may be sent from any thread.
    mutable std::mutex FSentLock;
    std::vector<SentDatagram> FSent;
};

} // namespace platform
