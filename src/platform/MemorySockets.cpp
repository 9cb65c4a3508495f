/*
 * Carries bytes between the code under test and the test without real sockets. A client's connect
 * looks up a listener and makes a pipe shared by the client socket and a MemoryPeer; each side
 * appends to the other's queue and posts an event about it. Servers register with the network by
 * raw pointer, and the test feeds them directly and takes out what they sent. Posted events may
 * run after a socket or server is gone, so they hold the pipe or an alive flag and check it first.
 */
#include "platform/MemorySockets.h"

#include <algorithm>
#include <deque>

namespace platform {

class MemoryClientSocket;

// Shared by both ends, so it outlives whichever goes first. Once open is false it stays false; a
// new connect makes a new pipe.
struct MemoryPipe {
    IScheduler* scheduler = nullptr;
    // Not owned; null once the client has detached.
    MemoryClientSocket* client = nullptr;
    std::deque<std::uint8_t> toClient;
    std::vector<std::uint8_t> toPeer;
    std::function<void()> peerData;
    bool open = false;
};

class MemoryClientSocket : public IClientSocket {
public:
    explicit MemoryClientSocket(MemoryNetwork& network) : FNetwork(network) {}
    ~MemoryClientSocket() override
    {
        *FAlive = false;
        detach();
    }


    // The outcome comes later through the scheduler, never from inside this call.
    void connectTo(const std::string& host, std::uint16_t port, const std::string&) override
    {
        detach();
        changeState(SocketState::Connecting);
        FNetwork.FAttempts.push_back(host + ":" + std::to_string(port));
        // Ties the posted completion to this attempt. After connectTo (1), abort (2) and connectTo
        // (3), the first completion still finds the state Connecting, but 1 is not 3, so it does
        // nothing.
        const std::uint64_t attempt = ++FAttempt;
        // The attempt is recorded but nothing is posted, so the socket stays in Connecting until
        // it is aborted or connected anew.
        if (std::find(FNetwork.FUnanswered.begin(), FNetwork.FUnanswered.end(), host) != FNetwork.FUnanswered.end())
            return;
        // The flag is captured by value and tested before any member is read, as the socket may be
        // destroyed before this runs.
        FNetwork.FScheduler.post([this, attempt, host, port, alive = FAlive] {
            if (*alive && attempt == FAttempt && FState == SocketState::Connecting)
                complete(host, port);
        });
    }

    void close() override { abort(); }

    void abort() override
    {
        ++FAttempt;
        detach();
        changeState(SocketState::Closed);
    }

    bool send(const std::uint8_t* bytes, std::size_t count) override
    {
        if (FState != SocketState::Connected || !FPipe)
            return false;
        FPipe->toPeer.insert(FPipe->toPeer.end(), bytes, bytes + count);
        // One event is posted per send. Two sends before the loop runs give two calls: the first
        // takeReceived returns the bytes of both, the second nothing. The captured pipe stays
        // valid even if the socket goes.
        FNetwork.FScheduler.post([pipe = FPipe] {
            if (pipe->open && pipe->peerData)
                pipe->peerData();
        });
        return true;
    }

    // Takes at most max bytes: with 6 waiting and a max of 4, it returns 4 and leaves 2. No
    // further event announces the rest, so the reader must go on until nothing is left.
    std::size_t receive(std::uint8_t* destination, std::size_t max) override
    {
        if (!FPipe)
            return 0;
        std::size_t n = 0;
        while (n < max && !FPipe->toClient.empty()) {
            destination[n++] = FPipe->toClient.front();
            FPipe->toClient.pop_front();
        }
        return n;
    }

    std::size_t bytesAvailable() const override { return FPipe ? FPipe->toClient.size() : 0; }

    // Called by the pipe's peer, through the scheduler.
    void deliver() { raiseDataAvailable(); }
    void peerClosed()
    {
        detach();
        changeState(SocketState::Closed);
    }

    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

private:
    MemoryNetwork& FNetwork;
    std::shared_ptr<MemoryPipe> FPipe;
    std::uint64_t FAttempt = 0;

    // The listener is looked up now, not in connectTo, so one registered in between is still
    // found.
    void complete(const std::string& host, std::uint16_t port)
    {
        const auto listener = FNetwork.FListeners.find({host, port});
        if (listener == FNetwork.FListeners.end()) {
            // The state is Closed before the handler hears of the failure, so it can start a new
            // connect from there.
            changeState(SocketState::Closed);
            if (auto handler = OnSessionConnected)
                handler(1);
            return;
        }
        FPipe = std::make_shared<MemoryPipe>();
        FPipe->scheduler = &FNetwork.FScheduler;
        FPipe->client = this;
        FPipe->open = true;
        // The pipe is complete by now, so whoever reacts to Connected can already send.
        changeState(SocketState::Connected);
        // A copy, so that a handler which calls unlisten for its own address does not destroy
        // itself while it runs.
        auto accept = listener->second;
        accept(std::make_shared<MemoryPeer>(FPipe));
        if (auto handler = OnSessionConnected)
            handler(0);
    }

