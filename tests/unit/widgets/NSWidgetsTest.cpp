/*
 * Exercises the function widgets in both directions. Inward, values and availability set on a
 * function, or messages from a fake device, must change text, colour or visibility. Outward,
 * clicks, drags, wheel turns and knob steps must send the right values, read from Sent or from the
 * bytes the device received. Sending does not change what is shown; that waits for a value to come
 * in. The link and the call button's repeats run on the fixture's scheduler, so tests run or
 * advance it before they look.
 */
#include "WidgetFixture.h"
#include "model/uDescriptor.h"

#include "model/uNSControl.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Access bits that are added to the kind in the descriptor word.
constexpr std::uint16_t ReadOnlyBit = 0x0200;
constexpr std::uint16_t HiddenBit = 0x0020;

struct WidgetsTest : ::testing::Test, WidgetFixture {
    QWidget Page;

    WidgetsTest()
    {
        Page.resize(300, 100);
        // Shown before the widgets are made. Qt leaves a child added to a visible parent hidden
        // until it is shown itself, so a widget on screen got there through its binding.
        Page.show();
    }
    // A hook may hold references to locals of the test, as the option popup's does.
    ~WidgetsTest() override { WidgetHooks() = {}; }

    template <typename Widget>
    Widget* Bound(TNSFunctionBase* function)
    {
        // The page owns the widget, though some loops delete it sooner, before its function goes.
        // The size is set ahead of the binding, because binding may widen the widget for a long
        // text.
        auto* widget = new Widget(&Page);
        widget->resize(80, 30);
        widget->SetFunctions({function});
        return widget;
    }
};

// A device on the in-memory network with the control link to it open.
struct DeviceLink {
    FakeDevice Device;
    TNSFunctionList List{1};
    // Declared last because it takes the addresses of the device and the list; it is also
    // destroyed first, while both still exist.
    TNSControl Link{&Device, &List};

    explicit DeviceLink(VirtualPlatform& platform) : Device(platform.Network)
    {
        Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
        // Runs the work that Open left on the scheduler, so the link is ready when the constructor
        // returns.
        platform.Scheduler.runPending();
    }
    // An empty buffer means nothing was received and differs from the messages the tests expect.
    TBuffer LastReceived() const { return Device.Received.empty() ? TBuffer{} : Device.Received.back().payload; }
    // The relative 12-bit steps written to the function, in order.
    std::vector<std::int32_t> StepsWritten(std::uint16_t id) const
    {
        std::vector<std::int32_t> steps;
        for (const ReceivedMessage& m : Device.Received) {
            const TBuffer& p = m.payload;
            // Bytes 1 and 2 hold the function id, high byte first: 0x02 0x01 is 513. Other
            // messages, and writes of another length, are passed over.
            if (m.protocol != ProtocolControl || p.size() != 8 || p[0] != ControlWrite || BytesToWord(p[1], p[2]) != id)
                continue;
            EXPECT_TRUE(p[4] & 0x40) << "relative bit";
            const std::int32_t step = BytesToWord(p[6], p[7]);
            // The step is a 12-bit two's complement number: 0x0FFF is 4095 and becomes -1, while
            // 2047 stays as it is.
            steps.push_back(step >= 2048 ? step - 4096 : step);
        }
        return steps;
    }
};

void SendMouse(QWidget* widget, QEvent::Type type, int x)
{
    const QPointF point(x, widget->height() / 2);
    // On release the button is no longer among those held down, so the set of pressed buttons is
    // empty.
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, int fromX, int toX)
{
    SendMouse(widget, QEvent::MouseButtonPress, fromX);
    SendMouse(widget, QEvent::MouseMove, toX);
    SendMouse(widget, QEvent::MouseButtonRelease, toX);
}

