/*
 * Checks how TSL tally messages become camera tallies, from raw bytes to the lamps on a page.
 * Small builders assemble messages byte by byte; the parser tests hand them straight to
 * ParseTslDatagram and TTsl5Stream, while the fixture sends them over loopback to a running
 * listener and watches the PanelTally of two systems. Results arrive through the event loop, so a
 * test pumps it until the expected value shows. A datagram that must change nothing is proved
 * harmless by a later one whose effect can be seen.
 */
#include "../common/CommonFixtures.h"
#include "LoopbackPeers.h"

#include "automation/uTallyListener.h"
#include "model/uNSSystem.h"
#include "widgets/uNSLedWidgets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A TSL 3.1 message: address, control (bits 0 to 3 the tallies), 16 characters.
TBuffer Tsl31(std::uint8_t address, std::uint8_t control)
{
    // The top bit marks the first byte of a message, so address 5 goes out as 0x85.
    TBuffer message{static_cast<std::uint8_t>(0x80 | address), control};
    const std::string text = "CAM " + std::to_string(address);
    message.insert(message.end(), text.begin(), text.end());
    // Pads the text with spaces to the fixed length: 2 header bytes and 16 characters.
    message.resize(18, ' ');
    return message;
}

// Low byte first, whatever the byte order of the machine: 0x1234 is appended as 34 12.
void AppendLittle(TBuffer& buffer, std::uint16_t word)
{
    buffer.push_back(static_cast<std::uint8_t>(word & 0xFF));
    buffer.push_back(static_cast<std::uint8_t>(word >> 8));
}

struct Tsl5Message {
    std::uint16_t Index;
    std::uint16_t Control; // bits 0-1 right lamp, 2-3 text, 4-5 left lamp
    // With this default a message takes 9 bytes: three words and three characters. The cut sizes
    // and offsets in the tests count on it.
    std::string Text = "CAM";
};

