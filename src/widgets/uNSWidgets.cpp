/*
 * Links model functions to the widgets that show and change them. Values, access and availability
 * arrive from the display and control functions through UpdateValue, ReadWriteChanged and
 * AvailabilityChanged and end as stored text, colours and a repaint; clicks, wheel, knob and drags
 * leave through ChangeValue or DragUnits to the control functions. TNSWidget keeps both function
 * arrays and its entry in each function's widget list, the switch family picks from value lists,
 * and the analog family works in steps. Sending a value or raising a handler may rebuild the page
 * and destroy the widget, which is why handlers are copied before the call and several loops watch
 * a QPointer.
 */
#include "widgets/uNSWidgets.h"

#include "model/uNSFile.h"

#include "common/uAssert.h"
#include "common/uSystemHelpers.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "model/uKnobStep.h"
#include "model/uMeasuredNumber.h"
#include "model/uNSControl.h"

#include "platform/Platform.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int WheelNotch = 120; // angle of one notch, in eighths of a degree

bool Contains(const TArrayOfFunctions& functions, const TNSFunctionBase* function)
{
    return std::find(functions.begin(), functions.end(), function) != functions.end();
}

// What shows behind a widget: the nearest parent that paints a background of its own, else the palette.
QColor ParentColor(const QWidget& widget)
{
    for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
        // A TFlatPanel without a valid colour does not end the search by itself; it still counts
        // if it fills its own background.
        if (const auto* panel = dynamic_cast<const TFlatPanel*>(parent); panel && panel->Color().isValid())
            return panel->Color();
        if (parent->autoFillBackground())
            return parent->palette().color(parent->backgroundRole());
    }
    return widget.palette().color(QPalette::Window);
}

// Where a drag of the given shown units takes a function that stood at startRaw: the first raw
// value that shows the unit reached, within the display range and never against the drag.
std::int32_t DragTarget(const TNSFunctionBase& function, std::int32_t startRaw, int units)
{
    if (units == 0)
        return startRaw;
    // The limit applies in shown units: a function showing 10 with a Max of 12 goes to 12 for a
    // drag of 3 units.
    const std::int32_t shown = std::clamp(function.ToDisplay(startRaw) + units, function.Min(), function.Max());
    const std::int32_t target = function.ToRaw(shown);
    // ToRaw may give a raw value on the wrong side of the start. If raw 57 and raw 50 both show
    // the maximum 5, an upward drag at that limit would otherwise step back from 57 to 50.
    return units > 0 ? std::max(startRaw, target) : std::min(startRaw, target);
}

// The list popup used until a page installs its own option popup.
std::optional<std::uint16_t> ListPopup(TNSWidget* widget, const std::vector<TFunctionOption>& options)
{
    QMenu menu; // no parent: the widget may go away while the menu is open
    for (const TFunctionOption& option : options) {
        QAction* action = menu.addAction(option.Text);
        action->setCheckable(true);
        action->setChecked(option.Selected);
        action->setData(option.Value);
    }
    QAction* chosen = menu.exec(widget->mapToGlobal(QPoint(0, widget->height())));
    // A menu closed without a choice gives no value, and PickAndSend then sends nothing.
    if (!chosen)
        return std::nullopt;
    return static_cast<std::uint16_t>(chosen->data().toUInt());
}

// Text made from a function value; a value that cannot be turned into text is logged and shows "?".
template <typename MakeText>
QString GuardedText(const std::string& context, MakeText makeText)
{
    // Runs makeText before returning, so callers may capture locals by reference. Exceptions not
    // derived from std::exception pass through.
    try {
        return makeText();
    } catch (const std::exception& e) {
        LogCaughtException(e, context);
        return QStringLiteral("?");
    }
}

} // namespace

TWidgetHooks& WidgetHooks()
{
    static TWidgetHooks hooks;
    return hooks;
}

