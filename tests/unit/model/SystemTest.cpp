#include "FakeDevice.h"
#include "model/uDescriptor.h"

#include "model/uNSName.h"
#include "model/uNSSystem.h"

#include <gtest/gtest.h>

namespace {

struct SystemTest : ::testing::Test {
    VirtualPlatform Platform;
    std::vector<std::pair<int, bool>> OnlineChanges;
    TAllSystems Registry;

    SystemTest()
    {
        ModelHooks().NotifyCameraSelection = [this](std::uint16_t n, bool online) { OnlineChanges.emplace_back(n, online); };
    }
    ~SystemTest() override { ModelHooks() = {}; }

    TNSSystem& System(int n) { return *Registry.SystemByNumber(n); }
    void Run() { Platform.Scheduler.runPending(); }
};

} // namespace

TEST_F(SystemTest, AnswersReachTheDeviceOfTheirTypeAndNumber)
{
    Registry.HandleName(DeviceOcp, "10.0.0.7", "7", 1680);
    EXPECT_TRUE(System(7).Ocp()->Online());
    EXPECT_EQ(System(7).Ocp()->Host(), "10.0.0.7");
    EXPECT_EQ(System(7).Ocp()->Port(), 1680);
    EXPECT_FALSE(System(7).Camera()->Online());
    EXPECT_EQ(System(7).Camera()->Host(), "");
    EXPECT_TRUE(System(7).Online());

    Registry.HandleName(DeviceCamera, "10.0.0.8", "007", 1681);
    EXPECT_EQ(System(7).Camera()->Host(), "10.0.0.8");
    for (const char* name : {"7a", "", "120", "0", "-7", " 7"})
        Registry.HandleName(DeviceCamera, "10.0.0.9", name, 1);
    Registry.HandleName(DevicePanel, "10.0.0.9", "8", 1); // no device of that type
    EXPECT_EQ(System(7).Camera()->Host(), "10.0.0.8");
    EXPECT_FALSE(System(8).Online());
    EXPECT_EQ(OnlineChanges, (std::vector<std::pair<int, bool>>{{7, true}}));
}

TEST_F(SystemTest, SilentDevicesGoOfflineOnTheThirdTick)
{
    Registry.HandleName(DeviceCamera, "10.0.0.7", "7", 1680);
    Registry.HandleName(DeviceBaseStation, "10.0.0.8", "7", 1680);
    Registry.AgeAll();
    Registry.AgeAll();
    Registry.HandleName(DeviceBaseStation, "10.0.0.8", "7", 1680); // an answer resets the count
    Registry.AgeAll();
    EXPECT_FALSE(System(7).Camera()->Online());
    EXPECT_TRUE(System(7).BaseStation()->Online());
    Registry.AgeAll();
    EXPECT_TRUE(System(7).BaseStation()->Online());
    Registry.AgeAll();
    EXPECT_FALSE(System(7).Online());
    EXPECT_EQ(OnlineChanges, (std::vector<std::pair<int, bool>>{{7, true}, {7, false}}));
}

