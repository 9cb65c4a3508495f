#pragma once
// Answers the name requests of panels for all simulated devices on one UDP socket: one answer
// per matching device, with its type, its name (the system number), the address and its
// connect port.

#include "uHelperFuncs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUdpSocket>

#include <cstdint>
#include <vector>

struct SimNamedDevice {
    int system;
    std::uint8_t type;
    std::uint16_t connectPort;
};

// Devices that fall silent on the name port, so that panels see them go offline.
struct SimNameSilence {
    std::vector<int> systems; // never answer
    int afterSeconds = 0;     // nobody answers any more this long after the start (0: never)
};

class SimNameServer : public QObject {
public:
    SimNameServer(const QString& host, std::vector<SimNamedDevice> devices, const SimNameSilence& silence);

    // Binds to the host on the port (0: a free one).
    bool Listen(std::uint16_t port);
    std::uint16_t Port() const { return FSocket.localPort(); }

private:
    QString FHost;
    TBuffer FAddress; // the host's IPv4 address as answers carry it
    std::vector<SimNamedDevice> FDevices;
    SimNameSilence FSilence;
    QUdpSocket FSocket;
    QElapsedTimer FSinceStart;

    void Receive();
    void HandleDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);
    std::vector<TBuffer> AnswersTo(const TBuffer& request) const;
    bool Silent(const SimNamedDevice& device) const;
};
