// The panel's discovery and connect servers over real loopback sockets, on ports the system
// chose, as a service tool meets them.
#include "LogCapture.h"
#include "LoopbackPeers.h"

#include "device/uNSConnectSrv.h"
#include "device/uNSDiscoverSrv.h"
#include "device/uPanelPorts.h"
#include "model/uNSName.h"
#include "transport/uNSConnect.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

namespace {

// Some requests below differ from this name only in letter case or in the last digit, so those
// texts must change together with it.
const std::string PanelName = "Vek-0042";

// Only the address is filled in and the other members keep their defaults, since these tests
// depend on nothing else.
platform::AdapterInfo Adapter(const std::string& address)
{
    platform::AdapterInfo adapter;
    adapter.IpAddress = address;
    return adapter;
}

// A frame is the protocol number and the payload length, two bytes each with the high byte first,
// then the payload. A keep-alive request is thus 0, 1, 0, 1 and its type: five bytes, the size
// used throughout these tests.
TBuffer Connect(const TBuffer& payload) { return BuildFrame(ProtocolConnect, payload); }

// The length byte counts the name alone. Trailing bytes come behind it, which lets a case send
// more than the name announces.
TBuffer RequestFrame(std::uint8_t type, const std::string& name, const TBuffer& trailing = {})
{
    TBuffer payload{NameRequest, type, static_cast<std::uint8_t>(name.size())};
    AppendBytes(payload, StringToBytes(name));
    AppendBytes(payload, trailing);
    return BuildFrame(ProtocolName, payload);
}

// The 1 marks a port that is served; a refused request gets a 0 and no port. The port goes high
// byte first, so 8080 would be sent as 0x1F, 0x90. With its header the reply is 8 bytes long.
TBuffer PortReply(std::uint16_t port) { return Connect({ConnectPortReply, 1, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)}); }

// A service tool that sends keep-alive requests as fast as the network takes them and reads
// nothing until told to. A plain socket, so that no library reads on its behalf; its receive
// buffer is small, so the network stops taking requests soon after the server stops reading.
class KeepAliveFlood {
public:
    // Non-blocking, so Push and Drain return at once when the network is full or empty. A blocking
    // call would stop the event loop that the server in this same process depends on.
    explicit KeepAliveFlood(std::uint16_t port) : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        const int receiveBuffer = 4096;
        // Set before connecting, because TCP settles the scale of its receive window while the
        // connection is made.
        setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address); // completes on loopback
        // The buffer holds 4096 whole frames of 5 bytes, 20480 in all. Starting over at its end
        // therefore continues the stream without breaking a frame.
        for (int frame = 0; frame < 4096; ++frame)
            AppendBytes(FRequests, Connect({ConnectKeepAliveRequest}));
    }
    ~KeepAliveFlood() { close(FSocket); }
    // The object owns its socket, and a copy would close the same descriptor a second time.
    KeepAliveFlood(const KeepAliveFlood&) = delete;
    KeepAliveFlood& operator=(const KeepAliveFlood&) = delete;

    // Sends as many requests as the network takes now, going on where the last call stopped,
    // mid-frame if need be; false when it took nothing.
    bool Push()
    {
        bool took = false;
        for (;;) {
            // Sent counts everything since the start, so the remainder is the place in the buffer.
            // After 20482 bytes it is 2, in the middle of the first frame.
            const std::size_t from = Sent % FRequests.size();
            // MSG_NOSIGNAL turns a connection closed by the server into an error return. Otherwise
            // SIGPIPE could end the whole test program.
            const ssize_t n = send(FSocket, FRequests.data() + from, FRequests.size() - from, MSG_NOSIGNAL);
            if (n <= 0)
                return took;
            Sent += static_cast<std::size_t>(n);
            took = true;
        }
    }
    // Reads what has arrived.
    void Drain()
    {
        std::uint8_t bytes[65536];
        // Only the number of bytes is kept. The loop ends when nothing more is waiting or when the
        // connection is closed.
        for (ssize_t n; (n = recv(FSocket, bytes, sizeof bytes, 0)) > 0;)
            Received += static_cast<std::size_t>(n);
    }
    // Address and port as the server sees them.
    std::string Peer() const
    {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // The local end of this socket is the remote end for the server, which makes the text
        // usable for finding this client in the server's log.
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size);
        return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    std::size_t Sent = 0;
    std::size_t Received = 0;

