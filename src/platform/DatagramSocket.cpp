#include "platform/DatagramSocket.h"

#include "platform/QtClientSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::string AddressText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : std::string();
}

bool ParseAddress(const std::string& text, std::uint16_t port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

// A plain non-blocking POSIX socket rather than QUdpSocket, which must not be used from two
// threads. The lock keeps a send on another thread apart from open and close; open, close and
// the reading all run on the main thread, so the reading needs no lock.
class PosixDatagramSocket : public IDatagramSocket {
public:
    ~PosixDatagramSocket() override { close(); }

    bool open(const std::string& localAddress) override
    {
        close();
        sockaddr_in local{};
        if (!ParseAddress(localAddress.empty() ? "0.0.0.0" : localAddress, 0, local))
            return false;
        const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return false;
        const int on = 1;
        socklen_t size = sizeof local;
        if (::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            ::close(descriptor);
            return false;
        }
        {
            std::lock_guard lock(FLock);
            FDescriptor = descriptor;
            FLocalAddress = AddressText(local.sin_addr);
        }
        FNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { receive(); });
        return true;
    }

    void close() override
    {
        FNotifier.reset(); // before the descriptor it watches goes
        std::lock_guard lock(FLock);
        if (FDescriptor >= 0)
            ::close(FDescriptor);
        FDescriptor = -1;
        FLocalAddress.clear();
    }

    bool isOpen() const override
    {
        std::lock_guard lock(FLock);
        return FDescriptor >= 0;
    }

    std::string localAddress() const override
    {
        std::lock_guard lock(FLock);
        return FLocalAddress;
    }

    int setReceiveBufferSize(int bytes) override
    {
        // The forced form passes the system's cap where the program may (as a service does); the
        // plain form is capped, and the caller sees by how much.
        if (::setsockopt(FDescriptor, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            ::setsockopt(FDescriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        int granted = 0;
        socklen_t size = sizeof granted;
        if (::getsockopt(FDescriptor, SOL_SOCKET, SO_RCVBUF, &granted, &size) != 0)
            return 0;
        return granted / 2; // the system counts its own bookkeeping in, twice the size asked for
    }

    bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) override
    {
        sockaddr_in destination{};
        if (!ParseAddress(host, port, destination))
            return false;
        std::lock_guard lock(FLock);
        if (FDescriptor < 0)
            return false;
        const ssize_t sent = ::sendto(FDescriptor, bytes, count, MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        return sent == static_cast<ssize_t>(count);
    }

private:
    mutable std::mutex FLock;
    int FDescriptor = -1;
    std::string FLocalAddress;
    std::unique_ptr<QSocketNotifier> FNotifier;

    // Every datagram that waits, not one per notification: a burst of answers that is read slower
    // than it arrives overflows the buffer and is lost. A bounded number per round keeps the event
    // loop turning under a flood; the notifier fires again for the rest.
    void receive()
    {
        constexpr int MaxPerRound = 1024;
        const std::weak_ptr<bool> alive = FAlive;
        const int descriptor = FDescriptor;
        for (int n = 0; n < MaxPerRound && !alive.expired() && FDescriptor == descriptor; ++n) {
            if (!receiveOne())
                return;
        }
    }

    bool receiveOne()
    {
        std::array<std::uint8_t, DatagramReceiveSize> area;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t received =
            ::recvfrom(FDescriptor, area.data(), area.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (received < 0)
            return false; // nothing more waits (or the socket failed: its notifier reports again)
        // A copy, because the handler may close or destroy this socket.
        if (auto handler = OnDatagram; handler && received > 0)
            handler(area.data(), static_cast<std::size_t>(received), AddressText(from.sin_addr), ntohs(from.sin_port));
        return true;
    }

    // Expires with the socket: a handler that destroyed it ends the reading at once.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<IDatagramSocket> QtSocketFactory::createDatagramSocket() { return std::make_unique<PosixDatagramSocket>(); }

} // namespace platform