void SendMouseAt(QWidget* widget, QEvent::Type type, QPoint point)
{
    // The event goes straight to the widget, so the point may lie outside it, as in a long drag
    // with the button held.
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Whether the widget took the wheel turn.
bool Wheel(QWidget* widget, int angle)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    // An angle of 120 is one notch in Qt.
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

TEST_F(WidgetsTest, ShowsTheValueAsText)
{
    auto mode = MakeFunction(600, KindSwitch, {0, 1, 2}, {"Off", "On", "Auto"});
    auto* switchWidget = Bound<TNSSwitchWidget>(mode.get());
    auto* iris = Bound<TNSIrisWidget>(mode.get());
    auto analog = MakeFunction(513, KindAnalog);
    auto* analogWidget = Bound<TNSAnalogWidget>(analog.get());
    auto text = MakeFunction(700, KindText);
    text->FData = StringToBytes("CAM 1");
    auto* stringWidget = Bound<TNSStringWidget>(text.get());

    mode->SetValue(1);
    EXPECT_EQ(switchWidget->DisplayText(), "On");
    // The iris puts F before a list text but not before a bare number.
    EXPECT_EQ(iris->DisplayText(), "FOn");
    mode->SetValue(7); // not in the list: the number, without prefix
    EXPECT_EQ(switchWidget->DisplayText(), "7");
    EXPECT_EQ(iris->DisplayText(), "7");
    EXPECT_EQ(switchWidget->ValueIndex(), -1);
    analog->SetValue(13); // 13 * 100 / 256 = 5
    EXPECT_EQ(analogWidget->DisplayText(), "05");
    // The new format is used for the next value: 0x80 is 128, and 128 * 100 / 256 = 50.
    analogWidget->FFormat = "%.1f";
    analog->SetValue(0x80);
    EXPECT_EQ(analogWidget->DisplayText(), "50.0");
    // The text comes from FData; the value 0 does not show.
    text->SetValue(0);
    EXPECT_EQ(stringWidget->DisplayText(), "CAM 1");
}

TEST_F(WidgetsTest, LongTextWidensTheWidget)
{
    auto mode = MakeFunction(600, KindSwitch, {0}, {"A rather long label"});
    auto* widget = Bound<TNSSwitchWidget>(mode.get());
    // Bound set the width to 80 before the function brought its label. Strictly greater, as the
    // text needs some room beside it.
    EXPECT_GT(widget->width(), widget->fontMetrics().horizontalAdvance("A rather long label"));
}

TEST_F(WidgetsTest, FollowsAvailability)
{
    struct Case {
        std::uint8_t state;
        bool visible;
        bool enabled;
    };
    // States 1 and 3 both leave the widget shown but disabled; 2 alone hides it and calls
    // OnRelease, once.
    for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}, Case{3, true, false}}) {
        SCOPED_TRACE(c.state);
        auto function = MakeFunction(513, KindAnalog);
        auto* widget = Bound<TNSAnalogWidget>(function.get());
        int released = 0;
        // Installed after the binding, so what is counted is the availability change below.
        widget->OnRelease = [&](TNSWidget*) { ++released; };
        function->SetAvailability(c.state);
        EXPECT_EQ(!widget->isHidden(), c.visible);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        EXPECT_EQ(released, c.visible ? 0 : 1);
        // Deleted while the function and the counter that the handler refers to still exist.
        delete widget;
    }
}

