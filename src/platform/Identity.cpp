#include "Identity.h"

#include <QString>
#include <QSysInfo>

namespace platform {

std::string SystemIdentity::computerName() { return QSysInfo::machineHostName().toStdString(); }

} // namespace platform
