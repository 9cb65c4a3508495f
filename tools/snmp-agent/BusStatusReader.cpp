#include "BusStatusReader.h"

#include "automation/Vek_Lomt_TLB.h"

#include <QDBusMessage>

namespace {

// Below snmpd's AgentX time-out, so that a panel that hangs costs one missing value, not the
// whole request.
constexpr int CallTimeoutMs = 800;
// Camera system numbers run from 1 to 99; a walk never has more rows.
constexpr int MaxSystems = 99;

} // namespace

std::optional<QVariant> BusStatusReader::Call(const char* interface, const char* member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Vek_Lomt::ServiceName, Vek_Lomt::ObjectPath, interface, member);
    call.setArguments(arguments);
    const QDBusMessage reply = FBus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return reply.arguments().front();
}

std::optional<StatusValue> BusStatusReader::Read(const StatusColumn& column, std::optional<int> id)
{
    const std::optional<QVariant> answer = Call(column.Interface, column.Member, id ? QVariantList{*id} : QVariantList{});
    if (!answer)
        return std::nullopt;
    StatusValue value;
    value.Kind = column.Kind;
    switch (column.Kind) {
    case ValueKind::Text:
        value.Text = answer->toString().toStdString();
        break;
    case ValueKind::Integer:
        value.Number = answer->toInt();
        break;
    case ValueKind::Truth: // TruthValue: true(1), false(2)
        value.Number = answer->toBool() ? 1 : 2;
        break;
    }
    return value;
}

std::vector<int> BusStatusReader::Ids(const StatusTable& table)
{
    std::vector<int> ids;
    int id = 0;
    // The walk ends with an error or with 0; an answer that does not move forward ends it too, so
    // that a confused panel cannot keep the agent in a loop.
    while (ids.size() < MaxSystems) {
        const std::optional<QVariant> next = Call(table.Interface, table.NextMember, {id});
        if (!next || next->toInt() <= id)
            break;
        id = next->toInt();
        ids.push_back(id);
    }
    return ids;
}
