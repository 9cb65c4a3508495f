#pragma once
// Puts a Qt HTTP server on a port. How Qt HttpServer listens changed after Qt 6.4 (its listen()
// gave way to bind() with a listening QTcpServer); this is the one place that does it.

#include <cstdint>
#include <string>

class QAbstractHttpServer;
class QString;

namespace platform {

// Listens on the IPv4 address (empty: every address) and the port (0: a free one); false, with
// the reason, when it cannot.
bool ListenHttp(QAbstractHttpServer& server, const std::string& address, std::uint16_t port, QString& error);
// The port the server listens on; 0 while it does not.
std::uint16_t HttpPort(const QAbstractHttpServer& server);

} // namespace platform
