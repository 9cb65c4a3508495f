/*
 * Checks functions from the inside out: first their values, texts and notifications without any
 * link, then the list that owns them, then the bytes their writes put on a control link to an
 * in-memory device. The last tests cover the descriptor word and the label lookup on which the
 * others build. Model hooks and acknowledged alarms are shared by the whole process, so a test
 * that fills them also empties them. Step acceleration depends on time, which the tests move by
 * hand.
 */
#include "FakeDevice.h"
#include "model/uDescriptor.h"

#include "model/uNSControl.h"
#include "model/uNSFunctions.h"

#include <gtest/gtest.h>

namespace {

// Writes the callbacks as lines into one log, so a test can check their order across the different
// kinds of change and not just their number.
class RecordingWidget : public TNSWidgetBase {
public:
    void ValueChanged(std::int32_t value) override { Log.push_back("value " + std::to_string(value)); }
    void AvailabilityChanged(std::uint8_t a) override { Log.push_back("availability " + std::to_string(a)); }
    void ReadWriteChanged(std::uint8_t a) override { Log.push_back("access " + std::to_string(a)); }
    void AlarmChanged(std::uint8_t a) override { Log.push_back("alarm " + std::to_string(a)); }
    void ForgetFunction(TNSFunctionBase*) override { Log.push_back("forget"); }
    std::vector<std::string> Log;
};

// Access and alarm stay zero; tests that need them build the word with TDescriptor directly.
std::uint16_t Descriptor(std::uint8_t kind, std::uint8_t sizeCode, bool relative = false)
{
    return TDescriptor::Of(kind, AvailabilityEnabled, relative ? 1 : 0, sizeCode).Word();
}

} // namespace

TEST(Functions, NewFunctionIsHiddenAnalogAndNamedFromTheMenu)
{
    TNSFunctionEx3 f(513, 4);
    EXPECT_EQ(f.Availability(), AvailabilityHidden);
    EXPECT_EQ(f.Kind(), KindAnalog);
    EXPECT_EQ(f.Value(), 0);
    EXPECT_EQ(f.Min(), 0);
    EXPECT_EQ(f.Max(), 99);
    EXPECT_EQ(f.FName, "Red");
    EXPECT_EQ(f.System(), 4);
    // The flag starts set, and MarkAllUnavailable sets it again, as the list test below checks.
    EXPECT_TRUE(f.FForceNotify);
}

TEST(Functions, DisplayConversionAndClamping)
{
    TNSFunctionEx3 f(600, 1);
    // Display 0 to 99 is spread over raw 0 to 254. Raw 255 does not get a step of its own; it
    // shows 99 as well.
    EXPECT_EQ(f.ToRaw(99), 254);
    EXPECT_EQ(f.ToDisplay(254), 99);
    EXPECT_EQ(f.ToDisplay(255), 99);
    // Raw values outside the scale are moved to its nearer end, not rejected or wrapped: 300 is
    // stored as 254 and -5 as 0.
    const struct {
        std::int32_t raw, stored;
    } cases[] = {{300, 254}, {-5, 0}, {128, 128}};
    for (const auto& c : cases) {
        f.SetValue(c.raw);
        EXPECT_EQ(f.Value(), c.stored) << c.raw;
    }
    // SetValue also rewrites the data bytes, one byte for an 8-bit function.
    EXPECT_EQ(f.FData, TBuffer{128});
    f.SetDescriptor(Descriptor(KindAnalog, Size12Bit));
    // 0x0ABC is 2748, far above 254, and is kept: the raw limit grows with the size code. The data
    // now takes two bytes, high byte first.
    f.SetValue(0x0ABC);
    EXPECT_EQ(f.FData, (TBuffer{0x0A, 0xBC}));
}

