/*
 * Sends traps as D-Bus signals to the one bus name held in FSink. Register and Deregister change
 * FSink and the watched name together, and Raise silently drops a trap while the connection or the
 * sink is lacking.
 */
#include "automation/uSinkEvents.h"

#include "automation/Vek_Lomt_TLB.h"

#include <QDBusMessage>

TSinkEvents::TSinkEvents()
{
    FWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered, &FWatcher, [this](const QString& name) {
        // A late notice about a name that has since been replaced must not remove the new sink.
        if (name == FSink)
            Deregister();
    });
}

TSinkEvents::~TSinkEvents() { Deregister(); }

void TSinkEvents::SetConnection(const std::optional<QDBusConnection>& connection)
{
    Deregister();
    FConnection = connection;
    if (FConnection)
        FWatcher.setConnection(*FConnection);
}

void TSinkEvents::Register(const QString& busName)
{
    FSink = busName;
    FWatcher.setWatchedServices({busName});
}

void TSinkEvents::Deregister()
{
    FSink.clear();
    FWatcher.setWatchedServices({});
}

void TSinkEvents::Raise(const QString& trap, const QVariantList& arguments)
{
    if (FSink.isEmpty() || !FConnection)
        return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(FSink, Vek_Lomt::ObjectPath, Vek_Lomt::IProxyTrapSink, trap);
    signal.setArguments(arguments);
    FConnection->send(signal);
}
