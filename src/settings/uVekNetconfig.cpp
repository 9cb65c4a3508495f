/*
 * Answers a configuration tool over UDP and web browsers over HTTP, both from the same identity
 * and network readings. A datagram passes from the socket's callback through ReceiveRequest, which
 * notes the sender, to HandleRequest, which walks the tagged parts and gathers their answers into
 * one datagram for that sender. A web request passes from TInformationServer to GetDocument, which
 * picks a file of the document folder, the generated page, the built-in picture or an error
 * status. Both servers hold callbacks that capture the TNetconfig, so they must be gone before its
 * members are.
 */
#include "settings/uVekNetconfig.h"

#include "platform/HttpListen.h"

#include "common/uDeviceText.h"
#include "common/uProgramInstaller.h"
#include "common/uPaths.h"
#include "device/uPanelPorts.h"
#include "hardware/uPanelBoard.h"
#include "model/uNSSystem.h"

#include "platform/Platform.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QUrl>

#include <functional>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcNetconfig, "tavrin.netconfig")

// Tags of the requests and of the parts of their answers.
enum : std::uint16_t {
    ReadItemsRequest = 1,
    ItemValuesAnswer = 2,
    SetNetworkRequest = 3,
    SetNetworkAnswer = 4,
    // Has no separate answer tag: the status goes back under the request's own 6, while the other
    // answers use the request's tag plus one.
    StatusRequest = 6,
    ExtraItemsRequest = 22,
    ExtraItemsAnswer = 23,
};

// Item codes.
enum : std::uint16_t {
    ItemMacAddress = 5,
    ItemDeviceClass = 7,
    ItemProduct = 8,
    ItemFileName = 9,
    ItemSoftwareVersion = 10,
    ItemSoftwareDate = 11,
    ItemProductPath = 12,
    ItemLocation = 13,
    ItemNetworkSettings = 14,
    ItemReservedSettings = 15,
    ItemReservedSettings2 = 16,
    ItemDeviceName = 17,
    // This code and the next are answered only inside an ExtraItemsRequest; ReadItem does not know
    // them.
    ItemExtraFirst = 18,
    ItemExtraSecond = 19,
    ItemSerialNumber = 29,
};

constexpr std::size_t MaxRequestSize = 1025;
// The most one UDP datagram over IPv4 carries; it also keeps every part's length within 16 bits.
constexpr std::size_t MaxAnswerSize = 65507;
// Address, mask and gateway, four bytes each.
constexpr std::size_t NetworkSettingsSize = 12;
constexpr std::uint8_t StatusByte = 0;

const char* const Location = "Velmora Camera Systems\\Building 3\\Panel Engineering\\";
const char* const PictureResource = ":/web/Vek.jpg";
const QString DefaultDocument = QStringLiteral("index.html");

// One tagged item of a request. Value points into the received bytes and owns nothing, so an item
// must not be kept beyond the visit.
struct TItem {
    std::uint16_t Tag;
    const std::uint8_t* Value;
    std::size_t Length;
};

// Calls visit for every item of a sequence while it returns true. An item whose value runs past
// the end is cut to what is there; a header that does not fit ends the sequence.
void ForEachItem(const std::uint8_t* data, std::size_t length, const std::function<bool(const TItem&)>& visit)
{
    std::size_t offset = 0;
    // The subtraction cannot wrap, because an item's length is capped at what is available and
    // offset so never passes length. With a 4-byte header and 10 bytes in all, an item claiming 20
    // bytes is cut to 6, offset becomes 10 and the walk ends. An item of length zero still
    // advances by its header.
    while (length - offset >= FrameHeaderSize) {
        const std::uint8_t* header = data + offset;
        const std::size_t available = length - offset - FrameHeaderSize;
        const TItem item{BytesToWord(header[0], header[1]), header + FrameHeaderSize,
                         std::min<std::size_t>(BytesToWord(header[2], header[3]), available)};
        if (!visit(item))
            return;
        offset += FrameHeaderSize + item.Length;
    }
}

