/*
 * Keeps a mode widget disabled and read-only, and turns the raw camera type into its listed name
 * or a placeholder text.
 */
#include "widgets/uNSCamTypeWidgets.h"

TNSCamTypeWidgets::TNSCamTypeWidgets(QWidget* parent) : TNSModeWidget(parent)
{
    AvailabilityChanged(AvailabilityHidden);
}

void TNSCamTypeWidgets::AvailabilityChanged(std::uint8_t state)
{
    // The base class goes first so that the visibility, disabled state and colour set below have
    // the last word.
    TNSModeWidget::AvailabilityChanged(state);
    if (parentWidget()) // a parentless widget made visible would open a window of its own
        setVisible(true);
    SetEnabled(false);
    SetFontColor(Qt::white);
    UpdateValue(FRawValue);
}

void TNSCamTypeWidgets::ReadWriteChanged(std::uint8_t)
{
    SetReadOnly(true);
}

void TNSCamTypeWidgets::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    // Cleared first, so that an index of 0 or more after ListText means the value is in the list.
    FValueIndex = -1;
    const TNSFunctionBase* type = FirstDisplay();
    if (!type || type->Availability() == AvailabilityHidden) {
        SetValueText(QStringLiteral("--"));
        return;
    }
    if (type->FValues.empty())
        return;
    const QString listed = ListText(*type, raw, QString());
    SetValueText(FValueIndex >= 0 ? listed : QStringLiteral("unknown cam"));
}