    // The peer may keep the pipe longer than the socket lives, so the back pointer must be
    // cleared. No event tells the peer; it sees connected() turn false and can still take what was
    // sent before.
    void detach()
    {
        if (FPipe) {
            FPipe->open = false;
            FPipe->client = nullptr;
            FPipe.reset();
        }
    }

};

// The network's lock guards the local address as well as the record of datagrams. It is not
// recursive, so sendTo tests FLocalAddress itself; calling isOpen there would lock twice.
class MemoryDatagramSocket : public IDatagramSocket {
public:
    explicit MemoryDatagramSocket(MemoryNetwork& network) : FNetwork(network) {}

    bool open(const std::string& localAddress) override
    {
        std::lock_guard lock(FNetwork.FSentLock);
        FLocalAddress = localAddress.empty() ? "0.0.0.0" : localAddress;
        return true;
    }
    void close() override
    {
        std::lock_guard lock(FNetwork.FSentLock);
        FLocalAddress.clear();
    }
    bool isOpen() const override { return !localAddress().empty(); }
    std::string localAddress() const override
    {
        std::lock_guard lock(FNetwork.FSentLock);
        return FLocalAddress;
    }
    bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) override
    {
        std::lock_guard lock(FNetwork.FSentLock);
        if (FLocalAddress.empty())
            return false;
        FNetwork.FSent.push_back({FLocalAddress, host + ":" + std::to_string(port), {bytes, bytes + count}});
        return true;
    }

private:
    MemoryNetwork& FNetwork;
    std::string FLocalAddress; // empty while closed
};

template <typename Server>
bool MemoryListener<Server>::listen(const std::string& address, std::uint16_t port)
{
    FAddress = address.empty() ? "0.0.0.0" : address;
    // Port 0 draws from the network's counter: 49152 first, then 49153. Ports already in use are
    // not checked.
    FPort = port != 0 ? port : FNetwork.FNextPort++;
    return true;
}

// listen is defined in this source file, so both instantiations must be made here for other files
// to link.
template class MemoryListener<IUdpServer>;
template class MemoryListener<ITcpServer>;

namespace {

// If two servers listen on the same port, the one created first is found.
template <typename Server>
Server* ListeningOn(const std::vector<Server*>& servers, std::uint16_t port)
{
    for (Server* server : servers)
        if (server->isListening() && server->localPort() == port)
            return server;
    return nullptr;
}

template <typename Server>
void Forget(std::vector<Server*>& servers, Server* server)
{
    servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
}

} // namespace

MemoryUdpServer::MemoryUdpServer(MemoryNetwork& network) : MemoryListener(network) { FNetwork.FUdpServers.push_back(this); }

// The network holds a raw pointer, which must go before the server does; the network therefore has
// to outlive its servers.
MemoryUdpServer::~MemoryUdpServer() { Forget(FNetwork.FUdpServers, this); }

bool MemoryUdpServer::sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port)
{
    if (!isListening())
        return false;
    std::lock_guard lock(FNetwork.FSentLock);
    // The sender is recorded as an address without its port, unlike the destination.
    FNetwork.FSent.push_back({FAddress, host + ":" + std::to_string(port), {bytes, bytes + count}});
    return true;
}

void MemoryUdpServer::receive(const std::vector<std::uint8_t>& bytes, const std::string& fromHost, std::uint16_t fromPort)
{
    if (isListening() && !bytes.empty())
        if (auto handler = OnDatagram)
            handler(bytes.data(), bytes.size(), fromHost, fromPort);
}

MemoryTcpServer::MemoryTcpServer(MemoryNetwork& network) : MemoryListener(network) { FNetwork.FTcpServers.push_back(this); }

MemoryTcpServer::~MemoryTcpServer()
{
    *FAlive = false;
    Forget(FNetwork.FTcpServers, this);
}

// Clients are marked closed without OnClientGone being raised for them.
void MemoryTcpServer::close()
{
    MemoryListener::close();
    for (auto& [id, client] : FClients)
        client.open = false;
}

