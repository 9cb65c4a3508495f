#pragma once
// The base of every client link to a device: one TCP socket, a ring that reassembles the
// received frames, and a virtual handler that each protocol layer extends.

#include "common/uHelperFuncs.h"
#include "common/uRepeatFilter.h"
#include "transport/uCircleBuffer.h"

#include "platform/Adapters.h"
#include "platform/ClientSocket.h"
#include "platform/Scheduler.h"

#include <functional>
#include <memory>
#include <string>

// A connect that the network does not answer ends after this long, as a silent link is declared
// lost after its keep-alive requests go unanswered, not after the system's two minutes.
constexpr int ConnectTimeoutMs = 12000;

class TConnection {
public:
    TConnection();
    virtual ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Sends the payload as one frame; false when not connected or the socket refused it.
    virtual bool Send(std::uint16_t protocol, const TBuffer& payload);
    // Each layer handles its own protocol and passes the others on; unhandled ones are a fault.
    virtual void HandleMessage(std::uint16_t protocol, const TBuffer& payload);
    // Handles the one complete frame at offset; returns the bytes consumed, 0 when incomplete.
    virtual std::size_t ParseFrame(const TBuffer& bytes, std::size_t offset);
    // Starts an asynchronous connect unless already connected; OnConnected reports completion.
    virtual void Connect(const std::string& host, std::uint16_t port);

    // Closes the link without raising any event.
    void Close();
    bool IsConnected() const;
    const std::string& PeerAddress() const { return FPeerAddress; }
    // "host:port" of the last Connect.
    std::string PeerText() const;
    // How the logs name this link.
    virtual std::string LinkName() const;
    std::uint16_t Protocol() const { return FProtocol; }
    const TStreamCounters& Counters() const { return FCounters; }

    std::function<void(TConnection* sender)> OnConnected;
    std::function<void(TConnection* sender, bool closedByUs)> OnDisconnected;

protected:
    bool FClosing = false;
    std::unique_ptr<platform::IClientSocket> FSocket;
    TCircleBuffer FRing{StreamRingSize};
    TStreamCounters FCounters;
    std::uint16_t FProtocol = 0;
    std::unique_ptr<platform::ITimer> FConnectTimer;

    void RaiseDisconnected(bool closedByUs);

    // Writes a transition of this link to the links' log ("tavrin.links"), named by LinkName, as a
    // warning when it is a fault; the same transition again within a minute is only counted, so a
    // flapping link stays readable.
    void LogEvent(const std::string& event, bool fault = false);

private:
    std::string FPeerAddress;
    std::uint16_t FPeerPort = 0;
    TRepeatFilter FLogRepeats;

    void SocketSessionConnected(int error);
    void ConnectTimedOut();
    void SocketChangeState(platform::SocketState oldState, platform::SocketState newState);
    void SocketDataAvailable();
    void DetachSocketEvents();
    // ": <the socket's error>", or nothing when it gave none.
    std::string Reason() const;
};

// Finds the adapter whose first address contains match; with fallback, else the first adapter
// that has an address, else a loopback description. False when nothing qualifies.
bool FindAdapter(platform::AdapterInfo& description, const std::string& match, bool fallback);
