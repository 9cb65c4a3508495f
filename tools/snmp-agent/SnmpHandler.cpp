/*
 * Translates between net-snmp's requests and the status tree. RegisterStatusTree hangs the tree on
 * a handler, and the agent then calls HandleRequests with a list of requests, each answered
 * through the tree's Get or GetNext and written back into its own variable. Notifications go the
 * other way: SendNotification builds a variable list from the tree's names and hands it to the
 * agent.
 */
#include "SnmpHandler.h"

#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <algorithm>

namespace {

// A DisplayString holds at most this many octets.
constexpr std::size_t MaxTextLength = 255;

// Text beyond MaxTextLength is cut off. Numbers are widened to long first, because net-snmp stores
// an ASN_INTEGER as a long and the size passed must match.
void SetValue(netsnmp_variable_list* variable, const StatusValue& value)
{
    if (value.Kind == ValueKind::Text) {
        snmp_set_var_typed_value(variable, ASN_OCTET_STR, value.Text.data(), std::min(value.Text.size(), MaxTextLength));
        return;
    }
    const long number = value.Number;
    snmp_set_var_typed_value(variable, ASN_INTEGER, &number, sizeof number);
}

// A miss is set as an exception on this one request, so the other variables of the same packet
// still get their values.
void AnswerGet(StatusTree& tree, netsnmp_agent_request_info* info, netsnmp_request_info* request, const Oid& name)
{
    const auto answer = tree.Get(name);
    if (const auto* value = std::get_if<StatusValue>(&answer))
        SetValue(request->requestvb, *value);
    else
        netsnmp_set_request_error(info, request,
                                  std::get<StatusMiss>(answer) == StatusMiss::NoSuchObject ? SNMP_NOSUCHOBJECT : SNMP_NOSUCHINSTANCE);
}

void AnswerGetNext(StatusTree& tree, netsnmp_request_info* request, const Oid& name)
{
    // Nothing found leaves the request untouched: the agent goes on with the next subtree.
    if (const auto next = tree.GetNext(name)) {
        // A GETNEXT answer carries the name that was found, not the one asked for; the manager
        // continues its walk from it.
        snmp_set_var_objid(request->requestvb, next->first.data(), next->first.size());
        SetValue(request->requestvb, next->second);
    }
}

int HandleRequests(netsnmp_mib_handler* handler, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
                   netsnmp_request_info* requests)
{
    auto& tree = *static_cast<StatusTree*>(handler->myvoid);
    for (netsnmp_request_info* request = requests; request; request = request->next) {
        // Another handler may have answered this request already; its result is kept.
        if (request->processed)
            continue;
        // name_length counts arcs, not bytes, so it can be added to the pointer directly.
        const Oid name(request->requestvb->name, request->requestvb->name + request->requestvb->name_length);
        if (info->mode == MODE_GET)
            AnswerGet(tree, info, request, name);
        else if (info->mode == MODE_GETNEXT)
            AnswerGetNext(tree, request, name);
    }
    return SNMP_ERR_NOERROR;
}

} // namespace

bool RegisterStatusTree(StatusTree& tree)
{
    netsnmp_mib_handler* handler = netsnmp_create_handler("tavrinStatus", HandleRequests);
    if (!handler)
        return false;
    handler->myvoid = &tree;
    netsnmp_handler_registration* registration =
        netsnmp_handler_registration_create("tavrinStatus", handler, tree.Base().data(), tree.Base().size(), HANDLER_CAN_RONLY);
    // A null registration gives false without reaching the register call.
    return registration && netsnmp_register_handler(registration) == MIB_REGISTERED_OK;
}

void SendNotification(const StatusTree& tree, oid number, std::optional<int> deviceId, std::optional<int> status)
{
    // snmpTrapOID.0, the variable by which an SNMPv2 notification says which one it is.
    static const oid snmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    netsnmp_variable_list* variables = nullptr;
    const Oid notification = tree.Notification(number);
    // Two units meet in this call: the variable's name is measured in arcs, while its value,
    // itself an OID, is measured in bytes.
    snmp_varlist_add_variable(&variables, snmpTrapOid, OID_LENGTH(snmpTrapOid), ASN_OBJECT_ID, notification.data(),
                              notification.size() * sizeof(oid));
    // An absent value adds no variable at all, rather than one holding 0.
    const auto add = [&](const Oid& name, std::optional<int> value) {
        if (!value)
            return;
        const long number = *value;
        snmp_varlist_add_variable(&variables, name.data(), name.size(), ASN_INTEGER, &number, sizeof number);
    };
    add(tree.TrapDeviceId(), deviceId);
    add(tree.TrapStatus(), status);
    send_v2trap(variables);
    // The list still belongs to this function after sending, so it is freed here.
    snmp_free_varbind(variables);
}
