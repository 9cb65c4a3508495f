/*
 * Follows a protocol link from Open to a running connection and through ways it can fail. The link
 * first connects to the connect port and asks which port serves its protocol, then drops that
 * connection, connects to the given port and sends the connect request there. After a failure it
 * waits, and the device's next announcement starts it again from the port phase. Announcements
 * concern the link's observer, which is registered with the port update manager of the link's
 * owner.
 */
#include "FakeDevice.h"

#include "transport/uNSConnect.h"

#include <gtest/gtest.h>

namespace {

class TestProt : public TNSProt {
public:
    explicit TestProt(TNSLinkOwner* owner) : TNSProt(owner)
    {
        FProtocol = ProtocolControl;
        FOnConnectReply = [this](TNSConnect*) { ++ConnectReplies; };
    }
    int ConnectReplies = 0;
};

struct NSProtTest : ::testing::Test {
    VirtualPlatform Platform;
    FakeDevice Device{Platform.Network};
    // The device is the link's owner, so it is declared first and outlives the link.
    TestProt Link{&Device};

    void Run() { Platform.Scheduler.runPending(); }
    void Advance(std::int64_t ms) { Platform.Scheduler.advance(ms); }
    std::size_t ConnectRequests() const
    {
        std::size_t n = 0;
        // The comparison adds 0 or 1. The first payload byte is read only for messages on the
        // protocol port, and those must not be empty.
        for (const auto& m : Device.Received)
            n += m.port == FakeDevice::ProtocolPort && m.payload[0] == ConnectRequest;
        return n;
    }
    const std::vector<std::string>& Attempts() const { return Platform.Network.attempts(); }
};

const std::string ConnectServer = std::string(FakeDevice::Host) + ":1680";
const std::string ProtocolServer = std::string(FakeDevice::Host) + ":4002";

} // namespace

TEST_F(NSProtTest, NegotiatesThePortAndComesUp)
{
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    EXPECT_EQ(Attempts(), (std::vector<std::string>{ConnectServer, ProtocolServer}));
    EXPECT_EQ(Device.PayloadsOfType(ConnectPortRequest), (std::vector<TBuffer>{{1, 0, 2}}));
    EXPECT_EQ(ConnectRequests(), 1u);
    EXPECT_EQ(Link.ConnectReplies, 1);
    EXPECT_EQ(Device.OpenConnections(FakeDevice::ConnectPort), 0u);
    EXPECT_TRUE(Link.KeepAliveRunning());
    EXPECT_TRUE(Link.PortPhase()); // any later Open starts with a port phase again

    // An answering device keeps the link up.
    Advance(30000);
    EXPECT_TRUE(Link.IsConnected());
    EXPECT_EQ(Attempts().size(), 2u);
}

TEST_F(NSProtTest, UnservedProtocolFailsAfterFourRequestsAndWaits)
{
    Device.Serves = false;
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    std::vector<std::size_t> requestsBySecond;
    // Each count is taken before the second passes, so the list shows 0 to 4 seconds: one request
    // at once, three repeats, then none.
    for (int second = 0; second < 5; ++second) {
        requestsBySecond.push_back(Device.CountOfType(ConnectPortRequest));
        Advance(1000);
    }
    EXPECT_EQ(requestsBySecond, (std::vector<std::size_t>{1, 2, 3, 4, 4}));
    EXPECT_TRUE(Link.Waiting());
    EXPECT_FALSE(Link.IsConnected());
    EXPECT_EQ(Link.Retries(), 0);

    // Open while waiting does nothing; only the device's next announcement restarts it all.
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    // The four requests shared one connection, and the Open while waiting added none.
    EXPECT_EQ(Attempts().size(), 1u);
    // The device must serve again before it announces, or the restart would meet the same
    // refusals.
    Device.Serves = true;
    Device.Announce();
    Run();
    EXPECT_FALSE(Link.Waiting());
    EXPECT_EQ(Attempts(), (std::vector<std::string>{ConnectServer, ConnectServer, ProtocolServer}));
    EXPECT_EQ(Link.ConnectReplies, 1);
}