// An installed hook replaces the registry completely. TNSModeWidget::AllSystemsOptions counts the
// index up until this returns null, so a hook has to return null past the last system.
TNSSystem* SelectedSystemAt(std::size_t index)
{
    if (WidgetHooks().SelectedSystem)
        return WidgetHooks().SelectedSystem(index);
    TAllSystems* registry = AllSystems();
    return registry ? registry->Selection().At(index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TNSWidget

TNSWidget::TNSWidget(QWidget* parent) : QWidget(parent)
{
    // Only the weight is the widget's own: family and size follow the parent's font.
    QFont bold;
    bold.setBold(true);
    setFont(bold);
    resize(50, 25);
    // Without tracking, Qt delivers move events only while a button is down, and the hover frame
    // drawn in mouseMoveEvent would not appear.
    setMouseTracking(true);
}

TNSWidget::~TNSWidget()
{
    // The handler runs while the function arrays are still filled, but the derived part of the
    // object is already destroyed, so it may rely on TNSWidget's own members alone.
    if (OnRelease) {
        auto handler = OnRelease;
        handler(this);
    }
    // A function held in both arrays survives the first call, because the control array still
    // contains it, and is left in the second.
    LeaveLists(FDisplayFunctions);
    LeaveLists(FControlFunctions);
}

void TNSWidget::LeaveLists(TArrayOfFunctions& functions)
{
    TArrayOfFunctions left;
    // Emptying the member first makes the check below see just the other array; otherwise each
    // function would still be found in the array being cleared.
    left.swap(functions);
    // A function still held in the other array keeps the widget in its list.
    for (TNSFunctionBase* function : left)
        if (function && !Contains(FDisplayFunctions, function) && !Contains(FControlFunctions, function))
            function->RemoveWidget(this);
}

void TNSWidget::SetDisplayFunctions(const TArrayOfFunctions& functions)
{
    const TArrayOfFunctions bound = functions; // the argument may be our own array
    LeaveLists(FDisplayFunctions);
    // The whole array is stored before the first UpdateValue, because overrides look at
    // FDisplayFunctions and not just at the raw value passed in.
    FDisplayFunctions = bound;
    for (TNSFunctionBase* function : bound) {
        if (!function)
            continue;
        function->AddWidget(this);
        UpdateValue(function->Value());
        ReadWriteChanged(function->Access());
        AvailabilityChanged(function->Availability());
    }
}

// Control functions contribute their access here, but neither value nor availability. A caller
// that needs the right visible state calls AvailabilityChanged afterwards, as CreateWidget does.
void TNSWidget::SetControlFunctions(const TArrayOfFunctions& functions)
{
    const TArrayOfFunctions bound = functions;
    LeaveLists(FControlFunctions);
    FControlFunctions = bound;
    for (TNSFunctionBase* function : bound) {
        if (!function)
            continue;
        function->AddWidget(this);
        ReadWriteChanged(function->Access());
    }
}

void TNSWidget::SetFunctions(const TArrayOfFunctions& functions)
{
    SetDisplayFunctions(functions);
    SetControlFunctions(functions);
}

void TNSWidget::AddDisplayFunction(TNSFunctionBase* function)
{
    if (!function)
        return;
    // Has to be in the array before UpdateValue, since overrides fetch the function through
    // FirstDisplay.
    FDisplayFunctions.push_back(function);
    function->AddWidget(this);
    UpdateValue(function->Value());
    ReadWriteChanged(function->Access());
}

void TNSWidget::AddControlFunction(TNSFunctionBase* function)
{
    if (!function)
        return;
    FControlFunctions.push_back(function);
    function->AddWidget(this);
    ReadWriteChanged(function->Access());
}

// Entries become null instead of being erased, so positions stay valid: a running drag pairs each
// control function with its start value by index. Code that walks the arrays therefore has to
// expect null entries.
void TNSWidget::ForgetFunction(TNSFunctionBase* function)
{
    std::replace(FDisplayFunctions.begin(), FDisplayFunctions.end(), function, static_cast<TNSFunctionBase*>(nullptr));
    std::replace(FControlFunctions.begin(), FControlFunctions.end(), function, static_cast<TNSFunctionBase*>(nullptr));
}

// Null for an empty array and also when the first function was forgotten; later entries are not
// tried instead.
TNSFunctionBase* TNSWidget::FirstDisplay() const
{
    return FDisplayFunctions.empty() ? nullptr : FDisplayFunctions.front();
}

TNSFunctionBase* TNSWidget::FirstControl() const
{
    return FControlFunctions.empty() ? nullptr : FControlFunctions.front();
}

TWidgetGroup* TNSWidget::Group() const
{
    return dynamic_cast<TWidgetGroup*>(parentWidget());
}

bool TNSWidget::AnyControlReadOnly() const
{
    // One read-only function is enough to block the widget. With no control functions the result
    // is false.
    return std::any_of(FControlFunctions.begin(), FControlFunctions.end(),
                       [](const TNSFunctionBase* f) { return f && f->Access() == AccessReadOnly; });
}

void TNSWidget::SetRelativeControls()
{
    for (TNSFunctionBase* function : FControlFunctions)
        if (function)
            function->SetRelative(1);
}

void TNSWidget::SetValueText(const QString& text)
{
    StoreText(text);
}

void TNSWidget::StoreText(const QString& text)
{
    // A repeated value with the same text costs no repaint.
    if (text == FDisplayText)
        return;
    FDisplayText = text;
    update();
}

void TNSWidget::GrowWidthFor(const QString& text)
{
    if (!parentWidget())
        return;
    // The 10 extra pixels are the margin of 5 that the switch widgets leave on either side of
    // their text. A text 60 pixels wide needs 70, so a widget of 50 is widened to 70.
    const int needed = fontMetrics().horizontalAdvance(text) + 10;
    // FGrownWidth remembers the widest request, so when the group sets the widget narrower again,
    // the same text does not start another round of arranging. The width is never reduced here.
    if (std::max(width(), FGrownWidth) >= needed)
        return;
    FGrownWidth = needed;
    resize(needed, height());
    if (TWidgetGroup* group = Group())
        group->ArrangeWidgets();
}

void TNSWidget::Activate()
{
    if (OnActivate) {
        // The copy keeps the callable alive if the handler replaces OnActivate or destroys the
        // widget while it runs.
        auto handler = OnActivate;
        handler(this);
    }
}

void TNSWidget::ChangeValue(std::int32_t value)
{
    // Stored before anything is sent, so a function that answers at once and the OnChange handler
    // both find the new value.
    FSentValue = value;
    for (TNSFunctionBase* function : FControlFunctions)
        if (function)
            function->SendValue(value);
    if (OnChange) {
        auto handler = OnChange;
        handler(this);
    }
}

void TNSWidget::KnobStep(std::int8_t step)
{
    // The cast turns a step of -1 into 255 while 1 stays 1. Overrides read the direction back with
    // TKnobStep::IsDown.
    if (FKnobCapable && step != 0)
        ChangeValue(static_cast<std::uint8_t>(step));
}

// Looks at the access of the control functions and not at FReadOnly, because the iris, lighting
// and analog widgets are read-only for touch but still follow the knob.
bool TNSWidget::Turnable() const
{
    return FKnobCapable && !AnyControlReadOnly();
}

void TNSWidget::ValueChanged(std::int32_t raw)
{
    // The update comes first so that the handler sees the new value and text.
    UpdateValue(raw);
    if (OnValueChanged) {
        auto handler = OnValueChanged;
        handler(this);
    }
}

void TNSWidget::AvailabilityChanged(std::uint8_t state)
{
    const auto bound = [](const TNSFunctionBase* f) { return f != nullptr; };
    // The reported state belongs to one function; if some control function is enabled, the widget
    // stays usable whatever the others report.
    if (std::any_of(FControlFunctions.begin(), FControlFunctions.end(),
                    [](const TNSFunctionBase* f) { return f && f->Availability() == AvailabilityEnabled; }))
        state = AvailabilityEnabled;
    const bool hasFunction = std::any_of(FDisplayFunctions.begin(), FDisplayFunctions.end(), bound)
                             || std::any_of(FControlFunctions.begin(), FControlFunctions.end(), bound);
    if (!hasFunction) {
        setVisible(false);
        // With both arrays empty, or holding nothing but forgotten functions, the widget
        // disappears regardless of the state passed in. A state above 3 with functions bound
        // changes neither visibility nor enabling.
        SetEnabled(false);
    } else if (state <= 3) {
        setVisible(state != AvailabilityHidden);
        SetEnabled(state == AvailabilityEnabled);
        if (TWidgetGroup* group = Group())
            group->RecountWidgets();
    }
    // isHidden tests the widget's own flag, so a widget that is merely on a hidden page is not
    // released.
    if (isHidden() && OnRelease) {
        auto handler = OnRelease;
        handler(this);
    }
}

void TNSWidget::ReadWriteChanged(std::uint8_t)
{
    // The argument is the access of a single function, so it is ignored and all control functions
    // are asked again; otherwise a writable one could lift the block set by a read-only one.
    SetReadOnly(AnyControlReadOnly());
}

void TNSWidget::AlarmChanged(std::uint8_t)
{
    // The status views show alarms themselves.
}

void TNSWidget::SetLimits(TNSFunctionBase*, TNSFunctionBase*, TNSFunctionBase*) {}

void TNSWidget::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    // The colour is saved on the first call only. Saving it each time would store the grey of the
    // disabled state when the widget is disabled twice in a row.
    if (!FFontColorSaved) {
        FEnabledFontColor = FFontColor;
        FFontColorSaved = true;
    }
    SetFontColor(enabled ? FEnabledFontColor : ButtonShadowColor());
}

void TNSWidget::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    // The mouse handlers return early while read-only, so a hover or press in progress would
    // otherwise leave its frame on screen.
    if (readOnly) {
        FHover = false;
        FPressed = false;
        DrawFrame(0);
    }
}

