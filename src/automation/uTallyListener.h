#pragma once
// Tally from the vision mixer: a listener for the mixer's under-monitor-display messages (TSL UMD
// 3.1 over UDP, 5.0 over UDP and TCP) that lights the panel's tally of the camera systems the
// mixer's sources are mapped to. The panel's tally shows only for a camera that reports no tally
// of its own; the camera's own always wins.
//
// Lamps: tally 1 (3.1) or red (5.0) lights on air, tally 2 or green lights ISO, amber both.

#include "common/uHelperFuncs.h"
#include "common/uRegistry.h"
#include "platform/Servers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TNSSystem;

// One display's tally as a message gives it: the mixer's display (source) index and the panel's
// tally state, 0 to 3 (bit 0 on air, bit 1 ISO).
struct TTslTally {
    std::uint16_t Index = 0;
    std::uint8_t State = 0;

    bool operator==(const TTslTally&) const = default;
};

// The index a 5.0 message addresses every display with.
constexpr std::uint16_t TslBroadcastIndex = 0xFFFF;

// The tallies of one 5.0 packet (byte count, version, flags, screen, display messages); none
// when the packet is malformed anywhere or carries screen control instead of display messages.
std::vector<TTslTally> ParseTsl5Packet(const std::uint8_t* bytes, std::size_t count);
// The tallies of one UDP datagram: a 5.0 packet when its byte count matches the datagram,
// otherwise a run of 18-byte 3.1 messages; none when it is malformed anywhere.
std::vector<TTslTally> ParseTslDatagram(const std::uint8_t* bytes, std::size_t count);

// Cuts a TCP byte stream into 5.0 packets: each starts with DLE STX, a DLE in a packet is sent
// twice, and the packet's byte count ends it. Junk between packets is skipped.
class TTsl5Stream {
public:
    // The tallies of every packet the bytes complete, in order.
    std::vector<TTslTally> Feed(const std::uint8_t* bytes, std::size_t count);

private:
    enum class TState { Hunting, AfterDle, InPacket, InPacketAfterDle };
    TState FState = TState::Hunting;
    TBuffer FPacket;

    void Append(std::uint8_t byte, std::vector<TTslTally>& tallies);
};

// Where the tally listener's settings are kept (local machine): "Port" (0 or missing: off),
// "Sources", the mixer's sources with the camera system each belongs to: "1=3, 2=4, 7=12", and
// "Senders", the addresses of the mixers the panel takes tally from: "192.0.2.10, 192.0.2.11"
// (missing or empty: any sender, as the protocol has no authentication of its own).
inline const std::string RegKeyTally = RegKeyApplication + "\\Tally";

struct TTallySettings {
    std::uint16_t Port = 0;                         // UDP and TCP; 0: no listener
    std::map<std::uint16_t, std::uint16_t> Sources; // mixer source index -> camera system 1 to 99
    std::vector<std::string> Senders;               // IPv4 addresses; empty: any
};

// The stored settings; entries of "Sources" that are no "index=system" pair are logged and skipped.
TTallySettings ReadTallySettings();
// "1=3, 2=4": the mixer's source indexes with their camera systems; entries that are no such pair
// are logged and skipped.
std::map<std::uint16_t, std::uint16_t> ParseTallySources(const std::string& text);

class TTallyListener {
public:
    // The camera system of a number, or none; asked for as long as the listener lives.
    using TSystemLookup = std::function<TNSSystem*(int number)>;

    TTallyListener(TSystemLookup systems, std::map<std::uint16_t, std::uint16_t> sources);
    // Stops: the tallies it lit go out.
    ~TTallyListener();
    // Takes tally only from these addresses from now on; empty: from any.
    void SetSenders(std::vector<std::string> senders) { FSenders = std::move(senders); }
    TTallyListener(const TTallyListener&) = delete;
    TTallyListener& operator=(const TTallyListener&) = delete;

    // Listens for UDP (3.1 and 5.0) and TCP (5.0) on the port (0: a free one the system picks for
    // both) of the IPv4 address (empty: every address). False, logged, when either cannot listen;
    // then neither does.
    bool Start(std::uint16_t port, const std::string& listenAddress);
    // Closes both and puts out every tally the listener lit.
    void Stop();
    // The port listened on; 0 while stopped.
    std::uint16_t Port() const;

private:
    // The latest tally of a mapped source, and the TCP client it came from (0: UDP).
    struct TSourceTally {
        std::uint8_t State = 0;
        platform::ClientId Origin = 0;
    };

    TSystemLookup FSystems;
    std::map<std::uint16_t, std::uint16_t> FSources;
    std::vector<std::string> FSenders;
    std::map<std::uint16_t, TSourceTally> FTallies; // by source index
    std::unique_ptr<platform::IUdpServer> FUdp;
    std::unique_ptr<platform::ITcpServer> FTcp;
    std::map<platform::ClientId, TTsl5Stream> FStreams;

    bool Allowed(const std::string& host) const;
    void ReceiveDatagram(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost);
    void ReceiveStream(platform::ClientId client, const std::uint8_t* bytes, std::size_t count);
    void ClientGone(platform::ClientId client);
    void Apply(const std::vector<TTslTally>& tallies, platform::ClientId origin);
    void SetSource(std::uint16_t index, std::uint8_t state, platform::ClientId origin);
    // Shows on the system the tallies of all sources mapped to it, together.
    void ShowSystem(std::uint16_t number);
    void Close();
};
