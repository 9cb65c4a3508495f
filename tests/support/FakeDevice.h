/*
 * Plays the far end of a link entirely in memory. Both listening ports lead to Accept, which
 * stores the connection; its bytes then go through Receive, which cuts them into frames, records
 * each one in Received and has Answer reply on the same connection. The public switches are read
 * at the moment of answering, so a test can change them while a link is up. VirtualPlatform
 * supplies the network, which has to exist before the device, and the network's callbacks point
 * back at the device.
 */
#pragma once
// A device on the in-memory network: a connect server and a protocol server that answer the
// connect protocol as the test configures them, and record every message they receive.

#include "common/uHelperFuncs.h"
#include "transport/uConnPortUpdateObserver.h"
#include "transport/uNSConnect.h"

#include "platform/Adapters.h"
#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <memory>
#include <string>
#include <vector>

struct ReceivedMessage {
    std::uint16_t port;
    std::uint16_t protocol;
    TBuffer payload;
};

class FakeDevice : public TNSLinkOwner {
public:
    static constexpr const char* Host = "10.0.0.5";
    static constexpr std::uint16_t ConnectPort = 1680;
    static constexpr std::uint16_t ProtocolPort = 4002;

    explicit FakeDevice(platform::MemoryNetwork& network, std::string address = Host) : Address(std::move(address))
    {
        network.listen(Address, ConnectPort, [this](std::shared_ptr<platform::MemoryPeer> peer) { Accept(ConnectPort, peer); });
        network.listen(Address, ProtocolPort, [this](std::shared_ptr<platform::MemoryPeer> peer) { Accept(ProtocolPort, peer); });
    }

    TConnectionPortUpdateManager* PortUpdateManager() override { return &Manager; }
    std::uint8_t DeviceType() const override { return 2; }

    // Announces the device's address, as a name answer would.
    void Announce() { Manager.NotifyPortUpdate(this, 2, Address, "1", ConnectPort); }

    // The type is the first payload byte. Messages of other protocols and empty payloads are
    // passed over.
    std::vector<TBuffer> PayloadsOfType(std::uint8_t type) const
    {
        std::vector<TBuffer> found;
        for (const auto& m : Received)
            if (m.protocol == ProtocolConnect && !m.payload.empty() && m.payload[0] == type)
                found.push_back(m.payload);
        return found;
    }
    std::size_t CountOfType(std::uint8_t type) const { return PayloadsOfType(type).size(); }

    // Sends a payload on every open connection to the given port.
    void SendTo(std::uint16_t port, std::uint16_t protocol, const TBuffer& payload)
    {
        // Closed connections stay in the list, so each one is checked before sending.
        for (auto& c : FConnections)
            if (c.port == port && c.peer->connected())
                c.peer->send(BuildFrame(protocol, payload));
    }
    void CloseAll()
    {
        for (auto& c : FConnections)
            c.peer->close();
    }
    std::size_t OpenConnections(std::uint16_t port) const
    {
        std::size_t n = 0;
        for (const auto& c : FConnections)
            n += c.port == port && c.peer->connected();
        return n;
    }

    const std::string Address;
    TConnectionPortUpdateManager Manager{this};
    bool Serves = true;
    // Answers a list request of the control protocol with an empty, complete list.
    bool CompletesLists = false;
    bool AnswersKeepAlive = true;
    std::vector<ReceivedMessage> Received;

private:
    struct Connection {
        std::uint16_t port;
        std::shared_ptr<platform::MemoryPeer> peer;
        TBuffer pending;
    };
    // Entries are only ever added, because each data callback finds its connection by index;
    // removing one would shift those behind it.
    std::vector<Connection> FConnections;

    void Accept(std::uint16_t port, std::shared_ptr<platform::MemoryPeer> peer)
    {
        const std::size_t index = FConnections.size();
        FConnections.push_back({port, peer, {}});
        // The callback keeps the index and not a reference, since a later push_back may move the
        // entries.
        peer->setOnData([this, index] { Receive(index); });
    }

    void Receive(std::size_t index)
    {
        Connection& c = FConnections[index];
        AppendBytes(c.pending, c.peer->takeReceived());
        std::size_t offset = 0;
        // One delivery may hold several frames or only part of one. Bytes 0 and 1 carry the
        // protocol, 2 and 3 the payload length without the header. With 3 of 5 payload bytes
        // there, the loop stops and the frame waits in pending for the rest.
        while (c.pending.size() - offset >= FrameHeaderSize) {
            const std::uint8_t* frame = c.pending.data() + offset;
            const std::size_t length = BytesToWord(frame[2], frame[3]);
            if (c.pending.size() - offset < FrameHeaderSize + length)
                break;
            const std::uint16_t protocol = BytesToWord(frame[0], frame[1]);
            const TBuffer payload(frame + FrameHeaderSize, frame + FrameHeaderSize + length);
            offset += FrameHeaderSize + length;
            // The message is recorded before it is answered, so it is already in Received when the
            // peer gets the reply.
            Received.push_back({c.port, protocol, payload});
            Answer(c, protocol, payload);
        }
        // Drops the handled frames in one go and keeps the incomplete tail for the next delivery.
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    void Answer(Connection& c, std::uint16_t protocol, const TBuffer& payload)
    {
        // The list request is a payload of exactly one zero byte.
        if (CompletesLists && protocol == ProtocolControl && payload == TBuffer{0})
            c.peer->send(BuildFrame(ProtocolControl, {1}));
        if (protocol != ProtocolConnect || payload.empty())
            return;
        switch (payload[0]) {
        case ConnectPortRequest:
            // The port goes out high byte first: 4002 becomes 15 and 162, as 15 * 256 + 162 =
            // 4002. Without Serves the reply is a refusal that carries no port.
            c.peer->send(BuildFrame(ProtocolConnect, Serves ? TBuffer{2, 1, ProtocolPort >> 8, ProtocolPort & 0xFF} : TBuffer{2, 0}));
            break;
        case ConnectRequest:
            c.peer->send(BuildFrame(ProtocolConnect, {4, 1}));
            break;
        case ConnectKeepAliveRequest:
            if (AnswersKeepAlive)
                c.peer->send(BuildFrame(ProtocolConnect, {7}));
            break;
        default:
            break;
        }
    }
};

// Virtual time, the in-memory network and a fixed adapter list, installed for one test.
struct VirtualPlatform {
    // The order of the members matters: the network is built on the scheduler, and the scope
    // points at all three. Being last, the scope is also the first to go.
    platform::VirtualScheduler Scheduler;
    platform::MemoryNetwork Network{Scheduler};
    platform::FixedAdapterSource Adapters{{}};
    platform::ScopedPlatform Scope{&Scheduler, &Network, &Adapters};
};