TEST_F(SystemTest, ActivatedDevicesConnectWhenFirstAnnounced)
{
    FakeDevice camera(Platform.Network, "10.0.0.21");
    camera.CompletesLists = true;
    int changes = 0;
    System(21).OnChange = [&](TNSSystem*) { ++changes; };
    System(21).Activate();
    Run();
    EXPECT_TRUE(System(21).Active());
    EXPECT_TRUE(System(21).Camera()->Control()->Waiting()); // never announced: waits
    EXPECT_EQ(Registry.Startup().StartingCount(), 3u);

    Registry.HandleName(DeviceCamera, camera.Address, "21", FakeDevice::ConnectPort);
    Run();
    EXPECT_TRUE(System(21).Camera()->IsControlConnected());
    EXPECT_EQ(System(21).Camera()->Functions().Find(CameraCommId)->Value(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Registry.Startup().StartingCount(), 2u);
}

TEST_F(SystemTest, AtMostEighteenDevicesStartAtATime)
{
    for (int n = 1; n <= 10; ++n)
        System(n).Activate();
    Run();
    EXPECT_EQ(Registry.Startup().StartingCount(), 18u);
    EXPECT_EQ(Registry.Startup().PendingCount(), 12u);
    EXPECT_EQ(System(7).Ocp()->Control(), nullptr);

    // Devices that never report leave the starting list on the sixth tick.
    Platform.Scheduler.advance(5000);
    EXPECT_EQ(Registry.Startup().PendingCount(), 12u);
    Platform.Scheduler.advance(1000);
    EXPECT_EQ(Registry.Startup().StartingCount(), 12u);
    EXPECT_EQ(Registry.Startup().PendingCount(), 0u);

    // Deactivation takes devices out of the lists but leaves their links alone.
    System(10).Deactivate();
    EXPECT_EQ(Registry.Startup().StartingCount(), 9u);
    EXPECT_NE(System(10).Camera()->Control(), nullptr);
    EXPECT_FALSE(System(10).Active());
}

TEST_F(SystemTest, FunctionsAcrossDevicesAndDiagnoseState)
{
    TNSSystem& s = System(3);
    s.Camera()->Functions().GetOrCreate(1055)->SetDescriptor(KindText);
    s.Camera()->Functions().Find(1055)->FData = StringToBytes("CX-90");
    s.BaseStation()->Functions().GetOrCreate(1055);
    EXPECT_EQ(s.FindFunction(1055, DeviceAny), s.Camera()->Functions().Find(1055));
    EXPECT_EQ(s.FindFunction(1055, DeviceBaseStation), s.BaseStation()->Functions().Find(1055));
    EXPECT_EQ(s.FindFunction(1055, DeviceOcp), nullptr);
    TArrayOfFunctions all{nullptr};
    s.GetFunctions(1055, all);
    EXPECT_EQ(all, (TArrayOfFunctions{s.Camera()->Functions().Find(1055), s.BaseStation()->Functions().Find(1055)}));
    EXPECT_EQ(s.CameraTypeText(), "CX-90");
    EXPECT_EQ(System(4).CameraTypeText(), "unavailable");

    // The cable alarm belongs to the base station; it counts only with a control link and unacknowledged.
    TNSFunctionBase* cable = s.BaseStation()->Functions().GetOrCreate(1060);
    cable->SetDescriptor(TDescriptor().With(TDescriptor::Alarm, 1).Word());
    EXPECT_EQ(s.DiagnoseState(), 2);
    s.Activate();
    Run();
    cable->SetDescriptor(TDescriptor().With(TDescriptor::Alarm, 1).Word()); // the failed start hid it; the device reports it again
    EXPECT_EQ(s.BaseStation()->DiagnoseState(), 1);
    EXPECT_EQ(s.Camera()->DiagnoseState(), 2);
    EXPECT_EQ(s.DiagnoseState(), 1);
    AcknowledgedAlarms().Add(AlarmKey(3, 1060));
    EXPECT_EQ(s.DiagnoseState(), 2);
    AcknowledgedAlarms().Clear();
}

TEST_F(SystemTest, SelectionKeepsOrderAndTheCurrentSystem)
{
    TSelectedSystems& selection = Registry.Selection();
    EXPECT_EQ(Registry.CurrentSystem(), nullptr);
    EXPECT_EQ(Registry.FCurrent, -1);

    std::vector<std::pair<int, int>> notes;
    int form = 0, other = 0;
    selection.Register(&form, [&](int n, int code) { notes.emplace_back(n, code); });
    selection.Register(&form, [&](int n, int code) { notes.emplace_back(n, code); });
    selection.Register(&other, [&](int n, int code) { notes.emplace_back(-n, code); });

    selection.Add(&System(12));
    EXPECT_EQ(Registry.CurrentSystem(), &System(12));
    selection.Add(&System(3));
    EXPECT_EQ(Registry.FCurrent, 1);
    selection.Add(&System(7));
    EXPECT_EQ(Registry.FCurrent, 2);
    EXPECT_EQ(Registry.CurrentSystem(), &System(12));
    EXPECT_EQ(selection.At(0), &System(3));
    EXPECT_EQ(selection.At(1), &System(7));
    EXPECT_EQ(selection.At(3), nullptr);

    selection.Unregister(&form); // both of its observers go
    notes.clear();
    System(7).DeviceStarted(nullptr); // a change of a selected system reaches the observers
    selection.Remove(&System(3));     // before the current one: the current stays
    EXPECT_EQ(Registry.CurrentSystem(), &System(12));
    selection.Remove(&System(12));    // the current one: the first becomes current
    EXPECT_EQ(Registry.CurrentSystem(), &System(7));
    System(12).DeviceStarted(nullptr); // no longer selected: silent
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{-7, 1}, {-3, 2}, {-12, 2}}));
}