// An invalid FColor means that the widget follows its parent; TNSCallWidget passes QColor() to
// return to that state.
QColor TNSWidget::Color() const
{
    return FColor.isValid() ? FColor : ParentColor(*this);
}

QColor TNSWidget::FontColor() const
{
    return FFontColor.isValid() ? FFontColor : palette().color(QPalette::WindowText);
}

void TNSWidget::SetColor(const QColor& color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TNSWidget::SetFontColor(const QColor& color)
{
    if (color == FFontColor)
        return;
    FFontColor = color;
    update();
}

void TNSWidget::SetTransparent(bool transparent)
{
    if (transparent == FTransparent)
        return;
    FTransparent = transparent;
    update();
}

void TNSWidget::SetAlignment(Qt::Alignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    update();
}

void TNSWidget::PaintBackground(QPainter& painter, bool alwaysFill)
{
    // The analog widgets pass alwaysFill, so they paint their background even when set
    // transparent.
    if (alwaysFill || !FTransparent)
        painter.fillRect(rect(), Color());
}

void TNSWidget::PaintText(QPainter& painter, int margin)
{
    painter.setFont(font());
    painter.setPen(FontColor());
    const Qt::Alignment horizontal = FAlignment & Qt::AlignHorizontal_Mask;
    const int textWidth = width() - 2 * margin;
    // Text that is too wide wraps over the full height. Text that fits gets one centred line: with
    // a height of 25 and a line height of 15 it starts at 5.
    if (fontMetrics().horizontalAdvance(FDisplayText) > textWidth) {
        painter.drawText(QRect(margin, 0, textWidth, height()), horizontal | Qt::AlignVCenter | Qt::TextWordWrap, FDisplayText);
        return;
    }
    const int lineHeight = fontMetrics().height();
    const QRect line(margin, (height() - lineHeight) / 2, textWidth, lineHeight);
    painter.drawText(line, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, FDisplayText);
}

void TNSWidget::PaintBevel(QPainter& painter)
{
    const QRect frame = rect();
    if (FHover)
        Frame3D(painter, frame, ButtonFaceColor(), ButtonFaceColor());
    // State 0 draws no bevel, 1 is the pointer over the widget and 2 a press; 1 and 2 use the same
    // two colours swapped. The hover frame goes underneath, so the bevel is drawn over it.
    if (FFrameState == 1)
        Frame3D(painter, frame, ButtonHighlightColor(), ButtonShadowColor());
    else if (FFrameState == 2)
        Frame3D(painter, frame, ButtonShadowColor(), ButtonHighlightColor());
}

void TNSWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, false);
    PaintBevel(painter);
}

