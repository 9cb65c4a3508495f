/*
 * Answers questions about a camera system's base station from the live model. CcuStatusMembers
 * builds a table that pairs names and D-Bus signatures with callables, which run only when a
 * client calls. The callables use shared lookups that turn a raw value, a text or an alarm flag
 * into the answer, and keep nothing between calls.
 */
#include "automation/uCCUStatus.h"

#include "automation/Vek_Lomt_TLB.h"
#include "model/uNSSystem.h"

#include <array>

namespace {

constexpr std::uint16_t SoftwareVersionId = 2564;
constexpr std::uint16_t CameraPowerId = 827;
constexpr std::uint16_t CableId = 1060;
constexpr std::uint16_t RefAvailableId = 830;
constexpr std::uint16_t GenLockId = 826;

const QString NotPresent = "CCU Not present";

// A base station function's raw value through the table (0 and 1), the fallback for any other.
TMember MappedMember(const QString& name, std::uint16_t function, std::array<std::int32_t, 2> table, std::int32_t fallback)
{
    // The lambda copies the table and fallback because the member outlives this call. With the
    // PowerSwitch table, raw 1 gives SwitchOn and raw 2 gives SwitchUnknown; an absent station
    // gives a failure, not the fallback.
    return SystemMember(Vek_Lomt::ICcuStatus, name, "i", [=](std::int32_t id) {
        return ValueOrNotAvailable(GetMappedValue(id, function, DeviceBaseStation, table, fallback),
                                   QString("The base station of system %1 does not report function %2").arg(id).arg(function));
    });
}

TAnswer SoftwareVersion(std::int32_t id)
{
    if (!AnySystemSelected())
        return Answer(NotPresent);
    // The fallback covers only an absent station; one that is present without this function
    // answers "Unknown".
    return TextOr(GetFunctionText(id, SoftwareVersionId, DeviceBaseStation), NotPresent);
}

TAnswer TriaxStatus(std::int32_t id)
{
    if (!AnySystemSelected())
        return Answer(TriaxStatusUnknown);
    // An off-line system or a missing cable function gives TriaxStatusUnknown as a normal answer,
    // so this member does not fail as not available.
    return Answer(GetAlarmMapped(id, CableId, std::array<std::int32_t, 2>{TriaxOk, TriaxFailure}).value_or(TriaxStatusUnknown));
}

} // namespace

TMembers CcuStatusMembers()
{
    const QString in = Vek_Lomt::ICcuStatus;
    // The two reference members fall back to SignalPresent and Locked, so a raw value other than 0
    // or 1 reads as the good state.
    return {
        SystemMember(in, "SoftwareVersion", "s", SoftwareVersion),
        NotImplementedMember(in, "Model", "i", "s"),
        NotImplementedMember(in, "AssetTag", "i", "s"),
        NotImplementedMember(in, "SetAssetTag", "is", ""),
        NotImplementedMember(in, "SerialNumber", "i", "s"),
        NotImplementedMember(in, "SetSerialNumber", "is", ""),
        MappedMember("PowerSwitch", CameraPowerId, {SwitchOff, SwitchOn}, SwitchUnknown),
        SystemMember(in, "TriaxStatus", "i", TriaxStatus),
        MappedMember("VideoReference", RefAvailableId, {SignalAbsent, SignalPresent}, SignalPresent),
        MappedMember("LockedToReference", GenLockId, {FreeRunning, Locked}, Locked),
        NotImplementedMember(in, "TriaxExtensionLength", "i", "i"),
        NotImplementedMember(in, "TriaxExtensionPercent", "i", "i"),
        MappedMember("CommStatus", BaseStationCommId, {NoComm, CommOk}, CommUnknown),
        SystemMember(in, "IsCcuMonitored", "b", [](std::int32_t id) { return Answer(IsSystemMonitored(id)); }),
        NextIdMember(in, "GetNextCcuId", NextSelectedSystem),
    };
}
