/*
 * Publishes the status members on D-Bus and answers the calls made to them. TAutomationServer puts
 * the object on a bus and takes it off again; TCameraProxyCtl gathers the members into one list at
 * construction. A call passes through handleMessage, which accepts only the interfaces in that
 * list, then Reply, which finds the member, compares signatures, runs it and turns its answer into
 * a reply or a D-Bus error. The server owns the trap sink and the object's members refer to it, so
 * both share its lifetime.
 */
#include "automation/uCameraProxyCtl.h"

#include "automation/Vek_Lomt_TLB.h"
#include "automation/uCCUStatus.h"
#include "automation/uCameraStatus.h"
#include "automation/uOCPStatus.h"
#include "automation/uVekStatus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcAutomation, "tavrin.automation")

TAutomationServer* server = nullptr;

// The lambdas hold the sink by reference, so it must outlive the returned members. The server
// ensures this by declaring FSink before FObject, which destroys the object first.
TMembers ProxyCtlMembers(TSinkEvents& sink)
{
    const QString in = Vek_Lomt::ICameraProxyCtl;
    return {
        NotImplementedMember(in, "IsMonitoringEnabled", "", "b"),
        NotImplementedMember(in, "EnableMonitoring", "", ""),
        NotImplementedMember(in, "DisableMonitoring", "", ""),
        {in, "RegisterTrapSink", "", "",
         [&sink](const TCall& call) {
             // The bus name of the caller is what gets registered, which is why the member takes
             // no arguments.
             sink.Register(call.Caller);
             return Answer({});
         }},
        {in, "DeregisterTrapSink", "", "",
         [&sink](const TCall&) {
             sink.Deregister();
             return Answer({});
         }},
    };
}

// The interfaces of the introspection document, without the node around them.
QString LoadInterfaces()
{
    QFile file(":/dbus/com.velmora.Tavrin.xml");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString document = QString::fromUtf8(file.readAll());
    // Cuts from the first interface tag up to the closing node tag: starts at 40 and 900 yield 860
    // characters. If either tag is missing, its index is -1 and the result is empty.
    const qsizetype first = document.indexOf("<interface");
    const qsizetype end = document.lastIndexOf("</node>");
    return first < 0 || end < first ? QString() : document.mid(first, end - first);
}

QString ErrorName(TFailure failure)
{
    // None and Unexpected leave the switch for the generic Failed error; a failure kind that
    // clients should tell apart needs its own case here.
    switch (failure) {
    case TFailure::InvalidArgument:
        return QDBusError::errorString(QDBusError::InvalidArgs);
    case TFailure::NotImplemented:
        return QDBusError::errorString(QDBusError::NotSupported);
    case TFailure::NotAvailable:
        return Vek_Lomt::ErrorNotAvailable;
    case TFailure::None:
    case TFailure::Unexpected:
        break;
    }
    return QDBusError::errorString(QDBusError::Failed);
}

// The value in the exact D-Bus type of the out signature.
QVariant OutValue(const QVariant& value, const QString& signature)
{
    // The reply is marshalled by the type inside the QVariant, so it must match the declared out
    // signature. Anything but "i" and "b" goes out as a string, so a new signature needs a branch
    // here.
    if (signature == "i")
        return value.toInt();
    if (signature == "b")
        return value.toBool();
    return value.toString();
}

} // namespace

bool ParseAutomationBus(const std::string& text, TAutomationBus& bus)
{
    if (text != "session" && text != "system")
        return false;
    bus = text == "session" ? TAutomationBus::Session : TAutomationBus::System;
    return true;
}

TCameraProxyCtl::TCameraProxyCtl(TVekFacts& facts, TSinkEvents& sink)
{
    // Elements of an initializer list are const, so each part is copied into the loop variable,
    // and its members can then be moved from that copy.
    for (TMembers part :
         {CameraStatusMembers(), CcuStatusMembers(), OcpStatusMembers(), VekStatusMembers(facts, sink), ProxyCtlMembers(sink)})
        std::move(part.begin(), part.end(), std::back_inserter(FMembers));
}

QString TCameraProxyCtl::introspect(const QString&) const
{
    // The document is read once, at the first introspection; an empty result from a failed load is
    // kept too.
    static const QString interfaces = LoadInterfaces();
    return interfaces;
}

