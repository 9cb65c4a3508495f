#include "platform/QtClientSocket.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

SocketState fromQt(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return SocketState::Connecting;
    case QAbstractSocket::ConnectedState:
        return SocketState::Connected;
    case QAbstractSocket::ClosingState:
        return SocketState::Closing;
    default:
        return SocketState::Closed;
    }
}

bool ToAddress(const std::string& text, std::uint16_t port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

// The connect is made here, on a descriptor of our own, and Qt's socket is handed the connection
// only once it stands. A Qt socket that was bound before its connect failed stays bound and keeps
// reporting itself readable, which turned every refused connect into a busy loop; and the bind
// itself leaves the port to the connect: a bind that takes a port at once draws from the smaller
// range the kernel keeps for binds, which hundreds of links that reconnect (and leave closed
// connections waiting behind them) use up within a minute.
class QtClientSocket : public IClientSocket {
public:
    QtClientSocket()
    {
        QObject::connect(&FSocket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState s) { changeState(fromQt(s)); });
        QObject::connect(&FSocket, &QTcpSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError) { FErrorText = FSocket.errorString().toStdString(); });
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { raiseDataAvailable(); });
    }

    ~QtClientSocket() override { dropPendingConnect(); }

    void connectTo(const std::string& host, std::uint16_t port, const std::string& localAddress) override
    {
        dropPendingConnect();
        FSocket.abort();
        FErrorText.clear();
        changeState(SocketState::Connecting);
        sockaddr_in destination{};
        if (!ToAddress(host, port, destination)) {
            failLater(EINVAL);
            return;
        }
        FPending = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (FPending < 0) {
            failLater(errno);
            return;
        }
        BindAddressOnly(FPending, localAddress);
        // Every message is a small write that must leave at once (a knob step, an answer), not
        // wait for the acknowledgement of the one before.
        const int on = 1;
        setsockopt(FPending, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(FPending, reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0 || errno == EINPROGRESS) {
            FConnectNotifier = std::make_unique<QSocketNotifier>(FPending, QSocketNotifier::Write);
            QObject::connect(FConnectNotifier.get(), &QSocketNotifier::activated, [this] { finishConnect(); });
            return;
        }
        failLater(errno); // refused at once (loopback), or no route
    }

    void close() override
    {
        dropPendingConnect();
        if (FState == SocketState::Connecting)
            changeState(SocketState::Closed);
        FSocket.disconnectFromHost();
    }

    void abort() override
    {
        dropPendingConnect();
        FSocket.abort();
        changeState(SocketState::Closed);
    }

    bool send(const std::uint8_t* bytes, std::size_t count) override
    {
        const auto written = FSocket.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count));
        return written == static_cast<qint64>(count);
    }

    std::size_t receive(std::uint8_t* destination, std::size_t max) override
    {
        const auto n = FSocket.read(reinterpret_cast<char*>(destination), static_cast<qint64>(max));
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    std::size_t bytesAvailable() const override { return static_cast<std::size_t>(FSocket.bytesAvailable()); }

private:
    QTcpSocket FSocket;
    int FPending = -1; // the descriptor of the connect under way
    std::unique_ptr<QSocketNotifier> FConnectNotifier;
    // Reports of failures found inside connectTo wait here for the event loop; destroyed with the
    // socket, it takes any report still waiting with it.
    QObject FReports;
    std::uint64_t FAttempt = 0;

    static void BindAddressOnly(int descriptor, const std::string& address)
    {
        sockaddr_in local{};
        if (address.empty() || !ToAddress(address, 0, local))
            return;
        const int on = 1;
        setsockopt(descriptor, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local); // unbound, the link still connects
    }

    // The connect under way is abandoned: its descriptor closed, no report of it follows.
    void dropPendingConnect()
    {
        ++FAttempt;
        FConnectNotifier.reset(); // before the descriptor it watches goes
        if (FPending >= 0)
            ::close(FPending);
        FPending = -1;
    }

    void finishConnect()
    {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(FPending, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        FConnectNotifier.reset();
        const int descriptor = FPending;
        FPending = -1;
        if (error == 0 && FSocket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
            report(0);
            return;
        }
        ::close(descriptor);
        fail(error != 0 ? error : EBADF);
    }

    // Events never come from inside the call that caused them.
    void failLater(int error)
    {
        dropPendingConnect();
        QMetaObject::invokeMethod(
            &FReports, [this, attempt = FAttempt, error] {
                if (attempt == FAttempt)
                    fail(error);
            },
            Qt::QueuedConnection);
    }

    void fail(int error)
    {
        FErrorText = std::strerror(error);
        changeState(SocketState::Closed);
        report(error);
    }

    void report(int error)
    {
        if (auto handler = OnSessionConnected)
            handler(error);
    }
};

} // namespace

std::unique_ptr<IClientSocket> QtSocketFactory::createClientSocket() { return std::make_unique<QtClientSocket>(); }

} // namespace platform
