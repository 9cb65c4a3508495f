#pragma once
// The tally LEDs of a camera system, and the invisible matrix widget that turns a function value
// into a short text for the panel's character displays and lamp.

#include "widgets/uNSWidgets.h"

#include <QImage>

#include <array>

enum TTallyStates : std::uint8_t { tsNone = 0, tsOnair = 1, tsISO = 2, tsOnairISO = 3 };

// Shows the tally function as one of four LED pictures; the pictures come from the active skin
// when it has all four, otherwise from the built-in ones. Bound to a system's tally functions
// (TNSSystem::GetTallyFunctions) it shows a device's own tally, or the panel's without one.
class TNSLedWidgets : public TNSWidget {
public:
    explicit TNSLedWidgets(QWidget* parent = nullptr);

    bool SmallLeds() const { return FSmallLeds; }
    void SetSmallLeds(bool smallLeds);
    TTallyStates Tally() const { return FTally; }

    // Starts neutral: LEDs bound to a camera without tally function, or to none, do not keep the
    // state of the camera shown before.
    void SetDisplayFunctions(const TArrayOfFunctions& functions) override;
    void UpdateValue(std::int32_t raw) override;
    // Never hides the LEDs: a hidden tally function shows the panel's tally, or neutral.
    void AvailabilityChanged(std::uint8_t state) override;
    void ReadWriteChanged(std::uint8_t state) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using TLedPictures = std::array<QImage, 4>;

    bool FSmallLeds = false;
    TTallyStates FTally = tsNone;
    TLedPictures FPictures; // indexed by the tally state

    void ShowTally();
    void LoadLeds();
    bool LoadSkinLeds();
    void LoadResourceLeds();
    void UsePictures(const TLedPictures& pictures);
};

// Never shown: each value update makes its text and hands the widget to OnDisplayChange.
class TNSMatrixWidget : public TNSSwitchWidget {
public:
    using TNSSwitchWidget::TNSSwitchWidget;

    void SetOnDisplayChange(std::function<void(TNSMatrixWidget* sender)> handler);
    // Has a display function that is not hidden.
    bool IsDisplayable() const;

    void UpdateValue(std::int32_t raw) override;
    void ChangeValue(std::int32_t value) override;
    void AvailabilityChanged(std::uint8_t state) override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    std::function<void(TNSMatrixWidget* sender)> FOnDisplayChange;

    void RaiseDisplayChange();
};
