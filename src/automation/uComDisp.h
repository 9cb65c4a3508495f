#pragma once
// The common ground of the status interfaces: what a member answers, how members are listed for
// the object that takes the calls, and the reads of the live model they share. Nothing is kept
// here: every answer is read from the registry's systems at the moment of the call.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TNSFunctionBase;

// How a member fails; each becomes a D-Bus error of its own.
enum class TFailure { None, InvalidArgument, NotImplemented, NotAvailable, Unexpected };

// What a member answers: its out value (none for a member without one), or a failure and why.
struct TAnswer {
    QVariant Value;
    TFailure Failure = TFailure::None;
    QString Reason;
};

TAnswer Answer(QVariant value);
TAnswer Failed(TFailure failure, const QString& reason);
// The value when there is one; otherwise the member has nothing to give.
TAnswer ValueOrNotAvailable(const std::optional<std::int32_t>& value, const QString& reason);
// The text when there is one, else the fallback.
TAnswer TextOr(const std::optional<std::string>& text, const QString& fallback);

// A call as a member sees it: its arguments, which match the member's in signature, and the bus
// name of the caller.
struct TCall {
    QVariantList Arguments;
    QString Caller;
};

// One member of an interface: its D-Bus signatures ("i", "is", "" in; "s", "i", "b", "" out) and
// what answers a call.
struct TMember {
    QString Interface;
    QString Name;
    QString InSignature;
    QString OutSignature;
    std::function<TAnswer(const TCall& call)> Call;
};
using TMembers = std::vector<TMember>;

// A member whose one argument is a camera system number: numbers outside the registry's range are
// refused before the call runs.
TMember SystemMember(const QString& interface, const QString& name, const QString& out, std::function<TAnswer(std::int32_t id)> call);
// The walk over the selected systems: as a system member, but 0 (before the first) is taken too.
TMember NextIdMember(const QString& interface, const QString& name, std::function<TAnswer(std::int32_t id)> call);
TMember PlainMember(const QString& interface, const QString& name, const QString& out, std::function<TAnswer()> call);
// A member this panel does not carry out; a system number among its arguments is checked first.
TMember NotImplementedMember(const QString& interface, const QString& name, const QString& in, const QString& out);

// The function of the system's devices of that type (any device for type 0); none when the
// system or the function does not exist.
TNSFunctionBase* FindSystemFunction(std::int32_t system, std::uint16_t id, std::uint8_t deviceType);
// The system's device of that type answers (the last such device decides), and the system is on line.
bool IsDevicePresent(std::int32_t system, std::uint8_t deviceType);
// The system exists and is on line.
bool IsSystemMonitored(std::int32_t system);
// The text of the device's function: a list item's label, else the value bytes as characters
// (plain: the raw value in decimal); "Unknown" when the device has no such function. None when the
// device is not present.
std::optional<std::string> GetFunctionText(std::int32_t system, std::uint16_t id, std::uint8_t deviceType);
std::optional<std::string> GetFunctionTextPlain(std::int32_t system, std::uint16_t id, std::uint8_t deviceType);
// table[raw] for a raw value within the table, else fallback. None when the device is not present
// or has no such function.
std::optional<std::int32_t> GetMappedValue(std::int32_t system, std::uint16_t id, std::uint8_t deviceType,
                                           std::span<const std::int32_t> table, std::int32_t fallback);
// table[1] when the function (of any device of the on-line system) is in alarm, else table[0];
// none when the system is off line or has no such function.
std::optional<std::int32_t> GetAlarmMapped(std::int32_t system, std::uint16_t id, std::span<const std::int32_t, 2> table);
// The first selected system above the number. With none above, the walk has ended (an invalid
// argument) when any system is selected, and answers 0 when none is.
TAnswer NextSelectedSystem(std::int32_t after);
// Whether any system is selected.
bool AnySystemSelected();