bool MemoryTcpServer::send(ClientId client, const std::uint8_t* bytes, std::size_t count)
{
    const auto found = FClients.find(client);
    if (found == FClients.end() || !found->second.open)
        return false;
    found->second.sent.insert(found->second.sent.end(), bytes, bytes + count);
    return true;
}

void MemoryTcpServer::closeClient(ClientId client) { end(client); }

std::size_t MemoryTcpServer::queuedBytes(ClientId client) const
{
    const auto found = FClients.find(client);
    return found == FClients.end() ? 0 : found->second.sent.size();
}

ClientId MemoryTcpServer::connectClient()
{
    const ClientId id = FNextId++;
    // Creates the record, open and empty, before the handler runs, because the handler may send to
    // the client at once.
    FClients[id];
    if (auto handler = OnClientConnected)
        handler(id);
    return id;
}

void MemoryTcpServer::receive(ClientId client, const std::vector<std::uint8_t>& bytes)
{
    if (clientOpen(client) && !bytes.empty())
        if (auto handler = OnClientData)
            handler(client, bytes.data(), bytes.size());
}

void MemoryTcpServer::disconnectClient(ClientId client) { end(client); }

// Works for a closed client too, as records are never removed; an unknown id gives an empty
// result.
std::vector<std::uint8_t> MemoryTcpServer::takeSent(ClientId client)
{
    std::vector<std::uint8_t> bytes;
    if (const auto found = FClients.find(client); found != FClients.end())
        bytes.swap(found->second.sent);
    return bytes;
}

bool MemoryTcpServer::clientOpen(ClientId client) const
{
    const auto found = FClients.find(client);
    return found != FClients.end() && found->second.open;
}

// Both ends close through here. The open check makes OnClientGone come once per client, and keeps
// the lookup below from creating a record for an unknown id.
void MemoryTcpServer::end(ClientId client)
{
    if (!clientOpen(client))
        return;
    FClients[client].open = false;
    FNetwork.FScheduler.post([this, client, alive = FAlive] {
        if (!*alive)
            return;
        if (auto handler = OnClientGone)
            handler(client);
    });
}

void MemoryPeer::send(const std::vector<std::uint8_t>& bytes)
{
    if (!FPipe->open)
        return;
    FPipe->toClient.insert(FPipe->toClient.end(), bytes.begin(), bytes.end());
    FPipe->scheduler->post([pipe = FPipe] {
        if (pipe->open && pipe->client)
            pipe->client->deliver();
    });
}

// The swap empties the queue, so the same bytes are not returned twice.
std::vector<std::uint8_t> MemoryPeer::takeReceived()
{
    std::vector<std::uint8_t> bytes;
    bytes.swap(FPipe->toPeer);
    return bytes;
}

void MemoryPeer::close()
{
    if (!FPipe->open)
        return;
    // Closed for the peer at once, while the client keeps its pipe until the event runs and can
    // read what is waiting until then.
    FPipe->open = false;
    FPipe->scheduler->post([pipe = FPipe] {
        if (pipe->client)
            pipe->client->peerClosed();
    });
}

bool MemoryPeer::connected() const { return FPipe->open; }

void MemoryPeer::setOnData(std::function<void()> handler) { FPipe->peerData = std::move(handler); }

std::unique_ptr<IClientSocket> MemoryNetwork::createClientSocket() { return std::make_unique<MemoryClientSocket>(*this); }

std::unique_ptr<IDatagramSocket> MemoryNetwork::createDatagramSocket() { return std::make_unique<MemoryDatagramSocket>(*this); }

std::unique_ptr<IUdpServer> MemoryNetwork::createUdpServer() { return std::make_unique<MemoryUdpServer>(*this); }

std::unique_ptr<ITcpServer> MemoryNetwork::createTcpServer() { return std::make_unique<MemoryTcpServer>(*this); }

MemoryUdpServer* MemoryNetwork::udpServer(std::uint16_t port) const { return ListeningOn(FUdpServers, port); }

MemoryTcpServer* MemoryNetwork::tcpServer(std::uint16_t port) const { return ListeningOn(FTcpServers, port); }

// Returns a copy made under the lock, so it can be read while other threads go on sending.
std::vector<MemoryNetwork::SentDatagram> MemoryNetwork::sentDatagrams() const
{
    std::lock_guard lock(FSentLock);
    return FSent;
}

// Registering the same host and port again replaces the earlier handler.
void MemoryNetwork::listen(const std::string& host, std::uint16_t port, AcceptHandler onAccept)
{
    FListeners[{host, port}] = std::move(onAccept);
}

void MemoryNetwork::unlisten(const std::string& host, std::uint16_t port) { FListeners.erase({host, port}); }

} // namespace platform
