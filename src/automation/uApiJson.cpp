/*
 * Describes functions, systems and files as JSON, and decides what a requested write would send
 * without sending it. Reading and writing use the same scale: the "value" FunctionJson reports for
 * a function is the one PlanWrite takes back, converted to raw for analog functions. PlanWrite
 * first asks whether the function takes writes at all, then checks the body's form, then the
 * range, and the first failed check becomes the refusal with its status and text.
 */
#include "automation/uApiJson.h"

#include "model/uMenuTable.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Clients see these words, so changing one changes the interface. A kind without a case of its own
// is reported as "number".
const char* KindName(std::uint8_t kind)
{
    switch (kind) {
    case KindAnalog:
        return "analog";
    case KindMode:
        return "mode";
    case KindSwitch:
        return "switch";
    case KindList:
        return "list";
    case KindText:
        return "text";
    case KindUnit:
        return "measured";
    default:
        return "number";
    }
}

// The menu's caption and label ("Gain/Red") where the menu knows the function.
QString FunctionName(const TNSFunctionBase& f)
{
    const TMenuDefinition* menu = FindMenuDefinition(f.Id());
    if (!menu)
        return QString::fromStdString(f.FName);
    // SubCaption is dereferenced without a null check: a menu entry without a label must hold an
    // empty text, not a null pointer.
    return *menu->SubCaption ? QString::fromUtf8(menu->Caption) + '/' + QString::fromUtf8(menu->SubCaption)
                             : QString::fromUtf8(menu->Caption);
}

// The value as the function shows it: the display value of an analog function, the raw value otherwise.
std::int64_t Shown(const TNSFunctionBase& f) { return f.Kind() == KindAnalog ? f.DisplayValue() : f.Value(); }

QJsonArray Labels(const TNSFunctionBase& f)
{
    QJsonArray labels;
    // Stops at the shorter of the two lists, so a value whose text is absent is left out and
    // neither list is read past its end.
    for (std::size_t i = 0; i < f.FValues.size() && i < f.FTexts.size(); ++i)
        labels.append(QJsonObject{{"value", f.FValues[i]}, {"text", QString::fromStdString(f.FTexts[i])}});
    return labels;
}

TApiWrite Refuse(int status, const QString& error) { return {TApiWrite::Refused, 0, status, error}; }
// The amount is narrowed to 32 bits here, so callers have to bring it into range first.
TApiWrite Write(TApiWrite::TAction action, std::int64_t amount) { return {action, static_cast<std::int32_t>(amount), 0, {}}; }

// Why the function takes no write at all; empty when it does.
QString Unwritable(const TNSFunctionBase& f)
{
    // The order decides which reason the client reads: a read-only function that is also disabled
    // is reported as read-only.
    if (f.Access() == AccessReadOnly)
        return QStringLiteral("function %1 is read-only").arg(f.Id());
    if (f.Availability() != AvailabilityEnabled)
        return QStringLiteral("function %1 is disabled").arg(f.Id());
    if (f.Kind() == KindText || f.Kind() == KindUnit || f.Resolution() == SizeCodedDecimal)
        return QStringLiteral("function %1 shows a value its device reports and takes no writes").arg(f.Id());
    return {};
}

// The raw value for a value as the function shows it, or the refusal when it is out of reach.
TApiWrite ValueWrite(const TNSFunctionBase& f, std::int64_t shown)
{
    if (f.Kind() == KindAnalog) {
        // Min and Max are on the displayed scale, so the check comes before ToRaw and the message
        // names limits the client can use.
        if (shown < f.Min() || shown > f.Max())
            return Refuse(400, QStringLiteral("the range of function %1 is %2 to %3").arg(f.Id()).arg(f.Min()).arg(f.Max()));
        return Write(TApiWrite::Value, f.ToRaw(static_cast<std::int32_t>(shown)));
    }
    if (!f.FValues.empty()) {
        // With values 0, 1 and 4, a 3 is refused although it lies between them. The comparison is
        // made in 64 bits, before any narrowing.
        if (std::find(f.FValues.begin(), f.FValues.end(), shown) == f.FValues.end())
            return Refuse(400, QStringLiteral("%1 is not among the values of function %2").arg(shown).arg(f.Id()));
        return Write(TApiWrite::Value, shown);
    }
    // Without a value list the width of the stored number sets the limit: one byte ends at 255, 12
    // bits at 4095, and other sizes at 65535.
    const std::int64_t highest = f.Resolution() == SizeByte ? 255 : f.Resolution() == Size12Bit ? 4095 : 65535;
    if (shown < 0 || shown > highest)
        return Refuse(400, QStringLiteral("the range of function %1 is 0 to %2").arg(f.Id()).arg(highest));
    return Write(TApiWrite::Value, shown);
}

// A whole number of a JSON value; none for fractions, texts and the rest.
std::optional<std::int64_t> WholeNumber(const QJsonValue& value)
{
    // A number in quotes, such as "5", is a text and gives none.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 5.0 passes and 5.5 does not, as the cast cuts it to 5. The bound of 1e9 keeps the result
    // within 32 bits for the later conversions.
    if (number != static_cast<double>(static_cast<std::int64_t>(number)) || std::abs(number) > 1e9)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

} // namespace

