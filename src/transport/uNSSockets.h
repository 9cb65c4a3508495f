#pragma once
// The base of the panel's own servers: received bytes become frames, each handed to a virtual
// message handler, and replies go back to whoever sent the input being handled. The derived
// servers only override the message handler.

#include "common/uHelperFuncs.h"

#include "platform/Servers.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The bytes a TCP client may have held back: never more than one incomplete frame, so at most a
// largest frame (header and 65535 payload bytes) less one byte.
constexpr std::size_t MaxHeldBackBytes = FrameHeaderSize + 0xFFFF - 1;

class TNSConnection {
public:
    TNSConnection() = default;
    virtual ~TNSConnection() = default;
    TNSConnection(const TNSConnection&) = delete;
    TNSConnection& operator=(const TNSConnection&) = delete;

    // Handles the one complete frame at offset; returns the bytes consumed, 0 when incomplete.
    virtual std::size_t ParseFrame(const TBuffer& bytes, std::size_t offset);
    // Sends the payload as one frame to the sender of the input being handled; outside the
    // handling of an input there is nobody to reply to and nothing is sent.
    virtual void Send(std::uint16_t protocol, const TBuffer& payload);
    // Each server handles its own protocol; anything else is a fault.
    virtual void HandleMessage(std::uint16_t protocol, const TBuffer& payload);

protected:
    using TReplyTarget = std::function<void(const TBuffer& frame)>;

    // Handles every complete frame of leftover followed by the new bytes, replies going to the
    // target; afterwards leftover holds the incomplete frame at the end, if any. False when a
    // fault ended the input: its remaining frames are dropped and leftover is empty.
    bool HandleInput(TBuffer& leftover, const std::uint8_t* bytes, std::size_t count, TReplyTarget replyTarget);

private:
    TReplyTarget FBinding;
};

class TUDPServer : public TNSConnection {
public:
    // Listens at once; listenAddress empty: every address. A server that cannot listen says so
    // in the log and stays silent.
    explicit TUDPServer(std::uint16_t port, const std::string& listenAddress = {});
    ~TUDPServer() override;

    bool IsListening() const { return FServer->isListening(); }
    // The port listened on (the system's choice when 0 was asked for); 0 when not listening.
    std::uint16_t Port() const { return FServer->localPort(); }

private:
    std::unique_ptr<platform::IUdpServer> FServer;

    void DatagramRead(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port);
};

class TTCPServer : public TNSConnection {
public:
    explicit TTCPServer(std::uint16_t port, const std::string& listenAddress = {});
    ~TTCPServer() override;

    bool IsListening() const { return FServer->isListening(); }
    std::uint16_t Port() const { return FServer->localPort(); }
    std::size_t ClientCount() const { return FClients.size(); }
    // Bytes of an incomplete frame that the client's next input will complete.
    std::size_t HeldBack(platform::ClientId client) const;
    // Answers the clients have not taken from the network yet, in bytes, all clients together.
    std::size_t QueuedOutput() const;

protected:
    // The client whose input is being handled; 0 outside the handling of an input.
    platform::ClientId CurrentClient() const { return FCurrentClient; }
    // The client's address and port for the log; empty when unknown.
    std::string PeerAddress(platform::ClientId client) const { return FServer->peerAddress(client); }
    // Sends the payload as one frame to the client at any time, for an answer that comes after
    // its input was handled; false when the client is gone.
    bool SendTo(platform::ClientId client, std::uint16_t protocol, const TBuffer& payload);
    // Ends the client's connection once what was sent to it is out; ClientGone follows.
    void CloseClient(platform::ClientId client) { FServer->closeClient(client); }
    // Raised when a client's connection has ended, whoever ended it.
    virtual void ClientGone(platform::ClientId) {}

private:
    // Each client has its own held-back bytes, so one client's bytes never mix with another's
    // and a fault ends only the client that caused it.
    struct TClientState {
        TBuffer FLeftover;
    };

    std::unique_ptr<platform::ITcpServer> FServer;
    std::map<platform::ClientId, TClientState> FClients;
    platform::ClientId FCurrentClient = 0;

    void ConnectionExecute(platform::ClientId client, const std::uint8_t* bytes, std::size_t count);
};
