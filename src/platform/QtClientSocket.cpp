#include "QtClientSocket.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

class QtClientSocket : public IClientSocket {
public:
    QtClientSocket()
    {
        QObject::connect(&FSocket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState s) { changeState(fromQt(s)); });
        QObject::connect(&FSocket, &QTcpSocket::connected, [this] { finishConnect(0); });
        QObject::connect(&FSocket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            if (FState != SocketState::Connected)
                finishConnect(static_cast<int>(error) + 1);
        });
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { raiseDataAvailable(); });
    }


    void connectTo(const std::string& host, std::uint16_t port, const std::string& localAddress) override
    {
        FConnectPending = true;
        if (!localAddress.empty())
            BindAddressOnly(localAddress);
        FSocket.connectToHost(QString::fromStdString(host), port);
    }

    void close() override
    {
        FConnectPending = false;
        FSocket.disconnectFromHost();
    }

    void abort() override
    {
        FConnectPending = false;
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
    bool FConnectPending = false;

    // Binds the local address but leaves the port to the connect: a bind that takes a port at
    // once draws from the smaller range the kernel keeps for binds, which hundreds of links that
    // reconnect (and leave closed connections waiting behind them) use up within a minute.
    void BindAddressOnly(const std::string& address)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
            return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        const int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
            FSocket.setSocketDescriptor(fd, QAbstractSocket::BoundState))
            return;
        ::close(fd); // the link connects unbound instead
    }


    // Reports the outcome of a connect attempt exactly once.
    void finishConnect(int error)
    {
        if (!FConnectPending)
            return;
        FConnectPending = false;
        if (error != 0)
            changeState(SocketState::Closed);
        if (auto handler = OnSessionConnected)
            handler(error);
    }
};

} // namespace

std::unique_ptr<IClientSocket> QtSocketFactory::createClientSocket() { return std::make_unique<QtClientSocket>(); }

} // namespace platform
