/*
 * Turns address texts into checked settings and puts them on an adapter, through the ip command or
 * NetworkManager's D-Bus interface. setStaticAddress and assignLinkLocal first build an
 * AddressSetting and call the backend's apply only when the checks pass. The checks work on
 * host-order integers; bytes are swapped where an address enters or leaves an in_addr or a packet.
 * SystemAddressConfigurator chooses the backend anew for each setting. Whether another host holds
 * an address is a separate question, answered by an ARP probe: apply does not ask it, so a caller
 * that cares must call addressTaken first.
 */
#include "platform/AddressConfigurator.h"

#include "platform/SystemBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcNetwork, "tavrin.network")

// ------------------------------------------------------------------------------------ checks

constexpr std::uint32_t LinkLocalNetwork = 0xA9FE0000; // 169.254.0.0/16
constexpr int LinkLocalPrefix = 16;

// A strict dotted quad ("10.0.0.1"; no shorthand, no leading zeros), in host order.
std::optional<std::uint32_t> ParseAddress(const std::string& text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

// The inverse of ParseAddress: takes host order and gives the plain dotted form.
std::string AddressText(std::uint32_t address)
{
    const in_addr network{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &network, text, sizeof text);
    return text;
}

// The prefix length of a contiguous mask of at least one bit.
std::optional<int> PrefixOf(const std::string& maskText)
{
    const auto mask = ParseAddress(maskText);
    if (!mask || *mask == 0)
        return std::nullopt;
    const std::uint32_t hostBits = ~*mask;
    if ((hostBits & (hostBits + 1)) != 0)
        return std::nullopt;
    return std::popcount(*mask);
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. The prefix must
// lie in 0 to 32; 24 gives 0xFFFFFF00.
std::uint32_t MaskOf(int prefix) { return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix); }

// An address a host may have in the subnet: not "this network" (0/8), loopback, multicast or
// reserved, nor the subnet's own network or broadcast address.
bool IsHostOf(std::uint32_t address, int prefix)
{
    const std::uint32_t first = address >> 24;
    if (first == 0 || first == 127 || first >= 224)
        return false;
    if (prefix >= 31)
        return true; // point-to-point subnets have no network or broadcast address
    const std::uint32_t host = address & ~MaskOf(prefix);
    return host != 0 && host != ~MaskOf(prefix);
}

bool SameSubnet(std::uint32_t a, std::uint32_t b, int prefix) { return (a & MaskOf(prefix)) == (b & MaskOf(prefix)); }

// ------------------------------------------------------------------------------------ the ip command

constexpr int IpCommandWaitMs = 10000;

// The system's own `ip`, never one found elsewhere on the path.
QString IpProgram()
{
    // Searched once per process, and an empty result is kept too: an ip installed later is found
    // only after a restart.
    static const QString program = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return program;
}

// Runs ip and blocks the caller until it ends or IpCommandWaitMs has passed. The arguments go to
// the program as a vector with no shell between, so they need no quoting. True only for a normal
// exit with code 0.
bool RunIp(const QStringList& arguments)
{
    const QString program = IpProgram();
    if (program.isEmpty()) {
        qCWarning(lcNetwork, "the ip command is not installed");
        return false;
    }
    QProcess ip;
    ip.start(program, arguments);
    // Also false when the program could not be started; errorString tells the two cases apart.
    // After the kill, the second wait collects the process, so that the QProcess is not destroyed
    // while it still runs.
    if (!ip.waitForFinished(IpCommandWaitMs)) {
        qCWarning(lcNetwork, "ip %s did not run to its end: %s", qPrintable(arguments.join(' ')), qPrintable(ip.errorString()));
        ip.kill();
        ip.waitForFinished();
        return false;
    }
    if (ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        qCWarning(lcNetwork, "ip %s failed: %s", qPrintable(arguments.join(' ')), ip.readAllStandardError().trimmed().constData());
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------ ARP probe

// An ARP probe as a host does before it takes an address: requests from 0.0.0.0 for the address,
// answered by whoever has it. Another host probing for the same address counts as taken too.
class TArpProbe {
public:
    static constexpr int Probes = 3;
    // A free address costs the caller the whole 3 x 150 ms = 450 ms; a taken one ends the probe at
    // the first sign of its holder.
    static constexpr std::chrono::milliseconds ListenAfterEach{150};

    explicit TArpProbe(const std::string& adapter) : FAdapter(adapter) {}
    ~TArpProbe()
    {
        // This also closes the socket of an Open that failed at a later step, so Open itself need
        // not clean up.
        if (FSocket >= 0)
            ::close(FSocket);
    }
    TArpProbe(const TArpProbe&) = delete;
    TArpProbe& operator=(const TArpProbe&) = delete;

    // Whether a host on the link has the address; none when the link cannot be probed.
    std::optional<bool> Taken(std::uint32_t address)
    {
        if (!Open())
            return std::nullopt;
        // Repeating the request still finds the holder when a single request or answer is lost.
        // Silence after the last round counts as free.
        for (int probe = 0; probe < Probes; ++probe) {
            if (!SendProbe(address))
                return std::nullopt;
            if (HeardOf(address))
                return true;
        }
        return false;
    }

private:
    // An ARP packet for IPv4 over Ethernet: an 8-byte header, then the sender's MAC at offset 8
    // and IPv4 address at 14, and the target's MAC at 18 and IPv4 address at 24. The offsets below
    // rest on this layout.
    static constexpr std::size_t PacketSize = 28;
    static constexpr std::uint16_t OpRequest = 1;

    std::string FAdapter;
    int FSocket = -1;
    int FIndex = 0;
    std::array<std::uint8_t, 6> FMac{};

    bool Open()
    {
        // With SOCK_DGRAM the kernel adds and strips the Ethernet header, so the buffers sent and
        // received begin at the ARP header. Opening a packet socket needs the CAP_NET_RAW
        // capability; without it the probe ends here.
        FSocket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
        if (FSocket < 0)
            return Fail("no packet socket");
        ifreq request{};
        // The structure starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name
        // stays terminated.
        std::strncpy(request.ifr_name, FAdapter.c_str(), IFNAMSIZ - 1);
        if (::ioctl(FSocket, SIOCGIFINDEX, &request) != 0)
            return Fail("no such adapter");
        // Must be taken out before the next ioctl, which writes the hardware address into the same
        // union of ifreq.
        FIndex = request.ifr_ifindex;
        if (::ioctl(FSocket, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
            return Fail("not an Ethernet adapter");
        std::memcpy(FMac.data(), request.ifr_hwaddr.sa_data, FMac.size());
        sockaddr_ll local{};
        local.sll_family = AF_PACKET;
        local.sll_protocol = htons(ETH_P_ARP);
        local.sll_ifindex = FIndex;
        // Binding to the interface index keeps out ARP traffic of the machine's other adapters,
        // which says nothing about this link.
        if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return Fail("cannot listen");
        return true;
    }

    // Logs and returns false, so that a failing step can end with "return Fail(...)"; Taken turns
    // that into an empty result. The message includes errno, so no other system call may come
    // between the failed one and this.
    bool Fail(const char* what)
    {
        qCWarning(lcNetwork, "the link of %s cannot be probed (%s: %s); addresses on it are taken as free", FAdapter.c_str(), what,
                  std::strerror(errno));
        return false;
    }

    // Copied bytewise because the address fields need not be aligned for a 32-bit access; the
    // sender's address sits at offset 14.
    static void PutAddress(std::uint8_t* at, std::uint32_t address)
    {
        const std::uint32_t network = htonl(address);
        std::memcpy(at, &network, 4);
    }

    static std::uint32_t GetAddress(const std::uint8_t* at)
    {
        std::uint32_t network = 0;
        std::memcpy(&network, at, 4);
        return ntohl(network);
    }

    bool SendProbe(std::uint32_t address)
    {
        // Hardware type 1 (Ethernet), protocol IPv4, address sizes 6 and 4, request; sender our
        // MAC and 0.0.0.0, target unknown and the address.
        std::array<std::uint8_t, PacketSize> packet{0, 1, 0x08, 0x00, 6, 4, 0, OpRequest};
        // Bytes 14 to 23 keep the zeros of the initialiser. The zero sender address matters: a
        // real one would make neighbours enter it in their ARP tables before it is known to be
        // free.
        std::copy(FMac.begin(), FMac.end(), packet.begin() + 8);
        PutAddress(packet.data() + 24, address);
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_ARP);
        to.sll_ifindex = FIndex;
        to.sll_halen = 6;
        // Sent to the broadcast address, since the MAC of a possible holder is not known.
        std::memset(to.sll_addr, 0xFF, 6);
        if (::sendto(FSocket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
            return Fail("cannot send");
        return true;
    }

    // Listens for ListenAfterEach for a sign of another host with the address.
    bool HeardOf(std::uint32_t address)
    {
        using Clock = std::chrono::steady_clock;
        // The wait is measured against a fixed deadline, so unrelated ARP traffic cannot prolong
        // it. If a foreign packet arrives after 40 ms, the next poll waits at most 110 ms; a
        // remainder below 1 ms is cut to 0 and ends the loop.
        const auto deadline = Clock::now() + ListenAfterEach;
        for (auto left = ListenAfterEach; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
            pollfd waiting{FSocket, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the loop head, where the time left is
            // worked out again.
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                continue;
            // Larger than PacketSize because short Ethernet frames are padded and the padding can
            // be delivered too; hence the length is tested for at least 28 bytes, not exactly 28.
            std::array<std::uint8_t, 64> packet{};
            sockaddr_ll from{};
            socklen_t size = sizeof from;
            const ssize_t length = ::recvfrom(FSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (length >= static_cast<ssize_t>(PacketSize) && from.sll_pkttype != PACKET_OUTGOING && TellsOf(packet.data(), address))
                return true;
        }
        return false;
    }

    bool TellsOf(const std::uint8_t* packet, std::uint32_t address) const
    {
        const bool ipv4OverEthernet =
            packet[0] == 0 && packet[1] == 1 && packet[2] == 0x08 && packet[3] == 0 && packet[4] == 6 && packet[5] == 4;
        // Packets with this adapter's own MAC are passed over, so neither our own probe nor an
        // address the adapter already holds is reported as taken.
        if (!ipv4OverEthernet || std::equal(FMac.begin(), FMac.end(), packet + 8))
            return false;
        const std::uint32_t sender = GetAddress(packet + 14);
        const bool otherProbe = packet[7] == OpRequest && sender == 0 && GetAddress(packet + 24) == address;
        return sender == address || otherProbe;
    }
};

// The probe shared by the backends. It folds three outcomes into two: a bad adapter name, a bad
// address and a link that cannot be probed all give false, just as a free address does. Each call
// uses a fresh TArpProbe, whose socket is closed when the return statement ends.
bool ProbeTaken(const std::string& adapter, const std::string& address)
{
    const auto checked = ParseAddress(address);
    if (!IsAdapterName(adapter) || !checked)
        return false;
    return TArpProbe(adapter).Taken(*checked).value_or(false);
}

// ------------------------------------------------------------------------------------ NetworkManager

const QString NetworkManager = "org.freedesktop.NetworkManager";
const QString DeviceInterface = "org.freedesktop.NetworkManager.Device";

// A connection profile: settings by group ("ipv4", "connection", ...).
using TConnectionSettings = QMap<QString, QVariantMap>;
using TAddressData = QList<QVariantMap>;

void RegisterSettingTypes()
{
    // Qt can marshal these nested containers only after they are registered. The static
    // initialiser does it once, however often apply is called.
    static const bool registered = [] {
        qDBusRegisterMetaType<TConnectionSettings>();
        qDBusRegisterMetaType<TAddressData>();
        return true;
    }();
    (void)registered;
}

bool NetworkManagerRuns()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    // Asks the bus daemon who owns the name, which does not start the service. The checks are in
    // this order because there is no interface object to ask without a connection.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(NetworkManager).value();
}

// Get wraps each value in a D-Bus variant, which is taken off here. A failed call gives an invalid
// QVariant, which the callers' conversions turn into false or an empty path.
QVariant Property(const QString& path, const QString& interface, const QString& name)
{
    const QDBusMessage reply = CallSystemBus(NetworkManager, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    if (!Succeeded(reply) || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

QString PathProperty(const QString& path, const QString& interface, const QString& name)
{
    const QString value = qvariant_cast<QDBusObjectPath>(Property(path, interface, name)).path();
    // D-Bus has no empty object path, so "/" stands for "none", as for a device without an active
    // connection. It becomes an empty string so that callers have one test for both a missing
    // object and a failed call.
    return value == "/" ? QString() : value;
}

// The device object of the adapter; empty when NetworkManager does not know it.
QString DeviceOf(const std::string& adapter)
{
    const QDBusMessage reply = CallSystemBus(NetworkManager, "/org/freedesktop/NetworkManager", NetworkManager, "GetDeviceByIpIface",
                                             {QString::fromStdString(adapter)});
    if (!Succeeded(reply) || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
}

// The ipv4 group with the setting in place of the addresses and gateway it had.
QVariantMap WithSetting(QVariantMap ipv4, const AddressSetting& setting)
{
    // The map is the caller's group passed by value, and keys not touched here, such as DNS
    // servers, keep their values.
    ipv4["method"] = "manual";
    ipv4.remove("addresses"); // the old form, which would take precedence over "address-data"
    // D-Bus values are typed, and NetworkManager expects the prefix as an unsigned 32-bit number,
    // hence the cast from int.
    const QVariantMap address{{"address", QString::fromStdString(setting.Address())},
                              {"prefix", static_cast<uint>(setting.PrefixLength())}};
    ipv4["address-data"] = QVariant::fromValue(TAddressData{address});
    if (setting.Gateway().empty())
        ipv4.remove("gateway");
    else
        ipv4["gateway"] = QString::fromStdString(setting.Gateway());
    return ipv4;
}

} // namespace

// ------------------------------------------------------------------------------------ settings

std::optional<AddressSetting> AddressSetting::Static(const std::string& adapter, const std::string& address, const std::string& mask,
                                                     const std::string& gateway)
{
    const auto host = ParseAddress(address);
    const auto prefix = PrefixOf(mask);
    // The order matters: host and prefix are dereferenced only after both are known to be there.
    if (!IsAdapterName(adapter) || !host || !prefix || !IsHostOf(*host, *prefix))
        return std::nullopt;
    AddressSetting setting;
    setting.FAdapter = adapter;
    setting.FAddress = AddressText(*host);
    setting.FPrefixLength = *prefix;
    if (gateway.empty() || gateway == "0.0.0.0")
        return setting;
    const auto router = ParseAddress(gateway);
    if (!router || *router == *host || !IsHostOf(*router, *prefix) || !SameSubnet(*router, *host, *prefix))
        return std::nullopt;
    setting.FGateway = AddressText(*router);
    return setting;
}

std::optional<AddressSetting> AddressSetting::LinkLocal(const std::string& adapter, const std::string& address)
{
    const auto host = ParseAddress(address);
    // The first and last 256 addresses of the range are reserved.
    const std::uint32_t third = host ? (*host >> 8) & 0xFF : 0;
    if (!host || (*host & MaskOf(LinkLocalPrefix)) != LinkLocalNetwork || third == 0 || third == 255)
        return std::nullopt;
    return Static(adapter, address, "255.255.0.0", "");
}

std::string AddressSetting::Text() const
{
    return FAdapter + " " + FAddress + "/" + std::to_string(FPrefixLength) + (FGateway.empty() ? "" : " via " + FGateway);
}

bool IsAdapterName(const std::string& name)
{
    // IFNAMSIZ counts the terminating null, so a name has at most 15 characters.
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == ':' || c == '\0' || std::isspace(static_cast<unsigned char>(c)); });
}

bool IAddressConfigurator::setStaticAddress(const std::string& adapter, const std::string& address, const std::string& mask,
                                            const std::string& gateway)
{
    const auto setting = AddressSetting::Static(adapter, address, mask, gateway);
    if (!setting)
        qCWarning(lcNetwork, "refused: %s %s mask %s gateway %s", adapter.c_str(), address.c_str(), mask.c_str(), gateway.c_str());
    // The short circuit keeps a refused setting from the backend; the caller sees the same false
    // for a failed check and a failed apply, and the log tells them apart.
    return setting && apply(*setting);
}

bool IAddressConfigurator::assignLinkLocal(const std::string& adapter, const std::string& address)
{
    const auto setting = AddressSetting::LinkLocal(adapter, address);
    if (!setting)
        qCWarning(lcNetwork, "refused: %s %s is no link-local address", adapter.c_str(), address.c_str());
    return setting && apply(*setting);
}

// ------------------------------------------------------------------------------------ ip command

bool IpCommandAddressConfigurator::apply(const AddressSetting& setting)
{
    // Removing every IPv4 address of the adapter also removes its IPv4 routes.
    const QString adapter = QString::fromStdString(setting.Adapter());
    const QString address = QString::fromStdString(setting.Address()) + "/" + QString::number(setting.PrefixLength());
    const bool applied = RunIp({"-4", "address", "flush", "dev", adapter}) &&
                         RunIp({"address", "add", address, "broadcast", "+", "dev", adapter}) &&
                         (setting.Gateway().empty() ||
                          RunIp({"-4", "route", "replace", "default", "via", QString::fromStdString(setting.Gateway()), "dev", adapter}));
    if (applied)
        qCInfo(lcNetwork, "%s set", setting.Text().c_str());
    return applied;
}

bool IpCommandAddressConfigurator::addressTaken(const std::string& adapter, const std::string& address)
{
    return ProbeTaken(adapter, address);
}

// ------------------------------------------------------------------------------------ NetworkManager

bool NetworkManagerAddressConfigurator::Manages(const std::string& adapter)
{
    if (!NetworkManagerRuns())
        return false;
    const QString device = DeviceOf(adapter);
    // NetworkManager can know a device and still leave it unmanaged, so finding the object is not
    // enough.
    return !device.isEmpty() && Property(device, DeviceInterface, "Managed").toBool();
}

bool NetworkManagerAddressConfigurator::apply(const AddressSetting& setting)
{
    // Has to come before the GetSettings reply is decoded and before the settings are sent.
    RegisterSettingTypes();
    // The profile is reached in three steps: adapter to device, device to active connection,
    // active connection to profile. A step that finds nothing leaves the later ones empty, so the
    // one test below covers them all.
    const QString device = DeviceOf(setting.Adapter());
    const QString active = device.isEmpty() ? QString() : PathProperty(device, DeviceInterface, "ActiveConnection");
    const QString profile =
        active.isEmpty() ? QString() : PathProperty(active, "org.freedesktop.NetworkManager.Connection.Active", "Connection");
    if (profile.isEmpty()) {
        qCWarning(lcNetwork, "NetworkManager has no active connection on %s", setting.Adapter().c_str());
        return false;
    }
    const QString profileInterface = "org.freedesktop.NetworkManager.Settings.Connection";
    const QDBusMessage current = CallSystemBus(NetworkManager, profile, profileInterface, "GetSettings", {});
    if (!Succeeded(current) || current.arguments().isEmpty())
        return false;
    // Update replaces the whole profile, so all groups are read, only ipv4 is changed and
    // everything is sent back; sending the ipv4 group alone would lose the others.
    auto settings = qdbus_cast<TConnectionSettings>(current.arguments().first());
    settings["ipv4"] = WithSetting(settings.value("ipv4"), setting);
    // The profile keeps the setting for the next start; the reapply with no settings of its own
    // puts the updated profile in force now, without taking the link down.
    const bool applied = Succeeded(CallSystemBus(NetworkManager, profile, profileInterface, "Update", {QVariant::fromValue(settings)})) &&
                         Succeeded(CallSystemBus(NetworkManager, device, DeviceInterface, "Reapply",
                                                 {QVariant::fromValue(TConnectionSettings{}), QVariant::fromValue(qulonglong{0}),
                                                  QVariant::fromValue(uint{0})}));
    // Reapply runs only after a successful Update. If Reapply then fails the result is false,
    // though the profile already holds the new setting.
    if (applied)
        qCInfo(lcNetwork, "%s set through NetworkManager", setting.Text().c_str());
    return applied;
}

bool NetworkManagerAddressConfigurator::addressTaken(const std::string& adapter, const std::string& address)
{
    return ProbeTaken(adapter, address);
}

// ------------------------------------------------------------------------------------ system

bool SystemAddressConfigurator::apply(const AddressSetting& setting)
{
    // Behind NetworkManager's back an address would not last: it puts its own profile back.
    if (NetworkManagerAddressConfigurator::Manages(setting.Adapter()))
        return FNetworkManager.apply(setting);
    // Reached when NetworkManager is not running, does not know the adapter or leaves it
    // unmanaged.
    return FIpCommand.apply(setting);
}

bool SystemAddressConfigurator::addressTaken(const std::string& adapter, const std::string& address)
{
    // No choice of backend is needed here: the probe works on the link itself, whoever manages the
    // adapter.
    return ProbeTaken(adapter, address);
}

// ------------------------------------------------------------------------------------ kept

bool KeptAddressConfigurator::apply(const AddressSetting& setting)
{
    qCInfo(lcNetwork, "the machine is kept: %s not set", setting.Text().c_str());
    // False would tell the caller that the system had refused the setting.
    return true;
}

bool KeptAddressConfigurator::addressTaken(const std::string&, const std::string&) { return false; }

} // namespace platform