TEST(Functions, FormatValueByKind)
{
    // Analog and mode rows format the raw number; text and unit rows read the data bytes. Raw 100
    // on a range of -99 to 99 is 100 * 198 / 254 = 77 without its fraction, and 77 - 99 gives -22.
    // "dB" joins the number directly, other units get a blank. The last row shows the current
    // value 42 and ignores the raw 7.
    const struct {
        std::uint16_t descriptor;
        TBuffer data;
        std::uint8_t decimals;
        std::string unit;
        std::int32_t range; // symmetric display range when not 0
        std::int32_t raw;
        std::string text;
    } cases[] = {
        {Descriptor(KindAnalog, SizeByte), {}, 0, "", 0, 13, "05"},
        {Descriptor(KindAnalog, SizeByte), {}, 0, "", 99, 0x1FF, "99"}, // masked to 8 bits
        {Descriptor(KindAnalog, SizeByte), {}, 0, "", 99, 100, "-22"},
        {Descriptor(KindMode, SizeByte), {}, 0, "", 0, 1, "On"},
        {Descriptor(KindMode, SizeByte), {}, 0, "", 0, 9, "9"},
        {Descriptor(KindText, SizeByte), {'C', 'X', '-', '9', '0'}, 0, "", 0, 0, "CX-90"},
        {Descriptor(KindUnit, SizeCodedDecimal), {0x80, 0x5E}, 2, "dB", 0, 0, "-0.05dB"},
        {Descriptor(KindUnit, SizeCodedDecimal), {0x80, 0x5E}, 2, "%", 0, 0, "-0.05 %"},
        {Descriptor(KindUnit, SizeByte), {0x00, 0xFF}, 0, "C", 0, 0, "-1 C"},
        {Descriptor(KindUnit, Size12Bit), {0x04, 0xD2}, 3, "m", 0, 0, "1234 m"},
        {Descriptor(KindUnit, SizeWord), {0x00, 0x7B}, 3, "dB", 0, 0, "123.0dB"},
        {Descriptor(KindUnit, SizeWord), {0xFF, 0xF6}, 3, "dB", 0, 0, "-10.000dB"}, // negatives keep their decimals
        {Descriptor(6, SizeByte), {}, 0, "", 0, 7, "42"},
    };
    for (const auto& c : cases) {
        TNSFunctionEx3 f(600, 1);
        f.SetDescriptor(c.descriptor);
        if (c.range)
            f.SetRange(-c.range, c.range);
        // Only 0 and 1 have labels, which is why the mode row with raw 9 falls back to the bare
        // number.
        f.AddItems({0, 1}, {"Off", "On"});
        f.SetValue(42);
        // This must come after SetValue, which would otherwise overwrite the bytes the row wants
        // to see formatted.
        f.FData = c.data;
        f.FDecimals = c.decimals;
        f.FUnit = c.unit;
        EXPECT_EQ(f.FormatValue(c.raw), c.text) << c.text;
    }
}

TEST(Functions, WidgetsHearChangesAndForgetDestroyedFunctions)
{
    RecordingWidget widget;
    {
        // The function lives in an inner block and the widget outside it, so the destructor's
        // "forget" can still be logged. Without that call a widget would keep a pointer to a
        // destroyed function.
        TNSFunctionEx3 f(600, 1);
        f.AddWidget(&widget);
        // One descriptor changes three properties, and they are reported singly: availability,
        // access, then alarm. Adding the widget reports nothing by itself.
        f.SetDescriptor(TDescriptor::Of(KindAnalog, 0, 0, SizeByte, 1).With(TDescriptor::Alarm, 1).Word());
        f.SetValue(10);
    }
    EXPECT_EQ(widget.Log, (std::vector<std::string>{"availability 0", "access 1", "alarm 1", "value 10", "forget"}));
}

