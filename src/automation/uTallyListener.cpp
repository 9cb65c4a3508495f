/*
 * Receives tally over UDP and TCP on one port and shows it on the camera systems. Datagrams are
 * parsed whole, while each TCP client has a TTsl5Stream that rebuilds packets from its bytes; both
 * ways lead through Apply to SetSource. FTallies keeps the last state and origin of each source,
 * and ShowSystem merges the sources that FSources maps to one system. The keys of FTallies must
 * stay within FSources, because the lookups use at(), which throws on an unknown index.
 */
#include "automation/uTallyListener.h"

#include "model/uNSSystem.h"

#include "platform/ClientSocket.h"
#include "platform/Platform.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <sstream>

Q_LOGGING_CATEGORY(lcTally, "tavrin.tally")

namespace {

constexpr std::size_t Tsl31MessageSize = 18; // header, control, 16 characters
constexpr std::uint8_t Tsl31HeaderBit = 0x80;
constexpr std::size_t Tsl5HeaderSize = 6;       // byte count, version, flags, screen
constexpr std::size_t Tsl5LongestPacket = 2048; // byte count included
constexpr std::uint8_t Tsl5ScreenControl = 0x02;
constexpr std::uint16_t Tsl5ControlData = 0x8000;
constexpr std::uint8_t Dle = 0xFE;
constexpr std::uint8_t Stx = 0x02;
constexpr std::uint16_t LastSystem = 99;

// Low byte first: 0x10, 0x01 gives 0x0110, which is 272.
std::uint16_t LittleWord(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// A lamp's colour in two bits (1 red, 2 green, 3 amber) is the panel's state already.
std::uint8_t Tsl5State(std::uint16_t control)
{
    // The three lamps are merged, so the panel shows a colour that any of them has. Control 0x0009
    // has the right lamp red (1) and the text lamp green (2), which gives 3, amber.
    const unsigned rightLamp = control & 3u;
    const unsigned textLamp = (control >> 2) & 3u;
    const unsigned leftLamp = (control >> 4) & 3u;
    return static_cast<std::uint8_t>(rightLamp | textLamp | leftLamp);
}

bool IsTsl5Packet(const std::uint8_t* bytes, std::size_t count)
{
    // The count field leaves out its own two bytes, so a packet of 24 bytes starts with 22, 0. The
    // size is tested first, so the word is read only when it is there.
    return count >= Tsl5HeaderSize && count <= Tsl5LongestPacket && LittleWord(bytes) == count - 2;
}

std::vector<TTslTally> ParseTsl31Messages(const std::uint8_t* bytes, std::size_t count)
{
    // A datagram may carry several messages back to back, 36 bytes being two. A length that is no
    // multiple of 18 is refused whole.
    if (count == 0 || count % Tsl31MessageSize != 0)
        return {};
    std::vector<TTslTally> tallies;
    for (std::size_t at = 0; at < count; at += Tsl31MessageSize) {
        const std::uint8_t header = bytes[at];
        const std::uint8_t control = bytes[at + 1];
        // The top bit must be set in the header and clear in the control byte. One message that
        // breaks this discards the whole datagram, including messages already read.
        if (!(header & Tsl31HeaderBit) || (control & Tsl31HeaderBit))
            return {};
        // Header 0x85 with control 0x01 gives source 5 with state 1.
        tallies.push_back({static_cast<std::uint16_t>(header & ~Tsl31HeaderBit), static_cast<std::uint8_t>(control & 3u)});
    }
    return tallies;
}

} // namespace

std::map<std::uint16_t, std::uint16_t> ParseTallySources(const std::string& text)
{
    std::map<std::uint16_t, std::uint16_t> sources;
    std::string entries = text;
    std::replace(entries.begin(), entries.end(), ',', ' ');
    std::istringstream stream(entries);
    std::string entry;
    while (stream >> entry) {
        unsigned index = 0;
        unsigned system = 0;
        char separator = 0;
        std::istringstream pair(entry);
        // Nothing may follow the system number, so "5=12x" is refused. Blanks separate entries, so
        // "5 = 12" is read as three entries and each is skipped.
        const bool read = pair >> index >> separator >> system && pair.peek() == std::char_traits<char>::eof();
        if (!read || separator != '=' || index >= TslBroadcastIndex || system < 1 || system > LastSystem) {
            qCWarning(lcTally) << "tally source" << entry.c_str() << "skipped: not index=system with a system of 1 to 99";
            continue;
        }
        // A repeated index takes its last system. Several indexes may name the same system, and
        // ShowSystem then merges them.
        sources[static_cast<std::uint16_t>(index)] = static_cast<std::uint16_t>(system);
    }
    return sources;
}

std::vector<TTslTally> ParseTsl5Packet(const std::uint8_t* bytes, std::size_t count)
{
    if (!IsTsl5Packet(bytes, count) || (bytes[3] & Tsl5ScreenControl))
        return {};
    std::vector<TTslTally> tallies;
    std::size_t at = Tsl5HeaderSize;
    while (at < count) {
        // A packet cut off within an entry yields nothing at all, not even the entries before the
        // cut.
        if (count - at < 6)
            return {};
        const std::uint16_t index = LittleWord(bytes + at);
        const std::uint16_t control = LittleWord(bytes + at + 2);
        const std::size_t length = LittleWord(bytes + at + 4);
        at += 6;
        // Compared as what is left, which cannot wrap because at never exceeds count here.
        if (count - at < length)
            return {};
        at += length;
        // An entry marked as control data carries no lamp state. Its text has been stepped over
        // already, so the next entry is read from the right place.
        if (!(control & Tsl5ControlData))
            tallies.push_back({index, Tsl5State(control)});
    }
    return tallies;
}

std::vector<TTslTally> ParseTslDatagram(const std::uint8_t* bytes, std::size_t count)
{
    // The version 5 test comes first because it checks the length field. A single 18-byte message
    // of the older form cannot pass it: its first byte is at least 0x80, where the test needs 16.
    if (IsTsl5Packet(bytes, count))
        return ParseTsl5Packet(bytes, count);
    return ParseTsl31Messages(bytes, count);
}

// ---------------------------------------------------------------------------------------------
// TTsl5Stream

std::vector<TTslTally> TTsl5Stream::Feed(const std::uint8_t* bytes, std::size_t count)
{
    // The state and the partial packet are kept between calls, so a packet may be split anywhere
    // across reads, even between a DLE and the byte after it. One call can also complete several
    // packets.
    std::vector<TTslTally> tallies;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (FState) {
        case TState::Hunting:
            if (byte == Dle)
                FState = TState::AfterDle;
            break;
        case TState::AfterDle:
            if (byte == Stx) {
                FState = TState::InPacket;
                FPacket.clear();
            } else if (byte != Dle) {
                // A repeated DLE keeps the state, since it may itself be the one before STX; any
                // other byte starts the search again.
                FState = TState::Hunting;
            }
            break;
        case TState::InPacket:
            if (byte == Dle)
                FState = TState::InPacketAfterDle;
            else
                Append(byte, tallies);
            break;
        case TState::InPacketAfterDle:
            // A doubled DLE is a DLE of the packet; DLE STX starts the next packet at once.
            FState = TState::InPacket;
            // The state is set back before this because Append may change it to Hunting when the
            // byte completes the packet. A DLE followed by anything else is a broken stream, and
            // the packet is given up.
            if (byte == Dle)
                Append(byte, tallies);
            else if (byte == Stx)
                FPacket.clear();
            else
                FState = TState::Hunting;
            break;
        }
    }
    return tallies;
}

