#include "QtClientSocket.h"

#include <QHostAddress>
#include <QTcpSocket>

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

    SocketState state() const override { return FState; }

    void connectTo(const std::string& host, std::uint16_t port, const std::string& localAddress) override
    {
        FConnectPending = true;
        if (!localAddress.empty())
            FSocket.bind(QHostAddress(QString::fromStdString(localAddress)), 0);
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
    SocketState FState = SocketState::Closed;
    bool FConnectPending = false;

    void changeState(SocketState next)
    {
        if (next == FState)
            return;
        const SocketState old = FState;
        FState = next;
        if (auto handler = OnChangeState)
            handler(old, next);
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
