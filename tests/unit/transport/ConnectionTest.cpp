/*
 * Drives a connection over a virtual network and scheduler, so that connects, arrivals and
 * timeouts happen when a test runs the scheduler, and separately checks which adapter is chosen
 * from given lists. The fixture keeps the far end of the latest connection in Peer and notes the
 * connect and disconnect callbacks. Bytes sent by Peer are cut into frames by the link and end in
 * HandleMessage; a frame that faults closes the link and is reported as a disconnect not made by
 * us. The adapter tests need no link and only replace the adapter source.
 */
#include "FakeDevice.h"
#include "LogCapture.h"

#include "transport/uNSAbstract.h"

#include <gtest/gtest.h>

namespace {

// A link that records the messages it is handed and can be told to fault on one.
class RecordingConnection : public TConnection {
public:
    // Protocol 2 is recorded; other protocols go to the base first, which is how a test provokes a
    // fault.
    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override
    {
        if (protocol != 2)
            TConnection::HandleMessage(protocol, payload);
        Messages.push_back(payload);
    }
    std::vector<TBuffer> Messages;
};

// The platform is declared before the link, so it is there when the link is built and outlives it.
struct ConnectionTest : ::testing::Test {
    VirtualPlatform Platform;
    std::shared_ptr<platform::MemoryPeer> Peer;
    RecordingConnection Link;
    int Connected = 0;
    std::vector<bool> Disconnects;

    ConnectionTest()
    {
        Platform.Network.listen("10.0.0.9", 7000, [this](std::shared_ptr<platform::MemoryPeer> p) { Peer = p; });
        // This counts finished attempts, not links: the callback also comes when a connect is
        // refused or times out.
        Link.OnConnected = [this](TConnection*) { ++Connected; };
        Link.OnDisconnected = [this](TConnection*, bool byUs) { Disconnects.push_back(byUs); };
    }

    // A failed assertion leaves only this helper; the calling test goes on.
    void ConnectLink()
    {
        Link.Connect("10.0.0.9", 7000);
        Platform.Scheduler.runPending();
        ASSERT_TRUE(Link.IsConnected());
    }
    void PeerSends(const TBuffer& bytes)
    {
        Peer->send(bytes);
        Platform.Scheduler.runPending();
    }
};

} // namespace

TEST_F(ConnectionTest, ConnectSendAndReceive)
{
    ConnectLink();
    EXPECT_EQ(Connected, 1);
    EXPECT_TRUE(Link.Send(2, {0x10}));
    EXPECT_EQ(Peer->takeReceived(), BuildFrame(2, {0x10}));

    // A connected link is never re-aimed.
    Link.Connect("10.0.0.1", 1);
    Platform.Scheduler.runPending();
    EXPECT_TRUE(Link.IsConnected());
    // One attempt in total: the second Connect did not even try the other address.
    EXPECT_EQ(Platform.Network.attempts().size(), 1u);

    TBuffer two = BuildFrame(2, {1});
    AppendBytes(two, BuildFrame(2, {2, 3}));
    PeerSends(two);
    EXPECT_EQ(Link.Messages, (std::vector<TBuffer>{{1}, {2, 3}}));
}

TEST_F(ConnectionTest, RefusedAttemptReportsConnectedWithoutLink)
{
    // Nobody listens on 7001. The callback still comes, so a handler has to ask IsConnected to
    // tell success from failure, and no disconnect follows because there was no link to lose.
    Link.Connect("10.0.0.9", 7001);
    Platform.Scheduler.runPending();
    EXPECT_EQ(Connected, 1);
    EXPECT_FALSE(Link.IsConnected());
    EXPECT_TRUE(Disconnects.empty());
    EXPECT_FALSE(Link.Send(2, {1}));
}

