// The knob mapping on a fake control surface: knobs step the focused row, iris and master black
// the current camera, and the displays and the lamp show the current camera.
#include "USBFixture.h"

#include "hardware/uUSBWidgets.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

constexpr std::uint16_t GainId = 1026;
constexpr std::uint16_t PedestalId = 1027;

// A status grid's column, as far as the knob mapping looks for one.
struct StatusColumn : QWidget, TRowColumn {
    void RecountCells() override {}
};

// The members are destroyed in reverse order, so Row and its widgets go before System, whose
// functions those widgets are bound to. Keep System declared ahead of Row for that reason.
struct USBWidgetsTest : ::testing::Test, USBFixture {
    TNSSystem System{1, nullptr};
    std::vector<std::int32_t> Sent; // every value a camera function sent, in order
    std::unique_ptr<TUSBWidgets> Knobs;
    int InputChanges = 0;
    TGroup Row;

    USBWidgetsTest()
    {
        // Index 0 yields System and other indexes yield null, so SetSystem(0) picks this camera
        // through the hook.
        WidgetHooks().SelectedSystem = [this](std::size_t index) { return index == 0 ? &System : nullptr; };
        Give(540, KindAnalog);
        Give(542, KindAnalog);
        Give(1039, KindMode)->AddItems({0, 1}, {"4.0", "5.6"});
        Give(1058, KindSwitch)->AddItems({0, 1}, {"Off", "On"});
        Controller.Plug(Panel);
        Usb = std::make_unique<TUSB>();
        Knobs = std::make_unique<TUSBWidgets>(Usb.get());
        // Counted on the way, so that a test knows when the surface's reports have been handled.
        Usb->OnInputChange = [this](TUSBInput* element) {
            ++InputChanges;
            Knobs->InputChange(element);
        };
    }
    // Knobs goes first, while Row, System and the fixture's Usb are still alive. The hook captures
    // this, so it has to be cleared before the fixture is gone.
    ~USBWidgetsTest() override
    {
        Knobs.reset();
        WidgetHooks() = {};
    }

    TNSFunctionBase* Give(std::uint16_t id, std::uint8_t kind)
    {
        // GetOrCreate means that a second Give with the same id sets up the same function again.
        // The cast below relies on the created object being a TNSFunctionEx2. Sent records the
        // bare value without the id, so a test tells functions apart by the step values it
        // chooses.
        TNSFunctionBase* function = System.DeviceAt(0)->Functions().GetOrCreate(id);
        function->SetDescriptor(kind);
        static_cast<TNSFunctionEx2*>(function)->OnSent = [this](TNSFunctionBase*, std::int32_t value) { Sent.push_back(value); };
        return function;
    }
    // A widget of the row at the knob position, bound to a new function of the camera.
    TNSWidget* Place(std::uint16_t id, std::uint8_t knob, bool knobCapable = true)
    {
        // The cast gives both branches of the conditional the common type TNSWidget*. Widget class
        // and function kind are chosen by the same flag and so match.
        auto* widget = knobCapable ? static_cast<TNSWidget*>(new TNSAnalogWidget(&Row)) : new TNSSwitchWidget(&Row);
        widget->FKnobCapable = knobCapable;
        widget->FKnobPosition = knob;
        widget->FFunctionId = id;
        widget->SetFunctions({Give(id, knobCapable ? KindAnalog : KindSwitch)});
        Row.AppendWidget(widget);
        return widget;
    }
    // Turns the surface's inputs by the step bytes, then lets them come to rest.
    void Turn(std::array<std::uint8_t, 6> steps)
    {
        const int moved = static_cast<int>(std::count_if(steps.begin(), steps.end(), [](std::uint8_t step) { return step != 0; }));
        // For {0, 0, 0, 0, 2, 255} two inputs move, so the count must grow by 4 before the checks
        // may run.
        const int expected = InputChanges + 2 * moved; // each moved input changes, then comes back to 0
        Panel->QueueInput(panel::KnobReportOf(steps));
        // Without this all-zero report a later turn by the same step would not be a change of the
        // input. The return to 0 itself steps nothing: the tests find one sent value per step,
        // with no 0 after it.
        Panel->QueueInput(panel::KnobReportOf({}));
        ASSERT_TRUE(WaitUntil([&] { return InputChanges == expected; }));
    }
    // The text of the last report written with the id, from byte 1 on, up to the given length.
    std::string LastReport(std::uint8_t reportId, std::size_t length) const
    {
        const auto reports = Panel->Outputs(reportId);
        if (reports.empty())
            return "(none)";
        // Byte 0 is left out, so a length of 8 copies bytes 1 to 8. The report must hold at least
        // length + 1 bytes.
        return std::string(reports.back().begin() + 1, reports.back().begin() + 1 + static_cast<std::ptrdiff_t>(length));
    }
    // Display and lamp reports written so far.
    std::size_t SurfaceReports() const
    {
        return Panel->Outputs(panel::Display0Report).size() + Panel->Outputs(panel::Display1Report).size() +
               Panel->Outputs(panel::LampReport).size();
    }
};