TEST_F(NSProtTest, RefusedProtocolPortFailsOnTheFourthKeepAliveTick)
{
    // Only the second connection is refused. The keep-alive still runs without a link, so the
    // failure comes on its fourth tick, 4 x 3000 = 12000 ms, and not at once.
    Platform.Network.unlisten(FakeDevice::Host, FakeDevice::ProtocolPort);
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    EXPECT_EQ(ConnectRequests(), 0u);
    Advance(11999);
    EXPECT_FALSE(Link.Waiting());
    Advance(1);
    EXPECT_TRUE(Link.Waiting());
    EXPECT_FALSE(Link.KeepAliveRunning());
}

TEST_F(NSProtTest, EmptyHostWaitsForTheFirstAnnouncement)
{
    // Without a host nothing is tried; the first attempt comes after the announcement.
    Link.Open("", 0);
    Run();
    EXPECT_TRUE(Link.Waiting());
    EXPECT_TRUE(Attempts().empty());
    Device.Announce();
    Run();
    EXPECT_EQ(Link.ConnectReplies, 1);
}

TEST_F(NSProtTest, LostLinkReconnectsAtTheNextAnnouncement)
{
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    Device.AnswersKeepAlive = false;
    Advance(12000);
    EXPECT_TRUE(Link.Waiting());
    EXPECT_FALSE(Link.IsConnected());
    Device.AnswersKeepAlive = true;
    Device.Announce();
    Run();
    EXPECT_TRUE(Link.IsConnected());
    EXPECT_EQ(Link.ConnectReplies, 2);

    // A transport loss ends the same way.
    Device.CloseAll();
    Run();
    // No virtual time was advanced here: a closed connection is noticed at once, a silent one
    // after 12 seconds.
    EXPECT_TRUE(Link.Waiting());
}

TEST_F(NSProtTest, PeerDisconnectReconnectsAtTheNextAnnouncementWithoutWaiting)
{
    Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
    Run();
    Device.SendTo(FakeDevice::ProtocolPort, ProtocolConnect, {ConnectDisconnect, 1});
    Run();
    EXPECT_FALSE(Link.IsConnected());
    EXPECT_FALSE(Link.Waiting());
    // Two flags are at work: the link's own stays false after a disconnect by the device, while
    // the observer's is set so that the next announcement reconnects.
    EXPECT_TRUE(Link.Observer()->Waiting());
    Device.Announce();
    Run();
    EXPECT_EQ(Link.ConnectReplies, 2);
    EXPECT_FALSE(Link.Observer()->Waiting()); // an up link ignores announcements
}

TEST(PortUpdateManager, DestroyedManagerDetachesItsObservers)
{
    VirtualPlatform platform;
    struct Owner : TNSLinkOwner {
        std::unique_ptr<TConnectionPortUpdateManager> Manager = std::make_unique<TConnectionPortUpdateManager>(this);
        TConnectionPortUpdateManager* PortUpdateManager() override { return Manager.get(); }
        std::uint8_t DeviceType() const override { return 1; }
    } owner;
    TestProt link(&owner);
    // Without an owner there is no manager to register with: this link has no observer and device
    // type 0, and the manager counts only the other one.
    TestProt unowned(nullptr);
    EXPECT_EQ(link.DeviceType(), 1);
    EXPECT_EQ(unowned.DeviceType(), 0);
    EXPECT_EQ(unowned.Observer(), nullptr);
    EXPECT_EQ(owner.Manager->ObserverCount(), 1u);

    link.Open("", 0);
    EXPECT_TRUE(link.Observer()->Waiting());
    // The manager goes before the link here. It clears the pointer in its observer, which would
    // otherwise be left pointing at a destroyed object.
    owner.Manager.reset();
    EXPECT_EQ(link.Observer()->Manager(), nullptr);
    link.Observer()->SetWaiting(false); // detached: nothing happens
    EXPECT_TRUE(link.Observer()->Waiting());
}
