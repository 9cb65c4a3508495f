/*
 * Feeds values and availability into functions and reads back what the display widgets make of
 * them: LED tally, matrix text, camera type and call indicator. The first three follow functions
 * bound with SetDisplayFunctions, while the indicator follows the shared call list. The LED and
 * camera type widgets stay visible when their function is hidden and fall back to a neutral state.
 * Blinking runs on the fixture's scheduler, so a test moves time on by hand.
 */
#include "WidgetFixture.h"

#include "widgets/uCallIndicator.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSLedWidgets.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t ModeKind = 1;
constexpr std::uint16_t TallyFunctionId = 1809;
constexpr std::uint16_t CallFunctionId = 785;
constexpr std::uint16_t CamTypeFunctionId = 1055;

struct LedCallCamTypeTest : ::testing::Test, WidgetFixture {
    QWidget Page;

    LedCallCamTypeTest() { Page.resize(300, 100); }
};

TEST_F(LedCallCamTypeTest, TallyFollowsValuesZeroToThreeAndOnlyThose)
{
    auto tally = MakeFunction(TallyFunctionId, ModeKind);
    auto* leds = new TNSLedWidgets(&Page);
    leds->SetDisplayFunctions({tally.get()});
    EXPECT_EQ(leds->width(), leds->height()) << "the LEDs take the square of their pictures";
    EXPECT_TRUE(leds->ReadOnly());

    // The cases share one widget and their order matters: 4 and 99 are not tally states, so the
    // tsOnairISO from the 3 before them stays. The closing 0 shows that the tally can still change
    // afterwards. RawValue() follows even the values the LEDs ignore.
    const struct {
        std::int32_t value;
        TTallyStates expected;
    } cases[] = {{1, tsOnair}, {2, tsISO}, {3, tsOnairISO}, {4, tsOnairISO}, {99, tsOnairISO}, {0, tsNone}};
    for (const auto& c : cases) {
        tally->SetValue(c.value);
        EXPECT_EQ(leds->Tally(), c.expected) << "value " << c.value;
        EXPECT_EQ(leds->RawValue(), c.value);
    }
}

TEST_F(LedCallCamTypeTest, HiddenTallyShowsNeutralButTheLedsStayVisible)
{
    auto tally = MakeFunction(TallyFunctionId, ModeKind);
    auto* leds = new TNSLedWidgets(&Page);
    leds->SetDisplayFunctions({tally.get()});
    // The tally is lit first, so tsNone afterwards can only come from the availability.
    tally->SetValue(tsOnair);
    tally->SetAvailability(AvailabilityHidden);
    EXPECT_EQ(leds->Tally(), tsNone);
    EXPECT_FALSE(leds->isHidden());
    EXPECT_FALSE(leds->isEnabled());
}

TEST_F(LedCallCamTypeTest, SmallLedsAreSmallerThanLargeOnes)
{
    TNSLedWidgets leds(&Page);
    const int large = leds.width();
    leds.SetSmallLeds(true);
    // An empty size would also be smaller than the large one.
    EXPECT_GT(leds.width(), 0);
    EXPECT_LT(leds.width(), large);
}

TEST_F(LedCallCamTypeTest, MatrixTextComesFromTheListOrThreeDigits)
{
    auto function = MakeFunction(1, ModeKind, {1, 2}, {"One", "Two"});
    function->SetResolution(SizeCodedDecimal); // the display value is the raw value
    TNSMatrixWidget matrix(&Page);
    std::vector<QString> shown;
    // Set before the functions are bound, so binding may already add entries; the checks therefore
    // look at the last two.
    matrix.SetOnDisplayChange([&](TNSMatrixWidget* sender) { shown.push_back(sender->DisplayText()); });
    matrix.SetDisplayFunctions({function.get()});
    // 2 has a text in the list; 7 has none and is written with three digits.
    function->SetValue(2);
    function->SetValue(7);
    // With fewer than two entries size() - 2 would wrap around, so the test stops here.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "Two");
    EXPECT_EQ(shown.back(), "007");
    EXPECT_TRUE(matrix.IsDisplayable());
    function->SetAvailability(AvailabilityHidden);
    EXPECT_FALSE(matrix.IsDisplayable());
}

