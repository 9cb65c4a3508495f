/*
 * Turns changes of the panel's functions into JSON events for WebSocket clients. A watch bound to
 * a function passes a change to Changed, which adds the function's identity; Broadcast picks
 * clients by filter, Queue collects text per client, and one posted Flush sends it. A one-second
 * timer compares on-line states and looks for functions without a watch. The watch map and the
 * client list are shared state that callbacks can alter, so the order of teardown and removal
 * matters.
 */
#include "automation/uApiEvents.h"

#include "automation/uApiJson.h"

#include "platform/Platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

// Bound to one function as a widget is: the function tells it every change and when it goes away.
class TApiEvents::TWatch : public TNSWidgetBase {
public:
    TWatch(TApiEvents& events, TNSFunctionBase* function, std::uint8_t deviceType)
        : FEvents(events), FFunction(function), FDeviceType(deviceType)
    {
        // From here on the function holds a plain pointer to this watch, so the binding has to end
        // before the watch is freed.
        FFunction->AddWidget(this);
    }
    ~TWatch() override
    {
        // Null once the function has announced its own end; then there is nothing left to unbind
        // from.
        if (FFunction)
            FFunction->RemoveWidget(this);
    }

    void ValueChanged(std::int32_t value) override
    {
        // Runs even with no client connected, because Changed is what returns early in that case.
        if (FEvents.OnValue)
            FEvents.OnValue(FFunction);
        // "raw" is the stored number. "value" differs from it for analog functions alone, where it
        // is the display value.
        FEvents.Changed(FFunction, FDeviceType, "value",
                        {{"raw", value},
                         {"value", FFunction->Kind() == KindAnalog ? FFunction->DisplayValue() : value},
                         {"text", QString::fromStdString(FFunction->FormatValue(value))}});
    }
    void AvailabilityChanged(std::uint8_t availability) override
    {
        FEvents.Changed(FFunction, FDeviceType, "availability", {{"availability", availability}});
    }
    void ReadWriteChanged(std::uint8_t) override {}
    void AlarmChanged(std::uint8_t alarm) override { FEvents.Changed(FFunction, FDeviceType, "alarm", {{"alarm", alarm != 0}}); }
    void ForgetFunction(TNSFunctionBase*) override
    {
        // The pointer is cleared first so that the destructor, which runs inside Forget, does not
        // call RemoveWidget on a function that is going away. No member may be touched after
        // Forget returns.
        TNSFunctionBase* gone = FFunction;
        FFunction = nullptr;
        FEvents.Forget(gone); // frees this watch
    }

private:
    TApiEvents& FEvents;
    TNSFunctionBase* FFunction;
    std::uint8_t FDeviceType;
};

namespace {

std::set<int> Numbers(const QJsonValue& value)
{
    // Anything that is not an array reads as an empty one, and so gives a filter that lets
    // everything through.
    std::set<int> numbers;
    for (const QJsonValue& item : value.toArray())
        if (item.isDouble())
            numbers.insert(item.toInt());
    return numbers;
}

std::set<int> Numbers(const QString& list)
{
    // Entries that are not numbers are dropped: "1,x,,2" gives {1, 2}. A list without a single
    // number gives the empty set, which passes everything.
    std::set<int> numbers;
    for (const QString& item : list.split(',', Qt::SkipEmptyParts))
        if (bool ok = false; item.toInt(&ok), ok)
            numbers.insert(item.toInt());
    return numbers;
}

bool Passes(const std::set<int>& filter, int value) { return filter.empty() || filter.count(value) > 0; }

} // namespace

TApiEvents::TApiEvents(TAllSystems& registry) : FRegistry(registry), FLookTimer(platform::Scheduler().createTimer(1000))
{
    // The states at the start are the baseline, so clients hear of changes from here on and not of
    // systems that were already on line.
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n)
        FOnline[n] = FRegistry.SystemByNumber(n)->Online();
    FLookTimer->OnTimer = [this] {
        LookForOnlineChanges();
        WatchAll();
    };
    FLookTimer->setEnabled(true);
    FRegistry.Selection().Register(this, [this](int, int code) {
        // A removal brings no new functions; watches already made stay in place.
        if (code != SelectionRemoved)
            WatchAll();
    });
    WatchAll();
}

TApiEvents::~TApiEvents()
{
    // The selection's callback captures this, so it is taken back before the watches and clients
    // go.
    FRegistry.Selection().Unregister(this);
    FWatches.clear();
    for (TClient& client : FClients) {
        // Closing a socket while it is deleted may emit disconnected, and DropClient would then
        // erase from the list this loop walks.
        QObject::disconnect(client.Socket, nullptr, nullptr, nullptr);
        delete client.Socket;
    }
}

void TApiEvents::WatchAll()
{
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        TNSSystem* system = FRegistry.SystemByNumber(n);
        for (std::size_t d = 0; d < system->DeviceCount(); ++d) {
            const std::uint8_t type = system->DeviceAt(d)->DeviceType();
            const TNSFunctionList& functions = system->DeviceAt(d)->Functions();
            // A list seen for the first time gets the entry 0, which never counts as looked at. A
            // list whose stamp is still 0 is therefore walked each time, and Watch passes over
            // what it already follows.
            std::uint64_t& looked = FLookedAt[&functions];
            if (looked == functions.Stamp() && looked != 0)
                continue;
            looked = functions.Stamp();
            functions.ForEach([this, type](TNSFunctionBase* f) { Watch(f, type); });
        }
    }
}

