#pragma once
// A UDP socket that one thread may send on while the main thread receives: the name client's
// thread sends its requests, the answers are handled on the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Longest datagram handed on whole; the rest of a longer one is lost.
constexpr std::size_t DatagramReceiveSize = 8191;

class IDatagramSocket {
public:
    virtual ~IDatagramSocket() = default;

    // Opens an IPv4 socket that may send broadcasts, bound to localAddress (empty: any address)
    // on a port the system chooses. An open socket is closed first. False when the socket could
    // not be opened or bound; it is then closed. Main thread only, like close.
    virtual bool open(const std::string& localAddress) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The dotted address the open socket is bound to; empty when closed. Any thread.
    virtual std::string localAddress() const = 0;
    // Asks the system for a receive buffer of this many bytes, so that a burst of datagrams (every
    // device answering one request) waits whole until it is read. Returns the size granted, which
    // the system may cap. Main thread, on an open socket; a socket without a system buffer takes any
    // size.
    virtual int setReceiveBufferSize(int bytes) { return bytes; }
    // Sends one datagram to a dotted IPv4 address; any thread. False when the socket is closed or
    // did not take the whole datagram.
    virtual bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) = 0;

    // Raised on the main thread for every non-empty datagram received. The handler may close or
    // destroy the socket.
    std::function<void(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost, std::uint16_t fromPort)>
        OnDatagram;
};

} // namespace platform
