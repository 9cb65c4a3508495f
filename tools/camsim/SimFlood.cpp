#include "SimFlood.h"

#include "common/uHelperFuncs.h"

#include <cstdio>

namespace {
// Requests queued at a time: the socket is topped up as the network takes them.
constexpr int requestsPerPush = 4096;
constexpr std::uint8_t keepAliveRequest = 6;
} // namespace

SimFlood::SimFlood(const QString& host, quint16 port)
{
    const TBuffer frame = BuildFrame(ProtocolConnect, {keepAliveRequest});
    for (int n = 0; n < requestsPerPush; ++n)
        FRequests.append(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    FSocket.setReadBufferSize(1); // the answers stay in the network
    connect(&FSocket, &QTcpSocket::connected, this, [this] { Push(); });
    connect(&FSocket, &QTcpSocket::bytesWritten, this, [this] {
        if (FSocket.bytesToWrite() < FRequests.size())
            Push();
    });
    connect(&FSocket, &QTcpSocket::disconnected, this, [] { std::printf("flood: the panel closed the connection\n"); });
    FSocket.connectToHost(host, port);
}

void SimFlood::Push() { FSocket.write(FRequests); }
