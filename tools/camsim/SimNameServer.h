#pragma once
// Answers the name requests of panels for all simulated devices on one UDP socket: one answer
// per matching device, with its type, its name (the system number), the address and its
// connect port.

#include "common/uHelperFuncs.h"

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

// When devices answer on the name port: some never, all of them only until a time, and systems
// coming on line one after another.
struct SimNameSilence {
    std::vector<int> systems; // never answer
    int afterSeconds = 0;     // nobody answers any more this long after the start (0: never)
    int onlineEveryMs = 0;    // the n-th system of the range answers from n times this after the start
};

class SimNameServer : public QObject {
public:
    // bundled: the answers share datagrams (as many as fit) instead of one datagram per device.
    SimNameServer(const QString& host, std::vector<SimNamedDevice> devices, const SimNameSilence& silence, bool bundled);

    // Binds to the host on the port (0: a free one).
    bool Listen(std::uint16_t port);
    std::uint16_t Port() const { return FSocket.localPort(); }

private:
    QString FHost;
    TBuffer FAddress; // the host's IPv4 address as answers carry it
    std::vector<SimNamedDevice> FDevices;
    SimNameSilence FSilence;
    bool FBundled;
    int FFirstSystem = 0;
    QUdpSocket FSocket;
    QElapsedTimer FSinceStart;

    void Receive();
    void HandleDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);
    std::vector<TBuffer> AnswersTo(const TBuffer& request) const;
    bool Silent(const SimNamedDevice& device) const;
};
