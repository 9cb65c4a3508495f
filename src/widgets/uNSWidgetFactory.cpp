/*
 * Builds widgets for function ids in two stages. CreateWidget first asks CreateSpecialWidget,
 * which knows the exposure pair, the connection status functions and a table of ids with their own
 * control and display functions; otherwise CreateWidgetByKind picks a class from the kind of the
 * first function found. Both bind the functions before they return, and only then does
 * CreateWidget set the caption, knob column and id and decide whether the widget stays. A widget
 * that ended up without a control or display function is taken out of its group again and deleted.
 */
#include "widgets/uNSWidgetFactory.h"

#include "common/uAssert.h"

#include <QWidget>

#include <memory>

namespace {

// Functions that are not special get no widget at all when the special builder declines them.
constexpr std::uint16_t ExposureId = 662;
constexpr std::uint16_t ExposureControlId = 661;
constexpr std::uint16_t ExposureUnitId = 8197;
// While this function is available, the exposure is shown elsewhere.
constexpr std::uint16_t ExposureOverrideId = 8216;

// Each kind needs a case in NewSpecialWidget; a kind without one yields null there, and
// CreateWidget then falls back to the widget of the function's kind.
enum class TSpecialKind { Iris, RelativeAnalog, Trigger, Call, Lighting, ColorCorrector, File, DiagBar };

struct TLimits {
    std::uint16_t Full, Empty, Status;
};

// Id is the key CreateSpecialWidget looks up and the id the finished widget carries. ControlId and
// DisplayId name the functions that take changes and supply the shown value, and may differ from
// it.
struct TSpecialWidget {
    std::uint16_t Id;
    TSpecialKind Kind;
    std::uint16_t ControlId;
    std::uint16_t DisplayId;
    TLimits Limits; // diagnostic bars only
};

// The first entry with a matching Id wins, so ids must be unique. Entry 633 shows function 633 but
// sends its changes to 549; entry 776 shows 776 and triggers 8192.
constexpr TSpecialWidget SpecialWidgets[] = {
    {542, TSpecialKind::Iris, 542, 1039, {}},
    {633, TSpecialKind::RelativeAnalog, 549, 633, {}},
    {634, TSpecialKind::RelativeAnalog, 552, 634, {}},
    {776, TSpecialKind::Trigger, 8192, 776, {}},
    {785, TSpecialKind::Call, 785, 785, {}},
    {809, TSpecialKind::Trigger, 8193, 809, {}},
    {820, TSpecialKind::Trigger, 8198, 820, {}},
    {1224, TSpecialKind::Lighting, 1224, 1224, {}},
    {2326, TSpecialKind::ColorCorrector, 2326, 2326, {}},
    {4097, TSpecialKind::File, 4097, 8196, {}},
    {4098, TSpecialKind::File, 4098, 8195, {}},
    {8236, TSpecialKind::DiagBar, 8236, 8236, {8237, 8235, 8204}},
    {8239, TSpecialKind::DiagBar, 8239, 8239, {8240, 8238, 8206}},
    {8242, TSpecialKind::DiagBar, 8242, 8242, {8243, 8241, 8244}},
    {8246, TSpecialKind::DiagBar, 8246, 8246, {8247, 8245, 8248}},
    {8260, TSpecialKind::DiagBar, 8260, 8260, {8259, 8258, 8257}},
    {8264, TSpecialKind::DiagBar, 8264, 8264, {8263, 8262, 8261}},
    {8267, TSpecialKind::DiagBar, 8267, 8267, {8263, 8262, 8266}},
};

// The connection status functions, each shown from its own device type only.
struct TCommWidget {
    std::uint16_t Id;
    std::uint8_t DeviceType;
};
constexpr TCommWidget CommWidgets[] = {
    {CameraCommId, DeviceCamera},
    {BaseStationCommId, DeviceBaseStation},
    {OcpCommId, DeviceOcp},
};

TNSWidget* NewSpecialWidget(TSpecialKind kind, QWidget* group)
{
    switch (kind) {
    case TSpecialKind::Iris: return new TNSIrisWidget(group);
    case TSpecialKind::RelativeAnalog: return new TNSAnalogWidget(group);
    case TSpecialKind::Trigger: return new TNSTriggerWidget(group);
    case TSpecialKind::Call: return new TNSCallWidget(group);
    case TSpecialKind::Lighting: return new TNSLightingWidget(group);
    case TSpecialKind::ColorCorrector: return new TNSColorCorrectorWidget(group);
    case TSpecialKind::File: return new TNSFileWidget(group);
    case TSpecialKind::DiagBar: return new TNSDiagBarWidget(group);
    }
    return nullptr;
}

void SetRelative(const TArrayOfFunctions& functions)
{
    for (TNSFunctionBase* function : functions)
        if (function)
            function->SetRelative(1);
}

// One function serves as both display and control, since CreateWidget discards a widget that lacks
// either. When FindFunction gives null, both Add calls ignore it and the widget is discarded that
// way.
TNSWidget* CreateCommWidget(TNSSystem& system, const TCommWidget& comm, QWidget* group)
{
    auto* widget = new TNSModeWidget(group);
    TNSFunctionBase* status = system.FindFunction(comm.Id, comm.DeviceType);
    widget->AddDisplayFunction(status);
    widget->AddControlFunction(status);
    return widget;
}

TNSWidget* CreateExposureWidget(TNSSystem& system, std::size_t systemIndex, QWidget* group)
{
    const TNSFunctionBase* override = system.FindFunction(ExposureOverrideId, DeviceAny);
    if (override && override->Availability() != AvailabilityHidden)
        return nullptr;
    auto* exposure = new TNSExposureWidget(group);
    // Order matters. The unit reads its value while still unlinked, so it does not yet touch the
    // exposure function's name; the link must then exist before BindSpecial, because the first
    // exposure update picks its number format by the unit's raw value.
    auto* unit = new TNSExposureUnitIndWidget(group);
    unit->AddDisplayFunction(system.FindFunction(ExposureUnitId, DeviceAny));
    exposure->FUnitIndicator = unit;
    unit->FExposureWidget = exposure;
    BindSpecial(exposure, systemIndex, ExposureControlId, ExposureId);
    return exposure;
}

} // namespace

