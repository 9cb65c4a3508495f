/*
 * Carries control surface input into widget steps and widget state back out as output reports.
 * Five widgets owned by this class are bound to functions of the current system; when one of the
 * two displays or the lamp changes, its callback builds a report and sends it to the panel. In the
 * other direction, an input element's value steps either the focused row or a camera control.
 * Output reports pass through OutputReportId, which needs a panel and, unless overridden, the
 * active state. Binding clears the focused row, so a caller that wants to keep it must restore it
 * afterwards.
 */
#include "hardware/uUSBWidgets.h"

#include "common/uAssert.h"
#include "common/uDeviceText.h"
#include "model/uFunctionIds.h"
#include "model/uNSSystem.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uNSLedWidgets.h"
#include "widgets/uNSWidgets.h"

#include <QString>

#include <algorithm>
#include <stdexcept>

namespace {

// The mapping constructed last wins; its constructor sets this pointer and its destructor clears
// it.
TUSBWidgets* current = nullptr;

constexpr std::uint8_t DisplayFiller = '-';
constexpr std::uint8_t IrisDisplayMark = 'F';
constexpr std::uint8_t MasterBlackDisplayMark = ' ';

TArrayOfFunctions FunctionsOf(TNSSystem& system, std::uint16_t id)
{
    TArrayOfFunctions functions;
    system.GetFunctions(id, functions);
    return functions;
}

} // namespace

TUSBWidgets* USBWidgets() { return current; }

TUSBWidgets::TUSBWidgets(TUSB* usb)
    : FUSB(usb),
      FIrisDisplay(std::make_unique<TNSMatrixWidget>()),
      FLampWidget(std::make_unique<TNSMatrixWidget>()),
      FMasterBlackDisplay(std::make_unique<TNSMatrixWidget>()),
      FIrisWidget(std::make_unique<TNSAnalogWidget>()),
      FMasterBlackWidget(std::make_unique<TNSAnalogWidget>())
{
    FIrisDisplay->SetOnDisplayChange([this](TNSMatrixWidget* widget) { SendDisplay(widget); });
    FMasterBlackDisplay->SetOnDisplayChange([this](TNSMatrixWidget* widget) { SendDisplay(widget); });
    FLampWidget->SetOnDisplayChange([this](TNSMatrixWidget* widget) { SendLamp(widget); });
    FIrisWidget->FKnobCapable = true;
    FMasterBlackWidget->FKnobCapable = true;
    // Without a USB component the widgets are still bound, but OutputReportId refuses every
    // report.
    if (FUSB) {
        FUSB->OnInputChange = [this](TUSBInput* element) { InputChange(element); };
        FUSB->OnEnumerating = [this](TUSB*) { DevicesChanged(); };
    }
    current = this;
}

TUSBWidgets::~TUSBWidgets()
{
    // A newer mapping may have taken the place meanwhile; its registration must survive this one's
    // end.
    if (current == this)
        current = nullptr;
    if (FUSB) {
        FUSB->OnInputChange = nullptr;
        FUSB->OnEnumerating = nullptr;
    }
    // The callbacks capture this object, so they are detached before the member widgets are
    // destroyed and could still report a change.
    for (TNSMatrixWidget* display : {FIrisDisplay.get(), FMasterBlackDisplay.get(), FLampWidget.get()})
        display->SetOnDisplayChange(nullptr);
}

void TUSBWidgets::SetSystem(int index)
{
    if (index == FSystemIndex)
        return;
    FSystemIndex = index;
    Rebind();
}

void TUSBWidgets::SetActive(bool on)
{
    // Set before anything is sent, because SendDisplay and SendLamp drop their reports while the
    // mapping is inactive.
    FActive = on;
    if (on) {
        SendDisplay(FIrisDisplay.get());
        SendDisplay(FMasterBlackDisplay.get());
        SendLamp(FLampWidget.get());
        return;
    }
    // FActive is already false here, so the blanking and the lamp report both ask OutputReportId
    // to pass them even while inactive.
    BlankDisplays();
    std::uint8_t lamp = 0;
    if (OutputReportId(LampOutput, true, lamp)) {
        TUSBReport report{};
        report[0] = lamp; // byte 1 stays 0: the lamp goes out
        Write(report);
    }
}

