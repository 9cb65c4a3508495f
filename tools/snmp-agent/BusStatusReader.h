#pragma once
// Reads the status from the panel's automation object on D-Bus, one blocking call per value: the
// agent answers one SNMP request at a time, and the panel answers from its live model at once.

#include "StatusTree.h"

#include <QDBusConnection>

class BusStatusReader : public StatusReader {
public:
    explicit BusStatusReader(QDBusConnection bus) : FBus(std::move(bus)) {}

    std::optional<StatusValue> Read(const StatusColumn& column, std::optional<int> id) override;
    std::vector<int> Ids(const StatusTable& table) override;

private:
    QDBusConnection FBus;

    std::optional<QVariant> Call(const char* interface, const char* member, const QVariantList& arguments);
};
