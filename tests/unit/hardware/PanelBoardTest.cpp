// The panel board's readings over the bridge: the temperature as a function's text, the boards'
// identity as the serial number, and what follows reading it.
#include "USBFixture.h"

#include "hardware/uPanelBoard.h"
#include "model/uNSFunctions.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t FirstBoard = 0x50;
constexpr std::uint8_t SecondBoard = 0x52;

// A board memory holding the identity at offset 26; empty: a memory that does not answer.
std::vector<std::uint8_t> Memory(const std::string& identity)
{
    if (identity.empty())
        return {};
    // Nothing follows the identity: "VK3A01" makes 26 + 6 = 32 bytes, without a terminator or
    // padding.
    std::vector<std::uint8_t> bytes(26, 0xFF);
    bytes.insert(bytes.end(), identity.begin(), identity.end());
    return bytes;
}

struct PanelBoardTest : ::testing::Test, USBFixture {
    platform::FixedIdentity Identity{"debian"};
    platform::RecordingServiceManager Services;
    // A second scope on top of the fixture's, which sets just these two services. It points to
    // Identity and Services, so it stands after them: members are destroyed in reverse order, and
    // the scope must end first.
    platform::ScopedPlatform MoreScope{{.identity = &Identity, .serviceManager = &Services}};
    TNSFunctionBase Temperature{2391, 0};

    PanelBoardTest()
    {
        // Label 0 has to exist before the first reading, as TemperatureLabel uses at(0), which
        // throws on an empty list.
        Temperature.AddItems({0}, {"Unknown"});
        Temperature.SetValue(0);
    }
    void StartWithPanel()
    {
        // The board is plugged in before TUSB is made, because the scan at construction is the one
        // that finds it here. A failed ASSERT leaves just this helper, not the test that called
        // it.
        Controller.Plug(Panel);
        Usb = std::make_unique<TUSB>();
        ASSERT_NE(Usb->PanelDevice(), nullptr);
    }
    std::string TemperatureLabel() const { return Temperature.FTexts.at(0); }
};

TEST_F(PanelBoardTest, TemperatureTexts)
{
    const struct {
        double celsius;
        const char* text;
    } cases[] = {{23.5, "23.5 \u00B0C"}, {5, "5.0 \u00B0C"}, {0, "0.0 \u00B0C"}, {127.5, "127.5 \u00B0C"}};
    for (const auto& c : cases)
        EXPECT_EQ(TemperatureText(c.celsius), c.text);
}

TEST_F(PanelBoardTest, TheTemperatureFunctionShowsEachNewReadingRoundedHalvesToEven)
{
    // The top bit of the second byte is half a degree, so these are 23.5 and 22.5. The first
    // rounds up to 24, the second down to 22; rounding halves up would give 23 for the second.
    Panel->SetTemperatures({{23, 0x80}, {22, 0x80}});
    StartWithPanel();
    int notified = 0;
    Temperature.OnValue = [&](TNSFunctionBase*) { ++notified; };
    TTempClass reader(&Temperature, Usb.get());

    ASSERT_TRUE(WaitUntil([&] { return TemperatureLabel() == "23.5 \u00B0C"; })) << TemperatureLabel();
    EXPECT_EQ(reader.RoundedTemperature(), 24);
    EXPECT_EQ(Temperature.LabelOf(0), "23.5 \u00B0C");
    ASSERT_TRUE(WaitUntil([&] { return TemperatureLabel() == "22.5 \u00B0C"; }));
    EXPECT_EQ(reader.RoundedTemperature(), 22);
    EXPECT_GE(notified, 2) << "every new text is told to the widgets and links";
}

TEST_F(PanelBoardTest, WithoutAPanelDeviceTheTemperatureStaysUnknown)
{
    Usb = std::make_unique<TUSB>();
    TTempClass reader(&Temperature, Usb.get());
    EXPECT_EQ(TemperatureLabel(), "Unknown");
}

TEST_F(PanelBoardTest, SerialNumberFromTheTwoBoards)
{
    StartWithPanel();
    // Equal identities appear once, different ones are joined by a slash, and a silent board is
    // left out. With both silent the read fails.
    const struct {
        const char *first, *second;
        bool read;
        const char* serial;
    } cases[] = {
        {"VK3A01", "VK3A01", true, "VK3A01"},
        {"VK3A01", "VK3B07", true, "VK3A01/VK3B07"},
        {"", "VK3B07", true, "VK3B07"},
        {"VK3A01", "", true, "VK3A01"},
        {"", "", false, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        Panel->SetMemory(FirstBoard, Memory(c.first));
        Panel->SetMemory(SecondBoard, Memory(c.second));
        // A text left from before must not survive a failed read: the last case expects "unknown".
        std::string serial = "previous";
        EXPECT_EQ(ReadPanelSerial(*Usb, serial), c.read);
        EXPECT_EQ(serial, c.serial);
    }
}

TEST_F(PanelBoardTest, WithoutABoardThereIsNoSerialNumber)
{
    Usb = std::make_unique<TUSB>();
    std::string serial;
    EXPECT_FALSE(ReadPanelSerial(*Usb, serial));
    EXPECT_EQ(serial, "unknown");
}

TEST_F(PanelBoardTest, ReadingTheSerialNamesTheComputerAndStartsSnmp)
{
    Panel->SetMemory(FirstBoard, Memory("VK3A01"));
    Panel->SetMemory(SecondBoard, Memory("VK3A01"));
    StartWithPanel();
    TPanelBoardServices board(*Usb);
    std::string serial;
    ASSERT_TRUE(board.ReadPanelSerial(serial));
    EXPECT_EQ(serial, "VK3A01");

    // A separate step from the read: it takes the serial as its argument and puts "Vek-" before it
    // for the computer's name.
    board.SerialRead(serial);
    EXPECT_EQ(Identity.NameSet, "Vek-VK3A01");
    EXPECT_EQ(Services.Calls, std::vector<std::string>{"start snmpd.service"});
    EXPECT_NE(Usb->PanelDevice(), nullptr) << "the devices were scanned again";
}

TEST_F(PanelBoardTest, TheServicesWatchTheTemperatureOfThePanelPresentNow)
{
    Panel->SetTemperatures({{31, 0}});
    StartWithPanel();
    TPanelBoardServices board(*Usb);
    board.WatchTemperature(&Temperature);
    ASSERT_TRUE(WaitUntil([&] { return TemperatureLabel() == "31.0 \u00B0C"; }));
    board.StopTemperature();
    // The device's handler is empty again after the stop, so later readings have nothing to call.
    EXPECT_FALSE(Usb->PanelDevice()->OnTemperature);
}

} // namespace