void TUSBWidgets::InputChange(TUSBInput* element)
{
    // Called on a copy, so the handler may replace OnActivity while it runs. It comes before the
    // other checks because a locked surface and a byte returning to 0 count as activity too.
    if (auto activity = OnActivity)
        activity();
    if (!FActive || !element)
        return;
    const int index = element->Index();
    // The element reports changes only, so equal steps need a 0 between them: the values 1, 0, 1
    // arrive as three calls, of which the first and last step a widget.
    const auto step = static_cast<std::uint8_t>(element->Value());
    // A byte back at 0 is the control coming to rest, not a movement.
    if (step == 0)
        return;
    // Filled in by the step methods just before they change a widget, so the log entry below can
    // name the function that failed; 0 means none had been reached.
    std::uint16_t functionId = 0;
    try {
        if (index < KnobCount)
            StepKnob(index, step, functionId);
        else if (index == IrisInput)
            StepCameraControl(*FIrisWidget, step, functionId);
        else if (index == MasterBlackInput)
            StepCameraControl(*FMasterBlackWidget, step, functionId);
    } catch (const std::exception& e) {
        // The exception ends here rather than in the code distributing the report. Widgets of the
        // row not yet stepped miss this step.
        LogCaughtException(e, QString::asprintf("NSID:%d; USBIndex:%d; USBRelVal:%d", functionId, index, step).toStdString());
        ShowStars();
    }
}

void TUSBWidgets::StepKnob(int knob, std::uint8_t step, std::uint16_t& functionId)
{
    if (!FFocusGroup)
        return;
    // A step may rebuild the row; work on the widgets it held when the knob turned.
    const std::vector<TNSWidget*> widgets = FFocusGroup->Widgets();
    for (TNSWidget* widget : widgets) {
        // Switches and unavailable or read-only controls take no knob steps: a step byte is no
        // value for them.
        if (widget->FKnobPosition != knob || !KnobTurns(*widget))
            continue;
        functionId = widget->FFunctionId;
        widget->ChangeValue(step);
    }
}

void TUSBWidgets::StepCameraControl(TNSAnalogWidget& widget, std::uint8_t step, std::uint16_t& functionId)
{
    // The sign is tested first because -1 cast to size_t would become a huge position.
    const bool hasSystem = FSystemIndex >= 0 && SelectedSystemAt(static_cast<std::size_t>(FSystemIndex));
    if (!hasSystem || widget.ControlFunctionCount() == 0)
        return;
    if (const TNSFunctionBase* control = widget.GetControlFunctions().front())
        functionId = control->Id();
    // A status view showing the same function takes the step in place of the hidden widget, so
    // that the view raises its own change event.
    TNSWidget* shown = FindStatusWidget(widget);
    if (shown)
        shown->ChangeValue(step);
    else
        widget.ChangeValue(step);
}

// Follows each control function to the widgets registered with it and returns the first whose
// parent is a TGroup lying directly in a TRowColumn. Null function entries and the given widget
// itself are passed over.
TNSWidget* TUSBWidgets::FindStatusWidget(const TNSWidget& widget)
{
    for (TNSFunctionBase* function : widget.GetControlFunctions()) {
        if (!function)
            continue;
        for (TNSWidgetBase* base : function->Widgets()) {
            auto* other = dynamic_cast<TNSWidget*>(base);
            if (!other || other == &widget)
                continue;
            auto* group = dynamic_cast<TGroup*>(other->parentWidget());
            if (group && dynamic_cast<TRowColumn*>(group->parentWidget()))
                return other;
        }
    }
    return nullptr;
}

void TUSBWidgets::DevicesChanged()
{
    // A device came or went (a stick, say): the row on screen is still the operator's, so the
    // knobs keep driving it.
    const QPointer<TGroup> row = FFocusGroup;
    // Rebind goes through Unbind, which drops the focused row. The copy is a QPointer, so a row
    // destroyed during the rebind comes back as null, not as a dangling pointer.
    Rebind();
    FFocusGroup = row;
}

void TUSBWidgets::Unbind()
{
    FFocusGroup = nullptr;
    for (TNSWidget* widget : std::initializer_list<TNSWidget*>{FIrisDisplay.get(), FIrisWidget.get(), FLampWidget.get(),
                                                                 FMasterBlackDisplay.get(), FMasterBlackWidget.get()})
        widget->SetFunctions({});
}