TEST(Functions, CommFunctionAlarmFollowsConnectionLoss)
{
    TNSCommFunction status(CameraCommId, 3);
    std::vector<std::uint8_t> alarms;
    status.OnAlarm = [&](TNSFunctionBase* f) { alarms.push_back(f->Alarm()); };
    status.SetValue(1); // 0 -> 1 clears (and, first time, notifies)
    status.SetValue(1);
    status.SetValue(0); // 1 -> 0 raises
    status.SetValue(0);
    // Four calls give two alarm reports, because repeating the same value is silent.
    EXPECT_EQ(alarms, (std::vector<std::uint8_t>{0, 1}));

    // An alarm key combines system and function id. When system 3 connects again, its
    // acknowledgement is dropped, and the one for system 4 with the same id must stay.
    AcknowledgedAlarms().Add(AlarmKey(3, CameraCommId));
    AcknowledgedAlarms().Add(AlarmKey(4, CameraCommId));
    status.SetValue(1);
    EXPECT_FALSE(AcknowledgedAlarms().Contains(AlarmKey(3, CameraCommId)));
    EXPECT_TRUE(AcknowledgedAlarms().Contains(AlarmKey(4, CameraCommId)));
    // The set is global; the entry for system 4 would otherwise leak into other tests.
    AcknowledgedAlarms().Clear();
}

TEST(Functions, DiagnoseAlarmsAreBroadcastAndCallIsReported)
{
    std::vector<int> codes;
    std::vector<std::pair<int, bool>> calls;
    // These lambdas refer to locals of this test, so the hooks must be emptied before it ends.
    ModelHooks().BroadcastStateChange = [&](int code) { codes.push_back(code); };
    ModelHooks().SetCall = [&](std::int32_t system, bool on) { calls.emplace_back(system, on); };
    {
        TNSFunctionEx3 cable(1060, 2);
        int monitored = 0;
        cable.OnMonitor = [&](TNSFunctionBase*) { ++monitored; };
        cable.SetAlarm(1);
        cable.SetAlarm(0);
        cable.SetValue(3);
        EXPECT_EQ(monitored, 1);
        TNSFunctionEx3 gain(513, 2);
        // Function 513 raises an alarm too, but the expected codes hold just the 1 and 2 from
        // 1060: alarms of ordinary functions are not broadcast.
        gain.SetAlarm(1);
        TNSFunctionEx3 call(CallFunctionId, 2);
        call.SetValue(1);
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 2}));
    // The report for call on is preceded by one for off, although the test only sets 1. Code
    // behind this hook has to accept such an off report.
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{2, false}, {2, true}}));
    ModelHooks() = {};
}

TEST(FunctionList, PagedSlotsCreateFindReplaceAndVisitInOrder)
{
    TNSFunctionList list(9);
    EXPECT_EQ(list.Find(65535), nullptr);
    // 65535 and 0 are the ends of the id range. The higher one is created first, so the ascending
    // visit below cannot be explained by the order of creation.
    TNSFunctionBase* last = list.GetOrCreate(65535);
    TNSFunctionBase* first = list.GetOrCreate(0);
    // A second request gives the same pointer, even after another function was added, so pointers
    // may be held while a function stays in the list.
    EXPECT_EQ(list.GetOrCreate(65535), last);
    EXPECT_EQ(last->System(), 9);
    // The slot was empty, so Replace also serves to insert.
    list.Replace(300, std::make_unique<TNSCommFunction>(300, 9));
    std::vector<std::uint16_t> ids;
    list.ForEach([&](TNSFunctionBase* f) { ids.push_back(f->Id()); });
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 300, 65535}));
    // Replacing with null empties the slot and destroys the function; the pointer held in first
    // must not be used after this.
    list.Replace(0, nullptr);
    EXPECT_EQ(list.Find(0), nullptr);
    EXPECT_EQ(list.Count(), 2u);
    (void)first;

    // Marking unavailable hides functions, except connection status functions, which go to "No".
    list.Find(300)->SetValue(1);
    // Enables the function first, so that hiding it is a real change.
    last->SetDescriptor(Descriptor(KindAnalog, SizeByte));
    list.MarkAllUnavailable();
    EXPECT_EQ(list.Find(300)->Value(), 0);
    EXPECT_EQ(last->Availability(), AvailabilityHidden);
    EXPECT_TRUE(last->FForceNotify);
}

