/*
 * Reads the host name through Qt and changes it through systemd-hostnamed on the system bus.
 */
#include "platform/Identity.h"

#include "platform/SystemBus.h"

#include <QString>
#include <QSysInfo>

namespace platform {

std::string SystemIdentity::computerName() { return QSysInfo::machineHostName().toStdString(); }

bool SystemIdentity::setComputerName(const std::string& name)
{
    // The false is hostnamed's interactive flag: no authentication prompt is raised.
    return Succeeded(CallSystemBus("org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.hostname1",
                                   "SetStaticHostname", {QString::fromStdString(name), false}));
}

} // namespace platform
