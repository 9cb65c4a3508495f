// The colour corrector against the simulator: the control surface's knobs step the camera's sector
// or correction, the steps are repeated on the other selected camera only when the dialog was
// opened for all of them, and choosing another set brings that set's sector onto the circle.
#include "CamsimSurface.h"
#include "Taps.h"

#include "model/uNSFunctions.h"
#include "shell/FColorCorrector.h"
#include "widgets/uNSWidgets.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::uint16_t ColourId = 741;
constexpr std::uint16_t WidthId = 742;
constexpr std::uint16_t HueId = 743;
constexpr std::uint16_t SaturationId = 744;
constexpr std::uint16_t LuminanceId = 745;
constexpr std::uint16_t SetSelectId = 1240;
constexpr std::uint16_t SectorNameId = 1242;

// What the camera holds: degrees as a signed 12-bit number, a level as it is; the colour wraps
// round the circle.
std::int32_t Reading(const TNSFunctionBase& function)
{
    if (function.Kind() != KindUnit)
        return function.Value();
    const std::int32_t raw = function.Value() & 0xFFF;
    return raw >= 0x800 ? raw - 0x1000 : raw;
}
std::int32_t Expected(std::uint16_t id, std::int32_t reading) { return id == ColourId ? (reading % 360 + 360) % 360 : reading; }

struct ColorCorrectorCamsimTest : ::testing::Test, CamsimSurface {
    ColorCorrectorCamsimTest()
    {
        StartWithSurface({"--systems", "1-2"});
        SelectOnline(1, 2);
        EXPECT_TRUE(Until([&] {
            for (int number : {1, 2})
                for (std::uint16_t id : {ColourId, WidthId, HueId, SaturationId, LuminanceId, SetSelectId, SectorNameId})
                    if (!Function(number, id))
                        return false;
            return true;
        })) << "the camera heads carry the colour corrector";
    }
    ~ColorCorrectorCamsimTest() override
    {
        Knobs.reset();
        Usb.reset();
    }
    TNSFunctionBase* Function(int number, std::uint16_t id) const
    {
        return Registry->SystemByNumber(number)->FindFunction(id, DeviceCamera);
    }
    std::int32_t ReadingOf(int number, std::uint16_t id) const { return Reading(*Function(number, id)); }
    void Turn(std::uint8_t knob, std::uint8_t step)
    {
        std::array<std::uint8_t, 6> steps{};
        steps.at(knob) = step;
        Panel->QueueInput(panel::KnobReportOf(steps));
        Panel->QueueInput(panel::KnobReportOf({}));
    }
    // Steps the camera's function one up by itself, as another panel would.
    static void StepUpDirectly(TNSFunctionBase& function)
    {
        if (function.Kind() == KindUnit) {
            function.SendRelativeBytes({0x00, 0x01});
            return;
        }
        function.SetRelative(1);
        function.SendValue(1);
    }
};

struct TKnobCase {
    bool sector; // the sector row tapped, else the correction row the dialog starts with
    std::uint8_t knob;
    std::uint16_t id;
    std::int32_t delta; // of one knob step up: the colour and the hue turn the other way
};
const TKnobCase KnobCases[] = {
    {false, 0, HueId, -1}, {false, 1, SaturationId, 1}, {false, 2, LuminanceId, 1}, {true, 0, ColourId, -1}, {true, 2, WidthId, 1},
};

} // namespace

TEST_F(ColorCorrectorCamsimTest, AKnobStepsTheSectorOrTheCorrectionOfTheCurrentCamera)
{
    for (const TKnobCase& c : KnobCases) {
        TF_ColorCorrector dialog(nullptr, false);
        dialog.show();
        if (c.sector)
            Tap(dialog.findChild<QWidget*>("P_SectorPanel"));
        const std::int32_t before = ReadingOf(1, c.id);
        Turn(c.knob, 1);
        EXPECT_TRUE(Until([&] { return ReadingOf(1, c.id) == Expected(c.id, before + c.delta); }))
            << "knob " << int(c.knob) << " turns function " << c.id << ": " << ReadingOf(1, c.id);
    }
}

TEST_F(ColorCorrectorCamsimTest, TheOtherCameraFollowsOnlyWhenOpenedForAllCameras)
{
    for (bool copyToOthers : {true, false}) {
        for (const TKnobCase& c : KnobCases) {
            TF_ColorCorrector dialog(nullptr, copyToOthers);
            dialog.show();
            if (c.sector)
                Tap(dialog.findChild<QWidget*>("P_SectorPanel"));
            const std::int32_t current = ReadingOf(1, c.id);
            const std::int32_t other = ReadingOf(2, c.id);
            Turn(c.knob, 1);
            ASSERT_TRUE(Until([&] { return ReadingOf(1, c.id) == Expected(c.id, current + c.delta); })) << c.id;
            if (copyToOthers) {
                EXPECT_TRUE(Until([&] { return ReadingOf(2, c.id) == Expected(c.id, other + c.delta); }))
                    << "function " << c.id << " of camera 2: " << ReadingOf(2, c.id);
                continue;
            }
            // A step of its own comes after any the dialog would have sent: it lands on the old value.
            StepUpDirectly(*Function(2, c.id));
            EXPECT_TRUE(Until([&] { return ReadingOf(2, c.id) == Expected(c.id, other + 1); }))
                << "function " << c.id << " of camera 2: " << ReadingOf(2, c.id);
        }
    }
}

TEST_F(ColorCorrectorCamsimTest, AnotherSetBringsItsSectorOntoTheCircle)
{
    TF_ColorCorrector dialog(nullptr, false);
    dialog.show();
    ASSERT_TRUE(dialog.Pie()->Sector());
    EXPECT_DOUBLE_EQ(dialog.Pie()->Sector()->StartAngle, 340) << "the first set: red, 40 degrees wide";
    auto* sets = dialog.findChild<TNSWidget*>("SetSelectWidget");
    sets->ChangeValue(1);
    EXPECT_TRUE(Until([&] { return dialog.Pie()->Sector()->StartAngle == 40 && dialog.Pie()->Sector()->SpanAngle == 40; }))
        << "the second set: yellow at 60 degrees";
    EXPECT_EQ(dialog.findChild<TNSWidget*>("SectorNameWidget")->DisplayText(), "Yellow");

    sets->ChangeValue(0);
    EXPECT_TRUE(Until([&] { return dialog.Pie()->Sector()->StartAngle == 340; })) << "the first set kept its sector";
}
