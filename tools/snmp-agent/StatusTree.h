#pragma once
// The status of the panel's cameras, base stations (CCUs), OCPs and the panel itself as one SNMP
// subtree: which object sits at which OID and which member of the automation object answers it.
// The rows of a table are the ids that the object's walk gives at the moment of the request, so a
// camera system appears and disappears with the panel's selection.

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using Oid = std::vector<oid>;

enum class ValueKind { Text, Integer, Truth };

// One object: a scalar of the panel or a column of a table, read through one member.
struct StatusColumn {
    oid Arc;
    const char* Interface;
    const char* Member;
    ValueKind Kind;
};

// A table indexed by the camera system number; NextMember walks the ids.
struct StatusTable {
    oid Arc;
    const char* Interface;
    const char* NextMember;
    std::vector<StatusColumn> Columns;
};

struct StatusValue {
    ValueKind Kind = ValueKind::Text;
    std::string Text;
    long Number = 0;
};

// Where the values come from. No value (nullopt) where the object answers with an error: the
// device is absent, the member is not implemented, the id is unknown.
class StatusReader {
public:
    virtual ~StatusReader() = default;
    virtual std::optional<StatusValue> Read(const StatusColumn& column, std::optional<int> id) = 0;
    virtual std::vector<int> Ids(const StatusTable& table) = 0;
};

enum class StatusMiss { NoSuchObject, NoSuchInstance };

class StatusTree {
public:
    StatusTree(Oid base, StatusReader& reader);

    const Oid& Base() const { return FBase; }
    std::variant<StatusValue, StatusMiss> Get(const Oid& name);
    // The first instance after name that has a value; nullopt past the end of the subtree.
    std::optional<std::pair<Oid, StatusValue>> GetNext(const Oid& name);

    // Notifications sit at base.2.0.n, the objects they carry at base.3.n.
    Oid Notification(oid number) const;
    Oid TrapDeviceId() const;
    Oid TrapStatus() const;

private:
    struct Instance {
        Oid Name;
        const StatusColumn* Column;
        std::optional<int> Id;
    };

    Oid FBase;
    StatusReader& FReader;

    std::vector<Instance> Instances();
    Oid Below(std::initializer_list<oid> arcs) const;
    bool IsKnownObject(const Oid& name) const;
};