// The answer datagram; a part that would make it longer than one datagram is left out.
class TAnswer {
public:
    // How long the value of one more part may be.
    std::size_t Room() const
    {
        // The comparison comes first because the sizes are unsigned: subtracting from a nearly
        // full answer would wrap to a huge room.
        return FBytes.size() + FrameHeaderSize <= MaxAnswerSize ? MaxAnswerSize - FBytes.size() - FrameHeaderSize : 0;
    }
    // A part that does not fit is dropped whole, never cut, and a smaller one after it may still
    // be added.
    void Add(std::uint16_t tag, const TBuffer& value)
    {
        if (FBytes.size() + FrameHeaderSize + value.size() <= MaxAnswerSize)
            AppendBytes(FBytes, BuildFrame(tag, value));
    }
    const TBuffer& Bytes() const { return FBytes; }

private:
    TBuffer FBytes;
};

template <std::size_t N>
TBuffer ToBuffer(const std::array<std::uint8_t, N>& bytes)
{
    return TBuffer(bytes.begin(), bytes.end());
}

std::string MacText(const TMacAddress& mac)
{
    std::string text = BufferToHex(mac.data(), mac.size(), "-");
    text.pop_back(); // the separator after the last pair
    return text;
}

// Only the value is escaped; the label goes in as it is and must already be valid HTML.
std::string HtmlRow(const std::string& label, const std::string& value)
{
    // The values are the panel's own, but the serial number comes from the boards' memories.
    const std::string escaped = QString::fromStdString(value).toHtmlEscaped().toStdString();
    return "<TR><TD>" + label + "</TD><TD>" + escaped + "</TD></TR>";
}

// The document's name below the document folder, or nothing when the request reaches for more:
// an empty, "." or ".." segment, a separator in an escape or a backslash, a control character.
std::optional<QString> DocumentName(const QUrl& url)
{
    const QString encoded = url.path(QUrl::FullyEncoded);
    // This has to look at the encoded path: once decoded, "a%2Fb" and "a/b" are the same text. The
    // comparison ignores case because "%2f" means the same.
    if (encoded.contains(QStringLiteral("%2F"), Qt::CaseInsensitive))
        return std::nullopt;
    QString name = url.path(QUrl::FullyDecoded);
    if (!name.startsWith('/'))
        return std::nullopt;
    name.remove(0, 1);
    if (name.isEmpty())
        return DefaultDocument;
    const bool unsafeCharacter =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\\'; });
    // Splitting turns a doubled or trailing slash into an empty segment, so "a//b" and "docs/" are
    // refused along with "..".
    const QStringList segments = name.split('/');
    const bool unsafeSegment = std::any_of(segments.begin(), segments.end(), [](const QString& s) {
        return s.isEmpty() || s == QStringLiteral(".") || s == QStringLiteral("..");
    });
    if (unsafeCharacter || unsafeSegment)
        return std::nullopt;
    return name;
}

// The file of that name in the folder, followed to where it really is; empty when there is no
// such file or it lies outside the folder.
QString FileInside(const QString& folder, const QString& name)
{
    // The canonical path has links resolved and is empty when the folder does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(QDir(folder).filePath(name));
    if (root.isEmpty() || !file.isFile())
        return {};
    const QString path = file.canonicalFilePath();
    // The slash after root matters: without it "/srv/web-old/x" would pass as lying inside
    // "/srv/web". A link in the folder that leads elsewhere fails here too, since path is its
    // resolved target.
    return path.startsWith(root + '/') ? path : QString();
}

// Also serves the built-in picture, because QFile opens ":/" resource paths like files. The
// content is read into memory whole, and a file that cannot be opened gives a 404.
void WriteFile(const QString& path, QHttpServerResponder& responder, const QByteArray& mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    responder.write(file.readAll(), {{"Content-Type", mimeType}});
}

} // namespace

// The web server: every request goes to OnDocument with a responder for it.
class TInformationServer : public QAbstractHttpServer {
public:
    std::function<void(const QHttpServerRequest& request, QHttpServerResponder& responder)> OnDocument;