private:
    int FSocket;
    TBuffer FRequests;
};

// The order of the members matters. Scope points to Adapters and Identity, so they come first and
// outlive it, and SavedPorts is taken before the constructor body changes the ports.
struct DeviceServersTest : ::testing::Test {
    platform::FixedAdapterSource Adapters{{Adapter("10.1.2.3")}};
    platform::FixedIdentity Identity{PanelName};
    platform::ScopedPlatform Scope{nullptr, nullptr, &Adapters, &Identity};
    const TPanelPorts SavedPorts = PanelPorts();
    std::unique_ptr<TNSDiscoverServer> Discover;
    std::unique_ptr<TNSConnectServer> ConnectServer;
    std::unique_ptr<TNSConnectServer> DownloadServer; // the download server answers the connect protocol alike

    DeviceServersTest()
    {
        // The address has to be in place before the servers are made, since they already have
        // their ports when their constructors return.
        PanelPorts().ListenAddress = "127.0.0.1";
        // Port 0 lets the system choose a free one, so test runs side by side do not collide.
        Discover = std::make_unique<TNSDiscoverServer>(0);
        ConnectServer = std::make_unique<TNSConnectServer>(0);
        DownloadServer = std::make_unique<TNSConnectServer>(0);
        // The chosen ports are written back because the expected answers, and so the servers'
        // replies, name the ports found here.
        PanelPorts().Discover = Discover->Port();
        PanelPorts().Connect = ConnectServer->Port();
        PanelPorts().Download = DownloadServer->Port();
    }
    // PanelPorts() is shared by the whole process, so the old values must return for tests that
    // run later.
    ~DeviceServersTest() override { PanelPorts() = SavedPorts; }

    // Builds the expected answer anew each time, from the port this fixture was given. The four
    // address bytes must agree with the adapter in Adapters.
    TBuffer Answer() const
    {
        TBuffer payload{NameAnswer, PanelDeviceType, static_cast<std::uint8_t>(PanelName.size())};
        AppendBytes(payload, StringToBytes(PanelName));
        AppendBytes(payload, {10, 1, 2, 3});
        AppendBytes(payload, WordToBytes(PanelPorts().Connect));
        return BuildFrame(ProtocolName, payload);
    }

    // The reply of a fresh client of the connect server to the bytes, or none when the server
    // closed the connection instead.
    std::optional<TBuffer> Ask(const TBuffer& bytes, std::size_t replySize)
    {
        TcpPeer peer;
        EXPECT_TRUE(peer.Connect(ConnectServer->Port()));
        peer.Send(bytes);
        peer.Send(Connect({ConnectKeepAliveRequest})); // behind everything, so its answer shows the rest was handled
        const TBuffer keepAlive = Connect({ConnectKeepAliveAnswer});
        // The wanted reply and the five bytes behind it are taken together. For a port request
        // that is 8 + 5 = 13.
        TBuffer reply = peer.Take(replySize + keepAlive.size());
        // Both conditions are needed: a client that was answered and closed afterwards still
        // counts as answered.
        if (!peer.Connected() && reply.empty())
            return std::nullopt;
        // Whatever follows the reply must be exactly the keep-alive answer. This catches a reply
        // of another length, and with a size of 0 it catches any reply at all.
        EXPECT_EQ(Slice(reply, replySize), keepAlive);
        reply.resize(replySize);
        return reply;
    }

    // Gives an empty buffer when the start lies past the end, so a short reply fails the
    // comparison instead of reading outside the buffer.
    static TBuffer Slice(const TBuffer& bytes, std::size_t from)
    {
        return from <= bytes.size() ? TBuffer(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()) : TBuffer{};
    }
};

} // namespace

