/*
 * Alternates between letting net-snmp handle what is ready and asking it what to wait for next.
 * Arm() matches the notifiers and the single-shot timer to the library's answer; either one then
 * fires Process(), which calls Arm() again. Without that last step new descriptors and later
 * time-outs would go unnoticed.
 */
#include "AgentLoop.h"

#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <QSocketNotifier>

#include <sys/select.h>

AgentLoop::AgentLoop()
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &AgentLoop::Process);
}

void AgentLoop::Process()
{
    agent_check_and_process(0); // whatever is ready now, time-outs and alarms; never blocks
    Arm();
}

void AgentLoop::Arm()
{
    int count = 0;
    fd_set descriptors;
    FD_ZERO(&descriptors);
    timeval timeout{};
    int block = 1;
    // With block passed as 1 the library may wait without limit; it clears block when timeout
    // holds a real wait.
    snmp_select_info(&count, &descriptors, &timeout, &block);

    for (auto it = FNotifiers.begin(); it != FNotifiers.end();) {
        if (it->first < count && FD_ISSET(it->first, &descriptors)) {
            ++it;
            continue;
        }
        it->second->setEnabled(false);
        it->second->deleteLater(); // it may be the notifier whose signal is being handled
        it = FNotifiers.erase(it);
    }
    for (int fd = 0; fd < count; ++fd) {
        if (!FD_ISSET(fd, &descriptors) || FNotifiers.count(fd))
            continue;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &AgentLoop::Process);
        FNotifiers[fd] = notifier;
    }

    FTimer.stop();
    // Microseconds are rounded up: 1500 become 2 ms. Rounding down would wake the loop before the
    // time-out is due.
    if (!block)
        FTimer.start(int(timeout.tv_sec * 1000 + (timeout.tv_usec + 999) / 1000));
}
