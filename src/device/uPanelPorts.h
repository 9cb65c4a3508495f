#pragma once
// Where the panel's own servers listen. The program fills it from its options at start-up,
// before the servers are created; tests and the demo move the panel to free ports. The discovery
// answer and the port replies announce these ports, so the panel always names the ones it uses.

#include <cstdint>
#include <string>

struct TPanelPorts {
    std::uint16_t Discover = 1500;
    std::uint16_t Connect = 1680;
    std::uint16_t Download = 1690;
    std::uint16_t Config = 20826; // network configuration service (UDP)
    std::uint16_t Http = 80;      // information page
    std::uint16_t Tally = 0;      // tally from the vision mixer (UDP and TCP); 0: as the settings say
    std::string ListenAddress;    // empty: every address
};

TPanelPorts& PanelPorts();
