/*
 * Runs the panel's own functions against a virtual clock, an in-memory network and a device
 * watcher driven by hand. RecordingServices stands between the panel and the machine: it answers
 * with preset values and logs what it is asked to do, so a test can compare Services.Log with the
 * function values it reads through F. A panel has to be built and started before a function can be
 * looked up. Settings go to a temporary folder, and the former paths and default ports are put
 * back afterwards.
 */
#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "device/uNSLocalFunctions.h"
#include "device/uPanelPorts.h"

#include "platform/DeviceWatcher.h"
#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Services with settings of its own, recording what the panel functions ask of them.
class RecordingServices : public TPanelServices {
public:
    std::string SoftwareVersion() override { return "1.2.3"; }
    TOctets AdapterAddress() override { return {10, 0, 0, 7}; }
    std::vector<std::string> Skins() override { return SkinNames; }
    void AdjustDisplay(int index, TNSFunctionBase*, std::int32_t step) override { Log.push_back("display " + std::to_string(index) + " " + std::to_string(step)); }
    bool ReadPanelSerial(std::string& serial) override
    {
        if (!BoardPresent)
            return false;
        serial = "4711";
        return true;
    }
    void SerialRead(const std::string& serial) override { Log.push_back("serial " + serial); }

    std::vector<std::string> SkinNames;
    bool BoardPresent = false;
    std::vector<std::string> Log;
};

// Counts value reports only. ForgetFunction takes the widget off the function's list, so that no
// pointer to it stays there.
class CountingWidget : public TNSWidgetBase {
public:
    void ValueChanged(std::int32_t) override { ++Values; }
    void AvailabilityChanged(std::uint8_t) override {}
    void ReadWriteChanged(std::uint8_t) override {}
    void AlarmChanged(std::uint8_t) override {}
    void ForgetFunction(TNSFunctionBase* f) override { f->RemoveWidget(this); }
    int Values = 0;
};

// 2390 exists too, but hidden, and is checked on its own.
const std::uint16_t PanelIds[] = {2385, 2306, 2307, 2308, 2309, 2310, 2311, 2312, 2313, 2315, 2316, 2317, 2318, 2319, 2320, 2321,
                                  2322, 2392, 2353, 2386, 2387, 2388, 2355, 2323, 2324, 2325, 2356, 2389, 2391};

struct LocalFunctionsTest : ::testing::Test {
    platform::VirtualScheduler Clock;
    platform::MemoryNetwork Network{Clock};
    platform::ManualDeviceWatcher Devices;
    platform::ScopedPlatform Scope{&Clock, &Network, nullptr, nullptr, &Devices};
    QTemporaryDir Settings;
    TPaths SavedPaths = Paths();
    RecordingServices Services;
    std::unique_ptr<TVek> Panel;
    int Ready = 0;

    LocalFunctionsTest()
    {
        Paths().SettingsFolder = Settings.path().toStdString();
        PanelPorts().Discover = 0;
        PanelPorts().Connect = 0;
        PanelPorts().ListenAddress = "127.0.0.1";
    }
    ~LocalFunctionsTest() override
    {
        PanelPorts() = {};
        Paths() = SavedPaths;
    }

    void Start()
    {
        // An existing panel is kept. OnReady is set before StartEndpoint, since the calls counted
        // in Ready come while it runs.
        if (!Panel)
            Panel = std::make_unique<TVek>(Services);
        Panel->Control().OnReady = [this](TNSControl*) { ++Ready; };
        Panel->Control().StartEndpoint();
    }
    TNSFunctionBase* F(std::uint16_t id) { return Panel->FindFunction(id, DeviceAny); }
};

} // namespace

TEST_F(LocalFunctionsTest, StartOnAFreshPanelBuildsEveryFunction)
{
    Start();
    EXPECT_EQ(Ready, 2); // once by the (empty) list end, once at the end
    for (std::uint16_t id : PanelIds) {
        ASSERT_NE(F(id), nullptr) << id;
        EXPECT_EQ(F(id)->Links(), std::vector<TNSControl*>{&Panel->Control()}) << id;
    }
    EXPECT_EQ(F(2385)->FormatValue(F(2385)->Value()), "1.2.3");
    EXPECT_EQ(F(2308)->DisplayValue(), 0);
    EXPECT_EQ(F(2309)->DisplayValue(), 7);
    EXPECT_EQ(F(2315)->Availability(), AvailabilityHidden); // no board, no trap destination
    EXPECT_EQ(F(2391)->FormatValue(0), "Unknown");
    EXPECT_EQ(F(2390)->Availability(), AvailabilityHidden); // no screen saver
    for (std::uint16_t absent : {2305, 2326, 2352, 2357, 2384, 2393, 2456})
        EXPECT_EQ(F(absent), nullptr) << absent;
    // Building the panel asks for each of the three displays with a step of 0.
    EXPECT_EQ(Services.Log, (std::vector<std::string>{"display 0 0", "display 1 0", "display 2 0"}));
}