void TNSWidget::DrawFrame(int state)
{
    if (state == FFrameState)
        return;
    FFrameState = state;
    update();
}

bool TNSWidget::Inside(const QPoint& point) const
{
    // Coordinate 0 counts as outside: a widget 50 wide accepts x from 1 to 49.
    return point.x() > 0 && point.x() < width() && point.y() > 0 && point.y() < height();
}

void TNSWidget::enterEvent(QEnterEvent*)
{
    if (!FReadOnly)
        FHover = true;
}

void TNSWidget::leaveEvent(QEvent*)
{
    if (FReadOnly)
        return;
    FHover = false;
    // While pressed, the sunken frame stays until the release, which decides the next state.
    if (!FPressed)
        FFrameState = 0;
    update();
}

void TNSWidget::mousePressEvent(QMouseEvent* event)
{
    if (FReadOnly)
        return;
    QWidget::mousePressEvent(event);
    if (Inside(event->position().toPoint())) {
        FPressed = true;
        DrawFrame(2);
    }
}

void TNSWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (FReadOnly)
        return;
    // A held button keeps its pressed frame even when the pointer moves off the widget.
    if (!FPressed && FHover)
        DrawFrame(Inside(event->position().toPoint()) ? 1 : 0);
    QWidget::mouseMoveEvent(event);
}

void TNSWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // SetReadOnly clears FPressed, so a widget that became read-only and writable again during the
    // press does not activate on this release.
    if (FReadOnly || !FPressed)
        return;
    QWidget::mouseReleaseEvent(event);
    const bool inside = Inside(event->position().toPoint());
    DrawFrame(FHover && inside ? 1 : 0);
    FPressed = false;
    // Has to come last: the activation may destroy the widget, so frame and press state are
    // settled before it.
    if (inside)
        Activate();
}

// A wheel over the widget turns it as its knob would, one step per notch.
void TNSWidget::wheelEvent(QWheelEvent* event)
{
    if (!Turnable()) {
        // An ignored wheel event goes on to the parent, so a page around the widget can still
        // scroll.
        event->ignore();
        return;
    }
    FWheelAngle += event->angleDelta().y();
    // Fine-grained wheels send parts of a notch, which add up here. Three events of 50 make 150:
    // one step is sent and 30 stays for the next event. Division rounds towards zero, so -150
    // likewise gives one step down and leaves -30.
    const int notches = FWheelAngle / WheelNotch;
    FWheelAngle -= notches * WheelNotch;
    QPointer<QWidget> alive(this);
    for (int i = 0; i < std::abs(notches) && alive; ++i)
        KnobStep(notches > 0 ? 1 : -1);
}

// ---------------------------------------------------------------------------------------------
// Switch family

TNSSwitchWidget::TNSSwitchWidget(QWidget* parent) : TNSWidget(parent) {}

void TNSSwitchWidget::SetValueText(const QString& text)
{
    GrowWidthFor(text);
    TNSWidget::SetValueText(text);
}

// Also sets FValueIndex, from which Cycle and the lighting knob take their next position. With the
// values 0, 2 and 5, raw 5 gives index 2, while raw 3 gives -1 and the plain text "3" without the
// prefix. A listed value without a text shows its number too, but keeps its index.
QString TNSSwitchWidget::ListText(const TNSFunctionBase& function, std::int32_t raw, const QString& prefix)
{
    const auto& values = function.FValues;
    const auto found = std::find(values.begin(), values.end(), raw);
    FValueIndex = found == values.end() ? -1 : static_cast<int>(found - values.begin());
    if (FValueIndex < 0 || static_cast<std::size_t>(FValueIndex) >= function.FTexts.size())
        return QString::number(raw);
    return prefix + QString::fromStdString(function.FTexts[FValueIndex]);
}

void TNSSwitchWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    FValueIndex = -1;
    // The first display function with a value list supplies the text. If none has a list, the old
    // text stays and the index remains -1.
    const auto withList = std::find_if(FDisplayFunctions.begin(), FDisplayFunctions.end(),
                                       [](const TNSFunctionBase* f) { return f && !f->FValues.empty(); });
    if (withList != FDisplayFunctions.end())
        SetValueText(ListText(**withList, raw, FPrefix));
}

void TNSSwitchWidget::Activate()
{
    // Replaces the base behaviour: OnActivate is not raised here. Subclasses change what a click
    // does by overriding Choose.
    Choose();
}

void TNSSwitchWidget::Choose()
{
    Cycle();
}

