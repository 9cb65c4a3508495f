/*
 * Answers questions about a camera head: texts for lens, software and model, plus temperature and
 * thermal state. Text members go through the shared text lookups, while both temperature members
 * go through WithTemperature, which finds the function and passes it to a small reader. Values
 * come from the live model at the time of the call.
 */
#include "automation/uCameraStatus.h"

#include "automation/Vek_Lomt_TLB.h"
#include "model/uMeasuredNumber.h"
#include "model/uNSSystem.h"

#include <cmath>

namespace {

constexpr std::uint16_t LensId = 1032;
constexpr std::uint16_t SoftwareVersionId = 2562;
constexpr std::uint16_t CameraTemperatureId = 739;

const QString NotPresent = "Cam not present";

// The camera's temperature function, given to read; a camera that is not there is an invalid
// argument, one without the function has nothing to give.
TAnswer WithTemperature(std::int32_t id, const std::function<std::int32_t(const TNSFunctionBase&)>& read)
{
    if (!IsDevicePresent(id, DeviceCamera))
        return Failed(TFailure::InvalidArgument, QString("The camera of system %1 is not present").arg(id));
    const TNSFunctionBase* temperature = FindSystemFunction(id, CameraTemperatureId, DeviceCamera);
    if (!temperature)
        return Failed(TFailure::NotAvailable, QString("The camera of system %1 reports no temperature").arg(id));
    return Answer(read(*temperature));
}

} // namespace

std::int32_t TemperatureReading(const TNSFunctionBase& function)
{
    if (function.Kind() != KindUnit)
        return function.Value();
    const TBuffer& data = function.FData;
    // The size is tested before the bytes are touched: two or more bytes form a word from the
    // first two, a single byte 37 counts as 37, and empty data counts as 0.
    const std::uint16_t word = data.size() >= 2 ? BytesToWord(data[0], data[1]) : (data.empty() ? 0 : data[0]);
    // nearbyint rounds halves to the even neighbour, as the panel's own temperature does.
    return static_cast<std::int32_t>(std::nearbyint(MeasuredNumber(word, function.Resolution())));
}

TMembers CameraStatusMembers()
{
    const QString in = Vek_Lomt::ICameraStatus;
    // Lens and model use the plain lookup, so a value 7 without a list label reads "7"; the
    // software version's bytes are read as characters instead. NotPresent stands for an absent
    // camera, while a missing function reads "Unknown".
    return {
        SystemMember(in, "LensDescr", "s",
                     [](std::int32_t id) { return TextOr(GetFunctionTextPlain(id, LensId, DeviceCamera), NotPresent); }),
        SystemMember(in, "SoftwareVersion", "s",
                     [](std::int32_t id) { return TextOr(GetFunctionText(id, SoftwareVersionId, DeviceCamera), NotPresent); }),
        SystemMember(in, "Model", "s",
                     [](std::int32_t id) { return TextOr(GetFunctionTextPlain(id, CameraTypeId, DeviceCamera), NotPresent); }),
        NotImplementedMember(in, "PowerSwitch", "i", "i"),
        SystemMember(in, "Temperature", "i", [](std::int32_t id) { return WithTemperature(id, TemperatureReading); }),
        SystemMember(in, "ThermalStatus", "i",
                     [](std::int32_t id) {
                         // The state follows the function's alarm flag alone; the temperature
                         // figure is not compared with a limit here.
                         return WithTemperature(id, [](const TNSFunctionBase& f) { return f.Alarm() ? Overheating : ThermalStatusOk; });
                     }),
        SystemMember(in, "IsCameraMonitored", "b", [](std::int32_t id) { return Answer(IsSystemMonitored(id)); }),
        NextIdMember(in, "GetNextCameraId", NextSelectedSystem),
    };
}
