#include "model/uNSName.h"

#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// Camera head (type 1) of system 12 at 10.0.0.5, connect server on 1680.
const TBuffer Camera12{2, 1, 2, '1', '2', 10, 0, 0, 5, 0x06, 0x90};
const TNameAnswer Camera12Answer{1, "12", "10.0.0.5", 1680};
// An OCP (type 4) with an empty name.
const TBuffer UnnamedOcp{2, 4, 0, 192, 168, 0, 1, 0x1A, 0x0A};
const TNameAnswer UnnamedOcpAnswer{4, "", "192.168.0.1", 6666};

TBuffer Concat(std::initializer_list<TBuffer> parts)
{
    TBuffer all;
    for (const auto& part : parts)
        AppendBytes(all, part);
    return all;
}

std::vector<TNameAnswer> Parse(const TBuffer& datagram)
{
    // Exactly the datagram's size, so a read past its end is caught.
    const TBuffer exact(datagram.begin(), datagram.end());
    std::vector<TNameAnswer> answers;
    ParseNameDatagram(exact.data(), exact.size(), [&](const TNameAnswer& answer) { answers.push_back(answer); });
    return answers;
}

} // namespace

TEST(NameMessages, RequestFrames)
{
    EXPECT_EQ(TNSName::BuildNameRequest(0, ""), (TBuffer{0x00, 0x08, 0x00, 0x03, 0x01, 0x00, 0x00}));
    EXPECT_EQ(TNSName::BuildNameRequest(2, "12"), (TBuffer{0x00, 0x08, 0x00, 0x05, 0x01, 0x02, 0x02, '1', '2'}));
}

TEST(NameMessages, AnswerGivesTypeNameHostAndPort)
{
    EXPECT_EQ(Parse(BuildFrame(ProtocolName, Camera12)), std::vector<TNameAnswer>{Camera12Answer});
}

TEST(NameMessages, EveryAnswerOfADatagramInOrder)
{
    const TBuffer datagram = Concat({
        BuildFrame(ProtocolName, Camera12),
        BuildFrame(ProtocolName, {1, 0, 0}),       // a request, as the panel's own discovery server hears it
        BuildFrame(ProtocolControl, Camera12),     // another protocol
        BuildFrame(0x0108, Camera12),              // only protocol 8 itself is a name frame
        BuildFrame(ProtocolName, {}),              // empty payload
        BuildFrame(ProtocolName, Concat({UnnamedOcp, {0xEE}})), // bytes behind the port do no harm
        {0x00, 0x08, 0x00, 0x0B, 2, 1},           // an incomplete frame ends the datagram
    });
    EXPECT_EQ(Parse(datagram), (std::vector<TNameAnswer>{Camera12Answer, UnnamedOcpAnswer}));
}

