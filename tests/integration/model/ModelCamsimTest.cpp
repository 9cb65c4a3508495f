// The camera model against the device simulator over real loopback sockets: discovery,
// activation, writes and echoes, devices that fall silent and links that are lost.
#include "CamsimRegistry.h"

#include <gtest/gtest.h>

namespace {

// Each test starts the simulator for some system numbers and mostly one special behaviour, then
// watches how the model follows it. The state of a link is read as the value of a status function,
// 1 while it is up and 0 once it is lost, so Until can wait on it like on any other value. Tests
// that need a filled function list go through ActivateAndWait before they look up functions by id.
// The tests of lost links never activate a second time: the link has to come back by itself.
struct ModelCamsimTest : ::testing::Test, CamsimRegistry {
    TNSSystem& System(int n) { return *Registry->SystemByNumber(n); }
    static std::int32_t Status(TNSDevice* device, std::uint16_t id) { return device->Functions().GetOrCreate(id)->Value(); }
    void ActivateAndWait(int n)
    {
        Registry->Selection().Add(&System(n));
        System(n).Activate();
        ASSERT_TRUE(Until([&] { return Status(System(n).Camera(), CameraCommId) == 1; }));
    }
};

} // namespace

TEST_F(ModelCamsimTest, DiscoversEveryDeviceWithItsConnectPort)
{
    StartCamsim({"--systems", "1-3", "--no-answer", "2"});
    ASSERT_TRUE(Until([&] { return System(1).Online() && System(3).Online(); }, 3000));
    EXPECT_EQ(System(1).Camera()->Port(), Sim.Device(1, "camera").connectPort);
    EXPECT_EQ(System(3).Ocp()->Port(), Sim.Device(3, "ocp").connectPort);
    EXPECT_EQ(System(1).Camera()->Host(), "127.0.0.1");
    EXPECT_TRUE(System(1).BaseStation()->Online());
    // System 2 is simulated but silent and system 4 does not exist. Both are checked after the
    // others have answered, so discovery has had its chance.
    EXPECT_FALSE(System(2).Online());
    EXPECT_FALSE(System(4).Online());
}

TEST_F(ModelCamsimTest, ActivationStartsAtMostEighteenDevicesAndFillsTheLists)
{
    // Slow lists keep devices in the starting state for longer, so that enough of them overlap to
    // reach the limit.
    StartCamsim({"--systems", "1-10", "--slow-list", "100"});
    std::size_t mostStarting = 0;
    for (int n = 1; n <= 10; ++n)
        System(n).Activate();
    auto allStarted = [&] {
        // Sampled at the top of every poll, before the early return, so the peak is also recorded
        // while devices are still missing.
        mostStarting = std::max(mostStarting, Registry->Startup().StartingCount());
        // Each device has its own status id, counted from CameraCommId by its index: index 0 adds
        // 0, index 1 adds 1 and any later one adds 2.
        for (int n = 1; n <= 10; ++n)
            for (std::size_t d = 0; d < System(n).DeviceCount(); ++d)
                if (!System(n).DeviceAt(d)->IsControlConnected() ||
                    Status(System(n).DeviceAt(d), std::uint16_t(CameraCommId + (d == 0 ? 0 : d == 1 ? 1 : 2))) != 1)
                    return false;
        return true;
    };
    ASSERT_TRUE(Until(allStarted, 60000));
    // Equality proves both halves: the limit was never seen exceeded, and it was really reached.
    EXPECT_EQ(mostStarting, TStaggeredStartup::MaxStarting);
    EXPECT_EQ(Registry->Startup().StartingCount() + Registry->Startup().PendingCount(), 0u);

    // The lists are there, with their descriptors, labels and units.
    TNSDevice* camera = System(4).Camera();
    const TNSFunctionBase* gain = camera->Functions().Find(513);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->Availability(), AvailabilityEnabled);
    EXPECT_GT(camera->Functions().Count(), 200u);
    const TNSFunctionBase* temperature = camera->Functions().Find(739);
    ASSERT_NE(temperature, nullptr);
    // The unit can arrive after the link already counts as up, hence the separate wait.
    EXPECT_TRUE(Until([&] { return !temperature->FUnit.empty(); }, 2000));
}

