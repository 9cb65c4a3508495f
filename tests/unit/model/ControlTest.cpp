/*
 * Drives a control link against an in-memory device and checks what it does to a function list and
 * which requests it sends back. Test messages are built byte by byte, pushed in as if the device
 * had sent them, and the scheduler is run until they are handled, so the checks see a settled
 * state. A test notes how many messages the device has received so far and later looks only at
 * those after that mark. Time is virtual, so repeats and timeouts are reached by advancing the
 * scheduler.
 */
#include "FakeDevice.h"
#include "model/uDescriptor.h"

#include "model/uNSControl.h"

#include <gtest/gtest.h>

namespace {

// The fields go out as type, id, descriptor, a one-byte length and the value, with words high byte
// first. ValueMessage(513, 0, {9}) therefore gives the type, 02 01, 00 00, 01, 09. The length byte
// limits a value to 255 bytes.
TBuffer ValueMessage(std::uint16_t id, std::uint16_t descriptor, const TBuffer& value, std::uint8_t type = ControlValue)
{
    TBuffer payload{type};
    AppendBytes(payload, WordToBytes(id));
    AppendBytes(payload, WordToBytes(descriptor));
    payload.push_back(static_cast<std::uint8_t>(value.size()));
    AppendBytes(payload, value);
    return payload;
}

// Adds no length or count of its own, so the caller can pass a rest that is too short and use it
// as a faulty message.
TBuffer Info(std::uint16_t id, std::uint8_t type, const TBuffer& rest)
{
    TBuffer payload{ControlInfo};
    AppendBytes(payload, WordToBytes(id));
    payload.push_back(type);
    AppendBytes(payload, rest);
    return payload;
}

// After the flags come a zero and the item count, then value, text length and text for each item.
// Flags 2 with {{0, "Off"}} gives 02 00 01 00 03 'O' 'f' 'f' behind the information type.
TBuffer Labels(std::uint16_t id, std::uint8_t flags, const std::vector<std::pair<std::uint8_t, std::string>>& items)
{
    TBuffer rest{flags, 0, static_cast<std::uint8_t>(items.size())};
    for (const auto& [value, label] : items) {
        rest.push_back(value);
        rest.push_back(static_cast<std::uint8_t>(label.size()));
        AppendBytes(rest, StringToBytes(label));
    }
    return Info(id, InfoItemLabels, rest);
}

// The kind occupies the lowest bits of the descriptor word, so the bare kind is a full descriptor
// with the other fields zero, which includes "enabled".
constexpr std::uint16_t ModeDescriptor = KindMode;

// The member order matters: Link holds pointers to Device and List, and Device works on Platform's
// network, so they must be built before Link and destroyed after it.
struct ControlTest : ::testing::Test {
    VirtualPlatform Platform;
    FakeDevice Device{Platform.Network};
    TNSFunctionList List{7};
    TNSControl Link{&Device, &List};
    int Ready = 0;

    // OnReady is set before Open so that no ready report can be missed. The link is not up until
    // the pending work has run.
    ControlTest()
    {
        Link.OnReady = [this](TNSControl*) { ++Ready; };
        Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
        Platform.Scheduler.runPending();
    }
    // Delivery happens in the scheduler, so without running it here the checks would still see the
    // state before the message.
    void DeviceSends(const TBuffer& payload)
    {
        Device.SendTo(FakeDevice::ProtocolPort, ProtocolControl, payload);
        Platform.Scheduler.runPending();
    }
    // The control messages the device received, from the given position on.
    std::vector<TBuffer> Requests(std::size_t from = 0) const
    {
        std::vector<TBuffer> found;
        for (std::size_t i = from; i < Device.Received.size(); ++i)
            if (Device.Received[i].protocol == ProtocolControl)
                found.push_back(Device.Received[i].payload);
        return found;
    }
    // GetOrCreate lets the status be read without a null check, but the read may itself add the
    // function to List.
    std::int32_t Status() { return List.GetOrCreate(CameraCommId)->Value(); }
};

} // namespace

