// The server bases over real loopback sockets: framing of datagrams and of TCP arrivals, faults,
// and clients kept apart.
#include "LoopbackPeers.h"

#include "transport/uNSSockets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr std::uint16_t Echoed = 2;     // echoed back to the sender
constexpr std::uint16_t Throws = 3;     // throws something that is not a protocol fault
constexpr std::uint16_t Unhandled = 9;  // the protocol fault of the base

// Records the size of every input it parses, so a test can wait until an arrival was handled.
template <typename Server>
class EchoServer : public Server {
public:
    EchoServer() : Server(0, "127.0.0.1") {}

    std::size_t ParseFrame(const TBuffer& bytes, std::size_t offset) override
    {
        if (offset == 0)
            Inputs.push_back(bytes.size());
        return Server::ParseFrame(bytes, offset);
    }
    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override
    {
        if (protocol == Throws)
            throw std::runtime_error("not a protocol fault");
        if (protocol == Echoed)
            this->Send(Echoed, payload);
        else
            Server::HandleMessage(protocol, payload);
    }

    std::vector<std::size_t> Inputs;
};

TBuffer Frames(std::initializer_list<TBuffer> frames)
{
    TBuffer bytes;
    for (const TBuffer& frame : frames)
        AppendBytes(bytes, frame);
    return bytes;
}

TBuffer Slice(const TBuffer& bytes, std::size_t from, std::size_t to) { return TBuffer(bytes.begin() + from, bytes.begin() + to); }

struct UdpServerTest : ::testing::Test {
    EchoServer<TUDPServer> Server;
    UdpPeer Peer;
    UdpPeer Other;
};

struct TcpServerTest : ::testing::Test {
    EchoServer<TTCPServer> Server;

    // Sends the pieces one arrival at a time: each is handled before the next goes out.
    void SendInPieces(TcpPeer& peer, const std::vector<TBuffer>& pieces)
    {
        for (const TBuffer& piece : pieces) {
            const std::size_t handled = Server.Inputs.size();
            peer.Send(piece);
            ASSERT_TRUE(PumpSockets([&] { return Server.Inputs.size() > handled; }));
        }
    }
};

} // namespace

TEST_F(UdpServerTest, EveryFrameOfADatagramIsAnsweredToItsSender)
{
    ASSERT_TRUE(Server.IsListening());
    Peer.Send(Server.Port(), Frames({BuildFrame(Echoed, {1}), BuildFrame(Echoed, {2, 3}), BuildFrame(Echoed, {})}));
    ASSERT_TRUE(Peer.WaitFor(3));
    EXPECT_EQ(Peer.Received, (std::deque<TBuffer>{BuildFrame(Echoed, {1}), BuildFrame(Echoed, {2, 3}), BuildFrame(Echoed, {})}));

    Other.Send(Server.Port(), BuildFrame(Echoed, {4}));
    ASSERT_TRUE(Other.WaitFor(1));
    EXPECT_EQ(Other.Received.front(), BuildFrame(Echoed, {4}));
    EXPECT_EQ(Peer.Received.size(), 3u);
}

TEST_F(UdpServerTest, AFaultDropsTheRestOfItsDatagramOnly)
{
    for (const std::uint16_t faulty : {Unhandled, Throws}) {
        SCOPED_TRACE(faulty);
        Peer.Received.clear();
        Peer.Send(Server.Port(), Frames({BuildFrame(faulty, {1}), BuildFrame(Echoed, {1})}));
        Peer.Send(Server.Port(), BuildFrame(Echoed, {2}));
        ASSERT_TRUE(Peer.WaitFor(1));
        // Datagrams on loopback keep their order: an answer to the first would have come first.
        EXPECT_EQ(Peer.Received, std::deque<TBuffer>{BuildFrame(Echoed, {2})});
    }
}

TEST_F(UdpServerTest, AnIncompleteFrameEndsWithItsDatagram)
{
    // Held back and put in front of the next datagram, 00 02 00 would turn 00 02 00 01 07 into
    // an empty frame followed by garbage.
    const TBuffer next = BuildFrame(Echoed, {7});
    Peer.Send(Server.Port(), Frames({BuildFrame(Echoed, {1}), Slice(next, 0, 3)}));
    ASSERT_TRUE(Peer.WaitFor(1));
    Other.Send(Server.Port(), next);
    Peer.Send(Server.Port(), next);
    ASSERT_TRUE(Other.WaitFor(1));
    ASSERT_TRUE(Peer.WaitFor(2));
    EXPECT_EQ(Other.Received, std::deque<TBuffer>{next});
    EXPECT_EQ(Peer.Received, (std::deque<TBuffer>{BuildFrame(Echoed, {1}), next}));
}

TEST_F(TcpServerTest, AFrameIsAnsweredWhenItsLastPieceArrives)
{
    const TBuffer frame = BuildFrame(Echoed, {1, 2, 3, 4, 5});
    const std::vector<std::vector<std::size_t>> cuts{{5}, {1}, {8}, {2, 4}, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(::testing::PrintToString(cut));
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(Server.Port()));
        std::vector<TBuffer> pieces;
        std::size_t from = 0;
        for (const std::size_t to : cut) {
            pieces.push_back(Slice(frame, from, to));
            from = to;
        }
        pieces.push_back(Slice(frame, from, frame.size()));
        SendInPieces(peer, pieces);
        EXPECT_EQ(peer.Take(frame.size()), frame);
    }
}

TEST_F(TcpServerTest, AFaultyClientIsClosedWhileAnotherGoesOn)
{
    for (const std::uint16_t faulty : {Unhandled, Throws}) {
        SCOPED_TRACE(faulty);
        TcpPeer good;
        TcpPeer bad;
        ASSERT_TRUE(good.Connect(Server.Port()));
        ASSERT_TRUE(bad.Connect(Server.Port()));
        const TBuffer frame = BuildFrame(Echoed, {9, 8, 7});
        // The good client's frame is half there when the other one faults.
        SendInPieces(good, {Slice(frame, 0, 3)});
        SendInPieces(bad, {Frames({BuildFrame(Echoed, {1}), BuildFrame(faulty, {1}), BuildFrame(Echoed, {2})})});
        EXPECT_TRUE(bad.WaitClosed());
        EXPECT_EQ(bad.Take(100), BuildFrame(Echoed, {1})) << "what was answered before the fault still goes out";

        SendInPieces(good, {Slice(frame, 3, frame.size())});
        EXPECT_EQ(good.Take(frame.size()), frame);
        EXPECT_TRUE(good.Connected());
        good.Close();
        EXPECT_TRUE(PumpSockets([&] { return Server.ClientCount() == 0; }));
    }
}

TEST(SocketServerListenTest, AServerThatCannotListenSaysSo)
{
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains("cannot listen"))
            warnings.push_back(text.toStdString());
    });
    EchoServer<TUDPServer> udp;
    EchoServer<TTCPServer> tcp;
    TUDPServer udpTwin(udp.Port(), "127.0.0.1");
    TTCPServer tcpTwin(tcp.Port(), "127.0.0.1");
    qInstallMessageHandler(previous);

    EXPECT_FALSE(udpTwin.IsListening());
    EXPECT_FALSE(tcpTwin.IsListening());
    EXPECT_EQ(udpTwin.Port(), 0);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("UDP server cannot listen on port " + std::to_string(udp.Port()) + ": "), std::string::npos);
    EXPECT_NE(warnings[1].find("TCP server cannot listen on port " + std::to_string(tcp.Port()) + ": "), std::string::npos);
}
