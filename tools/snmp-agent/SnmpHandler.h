#pragma once
// The tree as net-snmp sees it: a read-only handler for the whole subtree, and the sending of a
// notification through the master agent.

#include "StatusTree.h"

#include <optional>

// Registers the tree's subtree with the agent; the tree must outlive the agent.
bool RegisterStatusTree(StatusTree& tree);

// Sends notification n with the device id and the status it carries, where it carries them.
void SendNotification(const StatusTree& tree, oid number, std::optional<int> deviceId, std::optional<int> status);