    bool Listen(const std::string& address, std::uint16_t port, QString& error) { return platform::ListenHttp(*this, address, port, error); }
    std::uint16_t Port() const { return platform::HttpPort(*this); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        // OnDocument must be set before the server listens; calling an empty std::function throws.
        OnDocument(request, responder);
        return true;
    }
    // The base class requires this override, but handleRequest reports every request as handled,
    // so there is nothing left to do here.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

// Keeps a reference to network, which must outlive this object.
TNetconfig::TNetconfig(INetconfigNetwork& network)
    : FNetwork(network), FDocumentFolder(Paths().ProgramFolder + "/web"),
      FProgramFile(RunningProgramPath())
{
}

TNetconfig::~TNetconfig()
{
    // The servers go before the members their callbacks use. Left to the automatic order,
    // FSenderHost, declared after the socket, would be destroyed while the socket still held a
    // callback that writes to it.
    FHttpServer.reset();
    CloseConfigSocket();
}

std::string TNetconfig::GetFileVersionText() { return TAVRIN_VERSION; }

void TNetconfig::Start()
{
    if (!FNetwork.HasPanelAdapter()) {
        qCWarning(lcNetconfig) << "no network adapter: the configuration service and the information page are not available";
        return;
    }
    StartHttpServer();
    OpenConfigSocket(PanelPorts().Config, PanelPorts().ListenAddress);
}

void TNetconfig::StartHttpServer()
{
    auto server = std::make_unique<TInformationServer>();
    // Set before Listen, so that no request can meet an empty handler.
    server->OnDocument = [this](const QHttpServerRequest& request, QHttpServerResponder& responder) { GetDocument(request, responder); };
    QString error;
    if (!server->Listen(PanelPorts().ListenAddress, PanelPorts().Http, error)) {
        qCWarning(lcNetconfig) << "the information page cannot be served on port" << PanelPorts().Http << ":" << error;
        return;
    }
    // Kept only once it listens; after a failure FHttpServer stays empty and HttpPort gives 0.
    FHttpServer = std::move(server);
}

bool TNetconfig::OpenConfigSocket(std::uint16_t port, const std::string& localAddress)
{
    // An open socket gives true even if another port or address is asked for; to move it, call
    // CloseConfigSocket first.
    if (FConfigSocket)
        return true;
    auto socket = platform::Sockets().createUdpServer();
    if (!socket->listen(localAddress, port)) {
        qCWarning(lcNetconfig) << "the configuration service cannot listen on port" << port << ":" << socket->errorText().c_str();
        return false;
    }
    socket->OnDatagram = [this](const std::uint8_t* bytes, std::size_t count, const std::string& host, std::uint16_t fromPort) {
        ReceiveRequest(bytes, count, host, fromPort);
    };
    FConfigSocket = std::move(socket);
    return true;
}

void TNetconfig::CloseConfigSocket()
{
    if (!FConfigSocket)
        return;
    // Detached first, so that nothing arriving during the close can call back into this object.
    FConfigSocket->OnDatagram = nullptr;
    FConfigSocket->close();
    FConfigSocket.reset();
}

std::uint16_t TNetconfig::ConfigPort() const { return FConfigSocket ? FConfigSocket->localPort() : 0; }

std::uint16_t TNetconfig::HttpPort() const { return FHttpServer ? FHttpServer->Port() : 0; }

void TNetconfig::ReceiveRequest(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost, std::uint16_t fromPort)
{
    // No request of the tool is longer; the front of a longer datagram is no request of its own.
    if (count > MaxRequestSize) {
        qCDebug(lcNetconfig) << "datagram of" << count << "bytes from" << fromHost.c_str() << "dropped";
        return;
    }
    // HandleRequest takes no sender; it answers whomever these two fields name, so they are set
    // before it runs.
    FSenderHost = fromHost;
    FSenderPort = fromPort;
    HandleRequest(bytes, count);
}

// Handles the parts in the order they came and sends a single answer after the last one. Parts
// with an unknown tag are skipped without ending the walk, so an address change in one part has
// already been passed on when the answer leaves.
void TNetconfig::HandleRequest(const std::uint8_t* data, std::size_t length)
{
    TAnswer answer;
    ForEachItem(data, length, [&](const TItem& request) {
        switch (request.Tag) {
        case ReadItemsRequest:
            // ReadItems gets the room left so that it can stop at a whole item; otherwise Add
            // would drop the entire list for being too long.
            answer.Add(ItemValuesAnswer, ReadItems(request.Value, request.Length, answer.Room()));
            break;
        case SetNetworkRequest:
            answer.Add(SetNetworkAnswer, SetNetworkSettings(request.Value, request.Length));
            break;
        case StatusRequest:
            answer.Add(StatusRequest, {StatusByte});
            break;
        case ExtraItemsRequest: {
            TBuffer items;
            ForEachItem(request.Value, request.Length, [&items](const TItem& item) {
                // Each of the two known codes is answered with four zero bytes, whatever value
                // came with it; other codes are left out.
                if (item.Tag == ItemExtraFirst || item.Tag == ItemExtraSecond)
                    AppendBytes(items, BuildFrame(item.Tag, {0, 0, 0, 0}));
                return true;
            });
            answer.Add(ExtraItemsAnswer, items);
            break;
        }
        default:
            break;
        }
        return true;
    });
    if (FConfigSocket && FConfigSocket->isListening())
        FConfigSocket->sendTo(answer.Bytes().data(), answer.Bytes().size(), FSenderHost, FSenderPort);
}

// The codes are bare two-byte words without lengths. A single byte left at the end is ignored:
// with length 5 the loop reads at 0 and 2 and stops at 4.
TBuffer TNetconfig::ReadItems(const std::uint8_t* codes, std::size_t length, std::size_t room)
{
    TBuffer items;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const std::uint16_t code = BytesToWord(codes[i], codes[i + 1]);
        TBuffer value;
        // An unknown code is left out of the answer, so the tool must match values by their code
        // and not by position.
        if (!ReadItem(code, value))
            continue;
        // Stops at the first value that does not fit, so the answer holds the known items in the
        // order asked for, up to that point.
        if (items.size() + FrameHeaderSize + value.size() > room)
            break;
        AppendBytes(items, BuildFrame(code, value));
    }
    return items;
}