TEST_F(ControlTest, ValuesCreateAndFillFunctions)
{
    // Opening the link has already asked for the list once, without any action by the test.
    EXPECT_EQ(Requests(), std::vector<TBuffer>{{ControlListRequest}});
    // Descriptor 0x0080 means enabled, analog and 12 bits wide, so the two bytes 08 00 are read as
    // 0x800.
    DeviceSends(ValueMessage(513, 0x0080, {0x08, 0x00}));
    TNSFunctionBase* gain = List.Find(513);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->Availability(), AvailabilityEnabled);
    EXPECT_EQ(gain->Value(), 0x800);
    EXPECT_EQ(gain->FDeviceType, 2);
    EXPECT_EQ(gain->Links(), std::vector<TNSControl*>{&Link});

    // Type 5 reports are values too; three bytes are a 24-bit value; texts keep their last four bytes.
    List.GetOrCreate(600)->SetRange(0, 0x1000000);
    // SetValue clamps to the range, so the range had to be widened first; with the default one
    // 0x010203 would not survive.
    DeviceSends(ValueMessage(600, TDescriptor::Of(6, 0, 0, SizeCodedDecimal).Word(), {0x01, 0x02, 0x03}, ControlValueReport));
    EXPECT_EQ(List.Find(600)->Value(), 0x010203);
    // The text is formatted from the stored bytes, which is why the number passed to FormatValue
    // does not matter here.
    DeviceSends(ValueMessage(8275, KindText, StringToBytes("V3.2.1")));
    EXPECT_EQ(List.Find(8275)->FormatValue(0), "V3.2.1");
}

TEST_F(ControlTest, ListCompletionRequestsValueListsUntilComplete)
{
    DeviceSends({ControlListComplete}); // nothing listed yet
    EXPECT_EQ(Status(), 1);
    EXPECT_EQ(Ready, 1);
    EXPECT_FALSE(Link.InfoTimerRunning());

    // 1026 arrives before 986, yet the requests are expected with 986 first: they follow the ids,
    // not the order of arrival. Function 513 is analog and has no labels to ask for.
    DeviceSends(ValueMessage(1026, ModeDescriptor, {1}));
    DeviceSends(ValueMessage(986, ModeDescriptor, {0}));
    DeviceSends(ValueMessage(513, 0, {9}));
    const std::size_t before = Device.Received.size();
    DeviceSends({ControlListComplete});
    // The id follows the message type high byte first: 03 DA is 986 and 04 02 is 1026.
    const TBuffer request986 = {ControlInfoRequest, 0x03, 0xDA, 2, 1, 1, 0};
    const TBuffer request1026 = {ControlInfoRequest, 0x04, 0x02, 2, 1, 1, 0};
    EXPECT_EQ(Requests(before), (std::vector<TBuffer>{request986, request1026}));
    // No labels have arrived from the device at this point, so the text "Config" is supplied by
    // the program itself.
    TNSFunctionBase* config = List.Find(ColorCorrectorConfigId);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->FormatValue(0), "Config");
    EXPECT_EQ(config->Kind(), KindMode);

    // Replace (2), append (0), then replace and complete (6).
    DeviceSends(Labels(1026, 2, {{0, "Off"}}));
    DeviceSends(Labels(1026, 0, {{1, "On"}}));
    EXPECT_EQ(List.Find(1026)->FTexts, (std::vector<std::string>{"Off", "On"}));
    // The 4 within 6 marks the labels as complete. That sets FInfoComplete and takes the function
    // out of the repeated requests.
    DeviceSends(Labels(1026, 6, {{0, "Auto"}, {1, "Manual"}}));
    EXPECT_EQ(List.Find(1026)->FTexts, (std::vector<std::string>{"Auto", "Manual"}));
    EXPECT_TRUE(List.Find(1026)->FInfoComplete);

    // Only the incomplete list is asked for again; then nothing is, and the timer stops.
    const std::size_t mark = Device.Received.size();
    // Four seconds cover exactly one round of repeats, as the single request shows.
    Platform.Scheduler.advance(4000);
    EXPECT_EQ(Requests(mark), std::vector<TBuffer>{request986});
    DeviceSends(Labels(986, 6, {{0, "Standard"}}));
    Platform.Scheduler.advance(4000);
    EXPECT_FALSE(Link.InfoTimerRunning());
}

