#pragma once
// The asynchronous TCP client socket that every protocol link owns. Events arrive on the main
// thread through the event loop, never from inside the call that caused them.

#include "platform/DatagramSocket.h"
#include "platform/Servers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class SocketState { Closed, Connecting, Connected, Closing };

class IClientSocket {
public:
    virtual ~IClientSocket() = default;

    SocketState state() const { return FState; }
    // Starts an asynchronous connect; localAddress, when not empty, is the address to bind to.
    // Completion, successful or not, is reported through OnSessionConnected.
    virtual void connectTo(const std::string& host, std::uint16_t port, const std::string& localAddress) = 0;
    // Graceful close: pending output is still sent.
    virtual void close() = 0;
    // Immediate close: pending output is discarded; the socket is Closed when this returns.
    virtual void abort() = 0;
    // Queues all bytes for sending; false when the socket did not take all of them.
    virtual bool send(const std::uint8_t* bytes, std::size_t count) = 0;
    // Takes up to max received bytes; returns the number taken.
    virtual std::size_t receive(std::uint8_t* destination, std::size_t max) = 0;
    virtual std::size_t bytesAvailable() const = 0;
    // Why the last connect attempt failed, or the connection ended; empty when not known.
    const std::string& errorText() const { return FErrorText; }

    // error 0: connected; otherwise the attempt failed and the socket is Closed.
    std::function<void(int error)> OnSessionConnected;
    // Raised again and again while received bytes wait and the handler takes some.
    std::function<void()> OnDataAvailable;
    std::function<void(SocketState oldState, SocketState newState)> OnChangeState;

protected:
    // Moves to the state and reports the change, when it is one.
    void changeState(SocketState next);
    // Runs OnDataAvailable for every waiting chunk. An exception escaping the handler aborts the
    // connection at once, as a fault in received data leaves the stream unusable.
    void raiseDataAvailable();

    SocketState FState = SocketState::Closed;
    std::string FErrorText;
};

class ISocketFactory {
public:
    virtual ~ISocketFactory() = default;
    virtual std::unique_ptr<IClientSocket> createClientSocket() = 0;
    virtual std::unique_ptr<IDatagramSocket> createDatagramSocket() = 0;
    virtual std::unique_ptr<IUdpServer> createUdpServer() = 0;
    virtual std::unique_ptr<ITcpServer> createTcpServer() = 0;
};

} // namespace platform