void TTsl5Stream::Append(std::uint8_t byte, std::vector<TTslTally>& tallies)
{
    FPacket.push_back(byte);
    // The length is known only once both bytes of the count field are in.
    if (FPacket.size() < 2)
        return;
    const std::size_t length = LittleWord(FPacket.data()) + std::size_t{2};
    // Keeps a damaged count field from making the buffer grow: the packet is dropped and the next
    // DLE STX is looked for.
    if (length > Tsl5LongestPacket) {
        FState = TState::Hunting;
        return;
    }
    if (FPacket.size() < length)
        return;
    // The end is found by length alone. A count field too small for a header, such as 0, completes
    // the packet early, and the parser then returns nothing for it.
    const std::vector<TTslTally> packet = ParseTsl5Packet(FPacket.data(), FPacket.size());
    tallies.insert(tallies.end(), packet.begin(), packet.end());
    FState = TState::Hunting;
}

// ---------------------------------------------------------------------------------------------
// settings

TTallySettings ReadTallySettings()
{
    TTallySettings settings;
    std::int32_t port = 0;
    // A port that is missing or out of range leaves the default of the settings.
    if (ReadRegInteger("Port", port, TRootKey::LocalMachine, RegKeyTally) && port > 0 && port <= 65535)
        settings.Port = static_cast<std::uint16_t>(port);
    std::string sources;
    if (ReadRegString("Sources", sources, TRootKey::LocalMachine, RegKeyTally))
        settings.Sources = ParseTallySources(sources);
    std::string senders;
    if (ReadRegString("Senders", senders, TRootKey::LocalMachine, RegKeyTally))
        for (const QString& sender : QString::fromStdString(senders).split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts))
            settings.Senders.push_back(sender.toStdString());
    return settings;
}