TEST_F(ConnectionTest, AnUnansweredConnectFailsAfterTheKeepAliveTime)
{
    Platform.Network.ignoreConnectsTo("10.0.0.66");
    Link.Connect("10.0.0.66", 7000);
    // Stopping one millisecond short and then adding it pins the failure exactly to the timeout.
    Platform.Scheduler.advance(ConnectTimeoutMs - 1);
    EXPECT_EQ(Connected, 0);
    Platform.Scheduler.advance(1);
    EXPECT_EQ(Connected, 1);
    EXPECT_FALSE(Link.IsConnected());
    Platform.Scheduler.advance(ConnectTimeoutMs); // reported once
    EXPECT_EQ(Connected, 1);
    EXPECT_TRUE(Disconnects.empty());

    // A connect that completes stops the clock.
    ConnectLink();
    Platform.Scheduler.advance(ConnectTimeoutMs);
    EXPECT_TRUE(Link.IsConnected());
    EXPECT_EQ(Connected, 2);
}

TEST_F(ConnectionTest, PeerCloseRaisesOneDisconnectAndCloseRaisesNone)
{
    ConnectLink();
    Peer->close();
    Platform.Scheduler.runPending();
    EXPECT_EQ(Disconnects, std::vector<bool>{false});

    // The same object connects again after a loss. Peer is now the new far end, and closing from
    // this side ends it without a callback, so the list keeps its one entry.
    ConnectLink();
    Link.Close();
    Platform.Scheduler.runPending();
    EXPECT_EQ(Disconnects.size(), 1u);
    EXPECT_FALSE(Peer->connected());
}

