/*
 * Runs one client TCP link from connect attempt to close, and picks the local adapter it connects
 * from. Connect drops what an earlier connection left, attaches the socket events and starts a
 * timer; success, error or timeout then reaches the owner through OnConnected. Received bytes pass
 * through the ring to HandleMessage, which derived classes extend, while Send wraps a payload into
 * a frame. The loss of an established connection is reported through OnDisconnected, but Close
 * detaches the socket events first and so stays silent.
 */
#include "transport/uNSAbstract.h"

#include "common/uAssert.h"

#include "platform/Platform.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>

namespace {
Q_LOGGING_CATEGORY(lcLinks, "tavrin.links")
}

TConnection::TConnection()
    : FSocket(platform::Sockets().createClientSocket()), FConnectTimer(platform::Scheduler().createTimer(ConnectTimeoutMs))
{
    FConnectTimer->OnTimer = [this] { ConnectTimedOut(); };
}

TConnection::~TConnection()
{
    // The timer callback captures this, so it is cut before the members go; Close does the same
    // for the socket events.
    FConnectTimer->OnTimer = nullptr;
    Close();
    OnDisconnected = nullptr;
}

bool TConnection::Send(std::uint16_t protocol, const TBuffer& payload)
{
    if (!IsConnected())
        return false;
    const TBuffer frame = BuildFrame(protocol, payload);
    return FSocket->send(frame.data(), frame.size());
}

void TConnection::HandleMessage(std::uint16_t, const TBuffer& payload)
{
    NS_FAULT("Buffer %s could not be processed", BufferDump(payload).c_str());
}

std::size_t TConnection::ParseFrame(const TBuffer& bytes, std::size_t offset)
{
    if (offset + FrameHeaderSize > bytes.size())
        return 0;
    const std::uint8_t* frame = bytes.data() + offset;
    const std::uint16_t protocol = BytesToWord(frame[0], frame[1]);
    const std::size_t length = BytesToWord(frame[2], frame[3]);
    // With a length field of 10 the frame takes FrameHeaderSize + 10 bytes; one byte fewer returns
    // 0 and handles nothing. An empty payload still returns FrameHeaderSize, so 0 can only mean
    // incomplete.
    if (bytes.size() < offset + length + FrameHeaderSize)
        return 0;
    HandleMessage(protocol, ExtractPayload(protocol, frame, bytes.size() - offset));
    return length + FrameHeaderSize;
}

void TConnection::Connect(const std::string& host, std::uint16_t port)
{
    if (IsConnected())
        return;
    // Whatever the previous connection left behind is not part of the new stream.
    DetachSocketEvents();
    // The events are already detached, so dropping the old connection cannot reach the handlers as
    // a loss of the new one.
    FSocket->abort();
    FRing.Clear();
    FClosing = false;
    FPeerAddress = host;
    FPeerPort = port;
    platform::AdapterInfo adapter;
    // A link-local adapter is preferred as the local end, then one with another address, then
    // loopback. The address stays empty if the adapters cannot be fetched.
    const std::string local = FindAdapter(adapter, "169.254.", true) ? adapter.IpAddress : std::string();
    FSocket->OnSessionConnected = [this](int error) { SocketSessionConnected(error); };
    FSocket->OnChangeState = [this](platform::SocketState o, platform::SocketState n) { SocketChangeState(o, n); };
    FSocket->OnDataAvailable = [this] { SocketDataAvailable(); };
    FSocket->connectTo(host, port, local);
    FConnectTimer->setEnabled(false); // a new attempt gets the whole time
    FConnectTimer->setEnabled(true);
}

void TConnection::Close()
{
    FClosing = true;
    FConnectTimer->setEnabled(false);
    // Detached before the socket closes, so SocketChangeState does not run and OnDisconnected is
    // not raised for a close from this side.
    DetachSocketEvents();
    FSocket->close();
}

std::string TConnection::PeerText() const { return FPeerAddress + ":" + std::to_string(FPeerPort); }

std::string TConnection::LinkName() const { return "link of protocol " + std::to_string(FProtocol); }

void TConnection::LogEvent(const std::string& event, bool fault)
{
    const auto line = FLogRepeats.Filter(event, platform::Scheduler().nowMs());
    if (!line)
        return;
    if (fault)
        qCWarning(lcLinks, "%s: %s", LinkName().c_str(), line->c_str());
    else
        qCInfo(lcLinks, "%s: %s", LinkName().c_str(), line->c_str());
}

