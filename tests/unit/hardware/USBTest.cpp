/*
 * Checks the parser that turns HID report descriptors into value capabilities, and the TUSB layer
 * that finds boards, splits their reports into elements and talks to I2C chips through a bridge.
 * The parser tests are tables of descriptor bytes and expected results. The device tests prepare a
 * fake board, plug it in, start TUSB and then look at both ends: the events collected from
 * OnInputChange and the reports the board received. Input and temperatures come from read threads
 * and reach the handlers when WaitUntil pumps the scheduler, so a test has to wait before it
 * compares them.
 */
#include "USBFixture.h"
#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

namespace {

using platform::HidReportType;
using platform::HidValueCaps;

// ---- Report descriptors ----------------------------------------------------------------------

// The boot-protocol keyboard every PC keyboard offers: modifier bits, a reserved byte and a key array in,
// five LED bits out. Bits and arrays are buttons, so it has no value fields.
const TReportBytes Keyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
                               0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
                               0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
                               0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// A three-button wheel mouse: button bits and padding, then X, Y and wheel as signed relative bytes.
const TReportBytes Mouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00,
                            0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30,
                            0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0};

// A game pad in report 3: signed X and Y inside push/pop, a usage range Z..Rz, and a button
// given as an extended usage (page 9, usage 1).
const TReportBytes GamePad = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0xA4,
                              0x15, 0x81, 0x25, 0x7F, 0x09, 0x30, 0x09, 0x31, 0x95, 0x02, 0x81, 0x02, 0xB4, 0x19, 0x32, 0x29,
                              0x35, 0x95, 0x04, 0x81, 0x02, 0x0B, 0x01, 0x00, 0x09, 0x00, 0x95, 0x01, 0x81, 0x02, 0xC0};

// An 8-bit data variable from 0 to 255.
HidValueCaps Value(std::uint16_t page, std::uint16_t usage, std::uint8_t reportId, std::uint16_t count, std::uint16_t dataIndex,
                   std::uint16_t stringIndex = 0)
{
    // BitField 2 is the HID flag for a variable, absolute value. Fields not named here, such as
    // IsRange and UsageMax, keep their defaults.
    return {.UsagePage = page,
            .ReportID = reportId,
            .BitField = 2,
            .BitSize = 8,
            .ReportCount = count,
            .LogicalMin = 0,
            .LogicalMax = 255,
            .Usage = usage,
            .StringIndex = stringIndex,
            .DataIndex = dataIndex};
}

// Works on its own copy and narrows the range to -127 to 127. In bitField, 2 is an absolute value
// and 6 (2 + 4) a relative one, as the mouse sends.
HidValueCaps Signed(HidValueCaps caps, std::uint16_t bitField)
{
    caps.LogicalMin = -127;
    caps.LogicalMax = 127;
    caps.BitField = bitField;
    return caps;
}