TEST_F(USBWidgetsTest, KnobsStepTheTurnableWidgetsAtTheirPositionInTheFocusedRow)
{
    Place(GainId, 2);
    Place(PedestalId, 2);
    Place(600, 0);
    Place(601, 2, false); // a switch at the same knob takes no steps
    Knobs->SetFocusGroup(&Row);

    // Both widgets at position 2 receive the step, hence two values of 3, while the one at
    // position 0 and the switch add nothing.
    Turn({0, 0, 3, 0, 0, 0});
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{3, 3}));
    // The step byte is passed on unsigned: 254 arrives as 254 and not as -2.
    Turn({254, 0, 0, 0, 0, 0});
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{3, 3, 254}));
    EXPECT_TRUE(System.DeviceAt(0)->Functions().Find(GainId)->Relative()) << "knob steps go out relative";

    Knobs->SetFocusGroup(nullptr);
    Turn({0, 0, 5, 0, 0, 0});
    EXPECT_EQ(Sent.size(), 3u) << "no row, no steps";
}

TEST_F(USBWidgetsTest, TheKnobsKeepTheirRowAcrossADeviceScanButNotAcrossACameraChange)
{
    Place(GainId, 0);
    Knobs->SetSystem(0);
    Knobs->SetFocusGroup(&Row);
    // Refresh scans the devices again with the panel still plugged in; the step after it must
    // reach the row without another SetFocusGroup.
    Usb->Refresh(); // a stick was plugged in, say
    Turn({1, 0, 0, 0, 0, 0});
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{1}));

    Knobs->SetSystem(-1);
    EXPECT_EQ(Knobs->FocusGroup(), nullptr);
}

TEST_F(USBWidgetsTest, ARowThatGoesAwayIsLetGo)
{
    // A row of its own, so that it can be destroyed while Knobs still has it in focus. Knobs has
    // to drop its pointer then, or the turn below would step widgets through a dangling one.
    auto row = std::make_unique<TGroup>();
    Knobs->SetFocusGroup(row.get());
    row.reset();
    EXPECT_EQ(Knobs->FocusGroup(), nullptr);
    Turn({1, 1, 1, 1, 0, 0});
    EXPECT_TRUE(Sent.empty());
}

TEST_F(USBWidgetsTest, IrisAndMasterBlackDriveTheCurrentCameraOnly)
{
    // Bytes 4 and 5 of the report are the two camera inputs and need no focused row. Byte 4 drives
    // function 542, as the status view test shows, and byte 5 drives 540.
    Turn({0, 0, 0, 0, 2, 255});
    EXPECT_TRUE(Sent.empty()) << "no current camera";

    Knobs->SetSystem(0);
    Turn({0, 0, 0, 0, 2, 0});
    Turn({0, 0, 0, 0, 0, 255});
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{2, 255}));
    EXPECT_TRUE(System.DeviceAt(0)->Functions().Find(542)->Relative());
    EXPECT_TRUE(System.DeviceAt(0)->Functions().Find(540)->Relative());
}

TEST_F(USBWidgetsTest, AStatusViewShowingTheIrisTakesItsSteps)
{
    StatusColumn column;
    auto* cell = new TGroup(&column);
    auto* shown = new TNSAnalogWidget(cell);
    // The view is bound to 542 and sits in a group inside a status column, not in the focused row.
    // One view change and one sent value together show that the step goes through the view and is
    // not sent to the function a second time.
    shown->SetFunctions({System.DeviceAt(0)->Functions().Find(542)});
    int viewChanges = 0;
    shown->OnChange = [&](TNSWidget*) { ++viewChanges; };
    Knobs->SetSystem(0);

    Turn({0, 0, 0, 0, 1, 0});
    EXPECT_EQ(viewChanges, 1);
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{1}));
}

