/*
 * Puts one simulated device on the network: a connect port that tells clients where the other
 * protocols are served, and a port each for control and file. Listen opens the servers, Accept
 * gives each socket a Client with its own reassembly state, and Receive turns the incoming bytes
 * into frames for HandleFrame. From there they go to the connect handler, FControl or FFile. A
 * client's entry lasts until its socket is destroyed, which then leads to Forget. The faults
 * change single steps on this path, such as refusing a protocol or dropping a link.
 */
#include "SimDevice.h"

#include "SimWire.h"

#include "transport/uNSConnect.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The protocols a device serves besides the connect protocol: control and file.
const std::uint16_t servedProtocols[] = {ProtocolControl, ProtocolFile};
// Highest level a simulated device grants in its connect replies.
const std::uint8_t maxLevel = 3;
} // namespace

SimDevice::SimDevice(int system, std::uint8_t type, const QString& host, const SimFaults& faults,
                     std::vector<SimFunction> functions)
    : FSystem(system), FType(type), FHost(host), FFaults(faults), FControl(std::move(functions), faults.control),
      FFile(type, FControl, faults.file)
{
}

SimDevice::~SimDevice()
{
    // The servers own the client sockets, whose handlers use the clients and the control: close them first.
    FProtocolServers.clear();
    FConnectServer.reset();
}

bool SimDevice::Listen()
{
    // Port 0 lets the system choose a free port, so several devices can share a host address;
    // callers learn the number from ConnectPort or ProtocolPort.
    auto listen = [this](std::unique_ptr<QTcpServer>& server, std::uint16_t protocol) {
        server = std::make_unique<QTcpServer>();
        QObject::connect(server.get(), &QTcpServer::newConnection, this,
                         [this, s = server.get(), protocol] { Accept(s, protocol); });
        return server->listen(QHostAddress(FHost), 0);
    };
    if (!listen(FConnectServer, ProtocolConnect))
        return false;
    // Remembered here because ReserveClosedPort closes the server and still needs the number.
    FConnectPort = FConnectServer->serverPort();
    if (FFaults.closedConnectPort)
        ReserveClosedPort();
    for (std::uint16_t protocol : servedProtocols) {
        if (!listen(FProtocolServers[protocol], protocol))
            return false;
    }
    return true;
}

// Keeps the connect port bound without listening on it: connection attempts are refused, and no
// other program can be given the number meanwhile. The server has to close first, or the bind
// would find the address in use. A failure is only logged and the device carries on.
void SimDevice::ReserveClosedPort()
{
    FConnectServer->close();
    FClosedPort = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FConnectPort);
    ::inet_pton(AF_INET, FHost.toLatin1().constData(), &address.sin_addr);
    if (!FClosedPort.valid() || ::bind(FClosedPort.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::fprintf(stderr, "camsim: the closed connect port %u could not be kept: %s\n", FConnectPort, std::strerror(errno));
}

std::uint16_t SimDevice::ConnectPort() const { return FConnectPort; }

// Returns 0 for a protocol without a server.
std::uint16_t SimDevice::ProtocolPort(std::uint16_t protocol) const
{
    const auto server = FProtocolServers.find(protocol);
    return server == FProtocolServers.end() ? 0 : server->second->serverPort();
}

// A refused protocol still has its server listening; it is only the answer to a port request that
// denies it.
bool SimDevice::Serves(std::uint16_t protocol) const
{
    return FProtocolServers.count(protocol) &&
           std::find(FFaults.refused.begin(), FFaults.refused.end(), protocol) == FFaults.refused.end();
}

void SimDevice::Accept(QTcpServer* server, std::uint16_t protocol)
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // The entry must exist before readyRead is connected, because Receive ignores sockets it
        // does not find here.
        auto& client = FClients[socket] = std::make_unique<Client>();
        client->protocol = protocol;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // echoes leave at once, as a device's do
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Receive(socket); });
        // Deletion waits for the event loop: abort in Receive emits this signal while the socket
        // is still in use there.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client may go while its frames are being handled: it is forgotten only with the socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
        // The socket is the timer's context, so a client that leaves earlier cancels its own drop.
        if (FFaults.dropAfterSeconds > 0)
            QTimer::singleShot(FFaults.dropAfterSeconds * 1000, socket, [socket] { socket->abort(); });
    }
}

