#include "model/uNSName.h"

#include "common/uDeviceText.h"
#include "transport/uNSAbstract.h"

#include "platform/Platform.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

namespace {

Q_LOGGING_CATEGORY(lcNames, "tavrin.names")

constexpr int NameRequestIntervalMs = 1000;
constexpr auto IdleSleep = std::chrono::milliseconds(100);
constexpr const char* LoopbackAddress = "127.0.0.1";
constexpr std::size_t MaxTextLength = 255;
// An answer's payload without its name: [2] [type] [name length] ... [address: 4] [port: 2].
constexpr std::size_t AnswerSizeWithoutName = 3 + 4 + 2;

// The address the client sends from: the link-local adapter's, else the first adapter's that has
// one, else the loopback address; empty (any address) when the adapters could not be asked.
std::string AdapterAddress()
{
    platform::AdapterInfo adapter;
    return FindAdapter(adapter, "169.254.", true) ? adapter.IpAddress : std::string();
}

// A panel without a usable adapter reaches only its own discovery server.
std::string Destination(const std::string& localAddress)
{
    return localAddress == LoopbackAddress ? LoopbackAddress : NameClientSettings().BroadcastAddress;
}

void HandleNamePayload(const std::uint8_t* payload, std::size_t length, const std::function<void(const TNameAnswer&)>& handler)
{
    if (length < 3 || payload[0] != NameAnswer)
        return;
    const std::size_t nameLength = payload[2];
    if (length < AnswerSizeWithoutName + nameLength)
        return; // truncated: a device never sends one, so there is nothing to guess from it
    const std::uint8_t* address = payload + 3 + nameLength;
    handler({payload[1], DeviceTextToUtf8(payload + 3, nameLength), IpToString(address), BytesToWord(address[4], address[5])});
}

} // namespace

TNameClientSettings& NameClientSettings()
{
    static TNameClientSettings settings;
    return settings;
}

void ParseNameDatagram(const std::uint8_t* bytes, std::size_t count, const std::function<void(const TNameAnswer&)>& handler)
{
    std::size_t offset = 0;
    while (count - offset >= FrameHeaderSize) {
        const std::uint8_t* frame = bytes + offset;
        const std::size_t length = BytesToWord(frame[2], frame[3]);
        if (count - offset - FrameHeaderSize < length)
            return;
        if (BytesToWord(frame[0], frame[1]) == ProtocolName)
            HandleNamePayload(frame + FrameHeaderSize, length, handler);
        offset += FrameHeaderSize + length;
    }
}

TNSName::TNSName(std::uint8_t type, bool enabled, const std::string& name)
    : FScheduler(platform::Scheduler()), FSocket(platform::Sockets().createDatagramSocket()),
      FTimer(FScheduler.createTimer(NameRequestIntervalMs)), FRequestName(name), FRequestType(type)
{
    FTimer->OnTimer = [this] { Tick(); };
    FSocket->OnDatagram = [this](const std::uint8_t* bytes, std::size_t count, const std::string&, std::uint16_t) {
        HandleDatagram(bytes, count);
    };
    const int asked = NameClientSettings().ReceiveBufferBytes;
    const int granted = OpenSocket(AdapterAddress());
    if (FSocket->isOpen() && granted < asked)
        qCWarning(lcNames, "name answers: the system granted a receive buffer of %d bytes of the %d asked for; answers of "
                           "many devices at once may be lost (raise net.core.rmem_max)", granted, asked);
    FThread = std::thread([this] { Execute(); });
    SetEnabled(enabled);
}

TNSName::~TNSName()
{
    SetEnabled(false);
    FTimer->OnTimer = nullptr;
    OnAnswer = nullptr;
    OnTick = nullptr;
    {
        std::lock_guard lock(FWakeLock);
        FTerminated = true;
    }
    FWake.notify_one();
    FThread.join();
    FSocket->close();
}

// The timer runs exactly while the client is enabled, so it also keeps the flag.
void TNSName::SetEnabled(bool flag)
{
    FTimer->setEnabled(flag);
    if (flag)
        Tick();
}

TBuffer TNSName::BuildNameRequest(std::uint8_t type, const std::string& name)
{
    TBuffer text = Utf8ToDeviceText(name);
    text.resize(std::min(text.size(), MaxTextLength));
    TBuffer payload{NameRequest, type, static_cast<std::uint8_t>(text.size())};
    AppendBytes(payload, text);
    return BuildFrame(ProtocolName, payload);
}

void TNSName::HandleDatagram(const std::uint8_t* bytes, std::size_t count)
{
    ParseNameDatagram(bytes, count, [this](const TNameAnswer& answer) {
        if (auto handler = OnAnswer)
            handler(this, answer.Type, answer.Host, answer.Name, answer.Port);
    });
}

void TNSName::Tick()
{
    if (auto handler = OnTick)
        handler(this);
    FSendPending = true;
    // Without the lock a wake-up may be missed; the thread then sends after its idle sleep.
    FWake.notify_one();
}

void TNSName::Execute()
{
    std::unique_lock lock(FWakeLock);
    while (!FTerminated) {
        if (FSendPending.exchange(false)) {
            lock.unlock();
            SendRequest(BuildNameRequest(FRequestType, FRequestName));
            lock.lock();
        } else {
            FWake.wait_for(lock, IdleSleep, [this] { return FTerminated || FSendPending; });
        }
    }
}

void TNSName::SendRequest(const TBuffer& frame)
{
    const bool sent =
        FSocket->sendTo(frame.data(), frame.size(), Destination(FSocket->localAddress()), NameClientSettings().Port);
    // The socket serves two threads: this one sends, the main thread receives. The check of the
    // adapter and the reopen are handed to the main thread, so opening, closing and receiving
    // stay on one thread, and the socket's lock keeps them apart from the sends.
    FScheduler.post([self = std::weak_ptr<TNSName*>(FSelf), sent] {
        if (const auto client = self.lock())
            (*client)->CheckSocket(sent);
    });
}

// A failed send, or an adapter address other than the socket's (the panel's address has
// changed), reopens the socket on the current adapter. With only the loopback fallback it stays
// closed, and every send fails, until an adapter has an address again.
void TNSName::CheckSocket(bool sent)
{
    const std::string adapter = AdapterAddress();
    if (sent && (adapter.empty() || adapter == FSocket->localAddress()))
        return;
    FSocket->close();
    if (adapter != LoopbackAddress)
        OpenSocket(adapter);
}

int TNSName::OpenSocket(const std::string& localAddress)
{
    if (!FSocket->open(localAddress))
        return 0;
    return FSocket->setReceiveBufferSize(NameClientSettings().ReceiveBufferBytes);
}
