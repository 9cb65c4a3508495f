#pragma once
// One simulated device of a camera system: a connect server that tells the ports of the
// protocols it serves, and a server for each of those protocols. Control messages go to the
// device's SimControl.

#include "SimControl.h"
#include "SimFile.h"

#include "platform/UniqueFd.h"
#include "transport/uCircleBuffer.h"

#include <QObject>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

// Fault switches that make a device misbehave on purpose.
struct SimFaults {
    bool silentKeepAlive = false;     // never answer a keep-alive request
    std::vector<std::uint16_t> refused; // protocols whose port requests get served = 0
    int dropAfterSeconds = 0;         // close every connection this long after it was made (0: never)
    bool closedConnectPort = false;   // announce a connect port that nobody listens on
    SimControlFaults control;
    SimFileFaults file;
};

class SimDevice : public QObject {
public:
    SimDevice(int system, std::uint8_t type, const QString& host, const SimFaults& faults,
              std::vector<SimFunction> functions);
    ~SimDevice() override;

    bool Listen();
    std::uint16_t ConnectPort() const;
    std::uint16_t ProtocolPort(std::uint16_t protocol) const;
    int System() const { return FSystem; }
    std::uint8_t Type() const { return FType; }
    SimControl& Control() { return FControl; }

private:
    void ReserveClosedPort();
    struct Client {
        std::uint16_t protocol = 0; // served by the server that accepted it
        TCircleBuffer ring{StreamRingSize};
        TStreamCounters counters;
    };

    int FSystem;
    std::uint8_t FType;
    QString FHost;
    SimFaults FFaults;
    std::unique_ptr<QTcpServer> FConnectServer;
    std::uint16_t FConnectPort = 0;
    // The announced connect port of a closed-connect device stays bound, unlistened: connects to
    // it are refused, and no other server of the simulator gets the port.
    platform::UniqueFd FClosedPort;
    std::map<std::uint16_t, std::unique_ptr<QTcpServer>> FProtocolServers;
    std::map<QTcpSocket*, std::unique_ptr<Client>> FClients;
    SimControl FControl;
    SimFile FFile;

    void Accept(QTcpServer* server, std::uint16_t protocol);
    void Receive(QTcpSocket* socket);
    void HandleFrame(QTcpSocket* socket, const Client& client, std::uint16_t protocol, const TBuffer& payload);
    void HandleConnectMessage(QTcpSocket* socket, const TBuffer& payload);
    void Forget(QTcpSocket* socket);
    bool Serves(std::uint16_t protocol) const;
};