// The stamp moves only when a function enters a list, and never to a value another list had.
TEST(FunctionList, StampMovesWhenAFunctionEnters)
{
    TNSFunctionList list(1);
    TNSFunctionList other(2);
    EXPECT_EQ(list.Stamp(), 0u);
    list.GetOrCreate(513);
    const std::uint64_t created = list.Stamp();
    EXPECT_NE(created, 0u);
    // Asking for a function that exists, changing its value and clearing an empty slot bring
    // nothing new into the list, so the stamp must stay.
    list.GetOrCreate(513);
    list.Find(513)->SetValue(5);
    list.Replace(600, nullptr);
    EXPECT_EQ(list.Stamp(), created);
    other.GetOrCreate(513);
    // Slot 513 was already taken, but a different object enters it. The stamp has to move, or a
    // pointer kept under the old stamp would pass as current.
    list.Replace(513, std::make_unique<TNSCommFunction>(513, 1));
    EXPECT_NE(list.Stamp(), created);
    EXPECT_NE(list.Stamp(), other.Stamp());
}

namespace {

// A function bound to a control link that is up with the in-memory device.
struct WriteFixture : ::testing::Test {
    VirtualPlatform Platform;
    FakeDevice Device{Platform.Network};
    TNSFunctionList List{1};
    TNSControl Link{&Device, &List};

    // The link must be up before a test writes, since the checks look at what the device received.
    WriteFixture()
    {
        Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
        Platform.Scheduler.runPending();
    }
    // Repeated calls work on the same function, 612, and only change its descriptor. Without
    // AddLink, SendValue would have no link to send through.
    TNSFunctionBase* Function(std::uint16_t descriptor)
    {
        TNSFunctionBase* f = List.GetOrCreate(612);
        f->SetDescriptor(descriptor);
        f->AddLink(&Link);
        return f;
    }
    // The value bytes of every write the device received.
    std::vector<TBuffer> Writes()
    {
        Platform.Scheduler.runPending();
        std::vector<TBuffer> values;
        // Six bytes precede the value: the type, two for the id, two for the descriptor and the
        // length.
        for (const auto& m : Device.Received)
            if (m.protocol == ProtocolControl && m.payload[0] == ControlWrite)
                values.emplace_back(m.payload.begin() + 6, m.payload.end());
        return values;
    }
};

} // namespace

TEST_F(WriteFixture, AbsoluteWritesCarryTheDescriptorAndTheValueWidth)
{
    // 612 goes out as 02 64. The descriptor is 0x0880 with its alarm bit, but 0x0080 is sent,
    // followed by the length 2 and the value 01 23.
    Function(TDescriptor::Of(KindAnalog, 0, 0, Size12Bit).With(TDescriptor::Alarm, 1).Word())->SendValue(0x123);
    Platform.Scheduler.runPending();
    const TBuffer& write = Device.Received.back().payload;
    EXPECT_EQ(write, (TBuffer{ControlWrite, 0x02, 0x64, 0x00, 0x80, 2, 0x01, 0x23})); // the alarm bit is not sent
    List.Find(612)->SetResolution(SizeCodedDecimal);
    List.Find(612)->SendValue(5);
    // The single write counted here is the one from before the change of resolution.
    EXPECT_EQ(Writes().size(), 1u); // coded decimal values are never written
}

