#pragma once
// The function ids that the program treats in a way of its own, and the values of theirs it reads,
// in one place. Every other id is only data of the menu table. (The device simulator keeps its own
// list on purpose: it is the other side of the wire.)

#include <cstdint>

enum : std::uint16_t {
    MasterBlackId = 540,     // driven by the control surface's master black control, shown on its display
    IrisControlId = 542,     // driven by the control surface's iris control
    ColorFunctionId = 741,   // colour corrector: its unit widget steps the other way round
    HueFunctionId = 743,     // colour corrector: likewise
    CallFunctionId = 785,    // the camera's call, kept in the call list
    ColorCorrectorId = 986,  // a device that reports it gets the colour corrector's configuration
    IrisDisplayId = 1039,    // the iris value the control surface's first display shows
    CameraTypeId = 1055,     // the camera's model, a mode function
    SurfaceLampId = 1058,    // the control surface's lamp
    TallyStateId = 1809,     // the tally LEDs of the current camera; its alarm is watched
    ColorCorrectorConfigId = 2326,
    CameraCommId = 2433,     // connection status of the camera head
    BaseStationCommId = 2434, // of the base station
    OcpCommId = 2435,        // of the OCP
};

// A diagnostic bar's status function holding 3 or 4: the device has no reading for the bar, which
// then shows as an empty frame.
constexpr bool BarHasNoReading(std::int32_t status) { return status == 3 || status == 4; }
