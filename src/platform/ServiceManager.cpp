/*
 * Starts and stops systemd units through D-Bus calls to its manager on the system bus. A call's
 * reply is mapped to a ServiceResult; a stop that was accepted is then followed by polling the
 * unit's ActiveState until it has ended, cannot be read or the time is over.
 */
#include "platform/ServiceManager.h"

#include "platform/SystemBus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

namespace platform {

namespace {

const QString Systemd = "org.freedesktop.systemd1";
const QString ManagerPath = "/org/freedesktop/systemd1";
const QString ManagerInterface = "org.freedesktop.systemd1.Manager";

ServiceResult ResultOf(const QDBusMessage& reply)
{
    if (Succeeded(reply))
        return ServiceResult::Done;
    const QString error = reply.errorName();
    // Only a lost bus connection or an absent systemd counts as a missing manager; other errors
    // are put down to the unit.
    const bool managerMissing = error == QDBusError::errorString(QDBusError::Disconnected) ||
                                error == QDBusError::errorString(QDBusError::ServiceUnknown);
    return managerMissing ? ServiceResult::NoManager : ServiceResult::NoService;
}

ServiceResult CallManager(const QString& method, const std::string& unit)
{
    // In "replace" mode the new job takes the place of a conflicting one already queued for the
    // unit.
    return ResultOf(CallSystemBus(Systemd, ManagerPath, ManagerInterface, method, {QString::fromStdString(unit), "replace"}));
}

// "active", "deactivating", "inactive", "failed", ...; empty when it cannot be read.
QString ActiveState(const std::string& unit)
{
    // LoadUnit also gives the object path of a unit that systemd does not hold in memory at the
    // moment.
    const QDBusMessage loaded = CallSystemBus(Systemd, ManagerPath, ManagerInterface, "LoadUnit", {QString::fromStdString(unit)});
    if (!Succeeded(loaded) || loaded.arguments().isEmpty())
        return {};
    const QString path = qvariant_cast<QDBusObjectPath>(loaded.arguments().first()).path();
    const QDBusMessage state = CallSystemBus(Systemd, path, "org.freedesktop.DBus.Properties", "Get",
                                             {"org.freedesktop.systemd1.Unit", "ActiveState"});
    if (!Succeeded(state) || state.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(state.arguments().first()).variant().toString();
}

} // namespace

ServiceResult SystemdServiceManager::startService(const std::string& unit) { return CallManager("StartUnit", unit); }

ServiceResult SystemdServiceManager::stopService(const std::string& unit, std::chrono::milliseconds wait)
{
    const ServiceResult result = CallManager("StopUnit", unit);
    if (result != ServiceResult::Done)
        return result;
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const QString state = ActiveState(unit);
        // Checked after the state is read, so even a wait of 0 looks once. Running out of time
        // still returns Done: the result tells that the stop was accepted, not that the unit has
        // ended.
        if (state.isEmpty() || state == "inactive" || state == "failed" || deadline.hasExpired())
            return result;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
}

} // namespace platform
