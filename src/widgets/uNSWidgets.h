#pragma once
// Function widgets: the on-screen controls bound to camera functions. A widget shows the value of
// its display functions as text (or as a bar), follows their availability and read/write state,
// and changes its control functions when the operator taps it, drags over it or turns a knob.
// Widgets write through the functions' SendValue (the unit widget alone puts its own step encoding
// on the functions' links); the value they show changes only when the device answers.

#include "common/uHook.h"
#include "model/uNSFunctions.h"
#include "model/uNSSystem.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TNSWidget;
class TNSExposureUnitIndWidget;

// What a widget asks of the group panel it sits in. The group panel implements it; a widget whose
// parent is no group simply skips these calls.
class TWidgetGroup {
public:
    virtual ~TWidgetGroup() = default;
    virtual void AppendWidget(TNSWidget* widget) = 0;
    virtual void RemoveWidget(TNSWidget* widget) = 0;
    // A widget grew wider; the group may give it less room than it asked for.
    virtual void ArrangeWidgets() = 0;
    // A widget may have been shown or hidden.
    virtual void RecountWidgets() = 0;
};

// One entry of the list of values the operator picks from.
struct TFunctionOption {
    int Count = 1;          // systems that offer the value
    bool Shared = true;     // every system that has the function offers it
    bool Selected = false;  // the current value
    std::uint16_t Value = 0;
    QString Text;
};

// Services of the pages above the widgets, installed by the program at start-up.
struct TWidgetHooks {
    // Lets the operator pick one of the options; the chosen value, or none. Until a page installs
    // its own, a plain list pops up below the widget.
    THook<std::optional<std::uint16_t>(TNSWidget* widget, const std::vector<TFunctionOption>& options)> ShowOptionPopup{
        "ShowOptionPopup"};
    // Opens the colour corrector for the widget.
    THook<void(TNSWidget* widget)> ShowColorCorrector{"ShowColorCorrector"};
    // The selected system at a position, none beyond the last; by default the registry's selection.
    THook<TNSSystem*(std::size_t index)> SelectedSystem{"SelectedSystem"};
};
TWidgetHooks& WidgetHooks();
// The selected system at a position through the hooks, or none.
TNSSystem* SelectedSystemAt(std::size_t index);

class TNSWidget : public QWidget, public TNSWidgetBase {
public:
    explicit TNSWidget(QWidget* parent = nullptr);
    ~TNSWidget() override;

    // Binding. An empty array unbinds; the widget always leaves the lists of the functions it held.
    virtual void SetDisplayFunctions(const TArrayOfFunctions& functions);
    virtual void SetControlFunctions(const TArrayOfFunctions& functions);
    virtual void SetFunctions(const TArrayOfFunctions& functions);
    const TArrayOfFunctions& GetDisplayFunctions() const { return FDisplayFunctions; }
    const TArrayOfFunctions& GetControlFunctions() const { return FControlFunctions; }
    void AddDisplayFunction(TNSFunctionBase* function);
    void AddControlFunction(TNSFunctionBase* function);
    std::size_t DisplayFunctionCount() const { return FDisplayFunctions.size(); }
    std::size_t ControlFunctionCount() const { return FControlFunctions.size(); }

    // Display.
    virtual void SetValueText(const QString& text);
    virtual void UpdateValue(std::int32_t raw) = 0;

    // Editing.
    virtual void Activate();
    virtual void ChangeValue(std::int32_t value);
    // A knob step: a signed byte, positive up, negative down.
    void KnobStep(std::int8_t step);
    // The operator may turn the widget: knob capable and no control function read-only.
    bool Turnable() const;

    // Calls from the functions.
    void ValueChanged(std::int32_t raw) override;
    void AvailabilityChanged(std::uint8_t state) override;
    void ReadWriteChanged(std::uint8_t state) override;
    void AlarmChanged(std::uint8_t state) override;
    void ForgetFunction(TNSFunctionBase* function) override;

    // Only the diagnostic bar takes limits.
    virtual void SetLimits(TNSFunctionBase* full, TNSFunctionBase* empty, TNSFunctionBase* status);