TEST_F(ControlTest, InformationRequestsAndUnits)
{
    const std::size_t mark = Device.Received.size();
    // Three listed values, 3, 7 and 255, lead to three separate requests, each ending in the value
    // it asks about. The request for 255 carries a 2 where the others carry a 1.
    DeviceSends(Info(1026, InfoItemValues, {3, 0, 3, 7, 255}));
    // A changed list is answered with the same label request that list completion sends, without
    // waiting for the timer.
    DeviceSends(Info(1026, InfoListChanged, {}));
    // A function of the unit kind asks for its unit as soon as its value arrives; no list
    // completion is needed. 02 E3 is 739.
    DeviceSends(ValueMessage(739, TDescriptor::Of(KindUnit, 0, 0, SizeWord).Word(), {0x00, 0x2A}));
    EXPECT_EQ(Requests(mark), (std::vector<TBuffer>{
                                  {ControlInfoRequest, 0x04, 0x02, 2, 3, 1, 0, 3},
                                  {ControlInfoRequest, 0x04, 0x02, 2, 7, 1, 0, 7},
                                  {ControlInfoRequest, 0x04, 0x02, 2, 255, 2, 0, 255},
                                  {ControlInfoRequest, 0x04, 0x02, 2, 1, 1, 0},
                                  {ControlInfoRequest, 0x02, 0xE3, 5, 0},
                              }));
    // The unit code 00 10 is followed by the text length 1 and the text "C". The stored value
    // 0x002A is 42, shown as "42.0 C".
    DeviceSends(Info(739, InfoUnit, {0, 0, 1, 0x00, 0x10, 1, 'C'}));
    EXPECT_EQ(List.Find(739)->FUnit, "C");
    EXPECT_EQ(List.Find(739)->FUnitCode, 0x10);
    EXPECT_EQ(List.Find(739)->FormatValue(0), "42.0 C");
}

TEST_F(ControlTest, FaultyMessagesAbortOnlyTheLinkAndHideTheFunctions)
{
    // The payloads fail at different places: an unknown type, an end in the middle of a field, or
    // a count or length that promises more than follows. The label case, for example, announces
    // nine characters and brings two.
    const struct {
        const char* what;
        TBuffer payload;
    } cases[] = {
        {"unknown information type", Info(513, 2, {})},
        {"unknown message type", {9}},
        {"empty message", {}},
        {"truncated value", {ControlValue, 0x02, 0x01, 0x00}},
        {"value longer than the message", {ControlValue, 0x02, 0x01, 0x00, 0x00, 4, 1}},
        {"label past the message", {ControlInfo, 0x04, 0x02, InfoItemLabels, 6, 0, 1, 0, 9, 'O', 'f'}},
        {"truncated item values", Info(1026, InfoItemValues, {3, 0, 1})},
        {"truncated unit", Info(739, InfoUnit, {0, 0, 1, 0x00})},
    };
    for (const auto& c : cases) {
        // Each round first builds a live link with a visible function, so that the hidden state
        // checked below can only come from the faulty message.
        DeviceSends(ValueMessage(513, 0, {9}));
        DeviceSends({ControlListComplete});
        ASSERT_EQ(Status(), 1) << c.what;
        DeviceSends(c.payload);
        DeviceSends({ControlListComplete}); // completes an empty frame; never handled on a dead link
        EXPECT_FALSE(Link.IsConnected()) << c.what;
        EXPECT_EQ(Status(), 0) << c.what;
        EXPECT_EQ(List.Find(513)->Availability(), AvailabilityHidden) << c.what;
        EXPECT_TRUE(List.Find(513)->Links().empty()) << c.what;
        // After an abort on this side the link waits for an announcement, unlike after a
        // disconnect sent by the device.
        EXPECT_TRUE(Link.Waiting()) << c.what;
        Device.Announce(); // the next announcement opens the link again
        Platform.Scheduler.runPending();
        // This must stop the test, because the next case needs an open link to mean anything.
        ASSERT_TRUE(Link.IsConnected()) << c.what;
    }
}

TEST_F(ControlTest, ADeviceThatEndsTheLinkIsShownLostAtOnceAndMayReconnect)
{
    DeviceSends(ValueMessage(513, 0, {9}));
    DeviceSends({ControlListComplete});
    ASSERT_EQ(Status(), 1);
    // This is a regular end of the link through the connect protocol, not a faulty message, but
    // the functions must be hidden just the same.
    Device.SendTo(FakeDevice::ProtocolPort, ProtocolConnect, {ConnectDisconnect, 1});
    Platform.Scheduler.runPending();
    EXPECT_FALSE(Link.IsConnected());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(List.Find(513)->Availability(), AvailabilityHidden);
    EXPECT_TRUE(List.Find(513)->Links().empty()); // writes no longer go to a link that is gone
    // The link is not waiting here, and still the next announcement opens it again.
    EXPECT_FALSE(Link.Waiting());
    Device.Announce();
    Platform.Scheduler.runPending();
    EXPECT_TRUE(Link.IsConnected());
}
