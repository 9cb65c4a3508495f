#pragma once
// Clients of the panel's servers over real loopback sockets, and a pump that runs the event loop
// until a condition holds. Servers on loopback answer within milliseconds; the pump's bound only
// keeps a broken test from hanging.

#include "common/uHelperFuncs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <deque>
#include <functional>

inline bool PumpSockets(const std::function<bool()>& condition, int limitMs = 5000)
{
    QTimer wake; // ends every wait below, so the condition is looked at again
    wake.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(limitMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A UDP client on 127.0.0.1 that keeps every datagram it receives, in order.
class UdpPeer {
public:
    UdpPeer()
    {
        FSocket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&FSocket, &QUdpSocket::readyRead, [this] { Drain(); });
    }
    // Takes every datagram the system holds for this peer, without waiting for the event loop.
    void Drain()
    {
        while (FSocket.hasPendingDatagrams()) {
            const QByteArray bytes = FSocket.receiveDatagram().data();
            Received.emplace_back(bytes.begin(), bytes.end());
        }
    }
    void Send(std::uint16_t port, const TBuffer& datagram)
    {
        FSocket.writeDatagram(reinterpret_cast<const char*>(datagram.data()), static_cast<qint64>(datagram.size()),
                              QHostAddress::LocalHost, port);
    }
    // Waits until count datagrams have arrived in all.
    bool WaitFor(std::size_t count)
    {
        return PumpSockets([&] { return Received.size() >= count; });
    }

    std::deque<TBuffer> Received;

private:
    QUdpSocket FSocket;
};

// A TCP client on 127.0.0.1.
class TcpPeer {
public:
    bool Connect(std::uint16_t port)
    {
        FSocket.connectToHost(QHostAddress::LocalHost, port);
        return PumpSockets([&] { return Connected(); });
    }
    void Send(const TBuffer& bytes)
    {
        FSocket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        FSocket.flush();
    }
    // Waits for count bytes and takes them; fewer when the connection ended first.
    TBuffer Take(std::size_t count)
    {
        PumpSockets([&] { return static_cast<std::size_t>(FSocket.bytesAvailable()) >= count || !Connected(); });
        const QByteArray bytes = FSocket.read(static_cast<qint64>(count));
        return TBuffer(bytes.begin(), bytes.end());
    }
    // Waits until the server has closed the connection.
    bool WaitClosed()
    {
        return PumpSockets([&] { return FSocket.state() == QAbstractSocket::UnconnectedState; });
    }
    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    void Close() { FSocket.disconnectFromHost(); }

private:
    QTcpSocket FSocket;
};
