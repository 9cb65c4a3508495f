/*
 * Supplies the building blocks of the status interfaces: factories that wrap a callable as a
 * member, and lookups that read the live model. Members that take a system number pass through
 * CheckedIdMember, which tests the number before the callable runs. The lookups find the system
 * through the registry, check that it or its device is on line, then read the function; an empty
 * optional means there was nothing to read, and the caller picks a fallback or a failure.
 */
#include "automation/uComDisp.h"

#include "common/uDeviceText.h"
#include "model/uNSSystem.h"

namespace {

// Null also covers the time when no registry exists, so callers need to test only one pointer.
TNSSystem* SystemOf(std::int32_t number) { return AllSystems() ? AllSystems()->SystemByNumber(number) : nullptr; }

std::optional<std::string> FunctionText(std::int32_t system, std::uint16_t id, std::uint8_t deviceType, bool plain)
{
    if (!IsDevicePresent(system, deviceType))
        return std::nullopt;
    const TNSFunctionBase* function = FindSystemFunction(system, id, deviceType);
    if (!function)
        return "Unknown";
    // A negative index marks a function without a list item. With three labels, index 2 gives the
    // third label, while index 5 has none and gives the raw value in decimal, even when plain is
    // false.
    const std::int32_t item = function->ItemIndex();
    if (item >= 0 && static_cast<std::size_t>(item) < function->FTexts.size())
        return function->FTexts[static_cast<std::size_t>(item)];
    if (item >= 0 || plain)
        return std::to_string(function->Value());
    return DeviceTextToUtf8(function->FData.data(), function->FData.size());
}

TMember CheckedIdMember(const QString& interface, const QString& name, const QString& in, const QString& out, std::int32_t lowest,
                        std::function<TAnswer(std::int32_t id)> call)
{
    auto checked = [lowest, call = std::move(call)](const TCall& received) {
        // Taking the first argument unchecked relies on the dispatcher having compared signatures
        // already; the in signature must therefore begin with "i".
        const std::int32_t id = received.Arguments.front().toInt();
        if (id < lowest || id > TAllSystems::LastNumber)
            return Failed(TFailure::InvalidArgument, QString("No camera system has the number %1").arg(id));
        return call(id);
    };
    return {interface, name, in, out, std::move(checked)};
}

} // namespace

TNSFunctionBase* FindSystemFunction(std::int32_t system, std::uint16_t id, std::uint8_t deviceType)
{
    TNSSystem* owner = SystemOf(system);
    return owner ? owner->FindFunction(id, deviceType) : nullptr;
}

TAnswer TextOr(const std::optional<std::string>& text, const QString& fallback)
{
    return Answer(text ? QString::fromStdString(*text) : fallback);
}

TAnswer Answer(QVariant value) { return {std::move(value), TFailure::None, {}}; }

TAnswer Failed(TFailure failure, const QString& reason) { return {{}, failure, reason}; }

TAnswer ValueOrNotAvailable(const std::optional<std::int32_t>& value, const QString& reason)
{
    return value ? Answer(*value) : Failed(TFailure::NotAvailable, reason);
}

TMember SystemMember(const QString& interface, const QString& name, const QString& out, std::function<TAnswer(std::int32_t id)> call)
{
    return CheckedIdMember(interface, name, "i", out, TAllSystems::FirstNumber, std::move(call));
}

TMember NextIdMember(const QString& interface, const QString& name, std::function<TAnswer(std::int32_t id)> call)
{
    // The lowest number is 0 so that a client can start the walk before the first system.
    return CheckedIdMember(interface, name, "i", "i", 0, std::move(call));
}

TMember PlainMember(const QString& interface, const QString& name, const QString& out, std::function<TAnswer()> call)
{
    return {interface, name, "", out, [call = std::move(call)](const TCall&) { return call(); }};
}

TMember NotImplementedMember(const QString& interface, const QString& name, const QString& in, const QString& out)
{
    // The open parameter list lets one lambda serve both as a callable taking a number and as one
    // taking the whole call.
    auto refuse = [name](auto&&...) { return Failed(TFailure::NotImplemented, name + " is not implemented by this panel"); };
    // Covers "i" and "is" alike: a number out of range is reported as an invalid argument, and
    // only a valid one as not implemented.
    if (in.startsWith('i'))
        return CheckedIdMember(interface, name, in, out, TAllSystems::FirstNumber, refuse);
    return {interface, name, in, out, refuse};
}

bool IsDevicePresent(std::int32_t system, std::uint8_t deviceType)
{
    const TNSSystem* owner = SystemOf(system);
    if (!owner || !owner->Online())
        return false;
    bool present = false;
    // The loop runs to the end on purpose of the rule that the last match decides: with two
    // devices of the type, the first on line and the second not, the result is false. Without a
    // match it stays false.
    for (std::size_t i = 0; i < owner->DeviceCount(); ++i) {
        if (owner->DeviceAt(i)->DeviceType() == deviceType)
            present = owner->DeviceAt(i)->Online();
    }
    return present;
}

bool IsSystemMonitored(std::int32_t system)
{
    const TNSSystem* owner = SystemOf(system);
    return owner && owner->Online();
}

std::optional<std::string> GetFunctionText(std::int32_t system, std::uint16_t id, std::uint8_t deviceType)
{
    return FunctionText(system, id, deviceType, false);
}

std::optional<std::string> GetFunctionTextPlain(std::int32_t system, std::uint16_t id, std::uint8_t deviceType)
{
    return FunctionText(system, id, deviceType, true);
}

std::optional<std::int32_t> GetMappedValue(std::int32_t system, std::uint16_t id, std::uint8_t deviceType,
                                           std::span<const std::int32_t> table, std::int32_t fallback)
{
    if (!IsDevicePresent(system, deviceType))
        return std::nullopt;
    const TNSFunctionBase* function = FindSystemFunction(system, id, deviceType);
    if (!function)
        return std::nullopt;
    const std::int32_t raw = function->Value();
    // The sign is tested before the cast to an unsigned index. With a table of two, raw 1 gives
    // the second entry, while -1 and 2 give the fallback.
    return raw >= 0 && static_cast<std::size_t>(raw) < table.size() ? table[static_cast<std::size_t>(raw)] : fallback;
}

std::optional<std::int32_t> GetAlarmMapped(std::int32_t system, std::uint16_t id, std::span<const std::int32_t, 2> table)
{
    if (!IsSystemMonitored(system))
        return std::nullopt;
    // The function may sit on any device, so only the system's on-line state is checked, not that
    // of the device that holds it.
    const TNSFunctionBase* function = FindSystemFunction(system, id, DeviceAny);
    if (!function)
        return std::nullopt;
    return table[function->Alarm() ? 1 : 0];
}

bool AnySystemSelected() { return AllSystems() && AllSystems()->Selection().Count() > 0; }

TAnswer NextSelectedSystem(std::int32_t after)
{
    // An empty selection is a successful answer of 0, unlike the failure that ends a walk.
    if (!AnySystemSelected())
        return Answer(0);
    const TSelectedSystems& selection = AllSystems()->Selection();
    // The client passes back the last number it received, so no position is stored. With 2 and 5
    // selected, 0 gives 2, 2 gives 5, and 5 fails. The first match in selection order is returned,
    // so a complete walk depends on the selection being in ascending order.
    for (std::size_t i = 0; i < selection.Count(); ++i) {
        if (selection.At(i)->Number() > after)
            return Answer(static_cast<std::int32_t>(selection.At(i)->Number()));
    }
    return Failed(TFailure::InvalidArgument, QString("No selected camera system follows %1").arg(after));
}