bool TConnection::IsConnected() const { return FSocket && FSocket->state() == platform::SocketState::Connected; }

void TConnection::RaiseDisconnected(bool closedByUs)
{
    // A copy is called, so the handler may replace or clear OnDisconnected while it runs.
    if (auto handler = OnDisconnected)
        handler(this, closedByUs);
}

void TConnection::SocketSessionConnected(int error)
{
    // Stopped before the handler runs: a handler that starts a new attempt arms the timer again,
    // and stopping it afterwards would leave that attempt without a limit.
    FConnectTimer->setEnabled(false);
    if (error != 0)
        LogEvent("connect to " + PeerText() + " failed" + Reason());
    // Raised for failed attempts too; receivers check IsConnected where it matters.
    if (auto handler = OnConnected)
        handler(this);
}

void TConnection::ConnectTimedOut()
{
    FConnectTimer->setEnabled(false);
    // An attempt that has already succeeded or failed is no longer Connecting, and a late tick
    // must not abort it.
    if (FSocket->state() != platform::SocketState::Connecting)
        return;
    LogEvent("connect to " + PeerText() + " unanswered after " + std::to_string(ConnectTimeoutMs / 1000) + " s");
    // With the events still attached, the abort could report the same failure a second time.
    DetachSocketEvents();
    FSocket->abort();
    // The attempt failed like any other: receivers find the link not connected.
    if (auto handler = OnConnected)
        handler(this);
}

void TConnection::SocketChangeState(platform::SocketState oldState, platform::SocketState)
{
    // Only leaving Connected counts as a loss. A failed attempt was never Connected;
    // SocketSessionConnected or ConnectTimedOut reports it.
    if (oldState != platform::SocketState::Connected)
        return;
    LogEvent("connection to " + PeerText() + " ended" + Reason());
    RaiseDisconnected(FClosing);
}

void TConnection::SocketDataAvailable()
{
    // Never take more than the ring can hold: the rest waits in the socket for the next round.
    std::array<std::uint8_t, ReceiveAreaSize - 1> area;
    const std::size_t room = std::min(area.size(), FRing.Free());
    const std::size_t received = FSocket->receive(area.data(), room);
    if (received == 0)
        return;
    try {
        ReassembleStream(FRing, area.data(), received, FCounters,
                         [this](std::uint16_t protocol, const TBuffer& payload) { HandleMessage(protocol, payload); });
    } catch (const std::exception& e) {
        // The socket aborts the link; only here is it known whose input it was.
        LogEvent("fault in data received from " + PeerText() + ", link aborted: " + e.what(), true);
        throw;
    }
}

std::string TConnection::Reason() const
{
    const std::string& text = FSocket->errorText();
    return text.empty() ? std::string() : ": " + text;
}

void TConnection::DetachSocketEvents()
{
    FSocket->OnSessionConnected = nullptr;
    FSocket->OnChangeState = nullptr;
    FSocket->OnDataAvailable = nullptr;
}

bool FindAdapter(platform::AdapterInfo& description, const std::string& match, bool fallback)
{
    std::vector<platform::AdapterInfo> adapters;
    if (!platform::Adapters().fetch(adapters))
        return false;
    auto found = std::find_if(adapters.begin(), adapters.end(), [&](const platform::AdapterInfo& a) {
        // An empty match would be found in every address, so it is excluded and selects nothing.
        return !match.empty() && a.IpAddress.find(match) != std::string::npos;
    });
    if (found == adapters.end() && fallback)
        found = std::find_if(adapters.begin(), adapters.end(),
                             [](const platform::AdapterInfo& a) { return a.IpAddress != "0.0.0.0"; });
    if (found != adapters.end()) {
        description = *found;
        return true;
    }
    if (!fallback)
        return false;
    // No adapter has an address: describe the loopback adapter, based on the first one if any.
    platform::AdapterInfo loopback = adapters.empty() ? platform::AdapterInfo{} : adapters.front();
    loopback.Type = platform::AdapterTypeLoopback;
    loopback.IpAddress = "127.0.0.1";
    loopback.IpMask = "255.255.255.255";
    loopback.Gateway = "0.0.0.0";
    description = loopback;
    return true;
}