TWidgetFactoryHooks& WidgetFactoryHooks()
{
    static TWidgetFactoryHooks hooks;
    return hooks;
}

void BindSpecial(TNSWidget* widget, std::size_t systemIndex, std::uint16_t controlId, std::uint16_t displayId)
{
    TNSSystem* system = SelectedSystemAt(systemIndex);
    if (!widget || !system)
        return;
    TArrayOfFunctions control;
    TArrayOfFunctions display;
    system->GetFunctions(controlId, control);
    system->GetFunctions(displayId, display);
    // Controls go in first because SetDisplayFunctions ends in AvailabilityChanged, which lets an
    // enabled control function override the state of the display function.
    widget->SetControlFunctions(control);
    widget->SetDisplayFunctions(display);
    for (TNSFunctionBase* function : control)
        widget->ReadWriteChanged(function->Access());
}

// Null can mean that the id is not special, that there is no system at the index, or that the
// exposure is shown elsewhere; CreateWidget tells the last case apart by the id.
TNSWidget* CreateSpecialWidget(std::size_t systemIndex, std::uint16_t functionId, QWidget* group)
{
    TNSSystem* system = SelectedSystemAt(systemIndex);
    if (!system)
        return nullptr;
    if (functionId == ExposureId)
        return CreateExposureWidget(*system, systemIndex, group);
    for (const TCommWidget& comm : CommWidgets)
        if (comm.Id == functionId)
            return CreateCommWidget(*system, comm, group);
    for (const TSpecialWidget& special : SpecialWidgets) {
        if (special.Id != functionId)
            continue;
        TNSWidget* widget = NewSpecialWidget(special.Kind, group);
        // The full and empty values are read once, in this call; the status function is kept and
        // asked when the bar is painted.
        if (special.Kind == TSpecialKind::DiagBar)
            widget->SetLimits(system->FindFunction(special.Limits.Full, DeviceAny), system->FindFunction(special.Limits.Empty, DeviceAny),
                              system->FindFunction(special.Limits.Status, DeviceAny));
        BindSpecial(widget, systemIndex, special.ControlId, special.DisplayId);
        if (special.Kind == TSpecialKind::RelativeAnalog) {
            SetRelative(widget->GetControlFunctions());
            SetRelative(widget->GetDisplayFunctions());
        }
        return widget;
    }
    return nullptr;
}

