// The network configuration service and the information page over real loopback sockets, as the
// configuration tool and a browser meet them.
#include "FakeDevice.h"
#include "LoopbackPeers.h"

#include "device/uPanelPorts.h"
#include "model/uNSSystem.h"
#include "settings/uVekNetconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The test of address changes uses a second MAC that differs from this one in the last byte only.
const TMacAddress PanelMac{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
const TBuffer Mac(PanelMac.begin(), PanelMac.end());
// Twelve bytes as item 14 carries them: address, mask and gateway, four bytes each.
const TBuffer NewSettings{192, 168, 5, 9, 255, 255, 255, 0, 192, 168, 5, 1};
const QDate ProgramDate(2024, 3, 5);
// Written to files next to the served folder and searched for in the responses, so a leak is
// noticed even under an unexpected status line.
const std::string Secret = "not for the network";

// Stands in for the panel's adapter. Changes are recorded but not taken over, so Address() stays
// 10.1.2.3. Clearing Adapter during a test makes the MAC and the addresses zero, the state of a
// panel without an adapter.
class FakeNetwork : public INetconfigNetwork {
public:
    bool Adapter = true;
    std::vector<std::string> StaticAddresses; // "address mask gateway" of every change

    bool HasPanelAdapter() override { return Adapter; }
    TMacAddress MacAddress() override { return Adapter ? PanelMac : TMacAddress{}; }
    TOctets Address() override { return Adapter ? TOctets{10, 1, 2, 3} : TOctets{}; }
    TOctets Mask() override { return Adapter ? TOctets{255, 255, 0, 0} : TOctets{}; }
    TOctets Gateway() override { return Adapter ? TOctets{10, 1, 0, 1} : TOctets{}; }
    void SetStaticAddress(const std::string& address, const std::string& mask, const std::string& gateway) override
    {
        StaticAddresses.push_back(address + " " + mask + " " + gateway);
    }
};

// Requests, answers and the items inside them share one frame: two bytes of tag, two of length,
// high byte first, and then the value. Tag 6 with the value 0 is 0, 6, 0, 1, 0. Frames can
// therefore be nested.
TBuffer Item(std::uint16_t tag, const TBuffer& value) { return BuildFrame(tag, value); }

TBuffer Text(const std::string& text) { return StringToBytes(text); }

TBuffer Cat(std::initializer_list<TBuffer> parts)
{
    TBuffer all;
    for (const TBuffer& part : parts)
        AppendBytes(all, part);
    return all;
}

// Two bytes for each code, high byte first: 8 and 28 become 0, 8, 0, 28.
TBuffer Codes(std::initializer_list<std::uint16_t> codes)
{
    TBuffer bytes;
    for (std::uint16_t code : codes)
        AppendBytes(bytes, WordToBytes(code));
    return bytes;
}

// Asks the program for its own version, so the expected answers follow the build and need no
// change with a new one.
std::string Version() { return TNetconfig::GetFileVersionText(); }

// Uses the locale of the machine, so the expected text depends on where the test runs, just as the
// served one does.
std::string ProgramDateText() { return QLocale::system().toString(ProgramDate, QLocale::ShortFormat).toStdString(); }

// The panel's servers on loopback, on ports the system picks, while it lives.
struct LoopbackPorts {
    // Initialised before the constructor's body runs, so it still holds the ports as they were
    // before the changes below.
    TPanelPorts Saved = PanelPorts();
    LoopbackPorts()
    {
        PanelPorts().ListenAddress = "127.0.0.1";
        PanelPorts().Config = 0;
        PanelPorts().Http = 0;
    }
    ~LoopbackPorts() { PanelPorts() = Saved; }
};

// Whether the response holds its head and the whole body the head announces.
bool Complete(const QByteArray& response)
{
    // Up to the blank line the head may still be arriving, and a length read from it could be cut
    // off.
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray field = "Content-Length: ";
    const qsizetype at = response.left(headEnd).indexOf(field);
    const qsizetype valueAt = at + field.size();
    // A head without the field counts as announcing no body. Otherwise the digits run to the end
    // of that line: with 17 announced, the response is complete at headEnd + 4 + 17 bytes.
    const int length = at < 0 ? 0 : response.mid(valueAt, response.indexOf("\r\n", valueAt) - valueAt).toInt();
    return response.size() >= headEnd + 4 + length;
}

// Ports is the first member, so it is restored only after the servers have gone, and Network
// precedes the Netconfig that refers to it. Each test gets a new folder and newly started servers.
class NetconfigTest : public ::testing::Test {
protected:
    LoopbackPorts Ports;
    QTemporaryDir Folder;
    FakeNetwork Network;
    TNetconfig Netconfig{Network};
    UdpPeer Tool;

    NetconfigTest()
    {
        QFile program(Folder.filePath("tavrin"));
        program.open(QIODevice::WriteOnly);
        // Qt sets file times only on an open file, hence the open before it. The date turns up in
        // item 11 and on the page, and the file's name in items 9 and 17.
        program.setFileTime(QDateTime(ProgramDate, QTime(12, 0)), QFileDevice::FileModificationTime);
        QDir(Folder.path()).mkdir("web");
        WriteFile("web/notes.txt", "the panel's notes");
        WriteFile("secret.txt", Secret);
        WriteFile("secret.html", Secret);
        // A link that lies inside the served folder but leads out of it, for the test that such a
        // file is not served.
        QFile::link(Folder.filePath("secret.txt"), Folder.filePath("web/link.txt"));
        Netconfig.SetProgramFile(program.fileName().toStdString());
        Netconfig.SetDocumentFolder(Folder.filePath("web").toStdString());
        // The ports were set to 0, so the real numbers are known only from here on, through
        // ConfigPort() and HttpPort().
        Netconfig.Start();
    }

    void WriteFile(const QString& name, const std::string& text)
    {
        QFile file(Folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The one answer to the request.
    TBuffer Ask(const TBuffer& request)
    {
        // Drops answers to earlier requests, so that the front of the queue belongs to this one.
        // The two bytes returned without an answer are too few for a frame and so differ from an
        // empty answer, which is a valid result.
        Tool.Received.clear();
        Tool.Send(Netconfig.ConfigPort(), request);
        if (!Tool.WaitFor(1))
            return {0xDE, 0xAD}; // no answer
        return Tool.Received.front();
    }

    // The whole response to a GET of the target, as the server sent it.
    std::string Get(const std::string& target)
    {
        // Opens a new connection for each request, so no response depends on what an earlier one
        // left in the stream.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, Netconfig.HttpPort());
        if (!PumpSockets([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return "not connected";
        socket.write(QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\nHost: panel\r\n\r\n"));
        QByteArray response;
        // Collects what arrives until the announced body is there or the server closes. A response
        // cut short is returned as it is and then fails the comparison in the test.
        PumpSockets([&] {
            response += socket.readAll();
            return Complete(response) || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return response.toStdString();
    }
};

// Spelled out in full, so that any change to the page's markup shows. The cell for the serial
// number is expected to be empty.
std::string Page(const std::string& mac, const std::string& address, const std::string& mask, const std::string& gateway)
{
    return "<HTML><HEAD><TITLE>Velmora Tavrin Control Panel</TITLE></HEAD>\r\n"
           "<BODY text=\"#FFFFFF\" bgcolor=\"#4B7CAA\" ><center><font size=10>Tavrin Master Control Panel</font><br><br>"
           "<font size=4><TABLE BORDER=2 WIDTH=400><TR><TD>Serial number: </TD><TD></TD></TR>"
           "<TR><TD>Software Version: </TD><TD>" +
           Version() + "</TD></TR><TR><TD>Software Date: </TD><TD>" + ProgramDateText() + "</TD></TR><TR><TD>Mac Address: </TD><TD>" + mac +
           "</TD></TR><TR><TD>IP Address: </TD><TD>" + address + "</TD></TR><TR><TD>Subnet mask: </TD><TD>" + mask +
           "</TD></TR><TR><TD>Gateway: </TD><TD>" + gateway +
           "</TD></TR></TABLE></font><br><IMG src=\"Vek.jpg\"></center></BODY></HTML>\r\n";
}

// Fixes the order and spelling of the head's fields as well, since the tests compare whole
// responses.
std::string Response(const std::string& type, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Request 1 is answered by tag 2, request 22 by 23 and the status request 6 by its own tag. Codes
// without an answer, such as 28 and 99, are left out, whereas 29 yields an item with an empty
// value.
TEST_F(NetconfigTest, AnswersEveryRequestWithItsPartsInRequestOrder)
{
    const TBuffer panel = Item(8, Text("Panel"));
    const TBuffer version = Item(10, Text(Version()));
    const struct {
        const char* name;
        // One of these requests claims 10 bytes of value but carries 4; the two codes in them, 8
        // and 10, are still answered. A lone byte or a cut header at the end is passed over.
        TBuffer request;
        TBuffer answer;
    } cases[] = {
        {"known codes in request order", Item(1, Codes({8, 28, 10, 99})), Item(2, Cat({panel, version}))},
        {"identity and settings", Item(1, Codes({5, 7, 9, 11, 12, 14, 15, 16, 17, 29})),
         Item(2, Cat({Item(5, Mac), Item(7, {0, 0, 0, 14}), Item(9, Text("tavrin")), Item(11, Text(ProgramDateText())),
                      Item(12, Text("CameraSystem\\Vek\\Tavrin")), Item(14, {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1}),
                      Item(15, TBuffer(12, 0)), Item(16, TBuffer(12, 0)), Item(17, Text("tavrin")), Item(29, {})}))},
        {"status, whatever it carries", Item(6, {1, 2, 3}), {0, 6, 0, 1, 0}},
        {"items 18 and 19 only", Item(22, Cat({Item(18, {}), Item(20, {1}), Item(19, {9, 9})})),
         Item(23, Cat({Item(18, {0, 0, 0, 0}), Item(19, {0, 0, 0, 0})}))},
        {"parts in order, unknown tags add nothing", Cat({Item(6, {}), Item(40, {1, 2}), Item(1, Codes({8}))}),
         Cat({Item(6, {0}), Item(2, panel)})},
        {"nothing known: an empty answer", Item(40, {}), {}},
        {"a value past the end is read as far as it goes", {0, 1, 0, 10, 0, 8, 0, 10}, Item(2, Cat({panel, version}))},
        {"an odd byte and a cut header are left", Cat({Item(1, {0, 8, 0}), {0, 6, 0}}), Item(2, panel)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(c.request), c.answer) << c.name;
}

// Request 3 is answered by tag 4 with the plain values of the items read, whether or not a change
// was made. A change needs the panel's own MAC earlier in the same request, and a MAC that does
// not match ends the reading, so later items are not even echoed.
TEST_F(NetconfigTest, ChangesTheAddressOnlyForItsOwnMacNamedFirst)
{
    const TBuffer otherMac{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F};
    const TBuffer shortMac(Mac.begin(), Mac.end() - 1);
    // Address and mask without the gateway, 8 of the 12 bytes. They are echoed but must not be
    // applied in part.
    const TBuffer shortSettings(NewSettings.begin(), NewSettings.begin() + 8);
    const std::string applied = "192.168.5.9 255.255.255.0 192.168.5.1";
    const struct {
        const char* name;
        bool adapter;
        TBuffer items;
        TBuffer echoed;
        std::vector<std::string> changes;
    } cases[] = {
        {"own MAC, then settings", true, Cat({Item(5, Mac), Item(14, NewSettings)}), Cat({Mac, NewSettings}), {applied}},
        {"another MAC ends the request", true, Cat({Item(5, otherMac), Item(14, NewSettings)}), otherMac, {}},
        {"settings without a MAC", true, Item(14, NewSettings), NewSettings, {}},
        {"settings before the MAC", true, Cat({Item(14, NewSettings), Item(5, Mac)}), Cat({NewSettings, Mac}), {}},
        {"a MAC one byte short", true, Cat({Item(5, shortMac), Item(14, NewSettings)}), shortMac, {}},
        {"settings too short", true, Cat({Item(5, Mac), Item(14, shortSettings)}), Cat({Mac, shortSettings}), {}},
        {"no adapter: the zero MAC", false, Cat({Item(5, TBuffer(6, 0)), Item(14, NewSettings)}), Cat({TBuffer(6, 0), NewSettings}), {}},
    };
    for (const auto& c : cases) {
        // Without an adapter the panel's MAC is all zeros, so a request naming the zero MAC would
        // match; no change may follow from that.
        Network.Adapter = c.adapter;
        Network.StaticAddresses.clear();
        EXPECT_EQ(Ask(Item(3, c.items)), Item(4, c.echoed)) << c.name;
        EXPECT_EQ(Network.StaticAddresses, c.changes) << c.name;
    }
}

TEST_F(NetconfigTest, DropsEmptyAndOverlongDatagrams)
{
    const TBuffer status = Item(6, {});
    // Builds a datagram of exactly the given size: two headers of 4 bytes and zeros for the rest,
    // so 1025 means 1017 zeros. The unknown tag 40 adds nothing to the answer, which is that of
    // the status item alone.
    const auto padded = [&](std::size_t size) { return Cat({status, Item(40, TBuffer(size - 2 * FrameHeaderSize, 0))}); };
    Tool.Send(Netconfig.ConfigPort(), padded(1026));
    Tool.Send(Netconfig.ConfigPort(), {});
    Tool.Send(Netconfig.ConfigPort(), padded(1025));
    // Answered last; loopback keeps the order, so any answer to the others has come before it.
    const TBuffer last = Item(23, Item(18, {0, 0, 0, 0}));
    Tool.Send(Netconfig.ConfigPort(), Item(22, Item(18, {})));
    ASSERT_TRUE(PumpSockets([&] { return !Tool.Received.empty() && Tool.Received.back() == last; }));
    // Of the four datagrams only the one of 1025 bytes and the last may be answered: 1026 is one
    // byte too long, and the other is empty. Comparing the whole queue also catches an extra
    // answer.
    EXPECT_EQ(Tool.Received, (std::deque<TBuffer>{{0, 6, 0, 1, 0}, last}));
}

TEST_F(NetconfigTest, KeepsALargeAnswerWithinOneDatagram)
{
    // Every code of the longest request asks for a long file name: more than a datagram holds.
    const std::string name(250, 'n');
    Netconfig.SetProgramFile(Folder.filePath(QString::fromStdString(name)).toStdString());
    TBuffer codes;
    // Makes 510 codes, 1020 bytes, and 1024 with the header. One more code would give 1026, which
    // the service drops.
    while (codes.size() < 1020)
        AppendBytes(codes, WordToBytes(9));
    const TBuffer fileItem = Item(9, Text(name));
    TBuffer items;
    // 65507 bytes are the most that a UDP datagram carries over IPv4. Less the outer header, 65503
    // bytes hold 257 items of 254 bytes; the rest of the 510 are left out whole, not cut.
    while (items.size() + fileItem.size() <= 65507 - FrameHeaderSize)
        AppendBytes(items, fileItem);
    EXPECT_EQ(Ask(Item(1, codes)), Item(2, items));
}

// The page is generated and not read from the folder, which has no HTML file, so the name is free
// as long as it ends in .htm or .html in upper or lower case, or is just "/".
TEST_F(NetconfigTest, ServesTheInformationPageForEveryHtmlName)
{
    const std::string page = Response("text/html", Page("00-0A-0B-0C-0D-0E", "10.1.2.3", "255.255.0.0", "10.1.0.1"));
    for (const char* target : {"/index.html", "/", "/panel.HTM", "/sub/info.html"})
        EXPECT_EQ(Get(target), page) << target;

    Network.Adapter = false;
    // Without an adapter the MAC is shown as zeros, but the address cells are empty and do not
    // read 0.0.0.0.
    EXPECT_EQ(Get("/index.htm"), Response("text/html", Page("00-00-00-00-00-00", "", "", "")));
}

TEST_F(NetconfigTest, ServesThePictureAndTheFolderFiles)
{
    QFile picture(":/web/Vek.jpg");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const std::string jpeg = picture.readAll().toStdString();
    // The bytes that open a JPEG file. The check keeps an empty or wrong resource from being
    // compared with itself below.
    ASSERT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(Get("/Vek.jpg"), Response("image/jpeg", jpeg));
    // The folder holds no such file: a .jpg name of any kind gets the built-in picture.
    EXPECT_EQ(Get("/logo.JPG"), Response("image/jpeg", jpeg));
    EXPECT_EQ(Get("/notes.txt"), Response("text/plain", "the panel's notes"));
    // 24 characters are the status line with its line end, so the rest of the head and the body
    // are left open here.
    EXPECT_EQ(Get("/missing.txt").substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
}

// Tries to leave the folder by parent steps, plain and percent-encoded, by a backslash, by a link
// and by an absolute path. The .html names matter too: they must get 404 and not the information
// page.
TEST_F(NetconfigTest, NeverServesAFileOutsideItsFolder)
{
    const std::string secret = QDir(Folder.path()).filePath("secret.txt").toStdString();
    // Encodes the slashes too, so the path reaches the server as one name and turns into an
    // absolute path only when decoded.
    const std::string encodedSecret = QUrl::toPercentEncoding(QString::fromStdString(secret)).toStdString();
    for (const std::string& target : {std::string("/../secret.txt"), std::string("/../secret.html"), std::string("/..%2Fsecret.html"),
                                      std::string("/%2e%2e/secret.html"), std::string("/..%5Csecret.txt"), std::string("/link.txt"),
                                      "/" + encodedSecret, "/" + secret}) {
        const std::string response = Get(target);
        EXPECT_EQ(response.substr(0, 24), "HTTP/1.1 404 Not Found\r\n") << target;
        EXPECT_EQ(response.find(Secret), std::string::npos) << target;
    }
}

// Port 0 here means that no socket is open; LoopbackPorts makes sure that a server started by
// mistake would get a free port and show a number other than 0.
TEST(NetconfigStartTest, StartsNothingWithoutAnAdapter)
{
    LoopbackPorts ports;
    FakeNetwork network;
    network.Adapter = false;
    TNetconfig netconfig(network);
    netconfig.Start();
    EXPECT_EQ(netconfig.ConfigPort(), 0);
    EXPECT_EQ(netconfig.HttpPort(), 0);
}

// Item 17 is the program's name without its extension, followed by the number of the current
// system, padded with spaces to three characters: 7 gives two spaces and 7, 42 one space and 42.
// With no system selected nothing is added.
TEST(NetconfigDeviceNameTest, NamesTheCurrentSystemInThreeCharacters)
{
    VirtualPlatform platform;
    TAllSystems registry;
    FakeNetwork network;
    TNetconfig netconfig(network);
    netconfig.SetProgramFile("/opt/panel/tavrin.bin");
    // Opens the socket directly instead of through Start, on the virtual network, where the test
    // can look it up by this port.
    ASSERT_TRUE(netconfig.OpenConfigSocket(20826, ""));
    const struct {
        int number;
        const char* name;
    } cases[] = {{0, "tavrin"}, {7, "tavrin  7"}, {42, "tavrin 42"}};
    for (const auto& c : cases) {
        if (c.number > 0) {
            registry.Selection().Add(registry.SystemByNumber(c.number));
            // Makes the system just added the current one: index 0 for number 7, then 1 for 42.
            // The systems stay selected from case to case, so the index must move along.
            registry.FCurrent = static_cast<std::int32_t>(registry.Selection().Count() - 1);
        }
        // Hands the datagram straight to the server. The answer has been sent when the call
        // returns, so the last datagram sent is the one for this case.
        platform.Network.udpServer(20826)->receive(Item(1, Codes({17})), "10.0.0.9", 3000);
        EXPECT_EQ(platform.Network.sentDatagrams().back().bytes, Item(2, Item(17, Text(c.name)))) << c.number;
    }
}
