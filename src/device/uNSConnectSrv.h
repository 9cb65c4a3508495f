#pragma once
// The panel's connect server: tells a client on which port a protocol is served, grants connect
// requests and answers keep-alive requests (the connect protocol seen from the server's side).

#include "transport/uNSSockets.h"

#include <cstdint>

class TNSConnectServer : public TTCPServer {
public:
    // Listens on the port at PanelPorts().ListenAddress.
    explicit TNSConnectServer(std::uint16_t port);

    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;

protected:
    // The highest level a connect reply grants.
    std::uint8_t FMaxLevel = 0;

private:
    void AnswerPortRequest(const TBuffer& payload);
    void AnswerConnectRequest(const TBuffer& payload);
};
