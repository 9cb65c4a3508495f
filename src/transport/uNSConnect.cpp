/*
 * Speaks the connect protocol on a client link and takes a device link through two connections in
 * turn. Open first reaches the device's connect server, where PortPhaseStep asks for the
 * protocol's port; a served reply makes PortReplied call Open again with that port, and
 * SessionStep then sends the connect request and starts the keep-alive. FPortPhase tells Open
 * which of the two connections to make, and FWaiting holds Open back after a failure.
 * ConnectFailed closes the link, and one with an observer then waits until AddressUpdate brings an
 * announced address and starts over.
 */
#include "transport/uNSConnect.h"

#include "common/uAssert.h"

#include "platform/Platform.h"

// ---------------------------------------------------------------------------------- TNSConnect

TNSConnect::TNSConnect() : FKeepAliveTimer(platform::Scheduler().createTimer(KeepAliveIntervalMs))
{
    FProtocol = ProtocolConnect;
    FKeepAliveTimer->OnTimer = [this] { KeepAliveTick(); };
}

TNSConnect::~TNSConnect()
{
    FKeepAliveTimer->setEnabled(false);
    FKeepAliveTimer->OnTimer = nullptr;
    FOnPortReply = nullptr;
}

void TNSConnect::SendConnectMessage(const TBuffer& payload) { Send(ProtocolConnect, payload); }

void TNSConnect::SendPortRequest(std::uint16_t protocol, TPortReplyCallback callback)
{
    FOnPortReply = std::move(callback);
    TBuffer payload{ConnectPortRequest};
    AppendBytes(payload, WordToBytes(protocol));
    SendConnectMessage(payload);
}

void TNSConnect::SendConnectRequest(std::uint16_t protocol)
{
    // For protocol bytes a and b the payload is 3, a, b, 1, '3', 5, 1.
    TBuffer payload{ConnectRequest};
    AppendBytes(payload, WordToBytes(protocol));
    payload.push_back(1); // text length
    payload.push_back('3');
    payload.push_back(PanelDeviceType);
    payload.push_back(1); // requested level
    SendConnectMessage(payload);
}

void TNSConnect::SendDisconnect()
{
    try {
        SendConnectMessage({ConnectDisconnect, 1});
    } catch (const std::exception& e) {
        LogCaughtException(e, Format("protocol:%d", FProtocol));
    }
}

void TNSConnect::StartKeepAlive() { FKeepAliveTimer->setEnabled(true); }

void TNSConnect::StopKeepAlive() { FKeepAliveTimer->setEnabled(false); }

void TNSConnect::PeerDisconnect() { CloseLink(); }

void TNSConnect::CloseLink() { Close(); }

void TNSConnect::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolConnect) {
        TConnection::HandleMessage(protocol, payload);
        return;
    }
    if (payload.empty())
        NS_FAULT("Empty message in nsconnect");
    switch (payload[0]) {
    case ConnectPortReply: {
        const bool served = payload.size() > 1 && payload[1] == 1;
        const std::uint16_t port = payload.size() >= 4 ? BytesToWord(payload[2], payload[3]) : 0;
        if (auto callback = FOnPortReply)
            callback(PeerAddress(), port, served);
        break;
    }
    case ConnectReply:
        FGranted = payload.size() >= 2 ? payload[1] : 0;
        if (auto handler = FOnConnectReply)
            handler(this);
        break;
    case ConnectDisconnect:
        LogEvent("the device at " + PeerText() + " ended the link (peer disconnect)");
        PeerDisconnect();
        break;
    case ConnectKeepAliveRequest:
        SendConnectMessage({ConnectKeepAliveAnswer});
        break;
    case ConnectKeepAliveAnswer:
        FMissed = 0;
        break;
    default:
        break; // requests only a server handles
    }
}

void TNSConnect::KeepAliveTick()
{
    // From a count of 0 and with no answers, the ticks at 3, 6 and 9 s send requests and the tick
    // at 12 s reports the loss. An answer in between sets the count back to 0. A request that
    // could not be sent counts as well.
    if (FMissed >= 3) {
        FMissed = 0;
        LogEvent("keep-alive lost: 3 requests to " + PeerText() + " unanswered");
        RaiseDisconnected(false);
        return;
    }
    ++FMissed;
    SendConnectMessage({ConnectKeepAliveRequest});
}

// ------------------------------------------------------------------------------------- TNSProt

