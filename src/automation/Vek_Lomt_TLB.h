#pragma once
// The names and value sets of the status automation object on the bus: what a monitoring agent
// programs against. The enumerations travel as 32-bit integers with exactly these values.

#include <cstdint>

namespace Vek_Lomt {

inline constexpr char ServiceName[] = "com.velmora.Tavrin";
inline constexpr char ObjectPath[] = "/CameraProxyCtl";

inline constexpr char ICameraStatus[] = "com.velmora.Tavrin.ICameraStatus";
inline constexpr char ICcuStatus[] = "com.velmora.Tavrin.ICcuStatus";
inline constexpr char IOcpStatus[] = "com.velmora.Tavrin.IOcpStatus";
inline constexpr char IVekStatus[] = "com.velmora.Tavrin.IVekStatus";
inline constexpr char ICameraProxyCtl[] = "com.velmora.Tavrin.ICameraProxyCtl";
// The traps: signals sent to the registered sink only.
inline constexpr char IProxyTrapSink[] = "com.velmora.Tavrin.IProxyTrapSink";

// A member that has no value to give: the device is not there or does not have the function.
inline constexpr char ErrorNotAvailable[] = "com.velmora.Tavrin.Error.NotAvailable";

} // namespace Vek_Lomt

enum TSwitchState : std::int32_t { SwitchOff = 0, SwitchOn = 1, SwitchUnknown = 2 };
enum TDeviceCommunicationStatus : std::int32_t { CommUnknown = 1, NoComm = 2, CommOk = 3 };
enum TTriaxCableStatus : std::int32_t { TriaxStatusUnknown = 1, TriaxOk = 2, TriaxFailure = 3, TriaxShort = 4 };
enum TSignalStatus : std::int32_t { SignalStatusUnknown = 1, SignalAbsent = 2, SignalPresent = 3 };
enum TLockStatus : std::int32_t { LockStatusUnknown = 1, Locked = 2, FreeRunning = 3 };
enum TDeviceThermalStatus : std::int32_t { ThermalStatusUnknown = 1, ThermalStatusOk = 2, TemperatureRising = 3, Overheating = 4 };
