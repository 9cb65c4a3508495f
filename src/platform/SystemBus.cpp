/*
 * Sends one blocking method call over the shared system bus connection and hands back the
 * resulting message, so callers test the reply with Succeeded.
 */
#include "platform/SystemBus.h"

#include <QDBusConnection>
#include <QLoggingCategory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcSystemBus, "tavrin.systembus")
}

QDBusMessage CallSystemBus(const QString& service, const QString& path, const QString& interface, const QString& method,
                           const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a connection the error reply is built locally, so an unreachable bus passes through
    // the same check and log line as a failing service.
    const QDBusMessage reply = bus.isConnected() ? bus.call(call)
                                                 : call.createErrorReply(QDBusError::Disconnected, "the system bus cannot be reached");
    if (!Succeeded(reply))
        qCWarning(lcSystemBus, "%s.%s failed: %s", qPrintable(interface), qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

} // namespace platform