TEST_F(WriteFixture, RelativeStepsAreAccelerated)
{
    TNSFunctionBase* f = Function(Descriptor(KindAnalog, Size12Bit, true));
    for (int i = 0; i < 20; ++i)
        f->SendValue(10);
    // 0xFE is read as a signed step of -2. Times 4 that is -8, sent as the 12-bit number 4096 - 8
    // = 4088, or 0F F8.
    f->SendValue(0xFE); // the first step down clears the window: gain 4
    std::vector<int> steps;
    for (const TBuffer& w : Writes())
        steps.push_back(BytesToWord(w[0], w[1]));
    std::vector<int> expected;
    // The gain starts at 4, becomes 8 with the eighth step of 10 and 16 with the fifteenth, which
    // gives 40, 80 and 160.
    for (int i = 0; i < 20; ++i)
        expected.push_back(i < 7 ? 40 : i < 14 ? 80 : 160);
    expected.push_back(4096 - 8);
    EXPECT_EQ(steps, expected);

    // Half a second later the window is empty again.
    Platform.Scheduler.advance(500);
    f->SendValue(0xFE);
    EXPECT_EQ(Writes().back(), (TBuffer{0x0F, 0xF8}));

    // Steps turned after a pause start slow again, steps spread over time count only as far as
    // the last half second reaches.
    for (int i = 0; i < 20; ++i)
        f->SendValue(10);
    Platform.Scheduler.advance(500);
    f->SendValue(10);
    EXPECT_EQ(Writes().back(), (TBuffer{0x00, 40}));
    Platform.Scheduler.advance(500);
    // At 50 ms between steps the twenty steps last a whole second, so the earlier half has left
    // the window when the last step is sent.
    for (int i = 0; i < 20; ++i) {
        f->SendValue(10);
        Platform.Scheduler.advance(50);
    }
    EXPECT_EQ(Writes().back(), (TBuffer{0x00, 80})); // ten steps of 10 in the window: gain 8, not 16

    // 8-bit relative functions send the step as it is.
    f->SetResolution(SizeByte);
    // 0xFD is -3 as a signed byte and goes out unchanged: no gain is applied and nothing is
    // widened to 12 bits.
    f->SendValue(0xFD);
    EXPECT_EQ(Writes().back(), TBuffer{0xFD});
}

TEST(Descriptor, EachFieldHasItsPlaceInTheWord)
{
    const struct {
        TDescriptor::TField field;
        std::uint8_t value;
        std::uint16_t word;
    } cases[] = {
        {TDescriptor::Kind, KindUnit, 0x0005},          {TDescriptor::Availability, AvailabilityHidden, 0x0020},
        {TDescriptor::Relative, 1, 0x0040},             {TDescriptor::SizeCode, SizeCodedDecimal, 0x0180},
        {TDescriptor::Access, AccessReadOnly, 0x0200},  {TDescriptor::Alarm, 1, 0x0800},
        {TDescriptor::Kind, 0x1F, 0x000F}, // wider than its field: cut to it
    };
    // Starting from an empty word shows that a field sets no bits outside its place; starting from
    // 0xFFFF shows that clearing it does not touch its neighbours.
    for (const auto& c : cases) {
        const TDescriptor d = TDescriptor().With(c.field, c.value);
        EXPECT_EQ(d.Word(), c.word) << int(c.field);
        // Clearing a field clears exactly its bits: the others stay.
        const std::uint16_t fieldBits = TDescriptor().With(c.field, 0xFF).Word();
        // The field's own bits were found by writing 0xFF, which is cut to the width of the field.
        EXPECT_EQ(TDescriptor(0xFFFF).With(c.field, 0).Word(), 0xFFFF & ~fieldBits) << int(c.field);
        EXPECT_EQ(fieldBits & c.word, c.word) << int(c.field);
    }
    const TDescriptor full = TDescriptor::Of(KindUnit, AvailabilityDisabled, 1, SizeWord, AccessReadOnly).With(TDescriptor::Alarm, 1);
    // Kind 5, availability 0x10, relative 0x40, size 0x100, access 0x200 and alarm 0x800 add up to
    // 0x0B55.
    EXPECT_EQ(full.Word(), 0x0B55);
    EXPECT_EQ(full.Get(TDescriptor::SizeCode), SizeWord);
    EXPECT_EQ(full.Get(TDescriptor::Availability), AvailabilityDisabled);
}

TEST(ValueLabels, LabelsAndValuesLookUpBothWays)
{
    TNSFunctionBase f(1224, 1);
    // The values have gaps on purpose: a label belongs to its value and not to its position in the
    // list.
    f.AddItems({0, 3, 7}, {"Off", "Slow", "Fast"});
    EXPECT_EQ(f.LabelOf(3), "Slow");
    // A value between two known ones gets no label, not the nearest. An empty result is needed for
    // "not found" because 0 is itself a valid value.
    EXPECT_EQ(f.LabelOf(4), std::nullopt);
    EXPECT_EQ(f.ValueOfLabel("Fast"), 7);
    EXPECT_EQ(f.ValueOfLabel("fast"), std::nullopt); // labels are the device's texts, exactly
}