    // Enables or disables the widget and greys its text while disabled.
    void SetEnabled(bool enabled);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);
    const QString& DisplayText() const { return FDisplayText; }
    std::int32_t RawValue() const { return FRawValue; }
    int ValueIndex() const { return FValueIndex; }
    std::int32_t SentValue() const { return FSentValue; }
    bool Hover() const { return FHover; }
    bool Pressed() const { return FPressed; }
    // The width the widget grew to for its text, 0 while it has not grown; its group may give it
    // less room.
    int GrownWidth() const { return FGrownWidth; }

    // Look, as of a label: fill colour (unless transparent), font colour and text alignment. A
    // widget takes its parent's colour and text colour until it is given its own; an invalid
    // colour makes it follow its parent again.
    QColor Color() const;
    void SetColor(const QColor& color);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);

    bool FKnobCapable = false;
    QString FFunctionName;                 // label of the function, shown by the group
    std::uint16_t FFunctionId = 0;         // the function the widget was made for
    std::uint8_t FKnobPosition = 2;        // 0 to 3, the knobs left to right
    QString FLookupKey;                    // free text an owner finds the widget by

    std::function<void(TNSWidget* sender)> OnChange;       // end of ChangeValue
    std::function<void(TNSWidget* sender)> OnValueChanged; // end of ValueChanged
    std::function<void(TNSWidget* sender)> OnActivate;
    // The widget goes away or became invisible.
    std::function<void(TNSWidget* sender)> OnRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // One knob step per notch of the wheel.
    void wheelEvent(QWheelEvent* event) override;

    // 0 normal, 1 hovered (raised bevel), 2 pressed (sunken bevel); drawn over the next paint.
    virtual void DrawFrame(int state);
    // Fills the background unless transparent, then the bevel of the current frame state.
    void PaintBackground(QPainter& painter, bool alwaysFill);
    void PaintBevel(QPainter& painter);
    // The text in one line, vertically centred, narrowed by the margin on both sides; a text too
    // long for one line is broken into lines at its blanks.
    void PaintText(QPainter& painter, int margin);
    // Sets the text and widens the widget (and its group) when the text does not fit.
    void GrowWidthFor(const QString& text);
    // Stores the text; repaints only when it changed.
    void StoreText(const QString& text);
    bool Inside(const QPoint& point) const;
    // Read-only when any control function is.
    bool AnyControlReadOnly() const;
    TWidgetGroup* Group() const;
    void SetRelativeControls();
    // The first display function, or none.
    TNSFunctionBase* FirstDisplay() const;
    TNSFunctionBase* FirstControl() const;

    TArrayOfFunctions FDisplayFunctions;
    TArrayOfFunctions FControlFunctions;
    bool FHover = false;
    bool FPressed = false;
    int FFrameWidth = 1;
    int FFrameState = 0;
    int FValueIndex = -1;
    QString FDisplayText;
    std::int32_t FRawValue = 0;
    std::int32_t FSentValue = 0;

private:
    int FWheelAngle = 0; // turned but not yet a whole notch
    int FGrownWidth = 0;
    bool FReadOnly = false;
    QColor FColor;
    QColor FFontColor;
    QColor FEnabledFontColor;
    bool FFontColorSaved = false;
    bool FTransparent = false;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;

    void LeaveLists(TArrayOfFunctions& functions);
};

// One of a list of values with labels; a tap steps to the next value.
class TNSSwitchWidget : public TNSWidget {
public:
    explicit TNSSwitchWidget(QWidget* parent = nullptr);
    void SetValueText(const QString& text) override;
    void UpdateValue(std::int32_t raw) override;
    void Activate() override;
    virtual void Choose();

    QString FPrefix;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The value's text from the function's value list (with the prefix), or raw in decimal;
    // sets FValueIndex.
    QString ListText(const TNSFunctionBase& function, std::int32_t raw, const QString& prefix);
    // Sends the next entry of every display function's value list.
    void Cycle();
    // The value list of the first control function, offered for picking.
    std::vector<TFunctionOption> SingleSystemOptions() const;
    // Lets the operator pick from the options and sends the choice.
    void PickAndSend(const std::vector<TFunctionOption>& options);
};

// A mode: a tap offers the value list to pick from.
class TNSModeWidget : public TNSSwitchWidget {
public:
    explicit TNSModeWidget(QWidget* parent = nullptr);
    void Choose() override;

    // Offer the values of the function in every selected system, merged.
    bool FAllSystems = false;

private:
    std::vector<TFunctionOption> AllSystemsOptions() const;
};

// A file of a device: the files of the first control function are offered, never merged.
class TNSFileWidget : public TNSModeWidget {
public:
    using TNSModeWidget::TNSModeWidget;
    void Choose() override;
};

// A camera's file slot: shows the file's name, or the state of the command running on it.
class TNSSceneFileWidget : public TNSFileWidget {
public:
    using TNSFileWidget::TNSFileWidget;
    void SetValueText(const QString& text) override;
    void UpdateValue(std::int32_t raw) override;
};

// The iris: shown as "F" and the stop, changed in steps by the knob.
class TNSIrisWidget : public TNSModeWidget {
public:
    explicit TNSIrisWidget(QWidget* parent = nullptr);
    void ChangeValue(std::int32_t value) override;
    void ReadWriteChanged(std::uint8_t state) override;
};

