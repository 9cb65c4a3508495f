#pragma once
// A service tool gone wrong: connects to a panel's connect server and sends keep-alive requests
// as fast as the network takes them, never reading the answers. Shows that the panel holds such a
// client back instead of growing its memory.

#include <QObject>
#include <QTcpSocket>

class SimFlood : public QObject {
public:
    // Connects at once and floods for as long as the connection lasts.
    SimFlood(const QString& host, quint16 port);

private:
    QTcpSocket FSocket;
    QByteArray FRequests;

    void Push();
};
