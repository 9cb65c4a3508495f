#pragma once
// Blocking method calls to the system's own services on the D-Bus system bus (logind, hostnamed,
// systemd). Never used for objects of this process: a blocking call to ourselves would hang.

#include <QDBusMessage>
#include <QVariantList>

namespace platform {

// Calls method on the object; the reply, or an error message when the bus cannot be reached or
// the service answers with an error (logged with what was asked).
QDBusMessage CallSystemBus(const QString& service, const QString& path, const QString& interface, const QString& method,
                           const QVariantList& arguments);

inline bool Succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

} // namespace platform