void TNSSwitchWidget::Cycle()
{
    // Walks a copy, since a function answering ChangeValue may cause the arrays to be bound anew.
    for (TNSFunctionBase* function : TArrayOfFunctions(FDisplayFunctions)) {
        if (!function || function->FValues.size() < 2)
            continue;
        const auto count = static_cast<int>(function->FValues.size());
        // The last entry wraps to the first: with three values, index 2 leads to 3 % 3 = 0. An
        // unknown value has index -1 and also leads to entry 0.
        ChangeValue(function->FValues[(FValueIndex + 1) % count]);
    }
}

void TNSSwitchWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, false);
    PaintText(painter, 5);
    PaintBevel(painter);
}

std::vector<TFunctionOption> TNSSwitchWidget::SingleSystemOptions() const
{
    std::vector<TFunctionOption> options;
    // The list and the selected entry come from the control function, as that one receives the
    // choice; the display function may be a different one. An entry without a text keeps an empty
    // caption.
    const TNSFunctionBase* function = FirstControl();
    if (!function)
        return options;
    for (std::size_t i = 0; i < function->FValues.size(); ++i) {
        TFunctionOption option;
        option.Value = static_cast<std::uint16_t>(function->FValues[i]);
        option.Selected = function->FValues[i] == function->Value();
        if (i < function->FTexts.size())
            option.Text = QString::fromStdString(function->FTexts[i]);
        options.push_back(option);
    }
    return options;
}

void TNSSwitchWidget::PickAndSend(const std::vector<TFunctionOption>& options)
{
    if (options.empty())
        return;
    // The popup runs its own event loop, during which the widget may be destroyed; the choice is
    // then dropped.
    QPointer<QWidget> alive(this);
    const auto& popup = WidgetHooks().ShowOptionPopup;
    const std::optional<std::uint16_t> chosen = popup ? popup(this, options) : ListPopup(this, options);
    if (chosen && alive)
        ChangeValue(*chosen);
}

TNSModeWidget::TNSModeWidget(QWidget* parent) : TNSSwitchWidget(parent) {}

void TNSModeWidget::Choose()
{
    PickAndSend(FAllSystems ? AllSystemsOptions() : SingleSystemOptions());
}

// Merges the value lists of the selected systems, keyed by the value in 16 bits; the text comes
// from the first function that has the value. An option is Shared when its Count equals the number
// of systems with the function, so a system lacking the function does not count against it.
std::vector<TFunctionOption> TNSModeWidget::AllSystemsOptions() const
{
    std::vector<TFunctionOption> options;
    const TNSFunctionBase* shown = FirstDisplay();
    if (!shown)
        return options;
    int systemsWithFunction = 0;
    for (std::size_t index = 0; TNSSystem* system = SelectedSystemAt(index); ++index) {
        bool hasFunction = false;
        // Only the first three devices of a system are searched: of five, those at 0, 1 and 2.
        for (std::size_t d = 0; d < std::min<std::size_t>(3, system->DeviceCount()); ++d) {
            const TNSFunctionBase* function = system->DeviceAt(d)->Functions().Find(shown->Id());
            if (!function)
                continue;
            hasFunction = true;
            for (std::size_t i = 0; i < function->FValues.size(); ++i) {
                const auto value = static_cast<std::uint16_t>(function->FValues[i]);
                auto known = std::find_if(options.begin(), options.end(), [value](const TFunctionOption& o) { return o.Value == value; });
                if (known != options.end()) {
                    ++known->Count;
                    continue;
                }
                TFunctionOption option;
                option.Value = value;
                if (i < function->FTexts.size())
                    option.Text = QString::fromStdString(function->FTexts[i]);
                options.push_back(option);
            }
        }
        systemsWithFunction += hasFunction ? 1 : 0;
    }
    for (TFunctionOption& option : options) {
        option.Shared = option.Count == systemsWithFunction;
        option.Selected = option.Value == static_cast<std::uint16_t>(shown->Value());
    }
    return options;
}

void TNSFileWidget::Choose()
{
    // The options belong to the control function, whose id differs from the display id for these
    // widgets: 4097 is changed while 8196 is shown.
    PickAndSend(SingleSystemOptions());
}

// The text passed in is ignored; the shown text comes from the display functions that are
// TNSFileFunction objects, and with several of them the last one wins.
void TNSSceneFileWidget::SetValueText(const QString&)
{
    // The slot is bound for display first: its text shows from the binding on.
    for (const TNSFunctionBase* function : FDisplayFunctions)
        if (const auto* file = dynamic_cast<const TNSFileFunction*>(function))
            StoreText(QString::fromStdString(file->StateText()));
    update();
}

void TNSSceneFileWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    SetValueText({});
}

TNSIrisWidget::TNSIrisWidget(QWidget* parent) : TNSModeWidget(parent)
{
    // Put in front of listed texts, so "5.6" shows as "F5.6"; a value missing from the list shows
    // its bare number.
    FPrefix = QStringLiteral("F");
    FKnobCapable = true;
}

void TNSIrisWidget::ChangeValue(std::int32_t value)
{
    SetRelativeControls();
    TNSModeWidget::ChangeValue(value);
}

void TNSIrisWidget::ReadWriteChanged(std::uint8_t)
{
    // Blocks touch whatever the access is. The knob keeps working, since Turnable asks the control
    // functions directly.
    SetReadOnly(true);
}

TNSLightingWidget::TNSLightingWidget(QWidget* parent) : TNSModeWidget(parent)
{
    FKnobCapable = true;
    SetReadOnly(true);
}