TEST_F(LocalFunctionsTest, WritesReachTheHandlers)
{
    Start();
    Services.Log.clear();
    F(2323)->SendValue(0x01); // brightness knob one step right
    EXPECT_EQ(Services.Log, std::vector<std::string>{"display 0 1"});

    // Octets take steps from where they are, also a step equal to the current value.
    F(2306)->SetDisplayValue(1);
    // The byte is a step and not a new value: 1 + 1 gives 2, then 0xFF counts as -1 and gives 1
    // again.
    F(2306)->SendValue(0x01);
    EXPECT_EQ(F(2306)->DisplayValue(), 2);
    F(2306)->SendValue(0xFF);
    EXPECT_EQ(F(2306)->DisplayValue(), 1);

    // A trigger nothing can carry out says so.
    F(2386)->SendValue(1);
    EXPECT_EQ(F(2386)->FormatValue(F(2386)->Value()), "Failed");
    EXPECT_TRUE(Panel->Control().Send(ProtocolControl, {ControlWrite, 0x09, 0x99, 0, 0, 1, 1})); // no such function: ignored
}

TEST_F(LocalFunctionsTest, RestartReportsEveryFunctionAndKeepsTheLists)
{
    Start();
    CountingWidget widget;
    F(2353)->AddWidget(&widget);
    F(2385)->AddWidget(&widget);
    // One widget hangs on two functions, so a single report from each already makes 2.
    Panel->Start();
    EXPECT_GE(widget.Values, 2);
    EXPECT_EQ(F(2353)->FTexts, (std::vector<std::string>{"Off", "On"}));
    // Still one text after the second start: the list is filled anew and not added to.
    EXPECT_EQ(F(2385)->FTexts.size(), 1u);
    // The widget lives on the stack and goes before the panel does, so the functions must let go
    // of it here.
    F(2353)->RemoveWidget(&widget);
    F(2385)->RemoveWidget(&widget);
}

TEST_F(LocalFunctionsTest, SkinFunctionFollowsTheSkinCount)
{
    const struct {
        std::vector<std::string> skins;
        std::uint8_t availability;
    } cases[] = {{{}, AvailabilityHidden}, {{"Default"}, AvailabilityDisabled}, {{"Default", "Night"}, AvailabilityEnabled}};
    Start();
    for (const auto& c : cases) {
        Services.SkinNames = c.skins;
        // Rebuilding on the same panel has to replace the texts of the round before. With no skin
        // the function is hidden; with one there is nothing to choose and it is disabled.
        Panel->Control().BuildPanelFunctions();
        EXPECT_EQ(F(2356)->Availability(), c.availability) << c.skins.size();
        EXPECT_EQ(F(2356)->FTexts, c.skins);
    }
}

// The panel's own services offer the registered skins; a choice makes that skin active and tells
// the pages, a number that is no registered skin changes nothing.
TEST_F(LocalFunctionsTest, SkinSettingOffersTheRegisteredSkinsAndActivatesTheChoice)
{
    // The value's name is the count of skins so far, which numbers Studio 0 and Night 1.
    for (const char* name : {"Studio", "Night"})
        WriteRegString(std::to_string(ListSkinNames().size()), Settings.filePath(QStringLiteral("skins/%1").arg(name)).toStdString(),
                       TRootKey::CurrentUser, RegKeySkins);
    ASSERT_TRUE(SetActiveSkin(1));
    int pagesTold = 0;
    // The lambda refers to a local, so the hooks are reset before the test ends.
    PanelHooks().SkinChanged = [&pagesTold] { ++pagesTold; };
    TPanelServices ownServices;
    TVek panel(ownServices);
    panel.Control().StartEndpoint();
    TNSFunctionBase* skin = panel.FindFunction(2356, DeviceAny);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->FTexts, (std::vector<std::string>{"Studio", "Night"}));
    EXPECT_EQ(skin->Availability(), AvailabilityEnabled);
    EXPECT_EQ(skin->Value(), 1);

    // told is a running total. Choice 2 is one past the last skin: the active skin stays 0, no
    // page is told and the function's value is 0 again.
    const struct {
        std::int32_t chosen;
        std::int32_t active;
        int told;
    } choices[] = {{0, 0, 1}, {2, 0, 1}, {1, 1, 2}};
    for (const auto& c : choices) {
        skin->SendValue(c.chosen);
        EXPECT_EQ(GetActiveSkin(), c.active) << c.chosen;
        EXPECT_EQ(skin->Value(), c.active) << c.chosen;
        EXPECT_EQ(pagesTold, c.told) << c.chosen;
    }
    PanelHooks() = {};
}

TEST_F(LocalFunctionsTest, BoardPluggedInLaterGivesTheSerialAndTheTrapDestination)
{
    Start();
    // With BoardPresent false ReadPanelSerial fails, so the start leaves the serial unread.
    EXPECT_FALSE(Panel->Control().SerialRead());
    Services.BoardPresent = true;
    // The notice makes the panel ask for the serial again, and 2315, hidden on a panel without the
    // board, becomes available.
    Devices.NotifyDevicesChanged();
    EXPECT_TRUE(Panel->Control().SerialRead());
    EXPECT_EQ(F(2389)->FormatValue(0), "4711");
    for (std::uint16_t id : {2315, 2316, 2317, 2318, 2392})
        EXPECT_EQ(F(id)->Availability(), AvailabilityEnabled) << id;
    Devices.NotifyDevicesChanged(); // read once only
    EXPECT_EQ(std::count(Services.Log.begin(), Services.Log.end(), "serial 4711"), 1);
}
