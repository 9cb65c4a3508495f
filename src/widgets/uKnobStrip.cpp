/*
 * Mirrors the widgets of one row that a knob can turn onto a fixed set of labels. Follow releases
 * the previous row, then hooks OnValueChanged of the widgets that KnobTurns accepts; ShowValue
 * writes both their first values and later changes. The handlers capture the strip, so LetGo has
 * to clear them before the strip is destroyed or turns to another row.
 */
#include "widgets/uKnobStrip.h"

#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QLabel>

#include <algorithm>
#include <typeinfo>

// The first control function alone decides; a widget with none, or with a null first entry, is not
// turned.
bool KnobTurns(const TNSWidget& widget)
{
    const TArrayOfFunctions& controls = widget.GetControlFunctions();
    const TNSFunctionBase* control = controls.empty() ? nullptr : controls.front();
    return control && control->Availability() == 0 && widget.FKnobCapable && control->Access() != 1;
}

TKnobStrip::TKnobStrip(QLabel* caption, const std::array<TKnobLabels, KnobCount>& knobs) : FCaption(caption), FKnobs(knobs) {}

TKnobStrip::~TKnobStrip() { LetGo(); }

std::array<QLabel*, 1 + 2 * TKnobStrip::KnobCount> TKnobStrip::Labels() const
{
    std::array<QLabel*, 1 + 2 * KnobCount> labels{FCaption};
    for (std::size_t k = 0; k < KnobCount; ++k) {
        labels[1 + 2 * k] = FKnobs[k].Value;
        labels[2 + 2 * k] = FKnobs[k].Name;
    }
    return labels;
}

void TKnobStrip::Hide()
{
    for (QLabel* label : Labels())
        label->hide();
}

void TKnobStrip::LetGo()
{
    // FGroup is a QPointer and becomes null when the row is destroyed, so a dead row is skipped
    // here.
    if (FGroup) {
        for (TNSWidget* widget : FGroup->Widgets())
            widget->OnValueChanged = nullptr;
    }
    FGroup = nullptr;
}

void TKnobStrip::Follow(TGroup* group, TSwitches switches)
{
    LetGo();
    FGroup = group;
    FSwitches = switches;
    // Nothing is hidden here: without a row or widgets the labels keep what they last showed until
    // Hide is called.
    if (!group || group->Widgets().empty())
        return;
    FCaption->setText(group->Caption());
    FCaption->show();
    for (TNSWidget* widget : group->Widgets()) {
        if (!KnobTurns(*widget))
            continue;
        widget->OnValueChanged = [this](TNSWidget* changed) { ShowValue(changed); };
        ShowValue(widget);
    }
}

// The typeid test compares exact classes, so a class derived from TNSSwitchWidget or TNSModeWidget
// shows its value even under WithoutSwitches.
void TKnobStrip::ShowValue(TNSWidget* widget)
{
    // A widget that left the row since keeps its own value to itself.
    const auto& members = FGroup ? FGroup->Widgets() : std::vector<TNSWidget*>{};
    if (std::find(members.begin(), members.end(), widget) == members.end())
        return;
    // Switches and modes are set by touch only; their values have no place on the strip.
    if (FSwitches == WithoutSwitches && (typeid(*widget) == typeid(TNSSwitchWidget) || typeid(*widget) == typeid(TNSModeWidget)))
        return;
    if (widget->FKnobPosition >= KnobCount)
        return;
    const TKnobLabels& knob = FKnobs[widget->FKnobPosition];
    knob.Value->setText(widget->DisplayText());
    const TArrayOfFunctions& displays = widget->GetDisplayFunctions();
    knob.Name->setText(displays.empty() || !displays.front() ? QString() : QString::fromStdString(displays.front()->FName));
    knob.Value->show();
    knob.Name->show();
}