void TNSLightingWidget::ChangeValue(std::int32_t value)
{
    const TNSFunctionBase* shown = FirstDisplay();
    if (!shown || shown->FValues.size() < 2)
        return;
    const int last = static_cast<int>(shown->FValues.size()) - 1;
    // The knob step becomes a neighbouring entry of the list and stops at the ends: with three
    // values, a step up from index 2 stays at 2. From the unknown index -1, both directions lead
    // to entry 0.
    const int index = std::clamp(FValueIndex + (TKnobStep::IsDown(value) ? -1 : 1), 0, last);
    TNSModeWidget::ChangeValue(shown->FValues[index]);
}

void TNSLightingWidget::ReadWriteChanged(std::uint8_t)
{
    // Stays read-only for touch: only the knob changes it.
}

void TNSColorCorrectorWidget::Choose()
{
    WidgetHooks().ShowColorCorrector(this);
}

void TNSTriggerWidget::ReadWriteChanged(std::uint8_t)
{
    // Stays pressable whatever access its functions report.
    SetReadOnly(false);
}

TNSCallWidget::TNSCallWidget(QWidget* parent)
    : TNSSwitchWidget(parent), FRepeatTimer(platform::Scheduler().createTimer(RepeatIntervalMs))
{
    // Repeats the call while the button is held; the release stops the timer.
    FRepeatTimer->OnTimer = [this] { Call(1); };
}

TNSCallWidget::~TNSCallWidget()
{
    // The release has to go out here, while the control functions are still bound; by the time the
    // base destructor runs, this class's part is gone.
    EndHeldCall();
    FRepeatTimer.reset();
}

void TNSCallWidget::Call(std::int32_t value)
{
    ChangeValue(value);
    // Shows the new state at once instead of waiting for the function to report it back.
    UpdateValue(value);
}

// The functions that would get the release go away: they get it now.
void TNSCallWidget::SetControlFunctions(const TArrayOfFunctions& functions)
{
    EndHeldCall();
    TNSSwitchWidget::SetControlFunctions(functions);
}

void TNSCallWidget::EndHeldCall()
{
    if (!Held())
        return;
    // Stopped before the 0 is sent, so that no repeated 1 can follow the release.
    FRepeatTimer->setEnabled(false);
    Call(0);
}

void TNSCallWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    if (const TNSFunctionBase* function = FirstDisplay())
        SetValueText(ListText(*function, raw, QString()));
    // Colours change only between calling and not calling; any non-zero value counts as a call.
    // The text above is refreshed in either case.
    if ((raw != 0) == FCalling)
        return;
    FCalling = raw != 0;
    // A call shows white on red; the end of it the parent's colours again.
    SetColor(FCalling ? QColor(255, 108, 97) : QColor());
    SetFontColor(FCalling ? QColor(Qt::white) : QColor());
}

void TNSCallWidget::mousePressEvent(QMouseEvent*)
{
    // The base handler is left out, so FReadOnly is not asked and a release does not run Activate.
    // The first 1 goes out at once and the timer adds the repeats.
    Call(1);
    FRepeatTimer->setEnabled(true);
}

void TNSCallWidget::mouseReleaseEvent(QMouseEvent*)
{
    FRepeatTimer->setEnabled(false);
    Call(0);
}

// A hidden button gets no release.
void TNSCallWidget::hideEvent(QHideEvent* event)
{
    EndHeldCall();
    TNSSwitchWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Analog family

TNSAnalogWidget::TNSAnalogWidget(QWidget* parent) : TNSWidget(parent)
{
    SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    FKnobCapable = true;
    // Read-only keeps the button behaviour of the base class off; the drag handlers below ask
    // Turnable instead.
    SetReadOnly(true);
}

QString TNSAnalogWidget::FormatDisplayValue(std::int32_t value) const
{
    const QByteArray format = FFormat.toLatin1();
    // The argument must match the conversion: "%3d" gets an integer, "%2.1f" a double. A letter d
    // anywhere in the format selects the integer, so a floating-point format must not contain one
    // in its literal text.
    if (FFormat.contains(QLatin1Char('d')))
        return QString::asprintf(format.constData(), value);
    return QString::asprintf(format.constData(), static_cast<double>(value));
}

void TNSAnalogWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    const TNSFunctionBase* shown = FirstDisplay();
    // The text comes from the function's own display value, not from raw, which is just
    // remembered; without a function it shows 0.
    const std::int32_t value = shown ? shown->DisplayValue() : 0;
    SetValueText(GuardedText(Format("Value:%2.2f", static_cast<double>(value)), [&] { return FormatDisplayValue(value); }));
}

void TNSAnalogWidget::ChangeValue(std::int32_t value)
{
    SetRelativeControls();
    TNSWidget::ChangeValue(value);
}

void TNSAnalogWidget::ReadWriteChanged(std::uint8_t)
{
    SetReadOnly(true);
}

void TNSAnalogWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, true);
    PaintText(painter, 0);
    PaintBevel(painter);
}

// Dragging stands in for the knob on the touch screen; a read-only function is not dragged.
void TNSAnalogWidget::mousePressEvent(QMouseEvent* event)
{
    if (!Turnable())
        return;
    FDrag = TDrag{event->position().toPoint(), std::nullopt, 0, {}};
    // A forgotten function still gets an entry, of 0, so that the indexes match FControlFunctions.
    for (const TNSFunctionBase* function : FControlFunctions)
        FDrag->StartRaw.push_back(function ? function->Value() : 0);
}

void TNSAnalogWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDrag)
        return;
    const QPoint moved = event->position().toPoint() - FDrag->Start;
    if (!FDrag->Axis) {
        // The axis is fixed once either direction has moved a full step and holds until the
        // release; a tie goes to horizontal.
        if (std::max(std::abs(moved.x()), std::abs(moved.y())) < DragPixelsPerStep)
            return;
        FDrag->Axis = std::abs(moved.x()) >= std::abs(moved.y()) ? Qt::Horizontal : Qt::Vertical;
    }
    // Qt's y grows downwards, so it is negated to make an upward drag count up.
    const int along = FDrag->Axis == Qt::Horizontal ? moved.x() : -moved.y();
    const int units = along / DragPixelsPerStep;
    if (units == FDrag->Units)
        return;
    // The new position is stored before the steps go out, because DragUnits may end with the
    // widget destroyed.
    const int from = std::exchange(FDrag->Units, units);
    DragUnits(from, units);
}

void TNSAnalogWidget::mouseReleaseEvent(QMouseEvent*)
{
    FDrag.reset();
}

void TNSAnalogWidget::DragUnits(int from, int to)
{
    SetRelativeControls();
    const int direction = to > from ? 1 : -1;
    QPointer<QWidget> alive(this);
    for (int unit = from; unit != to && alive; unit += direction) {
        // A panel function answers at once, and its page may rebuild and take the widget away.
        for (std::size_t i = 0; alive && i < FControlFunctions.size() && i < FDrag->StartRaw.size(); ++i) {
            TNSFunctionBase* function = FControlFunctions[i];
            if (!function)
                continue;
            const std::int32_t startRaw = FDrag->StartRaw[i];
            // Sends the difference between two targets that are both computed from the start
            // value, so rounding does not pile up. If the targets for units 0, 1 and 2 are 100,
            // 103 and 107, the steps are 3 and 4, and dragging back sends -4 and -3 and ends at
            // 100 again.
            function->SendSteps(DragTarget(*function, startRaw, unit + direction) - DragTarget(*function, startRaw, unit));
        }
    }
    // Raised once per call, not once per unit.
    if (alive && OnChange) {
        auto handler = OnChange;
        handler(this);
    }
}

TNSExposureWidget::~TNSExposureWidget()
{
    // The two exposure widgets point at each other and may go in either order, so each clears the
    // other's pointer when destroyed.
    if (FUnitIndicator)
        FUnitIndicator->FExposureWidget = nullptr;
}

void TNSExposureWidget::UpdateValue(std::int32_t raw)
{
    if (!FUnitIndicator) {
        TNSAnalogWidget::UpdateValue(raw);
        return;
    }
    const TNSFunctionBase* shown = FirstDisplay();
    // Reads up to four bytes of the function's data and uses raw just when no function is bound.
    const std::uint32_t value =
        shown ? BytesToInt(shown->FData.data(), std::min<std::size_t>(shown->FData.size(), 4)) : static_cast<std::uint32_t>(raw);
    FRawValue = static_cast<std::int32_t>(value);
    const std::uint32_t hi = (value >> 8) & 0xFF;
    const std::uint32_t lo = value & 0xFF;
    switch (FUnitIndicator->RawValue()) {
    case 1:
    case 2:
        // The two low bytes are the digits before and after the point: 0x0506 shows "5.6".
        SetValueText(QStringLiteral("%1.%2").arg(hi).arg(lo));
        break;
    case 3:
        // Here three half-bytes are decimal digits and the lowest one is dropped: 0x1250 gives 2 *
        // 10 + 5 + 1 * 100 = 125.
        SetValueText(QString::number((hi & 0x0F) * 10 + (lo >> 4) + (hi >> 4) * 100));
        break;
    default:
        break;
    }
}

TNSStringWidget::TNSStringWidget(QWidget* parent) : TNSAnalogWidget(parent)
{
    // Turns off knob, wheel and drag together, as all three depend on this flag.
    FKnobCapable = false;
}

void TNSStringWidget::SetValueText(const QString& text)
{
    GrowWidthFor(text);
    TNSAnalogWidget::SetValueText(text);
}

void TNSStringWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    // A text value, or the label of a mode or switch, as the function formats it.
    const TNSFunctionBase* shown = FirstDisplay();
    const bool hasText = shown && (shown->Kind() == KindText || shown->Kind() == KindMode || shown->Kind() == KindSwitch);
    const QString text = hasText ? QString::fromStdString(shown->FormatValue(raw)) : QString();
    // Other kinds, and texts that come out empty, fall back to the raw number.
    SetValueText(text.isEmpty() ? QString::number(raw) : text);
}

TNSDiagBarWidget::TNSDiagBarWidget(QWidget* parent) : TNSAnalogWidget(parent)
{
    FKnobCapable = false;
    resize(70, height());
}

void TNSDiagBarWidget::UpdateValue(std::int32_t raw)
{
    if (raw == FRawValue)
        return;
    FRawValue = raw;
    update();
}