TNSWidget* CreateWidgetByKind(std::size_t systemIndex, std::uint16_t functionId, QWidget* group)
{
    TArrayOfFunctions functions;
    if (TNSFunctionBase* own = WidgetFactoryHooks().PanelFunction(functionId))
        functions.push_back(own);
    else if (TNSSystem* system = SelectedSystemAt(systemIndex))
        system->GetFunctions(functionId, functions);
    if (functions.empty())
        return nullptr;
    const std::uint8_t kind = functions.front()->Kind();
    TNSWidget* widget = CreateWidgetOfKind(kind, group);
    if (!widget)
        NS_FAULT("Unknown functiontype : %u", static_cast<unsigned>(kind));
    widget->SetFunctions(functions);
    return widget;
}

TNSWidget* CreateWidget(std::size_t systemIndex, std::uint16_t functionId, QWidget* group)
{
    TNSWidget* widget = CreateSpecialWidget(systemIndex, functionId, group);
    // For the exposure id a null special widget is a decision, not a miss: falling back would
    // build a plain widget for a value shown elsewhere.
    if (!widget && functionId != ExposureId)
        widget = CreateWidgetByKind(systemIndex, functionId, group);
    if (!widget)
        return nullptr;
    auto* list = dynamic_cast<TWidgetGroup*>(group);
    if (list)
        list->AppendWidget(widget);
    widget->setParent(group);
    widget->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (const TMenuDefinition* entry = WidgetFactoryHooks().MenuEntry(functionId)) {
        widget->FFunctionName = QString::fromUtf8(entry->SubCaption);
        // Just the low byte of Column is the knob position: 0x0102 gives 2.
        widget->FKnobPosition = static_cast<std::uint8_t>(entry->Column & 0xFF);
    }
    widget->FFunctionId = functionId;
    TNSFunctionBase* control = widget->GetControlFunctions().empty() ? nullptr : widget->GetControlFunctions().front();
    if (control && widget->DisplayFunctionCount() > 0) {
        // AddDisplayFunction does not report availability, so for the connection status widgets
        // this is the first time visibility and enabled state are set.
        widget->AvailabilityChanged(control->Availability());
        return widget;
    }
    // The group must let go of the widget before the delete, or its list would keep a dangling
    // pointer.
    if (list)
        list->RemoveWidget(widget);
    delete widget;
    return nullptr;
}

TNSWidget* CreateWidgetOfKind(std::uint8_t kind, QWidget* owner)
{
    switch (kind) {
    case KindAnalog: return new TNSAnalogWidget(owner);
    case KindMode: return new TNSModeWidget(owner);
    case KindSwitch: return new TNSSwitchWidget(owner);
    case KindText: return new TNSStringWidget(owner);
    case KindUnit: return new TNSUnitWidget(owner);
    default: return nullptr;
    }
}

TNSWidget* CreateAnalogWidget(QWidget* owner) { return new TNSAnalogWidget(owner); }
TNSWidget* CreateModeWidget(QWidget* owner) { return new TNSModeWidget(owner); }
TNSWidget* CreateSwitchWidget(QWidget* owner) { return new TNSSwitchWidget(owner); }
TNSWidget* CreateSceneFileWidget(QWidget* owner) { return new TNSSceneFileWidget(owner); }
