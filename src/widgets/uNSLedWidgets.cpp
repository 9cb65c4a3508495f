/*
 * Two display widgets: a tally lamp made of four pictures, and a switch that reports its text to a
 * handler. The lamp takes its pictures from the skin or the built-in set, and value and
 * availability changes both go through ShowTally, which picks the one to paint. The matrix widget
 * builds FDisplayText from its display functions and then calls the handler, which receives the
 * widget itself.
 */
#include "widgets/uNSLedWidgets.h"

#include "common/uSkins.h"

#include <QPainter>

namespace {

const char* const LedsFolder = "Leds";
// Indexed by tally state, so the order has to match TTallyStates; index 1 with small LEDs gives
// "Small Onair.gif".
const std::array<const char*, 4> LedNames = {"Neutral", "Onair", "Iso", "OnairIso"};

std::string LedFileName(bool smallLeds, std::size_t tally)
{
    return std::string(smallLeds ? "Small " : "Large ") + LedNames[tally] + ".gif";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TNSLedWidgets

TNSLedWidgets::TNSLedWidgets(QWidget* parent) : TNSWidget(parent)
{
    SetReadOnly(true);
    resize(24, 24);
    LoadLeds();
}

void TNSLedWidgets::SetSmallLeds(bool smallLeds)
{
    FSmallLeds = smallLeds;
    LoadLeds();
}

void TNSLedWidgets::LoadLeds()
{
    if (!LoadSkinLeds())
        LoadResourceLeds();
}

// All or nothing: the pictures are collected locally and used only when all four load. One missing
// file makes LoadLeds take the whole built-in set, so the two sets never mix.
bool TNSLedWidgets::LoadSkinLeds()
{
    TLedPictures pictures;
    for (std::size_t tally = 0; tally < pictures.size(); ++tally)
        if (!LoadSkinPicture(pictures[tally], LedsFolder, LedFileName(FSmallLeds, tally)))
            return false;
    UsePictures(pictures);
    return true;
}

void TNSLedWidgets::LoadResourceLeds()
{
    TLedPictures pictures;
    for (std::size_t tally = 0; tally < pictures.size(); ++tally)
        pictures[tally] = BuiltinSkinPicture(LedsFolder, LedFileName(FSmallLeds, tally));
    UsePictures(pictures);
}

void TNSLedWidgets::UsePictures(const TLedPictures& pictures)
{
    FPictures = pictures;
    const int side = FPictures[0].width(); // the LEDs are square
    resize(side, side);
    update();
}

void TNSLedWidgets::SetDisplayFunctions(const TArrayOfFunctions& functions)
{
    // ShowTally keeps the old state when it gets a value out of range, so a tally of the previous
    // functions has to be dropped here.
    FTally = tsNone;
    TNSWidget::SetDisplayFunctions(functions);
    update();
}

void TNSLedWidgets::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    ShowTally();
}

void TNSLedWidgets::AvailabilityChanged(std::uint8_t)
{
    SetEnabled(false);
    ShowTally();
    if (TWidgetGroup* group = Group())
        group->RecountWidgets();
}

void TNSLedWidgets::ShowTally()
{
    // The state comes from all display functions together, not from the raw value that UpdateValue
    // was given.
    const std::int32_t shown = ShownTally(FDisplayFunctions);
    if (shown >= tsNone && shown <= tsOnairISO)
        FTally = static_cast<TTallyStates>(shown);
    update();
}

void TNSLedWidgets::ReadWriteChanged(std::uint8_t)
{
    SetReadOnly(true);
}

void TNSLedWidgets::paintEvent(QPaintEvent*)
{
    const QImage& picture = FPictures[FTally];
    if (picture.isNull())
        return;
    QPainter painter(this);
    PaintBackground(painter, false);
    // A row may stretch the widget beyond its picture, so the picture is centred: a 24 pixel
    // picture in a width of 40 starts at x 8.
    painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
}

// ---------------------------------------------------------------------------------------------
// TNSMatrixWidget

void TNSMatrixWidget::SetOnDisplayChange(std::function<void(TNSMatrixWidget* sender)> handler)
{
    FOnDisplayChange = std::move(handler);
}

bool TNSMatrixWidget::IsDisplayable() const
{
    const TNSFunctionBase* first = FirstDisplay();
    return first && first->Availability() != AvailabilityHidden;
}

void TNSMatrixWidget::UpdateValue(std::int32_t raw)
{
    FRawValue = raw;
    // With several functions the last non-null one sets the text. A value without a list entry is
    // shown as a number of at least three digits, 7 as "007".
    for (const TNSFunctionBase* function : FDisplayFunctions) {
        if (!function)
            continue;
        const QString listed = ListText(*function, raw, QString());
        FDisplayText = FValueIndex >= 0 ? listed : QString::asprintf("%.3d", function->DisplayValue());
    }
    RaiseDisplayChange();
}

void TNSMatrixWidget::ChangeValue(std::int32_t value)
{
    SetRelativeControls();
    TNSSwitchWidget::ChangeValue(value);
}

void TNSMatrixWidget::AvailabilityChanged(std::uint8_t state)
{
    TNSSwitchWidget::AvailabilityChanged(state);
    RaiseDisplayChange();
}

void TNSMatrixWidget::RaiseDisplayChange()
{
    if (FOnDisplayChange) {
        // The handler runs from a copy because it may call SetOnDisplayChange, which would
        // otherwise replace the function while it is running.
        auto handler = FOnDisplayChange;
        handler(this);
    }
}