// Expects value to be empty, because the network settings are appended to it. False means that the
// code is unknown; a known item without content, such as a missing serial number, still gives true
// with an empty value.
bool TNetconfig::ReadItem(std::uint16_t code, TBuffer& value)
{
    switch (code) {
    case ItemMacAddress:
        value = ToBuffer(FNetwork.MacAddress());
        return true;
    case ItemDeviceClass:
        value = {0, 0, 0, 14};
        return true;
    case ItemProduct:
        value = StringToBytes("Panel");
        return true;
    case ItemFileName:
        value = Utf8ToDeviceText(QFileInfo(QString::fromStdString(FProgramFile)).fileName().toStdString());
        return true;
    case ItemSoftwareVersion:
        value = StringToBytes(GetFileVersionText());
        return true;
    case ItemSoftwareDate:
        value = Utf8ToDeviceText(SoftwareDate());
        return true;
    case ItemProductPath:
        value = StringToBytes("CameraSystem\\Vek\\Tavrin");
        return true;
    case ItemLocation:
        value = StringToBytes(Location);
        return true;
    case ItemNetworkSettings:
        // The order is the one in which SetNetworkSettings reads the three back.
        for (const TOctets& octets : {FNetwork.Address(), FNetwork.Mask(), FNetwork.Gateway()})
            AppendBytes(value, ToBuffer(octets));
        return true;
    case ItemReservedSettings:
    case ItemReservedSettings2:
        value = TBuffer(NetworkSettingsSize, 0);
        return true;
    case ItemDeviceName:
        value = Utf8ToDeviceText(DeviceName());
        return true;
    case ItemSerialNumber:
        value = Utf8ToDeviceText(SerialNumber());
        return true;
    default:
        return false;
    }
}

// A new address is taken only from a request that has named this panel by its MAC address
// first: a tool that broadcasts its request reaches every panel, and only the one it means may
// change. The answer echoes the values of the items looked at.
TBuffer TNetconfig::SetNetworkSettings(const std::uint8_t* items, std::size_t length)
{
    TBuffer values;
    bool ours = false;
    ForEachItem(items, length, [&](const TItem& item) {
        // Echoed before the item is judged, so the answer alone does not tell whether an address
        // was taken.
        values.insert(values.end(), item.Value, item.Value + item.Length);
        if (item.Tag == ItemMacAddress) {
            const TMacAddress mac = FNetwork.MacAddress();
            // The length is compared first, so that a shortened item is never read past its end.
            ours = item.Length == mac.size() && CompareBuffers(item.Value, mac.data(), mac.size()) == 0;
            // Another panel's MAC address ends the walk here, and settings behind it are not
            // reached. Settings in front of the MAC address are echoed but not applied, because
            // ours is still false.
            return ours;
        }
        if (item.Tag == ItemNetworkSettings && ours && item.Length == NetworkSettingsSize && FNetwork.HasPanelAdapter()) {
            const std::string address = IpToString(item.Value), mask = IpToString(item.Value + 4), gateway = IpToString(item.Value + 8);
            qCInfo(lcNetconfig) << "the configuration tool sets the address" << address.c_str() << "mask" << mask.c_str() << "gateway"
                                << gateway.c_str();
            FNetwork.SetStaticAddress(address, mask, gateway);
        }
        return true;
    });
    return values;
}