TEST(NameMessages, MalformedDatagramsDeliverNothing)
{
    const TBuffer withoutPort(Camera12.begin(), Camera12.end() - 1);
    const struct {
        const char* What;
        TBuffer Datagram;
    } cases[] = {
        {"empty", {}},
        {"part of a header", {0x00, 0x08, 0x00}},
        {"frame longer than the datagram", Concat({{0x00, 0x08, 0x00, 0x0C}, Camera12})},
        {"answer without the port's last byte", BuildFrame(ProtocolName, withoutPort)},
        {"name length beyond the payload", BuildFrame(ProtocolName, {2, 1, 200, '1', '2', 10, 0, 0, 5, 0x06, 0x90})},
        {"type only", BuildFrame(ProtocolName, {2})},
        {"type and device type only", BuildFrame(ProtocolName, {2, 1})},
        {"largest header, nothing behind it", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"garbage", {0x00, 0x08, 0x00, 0x02, 0x02, 0xFF, 0x13, 0x37, 0x00, 0x08, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Parse(c.Datagram).empty()) << c.What;
}

namespace {

// Counts the calls handed to the main thread, so a test knows when the client's thread has sent
// a request and handed over its outcome.
class CountingClock : public platform::VirtualScheduler {
public:
    void post(std::function<void()> call) override
    {
        VirtualScheduler::post(std::move(call));
        ++Posts;
    }
    std::atomic<int> Posts{0};
};

struct Request {
    TBuffer Bytes;
    std::string From;
    std::uint16_t Port = 0;
};

// The test is the device: a real UDP socket on loopback at which the client's requests are aimed.
// The client's thread sends in real time, so the test waits for it with a real-time deadline; the
// request timer runs on the virtual clock.
struct NameClientTest : ::testing::Test {
    CountingClock Clock;
    platform::ScopedPlatform ClockScope{&Clock, nullptr, nullptr};
    std::optional<platform::FixedAdapterSource> Adapters;
    std::optional<platform::ScopedPlatform> AdapterScope;
    const TNameClientSettings SavedSettings = NameClientSettings();
    QUdpSocket Device;
    std::unique_ptr<TNSName> Client;
    int Sends = 0;
    int Ticks = 0;
    std::vector<TNameAnswer> Answers;

    NameClientTest()
    {
        UseAdapter("");
        Device.bind(QHostAddress::LocalHost, 0);
        // The broadcast goes to an address nobody has: only a request sent to 127.0.0.1 arrives.
        NameClientSettings() = {"192.0.2.1", Device.localPort()};
    }
    ~NameClientTest() override
    {
        Client.reset();
        NameClientSettings() = SavedSettings;
    }

    // One adapter with this address; none with an empty one.
    void UseAdapter(const std::string& address)
    {
        std::vector<platform::AdapterInfo> list;
        if (!address.empty()) {
            list.emplace_back();
            list.back().IpAddress = address;
        }
        AdapterScope.reset();
        Adapters.emplace(list);
        AdapterScope.emplace(nullptr, nullptr, &*Adapters);
    }

    void StartClient()
    {
        Client = std::make_unique<TNSName>(0, false, "");
        Client->OnTick = [this](TNSName*) { ++Ticks; };
        Client->OnAnswer = [this](TNSName*, std::uint8_t type, const std::string& host, const std::string& name,
                                  std::uint16_t port) { Answers.push_back({type, name, host, port}); };
        Client->SetEnabled(true);
    }

    // Pumps the event loop and the calls handed to the main thread until the condition holds or
    // the real-time budget is spent.
    bool PumpFor(std::int64_t realMs, const std::function<bool()>& condition)
    {
        QElapsedTimer realTime;
        realTime.start();
        while (!condition()) {
            if (realTime.hasExpired(realMs))
                return false;
            QCoreApplication::processEvents();
            Clock.runPending();
            QThread::msleep(1);
        }
        return true;
    }
    bool PumpUntil(const std::function<bool()>& condition) { return PumpFor(5000, condition); }

    // Waits until the client's thread has sent the queued request and the main thread has
    // handled the outcome of the send.
    bool WaitForSend()
    {
        const int target = ++Sends;
        const bool sent = PumpUntil([&] { return Clock.Posts >= target; });
        Clock.runPending();
        return sent;
    }

    // The next tick of the request timer, and its send.
    bool Step()
    {
        Clock.advance(1000);
        return WaitForSend();
    }

    std::optional<Request> NextRequest()
    {
        if (!PumpUntil([&] { return Device.hasPendingDatagrams(); }))
            return std::nullopt;
        const QNetworkDatagram datagram = Device.receiveDatagram();
        const QByteArray data = datagram.data();
        return Request{TBuffer(data.begin(), data.end()), datagram.senderAddress().toString().toStdString(),
                       static_cast<std::uint16_t>(datagram.senderPort())};
    }

    std::string NextSender()
    {
        const auto request = NextRequest();
        return request ? request->From : "none";
    }

    void Answer(const Request& request, const TBuffer& datagram)
    {
        Device.writeDatagram(reinterpret_cast<const char*>(datagram.data()), static_cast<qint64>(datagram.size()),
                             QHostAddress(QString::fromStdString(request.From)), request.Port);
    }
};

} // namespace

TEST_F(NameClientTest, TicksThenSendsOneRequestPerTick)
{
    StartClient();
    EXPECT_EQ(Ticks, 1); // enabling ticks at once
    ASSERT_TRUE(WaitForSend());
    const auto first = NextRequest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Bytes, (TBuffer{0x00, 0x08, 0x00, 0x03, 0x01, 0x00, 0x00}));
    // No adapter has an address: the client sends from loopback to loopback.
    EXPECT_EQ(first->From, "127.0.0.1");

    Clock.advance(999);
    EXPECT_EQ(Ticks, 1);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Ticks, 2);
    EXPECT_EQ(NextSender(), "127.0.0.1");
    ASSERT_TRUE(Step());
    EXPECT_EQ(Ticks, 3);
    EXPECT_EQ(NextSender(), "127.0.0.1");
    // The thread sends once per tick, not again while it idles.
    EXPECT_FALSE(PumpFor(300, [&] { return Clock.Posts > Sends || Device.hasPendingDatagrams(); }));

    Client->SetEnabled(false);
    Clock.advance(5000);
    EXPECT_EQ(Ticks, 3);
}

TEST_F(NameClientTest, AnswersFromTheDeviceReachOnAnswer)
{
    StartClient();
    ASSERT_TRUE(WaitForSend());
    const auto request = NextRequest();
    ASSERT_TRUE(request);
    Answer(*request, Concat({BuildFrame(ProtocolName, Camera12), BuildFrame(ProtocolName, UnnamedOcp)}));
    ASSERT_TRUE(PumpUntil([&] { return Answers.size() == 2; }));
    EXPECT_EQ(Answers, (std::vector<TNameAnswer>{Camera12Answer, UnnamedOcpAnswer}));
}

TEST_F(NameClientTest, ReopensOnTheAdapterAddress)
{
    NameClientSettings().BroadcastAddress = "127.0.0.1"; // stands in for the broadcast address
    UseAdapter("127.0.0.2");
    StartClient();
    ASSERT_TRUE(WaitForSend());
    EXPECT_EQ(NextSender(), "127.0.0.2");

    UseAdapter("127.0.0.3");
    ASSERT_TRUE(Step());
    EXPECT_EQ(NextSender(), "127.0.0.2"); // this send notices the change
    ASSERT_TRUE(Step());
    const auto moved = NextRequest();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->From, "127.0.0.3");
    Answer(*moved, BuildFrame(ProtocolName, Camera12));
    ASSERT_TRUE(PumpUntil([&] { return Answers.size() == 1; }));

    // With only the loopback fallback the socket stays closed until an adapter has an address again.
    UseAdapter("");
    ASSERT_TRUE(Step());
    EXPECT_EQ(NextSender(), "127.0.0.3");
    ASSERT_TRUE(Step());
    UseAdapter("127.0.0.2");
    ASSERT_TRUE(Step()); // the send fails on the closed socket and reopens it
    EXPECT_FALSE(Device.hasPendingDatagrams());
    ASSERT_TRUE(Step());
    EXPECT_EQ(NextSender(), "127.0.0.2");
}
