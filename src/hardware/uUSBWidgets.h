#pragma once
// The knob mapping: turns the control surface's knobs into steps for the widgets on screen, and
// shows the current camera's iris and master black on the surface's two displays and its
// function 1058 on the lamp. The four knobs drive the row the operator focused on the page; the
// iris and master black controls always drive the current camera's iris (542) and master black
// (540). Everything runs on the main thread.

#include <QPointer>

#include <functional>

#include <cstdint>
#include <memory>

#include "hardware/uUSB.h"
#include "widgets/uFunctionGroups.h"

class TNSAnalogWidget;
class TNSMatrixWidget;
class TNSWidget;

class TUSBWidgets {
public:
    // Element indexes of the surface's inputs.
    static constexpr int KnobCount = 4;
    static constexpr int IrisInput = 4;
    static constexpr int MasterBlackInput = 5;
    // Output elements that carry the report ids of the displays and the lamp.
    static constexpr int IrisDisplayOutput = 0;
    static constexpr int MasterBlackDisplayOutput = 4;
    static constexpr int LampOutput = 8;

    // Installs itself as the component's input and enumeration handler, and becomes the program's
    // knob mapping (USBWidgets()) while it lives.
    explicit TUSBWidgets(TUSB* usb);
    ~TUSBWidgets();
    TUSBWidgets(const TUSBWidgets&) = delete;
    TUSBWidgets& operator=(const TUSBWidgets&) = delete;

    // Any input of the surface moved (also while inactive): the operator is at the panel.
    std::function<void()> OnActivity;

    // The position of the current system in the selection, or -1: rebinds when it changed.
    void SetSystem(int index);
    int SystemIndex() const { return FSystemIndex; }
    // The row the four knobs drive; none stops them. A row that is destroyed is let go.
    void SetFocusGroup(TGroup* group) { FFocusGroup = group; }
    TGroup* FocusGroup() const { return FFocusGroup; }
    // Off while the screen lock is up: knobs do nothing and the displays are blank.
    void SetActive(bool on);
    bool Active() const { return FActive; }

    void InputChange(TUSBInput* element);
    void DevicesChanged();
    void Unbind();
    void Rebind();
    void ShowStars();
    void BlankDisplays();

    // The widget of a status view (a grid column) that shows the same control function as
    // widget, so that a step through it raises the view's change event; null when none.
    static TNSWidget* FindStatusWidget(const TNSWidget& widget);

    const TNSMatrixWidget& IrisDisplay() const { return *FIrisDisplay; }
    const TNSMatrixWidget& MasterBlackDisplay() const { return *FMasterBlackDisplay; }
    const TNSMatrixWidget& LampWidget() const { return *FLampWidget; }

private:
    TUSB* FUSB;
    int FSystemIndex = -1;
    std::unique_ptr<TNSMatrixWidget> FIrisDisplay;
    std::unique_ptr<TNSMatrixWidget> FLampWidget;
    std::unique_ptr<TNSMatrixWidget> FMasterBlackDisplay;
    std::unique_ptr<TNSAnalogWidget> FIrisWidget;
    std::unique_ptr<TNSAnalogWidget> FMasterBlackWidget;
    bool FActive = true;
    QPointer<TGroup> FFocusGroup;

    void StepKnob(int knob, std::uint8_t step, std::uint16_t& functionId);
    void StepCameraControl(TNSAnalogWidget& widget, std::uint8_t step, std::uint16_t& functionId);
    void SendDisplay(TNSMatrixWidget* widget);
    void SendLamp(TNSMatrixWidget* widget);
    void FillDisplays(std::uint8_t fill);
    // The output element's report id, when the panel device has that element and may be written.
    bool OutputReportId(int element, bool evenInactive, std::uint8_t& reportId) const;
    void Write(const TUSBReport& report) const;
};

// The program's knob mapping while one exists, else null.
TUSBWidgets* USBWidgets();