TEST_F(LedCallCamTypeTest, CamTypeShowsTheModelUnknownOrDashes)
{
    auto type = MakeFunction(CamTypeFunctionId, ModeKind, {10, 11}, {"LDX 86", "LDX 100"});
    auto* widget = new TNSCamTypeWidgets(&Page);
    EXPECT_EQ(widget->DisplayText(), "--") << "no function yet";
    widget->SetDisplayFunctions({type.get()});
    type->SetValue(11);
    EXPECT_EQ(widget->DisplayText(), "LDX 100");
    type->SetValue(12);
    EXPECT_EQ(widget->DisplayText(), "unknown cam");

    // The value is still 12, so the change from the unknown text to dashes comes from the
    // availability.
    type->SetAvailability(AvailabilityHidden);
    EXPECT_EQ(widget->DisplayText(), "--");
    EXPECT_FALSE(widget->isHidden());
    EXPECT_FALSE(widget->isEnabled());
    EXPECT_EQ(widget->FontColor(), QColor(Qt::white));
    EXPECT_TRUE(widget->ReadOnly());
}

struct CallTest : LedCallCamTypeTest {
    // Constructed before the indicator and the functions below, which work with the call list.
    CallListScope Calls;
    TCallIndicator* Indicator = new TCallIndicator(&Page);
    // Two functions with one id, in systems 3 and 5; the system number is what the indicator
    // displays.
    TNSFunctionEx3 System3Call{CallFunctionId, 3};
    TNSFunctionEx3 System5Call{CallFunctionId, 5};
    TNSFunctionEx3* Call3 = &System3Call;
    TNSFunctionEx3* Call5 = &System5Call;

    // A hidden label counts as no number even if it still holds text.
    QString Number() const { return Indicator->NumberLabel()->isHidden() ? QString() : Indicator->NumberLabel()->text(); }
    // The lamp after each blink tick.
    std::string Blinks(int ticks)
    {
        std::string lamp;
        for (int i = 0; i < ticks; ++i) {
            // The lamp is read after the time has moved, so the first mark is the state one
            // interval later and not the current one.
            Platform.Scheduler.advance(TCallList::BlinkIntervalMs);
            lamp += CallList()->IsLit() ? '*' : '.';
        }
        return lamp;
    }
};

TEST_F(CallTest, LastCallerIsShownAndItsEndStartsTheBlinking)
{
    Call3->SetValue(1);
    Call5->SetValue(1);
    EXPECT_EQ(Number(), "5");
    EXPECT_TRUE(CallList()->IsLit());

    Call3->SetValue(0);
    EXPECT_EQ(Blinks(2), "**") << "the end of another system's call changes nothing";

    Call5->SetValue(0);
    // The lamp is dark on odd ticks and lit on even ones up to tick 10, which makes five flashes,
    // and then stays dark.
    EXPECT_EQ(Blinks(14), ".*.*.*.*.*....");
    EXPECT_EQ(Number(), "5") << "the number stays until a tap";
}

TEST_F(CallTest, NewCallDuringBlinkingLightsTheLampSteadily)
{
    Call3->SetValue(1);
    Call3->SetValue(0);
    // Three ticks end on a dark lamp, so the steady light below has to come from the new call.
    Blinks(3);
    Call5->SetValue(1);
    EXPECT_EQ(Blinks(4), "****");
    EXPECT_EQ(Number(), "5");
}

TEST_F(CallTest, TapClearsNumberAndLampButNotOnTheNumber)
{
    Page.show();
    Call3->SetValue(1);
    QTest::mouseClick(const_cast<QLabel*>(Indicator->NumberLabel()), Qt::LeftButton);
    EXPECT_EQ(Number(), "3");
    // A corner is given because mouseClick otherwise aims at the widget's centre.
    QTest::mouseClick(Indicator, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Number(), "");
    EXPECT_FALSE(CallList()->IsLit());
    EXPECT_EQ(Call3->Value(), 1) << "the call itself may still be on";
}

TEST_F(CallTest, IndicatorsLeaveTheListWhenDestroyed)
{
    // An entry left in the list would make the next call reach a deleted indicator.
    delete Indicator;
    Indicator = new TCallIndicator(&Page);
    Call3->SetValue(1);
    EXPECT_EQ(Number(), "3");
}

} // namespace
