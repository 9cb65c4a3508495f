#include "TrapForwarder.h"

#include "SnmpHandler.h"

#include "automation/Vek_Lomt_TLB.h"

#include <algorithm>
#include <array>

namespace {

// In the order of the sink's members: the notification of trap i is number i + 1.
constexpr std::array<const char*, 12> Traps = {
    "CameraTrap_ThermalStateChange", "CameraTrap_SoftwareMistmatch", "CcuTrap_CommStateChange",   "CcuTrap_SoftwareMistmatch",
    "CcuTrap_DuplicateId",           "CcuTrap_TriaxStateChange",     "CcuTrap_LockStateChange",   "OcpTrap_SoftwareMistmatch",
    "OcpTrap_CommStateChange",       "VekTrap_ThermalStateChange",   "VekTrap_SoftwareMistmatch", "VekTrap_ConfigurationChanged",
};

} // namespace

TrapForwarder::TrapForwarder(QDBusConnection bus, const StatusTree& tree)
    : FBus(std::move(bus)), FTree(tree), FWatcher(Vek_Lomt::ServiceName, FBus, QDBusServiceWatcher::WatchForRegistration)
{
    for (const char* trap : Traps)
        FBus.connect(Vek_Lomt::ServiceName, Vek_Lomt::ObjectPath, Vek_Lomt::IProxyTrapSink, trap, this, SLOT(Received(QDBusMessage)));
    connect(&FWatcher, &QDBusServiceWatcher::serviceRegistered, this, &TrapForwarder::RegisterSink);
    RegisterSink();
}

void TrapForwarder::RegisterSink()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Vek_Lomt::ServiceName, Vek_Lomt::ObjectPath, Vek_Lomt::ICameraProxyCtl, "RegisterTrapSink");
    FBus.send(call); // no answer awaited: a panel that is not there yet registers us when it appears
}

void TrapForwarder::Received(const QDBusMessage& message)
{
    const QByteArray member = message.member().toUtf8();
    const auto trap = std::find_if(Traps.begin(), Traps.end(), [&](const char* name) { return member == name; });
    if (trap == Traps.end())
        return;
    // The panel's own traps carry no id; the others carry the id first and then, where they have
    // one, the status.
    QVariantList arguments = message.arguments();
    std::optional<int> deviceId, status;
    if (!member.startsWith("VekTrap_") && !arguments.isEmpty())
        deviceId = arguments.takeFirst().toInt();
    if (!arguments.isEmpty())
        status = arguments.takeFirst().toInt();
    SendNotification(FTree, oid(trap - Traps.begin() + 1), deviceId, status);
}
