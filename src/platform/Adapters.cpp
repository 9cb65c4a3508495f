/*
 * Builds the list of the machine's adapters by joining Qt's interface data, on the interface name,
 * with the default gateways of the kernel's routing table. fetch hands out a copy of the cached
 * list and calls ReadSystem when that list is too old or was forgotten. ReadSystem gathers the
 * facts of each interface, and DescribeAdapter decides which of them are reported. Every
 * SystemAdapterSource has its own cache, but they share one clock.
 */
#include "platform/Adapters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>

#include <arpa/inet.h>

#include <map>

namespace platform {

namespace {

// Default gateways by interface name, from the kernel's IPv4 routing table.
std::map<QString, std::string> defaultGateways()
{
    std::map<QString, std::string> gateways;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return gateways;
    routes.readLine(); // header
    while (!routes.atEnd()) {
        const auto fields = QString::fromLatin1(routes.readLine()).simplified().split(' ');
        if (fields.size() < 3 || fields[1] != QLatin1String("00000000"))
            continue;
        bool ok = false;
        // The column is the address word printed as a number, so it goes into in_addr without
        // htonl: on a little-endian machine 0101A8C0 becomes the bytes C0 A8 01 01, 192.168.1.1.
        const in_addr_t gateway = fields[2].toUInt(&ok, 16); // stored in network byte order
        if (!ok || gateways.count(fields[0]))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        in_addr address{gateway};
        inet_ntop(AF_INET, &address, text, sizeof text);
        gateways[fields[0]] = text;
    }
    return gateways;
}

int adapterType(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Loopback:
        return AdapterTypeLoopback;
    case QNetworkInterface::Wifi:
        return 71;
    default:
        return 6;
    }
}

} // namespace

bool SystemAdapterSource::fetch(std::vector<AdapterInfo>& adapters)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // A negative FReadAtMs, at the start or after forget, forces a read. The age counts from the
    // end of the last read: after one that ended at 5000, a fetch at 5999 gets the cached list and
    // one at 6000 reads again.
    if (FReadAtMs < 0 || clock.elapsed() - FReadAtMs >= 1000) {
        FCached = ReadSystem();
        FReadAtMs = clock.elapsed();
    }
    adapters = FCached;
    return true;
}

AdapterInfo DescribeAdapter(const InterfaceFacts& facts)
{
    AdapterInfo info;
    info.Name = facts.Name;
    info.Description = facts.Description;
    info.Type = facts.Type;
    info.Mac = facts.Mac;
    if (!facts.Up || !facts.Running || facts.IpAddress.empty())
        return info;
    info.IpAddress = facts.IpAddress;
    info.IpMask = facts.IpMask;
    if (!facts.Gateway.empty())
        info.Gateway = facts.Gateway;
    return info;
}

std::vector<AdapterInfo> SystemAdapterSource::ReadSystem()
{
    const auto gateways = defaultGateways();
    std::vector<AdapterInfo> found;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        InterfaceFacts facts;
        facts.Name = nic.name().toStdString();
        facts.Description = nic.humanReadableName().toStdString();
        facts.Type = adapterType(nic.type());
        facts.Up = nic.flags().testFlag(QNetworkInterface::IsUp);
        facts.Running = nic.flags().testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            facts.IpAddress = entry.ip().toString().toStdString();
            facts.IpMask = entry.netmask().toString().toStdString();
            break;
        }
        if (const auto gateway = gateways.find(nic.name()); gateway != gateways.end())
            facts.Gateway = gateway->second;
        const QStringList mac = nic.hardwareAddress().split(':');
        // An interface without a hardware address gives one empty part, which parses as 0, so its
        // MAC stays all zero.
        for (int i = 0; i < 6 && i < mac.size(); ++i)
            facts.Mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mac[i].toUInt(nullptr, 16));
        found.push_back(DescribeAdapter(facts));
    }
    return found;
}

} // namespace platform
