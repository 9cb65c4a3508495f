#include "platform/HttpListen.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QTcpServer>

namespace platform {

bool ListenHttp(QAbstractHttpServer& server, const std::string& address, std::uint16_t port, QString& error)
{
    auto* listener = new QTcpServer(&server);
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