TEST_F(WidgetsTest, TouchIsIgnoredForReadOnlyFunctionsExceptByTriggers)
{
    struct Case {
        const char* name;
        bool trigger;
        std::uint16_t access;
        std::vector<std::int32_t> sent;
    };
    const Case cases[] = {
        {"writable switch", false, 0, {2}},
        {"read-only switch", false, ReadOnlyBit, {}},
        {"read-only trigger", true, ReadOnlyBit, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sent.clear();
        auto function = MakeFunction(600, KindSwitch | c.access, {1, 2}, {"Off", "On"});
        // SetValue is the incoming side and adds nothing to Sent; the click then sends the next
        // list entry, 2.
        function->SetValue(1);
        TNSWidget* widget = c.trigger ? static_cast<TNSWidget*>(Bound<TNSTriggerWidget>(function.get()))
                                      : Bound<TNSSwitchWidget>(function.get());
        QTest::mouseClick(widget, Qt::LeftButton);
        EXPECT_EQ(Sent, c.sent);
        delete widget;
    }
}

TEST_F(WidgetsTest, ASwitchCyclesAndASingleEntrySendsNothing)
{
    auto function = MakeFunction(600, KindSwitch, {1, 2, 3}, {"A", "B", "C"});
    auto* widget = Bound<TNSSwitchWidget>(function.get());
    // 3 is the last entry, so the next one is the first again.
    function->SetValue(3);
    widget->Activate();
    function->SetValue(99); // unknown: starts over at the first entry
    widget->Activate();
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{1, 1}));

    auto single = MakeFunction(601, KindSwitch, {1}, {"Only"});
    Bound<TNSSwitchWidget>(single.get())->Activate();
    // A list of one has nothing to change to, so the count stays at the two sends above.
    EXPECT_EQ(Sent.size(), 2u);
}

TEST_F(WidgetsTest, AModeOffersItsListAndSendsTheChoice)
{
    auto function = MakeFunction(600, KindMode, {4, 8}, {"Low", "High"});
    function->SetValue(8);
    auto* widget = Bound<TNSModeWidget>(function.get());
    std::vector<TFunctionOption> offered;
    // Takes the place of the user: it keeps what was offered and answers with the value 4, not
    // with an index into the list.
    WidgetHooks().ShowOptionPopup = [&](TNSWidget*, const std::vector<TFunctionOption>& options) {
        offered = options;
        return std::optional<std::uint16_t>(4);
    };
    QTest::mouseClick(widget, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].Text, "Low");
    EXPECT_FALSE(offered[0].Selected);
    EXPECT_TRUE(offered[1].Selected);
    EXPECT_EQ(Sent, std::vector<std::int32_t>{4});
}

TEST_F(WidgetsTest, RelativeWidgetsSendKnobStepsButNotForReadOnlyFunctions)
{
    auto function = MakeFunction(513, TDescriptor::Of(KindAnalog, 0, 0, Size12Bit).Word());
    auto* widget = Bound<TNSAnalogWidget>(function.get());
    widget->KnobStep(-2);
    widget->KnobStep(1);
    // A step is recorded as a byte, so -2 appears as 256 - 2 = 254.
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{254, 1}));
    EXPECT_EQ(function->Relative(), 1);

    Sent.clear();
    auto readOnly = MakeFunction(514, KindAnalog | ReadOnlyBit);
    auto* fixed = Bound<TNSAnalogWidget>(readOnly.get());
    fixed->KnobStep(1); // the knob mapping never binds it; a direct step still goes out
    // Removes the direct step, so that an empty Sent speaks for the drag and the wheel alone.
    Sent.clear();
    Drag(fixed, 40, 80);
    EXPECT_FALSE(Wheel(fixed, 120));
    EXPECT_TRUE(Sent.empty());
}