TEST(HidReportDescriptor, DescribesRealDevices)
{
    // Usages 0x32 to 0x35 stay one entry with a count of 4. They take data indexes 2 to 5, so the
    // button after them has index 6. The pop in front of them restores the limits 0 to 255, which
    // is why this entry is not Signed.
    HidValueCaps range = Value(0x01, 0x32, 3, 4, 2);
    range.IsRange = true;
    range.UsageMax = 0x35;
    const struct {
        const char* name;
        const TReportBytes& bytes;
        std::uint16_t usagePage, usage;
        bool numbered;
        // Input, output and feature lengths in bytes, with one byte for the report id even if the
        // device has none. The keyboard's input is 1 + 1 + 6 = 8 bytes, so 9; its LEDs and their
        // padding fill one byte, so 2. With several reports the longest counts: the control
        // surface has 6 and 64 input bytes, so 65. A type without reports has length 0.
        std::array<std::uint16_t, 3> lengths;
        std::vector<HidValueCaps> inputs, outputs;
    } cases[] = {
        {"keyboard", Keyboard, 0x01, 0x06, false, {9, 2, 0}, {}, {}},
        {"mouse",
         Mouse,
         0x01,
         0x02,
         false,
         {5, 0, 0},
         {Signed(Value(0x01, 0x30, 0, 1, 1), 6), Signed(Value(0x01, 0x31, 0, 1, 2), 6), Signed(Value(0x01, 0x38, 0, 1, 3), 6)},
         {}},
        {"game pad",
         GamePad,
         0x01,
         0x05,
         true,
         {8, 0, 0},
         {Signed(Value(0x01, 0x30, 3, 1, 0), 2), Signed(Value(0x01, 0x31, 3, 1, 1), 2), range, Value(0x09, 0x01, 3, 1, 6)},
         {}},
        {"control surface",
         panel::Descriptor,
         0xFF00,
         0x01,
         true,
         {65, 65, 0},
         {Value(0xFF00, 2, 1, 6, 0, 4), Value(0xFFC0, 1, 6, 64, 0)},
         {Value(0xFF00, 3, 2, 4, 0, 5), Value(0xFF00, 4, 3, 4, 0, 5), Value(0xFF00, 5, 4, 1, 0), Value(0xFFC0, 2, 5, 64, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto caps = platform::ParseHidReportDescriptor(c.bytes, &error);
        // The ASSERT ends the test on a refused descriptor, since the lines below dereference the
        // result.
        ASSERT_TRUE(caps) << error;
        EXPECT_EQ(caps->UsagePage, c.usagePage);
        EXPECT_EQ(caps->Usage, c.usage);
        EXPECT_EQ(caps->NumberedReports, c.numbered);
        EXPECT_EQ(caps->ReportByteLength, c.lengths);
        EXPECT_EQ(caps->Values(HidReportType::Input), c.inputs);
        EXPECT_EQ(caps->Values(HidReportType::Output), c.outputs);
        EXPECT_TRUE(caps->Values(HidReportType::Feature).empty());
    }
}

TEST(HidReportDescriptor, RefusesMalformedDescriptors)
{
    // Each entry breaks one rule. In the first, 0x26 announces two data bytes and one follows; the
    // third pops twice after one push. The size limits must hold for the product as well: 256 bits
    // times 12288 is 393216 bytes, far beyond 16384. The last is one byte over the descriptor
    // limit.
    const struct {
        const char* name;
        TReportBytes bytes;
    } cases[] = {
        {"item cut short", {0x05, 0x01, 0x26, 0xFF}},
        {"long item", {0xFE, 0x02, 0x00, 0x11, 0x22}},
        {"pop without push", {0xA4, 0xB4, 0xB4}},
        {"pushes without end", TReportBytes(17, 0xA4)},
        {"end without collection", {0xA1, 0x01, 0xC0, 0xC0}},
        {"collection not closed", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}},
        {"report id 0", {0x85, 0x00}},
        {"report count 65535", {0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02}},
        {"report size of 4096 bits", {0x76, 0x00, 0x10, 0x95, 0x01, 0x81, 0x02}},
        {"report beyond 16384 bytes", {0x76, 0x00, 0x01, 0x96, 0x00, 0x30, 0x81, 0x02}},
        {"descriptor beyond 4096 bytes", TReportBytes(4097, 0x00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, so a message from an earlier one cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(platform::ParseHidReportDescriptor(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Only a hidraw node is read or written: any other path, a device file included, is refused.
TEST(Hidraw, OpensNothingButHidDevices)
{
    platform::HidrawController controller;
    // The first path exists and can be opened, so it must be refused for what it is. The second
    // has a fitting name but no device behind it. Refusal is a null pointer, not an exception.
    for (const char* path : {"/dev/null", "/nonexistent/hidraw0", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(controller.open(path), nullptr);
    }
}

// ---- The control surface -----------------------------------------------------------------------

struct InputEvent {
    int reportId, index, value;
    bool operator==(const InputEvent&) const = default;
};

// GoogleTest prints events with this when a comparison fails. It has to be in the namespace of
// InputEvent to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const InputEvent& e)
{
    return out << "{report " << e.reportId << ", index " << e.index << ", value " << e.value << "}";
}

// A bridge request to an I2C address: bytes to write, bytes to read, first data byte.
struct BridgeRequest {
    int written, toRead, firstByte;
    bool operator==(const BridgeRequest&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BridgeRequest& r)
{
    return out << "{write " << r.written << ", read " << r.toRead << ", first " << r.firstByte << "}";
}

// Each byte equals its own offset, so a value read back tells where it came from. The counter is
// one byte wide and starts again at 0 after 255.
TReportBytes Counting(std::size_t count)
{
    TReportBytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    return bytes;
}

class USB : public ::testing::Test, protected USBFixture {
protected:
    std::vector<InputEvent> Events;

    void Start()
    {
        Usb = std::make_unique<TUSB>();
        // Copies the numbers instead of keeping the pointer, because the element's value changes
        // with later reports.
        Usb->OnInputChange = [this](TUSBInput* e) { Events.push_back({e->ReportId(), e->Index(), e->Value()}); };
    }
    void StartWithPanel()
    {
        Controller.Plug(Panel);
        Start();
        ASSERT_NE(Usb->PanelDevice(), nullptr);
    }

    // Searches everything collected so far, so an event that has already arrived counts and others
    // around it do no harm.
    bool WaitForEvent(const InputEvent& event)
    {
        return WaitUntil([&] { return std::find(Events.begin(), Events.end(), event) != Events.end(); });
    }

    std::vector<BridgeRequest> RequestsTo(std::uint8_t address) const
    {
        std::vector<BridgeRequest> requests;
        // Byte 0 is the report id, so the address is at 1, the two lengths at 2 and 3 and the data
        // from 4 on. Filtering by address keeps the temperature polling, which uses the same
        // bridge, out of the other tests' results.
        for (const auto& r : Panel->Outputs(panel::BridgeRequestReport))
            if (r[1] == address)
                requests.push_back({r[2], r[3], r[4]});
        return requests;
    }
};

TEST_F(USB, DescribesThePanelAsElements)
{
    StartWithPanel();
    TUSBDevice& device = *Usb->PanelDevice();

    EXPECT_EQ(device.VendorName(), "Velmora");
    EXPECT_EQ(device.UsagePage(), 0xFF00);
    EXPECT_EQ(device.InputReportLength(), 65);
    EXPECT_EQ(device.OutputReportLength(), 65);
    EXPECT_TRUE(device.HasI2CBridge());
    EXPECT_EQ(device.I2CCommandId(), panel::BridgeRequestReport);
    EXPECT_EQ(device.I2CReplyId(), panel::BridgeReplyReport);

    // The knobs first (report 1), each at its own byte, then the bridge reply (report 6).
    ASSERT_EQ(device.Inputs().size(), 6u + 64u);
    // One capability with a count of 6 becomes six elements, one for each byte. Index counts from
    // 0 behind the report id, so knob k is byte k + 1 of the raw report.
    for (int k = 0; k < 6; ++k) {
        const TUSBInput& knob = *device.Inputs()[k];
        EXPECT_EQ(knob.ReportId(), panel::KnobReport);
        EXPECT_EQ(knob.Index(), k);
        EXPECT_EQ(knob.Caps().DataIndex, k);
        EXPECT_EQ(knob.ByteSize(), 1);
        EXPECT_EQ(knob.IndexedName(), "Knob " + std::to_string(k));
    }
    EXPECT_EQ(device.Inputs()[6]->ReportId(), panel::BridgeReplyReport);

    // The knob mapping finds displays and lamp by the output elements 0, 4 and 8.
    ASSERT_EQ(device.Outputs().size(), 4u + 4u + 1u + 64u);
    // The order is four bytes for each display (0 to 3 and 4 to 7), the lamp at 8 and the bridge
    // request from 9 on. The size check above keeps these indexes inside the list.
    EXPECT_EQ(device.Outputs()[0]->ReportId(), panel::Display0Report);
    EXPECT_EQ(device.Outputs()[3]->IndexedName(), "Display3");
    EXPECT_EQ(device.Outputs()[4]->ReportId(), panel::Display1Report);
    EXPECT_EQ(device.Outputs()[8]->ReportId(), panel::LampReport);

    // The search covers inputs and outputs and gives the first element with the page and usage,
    // though 64 elements share each of these. No match gives null.
    EXPECT_EQ(device.FindControl(0xFFC0, 2), device.Outputs()[9].get());
    EXPECT_EQ(device.FindControl(0xFFC0, 1), device.Inputs()[6].get());
    EXPECT_EQ(device.FindControl(0xFFC0, 3), nullptr);

    const std::vector<std::string> firstCapability = {"**************INPUTS****************",
                                                      "ReportID (0) : 1",
                                                      "BitField (0) : 2",
                                                      "BitSize  (0) : 8",
                                                      "ReportCount (0) : 6",
                                                      "LogicalMin (0) : 0",
                                                      "LogicalMax (0) : 255",
                                                      "DataIndex (0) : 0",
                                                      "Name (0) : Knob",
                                                      ""};
    const auto& text = device.CapabilityText();
    ASSERT_GE(text.size(), firstCapability.size());
    // Compares just the first block; the size check above keeps the end iterator inside the text.
    EXPECT_EQ(std::vector(text.begin(), text.begin() + firstCapability.size()), firstCapability);
    // The heading stands once for all output capabilities, not once for each.
    EXPECT_EQ(std::count(text.begin(), text.end(), "**************OUTPUTS****************"), 1);
}

TEST_F(USB, TakesOverVelmoraDevicesWithReportsUpTo65Bytes)
{
    // Vendor-page devices whose one report has the given bytes (no report id: one more byte).
    const auto board = [](const std::string& path, const std::string& maker, std::uint8_t in, std::uint8_t out) {
        // Both counts go into one-byte items. Without a report id the length is the count plus
        // one: 64 gives 65 and is accepted, 65 gives 66 and is refused.
        const TReportBytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, in,
                                         0x09, 0x01, 0x81, 0x02, 0x95, out,  0x09, 0x02, 0x91, 0x02, 0xC0};
        return std::make_shared<FakeHidBoard>(platform::HidDeviceInfo{path, maker, "Vek3 i/o", 1, 2}, descriptor);
    };
    const auto longInput = board("/dev/hidraw1", "Velmora", 65, 8);
    const auto longOutput = board("/dev/hidraw2", "Velmora", 8, 65);
    const auto longest = board("/dev/hidraw3", "Velmora", 64, 64);
    const auto otherMaker = board("/dev/hidraw4", "Other", 8, 8);
    for (const auto& b : {longInput, longOutput, longest, otherMaker})
        Controller.Plug(b);

    Start();

    ASSERT_EQ(Usb->DeviceCount(), 1);
    EXPECT_EQ(Usb->Device(0)->HidDevice().info().Path, "/dev/hidraw3");
    EXPECT_EQ(Usb->Device(0)->InputReportLength(), 65);
    // The usages are on page 0xFF00, while the bridge's elements are on 0xFFC0.
    EXPECT_FALSE(Usb->Device(0)->HasI2CBridge());
    // Opened falls back to 0 when a board is released, so this shows that none of the refused
    // boards is held open.
    EXPECT_EQ(longInput->Opened + longOutput->Opened + otherMaker->Opened, 0);
    EXPECT_EQ(longest->Opened, 1);
}

TEST_F(USB, PanelDeviceIsTheLastPanelTakenOver)
{
    Start();
    EXPECT_EQ(Usb->DeviceCount(), 0);
    EXPECT_EQ(Usb->PanelDevice(), nullptr);

    Controller.Plug(FakeHidBoard::Panel("/dev/hidraw0"));
    Controller.Plug(FakeHidBoard::Panel("/dev/hidraw1"));
    Controller.Plug(FakeHidBoard::Panel("/dev/hidraw2", "Vek3 test"));
    // Plugging in does not start a scan by itself; this call does.
    Usb->Refresh();

    ASSERT_EQ(Usb->DeviceCount(), 3);
    // All three boards are taken over, but the one named "Vek3 test" does not count as a panel, so
    // the second is the last that does.
    EXPECT_EQ(Usb->PanelDevice(), Usb->Device(1));
}

TEST_F(USB, RaisesOneInputChangePerChangedKnobByte)
{
    StartWithPanel();

    Panel->QueueInput(panel::KnobReportOf({1, 0, 0, 0, 0, 0}));
    Panel->QueueInput(panel::KnobReportOf({1, 0, 0, 0, 0, 0})); // the same bytes again
    Panel->QueueInput({9, 5, 5, 5, 5, 5, 5});                   // a report no element has
    TReportBytes reply(65, 7);                                  // a stray bridge reply
    reply[0] = panel::BridgeReplyReport;
    Panel->QueueInput(reply);
    Panel->QueueInput(panel::KnobReportOf({1, 0, 0, 0, 0xFF, 0x81})); // iris down, master black

    // Reports are handled in order, so once the last expected event is here the earlier ones have
    // been dealt with and the whole list can be compared. The values start at 0, so zero bytes in
    // the first report raise nothing, and byte 0, still 1 in the last report, is not raised again.
    // Bytes are unsigned: 0x81 arrives as 129.
    ASSERT_TRUE(WaitForEvent({1, 5, 0x81}));
    EXPECT_EQ(Events, (std::vector<InputEvent>{{1, 0, 1}, {1, 4, 0xFF}, {1, 5, 0x81}}));
}

TEST_F(USB, WritesOutputReportsOfTheOutputLength)
{
    StartWithPanel();
    TUSBReport display;
    // The filler makes missing or cleared bytes visible: the board must get the whole report, not
    // just the four bytes the display uses.
    display.fill('-');
    display[0] = panel::Display0Report;
    display[1] = 'F';

    EXPECT_TRUE(Usb->PanelDevice()->WriteOutputReport(display));

    EXPECT_EQ(Panel->Outputs(panel::Display0Report), (std::vector<TReportBytes>{TReportBytes(display.begin(), display.end())}));
}

TEST_F(USB, ReadMemoryReadsChunksBehindAnAddressPointer)
{
    Panel->SetMemory(0x50, Counting(256));
    StartWithPanel();
    std::vector<std::uint8_t> bytes(100);

    EXPECT_EQ(Usb->PanelDevice()->ReadMemory(bytes, 0x50, 200), 0);

    // Chunks of 63 (65 − report id − status): the pointer is set before each, from 200 on and
    // wrapping at 256.
    std::vector<std::uint8_t> expected(100);
    // The cast wraps the address: i = 55 gives 255 and i = 56 gives 0.
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::uint8_t(200 + i);
    EXPECT_EQ(bytes, expected);
    // The second pointer is 200 + 63 = 263, which is 7 in one byte, and 100 - 63 = 37 bytes are
    // left to read.
    EXPECT_EQ(RequestsTo(0x50), (std::vector<BridgeRequest>{{1, 0, 200}, {0, 63, 0}, {1, 0, 7}, {0, 37, 0}}));
}

TEST_F(USB, BridgeFailures)
{
    Panel->SetMemory(0x50, Counting(70));
    StartWithPanel();
    TUSBDevice& device = *Usb->PanelDevice();
    // The request has four bytes before its data (report id, address and two lengths), so 65 - 4 =
    // 61 bytes fit and 62 is one too many.
    std::vector<std::uint8_t> none, tooLong(62), buffer(100);

    // Nothing to read, and more than fits behind the request's header: no transfer at all.
    EXPECT_EQ(device.I2CRead(none, 0x50), 1);
    EXPECT_EQ(device.I2CWrite(tooLong, 0x50), 1);
    EXPECT_TRUE(RequestsTo(0x50).empty());

    // An address nobody answers: the reply's status.
    EXPECT_EQ(device.I2CRead(buffer, 0x51), 1);
    EXPECT_EQ(device.ReadMemory(buffer, 0x51, 0), 1);

    // The first chunk is read, the second runs past the memory's end: no success for part of it.
    EXPECT_EQ(device.I2CWrite(std::vector<std::uint8_t>{0}, 0x50), 0);
    // 100 bytes are split into 63 and 37, but the memory has 70. The test asks for any status
    // other than 0.
    EXPECT_NE(device.I2CRead(buffer, 0x50), 0);
    // A failed read leaves the chunks it already got in the buffer, so callers must go by the
    // status and not by the contents.
    EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + 63), Counting(63));
}

TEST_F(USB, ABridgeOperationGetsItsOwnReplyAndKeepsKnobReports)
{
    Panel->SetMemory(0x50, Counting(256));
    StartWithPanel();
    // The knob report arrives while the read waits for its reply. It must not be taken for the
    // reply, nor be lost: the bytes are checked first, then the event.
    Panel->QueueBeforeNextReply(panel::KnobReportOf({0, 0, 9, 0, 0, 0}));
    std::vector<std::uint8_t> bytes(4);

    EXPECT_EQ(Usb->PanelDevice()->ReadMemory(bytes, 0x50, 16), 0);

    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{16, 17, 18, 19}));
    EXPECT_TRUE(WaitForEvent({1, 2, 9}));
}

TEST_F(USB, TemperatureReachesTheMainThreadAndImplausibleReadingsAreDropped)
{
    // The first reading is 200 degrees and must never reach the handler; the second is 25 and a
    // half.
    Panel->SetTemperatures({{200, 0}, {25, 0x80}});
    StartWithPanel();
    TUSBDevice& device = *Usb->PanelDevice();
    std::vector<double> raised;
    const auto mainThread = std::this_thread::get_id();
    bool inMainThread = true;
    device.OnTemperature = [&](TUSBDevice* d) {
        raised.push_back(d->Temperature());
        inMainThread = inMainThread && std::this_thread::get_id() == mainThread;
    };

    ASSERT_TRUE(WaitUntil([&] { return !raised.empty(); }));
    EXPECT_EQ(raised, std::vector<double>{25.5});
    EXPECT_TRUE(inMainThread);
    // The dropped reading counts here, which shows that polling went on after it.
    EXPECT_GE(Panel->TemperatureReads(), 2);
    const auto requests = RequestsTo(panel::TemperatureSensor);
    ASSERT_GE(requests.size(), 2u);
    // A reading sets the sensor's pointer to 0 and then reads two bytes. Polling goes on in the
    // background, so just the first two requests are compared.
    EXPECT_EQ(std::vector(requests.begin(), requests.begin() + 2), (std::vector<BridgeRequest>{{1, 0, 0}, {0, 2, 0}}));
}

TEST_F(USB, UnplugAndReplugFollowTheDeviceWatcher)
{
    StartWithPanel();
    int scans = 0;
    // Set after the start, so the first scan is not counted: the two notifications below make 2.
    Usb->OnEnumerating = [&](TUSB*) { ++scans; };

    Controller.Unplug(Panel->Info.Path);
    // The unplugging itself goes unnoticed; the notification makes TUSB scan, drop the device and
    // release the board.
    Watcher.NotifyDevicesChanged();
    EXPECT_EQ(Usb->DeviceCount(), 0);
    EXPECT_EQ(Panel->Opened, 0);

    Controller.Plug(Panel);
    Watcher.NotifyDevicesChanged();
    ASSERT_EQ(Usb->DeviceCount(), 1);
    EXPECT_EQ(scans, 2);
    // Shows that input is read again from the board after it was reopened, not just that it is
    // listed.
    Panel->QueueInput(panel::KnobReportOf({0, 3, 0, 0, 0, 0}));
    EXPECT_TRUE(WaitForEvent({1, 1, 3}));
}

TEST_F(USB, AHandlersErrorIsLoggedAndTheNextScanRestoresInput)
{
    StartWithPanel();
    Usb->OnInputChange = [this](TUSBInput* e) {
        Events.push_back({e->ReportId(), e->Index(), e->Value()});
        // Throws at the first event only, so the handler can record the one after the new scan.
        if (Events.size() == 1)
            throw std::runtime_error("handler fault");
    };
    Panel->QueueInput(panel::KnobReportOf({4, 0, 0, 0, 0, 0}));
    // The exception must end up in the log and not leave the pump, where it would end the test.
    ASSERT_TRUE(WaitUntil([&] { return Log.CaughtExceptions().size() == 1; }));

    Usb->Refresh();
    Panel->QueueInput(panel::KnobReportOf({4, 0, 0, 6, 0, 0}));
    // Waits for the fourth knob alone, so it does not matter whether the unchanged first byte is
    // raised again after the scan.
    EXPECT_TRUE(WaitForEvent({1, 3, 6}));
}

// No control surface at start: the firmware goes into the bare controller, and the surface it
// becomes is looked for 3 s later.
TEST_F(USB, BootstrapsTheControllerAndScansAgainAfterThreeSeconds)
{
    const struct {
        const char* name;
        std::vector<std::string> bareControllers;
        int devicesAfterWait;
    } cases[] = {{"a bare controller", {"1-1"}, 1}, {"none", {}, 0}};
    std::filesystem::create_directories(Settings.Path("program/firmware"));
    // A minimal Intel HEX file: one record with a single zero byte, then the end record. In the
    // first, the count 01 and the checksum FF add up to 0 in one byte.
    std::ofstream(Settings.Path("program/firmware/5D2A11C4.hex")) << ":0100000000FF\r\n:00000001FF\r\n";
    Paths().ProgramFolder = Settings.Path("program");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old TUSB goes first; otherwise Start would build the new one while the old still
        // lived.
        Usb.reset();
        // The second case would otherwise find the panel plugged in by the first and have no
        // reason to look for a bare controller.
        Controller.Unplug(Panel->Info.Path);
        BareControllers.Devices = c.bareControllers;
        Start();
        // Plugged in without a notification, so just the delayed scan can find it.
        Controller.Plug(Panel);

        // Virtual time, so the test does not really wait. At 2999 ms nothing has happened yet, and
        // the next millisecond brings the scan. Without a bare controller no device turns up even
        // then.
        Scheduler.advance(2999);
        EXPECT_EQ(Usb->DeviceCount(), 0);
        Scheduler.advance(1);
        EXPECT_EQ(Usb->DeviceCount(), c.devicesAfterWait);
    }
}

} // namespace
