/*
 * Serves UDP and TCP requests over Qt sockets, driven by their signals. A datagram goes to
 * OnDatagram with its sender, while a new TCP connection gets an id, an entry in FClients and
 * signal handlers that lead its bytes to OnClientData and its end to OnClientGone. FClients is
 * what the TCP methods share; they look the id up anew, because a handler may have changed the map
 * meanwhile. Input and output are coupled: a client with too much unsent output is not read until
 * that output drains.
 */
#include "platform/Servers.h"

#include "platform/QtClientSocket.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <map>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcServers, "tavrin.servers")

// IPv4 only: the panel's answers carry IPv4 addresses, and its tools speak IPv4.
QHostAddress ListenAddress(const std::string& address)
{
    // Only a literal address works here: QHostAddress parses the text and does not look up host
    // names.
    return address.empty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QString::fromStdString(address));
}

class QtUdpServer : public IUdpServer {
public:
    QtUdpServer() { QObject::connect(&FSocket, &QUdpSocket::readyRead, [this] { receive(); }); }

    bool listen(const std::string& address, std::uint16_t port) override
    {
        close();
        // Not shared: a second server on the port must fail visibly rather than split the requests.
        if (FSocket.bind(ListenAddress(address), port, QAbstractSocket::DontShareAddress))
            return true;
        FError = FSocket.errorString().toStdString();
        return false;
    }
    void close() override { FSocket.close(); }
    bool isListening() const override { return FSocket.state() == QAbstractSocket::BoundState; }
    std::uint16_t localPort() const override { return isListening() ? FSocket.localPort() : 0; }
    std::string errorText() const override { return FError; }

    bool sendTo(const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t port) override
    {
        const auto sent = FSocket.writeDatagram(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count),
                                                QHostAddress(QString::fromStdString(host)), port);
        // A failed write returns -1, so this one comparison covers both an error and a short
        // write.
        return sent == static_cast<qint64>(count);
    }

private:
    QUdpSocket FSocket;
    std::string FError;

    void receive()
    {
        // Drains the socket, because readyRead is not raised for further datagrams while one is
        // left unread.
        while (FSocket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = FSocket.receiveDatagram();
            const QByteArray& bytes = datagram.data();
            if (bytes.isEmpty())
                continue;
            // A copy, so the handler can replace OnDatagram while it runs.
            if (auto handler = OnDatagram)
                handler(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
                        datagram.senderAddress().toString().toStdString(), static_cast<std::uint16_t>(datagram.senderPort()));
        }
    }
};

// Every client is handled on the main thread with its own socket; nothing is shared between them.
class QtTcpServer : public ITcpServer {
public:
    QtTcpServer() { QObject::connect(&FServer, &QTcpServer::newConnection, [this] { accept(); }); }
    // Drops the clients while FClients still exists: it is destroyed before FServer, which owns
    // the sockets.
    ~QtTcpServer() override { close(); }

    bool listen(const std::string& address, std::uint16_t port) override
    {
        close();
        if (FServer.listen(ListenAddress(address), port))
            return true;
        FError = FServer.errorString().toStdString();
        return false;
    }

    void close() override
    {
        FServer.close();
        for (auto& [id, client] : FClients) {
            client.socket->disconnect(); // no events from a server that is going away
            client.socket->abort();
            delete client.socket;
        }
        FClients.clear();
    }

    bool isListening() const override { return FServer.isListening(); }
    std::uint16_t localPort() const override { return isListening() ? FServer.serverPort() : 0; }
    std::string errorText() const override { return FError; }

