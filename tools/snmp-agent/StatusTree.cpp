/*
 * Maps the panel's status onto OIDs below a base and answers exact and next-name lookups.
 * Instances() builds the full ordered list of readable names from the two constant lists and the
 * ids the reader reports, and Get and GetNext search it and read a value only for a name they want
 * to return. The list is built anew for each search, so devices that come or go show up at the
 * next request. Its order is what makes GetNext work.
 */
#include "StatusTree.h"

#include "automation/Vek_Lomt_TLB.h"

#include <algorithm>

namespace {

// base.1.1.n.0: the panel's own status.
const std::vector<StatusColumn> PanelScalars = {
    {1, Vek_Lomt::IVekStatus, "SoftwareVersion", ValueKind::Text}, {2, Vek_Lomt::IVekStatus, "Model", ValueKind::Text},
    {3, Vek_Lomt::IVekStatus, "Temperature", ValueKind::Integer},  {4, Vek_Lomt::IVekStatus, "SerialNumber", ValueKind::Text},
    {5, Vek_Lomt::IVekStatus, "OsVersion", ValueKind::Text},
};
// The panel's scalars take arc 1 and the tables start at 2, so listing scalars first keeps the
// names ascending.
constexpr oid PanelArc = 1;

// base.1.t.1.column.id; column 1 of each table is its index, not readable.
const std::vector<StatusTable> Tables = {
    {2,
     Vek_Lomt::ICameraStatus,
     "GetNextCameraId",
     {
         {2, Vek_Lomt::ICameraStatus, "LensDescr", ValueKind::Text},
         {3, Vek_Lomt::ICameraStatus, "SoftwareVersion", ValueKind::Text},
         {4, Vek_Lomt::ICameraStatus, "Model", ValueKind::Text},
         {5, Vek_Lomt::ICameraStatus, "Temperature", ValueKind::Integer},
         {6, Vek_Lomt::ICameraStatus, "ThermalStatus", ValueKind::Integer},
         {7, Vek_Lomt::ICameraStatus, "IsCameraMonitored", ValueKind::Truth},
     }},
    {3,
     Vek_Lomt::ICcuStatus,
     "GetNextCcuId",
     {
         {2, Vek_Lomt::ICcuStatus, "SoftwareVersion", ValueKind::Text},
         {3, Vek_Lomt::ICcuStatus, "PowerSwitch", ValueKind::Integer},
         {4, Vek_Lomt::ICcuStatus, "TriaxStatus", ValueKind::Integer},
         {5, Vek_Lomt::ICcuStatus, "VideoReference", ValueKind::Integer},
         {6, Vek_Lomt::ICcuStatus, "LockedToReference", ValueKind::Integer},
         {7, Vek_Lomt::ICcuStatus, "CommStatus", ValueKind::Integer},
         {8, Vek_Lomt::ICcuStatus, "IsCcuMonitored", ValueKind::Truth},
     }},
    {4,
     Vek_Lomt::IOcpStatus,
     "GetNextOcpId",
     {
         {2, Vek_Lomt::IOcpStatus, "SoftwareVersion", ValueKind::Text},
         {3, Vek_Lomt::IOcpStatus, "Model", ValueKind::Text},
         {4, Vek_Lomt::IOcpStatus, "CommStatus", ValueKind::Integer},
         {5, Vek_Lomt::IOcpStatus, "IsOcpMonitored", ValueKind::Truth},
     }},
};

constexpr oid ObjectsArc = 1, NotificationsArc = 2, TrapObjectsArc = 3, EntryArc = 1;

// The size is tested first; std::equal would otherwise read past the end of a name shorter than
// the prefix.
bool StartsWith(const Oid& name, const Oid& prefix)
{
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

} // namespace

StatusTree::StatusTree(Oid base, StatusReader& reader) : FBase(std::move(base)), FReader(reader) {}

Oid StatusTree::Below(std::initializer_list<oid> arcs) const
{
    Oid name = FBase;
    name.insert(name.end(), arcs);
    return name;
}

// Notification 3, for example, is base.2.0.3.
Oid StatusTree::Notification(oid number) const { return Below({NotificationsArc, 0, number}); }
Oid StatusTree::TrapDeviceId() const { return Below({TrapObjectsArc, 1}); }
Oid StatusTree::TrapStatus() const { return Below({TrapObjectsArc, 2}); }

// Each instance points at its column in the constant lists, which stay in place for the whole run,
// so the pointers hold after the return.
std::vector<StatusTree::Instance> StatusTree::Instances()
{
    std::vector<Instance> instances;
    for (const StatusColumn& scalar : PanelScalars)
        instances.push_back({Below({ObjectsArc, PanelArc, scalar.Arc, 0}), &scalar, std::nullopt});
    for (const StatusTable& table : Tables) {
        std::vector<int> ids = FReader.Ids(table);
        // The reader's order isn't relied on: unsorted ids would break the ascending names that
        // GetNext needs.
        std::sort(ids.begin(), ids.end());
        // Columns are the outer loop because the column arc comes before the id. With ids 1 and 3,
        // table 2 gives base.1.2.1.2.1, base.1.2.1.2.3, then base.1.2.1.3.1.
        for (const StatusColumn& column : table.Columns)
            for (const int id : ids)
                instances.push_back({Below({ObjectsArc, table.Arc, EntryArc, column.Arc, oid(id)}), &column, id});
    }
    return instances; // in OID order by construction: arcs ascend in the lists above
}

bool StatusTree::IsKnownObject(const Oid& name) const
{
    for (const StatusColumn& scalar : PanelScalars)
        if (StartsWith(name, Below({ObjectsArc, PanelArc, scalar.Arc})))
            return true;
    for (const StatusTable& table : Tables)
        for (const StatusColumn& column : table.Columns)
            if (StartsWith(name, Below({ObjectsArc, table.Arc, EntryArc, column.Arc})))
                return true;
    return false;
}

std::variant<StatusValue, StatusMiss> StatusTree::Get(const Oid& name)
{
    if (!IsKnownObject(name))
        return StatusMiss::NoSuchObject;
    for (const Instance& instance : Instances())
        if (instance.Name == name)
            if (std::optional<StatusValue> value = FReader.Read(*instance.Column, instance.Id))
                return *value;
    // Reached for an id that isn't present and also when the reader has no value for an existing
    // one.
    return StatusMiss::NoSuchInstance;
}

std::optional<std::pair<Oid, StatusValue>> StatusTree::GetNext(const Oid& name)
{
    for (const Instance& instance : Instances()) {
        // Names compare arc by arc, and a prefix sorts before anything longer, so asking with the
        // base itself leads to base.1.1.1.0.
        if (instance.Name <= name)
            continue;
        // An instance without a value is passed over, so one failed read doesn't end a walk early.
        if (std::optional<StatusValue> value = FReader.Read(*instance.Column, instance.Id))
            return std::pair{instance.Name, *value};
    }
    return std::nullopt;
}
