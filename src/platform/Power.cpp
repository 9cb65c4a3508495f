#include "platform/Power.h"

#include "platform/SystemBus.h"

namespace platform {

bool LogindPower::reboot()
{
    // Not interactive: the panel has no one to answer an authentication prompt.
    return Succeeded(CallSystemBus("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "Reboot", {false}));
}

} // namespace platform
