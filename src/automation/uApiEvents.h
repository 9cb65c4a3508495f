#pragma once
// The live side of the remote API: it follows the functions of the camera systems without taking
// the events others have set on them (it binds to each function as a widget does), and streams
// value, availability, alarm and on-line changes to WebSocket clients, each through its filter.
// Every message is a JSON array of events: those that arrived while the panel handled one round
// of input go out together, so a client reads one frame per round instead of one per change.

#include "model/uNSSystem.h"

#include "platform/Scheduler.h"

#include <QJsonObject>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QWebSocket;

class TApiEvents {
public:
    explicit TApiEvents(TAllSystems& registry);
    ~TApiEvents();
    TApiEvents(const TApiEvents&) = delete;
    TApiEvents& operator=(const TApiEvents&) = delete;

    // Follows every function of every device that it does not follow yet; it looks again once a
    // second and whenever a selected system changes, as devices report their lists, each time
    // only into the lists that gained functions since.
    void WatchAll();
    // Follows one function of a device of that type now (a file, or a function newer than the last look).
    void Watch(TNSFunctionBase* function, std::uint8_t deviceType);
    // Takes an accepted client; the query of its address may hold a first filter
    // ("?systems=1,2&functions=1234").
    void AddClient(std::unique_ptr<QWebSocket> socket);
    std::size_t ClientCount() const { return FClients.size(); }

    // Every value notification of a followed function, before the clients hear of it.
    std::function<void(TNSFunctionBase* function)> OnValue;
    // A followed function goes away.
    std::function<void(TNSFunctionBase* function)> OnForget;

private:
    class TWatch;
    struct TClient {
        QWebSocket* Socket;      // owned; freed through the event loop once it closed
        std::set<int> Systems;   // empty: all
        std::set<int> Functions; // empty: all
        QString Pending;         // the events of this round, comma-separated
    };

    TAllSystems& FRegistry;
    std::unordered_map<TNSFunctionBase*, std::unique_ptr<TWatch>> FWatches;
    std::unordered_map<const TNSFunctionList*, std::uint64_t> FLookedAt; // each list's stamp at the last look
    std::vector<TClient> FClients;
    std::array<bool, TAllSystems::LastNumber + 1> FOnline{};
    std::unique_ptr<platform::ITimer> FLookTimer;
    bool FFlushPosted = false;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true); // for the posted flush

    friend class TWatch;
    void Changed(TNSFunctionBase* function, std::uint8_t deviceType, const char* event, const QJsonObject& fields);
    void Forget(TNSFunctionBase* function);
    void LookForOnlineChanges();
    void Broadcast(int system, int function, const QJsonObject& event);
    void Queue(TClient& client, const QString& event);
    void Flush();
    void ReadFilter(TClient& client, const QString& text);
    void DropClient(QWebSocket* socket);
};