TEST_F(ConnectionTest, FaultyFramesAbortTheLinkOnce)
{
    // The second case announces 0xFFFF = 65535 bytes but sends few: the fault comes from the
    // announced length, without waiting for the rest.
    const struct {
        const char* what;
        TBuffer bytes;
    } cases[] = {
        {"unhandled protocol", BuildFrame(9, {1, 2})},
        {"payload beyond the receive area", {0x00, 0x02, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        Disconnects.clear();
        ConnectLink();
        TBuffer bytes = c.bytes;
        AppendBytes(bytes, BuildFrame(2, {5})); // behind the fault: never delivered
        Link.Messages.clear();
        PeerSends(bytes);
        EXPECT_FALSE(Link.IsConnected()) << c.what;
        EXPECT_EQ(Disconnects, std::vector<bool>{false}) << c.what;
        EXPECT_TRUE(Link.Messages.empty() || Link.Messages.back() != TBuffer{5}) << c.what;
    }
}

TEST_F(ConnectionTest, ALongBadFrameIsLoggedShortWithItsLengthAndPeer)
{
    LogCapture log("tavrin.links");
    ConnectLink();
    PeerSends(BuildFrame(9, TBuffer(8000, 0xAB)));
    ASSERT_FALSE(Link.IsConnected());
    const auto lines = LogCapture::Containing({"10.0.0.9:7000", "could not be processed", "(8000 bytes)"});
    ASSERT_EQ(lines.size(), 1u);
    // Even at one character per byte the payload would take 8000 characters, so a line under 300
    // cannot hold it whole.
    EXPECT_LT(lines[0].size(), 300u);
}

TEST_F(ConnectionTest, LeftoverBytesDoNotLeakIntoTheNextConnection)
{
    ConnectLink();
    // The frame has 8 bytes and 6 of them arrive. Were they kept, the missing two would be taken
    // from the next frame, 00 02 00 01 09, giving the message 1 2 0 2.
    const TBuffer frame = BuildFrame(2, {1, 2, 3, 4});
    PeerSends(TBuffer(frame.begin(), frame.begin() + 6)); // an incomplete frame
    Link.Close();
    ConnectLink();
    PeerSends(BuildFrame(2, {9}));
    EXPECT_EQ(Link.Messages, std::vector<TBuffer>{{9}});
}

TEST_F(ConnectionTest, ParseFrameHandlesOnlyCompleteFrames)
{
    const TBuffer frame = BuildFrame(2, {7, 8});
    // The leading byte makes the offset count: parsing starts at 1, and the result is the 6 bytes
    // of the frame alone. A result of 0 means that nothing was handled, so three calls record one
    // message.
    TBuffer bytes = {0xEE};
    AppendBytes(bytes, frame);
    EXPECT_EQ(Link.ParseFrame(TBuffer(bytes.begin(), bytes.end() - 1), 1), 0u);
    EXPECT_EQ(Link.ParseFrame(bytes, 1), frame.size());
    EXPECT_EQ(Link.ParseFrame(bytes, bytes.size() - 2), 0u); // fewer bytes than a header
    EXPECT_EQ(Link.Messages, (std::vector<TBuffer>{{7, 8}}));
}

TEST(FindAdapter, ChoosesLinkLocalThenFirstAddressThenLoopback)
{
    auto adapter = [](const char* ip) {
        platform::AdapterInfo a;
        a.IpAddress = ip;
        a.Description = std::string("nic ") + ip;
        return a;
    };
    const struct {
        std::vector<platform::AdapterInfo> adapters;
        bool found;
        std::string ip;
    } cases[] = {
        {{adapter("10.1.2.3"), adapter("169.254.7.8")}, true, "169.254.7.8"},
        {{adapter("0.0.0.0"), adapter("10.1.2.3")}, true, "10.1.2.3"},
        {{adapter("0.0.0.0")}, true, "127.0.0.1"},
        {{}, true, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        platform::FixedAdapterSource source(c.adapters);
        platform::ScopedPlatform scope(nullptr, nullptr, &source);
        platform::AdapterInfo found;
        EXPECT_EQ(FindAdapter(found, "169.254.", true), c.found);
        EXPECT_EQ(found.IpAddress, c.ip);
    }

    // Without fallback only a match counts; an empty match text matches nothing; a failed
    // fetch leaves the description untouched.
    platform::FixedAdapterSource one({adapter("10.1.2.3")});
    // This source fails to fetch, which differs from an empty list: the result is false even with
    // fallback, and no loopback address is filled in.
    platform::FixedAdapterSource failing({}, true);
    platform::AdapterInfo untouched;
    untouched.IpAddress = "1.2.3.4";
    {
        platform::ScopedPlatform scope(nullptr, nullptr, &one);
        EXPECT_FALSE(FindAdapter(untouched, "169.254.", false));
        EXPECT_FALSE(FindAdapter(untouched, "", false));
        EXPECT_TRUE(FindAdapter(untouched, "10.1.", false));
        EXPECT_EQ(untouched.IpAddress, "10.1.2.3");
    }
    platform::ScopedPlatform scope(nullptr, nullptr, &failing);
    EXPECT_FALSE(FindAdapter(untouched, "10.", true));
    EXPECT_EQ(untouched.IpAddress, "10.1.2.3");
}

TEST(FindAdapter, PassesOverInterfacesThatAreDownOrUnplugged)
{
    auto facts = [](const char* name, bool up, bool running, const char* ip) {
        platform::InterfaceFacts f;
        f.Name = name;
        f.Up = up;
        f.Running = running;
        f.IpAddress = ip;
        f.IpMask = "255.255.255.0";
        return f;
    };
    const struct {
        platform::InterfaceFacts first;
        std::string chosen;
    } cases[] = {
        {facts("eth0", true, true, "10.0.0.5"), "10.0.0.5"},
        {facts("eth0", true, false, "10.0.0.5"), "192.168.1.5"}, // no carrier: unplugged
        {facts("eth0", false, false, "10.0.0.5"), "192.168.1.5"}, // down
        {facts("eth0", true, true, ""), "192.168.1.5"},           // no address
    };
    for (const auto& c : cases) {
        platform::FixedAdapterSource source(
            {platform::DescribeAdapter(c.first), platform::DescribeAdapter(facts("eth1", true, true, "192.168.1.5"))});
        platform::ScopedPlatform scope(nullptr, nullptr, &source);
        platform::AdapterInfo found;
        ASSERT_TRUE(FindAdapter(found, "169.254.", true));
        EXPECT_EQ(found.IpAddress, c.chosen) << c.first.Up << c.first.Running << c.first.IpAddress;
    }
}