// A drag moves the shown value one unit per DragPixelsPerStep along its first direction, right or
// up raising it; the steps go out exactly, however fast the drag, as the knob's acceleration
// would multiply them.
TEST_F(WidgetsTest, DragMovesTheShownValueOneUnitPerStepWithoutAcceleration)
{
    const int px = TNSAnalogWidget::DragPixelsPerStep;
    struct Case {
        const char* name;
        std::vector<QPoint> moves; // from the press at (40, 15)
        int units;
    };
    // Moves are measured from the press, not from the move before. The slanting drag goes further
    // down than right and counts as vertical; once upward is chosen, the later 5 * px sideways
    // adds nothing. The last case asks for 200 units and stops at 99, which is 51 above the 48 at
    // the start.
    const Case cases[] = {
        {"right", {{2 * px, 0}}, 2},
        {"left", {{-px, 0}}, -1},
        {"up", {{0, -3 * px}}, 3},
        {"down, slanting", {{px / 2, 2 * px}}, -2},
        {"less than a step", {{px - 1, 1 - px}}, 0},
        {"there and back", {{3 * px, 0}, {px, 0}}, 1},
        {"sideways after going up", {{0, -px}, {5 * px, -px}}, 1},
        {"fast and far", {{px, 0}, {5 * px, 0}, {10 * px, 0}, {20 * px, 0}}, 20},
        {"beyond the top", {{200 * px, 0}}, 99 - 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device per case, so StepsWritten sees the writes of this drag alone.
        DeviceLink device(Platform);
        TNSFunctionBase* function = device.List.GetOrCreate(513);
        function->SetDescriptor(TDescriptor::Of(KindAnalog, 0, 0, Size12Bit).Word()); // 0 to 99 shown, 4096 raw steps
        function->AddLink(&device.Link);
        // 2000 * 100 / 4096 = 48.8, cut to 48. One shown unit is about 41 raw steps, so a drag of
        // one step has to write many.
        function->SetValue(2000); // shows 48
        TNSAnalogWidget widget(&Page);
        widget.resize(80, 30);
        widget.SetFunctions({function});
        const QPoint press(40, 15);
        SendMouseAt(&widget, QEvent::MouseButtonPress, press);
        for (const QPoint& move : c.moves)
            SendMouseAt(&widget, QEvent::MouseMove, press + move);
        // Released where the last move ended, so the release adds no distance of its own.
        SendMouseAt(&widget, QEvent::MouseButtonRelease, press + c.moves.back());
        Platform.Scheduler.runPending();

        // The device does not answer with a new value, so the written steps are added up here and
        // converted as for the display.
        std::int32_t raw = 2000;
        for (std::int32_t step : device.StepsWritten(513))
            raw += step;
        EXPECT_EQ(function->ToDisplay(raw), 48 + c.units);
    }
}

TEST_F(WidgetsTest, WheelTurnsTheWidgetOneKnobStepPerNotch)
{
    struct Case {
        std::vector<int> angles;
        std::vector<std::int32_t> sent;
    };
    // An angle of -240 is two notches and sends two steps of -1, recorded as 255, instead of one
    // step of -2. In the last case 60 - 120 - 60 leaves -120, one notch down.
    const Case cases[] = {
        {{120}, {1}},
        {{-240}, {255, 255}},
        {{60, 60}, {1}}, // half notches add up
        {{60, -120, -60}, {255}},
    };
    for (const Case& c : cases) {
        Sent.clear();
        auto function = MakeFunction(513, TDescriptor::Of(KindAnalog, 0, 0, Size12Bit).Word());
        auto* widget = Bound<TNSAnalogWidget>(function.get());
        // A half notch sends nothing yet but must be accepted all the same.
        for (int angle : c.angles)
            EXPECT_TRUE(Wheel(widget, angle));
        EXPECT_EQ(Sent, c.sent) << c.angles.front();
        delete widget;
    }
}

TEST_F(WidgetsTest, LightingWalksItsListAndStopsAtTheEnds)
{
    auto function = MakeFunction(1224, KindMode, {10, 20, 30}, {"a", "b", "c"});
    auto* widget = Bound<TNSLightingWidget>(function.get());
    function->SetValue(10);
    // Already at the first entry, so 10 is sent again instead of the 30 from the other end. The
    // function keeps its value 10, which is why the step up then gives 20.
    widget->KnobStep(-1);
    widget->KnobStep(1);
    function->SetValue(30);
    widget->KnobStep(static_cast<std::int8_t>(-128)); // 128 counts as up
    // The closing 30 is the step up from the last entry, which stays there.
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{10, 20, 30}));
}