void TNSDiagBarWidget::SetLimits(TNSFunctionBase* full, TNSFunctionBase* empty, TNSFunctionBase* status)
{
    // The limits are used as a pair: if one function is missing, both values become 0.
    FFullValue = full && empty ? full->Value() : 0;
    FEmptyValue = full && empty ? empty->Value() : 0;
    FStatusFunction = status;
    update();
}

void TNSDiagBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, false);
    const int left = 5;
    const int right = width() - 5;
    const int centre = height() / 2;
    // One rectangle with a black pen, covering x1 up to (not including) x2.
    const auto bar = [&](int x1, int x2, const QColor& fill) {
        painter.setPen(Qt::black);
        painter.setBrush(fill);
        // A one-pixel pen draws a rectangle one pixel wider than its QRect, hence the -1: from 5
        // to 65 the width is 59 and pixels 5 to 64 are painted.
        painter.drawRect(QRect(x1, centre - 6, x2 - x1 - 1, 11));
    };
    // This empty bar is what remains visible when the status says there is no reading.
    bar(left, right, Color());
    // The status function is looked at only while the bar still shows a live function, as both
    // go away with their device.
    const bool live = FirstDisplay() != nullptr;
    if (live && FStatusFunction && BarHasNoReading(FStatusFunction->Value()))
        return;
    const int percent = LevelPercent(FRawValue, FEmptyValue, FFullValue);
    if (percent == 0) {
        bar(left, right, QColor(255, 0, 0));
    } else if (percent == 100) {
        bar(left, right, QColor(0, 128, 0));
    } else {
        // At a width of 70 and 25 percent the split is 5 + 25 * 60 / 100 = 20: green from 5 to 19,
        // yellow from 20 to 64. Multiplying first keeps the integer division from losing the
        // fraction.
        const int split = left + percent * (width() - 10) / 100;
        bar(left, split, QColor(0, 128, 0));
        bar(split, right, QColor(255, 255, 0));
    }
}

void TNSUnitWidget::SetValueText(const QString& text)
{
    GrowWidthFor(text);
    TNSAnalogWidget::SetValueText(text);
}

void TNSUnitWidget::UpdateValue(std::int32_t)
{
    const TNSFunctionBase* shown = FirstDisplay();
    if (!shown)
        return;
    // Formats the value of the first display function; the raw argument is not used, so an update
    // from another function shows the first one's value.
    SetValueText(GuardedText(Format("Value:%d", shown->Value()),
                             [shown] { return QString::fromStdString(shown->FormatValue(shown->Value())); }));
}

// The step goes out as a sign-and-magnitude word in the function's width, written by the widget
// itself because the devices expect this encoding rather than the function's own.
void TNSUnitWidget::ChangeValue(std::int32_t value)
{
    FSentValue = value;
    bool down = TKnobStep::IsDown(value);
    // For these two functions a turn up has to go out as a step down, and the reverse.
    if (FFunctionId == ColorFunctionId || FFunctionId == HueFunctionId)
        down = !down;
    const std::int32_t magnitude = std::abs(TKnobStep::Magnitude(value));
    for (TNSFunctionBase* function : TArrayOfFunctions(FControlFunctions)) {
        if (!function)
            continue;
        const std::uint16_t encoded = MeasuredStepWord(magnitude, down, function->Resolution());
        // Replaces the plain knob step stored above, so each OnChange call finds the word just
        // sent to that function; the width, and with it the word, can differ between functions.
        FSentValue = encoded;
        function->SendRelativeBytes(WordToBytes(encoded));
        if (OnChange) {
            auto handler = OnChange;
            handler(this);
        }
    }
}

void TNSUnitWidget::DragUnits(int from, int to)
{
    QPointer<QWidget> alive(this);
    // Each unit counts as one knob turn, without the start values of the base class: from 2 to 5
    // sends three steps up, from 5 to 3 two steps down.
    for (int unit = from; unit != to && alive; unit += to > from ? 1 : -1)
        ChangeValue(to > from ? TKnobStep::Up : TKnobStep::Down);
}

TNSExposureUnitIndWidget::TNSExposureUnitIndWidget(QWidget* parent) : TNSWidget(parent)
{
    SetTransparent(true);
}

TNSExposureUnitIndWidget::~TNSExposureUnitIndWidget()
{
    if (FExposureWidget)
        FExposureWidget->FUnitIndicator = nullptr;
}

void TNSExposureUnitIndWidget::UpdateValue(std::int32_t raw)
{
    // Stored before the early returns below, because TNSExposureWidget chooses its number format
    // by this value even when the unit has no text.
    FRawValue = raw;
    FValueIndex = -1;
    const TNSFunctionBase* unit = FirstDisplay();
    if (!unit)
        return;
    const auto found = std::find(unit->FValues.begin(), unit->FValues.end(), raw);
    if (found == unit->FValues.end())
        return;
    FValueIndex = static_cast<int>(found - unit->FValues.begin());
    if (!FExposureWidget || static_cast<std::size_t>(FValueIndex) >= unit->FTexts.size())
        return;
    if (TNSFunctionBase* exposure = FExposureWidget->GetDisplayFunctions().empty() ? nullptr : FExposureWidget->GetDisplayFunctions().front())
        exposure->FName = unit->FTexts[FValueIndex];
    if (FExposureWidget->OnValueChanged) {
        auto handler = FExposureWidget->OnValueChanged;
        handler(FExposureWidget);
    }
}