bool TCameraProxyCtl::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Introspection and the other standard interfaces are the bus library's.
    if (message.type() != QDBusMessage::MethodCallMessage || !IsOwnInterface(message.interface()))
        return false;
    // Sending needs a non-const connection; the copy refers to the same one. Returning true tells
    // Qt the message is dealt with, so errors must also be sent from here.
    QDBusConnection(connection).send(Reply(message));
    return true;
}

QDBusMessage TCameraProxyCtl::Reply(const QDBusMessage& message) const
{
    const TMember* member = FindMember(message.interface(), message.member());
    if (!member)
        return message.createErrorReply(QDBusError::UnknownMethod,
                                        QString("No member %1 in %2").arg(message.member(), message.interface()));
    // Members read their arguments without counting them, so this comparison must come before the
    // call. A member with "i" can then rely on having one integer.
    if (message.signature() != member->InSignature)
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QString("%1 takes (%2), not (%3)").arg(member->Name, member->InSignature, message.signature()));
    TAnswer answer;
    try {
        // Exceptions stop here and become an Unexpected failure, since Qt does not support them
        // passing through its event handling.
        answer = member->Call({message.arguments(), message.service()});
    } catch (const std::exception& e) {
        qCWarning(lcAutomation) << member->Name << "failed:" << e.what();
        answer = Failed(TFailure::Unexpected, QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcAutomation) << member->Name << "failed";
        answer = Failed(TFailure::Unexpected, member->Name + " failed");
    }
    if (answer.Failure != TFailure::None)
        return message.createErrorReply(ErrorName(answer.Failure), answer.Reason);
    if (member->OutSignature.isEmpty())
        return message.createReply();
    return message.createReply(OutValue(answer.Value, member->OutSignature));
}

const TMember* TCameraProxyCtl::FindMember(const QString& interface, const QString& name) const
{
    const auto found =
        std::find_if(FMembers.begin(), FMembers.end(), [&](const TMember& m) { return m.Interface == interface && m.Name == name; });
    // The pointer leads into FMembers and stays valid because the list does not change after
    // construction.
    return found == FMembers.end() ? nullptr : &*found;
}

bool TCameraProxyCtl::IsOwnInterface(const QString& interface) const
{
    return std::any_of(FMembers.begin(), FMembers.end(), [&](const TMember& m) { return m.Interface == interface; });
}

TAutomationServer* AutomationServer() { return server; }

TAutomationServer::TAutomationServer(TVekFacts& facts) : FObject(facts, FSink) { server = this; }

TAutomationServer::~TAutomationServer()
{
    // Withdraws the object while it and the sink still exist. The pointer is cleared only if it is
    // still this server's, as a server created later takes it over.
    ZeroObjectCount();
    if (server == this)
        server = nullptr;
}

bool TAutomationServer::Start(TAutomationBus bus)
{
    return Start(bus == TAutomationBus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus());
}

bool TAutomationServer::Start(const QDBusConnection& connection)
{
    // Leaves the old bus first, so if the start then fails the server is published nowhere.
    ZeroObjectCount();
    QDBusConnection bus(connection);
    if (!bus.isConnected()) {
        qCWarning(lcAutomation) << "status automation: no bus:" << bus.lastError().message();
        return false;
    }
    // The object goes up before the name is taken, so a client that sees the name appear already
    // finds the object.
    if (!bus.registerVirtualObject(Vek_Lomt::ObjectPath, &FObject, QDBusConnection::SingleNode)) {
        qCWarning(lcAutomation) << "status automation: the object path" << Vek_Lomt::ObjectPath << "is taken";
        return false;
    }
    if (!bus.registerService(Vek_Lomt::ServiceName)) {
        qCWarning(lcAutomation) << "status automation: cannot own" << Vek_Lomt::ServiceName << ":" << bus.lastError().message();
        // Undoes the registration above, so a failed start leaves nothing on the bus.
        bus.unregisterObject(Vek_Lomt::ObjectPath);
        return false;
    }
    // Set only after both registrations succeed; ObjectCount and ZeroObjectCount read it as the
    // sign of a running server.
    FConnection = bus;
    FSink.SetConnection(bus);
    return true;
}

void TAutomationServer::ZeroObjectCount()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit close.
    if (!FConnection)
        return;
    // The sink lets go of the bus first, and FConnection is reset last because both steps between
    // still use it.
    FSink.SetConnection(std::nullopt);
    FConnection->unregisterService(Vek_Lomt::ServiceName);
    FConnection->unregisterObject(Vek_Lomt::ObjectPath);
    FConnection.reset();
}