TEST_F(WidgetsTest, UnitWidgetWritesEncodedStepsOnTheLinks)
{
    DeviceLink device(Platform);
    TNSFunctionBase* function = device.List.GetOrCreate(741);
    function->SetDescriptor(TDescriptor::Of(KindUnit, 0, 0, Size12Bit).Word());
    function->AddLink(&device.Link);
    TNSUnitWidget widget(&Page);
    widget.SetFunctions({function});
    widget.FFunctionId = 741; // inverted direction: a step up goes down

    widget.KnobStep(1);
    Platform.Scheduler.runPending();
    // 0x02E5 is 741. The step of 1 is turned into -1, which is 0xFFF in 12 bits and travels as
    // 0x0F 0xFF.
    EXPECT_EQ(device.LastReceived(), (TBuffer{ControlWrite, 0x02, 0xE5, 0x00, 0xC5, 2, 0x0F, 0xFF}));
    EXPECT_EQ(widget.SentValue(), 0xFFF);
}

TEST_F(WidgetsTest, FollowsValuesFromTheDevice)
{
    DeviceLink device(Platform);
    const auto deviceSends = [&](std::uint8_t value) {
        device.Device.SendTo(FakeDevice::ProtocolPort, ProtocolControl, {ControlValue, 0x02, 0x01, 0x00, 0x00, 1, value});
        Platform.Scheduler.runPending();
    };
    // This first message also puts function 513 into the list, so it has to come before the widget
    // is bound.
    deviceSends(0x80);
    ASSERT_NE(device.List.Find(513), nullptr);
    TNSAnalogWidget widget(&Page);
    widget.SetFunctions({device.List.Find(513)});
    EXPECT_EQ(widget.DisplayText(), "50");

    widget.KnobStep(1); // the write alone changes nothing on screen
    Platform.Scheduler.runPending();
    EXPECT_EQ(widget.DisplayText(), "50");
    // One step up in a single byte, with the relative bit 0x40 set.
    EXPECT_EQ(device.LastReceived(), (TBuffer{ControlWrite, 0x02, 0x01, 0x00, 0x40, 1, 0x01}));
    // 0x83 is 131, and 131 * 100 / 256 = 51.2, shown as 51.
    deviceSends(0x83);
    EXPECT_EQ(widget.DisplayText(), "51");
}

TEST_F(WidgetsTest, ADestroyedFunctionLeavesTheWidgetInert)
{
    auto shown = MakeFunction(633, KindAnalog);
    auto changed = MakeFunction(549, KindAnalog);
    auto* widget = new TNSAnalogWidget(&Page);
    widget->SetDisplayFunctions({shown.get()});
    widget->SetControlFunctions({changed.get()});
    changed.reset();
    shown.reset();
    // The slot stays in the list and holds null, so code that walks the functions has to expect
    // that.
    EXPECT_EQ(widget->GetDisplayFunctions(), TArrayOfFunctions{nullptr});
    widget->KnobStep(1);
    widget->ValueChanged(5);
    // Becoming available must not bring back a widget that has nothing to show.
    widget->AvailabilityChanged(AvailabilityEnabled);
    EXPECT_TRUE(widget->isHidden());
    EXPECT_TRUE(Sent.empty());
    delete widget;
}

TEST_F(WidgetsTest, RebindingLeavesTheOldFunctions)
{
    auto first = MakeFunction(513, KindAnalog);
    auto second = MakeFunction(514, KindAnalog | HiddenBit);
    {
        // The inner block ends the widget's life while both functions still exist, so its removal
        // from the second one can be checked.
        TNSAnalogWidget widget(&Page);
        widget.SetFunctions({first.get()});
        widget.SetFunctions({}); // makers unbind first
        EXPECT_TRUE(first->Widgets().empty());
        widget.SetFunctions({second.get()});
        EXPECT_TRUE(first->Widgets().empty());
        EXPECT_EQ(second->Widgets().size(), 1u);
        // This comes from the HiddenBit in the descriptor; no availability change was made.
        EXPECT_TRUE(widget.isHidden());
    }
    EXPECT_TRUE(second->Widgets().empty());
}

