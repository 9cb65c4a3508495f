// The links of many devices against the simulator's faults: every device found when each answers
// in a datagram of its own, a refused connect that ends once and rests, and a log that names the
// device, its peer and the reason for every transition.
#include "CamsimRegistry.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct LinkReliabilityTest : ::testing::Test, CamsimRegistry {
    TNSSystem& System(int n) { return *Registry->SystemByNumber(n); }
    void Select(int n)
    {
        Registry->Selection().Add(&System(n));
        System(n).Activate();
    }
    std::string Peer(int n, const char* type) const
    {
        return "127.0.0.1:" + std::to_string(Sim.Device(n, type).connectPort);
    }
};

} // namespace

TEST_F(LinkReliabilityTest, AllOf99SystemsAreFoundFromAnswersInADatagramEach)
{
    StartCamsim({"--systems", "1-99"});
    auto allOnline = [&] {
        for (int n = 1; n <= 99; ++n)
            for (std::size_t d = 0; d < System(n).DeviceCount(); ++d)
                if (!System(n).DeviceAt(d)->Online())
                    return false;
        return true;
    };
    // The answers to the first request alone: the next one goes out a second later.
    EXPECT_TRUE(Until(allOnline, 900));
}

TEST_F(LinkReliabilityTest, ARefusedConnectFailsOnceForEachAnnouncementAndIsLoggedOnce)
{
    LogCapture log("tavrin.links");
    StartCamsim({"--systems", "1", "--closed-connect", "1"});
    Select(1);
    TNSControl* link = System(1).Camera()->Control();
    ASSERT_NE(link, nullptr);
    // A link that spins on the refusal keeps the event loop busy: the virtual clock, which moves
    // only while the loop is quiet, would never get through five announcements.
    EXPECT_TRUE(Until([&] { return Clock.nowMs() >= 5000; }, 6000));
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(link->Waiting());
    const std::string name = "system 1 camera control link";
    EXPECT_EQ(LogCapture::Containing({name, "connect to " + Peer(1, "camera") + " failed"}).size(), 1u);
    EXPECT_EQ(LogCapture::Containing({name, "waiting for the device's announcement"}).size(), 1u);
}

TEST_F(LinkReliabilityTest, ADroppedLinkIsLoggedWithItsDeviceAndPeer)
{
    LogCapture log("tavrin.links");
    StartCamsim({"--systems", "2", "--drop-after", "1"});
    Select(2);
    const TNSFunctionBase* status = System(2).Camera()->Functions().GetOrCreate(CameraCommId);
    ASSERT_TRUE(Until([&] { return status->Value() == 1; }));
    ASSERT_TRUE(Until([&] { return status->Value() == 0; }, 600000)); // the simulator drops it after a real second
    const std::string name = "system 2 camera control link";
    EXPECT_EQ(LogCapture::Containing({name, "port of protocol 2 asked at " + Peer(2, "camera")}).size(), 1u);
    EXPECT_EQ(LogCapture::Containing({name, "connected to 127.0.0.1:"}).size(), 1u);
    EXPECT_EQ(LogCapture::Containing({name, "connection to 127.0.0.1:", "ended"}).size(), 1u);
}