void TNetconfig::GetDocument(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return;
    }
    const std::optional<QString> name = DocumentName(request.url());
    if (!name) {
        qCDebug(lcNetconfig) << "document outside the web folder refused:" << request.url().path(QUrl::FullyEncoded);
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    const QString file = FileInside(QString::fromStdString(FDocumentFolder), *name);
    const QString extension = QFileInfo(*name).suffix().toLower();
    // A real file wins over the built-in content, so an index.html in the folder replaces the
    // information page. Without a file, each .htm or .html name gives that page and each .jpg name
    // the built-in picture; other names give a 404.
    if (!file.isEmpty())
        WriteFile(file, responder, QMimeDatabase().mimeTypeForFile(file).name().toUtf8());
    else if (extension == QStringLiteral("htm") || extension == QStringLiteral("html"))
        responder.write(QByteArray::fromStdString(InformationPage()), {{"Content-Type", "text/html"}});
    else if (extension == QStringLiteral("jpg"))
        WriteFile(PictureResource, responder, "image/jpeg");
    else
        responder.write(QHttpServerResponder::StatusCode::NotFound);
}

std::string TNetconfig::InformationPage()
{
    const bool adapter = FNetwork.HasPanelAdapter();
    // Without an adapter the readings are zeros, so the rows are left blank instead of showing
    // 0.0.0.0. The MAC address row does not go through this and shows the zeros.
    const auto dotted = [adapter](const TOctets& octets) { return adapter ? IpToString(octets.data()) : std::string(); };
    // The relative "Vek.jpg" makes the browser send a second request, which GetDocument answers
    // from the folder or with the built-in picture.
    return "<HTML><HEAD><TITLE>Velmora Tavrin Control Panel</TITLE></HEAD>\r\n"
           "<BODY text=\"#FFFFFF\" bgcolor=\"#4B7CAA\" ><center><font size=10>Tavrin Master Control Panel</font><br><br>"
           "<font size=4><TABLE BORDER=2 WIDTH=400>" +
           HtmlRow("Serial number: ", SerialNumber()) + HtmlRow("Software Version: ", GetFileVersionText()) +
           HtmlRow("Software Date: ", SoftwareDate()) + HtmlRow("Mac Address: ", MacText(FNetwork.MacAddress())) +
           HtmlRow("IP Address: ", dotted(FNetwork.Address())) + HtmlRow("Subnet mask: ", dotted(FNetwork.Mask())) +
           HtmlRow("Gateway: ", dotted(FNetwork.Gateway())) + "</TABLE></font><br><IMG src=\"Vek.jpg\"></center></BODY></HTML>\r\n";
}

// Starts from empty text, which is also the result while no USB panel is set.
std::string TNetconfig::SerialNumber()
{
    std::string serial;
    if (FUSBControl)
        ReadPanelSerial(*FUSBControl, serial);
    return serial;
}

std::string TNetconfig::SoftwareDate()
{
    // The date is the program file's last modification, not one built into it, so copying the file
    // can change it. The text follows the system's locale, and a missing file gives an empty text.
    const QDate date = QFileInfo(QString::fromStdString(FProgramFile)).lastModified().date();
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

// The program's name and the number of the current camera system as three characters
// ("tavrin  7", "tavrin 42"); the name alone when no system is current.
std::string TNetconfig::DeviceName()
{
    std::string name = QFileInfo(QString::fromStdString(FProgramFile)).completeBaseName().toStdString();
    const TNSSystem* current = AllSystems() ? AllSystems()->CurrentSystem() : nullptr;
    if (current) {
        // The number has room for two digits, of which the tens place is a space below 10. Higher
        // places are dropped by the remainder: 142 gives " 42" and 105 gives " 05".
        const int number = current->Number();
        name += ' ';
        name += number < 10 ? ' ' : static_cast<char>('0' + number / 10 % 10);
        name += static_cast<char>('0' + number % 10);
    }
    return name;
}