// A held call button that goes away, or loses its function, still sends the release: the
// camera's call must not stay on.
TEST_F(WidgetsTest, AHeldCallEndsWithItsReleaseWhenTheWidgetGoes)
{
    struct Case {
        const char* name;
        std::function<void(TNSCallWidget*)> end;
    };
    const Case cases[] = {
        {"destroyed", [](TNSCallWidget* widget) { delete widget; }},
        {"unbound", [](TNSCallWidget* widget) { widget->SetFunctions({}); }},
        {"hidden", [](TNSCallWidget* widget) { widget->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sent.clear();
        auto call = MakeFunction(CallFunctionId, KindSwitch, {0, 1}, {"Call", "Call"});
        auto* widget = Bound<TNSCallWidget>(call.get());
        SendMouse(widget, QEvent::MouseButtonPress, 10);
        // When unbound, the widget has to send the 0 before it drops the function, and when
        // destroyed, before it is gone.
        c.end(widget);
        // A repeat still running after the end would add further entries behind the 0.
        Platform.Scheduler.advance(3 * TNSCallWidget::RepeatIntervalMs);
        EXPECT_EQ(Sent, (std::vector<std::int32_t>{1, 0}));
    }
}

TEST_F(WidgetsTest, CallWidgetCallsWhileHeld)
{
    auto call = MakeFunction(CallFunctionId, KindSwitch, {0, 1}, {"Call", "Call"});
    auto* widget = Bound<TNSCallWidget>(call.get());
    SendMouse(widget, QEvent::MouseButtonPress, 10);
    EXPECT_EQ(widget->Color(), QColor(255, 108, 97));
    // The press sends 1, the two intervals repeat it twice, and the release sends 0.
    Platform.Scheduler.advance(2 * TNSCallWidget::RepeatIntervalMs);
    SendMouse(widget, QEvent::MouseButtonRelease, 10);
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{1, 1, 1, 0}));
    EXPECT_NE(widget->Color(), QColor(255, 108, 97));
}

TEST_F(WidgetsTest, DiagnosticBarShowsTheLevelBetweenLimitsTakenOnce)
{
    const QColor red(255, 0, 0), green(0, 128, 0), yellow(255, 255, 0), white(Qt::white);
    struct Case {
        std::int32_t raw;
        std::int32_t status;
        QColor left, right;
    };
    // The full limit is 100 and the empty one 0, so 50 fills half of the 70 pixels: x 10 is green
    // and x 60 yellow. At the empty limit both points are red, and so they are for 65535, which is
    // not taken as full. A status of 3 leaves the bar's own colour, set to white below.
    const Case cases[] = {
        {50, 0, green, yellow}, {0, 0, red, red}, {100, 0, green, green}, {65535, 0, red, red}, {50, 3, white, white},
    };
    auto level = MakeFunction(8236, 6);
    auto full = MakeFunction(8237, 6);
    auto empty = MakeFunction(8235, 6);
    auto status = MakeFunction(8204, 6);
    full->SetRange(0, 65535);
    full->SetValue(100);
    TNSDiagBarWidget bar(&Page);
    EXPECT_EQ(bar.width(), 70);
    bar.resize(70, 30);
    bar.SetColor(white);
    bar.SetLimits(full.get(), empty.get(), status.get());
    bar.SetFunctions({level.get()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // Set before ValueChanged, so that the level is drawn with the status of this case.
        status->SetValue(c.status);
        bar.ValueChanged(c.raw);
        const QImage image = bar.grab().toImage();
        EXPECT_EQ(image.pixelColor(10, 15), c.left);
        EXPECT_EQ(image.pixelColor(60, 15), c.right);
    }
    full->SetValue(200); // the limits are taken once
    EXPECT_EQ(bar.FFullValue, 100);
    // Without the empty and status functions both limits go to 0, although the full one is given
    // and stands at 200.
    bar.SetLimits(full.get(), nullptr, nullptr);
    EXPECT_EQ(bar.FFullValue, 0);
    EXPECT_EQ(bar.FEmptyValue, 0);
}