QString DeviceKey(std::uint8_t type)
{
    switch (type) {
    case DeviceCamera:
        return QStringLiteral("camera");
    case DeviceBaseStation:
        return QStringLiteral("base");
    case DeviceOcp:
        return QStringLiteral("ocp");
    // Other device types share this key, so it cannot be turned back into one type.
    default:
        return QStringLiteral("panel");
    }
}

std::optional<std::uint8_t> DeviceOfKey(const QString& key)
{
    // Asks DeviceKey for each type, so the two directions cannot drift apart. "panel" gives none,
    // as does an unknown key.
    for (const std::uint8_t type : {DeviceCamera, DeviceBaseStation, DeviceOcp})
        if (DeviceKey(type) == key)
            return type;
    return std::nullopt;
}

QJsonObject FunctionJson(const TNSFunctionBase& f, std::uint8_t deviceType)
{
    // Clients can tell from this object what PlanWrite would accept: "min" and "max" bound an
    // analog "value", "labels" lists the texts, and "relative" marks a function that takes steps
    // only.
    return QJsonObject{
        {"id", f.Id()},
        {"name", FunctionName(f)},
        {"device", DeviceKey(deviceType)},
        {"kind", KindName(f.Kind())},
        {"min", f.Min()},
        {"max", f.Max()},
        {"raw", f.Value()},
        {"value", static_cast<qint64>(Shown(f))},
        {"text", QString::fromStdString(f.FormatValue(f.Value()))},
        {"labels", Labels(f)},
        {"relative", f.Relative() != 0},
        {"readOnly", f.Access() == AccessReadOnly},
        {"availability", f.Availability()},
        {"alarm", f.Alarm() != 0},
    };
}

QJsonObject SystemJson(TNSSystem& system, TAllSystems& registry)
{
    QJsonArray devices;
    for (std::size_t i = 0; i < system.DeviceCount(); ++i) {
        const TNSDevice* d = system.DeviceAt(i);
        devices.append(QJsonObject{{"type", DeviceKey(d->DeviceType())},
                                   {"online", d->Online()},
                                   {"connected", d->IsControlConnected()},
                                   {"host", QString::fromStdString(d->Host())},
                                   {"port", d->Port()}});
    }
    // May be null when no system is current; the comparison below then gives false.
    const TNSSystem* current = registry.CurrentSystem();
    return QJsonObject{{"number", system.Number()},
                       {"online", system.Online()},
                       {"selected", registry.Selection().IndexOf(&system) >= 0},
                       {"current", current == &system},
                       {"cameraType", QString::fromStdString(system.CameraTypeText())},
                       {"devices", devices}};
}

QJsonObject FileJson(const TNSFileFunction& file, std::uint8_t deviceType)
{
    QJsonArray commands;
    for (const std::string& command : file.FTexts)
        commands.append(QString::fromStdString(command));
    // The idle state gets a fixed word here, while the others use the text StatusText gives.
    const QString state = file.FState == FileStateIdle ? QStringLiteral("idle") : QString::fromStdString(StatusText(file.FState));
    return QJsonObject{{"id", file.FFileId},
                       {"device", DeviceKey(deviceType)},
                       {"type", QString::fromStdString(FileTypeText(file.FFileType))},
                       {"name", QString::fromStdString(file.FFileName)},
                       {"commands", commands},
                       {"state", state}};
}

TApiWrite PlanWrite(const TNSFunctionBase& f, const QJsonObject& body)
{
    // A refusal for the function's own state is 409, as the same body may succeed later or
    // elsewhere; a faulty body or value is 400.
    if (const QString why = Unwritable(f); !why.isEmpty())
        return Refuse(409, why);
    // Presence counts, not content: {"value": 1, "step": 1} is refused, and so is an empty object,
    // while {"value": null} passes here and fails as a number below.
    const int given = int(body.contains("value")) + int(body.contains("text")) + int(body.contains("step"));
    if (given != 1)
        return Refuse(400, QStringLiteral("the body holds one of \"value\", \"text\" or \"step\""));
    if (body.contains("text")) {
        // A "text" that is not a string is treated like an unknown label.
        const auto value = body.value("text").isString() ? f.ValueOfLabel(body.value("text").toString().toStdString()) : std::nullopt;
        if (!value)
            return Refuse(400, QStringLiteral("function %1 has no such label").arg(f.Id()));
        // A label becomes its value and takes the same checks as a number sent directly.
        return f.Relative() ? Refuse(400, QStringLiteral("function %1 takes steps only").arg(f.Id())) : ValueWrite(f, *value);
    }
    const auto number = WholeNumber(body.contains("step") ? body.value("step") : body.value("value"));
    if (!number)
        return Refuse(400, QStringLiteral("the value is a whole number"));
    if (body.contains("value"))
        return f.Relative() ? Refuse(400, QStringLiteral("function %1 takes steps only").arg(f.Id())) : ValueWrite(f, *number);
    // Applies to both kinds of step below, so larger moves of an absolute function need "value".
    if (*number == 0 || std::abs(*number) > 127)
        return Refuse(400, QStringLiteral("a step is -127 to 127 and not 0"));
    // A relative function gets the step itself, without a range check against its present value.
    if (f.Relative())
        return Write(TApiWrite::Steps, *number);
    // For other functions the step is added to the shown value and checked as a new one. A byte
    // function without a value list at 250 with step 10 gives 260, which is refused and not cut to
    // 255. With a value list the sum must be one of its entries.
    return ValueWrite(f, Shown(f) + *number);
}