void TUSBWidgets::Rebind()
{
    // Old bindings go first, so that when no system is selected no widget stays tied to functions
    // of the previous one.
    Unbind();
    TNSSystem* system = FSystemIndex < 0 ? nullptr : SelectedSystemAt(static_cast<std::size_t>(FSystemIndex));
    if (!system) {
        ShowStars();
        return;
    }
    FIrisDisplay->SetFunctions(FunctionsOf(*system, IrisDisplayId));
    FIrisWidget->SetFunctions(FunctionsOf(*system, IrisControlId));
    FMasterBlackDisplay->SetFunctions(FunctionsOf(*system, MasterBlackId));
    // Master black uses one function id for display and control, whereas the iris has separate ids
    // for the two.
    FMasterBlackWidget->SetFunctions(FunctionsOf(*system, MasterBlackId));
    if (FMasterBlackDisplay->DisplayFunctionCount() == 0 && FIrisDisplay->DisplayFunctionCount() == 0)
        ShowStars();
    FLampWidget->SetFunctions(FunctionsOf(*system, SurfaceLampId));
}

void TUSBWidgets::SendDisplay(TNSMatrixWidget* widget)
{
    const bool iris = widget == FIrisDisplay.get();
    std::uint8_t reportId = 0;
    if (!OutputReportId(iris ? IrisDisplayOutput : MasterBlackDisplayOutput, false, reportId))
        return;
    // Stars go to both displays, even when just one of the two widgets has nothing to show.
    if (!widget->IsDisplayable()) {
        ShowStars();
        return;
    }
    TUSBReport report;
    // Byte 0 is the report id, byte 1 the mark, and the text starts at byte 2 with filler behind
    // it. With an OutputReportLength of 10 there is room for 8 bytes: a three-byte text takes
    // bytes 2 to 4, bytes 5 to 9 stay dashes, and longer text is cut.
    report.fill(DisplayFiller);
    report[0] = reportId;
    report[1] = iris ? IrisDisplayMark : MasterBlackDisplayMark;
    const TBuffer text = Utf8ToDeviceText(widget->DisplayText().toStdString());
    const std::size_t room = static_cast<std::size_t>(FUSB->PanelDevice()->OutputReportLength()) - 2;
    std::copy_n(text.begin(), std::min(text.size(), room), report.begin() + 2);
    Write(report);
}

void TUSBWidgets::SendLamp(TNSMatrixWidget* widget)
{
    std::uint8_t reportId = 0;
    if (widget != FLampWidget.get() || !OutputReportId(LampOutput, false, reportId))
        return;
    TUSBReport report{};
    report[0] = reportId;
    report[1] = static_cast<std::uint8_t>(widget->RawValue());
    Write(report);
}

void TUSBWidgets::ShowStars()
{
    // Keeps errors and rebinds from writing over displays blanked while inactive.
    if (FActive)
        FillDisplays('*');
}

void TUSBWidgets::BlankDisplays() { FillDisplays(' '); }

void TUSBWidgets::FillDisplays(std::uint8_t fill)
{
    TUSBReport report;
    report.fill(fill);
    // One buffer serves both displays: OutputReportId overwrites byte 0 with the element's report
    // id, and the fill stays in the rest.
    for (int element : {IrisDisplayOutput, MasterBlackDisplayOutput}) {
        if (OutputReportId(element, true, report[0]))
            Write(report);
    }
}

// On false the id is left untouched and nothing may be written. The element must exist in the
// panel's list: LampOutput, 8, needs at least nine outputs.
bool TUSBWidgets::OutputReportId(int element, bool evenInactive, std::uint8_t& reportId) const
{
    if (!FUSB || FUSB->DeviceCount() == 0 || (!FActive && !evenInactive))
        return false;
    const TUSBDevice* panel = FUSB->PanelDevice();
    if (!panel || static_cast<int>(panel->Outputs().size()) <= element)
        return false;
    reportId = panel->Outputs()[static_cast<std::size_t>(element)]->ReportId();
    return true;
}

// Call only after OutputReportId has returned true, since that establishes that FUSB and the panel
// are not null. The write can block the main thread for up to 500 ms, and its result is dropped.
void TUSBWidgets::Write(const TUSBReport& report) const { FUSB->PanelDevice()->WriteOutputReport(report); }