// ---------------------------------------------------------------------------------------------
// TTallyListener

TTallyListener::TTallyListener(TSystemLookup systems, std::map<std::uint16_t, std::uint16_t> sources)
    : FSystems(std::move(systems)), FSources(std::move(sources))
{
}

TTallyListener::~TTallyListener() { Stop(); }

bool TTallyListener::Start(std::uint16_t port, const std::string& listenAddress)
{
    // The old listener goes before the new one is tried, so a failed start leaves the listener
    // stopped.
    Stop();
    auto udp = platform::Sockets().createUdpServer();
    auto tcp = platform::Sockets().createTcpServer();
    if (!udp->listen(listenAddress, port)) {
        qCWarning(lcTally) << "tally cannot be received over UDP on port" << port << ":" << udp->errorText().c_str();
        return false;
    }
    // TCP takes the port UDP really got, so both share one even when the system chose it. If this
    // fails, the UDP socket is released with the local variable.
    if (!tcp->listen(listenAddress, udp->localPort())) {
        qCWarning(lcTally) << "tally cannot be received over TCP on port" << udp->localPort() << ":" << tcp->errorText().c_str();
        return false;
    }
    udp->OnDatagram = [this](const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t) {
        ReceiveDatagram(bytes, count, host);
    };
    tcp->OnClientConnected = [this](platform::ClientId client) {
        const std::string peer = FTcp->peerAddress(client);
        // The peer comes as host:port, and cutting at the last colon leaves the host for the
        // comparison with the senders.
        if (!Allowed(peer.substr(0, peer.rfind(':')))) {
            qCWarning(lcTally) << "tally connection from" << peer.c_str() << "refused: not a sender of the settings";
            FTcp->closeClient(client);
        }
    };
    tcp->OnClientData = [this](platform::ClientId client, const std::uint8_t* bytes, std::size_t count) {
        ReceiveStream(client, bytes, count);
    };
    tcp->OnClientGone = [this](platform::ClientId client) { ClientGone(client); };
    FUdp = std::move(udp);
    FTcp = std::move(tcp);
    qCInfo(lcTally) << "tally listens on port" << FUdp->localPort() << "for" << FSources.size() << "sources";
    return true;
}