    bool send(ClientId id, const std::uint8_t* bytes, std::size_t count) override
    {
        const auto client = FClients.find(id);
        // A closing client takes no new bytes, so its remaining output can only shrink and the
        // disconnect can complete.
        if (client == FClients.end() || client->second.closing)
            return false;
        const auto written = client->second.socket->write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count));
        return written == static_cast<qint64>(count);
    }

    void closeClient(ClientId id) override
    {
        const auto client = FClients.find(id);
        if (client == FClients.end() || client->second.closing)
            return;
        // Set before the disconnect starts, so that read and send refuse the client from here on.
        // The entry stays in the map until gone removes it, and queuedBytes can still report what
        // is draining.
        client->second.closing = true;
        client->second.socket->disconnectFromHost();
    }

    std::size_t queuedBytes(ClientId id) const override
    {
        const auto client = FClients.find(id);
        return client == FClients.end() ? 0 : static_cast<std::size_t>(client->second.socket->bytesToWrite());
    }

    std::string peerAddress(ClientId id) const override
    {
        const auto client = FClients.find(id);
        if (client == FClients.end())
            return {};
        const QTcpSocket& socket = *client->second.socket;
        return socket.peerAddress().toString().toStdString() + ":" + std::to_string(socket.peerPort());
    }

private:
    struct Client {
        QTcpSocket* socket; // a child of FServer
        bool closing = false;
        // Not reset when the output drains, which limits the warning to one per connection.
        bool heldBackLogged = false;
    };

    QTcpServer FServer;
    std::map<ClientId, Client> FClients;
    // Not reset by close: after a new listen the count goes on, so an id kept from an earlier
    // client cannot name a new one.
    ClientId FNextId = 1;
    std::string FError;

    void accept()
    {
        // One signal may stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            const ClientId id = FNextId++;
            // Entered before OnClientConnected is raised, so the handler can already send to the
            // id or close it.
            FClients[id] = Client{socket};
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // answers leave at once
            // A bounded read buffer: while the client's input is left unread, the socket stops
            // taking more from the network once this much waits.
            socket->setReadBufferSize(static_cast<qint64>(ClientReadChunk));
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, id] { read(id); });
            // Output draining may let input that was held back be read.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, id] { read(id); });
            // Queued, so the end of a client is never reported from inside closeClient.
            QObject::connect(
                socket, &QTcpSocket::stateChanged, socket,
                [this, id](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState)
                        gone(id);
                },
                Qt::QueuedConnection);
            if (auto handler = OnClientConnected)
                handler(id);
        }
    }

    void read(ClientId id)
    {
        // Reached from readyRead, bytesWritten and gone, so having nothing to read is a normal
        // case. Bytes held back stay in the socket, and a later bytesWritten tries again: at 65536
        // unsent bytes the input waits, at 65535 it is read.
        const auto client = FClients.find(id);
        if (client == FClients.end() || client->second.closing || client->second.socket->bytesAvailable() == 0 ||
            outputFull(client->second))
            return;
        const QByteArray bytes = client->second.socket->readAll();
        if (bytes.isEmpty())
            return;
        if (auto handler = OnClientData)
            handler(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }

    // True while the client's unsent output is at the limit; says so the first time for the client.
    static bool outputFull(Client& client)
    {
        const qint64 queued = client.socket->bytesToWrite();
        if (queued < static_cast<qint64>(ClientOutputLimit))
            return false;
        if (!client.heldBackLogged) {
            client.heldBackLogged = true;
            qCWarning(lcServers, "client %s:%u does not read its answers: its input waits while %lld bytes are unsent",
                      qPrintable(client.socket->peerAddress().toString()), static_cast<unsigned>(client.socket->peerPort()),
                      static_cast<long long>(queued));
        }
        return true;
    }

    void gone(ClientId id)
    {
        read(id); // what the client sent just before it closed
        // Looked up only after the read, because its OnClientData handler may have called close
        // and emptied the map.
        const auto client = FClients.find(id);
        if (client == FClients.end())
            return;
        client->second.socket->disconnect();
        // This runs in a slot of the socket itself, so the socket must outlive the call; the event
        // loop deletes it afterwards.
        client->second.socket->deleteLater();
        // Erased before OnClientGone is raised: in the handler the id is already unknown, and a
        // second end event for it finds no entry.
        FClients.erase(client);
        if (auto handler = OnClientGone)
            handler(id);
    }
};

} // namespace

std::unique_ptr<IUdpServer> QtSocketFactory::createUdpServer() { return std::make_unique<QtUdpServer>(); }

std::unique_ptr<ITcpServer> QtSocketFactory::createTcpServer() { return std::make_unique<QtTcpServer>(); }

} // namespace platform