TEST_F(DeviceServersTest, NameRequestsAreAnsweredForThisPanelOnly)
{
    ASSERT_TRUE(Discover->IsListening());
    struct Case {
        const char* what;
        TBuffer request;
        bool answered;
    };
    const std::vector<Case> cases{
        {"any type, no name", RequestFrame(0, ""), true},
        {"panel type, no name", RequestFrame(PanelDeviceType, ""), true},
        {"camera type", RequestFrame(2, ""), false},
        {"base station type", RequestFrame(1, ""), false},
        {"exact name", RequestFrame(0, PanelName), true},
        {"exact name and a byte behind it", RequestFrame(0, PanelName, {0}), true},
        {"name in other letter case", RequestFrame(0, "VEK-0042"), false},
        {"another panel", RequestFrame(0, "Vek-0043"), false},
        {"name running past the payload", BuildFrame(ProtocolName, {NameRequest, 0, 20, 'V'}), false},
        {"no name length", BuildFrame(ProtocolName, {NameRequest, 0}), false},
        {"an answer, not a request", Answer(), false},
        {"empty name message", BuildFrame(ProtocolName, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New sockets for each case, so a late or unwanted answer cannot be counted for the next
        // one.
        UdpPeer tool;
        UdpPeer witness;
        // The server handles datagrams in order and loopback delivers at once: when the
        // witness has its answer, any answer to the tool is waiting for it.
        tool.Send(Discover->Port(), c.request);
        // The witness sends the request of the first case, which is known to be answered. Silence
        // towards the tool can then be told apart from a server that has not got there yet,
        // without waiting for a timeout.
        witness.Send(Discover->Port(), RequestFrame(0, ""));
        ASSERT_TRUE(witness.WaitFor(1));
        tool.Drain();
        // Comparing the whole queue also fails on a second answer or on a wrong byte.
        EXPECT_EQ(tool.Received, c.answered ? std::deque<TBuffer>{Answer()} : std::deque<TBuffer>{});
    }
}

TEST_F(DeviceServersTest, TheAnswerCarriesThePanelAdaptersAddress)
{
    struct Case {
        const char* what;
        std::vector<platform::AdapterInfo> adapters;
        bool fails;
        std::vector<std::uint8_t> address;
    };
    const std::vector<Case> cases{
        {"link-local first", {Adapter("10.1.2.3"), Adapter("169.254.7.8")}, false, {169, 254, 7, 8}},
        {"else the first with an address", {Adapter("0.0.0.0"), Adapter("10.1.2.3")}, false, {10, 1, 2, 3}},
        {"no address at all", {Adapter("0.0.0.0")}, false, {127, 0, 0, 1}},
        {"adapters cannot be asked", {}, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the scope that points to it, so it is still there when that scope ends.
        platform::FixedAdapterSource adapters(c.adapters, c.fails);
        platform::ScopedPlatform scope(nullptr, nullptr, &adapters);
        EXPECT_EQ((std::vector<std::uint8_t>{AdapterOctet(1), AdapterOctet(2), AdapterOctet(3), AdapterOctet(4)}), c.address);
    }
    // Numbers just outside 1 to 4 give 0.
    EXPECT_EQ(AdapterOctet(0), 0);
    EXPECT_EQ(AdapterOctet(5), 0);
}

TEST_F(DeviceServersTest, PortAndConnectRequestsAreAnswered)
{
    struct Case {
        const char* what;
        TBuffer request;
        TBuffer reply;
    };
    // The two bytes behind the type are the wanted protocol. Its high byte is ignored, so 1, 5 is
    // answered like 0, 5. The protocol number in the frame header is treated more strictly: there
    // a high byte closes the client.
    const std::vector<Case> cases{
        {"connect protocol", Connect({ConnectPortRequest, 0, 1}), PortReply(PanelPorts().Connect)},
        {"download protocol", Connect({ConnectPortRequest, 0, 5}), PortReply(PanelPorts().Download)},
        {"only the low byte counts", Connect({ConnectPortRequest, 1, 5}), PortReply(PanelPorts().Download)},
        {"control protocol is not served", Connect({ConnectPortRequest, 0, 2}), Connect({ConnectPortReply, 0})},
        {"connect request for level 1", Connect({ConnectRequest, 0, 2, 1, '3', PanelDeviceType, 1}), Connect({ConnectReply, 0})},
        {"connect request without a level", Connect({ConnectRequest, 0, 2, 1, '3'}), Connect({ConnectReply, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(c.request, c.reply.size()), c.reply);
    }
}

TEST_F(DeviceServersTest, UnusableMessagesCloseTheClient)
{
    // The shortened messages each stop before a field that is needed, or announce more than they
    // hold: a text length of 5 with a single character behind it. None may be answered in part.
    const std::vector<std::pair<const char*, TBuffer>> cases{
        {"disconnect", Connect({ConnectDisconnect, 1})},
        {"unknown type", Connect({0x99})},
        {"empty message", Connect({})},
        {"port request without its protocol", Connect({ConnectPortRequest, 0})},
        {"connect request without its text length", Connect({ConnectRequest, 0, 2})},
        {"connect request whose text runs past it", Connect({ConnectRequest, 0, 2, 5, '3'})},
        {"another protocol", BuildFrame(ProtocolControl, {0})},
        {"connect protocol number with a high byte", BuildFrame(0x0101, {ConnectKeepAliveRequest})},
    };
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        // The result is none only if the connection was closed without a reply, so the keep-alive
        // request sent behind the message went unanswered too.
        EXPECT_EQ(Ask(request, 0), std::nullopt);
    }
}

TEST_F(DeviceServersTest, KeepAliveIsAnsweredOnBothPorts)
{
    for (TNSConnectServer* server : {ConnectServer.get(), DownloadServer.get()}) {
        TcpPeer tool;
        ASSERT_TRUE(tool.Connect(server->Port()));
        // Several rounds on one connection show that answering does not end it.
        for (int round = 0; round < 3; ++round) {
            tool.Send(Connect({ConnectKeepAliveRequest}));
            EXPECT_EQ(tool.Take(5), Connect({ConnectKeepAliveAnswer}));
        }
    }
}

TEST_F(DeviceServersTest, ASilentClientKeepsItsConnectionUntilItLeaves)
{
    TcpPeer silent;
    ASSERT_TRUE(silent.Connect(ConnectServer->Port()));
    EXPECT_EQ(Ask(Connect({ConnectPortRequest, 0, 5}), 8), PortReply(PanelPorts().Download));
    EXPECT_TRUE(silent.Connected());
    // The client made by Ask has left by now, but the server learns of that only through the event
    // loop, so the count is waited for.
    ASSERT_TRUE(PumpSockets([&] { return ConnectServer->ClientCount() == 1; }));
    silent.Close();
    EXPECT_TRUE(PumpSockets([&] { return ConnectServer->ClientCount() == 0; }));
}

TEST_F(DeviceServersTest, AHugeFrameIsHeldBackUntilComplete)
{
    // A keep-alive request padded to the largest payload a frame can announce.
    TBuffer frame = Connect(TBuffer(0xFFFF, 0));
    // The payload is 65535 bytes, the most a two-byte length can state. Its first byte is the
    // message type and the rest stays zero.
    frame[FrameHeaderSize] = ConnectKeepAliveRequest;
    TcpPeer tool;
    ASSERT_TRUE(tool.Connect(ConnectServer->Port()));
    tool.Send(TBuffer(frame.begin(), frame.begin() + 1000));
    // A size of 0 expects nothing ahead of the last keep-alive answer. An empty buffer means
    // served, whereas none would mean closed.
    EXPECT_EQ(Ask(Connect({ConnectKeepAliveRequest}), 0), TBuffer{}); // others are served meanwhile
    tool.Send(TBuffer(frame.begin() + 1000, frame.end()));
    // The long frame counts as one request and gets one ordinary answer of five bytes.
    EXPECT_EQ(tool.Take(5), Connect({ConnectKeepAliveAnswer}));
    EXPECT_TRUE(tool.Connected());
}

TEST_F(DeviceServersTest, AFloodingClientIsClosedAndOthersAreServed)
{
    TcpPeer waiting;
    ASSERT_TRUE(waiting.Connect(ConnectServer->Port()));
    // Three of the five bytes are sent, so the server has to keep this unfinished frame while it
    // deals with the flood.
    waiting.Send({0, 1, 0}); // a keep-alive request, cut short
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(42);
    TBuffer noise(256 * 1024);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    TcpPeer flood;
    ASSERT_TRUE(flood.Connect(ConnectServer->Port()));
    flood.Send(noise);
    EXPECT_TRUE(flood.WaitClosed());

    // The last two bytes complete the frame to 0, 1, 0, 1 and the type. An answer shows that the
    // earlier three were kept and not mixed with the other client's data.
    waiting.Send({1, ConnectKeepAliveRequest});
    EXPECT_EQ(waiting.Take(5), Connect({ConnectKeepAliveAnswer}));
    // The one client left is the waiting one.
    EXPECT_TRUE(PumpSockets([&] { return ConnectServer->ClientCount() == 1; }));
}

TEST_F(DeviceServersTest, ServiceToolInAnotherProcessFindsThePanel)
{
    QProcess camctl;
    camctl.start(QDir(QCoreApplication::applicationDirPath()).filePath("camctl"),
                 {"--name-port", QString::number(PanelPorts().Discover), "--destination", "127.0.0.1", "--timeout", "1500", "discover"});
    ASSERT_TRUE(camctl.waitForStarted(5000));
    // The servers run in this process, so its sockets must be pumped while camctl waits for
    // answers. Blocking in waitForFinished would leave the request unanswered.
    ASSERT_TRUE(PumpSockets([&] { return camctl.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(camctl.exitCode(), 0);
    const std::string expected = "panel " + PanelName + ": 10.1.2.3:" + std::to_string(PanelPorts().Connect);
    EXPECT_NE(camctl.readAllStandardOutput().toStdString().find(expected), std::string::npos);
}

TEST_F(DeviceServersTest, AClientThatDoesNotReadIsHeldBackWhileOthersAreServed)
{
    LogCapture log("tavrin.servers");
    TcpPeer reader;
    ASSERT_TRUE(reader.Connect(ConnectServer->Port()));
    KeepAliveFlood flood(ConnectServer->Port());
    // Past the limit, the answers to one read of keep-alive requests, as long as the requests.
    const std::size_t bound = platform::ClientOutputLimit + platform::ClientReadChunk;
    std::size_t mostQueued = 0;
    // Each look at the queue also updates the highest size seen, which is what the limit is
    // checked against.
    const auto queued = [&] {
        const std::size_t now = ConnectServer->QueuedOutput();
        mostQueued = std::max(mostQueued, now);
        return now;
    };

    // Held back: the server has stopped reading it, and the network takes no more of its requests.
    const auto heldBack = [&] {
        // Pushing stands on its own line so that it happens on every call. Inside the condition
        // below it would be skipped while the queue is still short.
        const bool tookNone = !flood.Push();
        // All three signs are needed: a full queue, a network that takes no more, and a log entry
        // naming this client.
        return queued() >= platform::ClientOutputLimit && tookNone && !LogCapture::Containing({flood.Peer()}).empty();
    };
    // Going over the bound also ends the wait, so a queue that grows without limit fails at once
    // on the next line instead of after a minute.
    ASSERT_TRUE(PumpSockets([&] { return heldBack() || mostQueued > bound; }, 60000));
    ASSERT_LE(mostQueued, bound) << "after " << flood.Sent << " bytes of requests";
    reader.Send(Connect({ConnectKeepAliveRequest}));
    EXPECT_EQ(reader.Take(5), Connect({ConnectKeepAliveAnswer}));
    // The flooding client is held back, not dropped.
    EXPECT_EQ(ConnectServer->ClientCount(), 2u);

    // Once it reads, every whole request it sent is answered, the output staying bounded.
    const std::size_t answered = flood.Sent / 5 * 5;
    // Answers are as long as requests, and the last request may be cut off: 12 bytes sent would
    // mean two whole requests and 10 bytes back.
    const auto allAnswered = [&] {
        flood.Drain();
        // Called for its effect on mostQueued, since the queue could grow again while it is being
        // emptied.
        queued();
        return flood.Received >= answered;
    };
    EXPECT_TRUE(PumpSockets([&] { return allAnswered() || mostQueued > bound; }, 60000));
    // The wait ends at this number or above, so the exact comparison also excludes extra answers.
    EXPECT_EQ(flood.Received, answered);
    EXPECT_LE(mostQueued, bound);
    // Being held back is logged once for the client, however often reading stops and resumes.
    EXPECT_EQ(LogCapture::Containing({flood.Peer()}).size(), 1u);
}