TNSProt::TNSProt(TNSLinkOwner* owner) : FOwner(owner), FRetryTimer(platform::Scheduler().createTimer(PortRetryIntervalMs))
{
    FRetryTimer->OnTimer = [this] { PortPhaseStep(); };
    OnConnected = [this](TConnection*) { PortPhaseStep(); };
    // A link lost at the transport or by the keep-alive has failed like any other attempt.
    OnDisconnected = [this](TConnection*, bool) { ConnectFailed(); };
    // Without a manager there is no observer, and ConnectFailed then just closes the link until
    // somebody calls Open.
    if (TConnectionPortUpdateManager* manager = owner ? owner->PortUpdateManager() : nullptr) {
        FObserver = std::make_unique<TConnectionPortUpdateObserver>();
        FObserver->OnPortUpdate = [this](TNSLinkOwner*, std::uint8_t, const std::string& host, const std::string&,
                                         std::uint16_t port) { AddressUpdate(host, port); };
        FObserver->Attach(manager);
    }
}

TNSProt::~TNSProt()
{
    FOwner = nullptr;
    FRetryTimer->setEnabled(false);
    FRetryTimer->OnTimer = nullptr;
    if (FObserver)
        FObserver->Detach();
    FObserver.reset();
}

std::string TNSProt::LinkName() const
{
    const char* kind = FProtocol == ProtocolControl ? "control" : FProtocol == ProtocolFile ? "file" : "connect";
    const std::string owner = FOwner ? FOwner->LinkOwnerName() : std::string("panel");
    return owner + " " + kind + " link";
}

std::uint8_t TNSProt::DeviceType() const { return FOwner && FOwner->PortUpdateManager() ? FOwner->DeviceType() : 0; }

void TNSProt::Open(const std::string& host, std::uint16_t port)
{
    // Read before CloseLink, which sets FPortPhase back to true. The next Open therefore begins
    // with the port request again, unless PortReplied clears the flag first.
    if (FPortPhase)
        OnConnected = [this](TConnection*) { PortPhaseStep(); };
    else
        OnConnected = [this](TConnection*) { SessionStep(); };
    if (host.empty() || FWaiting) {
        ConnectFailed();
        return;
    }
    // Connect returns at once on a connected socket, so the connection to the connect server must
    // be closed before the one to the session port can start.
    CloseLink();
    Connect(host, port);
}

void TNSProt::PortPhaseStep()
{
    // Runs on connect and on each retry tick. FRetries 0 to 3 give four requests, at about 0, 1, 2
    // and 3 s; the tick at 4 s finds 4 and gives up. A link that is not connected fails at once.
    if (FRetries <= 3 && IsConnected()) {
        if (FRetries == 0)
            LogEvent("port of protocol " + std::to_string(FProtocol) + " asked at " + PeerText());
        FRetryTimer->setEnabled(true);
        SendPortRequest(FProtocol, [this](const std::string& host, std::uint16_t port, bool served) {
            PortReplied(host, port, served);
        });
        ++FRetries;
        return;
    }
    if (FRetries > 3)
        LogEvent("no port for protocol " + std::to_string(FProtocol) + " from " + PeerText() + " after 4 requests");
    FRetryTimer->setEnabled(false);
    FRetries = 0;
    ConnectFailed();
}

void TNSProt::PortReplied(const std::string& host, std::uint16_t port, bool served)
{
    if (served) {
        FRetries = 0;
        // Cleared before Open, which picks the session handler by it. The host is this link's own
        // peer, so only the port changes.
        FPortPhase = false;
        FRetryTimer->setEnabled(false);
        Open(host, port);
    } else {
        FPortPhase = true; // the retry timer repeats the request on its next tick
    }
    OnConnected = [this](TConnection*) { SessionStep(); };
}

void TNSProt::SessionStep()
{
    if (IsConnected())
        LogEvent("connected to " + PeerText());
    // Both steps also run after a failed connect. The request is then not sent, and the keep-alive
    // goes on counting until it reports a loss, which leads to ConnectFailed.
    SendConnectRequest(FProtocol);
    StartKeepAlive();
}

void TNSProt::CloseLink()
{
    Close();
    if (FObserver)
        FObserver->SetWaiting(false);
    FPortPhase = true;
    FRetryTimer->setEnabled(false);
    StopKeepAlive();
}

void TNSProt::ConnectFailed()
{
    // CloseLink ends the observer's waiting, so it has to come before SetWaiting(true).
    CloseLink();
    if (FObserver) {
        LogEvent("waiting for the device's announcement");
        FWaiting = true;
        FObserver->SetWaiting(true);
    }
}

void TNSProt::PeerDisconnect()
{
    CloseLink();
    // FWaiting is not set here, so unlike ConnectFailed this does not make a direct Open fail.
    if (FObserver)
        FObserver->SetWaiting(true);
}

void TNSProt::AddressUpdate(const std::string& host, std::uint16_t port)
{
    // While this is set, Open goes straight to ConnectFailed and never connects.
    FWaiting = false;
    if (FObserver)
        FObserver->SetWaiting(false);
    Open(host, port);
}