// A TSL 5.0 packet of display messages, with its byte count.
TBuffer Tsl5(const std::vector<Tsl5Message>& messages, std::uint8_t flags = 0)
{
    TBuffer body{0, flags};
    AppendLittle(body, 0); // screen
    for (const Tsl5Message& m : messages) {
        AppendLittle(body, m.Index);
        AppendLittle(body, m.Control);
        AppendLittle(body, static_cast<std::uint16_t>(m.Text.size()));
        body.insert(body.end(), m.Text.begin(), m.Text.end());
    }
    // The count stands first but is known only once the body is built, and it leaves out its own
    // two bytes: one "CAM" message gives a body of 13 and a packet of 15.
    TBuffer packet;
    AppendLittle(packet, static_cast<std::uint16_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// The packet as TCP carries it: DLE STX first, every DLE of the packet doubled.
TBuffer Framed(const TBuffer& packet)
{
    TBuffer framed{0xFE, 0x02};
    for (std::uint8_t byte : packet) {
        framed.push_back(byte);
        // An undoubled 0xFE followed by 0x02 in the data would look like the start of another
        // packet.
        if (byte == 0xFE)
            framed.push_back(byte);
    }
    return framed;
}

// Also lengthens: a size beyond the end fills up with zero bytes, which some cases use to make a
// message without its marker bit.
TBuffer Cut(TBuffer bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

TBuffer Joined(TBuffer first, const TBuffer& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Values of one two-bit lamp field; a shift by 2 or 4 moves them to the text or the left lamp.
// Amber is both bits, so it equals red and green together.
constexpr std::uint16_t Red = 1, Green = 2, Amber = 3;

// The lamps of a 5.0 message are merged bit by bit: red on the right and green on the left, 1 | 2,
// give tally 3. A datagram broken anywhere gives no tallies at all, not even those of its whole
// messages, as the cut second messages show.
TEST(TslParser, DatagramsGiveTheirTalliesOrNoneWhenMalformed)
{
    TBuffer lengthPastEnd = Tsl5({{4, Red}});
    // Low byte of the text length, after count (0-1), version and flags (2-3), screen (4-5), index
    // (6-7) and control (8-9). Only 3 bytes of text follow, not 9.
    lengthPastEnd[10] = 9; // the text's length reaches beyond the packet
    const struct {
        const char* name;
        TBuffer datagram;
        std::vector<TTslTally> expected;
    } cases[] = {
        {"3.1 tally 1", Tsl31(5, 0x01), {{5, 1}}},
        {"3.1 tally 2, brightness bits", Tsl31(5, 0x32), {{5, 2}}},
        {"3.1 tallies 3 and 4 only", Tsl31(126, 0x0C), {{126, 0}}},
        {"3.1 two messages", Joined(Tsl31(1, 0x03), Tsl31(2, 0x00)), {{1, 3}, {2, 0}}},
        {"3.1 truncated", Cut(Tsl31(5, 0x01), 17), {}},
        {"3.1 second message truncated", Cut(Joined(Tsl31(1, 0x01), Tsl31(2, 0x01)), 30), {}},
        {"3.1 header without its bit", Joined(Tsl31(1, 0x01), Cut({0x05, 0x01}, 18)), {}},
        {"5.0 lamps by colour",
         Tsl5({{1, Red}, {2, Green << 4}, {3, Amber << 2}, {4, Red | Green << 4}, {5, 0}}),
         {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 0}}},
        {"5.0 broadcast", Tsl5({{TslBroadcastIndex, Red}}), {{TslBroadcastIndex, 1}}},
        {"5.0 control data is no display state", Tsl5({{1, 0x8000 | Red}, {2, Red}}), {{2, 1}}},
        {"5.0 screen control", Tsl5({{1, Red}}, 0x02), {}},
        {"5.0 truncated", Cut(Tsl5({{1, Red}, {2, Red}}), 20), {}},
        {"5.0 text length past the end", lengthPastEnd, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTslDatagram(c.datagram.data(), c.datagram.size()), c.expected) << c.name;
}

TEST(TslParser, StreamFindsPacketsHoweverTheBytesArrive)
{
    // Index 0xFE and a text with DLE in it are doubled on the wire.
    const TBuffer first = Framed(Tsl5({{0xFE, Red, std::string("A\xFE", 2)}}));
    const TBuffer second = Framed(Tsl5({{2, Green}}));
    // The bytes between the packets hold 0xFE without a following 0x02, once before another value
    // and once doubled, so neither may start a packet.
    const TBuffer stream = Joined(Joined(TBuffer{0x00, 0xFE, 0x07, 0x41}, first), Joined(TBuffer{0xFE, 0xFE}, second));
    const std::vector<TTslTally> expected{{0xFE, 1}, {2, 2}};

    TTsl5Stream whole;
    EXPECT_EQ(whole.Feed(stream.data(), stream.size()), expected);

    // One byte per call forces the stream to keep its state between calls, even between a DLE and
    // the byte that gives it meaning.
    TTsl5Stream bytewise;
    std::vector<TTslTally> found;
    for (std::uint8_t byte : stream)
        for (const TTslTally& tally : bytewise.Feed(&byte, 1))
            found.push_back(tally);
    EXPECT_EQ(found, expected);

    // A new start inside a packet drops the cut packet and reads the next one.
    TTsl5Stream restarted;
    // Six bytes are the start mark and four bytes of the packet, so the next DLE STX comes while
    // the first packet is still incomplete.
    const TBuffer cut = Joined(Cut(first, 6), second);
    EXPECT_EQ(restarted.Feed(cut.data(), cut.size()), (std::vector<TTslTally>{{2, 2}}));
}

TEST(TallySettings, ReadsThePortAndTheSourcesThatMakeSense)
{
    TTemporarySettings settings;
    TLogRecorder log;
    EXPECT_EQ(ReadTallySettings().Port, 0) << "off unless set";
    ASSERT_TRUE(WriteRegInteger("Port", 8900, TRootKey::LocalMachine, RegKeyTally));
    // Commas and spaces both separate entries. Kept are 1=3, 2=4 and 9=3; the five others, among
    // them camera numbers 0 and 120 and source 65535, each cost one warning.
    ASSERT_TRUE(WriteRegString("Sources", "1=3, 2=4 x=5 7=120 8=0 65535=2 9=3,10=4=5", TRootKey::LocalMachine, RegKeyTally));
    ASSERT_TRUE(WriteRegString("Senders", "192.0.2.10, 192.0.2.11", TRootKey::LocalMachine, RegKeyTally));
    const TTallySettings read = ReadTallySettings();
    EXPECT_EQ(read.Port, 8900);
    EXPECT_EQ(read.Senders, (std::vector<std::string>{"192.0.2.10", "192.0.2.11"}));
    EXPECT_EQ(read.Sources, (std::map<std::uint16_t, std::uint16_t>{{1, 3}, {2, 4}, {9, 3}}));
    EXPECT_EQ(log.Warnings().size(), 5u) << "each entry skipped is named";
}

// Systems 3 and 4 behind a listener on loopback: mixer sources 1 and 9 are camera 3, source 2 is
// camera 4. Camera 4's head reports a tally function of its own.
class TallyListenerTest : public ::testing::Test {
protected:
    // The systems are declared before the listener, so they outlive it: its lookup hands out
    // pointers to them.
    TNSSystem System3{3, nullptr};
    TNSSystem System4{4, nullptr};
    TNSFunctionBase* OwnTally = System4.Camera()->Functions().GetOrCreate(TallyStateId);
    TTallyListener Listener{[this](int number) -> TNSSystem* { return number == 3   ? &System3
                                                                      : number == 4 ? &System4
                                                                                    : nullptr; },
                            {{1, 3}, {9, 3}, {2, 4}}};
    UdpPeer Mixer;

    void SetUp() override
    {
        OwnTally->SetAvailability(AvailabilityEnabled);
        // Port 0 lets the system pick a free port, which Listener.Port() then tells for both UDP
        // and TCP.
        ASSERT_TRUE(Listener.Start(0, "127.0.0.1"));
    }

    // The expected value must differ from the present one: the pump looks at the condition first
    // and would return true before the datagram was read.
    bool Sent(const TBuffer& datagram, TNSSystem& system, std::int32_t expected)
    {
        Mixer.Send(Listener.Port(), datagram);
        return PumpSockets([&] { return system.PanelTally()->Value() == expected; });
    }

    // Sends a datagram that must change nothing, then a change through source 9 that shows it has
    // been read (loopback keeps the order), then takes that change back.
    void ExpectIgnored(const TBuffer& datagram)
    {
        const std::int32_t before = System3.PanelTally()->Value();
        // The probe shows itself by setting bit 1, so that bit must be clear beforehand. What is
        // lit must also come from a source other than 9, whose state the probe overwrites. With
        // source 1 red the value goes 1, 3, 1; had the datagram cleared source 1, the 3 would
        // never come.
        ASSERT_EQ(before & 2, 0);
        Mixer.Send(Listener.Port(), datagram);
        ASSERT_TRUE(Sent(Tsl5({{9, Green << 4}}), System3, before | 2));
        ASSERT_TRUE(Sent(Tsl5({{9, 0}}), System3, before));
    }
};

TEST_F(TallyListenerTest, Tsl31LightsAndClearsAndIgnoresWhatItCannotUse)
{
    ASSERT_TRUE(Sent(Tsl31(1, 0x01), System3, 1));
    EXPECT_EQ(System3.TallyState(), 1) << "camera 3 has no tally of its own";
    ExpectIgnored(Cut(Tsl31(1, 0x00), 12));      // truncated
    ExpectIgnored(Tsl31(6, 0x00));               // a source of no camera
    ExpectIgnored(Cut(Tsl31(1, 0x00), 18 + 17)); // second message truncated
    EXPECT_EQ(System3.PanelTally()->Value(), 1);
    ASSERT_TRUE(Sent(Tsl31(1, 0x00), System3, 0));
}

TEST_F(TallyListenerTest, SourcesOfOneCameraAddUpAndBroadcastReachesAll)
{
    ASSERT_TRUE(Sent(Tsl5({{1, Red}, {9, Green}}), System3, 3));
    ASSERT_TRUE(Sent(Tsl5({{1, 0}}), System3, 2)) << "source 9 still lights ISO";
    // The broadcast replaces the state of each source: source 9 turns from green to red, so camera
    // 3 goes from 2 to 1.
    ASSERT_TRUE(Sent(Tsl5({{TslBroadcastIndex, Red << 4}}), System4, 1));
    EXPECT_EQ(System3.PanelTally()->Value(), 1);
    // 15 bytes hold the first message whole, yet the count still announces 22 bytes after itself,
    // so even that message must not count.
    ExpectIgnored(Cut(Tsl5({{1, 0}, {9, 0}}), 15));
}

TEST_F(TallyListenerTest, CameraWithItsOwnTallyKeepsIt)
{
    QWidget page;
    TNSLedWidgets leds(&page);
    TArrayOfFunctions tally;
    System4.GetTallyFunctions(tally);
    leds.SetDisplayFunctions(tally);

    ASSERT_TRUE(Sent(Tsl31(2, 0x01), System4, 1));
    EXPECT_EQ(System4.TallyState(), 0);
    EXPECT_EQ(leds.Tally(), tsNone) << "the camera's own tally says not on air";
    OwnTally->SetValue(tsISO);
    EXPECT_EQ(leds.Tally(), tsISO);
    EXPECT_EQ(OwnTally->Value(), tsISO) << "the mixer never writes the camera's function";

    // Only the availability changes; the function keeps its ISO value, which shows again once it
    // is enabled.
    OwnTally->SetAvailability(AvailabilityHidden); // the camera's link is lost
    EXPECT_EQ(leds.Tally(), tsOnair) << "without the camera's tally the mixer's shows";
    ASSERT_TRUE(Sent(Tsl31(2, 0x00), System4, 0));
    EXPECT_EQ(leds.Tally(), tsNone);
    OwnTally->SetAvailability(AvailabilityEnabled);
    EXPECT_EQ(leds.Tally(), tsISO);
}

TEST_F(TallyListenerTest, Tsl5OverTcpLightsAndAMixerThatLeavesPutsItsTallyOut)
{
    TcpPeer mixer;
    ASSERT_TRUE(mixer.Connect(Listener.Port()));
    const TBuffer framed = Framed(Tsl5({{1, Red}, {0xFE, Red}}));
    // The cut falls inside the screen word, so the listener has to keep the first part until the
    // rest arrives. Index 0xFE adds a doubled DLE and belongs to no camera.
    mixer.Send(Cut(framed, 7));
    mixer.Send(TBuffer(framed.begin() + 7, framed.end()));
    ASSERT_TRUE(PumpSockets([&] { return System3.PanelTally()->Value() == 1; }));

    ASSERT_TRUE(Sent(Tsl31(9, 0x02), System3, 3)) << "source 9 over UDP";
    mixer.Close();
    ASSERT_TRUE(PumpSockets([&] { return System3.PanelTally()->Value() == 2; })) << "what came over UDP stays";
}

TEST_F(TallyListenerTest, OnlyTheSendersOfTheSettingsAreHeard)
{
    Listener.SetSenders({"192.0.2.10"});
    TcpPeer stranger;
    ASSERT_TRUE(stranger.Connect(Listener.Port()));
    EXPECT_TRUE(stranger.WaitClosed()) << "a connection from elsewhere is closed";
    Mixer.Send(Listener.Port(), Tsl31(1, 0x01));
    // Without this wait the datagram might be read only after loopback is listed, and would then
    // light camera 3.
    PumpSockets([] { return false; }, 200); // the datagram is read meanwhile
    Listener.SetSenders({"192.0.2.10", "127.0.0.1"});
    ASSERT_TRUE(Sent(Tsl31(2, 0x01), System4, 1)) << "a listed sender is heard";
    EXPECT_EQ(System3.PanelTally()->Value(), 0) << "the stranger's datagram changed nothing";
}

TEST_F(TallyListenerTest, StoppingPutsEveryTallyOut)
{
    ASSERT_TRUE(Sent(Tsl5({{1, Red}, {2, Red}}), System4, 1));
    // Needs no pump of its own, since both tallies came in the one datagram.
    ASSERT_EQ(System3.PanelTally()->Value(), 1);
    Listener.Stop();
    EXPECT_EQ(System3.PanelTally()->Value(), 0);
    EXPECT_EQ(System4.PanelTally()->Value(), 0);
    EXPECT_EQ(Listener.Port(), 0);
}

} // namespace
