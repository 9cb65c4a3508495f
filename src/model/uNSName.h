#pragma once
// The name client: asks the network once a second which devices are there and hands every
// answer (device type, name, address, connect port) to its receiver.

#include "common/uHelperFuncs.h"

#include "platform/DatagramSocket.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Where the name requests go. The program fills it from its options at start-up, before the
// client is created, and leaves it alone while a client runs (the client's thread reads it);
// tests point it at loopback.
struct TNameClientSettings {
    std::string BroadcastAddress = "255.255.255.255";
    std::uint16_t Port = 1500;
    // Room for the answers to one request: every device answers in a datagram of its own, 297 for
    // 99 systems, and each costs the system about a kilobyte of bookkeeping however short it is.
    int ReceiveBufferBytes = 1024 * 1024;
};
TNameClientSettings& NameClientSettings();

enum : std::uint8_t {
    NameRequest = 1,
    NameAnswer = 2,
};

struct TNameAnswer {
    std::uint8_t Type = 0;
    std::string Name;
    std::string Host;
    std::uint16_t Port = 0;
    bool operator==(const TNameAnswer&) const = default;
};

// Hands every name answer of a datagram to the handler, in order. The datagram is a sequence of
// frames; frames of other protocols, requests and answers too short for their own name, address
// and port are skipped, and an incomplete frame ends the datagram (nothing carries over to the
// next one, which may come from another sender). Never reads past count bytes.
void ParseNameDatagram(const std::uint8_t* bytes, std::size_t count, const std::function<void(const TNameAnswer&)>& handler);

class TNSName {
public:
    // Starts the sender thread at once; enabled sends the first request at once.
    TNSName(std::uint8_t type, bool enabled, const std::string& name);
    ~TNSName();
    TNSName(const TNSName&) = delete;
    TNSName& operator=(const TNSName&) = delete;

    // Requests are sent while enabled; enabling also ticks at once.
    void SetEnabled(bool flag);

    static TBuffer BuildNameRequest(std::uint8_t type, const std::string& name);
    void HandleDatagram(const std::uint8_t* bytes, std::size_t count);

    std::function<void(TNSName* sender, std::uint8_t type, const std::string& host, const std::string& name, std::uint16_t port)>
        OnAnswer;
    // Raised at every tick, before the request is queued.
    std::function<void(TNSName* sender)> OnTick;

private:
    platform::IScheduler& FScheduler;
    std::unique_ptr<platform::IDatagramSocket> FSocket;
    std::unique_ptr<platform::ITimer> FTimer;
    const std::string FRequestName;
    const std::uint8_t FRequestType;
    std::atomic<bool> FSendPending{false};
    // Lets calls the sender thread posted find out, on the main thread, whether the client still exists.
    std::shared_ptr<TNSName*> FSelf = std::make_shared<TNSName*>(this);

    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FTerminated = false;
    std::thread FThread;

    void Tick();
    void Execute();
    void SendRequest(const TBuffer& frame);
    void CheckSocket(bool sent);
    // Opens the socket on the address with the receive buffer of the settings; the size granted.
    int OpenSocket(const std::string& localAddress);
};
