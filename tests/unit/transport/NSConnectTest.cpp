/*
 * Checks the connect protocol of a link against a fake device on virtual time: keep-alive, port
 * and connect requests, replies and disconnects. The fixture connects the link before each test,
 * but the keep-alive runs only in tests that start it. DeviceSends delivers a message as if the
 * device had sent it, and LostAt notes the virtual time of each OnDisconnected.
 */
#include "FakeDevice.h"

#include "transport/uNSConnect.h"

#include <gtest/gtest.h>

namespace {

class TestConnect : public TNSConnect {
public:
    TestConnect() { FOnConnectReply = [this](TNSConnect*) { ++ConnectReplies; }; }
    // Counts the closes that pass through here and leaves the closing itself to the base.
    void CloseLink() override
    {
        ++Closed;
        TNSConnect::CloseLink();
    }
    int ConnectReplies = 0;
    int Closed = 0;
};

struct NSConnectTest : ::testing::Test {
    VirtualPlatform Platform;
    FakeDevice Device{Platform.Network};
    TestConnect Link;
    std::vector<std::int64_t> LostAt;

    NSConnectTest()
    {
        Link.OnDisconnected = [this](TConnection*, bool) { LostAt.push_back(Platform.Scheduler.nowMs()); };
        Link.Connect(FakeDevice::Host, FakeDevice::ConnectPort);
        Platform.Scheduler.runPending();
    }
    void DeviceSends(const TBuffer& payload)
    {
        Device.SendTo(FakeDevice::ConnectPort, ProtocolConnect, payload);
        Platform.Scheduler.runPending();
    }
};

} // namespace

TEST_F(NSConnectTest, SilentPeerIsLostOnTheFourthTick)
{
    Device.AnswersKeepAlive = false;
    Link.StartKeepAlive();
    std::vector<std::size_t> requestsBySecond;
    // One look per second shows a tick at every third; the fourth tick finds three requests
    // unanswered and reports the loss instead of sending another.
    for (int second = 1; second <= 12; ++second) {
        Platform.Scheduler.advance(1000);
        requestsBySecond.push_back(Device.CountOfType(ConnectKeepAliveRequest));
    }
    // Requests at 3, 6 and 9 seconds, loss at 12, and the count starts again.
    EXPECT_EQ(requestsBySecond, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(LostAt, std::vector<std::int64_t>{12000});
    EXPECT_EQ(Link.Missed(), 0);
}

TEST_F(NSConnectTest, AnsweringPeerKeepsTheLink)
{
    Link.StartKeepAlive();
    Platform.Scheduler.advance(60000);
    EXPECT_TRUE(LostAt.empty());
    EXPECT_EQ(Device.CountOfType(ConnectKeepAliveRequest), 20u);

    // An answer between two ticks resets the count.
    Device.AnswersKeepAlive = false;
    Platform.Scheduler.advance(6000);
    EXPECT_EQ(Link.Missed(), 2);
    DeviceSends({ConnectKeepAliveAnswer});
    EXPECT_EQ(Link.Missed(), 0);
}

TEST_F(NSConnectTest, PeerKeepAliveRequestIsAnsweredWithoutCounting)
{
    Device.AnswersKeepAlive = false;
    Link.StartKeepAlive();
    Platform.Scheduler.advance(3000);
    DeviceSends({ConnectKeepAliveRequest});
    // An answer clears the count, but a request from the peer, though it shows the peer is alive,
    // leaves it at 1.
    EXPECT_EQ(Link.Missed(), 1);
    EXPECT_EQ(Device.CountOfType(ConnectKeepAliveAnswer), 1u);
}

TEST_F(NSConnectTest, MessagesFromTheDevice)
{
    std::vector<std::tuple<std::string, std::uint16_t, bool>> replies;
    auto record = [&](const std::string& host, std::uint16_t port, bool served) { replies.emplace_back(host, port, served); };

    Link.SendPortRequest(2, record);
    Platform.Scheduler.runPending();
    Link.SendPortRequest(2, record);
    // The device stops serving after the second request was sent but before it is delivered, so
    // that reply refuses, with port 0.
    Device.Serves = false;
    Platform.Scheduler.runPending();
    EXPECT_EQ(replies, (std::vector<std::tuple<std::string, std::uint16_t, bool>>{
                           {FakeDevice::Host, FakeDevice::ProtocolPort, true}, {FakeDevice::Host, 0, false}}));

    DeviceSends({ConnectReply});
    EXPECT_EQ(Link.ConnectReplies, 1);
    // A reply without its second byte grants 0.
    EXPECT_EQ(Link.Granted(), 0);
    DeviceSends({ConnectReply, 3});
    EXPECT_EQ(Link.Granted(), 3);

    DeviceSends({ConnectPortRequest, 0, 2}); // only a server handles these
    DeviceSends({ConnectRequest, 0, 2});
    EXPECT_TRUE(Link.IsConnected());

    DeviceSends({ConnectDisconnect, 1});
    EXPECT_EQ(Link.Closed, 1);
    EXPECT_FALSE(Link.IsConnected());
    // A disconnect asked for by the device closes the link through CloseLink and is not reported
    // as a loss.
    EXPECT_TRUE(LostAt.empty());
}

TEST_F(NSConnectTest, RequestsOnTheWire)
{
    Link.SendConnectRequest(2);
    Link.SendDisconnect();
    Platform.Scheduler.runPending();
    ASSERT_EQ(Device.Received.size(), 2u);
    // Received holds payloads without their header; building the frame again lets the test compare
    // the header bytes too.
    EXPECT_EQ(BuildFrame(1, Device.Received[0].payload), (TBuffer{0x00, 0x01, 0x00, 0x07, 0x03, 0x00, 0x02, 0x01, 0x33, 0x05, 0x01}));
    EXPECT_EQ(Device.Received[1].payload, (TBuffer{5, 1}));
}

TEST_F(NSConnectTest, EmptyConnectMessageAbortsTheLink)
{
    DeviceSends({});
    DeviceSends({}); // a second, empty frame completes the first one's delivery
    EXPECT_FALSE(Link.IsConnected());
    // The first empty message has no type byte to read and faults; the second does not add another
    // report.
    EXPECT_EQ(LostAt.size(), 1u);
}