TEST_F(ModelCamsimTest, WritesComeBackAsTheDevicesValues)
{
    StartCamsim({"--systems", "1"});
    ActivateAndWait(1);
    TNSFunctionBase* gain = System(1).FindFunction(513, DeviceCamera);
    ASSERT_NE(gain, nullptr);
    // SendValue takes raw values while 70 is on the display scale, so it is converted first.
    gain->SendValue(gain->ToRaw(70));
    ASSERT_TRUE(Until([&] { return gain->DisplayValue() == 70; }, 2000));

    // A relative function takes knob steps: the device adds them to its value.
    TNSFunctionBase* masterBlack = System(1).FindFunction(540, DeviceAny);
    ASSERT_NE(masterBlack, nullptr);
    // An absolute function would take the 0x02 below as its new value, and the sum at the end
    // would mean nothing.
    ASSERT_EQ(masterBlack->Relative(), 1);
    const std::int32_t before = masterBlack->Value();
    masterBlack->SendValue(0x02); // +2, accelerated by 4
    ASSERT_TRUE(Until([&] { return masterBlack->Value() != before; }, 2000));
    // Two steps times 4 make 8, so a value of 100 must now read 108.
    EXPECT_EQ(masterBlack->Value(), before + 8);
}

TEST_F(ModelCamsimTest, SilentSystemGoesOfflineAndItsLinksReopenWhenItReturns)
{
    StartCamsim({"--systems", "5"});
    ActivateAndWait(5);
    // Read before the stop, so that the second simulator can answer on the same port the registry
    // already asks.
    const QString namePort = QString::number(Sim.NamePort());
    std::vector<std::pair<int, bool>> changes;
    // Set after the activation, so the list holds only the changes that follow: one to offline and
    // one back.
    ModelHooks().NotifyCameraSelection = [&](std::uint16_t n, bool online) { changes.emplace_back(n, online); };

    Sim.Stop(); // the devices are gone: links break, answers stop
    ASSERT_TRUE(Until([&] { return !System(5).Online(); }, 5000));
    EXPECT_EQ(Status(System(5).Camera(), CameraCommId), 0);
    EXPECT_EQ(System(5).Camera()->Functions().Find(513)->Availability(), AvailabilityHidden);

    StartCamsim({"--systems", "5", "--name-port", namePort}); // back, with new connect ports
    ASSERT_TRUE(Until([&] { return Status(System(5).Camera(), CameraCommId) == 1; }));
    EXPECT_TRUE(System(5).Online());
    EXPECT_EQ(System(5).Camera()->Functions().Find(513)->Availability(), AvailabilityEnabled);
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{5, false}, {5, true}}));
    // The hook refers to the local list of changes, so it is taken out before that list goes.
    ModelHooks() = {};
}

TEST_F(ModelCamsimTest, LinkLostByKeepAliveReopensAtTheNextAnnouncement)
{
    StartCamsim({"--systems", "6", "--silent-keepalive"});
    ActivateAndWait(6);
    TNSDevice* camera = System(6).Camera();
    ASSERT_TRUE(Until([&] { return Status(camera, CameraCommId) == 0; }, 13000));
    // An earlier loss would mean that something other than the missing keep-alives had ended the
    // link.
    EXPECT_GE(Clock.nowMs(), 12000);
    EXPECT_EQ(camera->Functions().GetOrCreate(CameraCommId)->Alarm(), 1); // losing the link raises the alarm
    ASSERT_TRUE(Until([&] { return Status(camera, CameraCommId) == 1; }, 3000));
    EXPECT_TRUE(camera->IsControlConnected());
}

TEST_F(ModelCamsimTest, MalformedMessageAbortsOnlyThatLink)
{
    StartCamsim({"--systems", "7", "--malformed"});
    // ActivateAndWait is not used here, because the handler below must be in place before the
    // first wait to see the very first 1.
    Registry->Selection().Add(&System(7));
    System(7).Activate();
    // The camera's link reports its list, then meets the bad message and is aborted; the
    // announcements reopen it again and again, and nothing else breaks.
    std::vector<std::int32_t> seen;
    TNSFunctionBase* status = System(7).Camera()->Functions().GetOrCreate(CameraCommId);
    // Repeated values are folded, so 1, 1, 0 is kept as 1, 0 and each entry is a real transition.
    status->OnValue = [&](TNSFunctionBase* f) {
        if (seen.empty() || seen.back() != f->Value())
            seen.push_back(f->Value());
    };
    const bool reopened = Until([&] { return seen.size() >= 4; }, 10000);
    // Removed before the assertion, which may leave the test while the handler still refers to the
    // local list.
    status->OnValue = nullptr;
    ASSERT_TRUE(reopened) << ::testing::PrintToString(seen);
    // Only the first four are compared, since the cycle goes on and more may have been added.
    EXPECT_EQ(std::vector<std::int32_t>(seen.begin(), seen.begin() + 4), (std::vector<std::int32_t>{1, 0, 1, 0}));
    EXPECT_TRUE(System(7).Online());
}
