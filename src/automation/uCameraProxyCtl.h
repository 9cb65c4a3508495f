#pragma once
// The status automation server: the object CameraProxyCtl on the session or the system bus, under
// the service name com.velmora.Tavrin. A monitoring agent reads the status of cameras, base
// stations, OCPs and the panel from it and registers as the sink of the panel's traps. The object
// takes its calls on the main thread and answers each from the live model.

#include "automation/uComDisp.h"
#include "automation/uSinkEvents.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <cstddef>
#include <optional>
#include <string>

class TVekFacts;

enum class TAutomationBus { Session, System };

// "session" or "system"; false, bus untouched, for anything else.
bool ParseAutomationBus(const std::string& text, TAutomationBus& bus);

// The object: every member of the status interfaces and of the sink's control, dispatched by
// interface and name. A call with the wrong arguments, an unknown member or a failing member gets
// a D-Bus error; nothing a caller sends ends the program.
class TCameraProxyCtl : public QDBusVirtualObject {
public:
    TCameraProxyCtl(TVekFacts& facts, TSinkEvents& sink);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    TMembers FMembers;

    QDBusMessage Reply(const QDBusMessage& message) const;
    const TMember* FindMember(const QString& interface, const QString& name) const;
    bool IsOwnInterface(const QString& interface) const;
};

class TAutomationServer {
public:
    explicit TAutomationServer(TVekFacts& facts);
    ~TAutomationServer();
    TAutomationServer(const TAutomationServer&) = delete;
    TAutomationServer& operator=(const TAutomationServer&) = delete;

    // Publishes the object and takes the service name; false, logged, when the bus cannot be
    // reached or another program owns the name. A running server moves to the new bus.
    bool Start(TAutomationBus bus);
    bool Start(const QDBusConnection& connection);
    // The close handling's step before the program ends or hands the panel over: the sink is
    // released and the object and the name leave the bus, so that no client waits on a panel that
    // is going away.
    void ZeroObjectCount();
    // The objects published for clients: 1 while the server runs, else 0.
    std::size_t ObjectCount() const { return FConnection ? 1 : 0; }
    TSinkEvents& SinkEvents() { return FSink; }

private:
    TSinkEvents FSink;
    TCameraProxyCtl FObject;
    std::optional<QDBusConnection> FConnection;
};

// The server of the running program, while it exists.
TAutomationServer* AutomationServer();
