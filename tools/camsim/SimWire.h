#pragma once
// Writing frames to the simulator's clients.

#include "common/uHelperFuncs.h"

#include <QTcpSocket>

// Sends bytes to a client; one that has gone meanwhile gets nothing.
inline void SendBytes(QTcpSocket* client, const TBuffer& bytes)
{
    if (client->state() == QAbstractSocket::ConnectedState)
        client->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline void SendFrame(QTcpSocket* client, std::uint16_t protocol, const TBuffer& payload)
{
    SendBytes(client, BuildFrame(protocol, payload));
}
