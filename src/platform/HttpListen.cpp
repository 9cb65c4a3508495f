#include "platform/HttpListen.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QTcpServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

namespace {

// Answers and stream messages are small writes that must leave at once: with Nagle's algorithm, a
// write waits for the acknowledgement of the one before, which the peer may hold back for 40 ms.
class TLowDelayServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override
    {
        const int on = 1;
        setsockopt(static_cast<int>(handle), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        QTcpServer::incomingConnection(handle);
    }
};

} // namespace

bool ListenHttp(QAbstractHttpServer& server, const std::string& address, std::uint16_t port, QString& error)
{
    auto* listener = new TLowDelayServer(&server);
    const QHostAddress host = address.empty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QString::fromStdString(address));
    if (!listener->listen(host, port)) {
        error = listener->errorString();
        delete listener;
        return false;
    }
    server.bind(listener);
    return true;
}

std::uint16_t HttpPort(const QAbstractHttpServer& server)
{
    const QList<QTcpServer*> listeners = server.servers();
    return listeners.isEmpty() ? 0 : listeners.first()->serverPort();
}

} // namespace platform