void TTallyListener::Stop()
{
    // Closing first keeps new tallies from arriving during the clean-up. The swap then empties
    // FTallies, so ShowSystem finds no source lit and sets each system it visits to 0.
    Close();
    std::map<std::uint16_t, TSourceTally> lit;
    lit.swap(FTallies);
    for (const auto& [index, tally] : lit)
        ShowSystem(FSources.at(index));
}

void TTallyListener::Close()
{
    if (FUdp) {
        // The callbacks are removed before closing, so that closing cannot call back into a
        // listener that is being taken down.
        FUdp->OnDatagram = nullptr;
        FUdp->close();
        FUdp.reset();
    }
    if (FTcp) {
        FTcp->OnClientConnected = nullptr;
        FTcp->OnClientData = nullptr;
        FTcp->OnClientGone = nullptr;
        FTcp->close();
        FTcp.reset();
    }
    FStreams.clear();
}

std::uint16_t TTallyListener::Port() const { return FUdp ? FUdp->localPort() : 0; }

bool TTallyListener::Allowed(const std::string& host) const
{
    // An empty list admits every host. Otherwise the address must match an entry letter for
    // letter.
    return FSenders.empty() || std::find(FSenders.begin(), FSenders.end(), host) != FSenders.end();
}

void TTallyListener::ReceiveDatagram(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost)
{
    if (!Allowed(fromHost)) {
        qCDebug(lcTally) << "datagram from" << fromHost.c_str() << "ignored: not a sender of the settings";
        return;
    }
    const std::vector<TTslTally> tallies = ParseTslDatagram(bytes, count);
    if (tallies.empty())
        qCDebug(lcTally) << "datagram of" << count << "bytes from" << fromHost.c_str() << "holds no tally";
    // Datagrams have no connection whose end could clear them, so they carry origin 0 in place of
    // a client.
    Apply(tallies, 0);
}

void TTallyListener::ReceiveStream(platform::ClientId client, const std::uint8_t* bytes, std::size_t count)
{
    // The first bytes of a client create its stream, and later calls go on with the packet left
    // unfinished there.
    Apply(FStreams[client].Feed(bytes, count), client);
}

// A mixer that went away leaves no tally lit behind.
void TTallyListener::ClientGone(platform::ClientId client)
{
    FStreams.erase(client);
    // Only sources this client was the last to set are cleared; one that another sender has set
    // since stays lit. SetSource writes to a key that exists, so the map does not change shape
    // during the loop.
    for (auto& [index, tally] : FTallies)
        if (tally.Origin == client && tally.State != 0)
            SetSource(index, 0, client);
}

void TTallyListener::Apply(const std::vector<TTslTally>& tallies, platform::ClientId origin)
{
    for (const TTslTally& tally : tallies) {
        if (tally.Index == TslBroadcastIndex) {
            // A broadcast applies to each configured source, whether or not it has had a tally
            // before.
            for (const auto& [index, system] : FSources)
                SetSource(index, tally.State, origin);
        } else if (FSources.count(tally.Index)) {
            SetSource(tally.Index, tally.State, origin);
        } else {
            qCDebug(lcTally) << "tally of source" << tally.Index << "is for no camera";
        }
    }
}

void TTallyListener::SetSource(std::uint16_t index, std::uint8_t state, platform::ClientId origin)
{
    // The latest sender replaces both state and origin, so it now decides when the source goes
    // dark.
    FTallies[index] = {state, origin};
    ShowSystem(FSources.at(index));
}

void TTallyListener::ShowSystem(std::uint16_t number)
{
    // Starts from dark and merges the sources of this system: with one red (1) and another green
    // (2) the panel gets 3. When one goes off, the other still shows.
    std::uint8_t state = 0;
    for (const auto& [index, tally] : FTallies)
        if (FSources.at(index) == number)
            state |= tally.State;
    if (TNSSystem* system = FSystems ? FSystems(number) : nullptr)
        system->SetPanelTally(state);
}