TEST_F(SystemTest, StartedDevicesAreNeverQueuedAgain)
{
    // Systems coming on line one by one re-activate the whole selection each time.
    FakeDevice camera(Platform.Network, "10.0.0.21");
    camera.CompletesLists = true;
    System(21).Activate();
    Registry.HandleName(DeviceCamera, camera.Address, "21", FakeDevice::ConnectPort);
    Run();
    ASSERT_TRUE(System(21).Camera()->IsControlConnected());
    Platform.Scheduler.advance(6000); // the silent base station and OCP age out
    ASSERT_EQ(Registry.Startup().StartingCount(), 0u);

    System(21).Activate();
    System(22).Activate();
    Run();
    EXPECT_EQ(Registry.Startup().StartingCount(), 3u); // system 22's devices only
    EXPECT_EQ(Registry.Startup().PendingCount(), 0u);
}

TEST_F(SystemTest, TheCurrentCameraStaysTheOperatorsAcrossItsOwnLapse)
{
    for (int n : {1, 2, 3}) {
        Registry.HandleName(DeviceCamera, "10.0.0.1", std::to_string(n), 1680);
        Registry.Selection().Add(&System(n));
    }
    Registry.FCurrent = 2; // camera 3
    auto lapse = [&](int n) {
        for (int tick = 0; tick < 3; ++tick) { // silent: off line on the third tick
            for (int other : {1, 2, 3})
                if (other != n)
                    Registry.HandleName(DeviceCamera, "10.0.0.1", std::to_string(other), 1680);
            Registry.AgeAll();
        }
        Registry.Selection().Remove(&System(n)); // as the continuous search takes it out
    };
    lapse(3);
    EXPECT_EQ(Registry.CurrentSystem(), &System(1)); // stands in while camera 3 is away
    Registry.HandleName(DeviceCamera, "10.0.0.1", "3", 1680);
    Registry.Selection().Add(&System(3));
    EXPECT_EQ(Registry.CurrentSystem(), &System(3));

    // A camera the operator takes out on line, or one that returns after the operator chose
    // another, does not take over again.
    lapse(3);
    Registry.FReturningCurrent = 0; // the operator chose camera 1
    Registry.HandleName(DeviceCamera, "10.0.0.1", "3", 1680);
    Registry.Selection().Add(&System(3));
    EXPECT_EQ(Registry.CurrentSystem(), &System(1));
    Registry.FCurrent = 2;
    Registry.Selection().Remove(&System(3));
    Registry.Selection().Add(&System(3));
    EXPECT_EQ(Registry.CurrentSystem(), &System(1));
}

TEST_F(SystemTest, TheOperatorsCameraReturnsAfterEverySystemLapsed)
{
    // The simulator restarted: all systems leave in number order, the stand-ins after the
    // operator's camera too, and come back in number order.
    for (int n : {1, 2, 3, 4})
        Registry.Selection().Add(&System(n)); // never announced: off line
    Registry.FCurrent = 2; // camera 3
    for (int n : {1, 2, 3, 4})
        Registry.Selection().Remove(&System(n));
    EXPECT_EQ(Registry.CurrentSystem(), nullptr);
    for (int n : {1, 2, 3, 4}) {
        Registry.HandleName(DeviceCamera, "10.0.0.1", std::to_string(n), 1680);
        Registry.Selection().Add(&System(n));
    }
    EXPECT_EQ(Registry.CurrentSystem(), &System(3));
}