// A knob walks the value list one entry per step.
class TNSLightingWidget : public TNSModeWidget {
public:
    explicit TNSLightingWidget(QWidget* parent = nullptr);
    void ChangeValue(std::int32_t value) override;
    void ReadWriteChanged(std::uint8_t state) override;
};

class TNSColorCorrectorWidget : public TNSModeWidget {
public:
    using TNSModeWidget::TNSModeWidget;
    void Choose() override;
};

// Steps through its values on every tap, also for functions the device reports read-only.
class TNSTriggerWidget : public TNSSwitchWidget {
public:
    using TNSSwitchWidget::TNSSwitchWidget;
    void ReadWriteChanged(std::uint8_t state) override;
};

// The call button: sends 1 while held (again every 500 ms), 0 when released. A held call also
// ends with its 0 when the widget is hidden, unbound from its function or destroyed, so that the
// camera's call never stays on.
class TNSCallWidget : public TNSSwitchWidget {
public:
    static constexpr int RepeatIntervalMs = 500;

    explicit TNSCallWidget(QWidget* parent = nullptr);
    ~TNSCallWidget() override;
    void SetControlFunctions(const TArrayOfFunctions& functions) override;
    void UpdateValue(std::int32_t raw) override;
    void Choose() override {}
    bool Held() const { return FRepeatTimer->enabled(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<platform::ITimer> FRepeatTimer;
    bool FCalling = false;

    void Call(std::int32_t value);
    void EndHeldCall();
};

// An analog value, changed in relative steps by a knob or, when knob capable, by dragging across
// or along it: right or up raises it, every DragPixelsPerStep of the drag by one shown unit, without
// the knob's acceleration.
class TNSAnalogWidget : public TNSWidget {
public:
    static constexpr int DragPixelsPerStep = 4;

    explicit TNSAnalogWidget(QWidget* parent = nullptr);
    void UpdateValue(std::int32_t raw) override;
    void ChangeValue(std::int32_t value) override;
    void ReadWriteChanged(std::uint8_t state) override;

    QString FFormat = QStringLiteral("%.2d");

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The text of a display value in FFormat.
    QString FormatDisplayValue(std::int32_t value) const;
    // A drag went on from `from` to `to` shown units: moves every control function one unit at a
    // time from where the drag found it.
    virtual void DragUnits(int from, int to);

private:
    struct TDrag {
        QPoint Start;
        std::optional<Qt::Orientation> Axis; // taken from the first move of a whole step
        int Units = 0;
        std::vector<std::int32_t> StartRaw; // of each control function
    };
    std::optional<TDrag> FDrag;
};

// The exposure time, shown in the unit its unit indicator reports.
class TNSExposureWidget : public TNSAnalogWidget {
public:
    using TNSAnalogWidget::TNSAnalogWidget;
    ~TNSExposureWidget() override;
    void UpdateValue(std::int32_t raw) override;

    TNSExposureUnitIndWidget* FUnitIndicator = nullptr;
};

// A text value; shown, never changed.
class TNSStringWidget : public TNSAnalogWidget {
public:
    explicit TNSStringWidget(QWidget* parent = nullptr);
    void SetValueText(const QString& text) override;
    void UpdateValue(std::int32_t raw) override;
};

// A level between an empty and a full end, drawn as a red, green and yellow bar.
class TNSDiagBarWidget : public TNSAnalogWidget {
public:
    explicit TNSDiagBarWidget(QWidget* parent = nullptr);
    void UpdateValue(std::int32_t raw) override;
    void SetLimits(TNSFunctionBase* full, TNSFunctionBase* empty, TNSFunctionBase* status) override;

    std::int32_t FFullValue = 0;
    std::int32_t FEmptyValue = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TNSFunctionBase* FStatusFunction = nullptr;
};

// A measured value with its unit; a knob sends encoded steps of its own, and so does a drag, one
// knob step per unit.
class TNSUnitWidget : public TNSAnalogWidget {
public:
    using TNSAnalogWidget::TNSAnalogWidget;
    void SetValueText(const QString& text) override;
    void UpdateValue(std::int32_t raw) override;
    void ChangeValue(std::int32_t value) override;

protected:
    void DragUnits(int from, int to) override;
};

// Invisible companion of the exposure widget: follows the exposure unit and renames the
// exposure function after it.
class TNSExposureUnitIndWidget : public TNSWidget {
public:
    explicit TNSExposureUnitIndWidget(QWidget* parent = nullptr); // transparent: it draws nothing
    ~TNSExposureUnitIndWidget() override;
    void UpdateValue(std::int32_t raw) override;

    TNSExposureWidget* FExposureWidget = nullptr;
};
