#pragma once
// Runs net-snmp's agent inside the Qt event loop: a socket notifier for every descriptor the
// library waits on and a timer for its next time-out or alarm, so that AgentX requests and D-Bus
// signals are served by the same thread.

#include <QObject>
#include <QTimer>

#include <map>

class QSocketNotifier;

class AgentLoop : public QObject {
    Q_OBJECT
public:
    AgentLoop();
    // Call once after the agent is initialised; keeps itself armed from then on.
    void Arm();

private:
    std::map<int, QSocketNotifier*> FNotifiers;
    QTimer FTimer;

    void Process();
};