void SimDevice::Receive(QTcpSocket* socket)
{
    const auto client = FClients.find(socket);
    if (client == FClients.end())
        return;
    Client& c = *client->second;
    const auto handle = [&](std::uint16_t protocol, const TBuffer& payload) { HandleFrame(socket, c, protocol, payload); };
    try {
        // The state is checked on each pass because a frame just handled may have asked to
        // disconnect.
        while (socket->bytesAvailable() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
            std::uint8_t chunk[4096];
            // Reads no more than the ring can take: with 1000 bytes free at most 1000 are read,
            // and the rest waits in the socket for the next pass. With no room the read yields
            // nothing and the loop ends.
            const auto room = std::min<qint64>(sizeof chunk, static_cast<qint64>(c.ring.Free()));
            const auto n = socket->read(reinterpret_cast<char*>(chunk), room);
            if (n <= 0)
                break;
            // The ring belongs to the client and outlives this call, so a frame split over several
            // reads can be completed later.
            ReassembleStream(c.ring, chunk, static_cast<std::size_t>(n), c.counters, handle);
        }
    } catch (const std::exception& e) {
        // An exception from reassembly or from a handler costs this one client its link; the
        // device goes on serving the others.
        std::fprintf(stderr, "camsim: system %d type %u: closing a client: %s\n", FSystem, FType, e.what());
        socket->abort();
    }
}

// Called while the socket is being destroyed, so the pointer serves only as a key and must not be
// used to reach the socket.
void SimDevice::Forget(QTcpSocket* socket)
{
    FControl.Forget(socket);
    FClients.erase(socket);
}

void SimDevice::HandleFrame(QTcpSocket* socket, const Client& client, std::uint16_t protocol, const TBuffer& payload)
{
    // Frames that arrived together with a disconnect are not handled.
    if (payload.empty() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Connect messages are accepted on every port, so keep-alives work on control and file links
    // too. Control and file frames count only on a link made to their own port.
    if (protocol == ProtocolConnect)
        HandleConnectMessage(socket, payload);
    else if (protocol == ProtocolControl && client.protocol == ProtocolControl)
        FControl.HandleMessage(socket, payload);
    else if (protocol == ProtocolFile && client.protocol == ProtocolFile)
        FFile.HandleMessage(socket, payload);
}

void SimDevice::HandleConnectMessage(QTcpSocket* socket, const TBuffer& payload)
{
    switch (payload[0]) {
    case ConnectPortRequest: {
        if (payload.size() < 3)
            return;
        const std::uint16_t protocol = BytesToWord(payload[1], payload[2]);
        // The second byte says whether the protocol is served; the port follows only when it is 1,
        // so a refusal is two bytes long.
        TBuffer reply{ConnectPortReply, 0};
        if (Serves(protocol)) {
            reply[1] = 1;
            AppendBytes(reply, WordToBytes(ProtocolPort(protocol)));
        }
        SendFrame(socket, ProtocolConnect, reply);
        break;
    }
    case ConnectRequest: {
        // [3] [protocol:2] [text length] [text] [device type] [requested level]
        const std::size_t textLength = payload.size() > 3 ? payload[3] : 0;
        // Skips the four leading bytes, the text and the device type. A text of three bytes puts
        // the level at 4 + 3 + 1 = 8; a payload that ends before it counts as a request for level
        // 0. The reply grants at most maxLevel, so 5 becomes 3 and 2 stays 2.
        const std::size_t levelAt = 4 + textLength + 1;
        const std::uint8_t requested = levelAt < payload.size() ? payload[levelAt] : 0;
        SendFrame(socket, ProtocolConnect, {ConnectReply, std::min(requested, maxLevel)});
        break;
    }
    case ConnectKeepAliveRequest:
        if (!FFaults.silentKeepAlive)
            SendFrame(socket, ProtocolConnect, {ConnectKeepAliveAnswer});
        break;
    case ConnectDisconnect:
        // Replies already queued are still written before the link closes, unlike with abort.
        socket->disconnectFromHost();
        break;
    default:
        break;
    }
}
