#pragma once
// The panel's discovery server: answers name requests with the panel's computer name, its
// address and the port of its connect server, so service tools find it as it finds devices.

#include "transport/uNSSockets.h"

#include <cstdint>
#include <string>

class TNSDiscoverServer : public TUDPServer {
public:
    // Listens on the port at PanelPorts().ListenAddress and reads the computer name once.
    explicit TNSDiscoverServer(std::uint16_t port);

    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;

    const std::string& ComputerName() const { return FComputerName; }

private:
    std::string FComputerName;

    void AnswerRequest(const TBuffer& payload);
};

// Octet n (1 to 4) of the panel adapter's address: the link-local adapter's, else the first
// adapter's that has an address, else 127.0.0.1; 0 when the adapters cannot be asked.
std::uint8_t AdapterOctet(int n);
