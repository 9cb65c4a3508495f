#pragma once
#include "platform/ClientSocket.h"

namespace platform {

class QtSocketFactory : public ISocketFactory {
public:
    std::unique_ptr<IClientSocket> createClientSocket() override;
    // Defined in DatagramSocket.cpp, beside the socket it makes.
    std::unique_ptr<IDatagramSocket> createDatagramSocket() override;
    // Defined in Servers.cpp.
    std::unique_ptr<IUdpServer> createUdpServer() override;
    std::unique_ptr<ITcpServer> createTcpServer() override;
};

} // namespace platform
