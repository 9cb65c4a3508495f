#pragma once
// An in-memory network for unit tests: client sockets connect to listeners registered by host
// and port; the test drives the far end of every connection through a MemoryPeer. Every event
// is posted through the scheduler, as a real socket reports it from the event loop.

#include "ClientSocket.h"
#include "Scheduler.h"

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

class MemoryNetwork : public ISocketFactory {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<MemoryPeer>)>;

    explicit MemoryNetwork(IScheduler& scheduler) : FScheduler(scheduler) {}

    std::unique_ptr<IClientSocket> createClientSocket() override;
    // A datagram socket that never receives; what it sends is recorded here.
    std::unique_ptr<IDatagramSocket> createDatagramSocket() override;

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

private:
    friend class MemoryClientSocket;
    friend class MemoryDatagramSocket;
    IScheduler& FScheduler;
    std::map<std::pair<std::string, std::uint16_t>, AcceptHandler> FListeners;
    std::vector<std::string> FAttempts;
    // Datagrams may be sent from any thread.
    mutable std::mutex FSentLock;
    std::vector<SentDatagram> FSent;
};

} // namespace platform
