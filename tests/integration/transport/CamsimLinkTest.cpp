// The protocol link against the device simulator over real loopback sockets.
#include "Camsim.h"

#include "transport/uNSConnect.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

class Device : public TNSLinkOwner {
public:
    TConnectionPortUpdateManager* PortUpdateManager() override { return &Manager; }
    std::uint8_t DeviceType() const override { return 2; }
    TConnectionPortUpdateManager Manager{this};
};

class ControlLink : public TNSProt {
public:
    explicit ControlLink(TNSLinkOwner* owner) : TNSProt(owner)
    {
        FProtocol = ProtocolControl;
        FOnConnectReply = [this](TNSConnect*) { ++ConnectReplies; };
    }
    int ConnectReplies = 0;
};

struct CamsimLinkTest : ::testing::Test {
    platform::VirtualScheduler Clock;
    platform::FixedAdapterSource NoAdapters{{}}; // links bind to loopback
    platform::ScopedPlatform Scope{&Clock, nullptr, &NoAdapters};
    Camsim Sim;
    Device Camera;
    ControlLink Link{&Camera};
    CamsimDevice Target;

    void StartSim(const QStringList& faults)
    {
        std::string error;
        ASSERT_TRUE(Sim.Start(QStringList{"--systems", "1"} + faults, error)) << error;
        Target = Sim.Device(1, "camera");
    }
    void Announce() { Camera.Manager.NotifyPortUpdate(&Camera, 2, Target.host, "1", Target.connectPort); }
    bool Until(const std::function<bool()>& condition, std::int64_t budgetMs = 1000)
    {
        return PumpUntil(Clock, condition, budgetMs);
    }
    bool Up() const { return Link.IsConnected() && Link.KeepAliveRunning(); }
};

} // namespace

TEST_F(CamsimLinkTest, NegotiatesConnectsAndStaysAlive)
{
    StartSim({});
    Link.Open(Target.host, Target.connectPort);
    ASSERT_TRUE(Until([&] { return Link.ConnectReplies == 1; }));
    EXPECT_TRUE(Up());
    EXPECT_EQ(Link.Granted(), 1);
    EXPECT_NE(Link.PeerAddress(), "");

    // Twenty keep-alive rounds later the link is still the same one.
    EXPECT_FALSE(Until([&] { return !Up(); }, 60000));
    EXPECT_EQ(Link.ConnectReplies, 1);
    EXPECT_EQ(Clock.nowMs() >= 60000, true);
}

TEST_F(CamsimLinkTest, RefusedProtocolWaitsForTheNextAnnouncement)
{
    StartSim({"--refuse", "2"});
    Link.Open(Target.host, Target.connectPort);
    ASSERT_TRUE(Until([&] { return Link.Waiting(); }, 6000));
    EXPECT_GE(Clock.nowMs(), 4000);
    EXPECT_EQ(Link.ConnectReplies, 0);

    Announce(); // starts the whole procedure again, which fails again
    EXPECT_FALSE(Link.Waiting());
    ASSERT_TRUE(Until([&] { return Link.Waiting(); }, 6000));
}

TEST_F(CamsimLinkTest, SilentPeerIsLostAndReopenedAtTheNextAnnouncement)
{
    StartSim({"--silent-keepalive"});
    Link.Open(Target.host, Target.connectPort);
    ASSERT_TRUE(Until([&] { return Link.ConnectReplies == 1; }));
    const std::int64_t upAt = Clock.nowMs();
    ASSERT_TRUE(Until([&] { return Link.Waiting(); }, 13000));
    EXPECT_EQ(Clock.nowMs() - upAt, 12000);
    EXPECT_FALSE(Link.IsConnected());

    Announce();
    ASSERT_TRUE(Until([&] { return Link.ConnectReplies == 2; }));
    EXPECT_TRUE(Up());
}

TEST_F(CamsimLinkTest, DroppedLinkReconnectsAtTheNextAnnouncement)
{
    StartSim({"--drop-after", "1"});
    Link.Open(Target.host, Target.connectPort);
    ASSERT_TRUE(Until([&] { return Link.ConnectReplies == 1; }));
    // The simulator drops the link a real second after it was made; no protocol timer is due
    // before that, so the clock only moves to the keep-alive ticks meanwhile.
    ASSERT_TRUE(Until([&] { return Link.Waiting(); }, 600000));
    Announce();
    ASSERT_TRUE(Until([&] { return Link.ConnectReplies == 2; }));
}