TEST_F(USBWidgetsTest, DisplaysAndLampShowTheCurrentCamera)
{
    TNSFunctionBase* iris = System.DeviceAt(0)->Functions().Find(1039);
    // Both values are set before SetSystem, so the first reports must come from SetSystem reading
    // the camera's present state. Value 1 selects the item "5.6", which appears as F5.6.
    iris->SetValue(1);
    System.DeviceAt(0)->Functions().Find(1058)->SetValue(1);
    Knobs->SetSystem(0);
    EXPECT_EQ(LastReport(panel::Display0Report, 8), "F5.6----");
    EXPECT_EQ(LastReport(panel::Display1Report, 5), " 000-");
    EXPECT_EQ(Panel->Outputs(panel::LampReport).back()[1], 1);

    // Changing the function is enough to redraw the display; no call to Knobs is needed.
    iris->SetValue(0);
    EXPECT_EQ(LastReport(panel::Display0Report, 5), "F4.0-");

    // Hiding 1039 puts stars on both displays, not just on the one that shows its value.
    iris->SetAvailability(AvailabilityHidden);
    EXPECT_EQ(LastReport(panel::Display0Report, 4), "****");
    EXPECT_EQ(LastReport(panel::Display1Report, 4), "****");

    Knobs->SetSystem(-1);
    EXPECT_EQ(LastReport(panel::Display0Report, 4), "****") << "no camera";
}

TEST_F(USBWidgetsTest, ACameraWithoutIrisOrMasterBlackShowsStars)
{
    TNSSystem bare{2, nullptr};
    // Replaced before SetSystem(0), so that index 0 finds a system for which no function was
    // given.
    WidgetHooks().SelectedSystem = [&](std::size_t index) { return index == 0 ? &bare : nullptr; };
    Knobs->SetSystem(0);
    EXPECT_EQ(LastReport(panel::Display0Report, 4), "****");
    EXPECT_EQ(LastReport(panel::Display1Report, 4), "****");
}

TEST_F(USBWidgetsTest, WhileInactiveTheKnobsDoNothingAndTheSurfaceIsDark)
{
    Place(GainId, 1);
    Knobs->SetSystem(0);
    Knobs->SetFocusGroup(&Row);
    // The lamp is lit first, so that the 0 checked below is a real change.
    System.DeviceAt(0)->Functions().Find(1058)->SetValue(1);

    Knobs->SetActive(false);
    EXPECT_EQ(LastReport(panel::Display0Report, 4), "    ");
    EXPECT_EQ(LastReport(panel::Display1Report, 4), "    ");
    EXPECT_EQ(Panel->Outputs(panel::LampReport).back()[1], 0) << "lamp off";
    // Taken after the blanking reports, which SetActive(false) itself writes. Turn still waits for
    // all six input changes, so the empty Sent means the steps were ignored and not that they were
    // late.
    const std::size_t written = SurfaceReports();
    Turn({0, 1, 0, 0, 1, 1});
    System.DeviceAt(0)->Functions().Find(1039)->SetValue(1);
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(SurfaceReports(), written) << "nothing is shown while inactive";

    // Activation redraws from the current values: the change to 5.6 made while inactive shows up
    // now. The row and the camera were kept too, since the next step goes out without setting them
    // again.
    Knobs->SetActive(true);
    EXPECT_EQ(LastReport(panel::Display0Report, 5), "F5.6-");
    EXPECT_EQ(Panel->Outputs(panel::LampReport).back()[1], 1);
    Turn({0, 1, 0, 0, 0, 0});
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{1}));
}

TEST_F(USBWidgetsTest, AFaultWhileSteppingIsLoggedAndShowsStars)
{
    TNSWidget* gain = Place(GainId, 3);
    // The fault is raised inside the widget's own change callback, in the middle of a step. It
    // must be caught on the way, and the logged text names the function id 1026, the knob 3 and
    // the step 7.
    gain->OnChange = [](TNSWidget*) { throw std::runtime_error("widget fault"); };
    Knobs->SetSystem(0);
    Knobs->SetFocusGroup(&Row);

    Turn({0, 0, 0, 7, 0, 0});
    ASSERT_EQ(Log.CaughtExceptions().size(), 1u);
    EXPECT_EQ(Log.CaughtExceptions()[0], "NSID:1026; USBIndex:3; USBRelVal:7");
    EXPECT_EQ(LastReport(panel::Display0Report, 4), "****");
}

TEST_F(USBWidgetsTest, WithoutAPanelDeviceNothingIsWritten)
{
    Controller.Unplug(Panel->Info.Path);
    // The scan makes Usb notice that the panel has gone. The count is taken after it, so only
    // writes caused by the calls below would show.
    Usb->Refresh();
    const std::size_t written = SurfaceReports();
    Knobs->SetSystem(0);
    Knobs->SetActive(false);
    Knobs->SetActive(true);
    EXPECT_EQ(SurfaceReports(), written);
}

} // namespace
