#pragma once
// The connect protocol (port request, connect request, keep-alive, disconnect) and the protocol
// link built on it, which finds its protocol's port on the device and keeps the link up.

#include "transport/uConnPortUpdateObserver.h"
#include "transport/uNSAbstract.h"

#include "platform/Scheduler.h"

// Message types of the connect protocol.
enum : std::uint8_t {
    ConnectPortRequest = 1,
    ConnectPortReply = 2,
    ConnectRequest = 3,
    ConnectReply = 4,
    ConnectDisconnect = 5,
    ConnectKeepAliveRequest = 6,
    ConnectKeepAliveAnswer = 7,
};

constexpr int KeepAliveIntervalMs = 3000;
constexpr int PortRetryIntervalMs = 1000;
// Device type byte that the panel announces, and sends inside its connect requests.
constexpr std::uint8_t PanelDeviceType = 5;

class TNSConnect : public TConnection {
public:
    using TPortReplyCallback = std::function<void(const std::string& host, std::uint16_t port, bool served)>;

    TNSConnect();
    ~TNSConnect() override;

    void SendPortRequest(std::uint16_t protocol, TPortReplyCallback callback);
    void SendConnectRequest(std::uint16_t protocol);
    // Says goodbye to the device; a failure to send is recorded, never raised.
    void SendDisconnect();
    void StartKeepAlive();
    void StopKeepAlive();
    // The device sent a disconnect.
    virtual void PeerDisconnect();
    virtual void CloseLink();

    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;

    std::uint8_t Granted() const { return FGranted; }
    std::int32_t Missed() const { return FMissed; }
    bool KeepAliveRunning() const { return FKeepAliveTimer->enabled(); }

protected:
    std::unique_ptr<platform::ITimer> FKeepAliveTimer;
    std::int32_t FMissed = 0;
    TPortReplyCallback FOnPortReply;
    std::function<void(TNSConnect* sender)> FOnConnectReply;
    std::uint8_t FGranted = 0;

private:
    void KeepAliveTick();
    void SendConnectMessage(const TBuffer& payload);
};

class TNSProt : public TNSConnect {
public:
    // owner may be none; only a device owner (one with a manager) gives the link an observer.
    explicit TNSProt(TNSLinkOwner* owner);
    ~TNSProt() override;

    // The link failed: close and wait for the device's next announcement.
    virtual void ConnectFailed();
    // Starts or restarts the link towards the device's connect server.
    virtual void Open(const std::string& host, std::uint16_t port);
    void PeerDisconnect() override;
    void CloseLink() override;

    std::uint8_t DeviceType() const;
    // "system 7 camera control link".
    std::string LinkName() const override;
    bool Waiting() const { return FWaiting; }
    bool PortPhase() const { return FPortPhase; }
    std::int32_t Retries() const { return FRetries; }
    TConnectionPortUpdateObserver* Observer() const { return FObserver.get(); }

protected:
    TNSLinkOwner* FOwner;
    std::int32_t FRetries = 0;
    std::unique_ptr<platform::ITimer> FRetryTimer;
    bool FWaiting = false;
    bool FPortPhase = true;
    std::unique_ptr<TConnectionPortUpdateObserver> FObserver;

private:
    void PortPhaseStep();
    void PortReplied(const std::string& host, std::uint16_t port, bool served);
    void SessionStep();
    void AddressUpdate(const std::string& host, std::uint16_t port);
};
