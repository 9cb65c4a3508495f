#pragma once
// Registers the agent as the panel's trap sink and turns every trap signal into an SNMP
// notification. The registration is made again whenever the panel (re)appears on the bus.

#include "StatusTree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

class TrapForwarder : public QObject {
    Q_OBJECT
public:
    TrapForwarder(QDBusConnection bus, const StatusTree& tree);

private slots:
    void Received(const QDBusMessage& message);
    void RegisterSink();

private:
    QDBusConnection FBus;
    const StatusTree& FTree;
    QDBusServiceWatcher FWatcher;
};
