#pragma once
// The trap sink: the one monitoring agent that has asked for the panel's traps. Traps are signals
// of the trap interface sent to that agent alone; with no agent registered a trap goes nowhere.
// An agent that leaves the bus is forgotten, as if it had deregistered.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <QVariantList>

#include <optional>

class TSinkEvents {
public:
    TSinkEvents();
    ~TSinkEvents();
    TSinkEvents(const TSinkEvents&) = delete;
    TSinkEvents& operator=(const TSinkEvents&) = delete;

    // The bus the traps go out on; none forgets the sink and stops the traps.
    void SetConnection(const std::optional<QDBusConnection>& connection);
    // The agent of that bus name becomes the sink, in place of any before it.
    void Register(const QString& busName);
    void Deregister();
    // The bus name of the registered agent; empty when none is.
    const QString& Sink() const { return FSink; }
    // Sends the trap (a signal name of the trap interface) to the sink.
    void Raise(const QString& trap, const QVariantList& arguments = {});

private:
    std::optional<QDBusConnection> FConnection;
    QString FSink;
    QDBusServiceWatcher FWatcher;
};