void TApiEvents::Watch(TNSFunctionBase* function, std::uint8_t deviceType)
{
    // Checked before emplace, since the arguments are built first: a second watch would bind to
    // the function and unbind again even if the map then refused it.
    if (!FWatches.count(function))
        FWatches.emplace(function, std::make_unique<TWatch>(*this, function, deviceType));
}

void TApiEvents::Forget(TNSFunctionBase* function)
{
    // The listener hears of the function while its watch still exists; the erase then destroys the
    // watch that called here.
    if (OnForget)
        OnForget(function);
    FWatches.erase(function);
}

void TApiEvents::Changed(TNSFunctionBase* function, std::uint8_t deviceType, const char* event, const QJsonObject& fields)
{
    // Spares building JSON nobody would get, and leaves out functions whose system number is below
    // the valid range.
    if (FClients.empty() || function->System() < TAllSystems::FirstNumber)
        return;
    QJsonObject message = fields;
    message.insert("event", QString::fromLatin1(event));
    message.insert("system", function->System());
    message.insert("device", DeviceKey(deviceType));
    message.insert("id", function->Id());
    Broadcast(function->System(), function->Id(), message);
}

void TApiEvents::LookForOnlineChanges()
{
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        const bool online = FRegistry.SystemByNumber(n)->Online();
        if (online == FOnline[n])
            continue;
        // Polled, so a system that drops and returns between two looks causes no event.
        FOnline[n] = online;
        Broadcast(n, -1, {{"event", "online"}, {"system", n}, {"online", online}});
    }
}

// function: -1 for an event of the whole system, which every client of the system hears.
void TApiEvents::Broadcast(int system, int function, const QJsonObject& event)
{
    QString text;
    for (TClient& client : FClients) {
        // With Systems {1} and Functions {1234}, a client gets the on-line event of system 1 and
        // the changes of function 1234 there, but nothing of system 2.
        if (!Passes(client.Systems, system) || (function >= 0 && !Passes(client.Functions, function)))
            continue;
        // Serialised at the first client that passes and reused for the others; without a match
        // the work is not done.
        if (text.isEmpty())
            text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
        Queue(client, text);
    }
}

// The event goes out with the others of this round, once the panel has handled its input.
void TApiEvents::Queue(TClient& client, const QString& event)
{
    if (!client.Pending.isEmpty())
        client.Pending += QLatin1Char(',');
    client.Pending += event;
    if (FFlushPosted)
        return;
    // One flag serves all clients, so a burst of events posts a single flush.
    FFlushPosted = true;
    // The task may run after this object is gone. The weak pointer expires with FAlive, and the
    // task then does nothing.
    platform::Scheduler().post([this, alive = std::weak_ptr<bool>(FAlive)] {
        if (alive.lock())
            Flush();
    });
}

void TApiEvents::Flush()
{
    // Reset before sending, so that an event queued during the loop posts a flush of its own.
    FFlushPosted = false;
    // By index: a socket that fails as it is written to may leave the list at once.
    for (std::size_t i = 0; i < FClients.size(); ++i) {
        if (FClients[i].Pending.isEmpty())
            continue;
        // Two pending events a and b leave as [a,b]. The text is copied and Pending emptied before
        // the send, because the client's entry may be gone afterwards.
        const QString message = QLatin1Char('[') + FClients[i].Pending + QLatin1Char(']');
        FClients[i].Pending.clear();
        FClients[i].Socket->sendTextMessage(message);
    }
}

void TApiEvents::AddClient(std::unique_ptr<QWebSocket> socket)
{
    // Ownership passes to the list as a plain pointer; DropClient or the destructor frees the
    // socket.
    QWebSocket* raw = socket.release();
    const QUrlQuery query(raw->requestUrl());
    FClients.push_back({raw, Numbers(query.queryItemValue("systems")), Numbers(query.queryItemValue("functions"))});
    // The socket is captured and looked up again for each message, since entries of the vector
    // move when clients come and go.
    QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this, raw](const QString& text) {
        const auto client = std::find_if(FClients.begin(), FClients.end(), [raw](const TClient& c) { return c.Socket == raw; });
        if (client != FClients.end())
            ReadFilter(*client, text);
    });
    QObject::connect(raw, &QWebSocket::disconnected, raw, [this, raw] { DropClient(raw); });
}

// {"systems": [1, 2], "functions": [1234]}: a list that is absent or empty lets everything through.
void TApiEvents::ReadFilter(TClient& client, const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        // The earlier filter stays in force. The reply goes through the queue and so arrives
        // inside an array like other events.
        Queue(client, QStringLiteral(R"({"error":"a filter is a JSON object with \"systems\" and \"functions\" lists","event":"error"})"));
        return;
    }
    // Both filters are replaced together: a message with "systems" alone clears an earlier
    // "functions" list. Events already pending are still sent.
    client.Systems = Numbers(document.object().value("systems"));
    client.Functions = Numbers(document.object().value("functions"));
    Queue(client, QString::fromUtf8(QJsonDocument(QJsonObject{{"event", "subscribed"},
                                                              {"systems", document.object().value("systems").toArray()},
                                                              {"functions", document.object().value("functions").toArray()}})
                                        .toJson(QJsonDocument::Compact)));
}

void TApiEvents::DropClient(QWebSocket* socket)
{
    const auto client = std::find_if(FClients.begin(), FClients.end(), [socket](const TClient& c) { return c.Socket == socket; });
    // A socket that is no longer listed is left alone, so it is not scheduled for deletion twice.
    if (client == FClients.end())
        return;
    FClients.erase(client);
    // This runs inside the socket's own signal, so the deletion waits for the event loop.
    socket->deleteLater();
}
